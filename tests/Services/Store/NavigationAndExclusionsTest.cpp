/*
 * Checks what the store does when the user moves between tabs, excludes folders from scans and
 * resets overridden safety. Opening a tab from the overview presets a selection and a filter that
 * last for that visit. An exclusion is written first, and the published rows are judged against it
 * afterwards, so several tests change the lists or the exclusions in between and then wait for the
 * prune before reading. The override test writes its entries to the file itself and makes the
 * shared overrides store read them again.
 */
#include "ScanFlowFixture.h"

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/ExplanationResolver.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

class NavigationTest : public ScanFlowTest {};

TEST_F(NavigationTest, TabsHaveExactRawValuesAndFiveKeyboardTabs) {
    EXPECT_EQ(KestroStore::tabFromRawValue("App Caches"), KestroStore::Tab::appCaches);
    // Raw values are matched by exact case, so a lower-case spelling finds no tab.
    EXPECT_EQ(KestroStore::tabFromRawValue("app caches"), std::nullopt);
    EXPECT_EQ(KestroStore::rawValue(KestroStore::Tab::uninstaller), "App Uninstaller");
    EXPECT_EQ(KestroStore::tint(KestroStore::Tab::devTools), (std::pair<uint32_t, uint32_t>{0x225DB0, 0x8CB8FF}));
    EXPECT_EQ(KestroStore::keyboardTabs().size(), 5u);
    EXPECT_EQ(KestroStore::keyboardTabs()[2], KestroStore::Tab::devTools);
}

// Selection takes both a safe rating and a clean repository. The unjudged tool has no known
// status, the medium one is clean but not rated safe, and .venv is safe but dirty, so one tool and
// one artefact remain.
TEST_F(NavigationTest, OpeningDeveloperToolsSelectsOnlySafeToolsAndArtefacts) {
    auto store = makeScanStore();
    auto safeTool = devTool("safe", {"/d/safe"});
    auto unjudgedTool = devTool("unjudged", {"/d/unjudged"});
    auto mediumTool = devTool("medium", {"/d/medium"});
    mediumTool.safetyInfo = safety(SafetyLevel::medium);
    store->setDevTools({safeTool, unjudgedTool, mediumTool});
    store->setDevToolRepoStatusByPath({{"/d/safe", GitWorktreeStatus::clean}, {"/d/medium", GitWorktreeStatus::clean}});
    auto group = project("/p/app", {"node_modules", ".venv"});
    group.artifacts[0].safetyInfo = safety();
    group.artifacts[0].gitStatus = GitWorktreeStatus::clean;
    group.artifacts[1].safetyInfo = safety();
    group.artifacts[1].gitStatus = GitWorktreeStatus::dirty;
    store->setProjectGroups({group});
    auto cache = pathItem("/c/a");
    store->setCacheItems({cache});
    // Selected beforehand to show that opening the developer tools clears a selection made in
    // another list.
    store->scanSelection().setCacheIDs({cache.id()});
    store->setHasSessionCacheScan(true);

    store->openFromOverview(OverviewCategory::devTools);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::devTools);
    EXPECT_EQ(store->safetyFilterVisitTab(), KestroStore::Tab::devTools);
    EXPECT_EQ(store->scanSelection().devToolIDs(), IDSet{safeTool.id});
    // An artefact's ID is its full path, here the project root joined with the folder name.
    EXPECT_EQ(store->scanSelection().artifactIDs(), IDSet{"/p/app/node_modules"});
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());

    // The second argument is the filter to use when no preset applies. During the visit `all` is
    // overruled by `safe`; after leaving the tab the same call gives `all` back.
    EXPECT_EQ(store->safetyFilter(KestroStore::Tab::devTools, SafetyFilter::all), SafetyFilter::safe);
    store->setSelectedTab(KestroStore::Tab::largeFiles);
    EXPECT_FALSE(store->safetyFilterVisitTab()) << "another tab clears the preset";
    EXPECT_EQ(store->safetyFilter(KestroStore::Tab::devTools, SafetyFilter::all), SafetyFilter::all);
}

// The tab and its preset still change during a scan, but the clean item is not selected while rows
// may still be arriving.
TEST_F(NavigationTest, OpeningWhileScanningKeepsTheSelectionAndLargeFilesStayPut) {
    auto store = makeScanStore();
    auto cache = pathItem("/c/a");
    cache.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({cache});
    store->setHasSessionCacheScan(true);
    store->setIsScanningAll(true);
    store->openFromOverview(OverviewCategory::appCaches);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::appCaches);
    EXPECT_EQ(store->safetyFilterVisitTab(), KestroStore::Tab::appCaches);
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());

    store->openFromOverview(OverviewCategory::largeFiles);
    // Large files are not opened this way, so the tab from the previous call stays selected.
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::appCaches);
}

class ExclusionsTest : public ScanFlowTest {};

TEST_F(ExclusionsTest, ExcludingARowOfTwoFoldersWritesTwoEntriesAndTheRowLeaves) {
    auto store = makeScanStore();
    const auto a = home.makeFolder("Library/Caches/excl.a");
    const auto b = home.makeFolder("Library/Caches/excl.b");
    // Lies inside the first excluded folder, to show that this call takes out the row itself and
    // not the rows below its folders.
    const auto inside = home.makeFolder("Library/Caches/excl.a/inner");
    auto row = cacheItem("pair", {a, b});
    auto other = pathItem(inside);
    store->setCacheItems({row, other});
    store->scanSelection().setCacheIDs({row.id()});

    store->excludeFromScans(row);
    const auto keys = ExcludedPathsStore::allExcludedPaths();
    EXPECT_TRUE(keys.contains(standardizedPath(a)));
    EXPECT_TRUE(keys.contains(standardizedPath(b)));
    // The store's own set has to agree with the persisted one right after the call.
    EXPECT_EQ(store->excludedPaths(), keys);
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].id(), other.id()) << "rows inside stay until the next scan";
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());
}

TEST_F(ExclusionsTest, AnExcludedFolderLeavesEveryListAtOnce) {
    auto store = makeScanStore();
    const auto folder = home.makeFolder("Work/Cache");
    // The name starts with the excluded folder's whole name, so comparing paths as plain strings
    // would wrongly take this folder too.
    const auto sibling = home.makeFolder("Work/Caches");
    // One row with a path on each side: it has to survive with the sibling's path alone.
    store->setCacheItems({cacheItem("mixed", {folder / "x", sibling / "y"})});
    store->setDevTools({devTool("tool", {folder / "tool"})});
    store->setProjectGroups({project(folder / "app", {"node_modules"})});
    store->setLargeFiles({largeFile(folder / "big.iso"), largeFile(sibling / "big.iso")});
    store->largeFileSelection().setIds({(folder / "big.iso").string()});
    const int revision = store->unpublished().exclusionRevision;

    // The revision moves by one within this call, before the rows have been judged; the lists are
    // read only after the prune.
    store->excludeFoldersFromScans({folder});
    EXPECT_EQ(store->unpublished().exclusionRevision, revision + 1);
    ASSERT_TRUE(pruned(*store));
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].standardizedPaths(), std::vector<std::string>{standardizedPath(sibling / "y")});
    EXPECT_FALSE(store->devTools().empty() && store->devTools()[0].isDetected);
    EXPECT_TRUE(store->projectGroups().empty());
    ASSERT_EQ(store->largeFiles().size(), 1u);
    EXPECT_EQ(store->largeFiles()[0].path, sibling / "big.iso");
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    // The parent's entry already covers this folder, so neither a new entry nor a new revision is
    // due.
    store->excludeFoldersFromScans({folder / "deeper"});
    EXPECT_EQ(store->unpublished().exclusionRevision, revision + 1) << "an already excluded folder writes nothing";
}

// Comparing IDs in sequence checks the order of the rows as well as which ones are left.
std::vector<std::string> idsOf(const std::vector<CacheItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id());
    return ids;
}

TEST_F(ExclusionsTest, RowsAScanPublishesBeforeTheVerdictLandsLeaveWithTheOthers) {
    auto store = makeScanStore();
    const auto folder = home.makeFolder("Work/Cache");
    const auto sibling = home.makeFolder("Work/Caches");
    // Reached through a link: judged by where it leads.
    std::filesystem::create_directory_symlink(folder, home.path("Work/Alias"));
    // Rows kept from the last scan are a separate list and have to be pruned along with the
    // current ones.
    LastScanRows saved;
    saved.cacheItems = {pathItem(folder / "saved"), pathItem(sibling / "saved")};
    store->setLastScanRows(saved);
    store->setCacheItems({pathItem(folder / "a"), pathItem(sibling / "b")});

    store->excludeFoldersFromScans({folder});
    // A running scan publishes rows it found before the exclusion while the
    // rows are being judged.
    store->setCacheItems({pathItem(folder / "a"), pathItem(sibling / "b"), pathItem(folder / "late"),
                          pathItem(home.path("Work/Alias/late")), pathItem(sibling / "late")});
    store->setProjectGroups({project(folder / "app", {"node_modules"}), project(sibling / "app", {"node_modules"})});
    ASSERT_TRUE(pruned(*store));

    // Of the five rows published last, three lead into the excluded folder: a, late and the one
    // through the link. The two under the sibling stay in their order.
    EXPECT_EQ(idsOf(store->cacheItems()), idsOf({pathItem(sibling / "b"), pathItem(sibling / "late")}));
    ASSERT_EQ(store->projectGroups().size(), 1u);
    EXPECT_EQ(store->projectGroups()[0].rootPath, sibling / "app");
    EXPECT_EQ(idsOf(store->lastScanRows().cacheItems), idsOf({pathItem(sibling / "saved")}));
}

TEST_F(ExclusionsTest, AnExclusionUndoneBeforeItsVerdictLandsTakesNoRowAndANewerOneTakesBoth) {
    auto store = makeScanStore();
    const auto kept = home.makeFolder("Work/Kept");
    const auto first = home.makeFolder("Work/First");
    const auto second = home.makeFolder("Work/Second");
    store->setCacheItems({pathItem(kept / "a"), pathItem(first / "b"), pathItem(second / "c")});

    // Undone at once: the verdict, judged with the exclusion, finds it gone.
    store->excludeFoldersFromScans({kept});
    // Removed from the persisted exclusions directly, without telling the store, so the pending
    // verdict has to look at them again when it lands.
    ASSERT_TRUE(ExcludedPathsStore::remove(kept));
    ASSERT_TRUE(pruned(*store));
    EXPECT_EQ(store->cacheItems().size(), 3u) << "no row of an undone exclusion is lost";
    // The store's own copy must have caught up with the removal as well.
    EXPECT_FALSE(store->excludedPaths().contains(standardizedPath(kept)));

    // A second exclusion before the first's verdict lands: the newer prune
    // judges both.
    store->excludeFoldersFromScans({first});
    // The first exclusion must not be lost when the second replaces its pending prune: b and c
    // both go, and only a stays.
    store->excludeFoldersFromScans({second});
    ASSERT_TRUE(pruned(*store));
    EXPECT_EQ(idsOf(store->cacheItems()), idsOf({pathItem(kept / "a")}));
}

}  // namespace
}  // namespace vantorel::testing

namespace vantorel::testing {
namespace {

class OverridesTest : public ScanFlowTest {
protected:
    // The overrides store is shared by the whole process. Entries it has loaded would otherwise
    // carry over into the next test.
    void TearDown() override {
        UserOverridesStore::store().forgetLoadedEntries();
        ScanFlowTest::TearDown();
    }
};

TEST_F(OverridesTest, ResettingACacheRowRemovesEveryFolderOverrideAndTakesItsAutomaticSafety) {
    const auto a = home.makeFolder("Library/Caches/com.example.reset-a");
    const auto b = home.makeFolder("Library/Caches/com.example.reset-b");
    nlohmann::json file;
    // One entry for each folder, under the key the overrides store itself would use, because a row
    // of two folders is overridden by two entries.
    for (const auto& folder : {a, b})
        file[UserOverridesStore::canonicalKey(folder)] = {
            {"overrideTag", "safe"}, {"overrideDate", "2026-01-01T00:00:00Z"}, {"originalTag", "unknown"}};
    ASSERT_TRUE(AtomicFile::write(AppSupportFolder::url() / UserOverridesStore::fileName, file.dump()));
    // The file was written behind the store's back, so anything already loaded has to be dropped
    // before the entries can be seen.
    UserOverridesStore::store().forgetLoadedEntries();

    auto store = makeScanStore();
    // Shares folder a with the pair but has an ID of its own, so the reset must leave it alone,
    // chosen name included.
    auto row = CacheItem(std::nullopt, CacheLocation{a, 10, Date{}, a.filename().string()}, "Chosen name", false,
                         safety(SafetyLevel::safe));
    auto pair = cacheItem("not.in.the.database", {a, b});
    store->setCacheItems({pair, row});
    ASSERT_EQ(store->userOverridePaths().size(), 2u);

    store->resetCacheItemToAutomatic(pair.id());
    EXPECT_TRUE(UserOverridesStore::allOverriddenPaths().empty());
    EXPECT_TRUE(store->userOverridePaths().empty());
    // The local pair is a copy from before the reset, so its name is still the one the automatic
    // judgement starts from.
    const auto expected = ExplanationResolver::initialSafetyForCacheFolder(a.filename().string(), pair.appName, a);
    EXPECT_EQ(store->cacheItems()[0].safetyInfo, expected) << "worked out from the first folder";
    EXPECT_EQ(store->cacheItems()[0].appName, expected.headline);
    EXPECT_EQ(store->cacheItems()[1], row) << "other rows are untouched";

    // An unknown ID must not publish the list again; an unchanged revision shows that.
    const auto revision = store->cacheItemsRevision();
    store->resetCacheItemToAutomatic("def:gone");
    EXPECT_EQ(store->cacheItemsRevision(), revision);
}

}  // namespace
}  // namespace vantorel::testing
