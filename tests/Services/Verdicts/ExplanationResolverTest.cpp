/*
 * Checks how a cache folder's name, friendly name and optional path become one SafetyInfo. An
 * override the user stored for the path is taken before the bundled database, the tier list
 * answers for names the database lacks, and a folder that none of them knows comes out as unknown.
 * The fixture inherits the resetting of the store files, so a test starts without overrides, and
 * one that writes them has to call relaunch before it asks.
 */
#include <gtest/gtest.h>

#include "Services/Verdicts/ExplanationResolver.h"
#include "StoreFiles.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

class ExplanationResolverTest : public fixtures::StoreFilesTest {
protected:
    fixtures::TempHome home;
};

TEST_F(ExplanationResolverTest, AFolderNobodyKnowsIsNotSure) {
    const auto info = ExplanationResolver::initialSafetyForCacheFolder("com.example.mystery", "Mystery",
                                                                       home.path("Library/Caches/com.example.mystery"));
    EXPECT_EQ(info,
              (SafetyInfo{SafetyLevel::unknown, "Mystery",
                          "We could not identify this folder. We recommend leaving it alone.", "", std::nullopt}));
    // The path is optional, and the name alone gives the same level.
    EXPECT_EQ(ExplanationResolver::initialSafetyForCacheFolder("com.example.mystery", "Mystery").level,
              SafetyLevel::unknown);
}

TEST_F(ExplanationResolverTest, TheDatabaseGivesItsOwnHeadlineAndTexts) {
    const auto info = ExplanationResolver::initialSafetyForCacheFolder(
        "com.tinyspeck.slackmacgap", "Slack (friendly)", home.path("Library/Caches/com.tinyspeck.slackmacgap"));
    EXPECT_EQ(info.level, SafetyLevel::safe);
    // The database's headline replaces the friendly name that was passed in, while an unknown
    // folder keeps the friendly one.
    EXPECT_EQ(info.headline, "Slack Cache");
    EXPECT_NE(info.explanation.str().find("Slack"), std::string::npos);
    EXPECT_FALSE(info.recoverySteps.empty());
    EXPECT_FALSE(info.reinstallCommand);
}

TEST_F(ExplanationResolverTest, TheTierListRatesWhatTheDatabaseDoesNotKnow) {
    struct Case {
        const char* name;
        SafetyLevel level;
        const char* explanation;
    };
    const Case cases[] = {
        {"__pycache__", SafetyLevel::safe,
         "This is a known cache folder that apps or developer tools recreate automatically."},
        {"com.apple.mail", SafetyLevel::medium,
         "This folder may involve synced or user-facing app data. Deleting it can be safe, but it may cause "
         "inconvenience."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExplanationResolver::initialSafetyForCacheFolder(c.name, "Friendly", home.path(c.name)),
                  (SafetyInfo{c.level, "Friendly", c.explanation, "", std::nullopt}))
            << c.name;
}

TEST_F(ExplanationResolverTest, TheUsersOverrideWinsOverTheDatabase) {
    const auto path = home.path("Library/Caches/com.tinyspeck.slackmacgap");
    // The file is one JSON object keyed by path, and overrideJSON gives a bare member, so the
    // braces are added here.
    writeSupportFile(UserOverridesStore::fileName, "{" + fixtures::overrideJSON(path.string(), "danger") + "}");
    relaunch();
    // The tag "danger" reads as unknown, and the headline is the friendly name again, not the
    // database's "Slack Cache".
    EXPECT_EQ(ExplanationResolver::initialSafetyForCacheFolder("com.tinyspeck.slackmacgap", "Slack (friendly)", path),
              (SafetyInfo{SafetyLevel::unknown, "Slack (friendly)", "You marked this as Not Sure.", "", std::nullopt}));
    // Without its path the same folder name falls back to the database.
    EXPECT_EQ(ExplanationResolver::initialSafetyForCacheFolder("com.tinyspeck.slackmacgap", "Slack").headline,
              "Slack Cache");
}

}  // namespace
