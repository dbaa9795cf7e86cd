/*
 * Checks how rows saved from an earlier scan stand beside live results in a KestroStore and how
 * they give way to them. Saved rows are put in directly with setLastScanRows, then leave because
 * their section was listed again, because their folders were removed, or because a live item
 * matches them. A section's saved date is kept apart from its rows: a finished rebuild clears
 * both, while removals and matches can empty the rows and leave the date.
 */
#include "StoreFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class LastScanBesideLive : public StoreTest {
protected:
    LastScanRows savedCaches(std::vector<CacheItem> items) {
        LastScanRows rows;
        rows.cacheItems = std::move(items);
        // A fixed time is enough, as the tests ask only whether the section has a date and not how
        // old it is.
        rows.savedAt[LastScanSection::appCaches] = Date{} + std::chrono::hours(5);
        return rows;
    }
};

}  // namespace

TEST_F(LastScanBesideLive, AFinishedRebuildClearsItsSavedRowsAndMarksTheSection) {
    auto store = makeStore(true);
    store->setLastScanRows(savedCaches({cacheItem("npm", {"/c/npm"})}));
    store->lastScanListsStarted({LastScanSection::appCaches});
    EXPECT_EQ(store->lastScanRows().cacheItems.size(), 1u);  // a rebuild's start leaves them on screen

    store->lastScanListsFinished({LastScanSection::appCaches}, true);
    EXPECT_TRUE(store->lastScanRows().cacheItems.empty());
    EXPECT_FALSE(store->lastScanRows().savedAt.contains(LastScanSection::appCaches));
    const auto& state = store->unpublished();
    EXPECT_TRUE(state.lastScanSavable.contains(LastScanSection::appCaches));
    EXPECT_TRUE(state.lastScanDirty.contains(LastScanSection::appCaches));
    EXPECT_TRUE(state.lastScanFinishedAt.contains(LastScanSection::appCaches));
    EXPECT_TRUE(state.lastScanWriteTask);
    // Finishing the section has started a write task, so writes are held before the store goes
    // away.
    store->holdLastScanWrites();
}

TEST_F(LastScanBesideLive, SavedAppsLeaveWhenListedAndTheirBytesWhenMeasured) {
    auto store = makeStore(true);
    LastScanRows rows;
    rows.installedApps = {app("Notes", "/Applications/Notes.app")};
    // The byte counts are keyed by app path and kept outside the app rows, which lets the two be
    // dropped at different moments.
    rows.removableBytesByAppPath = {{"/Applications/Notes.app", 5}};
    store->setLastScanRows(rows);

    // With false the apps are listed but not yet measured: the rows go, the old byte counts stay,
    // and the section neither becomes savable nor starts a write. The call with true below drops
    // the byte counts too.
    store->lastScanListsFinished({LastScanSection::apps}, false);
    EXPECT_TRUE(store->lastScanRows().installedApps.empty());
    EXPECT_EQ(store->lastScanRows().removableBytesByAppPath.size(), 1u);
    EXPECT_FALSE(store->unpublished().lastScanSavable.contains(LastScanSection::apps));
    EXPECT_FALSE(store->unpublished().lastScanWriteTask);

    store->lastScanListsFinished({LastScanSection::apps}, true);
    EXPECT_TRUE(store->lastScanRows().removableBytesByAppPath.empty());
    store->holdLastScanWrites();
}

TEST_F(LastScanBesideLive, RemovalTrimsCacheItemsAndDropsWholeTools) {
    auto store = makeStore();
    auto rows = savedCaches({cacheItem("npm", {"/c/a", "/c/b", "/c/c"})});
    rows.devTools = {devTool("cargo", {"/h/.cargo", "/h/.rustup"})};
    store->setLastScanRows(rows);

    // The two kinds of row react differently to losing one folder: the cache item goes from three
    // folders to two, while the tool is dropped although /h/.cargo does not match.
    store->removeLastScanRows([](const std::filesystem::path& url) { return url == "/c/b" || url == "/h/.rustup"; });
    ASSERT_EQ(store->lastScanRows().cacheItems.size(), 1u);
    EXPECT_EQ(store->lastScanRows().cacheItems[0].paths(), (std::vector<std::filesystem::path>{"/c/a", "/c/c"}));
    // The id comes from the definition key and not from the folders, so a trimmed row is still the
    // same item.
    EXPECT_EQ(store->lastScanRows().cacheItems[0].id(), "def:npm");
    EXPECT_TRUE(store->lastScanRows().devTools.empty());

    // Both folders left, /c/a and /c/c, lie directly in /c, so the item loses its last folder and
    // goes as a whole.
    store->removeLastScanRows([](const std::filesystem::path& url) { return url.parent_path() == "/c"; });
    EXPECT_TRUE(store->lastScanRows().cacheItems.empty());
    EXPECT_TRUE(store->lastScanRows().savedAt.contains(LastScanSection::appCaches));
}

TEST_F(LastScanBesideLive, OneSharedFolderConfirmsASavedItemWhoseDateStays) {
    auto store = makeStore();
    store->setLastScanRows(savedCaches({cacheItem("old-key", {"/c/a", "/c/shared"}), cacheItem("other", {"/c/z"})}));
    // The keys differ, but /c/shared is in both items, and that one folder is enough to retire the
    // saved row along with its other folder /c/a. The row with /c/z shares nothing and stays.
    store->setCacheItems({cacheItem("new-key", {"/c/shared"})});
    ASSERT_EQ(store->lastScanRows().cacheItems.size(), 1u);
    EXPECT_EQ(store->lastScanRows().cacheItems[0].definitionKey(), "other");

    // Here the folders differ and the key matches, which retires the row as well.
    store->setCacheItems({cacheItem("other", {"/elsewhere"})});  // the same identity
    EXPECT_TRUE(store->lastScanRows().cacheItems.empty());
    EXPECT_TRUE(store->lastScanRows().savedAt.contains(LastScanSection::appCaches));
}

TEST_F(LastScanBesideLive, ForgottenPathsAreRememberedEvenWithoutAFileStore) {
    auto store = makeStore(false);
    // An empty set adds no entry, so the path given next is the only one remembered.
    store->forgetInLastScanFile({});
    EXPECT_TRUE(store->unpublished().lastScanForgottenPaths.empty());
    store->forgetInLastScanFile({"/c/a"});
    EXPECT_EQ(store->unpublished().lastScanForgottenPaths, (std::set<std::string>{"/c/a"}));
}
