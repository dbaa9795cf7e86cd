/*
 * Checks what a sidebar row shows beside its title: nothing, a spinner, or a size that is dimmed
 * when it comes from an earlier scan. The cases put the store into a state through its setters,
 * with no real scan, and compare the result of navAccessory(). That result depends on the tab, the
 * store, the disk's total and free bytes and the protection model. A helper supplies a roomy disk
 * and a fake virus scanner; the case about used space passes its own disk figures.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Services/Store/StoreFixture.h"
#include "support/EventPump.h"
#include "Views/Window/NavAccessory.h"

namespace vantorel::window {
namespace {

using Kind = NavAccessory::Kind;
using Phase = KestroStore::OverviewCategoryPhase;

class NavAccessoryTest : public testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }

    // No active step with some pending means that work waits while nothing runs, which the row
    // treats differently from a running step.
    void queue(std::optional<ScanStep> active, std::vector<ScanStep> pending) {
        store->setScanQueue(ScanQueueState{active, std::move(pending)});
    }
    void record(OverviewCategory category, int64_t bytes) { recordBytes(*store, category, bytes); }
    // App caches with live rows of the given size.
    void liveCaches(int64_t bytes) { store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, bytes)}); }
    // Works out the row on a disk of 1 TB with 400 GB free. The 600 GB in use is far above the
    // figures in these cases, so the limit by used space does not cut them.
    NavAccessory accessory(Tab tab, bool protectionScanning = false) {
        // A scan that runs until it is stopped.
        ProtectionModel::Engine engine;
        // Reports a scanner as installed, so the result does not depend on the machine.
        engine.installed = [] { return std::optional(VirusScanner{"/usr/bin/clamscan", std::nullopt}); };
        engine.scan = [](const VirusScanner&, const std::filesystem::path&, const VirusScanner::Cancellation& stop,
                         const VirusScanner::Activity&) -> VirusScanner::Result<VirusScanner::Report> {
            while (!stop.isStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return VirusScanner::Report{{}, true, true};
        };
        // Replaces the sound cues with silence.
        engine.play = [](ScanSound::Cue) {};
        ProtectionModel protection(engine);
        if (protectionScanning) protection.scan("/home/tester");
        // Taken while the fake scan is still running, as that scan ends only when stopped; the
        // value is returned after the clean-up below.
        const auto shown = navAccessory(tab, *store, 1'000'000'000'000, 400'000'000'000, protection);
        protection.stopScan();
        // The model is local, so its scan must be over before it is destroyed. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(fixtures::pumpEventsUntil([&] { return !protection.isScanning(); }));
        return shown;
    }

    std::unique_ptr<KestroStore> store;
};

TEST_F(NavAccessoryTest, PagesWithoutAFigureNeverShowOneEvenDuringAFullScan) {
    liveCaches(5'000'000);
    // Everything that could cause a spinner is on at once: the full scan, the cache scan, a busy
    // queue and, through the helper, a protection scan.
    store->setIsScanningAll(true);
    store->setIsScanningGeneral(true);
    queue(ScanStep::cachesAndDevTools, {ScanStep::largeFiles, ScanStep::apps});
    for (const auto tab : {Tab::overview, Tab::browserCaches, Tab::settings})
        EXPECT_EQ(accessory(tab, true), NavAccessory{}) << tabKey(tab).toStdString();
}

TEST_F(NavAccessoryTest, ShowsTheFigureAsStorageTextDimmedWhenItIsRecorded) {
    // Sizes use decimal units: 1'250'000'000 bytes is 1.25 GB and shows as "1.3 GB". The last
    // field of the expected value is the dimming, true for a recorded figure. A record of 0 bytes
    // gives an empty accessory and not a zero.
    const struct {
        const char* name;
        int64_t liveBytes;
        std::optional<int64_t> recordedBytes;
        bool settled;
        NavAccessory expected;
    } cases[] = {
        {"live rows, rounded half up", 1'250'000'000, std::nullopt, true, {Kind::value, "1.3 GB", false}},
        {"live rows, no decimal zero", 2'000'000'000, std::nullopt, true, {Kind::value, "2 GB", false}},
        {"the recorded figure before the scan", 0, 2'000'000'000, false, {Kind::value, "2 GB", true}},
        {"live rows win over a record once ready", 1'250'000'000, 9'000'000'000, true, {Kind::value, "1.3 GB", false}},
        {"nothing found", 0, std::nullopt, true, {}},
        {"a record of nothing", 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        // A new store for each row, or the records and the finished-scan flag of one row would
        // carry over to the next.
        store = makeStore();
        // Zero stands for no rows at all, not for a row of size 0.
        if (c.liveBytes > 0) liveCaches(c.liveBytes);
        if (c.settled) store->setHasSessionCacheScan(true);
        if (c.recordedBytes) record(OverviewCategory::appCaches, *c.recordedBytes);
        EXPECT_EQ(accessory(Tab::appCaches), c.expected) << c.name;
    }
}

TEST_F(NavAccessoryTest, SpinsWhileAStepRunsOrHalfOfTheUninstallerWaits) {
    // App caches scanning.
    store->setIsScanningGeneral(true);
    EXPECT_EQ(accessory(Tab::appCaches).kind, Kind::progress);
    // Developer tools wait behind the app-caches stage: a lone wait shows
    // the recorded figure, not a spinner.
    store->setIsScanningGeneral(false);
    store->setCacheScanStage(CacheScanStage::appCaches);
    record(OverviewCategory::devTools, 3'000'000);
    // Confirms that the stage set above really leaves the developer tools waiting, so the check
    // below tests the row and not a wrong setup.
    ASSERT_EQ(store->overviewPhase(OverviewCategory::devTools), Phase::waiting);
    EXPECT_EQ(accessory(Tab::devTools), (NavAccessory{Kind::value, "3 MB", true}));
    // Back to idle, so that the cache scan plays no part in the uninstaller steps that follow.
    store->setCacheScanStage(CacheScanStage::idle);

    // Apps ready (a finished scan that found no apps), leftovers queued.
    store->setHasCompletedInstalledAppsScan(true);
    // The row covers apps and leftovers. With one half ready and the other waiting it spins,
    // although a lone wait elsewhere does not.
    queue(std::nullopt, {ScanStep::leftovers});
    ASSERT_EQ(store->overviewPhase(OverviewCategory::apps), Phase::ready);
    EXPECT_EQ(accessory(Tab::uninstaller).kind, Kind::progress);

    // Both queued: their recorded figures summed, or nothing without any.
    store->setHasCompletedInstalledAppsScan(false);
    queue(std::nullopt, {ScanStep::apps, ScanStep::leftovers});
    EXPECT_EQ(accessory(Tab::uninstaller), NavAccessory{});
    // 1 GB of apps and 0.5 GB of leftovers give "1.5 GB", dimmed as both parts are recorded.
    record(OverviewCategory::apps, 1'000'000'000);
    record(OverviewCategory::leftovers, 500'000'000);
    EXPECT_EQ(accessory(Tab::uninstaller), (NavAccessory{Kind::value, "1.5 GB", true}));

    EXPECT_EQ(accessory(Tab::protection, true).kind, Kind::progress);
    EXPECT_EQ(accessory(Tab::protection, false).kind, Kind::none);
}

TEST_F(NavAccessoryTest, LargeFilesWithoutAccessShowNothingEvenWithARecord) {
    record(OverviewCategory::largeFiles, 7'000'000'000);
    // The scan flag and the record are both set, yet missing access outranks them and the row
    // stays empty.
    store->setIsScanningLargeFiles(true);
    store->setHasFullDiskAccess(false);
    EXPECT_EQ(store->overviewPhase(OverviewCategory::largeFiles), Phase::needsAccess);
    EXPECT_FALSE(store->isShowingRecordedFigure(OverviewCategory::largeFiles));
    EXPECT_EQ(accessory(Tab::largeFiles), NavAccessory{});
    store->setHasFullDiskAccess(true);
    EXPECT_EQ(accessory(Tab::largeFiles).kind, Kind::progress);
    // The scan ends without live rows, so the row falls back from the spinner to the recorded 7
    // GB.
    store->setIsScanningLargeFiles(false);
    EXPECT_EQ(accessory(Tab::largeFiles), (NavAccessory{Kind::value, "7 GB", true}));
}

TEST_F(NavAccessoryTest, ALargeFilesRecordOfAnotherFilterStandsAsRecordedUntilTheNextScan) {
    ScanRecord recorded;
    recorded.bytes = 4'000'000'000;
    recorded.largeFileFilter = LargeFileFilterSnapshot{1, 1};
    store->setScanRecords({{OverviewCategory::largeFiles, recorded}});
    EXPECT_TRUE(store->applicableRecord(OverviewCategory::largeFiles).has_value());
    EXPECT_EQ(accessory(Tab::largeFiles), (NavAccessory{Kind::value, "4 GB", true}));
    // A record that names no filter is shown in the same way as one with a filter.
    recorded.largeFileFilter.reset();
    store->setScanRecords({{OverviewCategory::largeFiles, recorded}});
    EXPECT_EQ(accessory(Tab::largeFiles), (NavAccessory{Kind::value, "4 GB", true}));
}

TEST_F(NavAccessoryTest, RecordedFiguresFillOnlyTheUsedSpaceLiveRowsLeft) {
    // A 10 GB disk with 4 GB free: 6 GB used, 5 GB of it live app caches.
    liveCaches(5'000'000'000);
    store->setHasSessionCacheScan(true);
    record(OverviewCategory::largeFiles, 3'000'000'000);
    record(OverviewCategory::apps, 3'000'000'000);
    // All three steps wait, so their rows rely on records, while App Caches counts its live rows.
    queue(std::nullopt, {ScanStep::largeFiles, ScanStep::apps, ScanStep::leftovers});
    // An empty engine is enough, as this model is never asked to scan.
    const ProtectionModel idle(ProtectionModel::Engine{});
    // 6 GB used less 5 GB of live caches leaves 1 GB, so the 3 GB record is cut to "1 GB".
    EXPECT_EQ(navAccessory(Tab::largeFiles, *store, 10'000'000'000, 4'000'000'000, idle),
              (NavAccessory{Kind::value, "1 GB", true}));
    // The App Uninstaller's row shows what its page counted at its last
    // scan, whatever the disk's division grants the apps.
    EXPECT_EQ(navAccessory(Tab::uninstaller, *store, 10'000'000'000, 4'000'000'000, idle),
              (NavAccessory{Kind::value, "3 GB", true}));
}

// An app's cache that App Caches lists is still the app's: the App
// Uninstaller's row counts the apps and leftovers as its page does, while
// App Caches' row keeps its own.
TEST_F(NavAccessoryTest, TheUninstallersRowCountsWhatItsPageCounts) {
    // The app's footprint is 3 MB for the bundle and 2 MB for a cache that is also an App Caches
    // row, at the same path.
    auto listed = app("Browser", home.path("Applications/Browser.app"));
    const auto cache = home.path("Library/Caches/org.example.browser");
    store->setCacheItems({cacheItem("browser", {cache}, 2'000'000)});
    store->setHasSessionCacheScan(true);
    store->unpublished().appFootprintItemsByAppID[listed.id()] = {{listed.bundleURL.string(), 3'000'000},
                                                                  {cache.string(), 2'000'000}};
    store->setInstalledApps({listed});
    store->setHasCompletedInstalledAppsScan(true);
    store->setRemovableBytesByAppID({{listed.id(), 5'000'000}});
    UninstallItem leftover;
    leftover.path = home.path("Library/Application Support/Gone");
    leftover.sizeBytes = 1'000'000;
    store->setOrphanLeftovers({leftover});
    store->setHasCompletedOrphanScan(true);
    ASSERT_EQ(store->overviewPhase(OverviewCategory::apps), Phase::ready);
    ASSERT_EQ(store->overviewPhase(OverviewCategory::leftovers), Phase::ready);
    // 5 MB for the app and 1 MB for the leftover make 6 MB. Were the shared cache taken off the
    // app, the row would show 4 MB.
    EXPECT_EQ(accessory(Tab::uninstaller), (NavAccessory{Kind::value, "6 MB", false}));
    EXPECT_EQ(accessory(Tab::appCaches), (NavAccessory{Kind::value, "2 MB", false}));
}

TEST_F(NavAccessoryTest, NotSureRowsDoNotCount) {
    auto unsure = cacheItem("u", {home.path("Library/Caches/u")}, 9'000'000);
    unsure.safetyInfo.level = SafetyLevel::unknown;
    store->setCacheItems({unsure, cacheItem("s", {home.path("Library/Caches/s")}, 2'000'000)});
    // The 9 MB row of unknown safety is left out, so the sum is 2 MB and not 11 MB.
    EXPECT_EQ(accessory(Tab::appCaches), (NavAccessory{Kind::value, "2 MB", false}));
}

}  // namespace
}  // namespace vantorel::window
