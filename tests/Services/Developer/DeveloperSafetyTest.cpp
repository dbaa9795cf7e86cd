/*
 * Checks how a developer item gets its safety level and its wording. A user override for the path
 * comes first, then the bundled database entry for the key, and last a fixed text saying the item
 * is not known. Stale project artifacts add a rule level and an optional reason to check first,
 * which may hold a safe level back but do not touch an override. Automatic tool rows follow the
 * same order, with special handling for NDK versions and Xcode archives. Overrides are read from a
 * support file, so a test has to write it and relaunch before it asks.
 */
#include <gtest/gtest.h>

#include "Services/Developer/ArtifactKinds.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DeveloperSafety.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/StoreFiles.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

const std::string unsure = "We are not sure what this is. We recommend leaving it alone.";

// Tests start with no overrides file and leave none behind.
class DeveloperSafetyTest : public fixtures::StoreFilesTest {
protected:
    // The JSON holds an entry for this path alone, without those of earlier calls. The relaunch
    // has to come after the write, so that the next lookup reads the new file.
    void overrideAt(const fs::path& path, const std::string& tag) {
        writeSupportFile(UserOverridesStore::fileName,
                         "{" + fixtures::overrideJSON(UserOverridesStore::canonicalKey(path), tag) + "}");
        relaunch();
    }

    // Takes the expected text from the database itself, so rewording an entry does not break these
    // tests. A missing key records a failure and returns an empty SafetyInfo instead of following
    // a null pointer.
    static SafetyInfo record(const std::string& key, std::optional<std::string> reinstall = {}) {
        const auto* found = ExplanationDatabase::matchBundledDatabase(key);
        EXPECT_NE(found, nullptr) << key;
        return found ? ExplanationDatabase::safetyInfo(*found, std::move(reinstall)) : SafetyInfo{};
    }

    fixtures::TempHome home;
};

TEST_F(DeveloperSafetyTest, ArtifactKindsCarryTheirStoredNameExplanationKeyAndRowTag) {
    EXPECT_EQ(rawValue(DeletableArtifactKind::dotGradle), ".gradle");
    EXPECT_EQ(explanationKey(DeletableArtifactKind::dotGradle), "gradle-cache");
    EXPECT_EQ(rowTag(DeletableArtifactKind::dotGradle), "Gradle");
    EXPECT_EQ(rowTag(DeletableArtifactKind::nodeModules), "Dependencies");
    EXPECT_EQ(deletableArtifactKindFromRawValue(".vite"), DeletableArtifactKind::viteCache);
    // The stored name must match exactly: no parent folder in front, no other case.
    EXPECT_FALSE(deletableArtifactKindFromRawValue("node_modules/.vite"));
    EXPECT_FALSE(deletableArtifactKindFromRawValue("Node_modules"));
    // Walks the enum by number, which relies on its values running from 0 without gaps and on
    // unrealDerivedData being the last. A kind added after it would not be checked.
    for (int i = 0; i <= static_cast<int>(DeletableArtifactKind::unrealDerivedData); ++i) {
        const auto kind = static_cast<DeletableArtifactKind>(i);
        EXPECT_EQ(deletableArtifactKindFromRawValue(rawValue(kind)), kind) << rawValue(kind);
        EXPECT_NE(ExplanationDatabase::matchBundledDatabase(explanationKey(kind)), nullptr)
            << "the database explains " << explanationKey(kind);
    }
}

TEST_F(DeveloperSafetyTest, NdkVersionIsReadOnlyFromADottedVersionAfterTheLabel) {
    // A version needs at least two groups of digits with single dots between them. So 25.2 is
    // read, while 26 has no dot, 26. and .26 have an empty group at one end, and 26..1 has one in
    // the middle.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Android NDK 26.1.10909125", "26.1.10909125"},
        {"Android NDK 25.2", "25.2"},
        {"Android NDK beta", std::nullopt},
        {"Android NDK 26", std::nullopt},
        {"Android NDK 26.", std::nullopt},
        {"Android NDK .26", std::nullopt},
        {"Android NDK 26..1", std::nullopt},
        {"Android NDK 26.1a", std::nullopt},
        {"Android NDK ", std::nullopt},
        {"Android 26.1.2", std::nullopt},
    };
    for (const auto& [label, version] : cases) EXPECT_EQ(DeveloperSafety::ndkVersion(label), version) << label;
}

TEST_F(DeveloperSafetyTest, ExplanationLookupPrefersTheOverrideThenTheDatabaseThenNotSure) {
    const auto path = home.makeFolder("Projects/app/node_modules");
    const std::optional<std::string> reinstall = "npm install";

    EXPECT_EQ(DeveloperSafety::fromExplanationDatabase("node_modules", "Dependencies", reinstall, path),
              record("node_modules", reinstall));
    // An unknown key still produces an answer: the row tag becomes the headline, the level is
    // unknown, and the reinstall command is kept.
    EXPECT_EQ(DeveloperSafety::fromExplanationDatabase("no-such-key", "Dependencies", reinstall, path),
              (SafetyInfo{SafetyLevel::unknown, "Dependencies", unsure, "", reinstall}));

    overrideAt(path, "medium");
    // The override replaces the database's level and wording, but the reinstall command passed in
    // survives.
    EXPECT_EQ(DeveloperSafety::fromExplanationDatabase("node_modules", "Dependencies", reinstall, path),
              (SafetyInfo{SafetyLevel::medium, "Dependencies", "You marked this as Check First.", "", reinstall}));
    EXPECT_EQ(DeveloperSafety::fromExplanationDatabase("node_modules", "Dependencies", reinstall, std::nullopt),
              record("node_modules", reinstall))
        << "without a path no override is looked for";
}

TEST_F(DeveloperSafetyTest, StaleArtifactTakesTheRuleLevelAndIsHeldByACheckFirstReason) {
    const auto venv = home.makeFolder("Projects/tool/venv");
    // The rule level and the reason change nothing but the level, so this record also supplies the
    // wording for each case below.
    const auto python = record("venv", "pip install");  // the database calls it Check First
    // Guards the table: if the database called venv safe, the safe case would no longer prove that
    // the rule level replaces the stored one.
    ASSERT_EQ(python.level, SafetyLevel::medium);
    auto asSafe = python;
    asSafe.level = SafetyLevel::safe;

    struct Case {
        SafetyLevel level;
        std::optional<ProjectCheckFirstReason> reason;
        SafetyLevel expected;
    };
    // A reason moves safe down to medium. It does not lift unknown to medium, because it may make
    // an answer more careful but not less so.
    const Case cases[] = {
        {SafetyLevel::safe, std::nullopt, SafetyLevel::safe},
        {SafetyLevel::medium, std::nullopt, SafetyLevel::medium},
        {SafetyLevel::safe, ProjectCheckFirstReason::usedRecently, SafetyLevel::medium},
        {SafetyLevel::safe, ProjectCheckFirstReason::tooBigToCheck, SafetyLevel::medium},
        {SafetyLevel::unknown, ProjectCheckFirstReason::usedRecently, SafetyLevel::unknown},
    };
    for (const auto& c : cases) {
        auto expected = python;
        expected.level = c.expected;
        EXPECT_EQ(DeveloperSafety::forStaleProjectArtifact(DeletableArtifactKind::venv, venv, "pip install", c.level,
                                                           c.reason),
                  expected)
            << rawValue(c.level) << " reason " << c.reason.has_value();
    }
    // With no override on this path, the hold alone turns safe into medium.
    EXPECT_EQ(DeveloperSafety::heldAtCheckFirst(asSafe, venv).level, SafetyLevel::medium);
}

TEST_F(DeveloperSafetyTest, StaleArtifactKeepsTheUsersOverrideWhateverTheRuleOrReason) {
    const auto modules = home.makeFolder("Projects/web/node_modules");
    overrideAt(modules, "safe");
    const SafetyInfo chosen{SafetyLevel::safe, "Dependencies", "You marked this as Safe to Clean.", "", "npm install"};
    // Both the medium rule and the recent use argue against safe, and the user's choice still
    // stands.
    EXPECT_EQ(DeveloperSafety::forStaleProjectArtifact(DeletableArtifactKind::nodeModules, modules, "npm install",
                                                       SafetyLevel::medium, ProjectCheckFirstReason::usedRecently),
              chosen);
    // The level passed in is safe, just as in the venv test, but here the path has an override, so
    // the hold leaves it alone.
    EXPECT_EQ(DeveloperSafety::heldAtCheckFirst(chosen, modules), chosen);

    overrideAt(modules, "danger");
    // The danger tag is reported as the level unknown, and a safe rule does not soften it.
    EXPECT_EQ(DeveloperSafety::forStaleProjectArtifact(DeletableArtifactKind::nodeModules, modules, std::nullopt,
                                                       SafetyLevel::safe, std::nullopt)
                  .level,
              SafetyLevel::unknown);
}

TEST_F(DeveloperSafetyTest, AutomaticToolSafetyFollowsOverrideDatabaseAndFallback) {
    const auto npm = home.makeFolder(".npm/_cacache");
    const auto ndk = home.makeFolder("Library/Android/sdk/ndk/26.1.10909125");
    // NDK rows share one database entry, so the version from the label goes into the headline to
    // tell them apart.
    auto ndkExplained = record("android-ndk-version");
    ndkExplained.headline = "Android NDK 26.1.10909125";
    auto olderNdk = ndkExplained;
    olderNdk.headline = "Android NDK 25.2.9519653";

    struct Case {
        const char* label;
        std::optional<fs::path> path;
        SafetyInfo expected;
    };
    // The NDK version comes from the label, as the 25.2.9519653 case shows by having no path. A
    // label without a proper version, such as beta, falls through to the unknown answer, and so
    // does an unlisted tool even when its path exists.
    const Case cases[] = {
        {"npm Cache", npm, record("npm-cache")},
        {"npm Cache", std::nullopt, record("npm-cache")},
        {"Android NDK 26.1.10909125", ndk, ndkExplained},
        {"Android NDK 25.2.9519653", std::nullopt, olderNdk},
        {"Android NDK beta", std::nullopt, {SafetyLevel::unknown, "Android NDK beta", unsure, "", std::nullopt}},
        {"Mystery Tool", npm, {SafetyLevel::unknown, "Mystery Tool", unsure, "", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(DevScanner::automaticSafetyInfo(c.label, c.path), c.expected) << c.label;

    overrideAt(npm, "medium");
    // The row label serves as the headline once an override has replaced the database entry.
    EXPECT_EQ(DevScanner::automaticSafetyInfo("npm Cache", npm),
              (SafetyInfo{SafetyLevel::medium, "npm Cache", "You marked this as Check First.", "", std::nullopt}));
    overrideAt(ndk, "medium");
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Android NDK 26.1.10909125", ndk).headline, "Android NDK 26.1.10909125")
        << "an overridden NDK row still shows its own version";
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Android NDK 26.1.10909125", ndk).level, SafetyLevel::medium);
}

TEST_F(DeveloperSafetyTest, XcodeArchivesAreSafeUntilTheFolderHoldsAnArchive) {
    const auto archives = home.makeFolder("Library/Developer/Xcode/Archives");
    const auto explained = record("xcode-archives");
    // If the entry were already safe, emptySafe would equal explained and the comparisons below
    // would prove nothing.
    ASSERT_EQ(explained.level, SafetyLevel::medium);
    auto emptySafe = explained;
    emptySafe.level = SafetyLevel::safe;

    // None of what follows is an archive: a stray file, an empty date folder, a plain file with
    // the right extension, and an archive folder below a hidden one.
    home.writeFile("Library/Developer/Xcode/Archives/notes.txt", "x");
    home.makeFolder("Library/Developer/Xcode/Archives/2026-01-01");
    home.writeFile("Library/Developer/Xcode/Archives/2026-01-01/App.xcarchive", "a file, not an archive");
    home.makeFolder("Library/Developer/Xcode/Archives/.hidden/Old.xcarchive");
    EXPECT_FALSE(DevScanner::folderContainsXCArchive(archives));
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Xcode Archives", archives), emptySafe);
    // A lower level needs proof that the folder is empty, so without a path the database level
    // stays.
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Xcode Archives", std::nullopt), explained)
        << "without a folder nothing says it is empty";

    // The search goes down more than one level, and this folder sits two below the root.
    home.makeFolder("Library/Developer/Xcode/Archives/2026-01-02/deeper/App 2.xcarchive");
    EXPECT_TRUE(DevScanner::folderContainsXCArchive(archives));
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Xcode Archives", archives), explained);

    // With the archive gone the folder would be judged safe again, so the medium level checked
    // next can only come from the override.
    fs::remove_all(archives / "2026-01-02");
    overrideAt(archives, "medium");
    EXPECT_EQ(DevScanner::automaticSafetyInfo("Xcode Archives", archives).level, SafetyLevel::medium)
        << "the user's choice wins over an empty folder";
    // A missing folder holds no archive and answers false.
    EXPECT_FALSE(DevScanner::folderContainsXCArchive(home.path("Library/Developer/Xcode/Missing")));
}

}  // namespace
