#include <gtest/gtest.h>

#include "Platform/ReferenceDate.h"
#include "Services/LastScan/SavedRows.h"

using namespace vantorel;

namespace {

SafetyInfo safety() {
    return {SafetyLevel::safe, "Safe to Clean", "Rebuilt on demand.", "", std::nullopt};
}

SavedSafety savedSafety() {
    return saved(safety());
}

SavedProjectGroup::Artifact artifact(std::string kind, std::string path) {
    return {std::move(kind), path, "/p", 1, 0, savedSafety(), "reinstallable", "dirty", std::nullopt};
}

}  // namespace

TEST(SavedRows, CacheItemSavesOneLocationPerStandardizedPathAndComesBackWithItsIdentity) {
    const std::vector<CacheLocation> locations{
        {"/c/a", 1, Date{}, "a"}, {"/c/b", 2, Date{}, "b"}, {"/c/c", 3, Date{}, "c"}};
    const auto live = CacheItem::restoring("key", locations, {"/c/a", "/c/b"}, "App", safety(),
                                           ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    const auto record = saved(live);
    ASSERT_EQ(record.locations.size(), 2u);
    EXPECT_EQ(record.locations[1].standardizedPath, "/c/b");

    auto selected = CacheItem("key", std::vector<CacheLocation>(locations.begin(), locations.begin() + 2), "App", true,
                              safety(), ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    const auto back = restored(saved(selected));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), selected.id());
    EXPECT_FALSE(back->isSelected);
    EXPECT_EQ(back->gitStatus, GitWorktreeStatus::clean);

    SavedCacheItem empty = record;
    empty.locations.clear();
    EXPECT_FALSE(restored(empty));
}

TEST(SavedRows, DevToolNeedsMatchingPathsAndTakesTheLiveIdentity) {
    const auto live = DevTool::make("npm", "npm", {"/h/.npm", "/h/.npm-global"}, 20, {}, Date{}, true, true, safety(),
                                    ReinstallSafetyStatus::reinstallable);
    const auto back = restored(saved(live));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, live.id);
    EXPECT_FALSE(back->isSelected);

    auto record = saved(live);
    record.standardizedPaths.pop_back();
    EXPECT_FALSE(restored(record));
    record.paths.clear();
    record.standardizedPaths.clear();
    EXPECT_FALSE(restored(record));
}

TEST(SavedRows, UnknownNamesFallBackOrDropTheirRow) {
    SavedProjectGroup group{"web", "/p", {"node", "cobol", "rust"}, {artifact("node_modules", "/p/node_modules")}};
    group.artifacts[0].reinstallSafety = "someday";
    group.artifacts[0].gitStatus = "detached";
    group.artifacts.push_back(artifact("future-kind", "/p/future"));
    const auto back = restored(group);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inferredTypes, (std::vector<ProjectType>{ProjectType::node, ProjectType::rust}));
    ASSERT_EQ(back->artifacts.size(), 1u);
    EXPECT_EQ(back->artifacts[0].reinstallSafety, ReinstallSafetyStatus::notApplicable);
    EXPECT_EQ(back->artifacts[0].gitStatus, GitWorktreeStatus::unknown);
    EXPECT_FALSE(back->artifacts[0].isSelected);

    group.artifacts = {artifact("future-kind", "/p/future")};
    EXPECT_FALSE(restored(group));

    SavedLeftover leftover{
        "/h/Library/Gone", 5, "applicationSupport", savedSafety(), "libraryCrossEvidence", std::nullopt, 0, {}};
    const auto kept = restored(leftover);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->category, UninstallCategory::applicationSupport);
    EXPECT_EQ(kept->matchReason, MatchReason::libraryCrossEvidence);
    leftover.category = "somethingNew";
    EXPECT_FALSE(restored(leftover));
}

TEST(SavedRows, AppsComeBackStoppedWithACaskOnlyWhenTokenAndPrefixAreBoth) {
    InstalledApp live{"Notes",
                      "/Applications/Notes.app",
                      "com.example.notes",
                      10,
                      true,
                      std::nullopt,
                      HomebrewCask{"notes", "/opt/homebrew"},
                      "Drive"};
    auto back = restored(saved(live, 5));
    EXPECT_FALSE(back.isRunning);
    EXPECT_EQ(back.volumeName, std::nullopt);
    EXPECT_EQ(back.homebrewCask, live.homebrewCask);

    auto record = saved(live, std::nullopt);
    record.caskPrefix.reset();
    EXPECT_EQ(restored(record).homebrewCask, std::nullopt);
}

TEST(SavedRows, DevicesWithoutAUuidAreNotSaved) {
    SimulatorDevice device;
    device.id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
    ASSERT_TRUE(saved(device));
    EXPECT_EQ(saved(device)->id, "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    device.id = "booted";
    EXPECT_FALSE(saved(device));
}

TEST(SavedRows, RestoringKeepsAskedSectionsWithTheirDatesAndTheLastRemovableBytes) {
    LastScanSnapshot snapshot;
    snapshot.appCaches = SavedSection<SavedCacheItem>{10, {SavedCacheItem{}}};  // no locations: dropped
    snapshot.devTools = SavedSection<SavedDevTool>{20, {}};
    SavedInstalledApp first{"A", "/Applications/A.app", {}, 1, {}, {}, {}, 100};
    SavedInstalledApp second{"A again", "/Applications/A.app", {}, 1, {}, {}, {}, 200};
    SavedInstalledApp unmeasured{"B", "/Applications/B.app", {}, 1, {}, {}, {}, std::nullopt};
    snapshot.apps = SavedSection<SavedInstalledApp>{30, {first, second, unmeasured}};

    const auto rows =
        restoreLastScanRows(snapshot, {LastScanSection::appCaches, LastScanSection::apps, LastScanSection::leftovers});
    EXPECT_TRUE(rows.cacheItems.empty());
    EXPECT_EQ(rows.savedAt.size(), 2u);
    EXPECT_EQ(rows.savedAt.at(LastScanSection::appCaches), *dateFromReferenceSeconds(10));
    EXPECT_FALSE(rows.savedAt.contains(LastScanSection::devTools));  // not asked for
    EXPECT_EQ(rows.installedApps.size(), 3u);
    EXPECT_EQ(rows.removableBytesByAppPath, (std::map<std::string, int64_t>{{"/Applications/A.app", 200}}));
}
