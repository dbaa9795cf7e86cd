/*
 * Checks how rows of a scan become saved records and come back, first one row at a time and then
 * as a whole snapshot. The single-row tests send a value through saved and restored, or spoil a
 * record by hand, to see whether the row is dropped or falls back to a default. The later tests
 * build a LastScanSnapshot, encode it into a temporary home and compare what restoreLastScanFile
 * gives with what restoreLastScanRows or decodeLastScanFile gives for the same data. The large
 * snapshots come from manyRows, whose row numbers double as sizes so that a lost or swapped row
 * shows.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

#include "Platform/ReferenceDate.h"
#include "Services/LastScan/SavedRows.h"
#include "support/TempHome.h"

using namespace vantorel;
using vantorel::fixtures::TempHome;

namespace {

SafetyInfo savedRowSafety() {
    return {SafetyLevel::safe, "Safe to Clean", "Rebuilt on demand.", "", std::nullopt};
}

SavedSafety savedSafety() {
    return saved(savedRowSafety());
}

// The two status names differ from the fallbacks notApplicable and unknown, so a test that sees a
// fallback knows it came from the name it spoiled.
SavedProjectGroup::Artifact artifact(std::string kind, std::string path) {
    return {std::move(kind), path, "/p", 1, 0, savedSafety(), "reinstallable", "dirty", std::nullopt};
}

}  // namespace

TEST(SavedRows, CacheItemSavesOneLocationPerStandardizedPathAndComesBackWithItsIdentity) {
    const std::vector<CacheLocation> locations{
        {"/c/a", 1, Date{}, "a"}, {"/c/b", 2, Date{}, "b"}, {"/c/c", 3, Date{}, "c"}};
    // Three locations but only two standardized paths: the record must hold two locations, and
    // /c/c, which has no standardized path, is left out.
    const auto live = CacheItem::restoring("key", locations, {"/c/a", "/c/b"}, "App", savedRowSafety(),
                                           ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    const auto record = saved(live);
    ASSERT_EQ(record.locations.size(), 2u);
    EXPECT_EQ(record.locations[1].standardizedPath, "/c/b");

    // Built with its selected flag on, because the check on isSelected below proves something only
    // if the item started out selected.
    auto selected = CacheItem("key", std::vector<CacheLocation>(locations.begin(), locations.begin() + 2), "App", true,
                              savedRowSafety(), ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    const auto back = restored(saved(selected));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), selected.id());
    EXPECT_FALSE(back->isSelected);
    EXPECT_EQ(back->gitStatus, GitWorktreeStatus::clean);

    // An item with no location left is refused as a whole, not restored as an empty row.
    SavedCacheItem empty = record;
    empty.locations.clear();
    EXPECT_FALSE(restored(empty));
}

TEST(SavedRows, DevToolNeedsMatchingPathsAndTakesTheLiveIdentity) {
    const auto live = DevTool::make("npm", "npm", {"/h/.npm", "/h/.npm-global"}, 20, {}, Date{}, true, true,
                                    savedRowSafety(), ReinstallSafetyStatus::reinstallable);
    const auto back = restored(saved(live));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, live.id);
    EXPECT_FALSE(back->isSelected);

    // Two paths against one standardized path: the record is refused, since a path would be left
    // without its partner.
    auto record = saved(live);
    record.standardizedPaths.pop_back();
    EXPECT_FALSE(restored(record));
    // With both lists empty the counts agree again, 0 and 0, so comparing counts alone would let
    // this record through. It must still be refused.
    record.paths.clear();
    record.standardizedPaths.clear();
    EXPECT_FALSE(restored(record));
}

TEST(SavedRows, UnknownNamesFallBackOrDropTheirRow) {
    // "cobol" is no known type. It is skipped while the two around it stay in their order, so one
    // strange type does not cost the group.
    SavedProjectGroup group{"web", "/p", {"node", "cobol", "rust"}, {artifact("node_modules", "/p/node_modules")}};
    // Unknown status names keep the artifact: the reinstall safety becomes notApplicable and the
    // git status unknown.
    group.artifacts[0].reinstallSafety = "someday";
    group.artifacts[0].gitStatus = "detached";
    // An unknown kind has no such fallback, so this artifact goes and the group comes back with
    // one of its two.
    group.artifacts.push_back(artifact("future-kind", "/p/future"));
    const auto back = restored(group);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inferredTypes, (std::vector<ProjectType>{ProjectType::node, ProjectType::rust}));
    ASSERT_EQ(back->artifacts.size(), 1u);
    EXPECT_EQ(back->artifacts[0].reinstallSafety, ReinstallSafetyStatus::notApplicable);
    EXPECT_EQ(back->artifacts[0].gitStatus, GitWorktreeStatus::unknown);
    EXPECT_FALSE(back->artifacts[0].isSelected);

    // When the only artifact is dropped the group has nothing to show, and it is dropped too.
    group.artifacts = {artifact("future-kind", "/p/future")};
    EXPECT_FALSE(restored(group));

    SavedLeftover leftover{
        "/h/Library/Gone", 5, "applicationSupport", savedSafety(), "libraryCrossEvidence", std::nullopt, 0, {}};
    const auto kept = restored(leftover);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->category, UninstallCategory::applicationSupport);
    EXPECT_EQ(kept->matchReason, MatchReason::libraryCrossEvidence);
    // A leftover's category is treated like an artifact's kind, not like a status: an unknown name
    // drops the row.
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
                      "Drive",
                      std::nullopt};
    // The live app is running and has the volume name "Drive", so the first two checks would fail
    // if either came back from the record. The cask has both its parts and returns unchanged.
    auto back = restored(saved(live, 5));
    EXPECT_FALSE(back.isRunning);
    EXPECT_EQ(back.volumeName, std::nullopt);
    EXPECT_EQ(back.homebrewCask, live.homebrewCask);

    // Only the prefix is removed and the token stays; half a cask must give no cask.
    auto record = saved(live, std::nullopt);
    record.caskPrefix.reset();
    EXPECT_EQ(restored(record).homebrewCask, std::nullopt);
}

TEST(SavedRows, DevicesWithoutAUuidAreNotSaved) {
    SimulatorDevice device;
    device.id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
    ASSERT_TRUE(saved(device));
    // The id is saved in upper case, whatever case the device reported.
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

    // Leftovers are asked for but the snapshot has none, and devTools are there but not asked for.
    // Neither gets a date, which leaves two entries in savedAt.
    const auto rows =
        restoreLastScanRows(snapshot, {LastScanSection::appCaches, LastScanSection::apps, LastScanSection::leftovers});
    EXPECT_TRUE(rows.cacheItems.empty());
    EXPECT_EQ(rows.savedAt.size(), 2u);
    // The section's date is kept although its only row was dropped.
    EXPECT_EQ(rows.savedAt.at(LastScanSection::appCaches), *dateFromReferenceSeconds(10));
    EXPECT_FALSE(rows.savedAt.contains(LastScanSection::devTools));  // not asked for
    // Rows that share a bundle path are not merged: both A.app rows stay next to B.app.
    EXPECT_EQ(rows.installedApps.size(), 3u);
    // The sizes are keyed by path, so for A.app the later 200 replaces 100. B.app has no measured
    // size and gets no entry, not a zero.
    EXPECT_EQ(rows.removableBytesByAppPath, (std::map<std::string, int64_t>{{"/Applications/A.app", 200}}));
}

namespace {

// Makes count cache rows and count app rows, numbered from 0, plus an empty devTools section. Each
// section has a different date, so mixed-up dates would show.
LastScanSnapshot manyRows(int count) {
    LastScanSnapshot snapshot;
    snapshot.appBuild = "b";
    auto& caches = snapshot.appCaches.emplace();
    caches.savedAt = 1;
    auto& apps = snapshot.apps.emplace();
    apps.savedAt = 2;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path folder = "/Users/tester/Library/Caches/app" + std::to_string(i);
        caches.rows.push_back(
            {std::nullopt, {{folder, folder.string(), i, 0, "app"}}, "App", savedSafety(), "notApplicable", "unknown"});
        // Every tenth app shares one bundle path: the last one's bytes count.
        const auto bundle =
            i % 10 == 0 ? std::string("/Applications/Shared.app") : "/Applications/App" + std::to_string(i) + ".app";
        apps.rows.push_back({"App", bundle, {}, 1, {}, {}, {}, int64_t(i)});
    }
    // A section with a date but no rows, so that restoring in stretches must keep the date even
    // where there is nothing to carry it.
    snapshot.devTools = SavedSection<SavedDevTool>{3, {}};
    return snapshot;
}

// Leaves out every row whose path ends in 7, as a readability check would.
void dropSevens(LastScanSnapshot& snapshot) {
    // Looks at the last character only. Cache folders end in their number, so app7 and app17 go,
    // while bundle paths end in ".app" and are never matched.
    snapshot.removeRows([](const std::filesystem::path& url) { return url.native().back() == '7'; });
}

}  // namespace

// Restoring a file stretch by stretch gives what restoring its prepared
// whole gives: the rows in order, the dates, the last app's bytes.
TEST(SavedRows, AFileRestoredStretchByStretchEqualsItsWholeRestored) {
    TempHome home;
    auto whole = manyRows(9'000);
    // Encoded before dropSevens touches the snapshot, so the file still holds every row and the
    // callback below has to remove them.
    const auto file = home.writeFile("last-scan.json", *encodeLastScan(whole));

    std::atomic<int> stretches = 0;
    bool existed = false;
    const auto restored = restoreLastScanFile(
        file,
        [&](LastScanSnapshot& stretch) {
            ++stretches;
            dropSevens(stretch);
        },
        &existed);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(existed);
    // More than two calls show that the file really was split; with a single stretch the
    // comparison below would prove little.
    EXPECT_GT(stretches.load(), 2);
    EXPECT_EQ(restored->appBuild, "b");
    EXPECT_EQ(restored->version, 1);

    dropSevens(whole);
    const auto expected = restoreLastScanRows(whole, {allLastScanSections.begin(), allLastScanSections.end()});
    // One number in ten ends in 7, so 900 of the 9,000 cache rows are gone.
    EXPECT_EQ(restored->rows.cacheItems.size(), 8'100u);
    EXPECT_EQ(restored->rows, expected);
    // 8,990 is the highest multiple of ten below 9,000, so it belongs to the last row that uses
    // the shared bundle. It must win even though the rows before it were read in other stretches.
    EXPECT_EQ(restored->rows.removableBytesByAppPath.at("/Applications/Shared.app"), 8'990);
}

TEST(SavedRows, OneBadRowInAnyStretchRestoresNothing) {
    TempHome home;
    auto text = *encodeLastScan(manyRows(5'000));
    const std::string last = R"("sizeBytes":4999,)";
    // Turns the number of the last cache row into a quoted string, behind thousands of good rows.
    // If the text were not found, replace would throw, so the test cannot pass on an unchanged
    // file.
    text.replace(text.find(last), last.size(), R"("sizeBytes":"4999",)");
    const auto file = home.writeFile("last-scan.json", text);
    EXPECT_FALSE(restoreLastScanFile(file, {}));
    // A long file cut short ends its first pass late, with its first
    // stretches already read.
    const auto cut = home.writeFile("cut.json", text.substr(0, text.size() * 3 / 4));
    EXPECT_FALSE(restoreLastScanFile(cut, {}));
    EXPECT_FALSE(decodeLastScanFile(cut));

    // Starts as true so that the missing file has to set it to false. The folder then has to set
    // it back: something is there, though it cannot be restored.
    bool existed = true;
    EXPECT_FALSE(restoreLastScanFile(home.path("missing.json"), {}, &existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(restoreLastScanFile(home.makeFolder("folder.json"), {}, &existed));
    EXPECT_TRUE(existed);
}

// The file is read from memory mapped at page size; a file that fills its
// last page whole still reads, with the parser's padding beyond it.
TEST(SavedRows, AFileFillingWholePagesReads) {
    TempHome home;
    auto snapshot = manyRows(3);
    auto text = *encodeLastScan(snapshot);
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Fills up to the next page boundary: with pages of 4096 bytes, a text of 1000 bytes gets 3096
    // spaces. A text that already ends on a boundary gets one more full page.
    const std::size_t padding = page - text.size() % page;
    // The spaces go in before the last character, so the page ends with a byte of the text itself
    // and not with blanks.
    text.insert(text.size() - 1, padding, ' ');
    ASSERT_EQ(text.size() % page, 0u);
    const auto file = home.writeFile("last-scan.json", text);
    EXPECT_EQ(decodeLastScanFile(file), snapshot);
    const auto restored = restoreLastScanFile(file, {});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->rows.cacheItems.size(), 3u);
}
