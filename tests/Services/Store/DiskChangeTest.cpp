/*
 * Fills a store with hand-made rows, changes the temporary home behind its back and reports the
 * change through applyDiskChange. The tests then compare cache rows, developer tools, artefacts,
 * large files, leftovers and app footprints with what the disk holds. Rows and their old sizes
 * have to be in place before the disk changes, and the change has to be done before it is
 * reported, because the store measures what it finds at that moment. Measuring may finish later,
 * so most checks follow a helper that waits for it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "StoreFixture.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// Every list and figure learns of a change of the disk through one notice:
// what left goes at once, what held it is measured again and then shows
// what it holds, or goes when nothing is left.
class DiskChangeTest : public StoreTest {
protected:
    void SetUp() override { store = makeStore(); }

    void applyAndSettle(const DiskChange& change) {
        // Listens before the change is applied, so a signal sent during the call is recorded too.
        QSignalSpy measured(store.get(), &KestroStore::diskChangeMeasured);
        store->applyDiskChange(change);
        // Waits only when something is being measured. A change that touches no row may send no
        // signal, and the wait would then run its full 30 seconds and fail.
        if (store->pendingDiskChangeMeasurements() > 0) ASSERT_TRUE(measured.wait(30'000));
        ASSERT_EQ(store->pendingDiskChangeMeasurements(), 0);
    }

    // Measures at the moment of the call, so the same expression gives one figure while the rows
    // are set up and another once content has left or come back. The checks rely on this to learn
    // the new size without spelling it out.
    static int64_t onDisk(const fs::path& path) { return FolderSizing::directoryByteSizeIfMeasurable(path).value(); }

    // Null means that the list has no row for this path, which is the expected answer for a folder
    // that was emptied. The pointer leads into the store's list, so it is fetched again for each
    // check.
    const CacheItem* cacheRow(const fs::path& path) const {
        for (const auto& item : store->cacheItems())
            if (item.path() == path) return &item;
        return nullptr;
    }

    std::unique_ptr<KestroStore> store;
};

TEST_F(DiskChangeTest, ARowAboveAMovedFolderIsMeasuredAgainAndOneWithNothingLeftGoes) {
    // Firefox keeps more than its HTTP cache in its cache root; Waterfox here
    // keeps only the HTTP cache, so its root holds empty folders once it moved.
    const auto firefox = home.makeFolder("Library/Caches/Firefox");
    const auto firefoxCache = home.makeFolder("Library/Caches/Firefox/Profiles/a.default/cache2");
    home.writeFileOfSize("Library/Caches/Firefox/Profiles/a.default/cache2/entries/1", 3'000'000);
    // This file stays, so Firefox falls from about 3'200'000 bytes to about 200'000 and keeps its
    // row, while Waterfox falls from 1'000'000 to nothing.
    home.writeFileOfSize("Library/Caches/Firefox/Profiles/a.default/startupCache/2", 200'000);
    const auto waterfox = home.makeFolder("Library/Caches/Waterfox");
    const auto waterfoxCache = home.makeFolder("Library/Caches/Waterfox/Profiles/b/cache2");
    home.writeFileOfSize("Library/Caches/Waterfox/Profiles/b/cache2/entries/1", 1'000'000);
    const auto untouched = home.makeFolder("Library/Caches/com.spotify.client");
    home.writeFileOfSize("Library/Caches/com.spotify.client/data", 500'000);

    // The last row claims 123 bytes although its folder holds 500'000. Any new measurement would
    // correct the figure, so finding 123 afterwards proves that the folder was left alone.
    store->setCacheItems(
        {pathItem(firefox, onDisk(firefox)), pathItem(waterfox, onDisk(waterfox)), pathItem(untouched, 123)});
    // The same folder as the first cache row: one change has to reach both lists.
    store->setDevTools({devTool("firefox", {firefox}, onDisk(firefox))});
    // The same for artefacts: one keeps files beside the folder that moved,
    // the other holds only empty folders afterwards.
    const auto web = home.makeFolder("code/web");
    // node_modules holds 2'040'000 bytes and keeps 40'000 once its .cache is gone; build holds
    // nothing but its .cache.
    home.writeFileOfSize("code/web/node_modules/.cache/big", 2'000'000);
    home.writeFileOfSize("code/web/node_modules/left/small", 40'000);
    home.writeFileOfSize("code/web/build/.cache/big", 1'000'000);
    auto webGroup = project(web, {"node_modules", "build"});
    webGroup.artifacts[0].sizeBytes = onDisk(web / "node_modules");
    webGroup.artifacts[1].sizeBytes = onDisk(web / "build");
    store->setProjectGroups({webGroup});
    const auto bundle = home.makeFolder("Applications/Firefox.app");
    store->setInstalledApps({app("Firefox", bundle)});
    // The footprint is the bundle at 1000 bytes plus the Firefox cache folder, and the total set
    // below is their sum. Only the second part may change.
    store->unpublished().appFootprintItemsByAppID[bundle.string()] = {{bundle.string(), 1000},
                                                                      {firefox.string(), onDisk(firefox)}};
    store->setRemovableBytesByAppID({{bundle.string(), 1000 + onDisk(firefox)}});
    const auto revision = store->cacheItemsRevision();

    // The content is really removed before the store hears of it; measured any earlier, the
    // folders would still have their old sizes.
    fs::remove_all(firefoxCache);
    fs::remove_all(waterfoxCache);
    fs::remove_all(web / "node_modules/.cache");
    fs::remove_all(web / "build/.cache");
    // Read before the notice, so the check after it sees only the walks this change caused.
    const auto walks = store->separateChangedContentWalks();
    applyAndSettle(
        DiskChange::leaving({firefoxCache, waterfoxCache, web / "node_modules/.cache", web / "build/.cache"}));
    EXPECT_EQ(store->separateChangedContentWalks(), walks)
        << "the walk that took what left noted the folders that lost content";

    ASSERT_NE(cacheRow(firefox), nullptr);
    EXPECT_EQ(cacheRow(firefox)->sizeBytes(), onDisk(firefox)) << "the row shows what its folder holds now";
    // A bound that does not depend on a measurement. Had the removal not worked, the row and the
    // disk would still agree at the old size, and only this line would fail.
    EXPECT_LT(cacheRow(firefox)->sizeBytes(), 1'000'000);
    EXPECT_EQ(cacheRow(waterfox), nullptr) << "a folder left with only empty folders leaves the list";
    ASSERT_NE(cacheRow(untouched), nullptr);
    EXPECT_EQ(cacheRow(untouched)->sizeBytes(), 123) << "a folder the change did not touch is not measured";
    EXPECT_GT(store->cacheItemsRevision(), revision);

    ASSERT_EQ(store->devTools().size(), 1u);
    EXPECT_EQ(store->devTools()[0].sizeBytes, onDisk(firefox));

    ASSERT_EQ(store->projectGroups().size(), 1u);
    ASSERT_EQ(store->projectGroups()[0].artifacts.size(), 1u) << "an artefact with nothing left goes";
    // The artefact left at index 0 has to be node_modules, not build.
    EXPECT_EQ(store->projectGroups()[0].artifacts[0].path, web / "node_modules");
    EXPECT_EQ(store->projectGroups()[0].artifacts[0].sizeBytes, onDisk(web / "node_modules"));
    EXPECT_LT(store->projectGroups()[0].artifacts[0].sizeBytes, 1'000'000);

    EXPECT_EQ(store->removableBytesByAppID().at(bundle.string()), 1000 + onDisk(firefox))
        << "the app's footprint holds the folder at its new size";
}

// None of these paths is created on disk: the rows have to go by comparing paths alone. Toolbox
// begins with the same letters as Tool but lies beside it, so a plain comparison of text would
// wrongly take it along.
TEST_F(DiskChangeTest, WhatLiesAtOrBelowAPlaceThatLeftGoesFromEveryListAndEveryFootprint) {
    const auto folder = home.home() / "Library/Application Support/Tool";
    const auto sibling = home.home() / "Library/Application Support/Toolbox";
    const auto bundle = home.home() / "Applications/Tool.app";
    const auto other = home.home() / "Applications/Other.app";
    store->setCacheItems({pathItem(folder / "Cache", 10), pathItem(sibling, 20)});
    store->setLargeFiles(LargeFileRows({largeFile(folder / "big.iso", 5000), largeFile(sibling / "big.iso", 6000)}));
    store->setOrphanLeftovers({leftover(folder / "Logs"), leftover(sibling / "Logs")});
    store->setInstalledApps({app("Tool", bundle), app("Other", other)});
    store->setSelectedAppIDs({bundle.string(), other.string()});
    store->unpublished().appFootprintItemsByAppID[bundle.string()] = {{bundle.string(), 1000}};
    // 300 for the bundle, 70 for Prefs and 20 for the sibling make the 390 set below. Prefs lies
    // under the folder that leaves, so 320 has to remain.
    store->unpublished().appFootprintItemsByAppID[other.string()] = {
        {other.string(), 300}, {(folder / "Prefs").string(), 70}, {sibling.string(), 20}};
    store->setRemovableBytesByAppID({{bundle.string(), 1000}, {other.string(), 390}});

    applyAndSettle(DiskChange::leaving({folder, bundle}));

    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].path(), sibling) << "a sibling whose name merely starts the same stays";
    ASSERT_EQ(store->largeFiles().size(), 1u);
    EXPECT_EQ(store->largeFiles()[0].path, sibling / "big.iso");
    ASSERT_EQ(store->orphanLeftovers().size(), 1u);
    EXPECT_EQ(store->orphanLeftovers()[0].path, sibling / "Logs");
    ASSERT_EQ(store->installedApps().size(), 1u);
    EXPECT_EQ(store->installedApps()[0].bundleURL, other);
    // An app that left must not stay selected, or the selection would name a row that no longer
    // exists.
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{other.string()}));
    EXPECT_EQ(store->removableBytesByAppID(), (KestroStore::BytesByID{{other.string(), 320}}))
        << "what left is no one's footprint any more";
    EXPECT_FALSE(store->appFootprintItemsByAppID().contains(bundle.string()));
}

TEST_F(DiskChangeTest, AFolderThatGainedContentBackIsMeasuredAgain) {
    const auto folder = home.makeFolder("Library/Caches/com.example.app");
    home.writeFileOfSize("Library/Caches/com.example.app/a", 100'000);
    // Measured now, with only the 100'000 byte file in place, so the row is out of date as soon as
    // the restored file is written.
    store->setCacheItems({pathItem(folder, onDisk(folder))});
    store->setDevTools({devTool("example", {folder}, onDisk(folder))});
    const auto web = home.makeFolder("code/web");
    home.writeFileOfSize("code/web/node_modules/a", 100'000);
    auto webGroup = project(web, {"node_modules"});
    webGroup.artifacts[0].sizeBytes = onDisk(web / "node_modules");
    store->setProjectGroups({webGroup});
    const auto restored = home.writeFileOfSize("Library/Caches/com.example.app/restored/b", 2'000'000);
    const auto restoredArtefact = home.writeFileOfSize("code/web/node_modules/restored/c", 3'000'000);

    const auto walks = store->separateChangedContentWalks();
    // The first list, of what left, is empty; the second names the folders that gained content.
    // Each lies inside a row's folder and is not a row itself, so the store has to find the row
    // above it.
    applyAndSettle(
        DiskChange{{}, {standardizedPath(restored.parent_path()), standardizedPath(restoredArtefact.parent_path())}});
    // One walk serves both folders, though they belong to different lists.
    EXPECT_EQ(store->separateChangedContentWalks(), walks + 1) << "nothing left, so no removal walk noted it";

    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].sizeBytes(), onDisk(folder));
    // The old size was near 100'000, so passing this bound takes a new measurement that includes
    // the restored file.
    EXPECT_GT(store->cacheItems()[0].sizeBytes(), 2'000'000);
    ASSERT_EQ(store->devTools().size(), 1u);
    EXPECT_EQ(store->devTools()[0].sizeBytes, onDisk(folder));
    ASSERT_EQ(store->projectGroups().size(), 1u);
    EXPECT_EQ(store->projectGroups()[0].artifacts[0].sizeBytes, onDisk(web / "node_modules"));
    EXPECT_GT(store->projectGroups()[0].artifacts[0].sizeBytes, 3'000'000);
}

// Applies both changes directly, without the waiting helper, since no measurement is expected to
// start. The row's folder does not exist on disk, so measuring it could not give the 5 bytes that
// have to remain.
TEST_F(DiskChangeTest, AnEmptyChangeOrOneNoRowHoldsMeasuresNothing) {
    store->setCacheItems({pathItem(home.home() / "Library/Caches/x", 5)});
    const auto revision = store->cacheItemsRevision();
    store->applyDiskChange({});
    store->applyDiskChange(DiskChange::leaving({home.home() / "Documents/elsewhere"}));
    EXPECT_EQ(store->pendingDiskChangeMeasurements(), 0);
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].sizeBytes(), 5);
    // The revision may stay or rise, but it must not go back.
    EXPECT_GE(store->cacheItemsRevision(), revision);
}

}  // namespace
}  // namespace vantorel::testing
