/*
 * Checks how a launch is judged to be a fresh install or a continued one, and what that verdict
 * leaves in the stored defaults. The table cases and the launch-argument test call
 * FirstRunGate::resolve first and pass its isFreshInstall to
 * StartupPreferences::resolvePersistedModes on the same in-memory defaults, so their assertions
 * read the combined effect of both. Version and time are passed in rather than looked up, which
 * lets the first-seen keys be compared exactly.
 */
#include <gtest/gtest.h>

#include "App/Launch/FirstRunGate.h"
#include "App/Launch/StartupPreferences.h"
#include "Platform/IsoDate.h"
#include "Platform/UserDefaults.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// The parse result is dereferenced without a check, so the literal has to stay a date that
// parseIsoDate accepts.
const Date launchTime = *parseIsoDate("2026-03-04T05:06:07Z");

struct GateCase {
    const char* name;
    std::vector<std::pair<std::string, UserDefaults::Value>> stored;
    std::vector<std::string> supportFiles;
    // One flag drives three checks: the verdict itself, and its negation for both
    // hasCompletedOnboarding and the menu-bar icon.
    bool expectFreshInstall;
};

class FirstRunGateCases : public ::testing::TestWithParam<GateCase> {};

}  // namespace

TEST_P(FirstRunGateCases, DecidesFromStoredKeysThenSupportFilesAndSettlesTheMenuBarIcon) {
    const auto& param = GetParam();
    fixtures::TempHome home;
    const auto support = home.makeFolder("support");
    // The files share the same content, so the cases differ by file name alone:
    // excluded_paths.json counts as earlier use, notes.json does not.
    for (const auto& file : param.supportFiles) home.writeFile("support/" + file, "{}");
    InMemoryUserDefaults defaults;
    for (const auto& [key, value] : param.stored) defaults.set(key, value);

    auto decision = FirstRunGate::resolve(defaults, support, "2.1", launchTime);
    // Needs the verdict from the call above, so the two cannot be swapped.
    StartupPreferences::resolvePersistedModes(decision.isFreshInstall, defaults);

    EXPECT_EQ(decision.isFreshInstall, param.expectFreshInstall);
    EXPECT_TRUE(decision.wasDecidedNow);
    EXPECT_EQ(defaults.boolValue("hasCompletedOnboarding"), !param.expectFreshInstall);
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), !param.expectFreshInstall);
    // The first-seen keys are written for installations judged as used before as well.
    // OnlyASortOrder is no fresh install, yet it ends up with 2.1 and the launch time.
    EXPECT_EQ(defaults.stringValue("install.firstSeenVersion"), "2.1");
    EXPECT_EQ(defaults.dateValue("install.firstSeenAt"), launchTime);
}

// The name field becomes part of the test's name, so a new case needs a unique one made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Installations, FirstRunGateCases,
                         ::testing::Values(GateCase{"BrandNew", {}, {}, true},
                                           GateCase{"OnlyASortOrder", {{"sort.largeFiles", "nameAZ"}}, {}, false},
                                           GateCase{"ExclusionsFileOnly", {}, {"excluded_paths.json"}, false},
                                           GateCase{
                                               "UnrelatedKeyAndFile", {{"window.frame", "x"}}, {"notes.json"}, true},
                                           GateCase{"AppearanceChosen", {{"appearance.mode", "light"}}, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirstRunGate, LaunchArgumentsAndRegisteredDefaultsAreNoSignOfEarlierUse) {
    InMemoryUserDefaults defaults;
    defaults.registerDefaults({{"filter.appCaches", "safe"}});
    // A stored sort key is a sign of earlier use, as OnlyASortOrder shows. Here such a key sits in
    // the argument domain, so the gate has to look at what is stored and not at what a plain read
    // returns.
    defaults.setArgumentDomain({{"startup.showMenuBarIcon", true}, {"sort.appCaches", "nameAZ"}});

    auto decision = FirstRunGate::resolve(defaults, std::nullopt, "1.0", launchTime);
    StartupPreferences::resolvePersistedModes(decision.isFreshInstall, defaults);

    EXPECT_TRUE(decision.isFreshInstall);
    // The argument counts as a value for the menu-bar icon: nothing is stored.
    const auto stored = defaults.storedKeys();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "startup.showMenuBarIcon"), 0);
    // Since nothing was stored, this true is read from the launch argument.
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), true);
}

TEST(FirstRunGate, DecidesOnceAndAnUpgradeKeepsTheFirstSeenKeys) {
    InMemoryUserDefaults defaults;
    ASSERT_TRUE(FirstRunGate::resolve(defaults, std::nullopt, "1.0", launchTime).isFreshInstall);
    defaults.set("hasCompletedOnboarding", true);

    // Both the version and the time differ from the first call, so overwriting either first-seen
    // key would show below.
    auto later = FirstRunGate::resolve(defaults, std::nullopt, "2.0", launchTime + std::chrono::hours(24));

    EXPECT_FALSE(later.isFreshInstall);
    EXPECT_FALSE(later.wasDecidedNow);
    EXPECT_EQ(defaults.stringValue("install.firstSeenVersion"), "1.0");
    EXPECT_EQ(defaults.dateValue("install.firstSeenAt"), launchTime);
}

TEST(FirstRunGate, AMissingSupportFolderHoldsNoFiles) {
    fixtures::TempHome home;
    // A path that does not exist and no path at all are both answered with false, so callers need
    // not create the folder before asking.
    EXPECT_FALSE(FirstRunGate::hasSupportFiles(home.path("nowhere")));
    EXPECT_FALSE(FirstRunGate::hasSupportFiles(std::nullopt));
    home.writeFile("support/ai_cache.json");
    EXPECT_TRUE(FirstRunGate::hasSupportFiles(home.path("support")));
}

TEST(StartupPreferences, AHiddenDockIconWithoutTheMenuBarIconIsRepairedAtLaunch) {
    InMemoryUserDefaults defaults;
    defaults.set("startup.showMenuBarIcon", false);
    defaults.set("startup.hideDockIcon", true);
    // With both icons off there would be no icon left to reach the application by. The repair
    // brings the Dock icon back and leaves the stored menu-bar choice as it was.
    StartupPreferences::resolvePersistedModes(false, defaults);
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), false);
    EXPECT_EQ(defaults.boolValue("startup.hideDockIcon"), false);
}
