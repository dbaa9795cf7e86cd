/*
 * Checks the functions that fold scan results into the rows on show, for caches, developer tools,
 * simulator runtimes and projects, and the totals kept in a scan record. What was found and how
 * large it is may arrive in different batches, so unmeasured entries wait in a pending set that
 * the caller passes from one merge to the next. Measured entries are published, and those that
 * shrink to nothing go away. Further tests cover folders claimed by two rows or by a developer
 * tool, and the choice of the worst status among a row's folders.
 */
#include <gtest/gtest.h>

#include "Services/Scan/ScanRecordFigures.h"
#include "Services/Scan/ScanRowMerging.h"

namespace vantorel {
namespace {

using namespace ScanRowMerging;

SafetyInfo safety(SafetyLevel level = SafetyLevel::safe, std::string headline = "Headline") {
    return {level, std::move(headline), "Why", "", {}};
}

CacheLocation mergedLocation(const std::string& path, int64_t bytes) {
    return {path, bytes, Date{}, std::filesystem::path(path).filename().string()};
}

CacheItem mergedRow(const std::string& key, std::vector<CacheLocation> locations,
                    SafetyLevel level = SafetyLevel::safe) {
    return CacheItem(key, std::move(locations), "App " + key, false, safety(level));
}

std::vector<std::string> folders(const CacheItem& item) {
    return item.standardizedPaths();
}

TEST(CacheSizeUpdates, ZeroBytesRemoveTheFolderAndAnEmptyRowGoes) {
    const std::vector<CacheItem> items{mergedRow("two", {mergedLocation("/c/a", 0), mergedLocation("/c/b", 0)}),
                                       mergedRow("one", {mergedLocation("/c/only", 0)})};
    // A negative size counts like zero, so /c/only goes and takes its row along. The row "two"
    // loses /c/a but lives on with the 40 bytes of /c/b.
    const CacheSizeUpdates updates{{"/c/a", {0, Date{}}}, {"/c/b", {40, Date{}}}, {"/c/only", {-1, Date{}}}};
    const auto result = applyCacheSizeUpdates(items, updates);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(folders(result[0]), std::vector<std::string>{"/c/b"});
    EXPECT_EQ(result[0].sizeBytes(), 40);
}

TEST(CacheRowDedupe, AFolderStaysOnlyInTheFirstRowThatNamesIt) {
    // /c/./a and /c//a are other spellings of /c/a, so folders are compared in plain form. The
    // second row keeps only /c/b and the third is left with nothing.
    const std::vector<CacheItem> items{mergedRow("first", {mergedLocation("/c/a", 5)}),
                                       mergedRow("second", {mergedLocation("/c/./a", 5), mergedLocation("/c/b", 5)}),
                                       mergedRow("third", {mergedLocation("/c//a", 5)})};
    const auto result = dedupeCacheItemsByPath(items);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(folders(result[0]), std::vector<std::string>{"/c/a"});
    EXPECT_EQ(folders(result[1]), std::vector<std::string>{"/c/b"});
}

TEST(CacheBatchMerge, FoundFoldersWaitForSizesAndSizesInTheSameBatchApply) {
    // Read and updated by the merge: found folders without a size go in, measured ones come out.
    // The same set has to be passed for each batch.
    std::set<std::string> pending;
    auto staged =
        mergeCacheBatch({}, {mergedRow("k", {mergedLocation("/c/a", 0)}), mergedRow("k", {mergedLocation("/c/b", 0)})},
                        {{"/c/a", {9, Date{}}}}, pending, nullptr);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].locations().size(), 2u) << "rows of one explanation are grouped";
    // The 9 bytes for /c/a came with the batch that found it, so only /c/b is still waiting.
    EXPECT_EQ(pending, std::set<std::string>{"/c/b"});
    EXPECT_EQ(publishedCacheItems(staged, {})[0].sizeBytes(), 9) << "only measured folders are shown";
}

TEST(PublishedCacheItems, KeepsAPublishedSafetyWhileItsLevelDiffersAndDropsUnknownRows) {
    auto reset = mergedRow("reset", {mergedLocation("/c/r", 5)});
    // The published level is medium while the scanner says safe. Such a difference keeps the
    // published safety and name, so a new batch does not undo them.
    reset.safetyInfo = safety(SafetyLevel::medium, "Reset headline");
    reset.appName = "Reset name";
    auto sameLevel = mergedRow("same", {mergedLocation("/c/s", 5)});
    sameLevel.appName = "Old name";
    auto wasUnknown = mergedRow("gone", {mergedLocation("/c/g", 5)});
    wasUnknown.safetyInfo = safety(SafetyLevel::unknown);
    const std::vector<CacheItem> published{reset, sameLevel, wasUnknown};

    const std::vector<CacheItem> staged{
        mergedRow("reset", {mergedLocation("/c/r", 5)}), mergedRow("same", {mergedLocation("/c/s", 5)}),
        mergedRow("gone", {mergedLocation("/c/g", 5)}), mergedRow("empty", {mergedLocation("/c/e", 0)})};
    // Four staged rows give two: "gone" is dropped because its published level is unknown, and
    // "empty" because it has no bytes yet.
    const auto result = publishedCacheItems(staged, published);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].safetyInfo.level, SafetyLevel::medium);
    EXPECT_EQ(result[0].appName, "Reset name");
    EXPECT_EQ(result[1].appName, "App same") << "an equal level keeps the scanner's texts";
}

TEST(CrossTabReconciliation, ADetectedToolFolderLeavesTheCacheRows) {
    auto tool = DevTool::make("xcode", "Xcode", {"/d/F"}, 10, {{"/d/F", 10}}, Date{}, false, true, safety(),
                              ReinstallSafetyStatus::notApplicable);
    // A copy that differs in its folder and in not being detected, so /d/G must not appear among
    // the tool folders.
    auto hidden = tool;
    hidden.isDetected = false;
    hidden.paths = {"/d/G"};
    const auto detected = detectedDevToolFolders({tool, hidden});
    EXPECT_EQ(detected, std::set<std::string>{"/d/F"});

    const std::vector<CacheItem> items{mergedRow("onlyF", {mergedLocation("/d/F", 5)}),
                                       mergedRow("FandG", {mergedLocation("/d/F", 5), mergedLocation("/d/G", 5)})};
    // "onlyF" loses its single folder and disappears, while "FandG" shrinks to /d/G. A folder is
    // thus not listed, and its bytes not counted, both as a tool and as a cache.
    const auto result = withoutFolders(items, detected);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].id(), "def:FandG");
    EXPECT_EQ(folders(result[0]), std::vector<std::string>{"/d/G"});
}

TEST(CacheEnrichment, TheWorstFolderStatusWins) {
    // Folders missing from this map have no verdict. Next to a clean folder that gives unknown,
    // since one unjudged folder is enough to make clean unproven.
    const std::map<std::string, GitWorktreeStatus> git{{"/r/clean", GitWorktreeStatus::clean},
                                                       {"/r/dirty", GitWorktreeStatus::dirty}};
    // Calls each folder reinstallable unless it is named node_modules, so a result of
    // notApplicable cannot come from here.
    const ReinstallEvaluator evaluator = [](const std::filesystem::path& folder) {
        return folder.filename() == "node_modules" ? ReinstallSafetyStatus::missingLockfile
                                                   : ReinstallSafetyStatus::reinstallable;
    };
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        GitWorktreeStatus git;
        ReinstallSafetyStatus reinstall;
    };
    // DerivedData is matched without regard to case and does not count towards the reinstall
    // status. Alone it gives notApplicable, although the evaluator would call it reinstallable;
    // beside node_modules the missing lock file decides.
    const Case cases[] = {
        {"clean with dirty gives dirty",
         {"/r/clean", "/r/dirty"},
         GitWorktreeStatus::dirty,
         ReinstallSafetyStatus::reinstallable},
        {"clean with unjudged gives unknown",
         {"/r/clean", "/r/other"},
         GitWorktreeStatus::unknown,
         ReinstallSafetyStatus::reinstallable},
        {"all clean stays clean", {"/r/clean"}, GitWorktreeStatus::clean, ReinstallSafetyStatus::reinstallable},
        {"DerivedData with a missing lock file",
         {"/x/DERIVEDDATA", "/x/node_modules"},
         GitWorktreeStatus::unknown,
         ReinstallSafetyStatus::missingLockfile},
        {"only DerivedData is not a reinstall question",
         {"/x/DerivedData"},
         GitWorktreeStatus::unknown,
         ReinstallSafetyStatus::notApplicable},
    };
    for (const auto& c : cases) {
        std::vector<CacheLocation> locations;
        for (const auto& path : c.paths) locations.push_back(mergedLocation(path, 1));
        const auto item = enrichedCacheItem(mergedRow("k", locations), git, evaluator);
        EXPECT_EQ(item.gitStatus, c.git) << c.name;
        EXPECT_EQ(item.reinstallSafety, c.reinstall) << c.name;
    }
}

// A tool as the scan first finds it, with zero bytes and no size per folder, so a merge has to
// wait for its measurement.
DevTool tool(const std::string& key, std::vector<std::filesystem::path> paths) {
    return DevTool::make(key, "Tool " + key, std::move(paths), 0, {}, Date{}, false, false, safety(),
                         ReinstallSafetyStatus::notApplicable);
}

TEST(DeveloperMerge, ToolsWaitForTheirSizeAndLeaveWhenTheyMeasureNothing) {
    DeveloperRows rows;
    const auto found = tool("npm", {"/d/npm"});
    DeveloperScanCoalesceBuffers::Snapshot first;
    first.tools[found.id] = found;
    // No size came with the tool, so it is held back and its id marked as pending.
    mergeDeveloperBatch(rows, first, {});
    EXPECT_TRUE(rows.devTools.empty());
    EXPECT_TRUE(rows.pendingDevToolSizeIDs.contains(found.id));

    DeveloperScanCoalesceBuffers::Snapshot sized;
    // This batch carries only the size and not the tool. The row can still appear because the
    // merge kept what it learned from the first batch in rows, so the same object has to be passed
    // on.
    sized.toolSizes[found.id] = {{{"/d/npm", 70}}, 70, Date{}};
    mergeDeveloperBatch(rows, sized, {});
    ASSERT_EQ(rows.devTools.size(), 1u);
    EXPECT_EQ(rows.devTools[0].sizeBytes, 70);
    EXPECT_TRUE(rows.pendingDevToolSizeIDs.empty());

    DeveloperScanCoalesceBuffers::Snapshot emptied;
    // A later measurement of zero removes a tool already on show. Its id is reported in the
    // changes, so the caller can learn of the removal without comparing lists.
    emptied.toolSizes[found.id] = {{{"/d/npm", 0}}, 0, Date{}};
    const auto changes = mergeDeveloperBatch(rows, emptied, {});
    EXPECT_TRUE(rows.devTools.empty());
    EXPECT_EQ(changes.removedDevToolIDs, std::set<std::string>{found.id});
}

TEST(DeveloperMerge, RuntimesOfUnknownSafetyOrNoSizeAreNotShown) {
    DeveloperRows rows;
    DeveloperScanCoalesceBuffers::Snapshot batch;
    auto runtime = [](std::string id, int64_t bytes, SafetyLevel level) {
        SimulatorRuntime row;
        row.id = std::move(id);
        row.sizeBytes = bytes;
        row.safetyInfo = safety(level);
        return row;
    };
    // Each of the last two rows breaks one condition: b has bytes but unknown safety, and c is
    // safe but has no bytes.
    batch.simulatorRuntimes = {{"a", runtime("a", 5, SafetyLevel::safe)},
                               {"b", runtime("b", 5, SafetyLevel::unknown)},
                               {"c", runtime("c", 0, SafetyLevel::safe)}};
    mergeDeveloperBatch(rows, batch, {});
    ASSERT_EQ(rows.simulatorRuntimes.size(), 1u);
    EXPECT_EQ(rows.simulatorRuntimes[0].id, "a");
}

TEST(ProjectMerge, MeasuredArtefactsLeaveThePendingSet) {
    // Both calls build the same root and artefact path and differ only in the bytes, so the second
    // merge updates the group instead of adding another.
    auto group = [](int64_t bytes) {
        ProjectCacheArtifact artifact;
        artifact.path = "/p/app/node_modules";
        artifact.sizeBytes = bytes;
        return ProjectGroup{"app", "/p/app", {}, {artifact}};
    };
    std::set<std::string> pending;
    auto published = mergeProjectGroups({}, {group(0)}, pending, nullptr);
    // The pending set holds the path of the artefact, not the root of its group, so the artefacts
    // of one group can be measured one at a time.
    EXPECT_EQ(pending, std::set<std::string>{"/p/app/node_modules"});
    published = mergeProjectGroups(published, {group(400)}, pending, nullptr);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].totalBytes(), 400);
    EXPECT_TRUE(pending.empty());
}

TEST(ScanRecordFigures, BreakdownFollowsKindOrderAndRemovalEmptiesKinds) {
    auto file = [](LargeFileCategory category, int64_t bytes) {
        return LargeFile::make({.path = "/f", .sizeBytes = bytes, .category = category});
    };
    // The input starts with "other", yet video leads the result: order follows the kind, not
    // arrival. Its two files of 10 and 5 bytes add up to 15.
    const auto totals = ScanRecordFigures::largeFileCategoryTotals(
        {file(LargeFileCategory::other, 1), file(LargeFileCategory::video, 10), file(LargeFileCategory::video, 5)});
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0], (ScanRecord::LargeFileCategoryTotal{"video", 2, 15}));
    EXPECT_EQ(totals[1], (ScanRecord::LargeFileCategoryTotal{"other", 1, 1}));

    ScanRecord record;
    record.largeFileCategories = totals;
    // Taking 20 bytes from video's 15 stops at zero instead of going negative, and its count falls
    // from 2 to 1, which keeps the entry. The only "other" file is removed, so that entry goes,
    // and audio has no entry to reduce.
    ScanRecordFigures::removeLargeFiles(
        record, {{1, LargeFileCategory::other}, {20, LargeFileCategory::video}, {3, LargeFileCategory::audio}});
    ASSERT_EQ(record.largeFileCategories->size(), 1u);
    EXPECT_EQ(record.largeFileCategories->front(), (ScanRecord::LargeFileCategoryTotal{"video", 1, 0}));
}

}  // namespace
}  // namespace vantorel
