/*
 * Runs the store's listing of installed apps and the pass that afterwards measures how many bytes
 * each app would free, over bundles and folders made in a temporary home. Work finishes through
 * the event loop, so the tests pump until a condition holds before they read results. Two tests
 * shut a gate first to catch the pass while it is still measuring, then list again or stop it.
 * Others follow the owner ledger that a scan fills, and the selection, which needs no scan.
 */
#include <QSignalSpy>

#include "UninstallStoreFixture.h"

namespace vantorel::testing {
namespace {

class InventoryTest : public UninstallStoreTest {
protected:
    void SetUp() override {
        // Two copies of one app, so both report the same cache folder.
        alpha = bundle(home.roots().applications, "Alpha", "com.example.same");
        beta = bundle(home.roots().applications, "Beta", "com.example.same");
        home.makeFolder("Library/Caches/com.example.same");
        named = home.makeFolder("Library/Application Support/Alpha");
    }
    std::filesystem::path alpha, beta, named;
};

TEST_F(InventoryTest, TotalsFollowListOrderAndASharedFolderCountsForTheFirstApp) {
    auto store = makeUninstallStore();
    std::vector<KestroStore::BytesByID> seen;
    // Connected before the scan starts, so the clearing of the old totals is recorded too. Each
    // signal stores a copy of the map as it was at that moment.
    QObject::connect(store.get(), &KestroStore::removableBytesByAppIDChanged,
                     [&] { seen.push_back(store->removableBytesByAppID()); });
    auto scan = store->scanInstalledApps();
    // Waits for both stages, because the listing can be complete while totals are still being
    // measured.
    ASSERT_TRUE(pump([&] { return store->hasCompletedInstalledAppsScan() && !store->isMeasuringRemovableTotals(); }));

    ASSERT_EQ(store->installedApps().size(), 2u);
    EXPECT_EQ(store->installedApps()[0].bundleSizeBytes, 4096);
    // Alpha is listed first and gets 12288 bytes: its bundle, the shared cache folder and its own
    // support folder at 4096 each. Beta is left with the 4096 of its bundle, as the cache folder
    // has already been counted.
    EXPECT_EQ(store->removableBytesByAppID(),
              (KestroStore::BytesByID{{alpha.string(), 3 * 4096}, {beta.string(), 4096}}));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(seen[0].empty());
    // Counted from the end, so additional signals early on do not matter: the last map holds both
    // apps and the one before it only alpha.
    EXPECT_EQ(seen[seen.size() - 2].size(), 1u) << "alpha's total comes first";
    EXPECT_TRUE(seen[seen.size() - 2].contains(alpha.string()));
    EXPECT_EQ(store->appFootprintItemsByAppID().at(beta.string()).size(), 1u);
    EXPECT_TRUE(store->hasMeasuredAllRemovableTotals());
    EXPECT_TRUE(store->scanRecords().contains(OverviewCategory::apps));
    EXPECT_FALSE(store->unpublished().removableTotalsTask);

    // The ledger is waited for separately, since finished totals do not mean that it has been
    // filled. Its entry lists only the folder named after Alpha, with the home written as ~, and
    // not the cache folder both copies share.
    ASSERT_TRUE(pump([&] { return !ledger->current(home.home()).entries.empty(); }));
    EXPECT_EQ(ledger->current(home.home()).entries[0].folders,
              std::vector<std::string>{"~/Library/Application Support/Alpha"});

    // An unchanged generation shows that the second call started no new scan.
    const int generation = store->unpublished().installedAppsScanGeneration;
    auto again = store->scanInstalledAppsIfNeeded();
    EXPECT_EQ(store->unpublished().installedAppsScanGeneration, generation) << "a whole inventory is kept";
}

TEST_F(InventoryTest, ASecondListingMidPassPublishesOnlyItsOwnTotals) {
    // Shut before the store is built, so the first pass cannot finish before the second listing
    // begins.
    gate = false;
    auto store = makeUninstallStore();
    auto first = store->scanInstalledApps();
    ASSERT_TRUE(pump([&] { return store->isMeasuringRemovableTotals() && !sizing.runs().empty(); }));
    // Keeps its own handle to the first pass, because the store's slot will hold another task once
    // the second listing is measured.
    const auto oldPass = store->unpublished().removableTotalsTask;
    const auto gamma = bundle(home.roots().applications, "Gamma", "com.example.gamma");

    std::vector<KestroStore::BytesByID> seen;
    QObject::connect(store.get(), &KestroStore::removableBytesByAppIDChanged,
                     [&] { seen.push_back(store->removableBytesByAppID()); });
    auto second = store->scanInstalledApps();
    // Checked without pumping in between: the old pass has to be cancelled by the time the call
    // returns, and before the gate opens and lets its sizing go on.
    EXPECT_TRUE(oldPass->isCancelled());
    gate = true;
    ASSERT_TRUE(pump([&] { return store->hasMeasuredAllRemovableTotals() && !store->isMeasuringRemovableTotals(); }));
    std::vector<std::size_t> sizes;
    for (const auto& map : seen) sizes.push_back(map.size());
    // One clearing, then one more app at a time: alpha, beta and gamma. A late total from the
    // cancelled pass would show up as an additional signal and break this exact sequence.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(store->removableBytesByAppID().contains(gamma.string()));
}

TEST_F(InventoryTest, StoppingTheAppsStepCancelsTheTotalsPass) {
    gate = false;
    auto store = makeUninstallStore();
    // Goes through the scan queue rather than calling the listing directly, so that stopScans has
    // a running step to stop.
    store->requestScan({ScanStep::apps});
    ASSERT_TRUE(pump([&] { return store->isMeasuringRemovableTotals(); }));
    const auto pass = store->unpublished().removableTotalsTask;
    ASSERT_TRUE(pass);
    store->stopScans();
    EXPECT_TRUE(pass->isCancelled());
    // The handle reports the cancellation at once, but the store clears its flag and task slot
    // later, on the event loop. The gate is still shut here, so the stop has to work without the
    // measuring being let through.
    ASSERT_TRUE(
        pump([&] { return !store->isMeasuringRemovableTotals() && !store->unpublished().removableTotalsTask; }));
    gate = true;
    EXPECT_FALSE(store->hasMeasuredAllRemovableTotals());
    // The apps record appears after a completed pass, so a stopped one must not leave one behind.
    EXPECT_FALSE(store->scanRecords().contains(OverviewCategory::apps));
}

TEST_F(InventoryTest, SelectionKeepsToInstalledAppsAndFallsBackToBundleSizes) {
    auto store = makeUninstallStore();
    auto first = app("Alpha", alpha);
    first.bundleSizeBytes = 500;
    auto second = app("Beta", beta);
    store->setInstalledApps({first, second});
    // Only beta has a measured total. Alpha falls back to its bundle size, so selecting both gives
    // 500 + 70 = 570, and the totals do not count as all measured.
    store->setRemovableBytesByAppID({{beta.string(), 70}});

    // An id that matches no installed app is ignored, both when toggled alone and when it comes in
    // a list with valid ones.
    store->toggleAppSelected("/Applications/Unknown.app");
    EXPECT_TRUE(store->selectedAppIDs().empty());
    store->setAppsSelected({alpha.string(), "/Applications/Unknown.app", beta.string()}, true);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{alpha.string(), beta.string()}));
    EXPECT_EQ(store->selectedAppsRemovableBytes(), 570);
    EXPECT_FALSE(store->hasMeasuredAllRemovableTotals());

    store->setSelectedAppIDs({alpha.string(), "/gone.app"});
    store->setAppsSelected({"/gone.app"}, false);
    EXPECT_EQ(store->selectedAppIDs(), KestroStore::IDSet{alpha.string()});
    store->toggleAppSelected(alpha.string());
    EXPECT_TRUE(store->selectedAppIDs().empty());
}

// An AppImage no desktop entry starts has no identifier: the ledger keeps
// its data folders under its file name, so that once it is removed its data
// is still known as its own.
TEST_F(InventoryTest, AnAppImageIsRecordedInTheLedgerUnderItsFileNameWithItsDataFolders) {
    const auto image = home.writeFile("Applications/Foo-1.2-x86_64.AppImage", "#!/bin/sh\n");
    // Replaces the file's permissions with read, write and execute for the owner, which makes the
    // image executable.
    std::filesystem::permissions(image, std::filesystem::perms::owner_all);
    // makeFolder is given a path relative to the home here, so the configuration folder is first
    // expressed that way.
    home.makeFolder((home.roots().configHome / "Foo").lexically_relative(home.home()).string());
    auto store = makeUninstallStore();
    auto scan = store->scanInstalledApps();
    ASSERT_TRUE(pump([&] { return store->hasCompletedInstalledAppsScan() && !store->isMeasuringRemovableTotals(); }));

    // Searches by identifier rather than taking the first entry, because the scan also covers the
    // two bundles from SetUp. It stays empty until the entry is written, which is what the pump
    // below waits for.
    const auto recorded = [&]() -> std::optional<LeftoverOwnerLedger::Entry> {
        for (const auto& entry : ledger->current(home.home()).entries)
            if (entry.bundleID == "Foo-1.2-x86_64.AppImage") return entry;
        return std::nullopt;
    };
    ASSERT_TRUE(pump([&] { return recorded().has_value(); }));
    // The display name is the file name without version, architecture and extension:
    // "Foo-1.2-x86_64.AppImage" becomes "Foo". The data folder of that name is the one recorded.
    EXPECT_EQ(recorded()->displayName, "Foo");
    EXPECT_EQ(recorded()->folders, std::vector<std::string>{*LeftoverOwnerLedger::relativePath(
                                       home.roots().configHome / "Foo", home.home())});
}

}  // namespace
}  // namespace vantorel::testing
