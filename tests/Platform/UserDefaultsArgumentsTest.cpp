/*
 * Checks how command-line arguments become a temporary layer of settings. The first test turns a
 * raw argument list into typed values. The second lays such values over stored and registered
 * ones, then takes them away to show that nothing underneath changed.
 */
#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"

using namespace vantorel;

TEST(UserDefaultsArguments, ParsesKeyValuePairsAndSkipsFlagsThatAreNoKeys) {
    // Two-dash flags, "-7" and the last "-dangling", which has no value after it, leave no entry.
    // "12" becomes an integer, "YES" a boolean.
    const auto domain = UserDefaults::parseArgumentDomain({"Vantorel", "--login-item", "-startup.showMenuBarIcon",
                                                           "YES", "-removedApps.launchedForReview", "NO", "-count",
                                                           "12", "-mode", "dark", "-7", "x", "-dangling"});
    const std::map<std::string, UserDefaults::Value> expected{
        {"startup.showMenuBarIcon", true}, {"removedApps.launchedForReview", false}, {"count", 12}, {"mode", "dark"}};
    EXPECT_EQ(domain, expected);
}

TEST(UserDefaultsArguments, ArgumentsAnswerFirstButAreNeitherStoredNorListed) {
    InMemoryUserDefaults defaults;
    defaults.registerDefaults({{"startup.hideDockIcon", false}});
    defaults.set("startup.showMenuBarIcon", false);
    defaults.setArgumentDomain({{"startup.showMenuBarIcon", true}, {"filter.appCaches", "safe"}});

    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), true);
    EXPECT_EQ(defaults.stringValue("filter.appCaches"), "safe");
    EXPECT_EQ(defaults.storedKeys(), std::vector<std::string>{"startup.showMenuBarIcon"});

    defaults.setArgumentDomain({});
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), false);
    EXPECT_FALSE(defaults.object("filter.appCaches"));
}
