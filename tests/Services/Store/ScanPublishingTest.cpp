/*
 * Feeds scan events into a store by hand and checks when the buffered events show up as a new
 * cacheItemsRevision, and which rows they leave behind. Tests of timing and of superseded runs
 * push into a feed, call deliver so that the events reach the store, and only then move the manual
 * timers. Those steps must keep this order, because deliver moves time by zero and leaves a
 * delayed flush waiting. The last two tests skip the streams and hand ready batches to the flush
 * methods, to check how rows change and what the list model signals.
 */
#include "ScanFlowFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

class ScanPublishingTest : public ScanFlowTest {
protected:
    // The location starts at 0 bytes; the measured size comes in a separate size event for the
    // same folder.
    CacheScanEvent found(const std::filesystem::path& folder) {
        return CacheScanEvents::Found{CacheItem(
            std::nullopt, CacheLocation{folder, 0, Date{}, folder.filename().string()}, "Folder", false, safety())};
    }
    // The folder is named by its standardized path, the same form that keys the size updates
    // passed to flushCacheScanBuffers below.
    static CacheScanEvent size(const std::filesystem::path& folder, int64_t bytes) {
        return CacheScanEvents::SizeResolved{standardizedPath(folder), bytes, Date{}};
    }
    // Size events of distinct paths: each is one pending key.
    static std::vector<CacheScanEvent> sizes(int count) {
        std::vector<CacheScanEvent> events;
        // No found event goes with these paths, so the tests that use them watch the revision and
        // not the rows.
        for (int i = 0; i < count; ++i) events.push_back(size("/nowhere/" + std::to_string(i), 1));
        return events;
    }
};

TEST_F(ScanPublishingTest, TheHundredthPendingKeyFlushesAtOnceAndNinetyNineWaitForTheTimer) {
    // Both sides of the limit: 99 keys leave the revision unchanged until the flush interval has
    // passed, while 100 keys raise it by 1 during delivery.
    for (int count : {99, 100}) {
        auto store = makeScanStore();
        auto feed = general.add();
        auto scan = store->scanGeneral();
        const auto before = store->cacheItemsRevision();
        feed->push(sizes(count));
        ASSERT_TRUE(deliver(*timers, *feed));
        EXPECT_EQ(store->cacheItemsRevision() - before, count == 100 ? 1 : 0) << count;
        timers->advance(KestroStore::flushIntervalSeconds);
        // For 100 keys this also shows that no second publish follows from a timer after the early
        // flush.
        EXPECT_EQ(store->cacheItemsRevision() - before, 1) << count << " keys publish once";
        // Closing lets the feed's producer loop return instead of waiting for more events.
        feed->close();
    }
}

TEST_F(ScanPublishingTest, FirstEventPublishesAfter140MsAndALateEventAtOnce) {
    auto store = makeScanStore();
    auto feed = general.add();
    auto scan = store->scanGeneral();
    const auto before = store->cacheItemsRevision();

    feed->push(sizes(1));
    ASSERT_TRUE(deliver(*timers, *feed));
    timers->advance(0.139);
    EXPECT_EQ(store->cacheItemsRevision(), before) << "not before 140 ms";
    // 0.139 + 0.001 reaches the 140 ms mark. The manual timers accept a tiny rounding error, so
    // the sum of the two steps still counts as due.
    timers->advance(0.001);
    EXPECT_EQ(store->cacheItemsRevision(), before + 1);

    timers->advance(0.5);
    // The event repeats the path and size of the first one and still publishes. No advance follows
    // deliver, because its zero-length steps already fire a timer that is due now.
    feed->push(sizes(1));
    ASSERT_TRUE(deliver(*timers, *feed));
    EXPECT_EQ(store->cacheItemsRevision(), before + 2) << "500 ms after the last flush there is no delay";
}

TEST_F(ScanPublishingTest, AWakeUpFromAStaleGenerationPublishesNothing) {
    auto store = makeScanStore();
    auto first = general.add();
    general.add();
    auto old = store->scanGeneral();
    first->push(sizes(1));
    // The event is now buffered but not published, so the old run still has a flush ahead of it
    // when the next run starts.
    ASSERT_TRUE(deliver(*timers, *first));
    auto newer = store->scanGeneral();
    // Read after the newer run has started, so that a change made by starting it is not counted
    // against the old run's flush.
    const auto before = store->cacheItemsRevision();
    timers->advance(KestroStore::flushIntervalSeconds);
    EXPECT_EQ(store->cacheItemsRevision(), before);
}

TEST_F(ScanPublishingTest, ASupersededRunsLastBatchStaysOutOfTheNewerScan) {
    const auto folder = oldFolder("Library/Caches/com.example.stale");
    auto store = makeScanStore();
    auto first = general.add();
    general.add();
    auto old = store->scanGeneral();
    // Row and size arrive together, but no time passes, so they are still unpublished when the
    // second run takes over.
    first->push({found(folder), size(folder, 4096)});
    ASSERT_TRUE(deliver(*timers, *first));
    auto newer = store->scanGeneral();
    // The old stream ends only after the newer run began. Its end must neither publish the held
    // batch nor clear the scanning flag, which stays set because the newer feed is never closed.
    first->close();
    settle();
    EXPECT_TRUE(store->cacheItems().empty());
    EXPECT_TRUE(store->isScanningGeneral()) << "the newer run owns the flag";
}

TEST_F(ScanPublishingTest, AFinishedRunPublishesItsRowsAndStampsItsRecords) {
    const auto folder = oldFolder("Library/Caches/com.example.kept");
    auto store = makeScanStore();
    auto feed = general.add();
    auto scan = store->scanGeneral();
    feed->push({found(folder), size(folder, 4096)});
    // The test moves no time between the push and the row checks: the end of the run has to
    // publish what is still buffered, without waiting for the flush interval.
    feed->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningGeneral(); }));
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].sizeBytes(), 4096);
    EXPECT_TRUE(store->pendingCacheSizePaths().empty());
    EXPECT_EQ(store->scanPhase(), KestroStore::ScanPhase::completed);
    EXPECT_TRUE(store->scanRecords().contains(OverviewCategory::appCaches));
    // The completed phase is temporary and falls back to idle once its time has passed.
    timers->advance(KestroStore::completedPhaseSeconds);
    EXPECT_EQ(store->scanPhase(), KestroStore::ScanPhase::idle);
}

TEST_F(ScanPublishingTest, ADetectedDeveloperToolTakesItsFolderFromTheCacheRows) {
    const auto f = oldFolder("Library/Caches/com.example.f");
    const auto g = oldFolder("Library/Caches/com.example.g");
    auto store = makeScanStore();
    // Folder f stands in both rows, alone in the first and beside g in the second. Once a tool
    // claims f, the first row has no folder left and goes, while the second stays with g alone.
    std::vector<CacheItem> rows{CacheItem(std::nullopt, CacheLocation{f, 0, Date{}, "f"}, "Only F", false, safety()),
                                CacheItem("pair", {CacheLocation{f, 0, Date{}, "f"}, CacheLocation{g, 0, Date{}, "g"}},
                                          "F and G", false, safety())};
    store->flushCacheScanBuffers(rows, {{standardizedPath(f), {10, Date{}}}, {standardizedPath(g), {20, Date{}}}},
                                 false);
    ASSERT_FALSE(store->cacheItems().empty());

    auto tool =
        DevTool::make("tool", "Tool", {f}, 0, {}, Date{}, false, false, safety(), ReinstallSafetyStatus::notApplicable);
    // The tool and its size travel in one batch under the same id, because a tool is not listed
    // before it is measured.
    DeveloperScanCoalesceBuffers::Snapshot batch;
    batch.tools[tool.id] = tool;
    batch.toolSizes[tool.id] = {{{standardizedPath(f), 10}}, 10, Date{}};
    store->flushDeveloperScanBuffers(batch);
    ASSERT_EQ(store->devTools().size(), 1u);

    ASSERT_EQ(store->cacheItems().size(), 1u);
    // The row keeps the id derived from "pair" although it lost one of its two folders.
    EXPECT_EQ(store->cacheItems()[0].id(), "def:pair");
    EXPECT_EQ(store->cacheItems()[0].standardizedPaths(), std::vector<std::string>{standardizedPath(g)});
}

// A batch reaches the junk list's model as the places it changed: a row
// that grew leaves and arrives, a new row arrives, a row measured again at
// its size changes where it stands, and the model is never reset.
TEST_F(ScanPublishingTest, JunkBatchesReachTheListModelAsThePlacesTheyChanged) {
    auto store = makeScanStore();
    std::vector<std::filesystem::path> folders;
    std::vector<CacheItem> rows;
    CacheSizeUpdates sizes;
    for (int k = 0; k < 12; ++k) {
        folders.push_back(oldFolder("Library/Caches/com.example.r" + std::to_string(k)));
        rows.emplace_back(std::nullopt, CacheLocation{folders.back(), 0, Date{}, "r"}, "Row", false, safety());
        // Sizes run from 100 to 1200 in steps of 100, so folders[3] starts at 400 and folders[7]
        // at 800.
        sizes[standardizedPath(folders.back())] = {100 * (k + 1), Date{}};
    }
    store->flushCacheScanBuffers(rows, sizes, false);
    ASSERT_EQ(store->cacheItems().size(), 12u);

    auto* model = store->cacheItemModel();
    // The tester checks the model's signals against its contents on every change and aborts on a
    // mismatch. It and the spies are attached after the first flush, so the counts cover only the
    // later batches.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Reads the ids through the model as a view would, to be compared with the store's own order.
    const auto shownIDs = [&] {
        std::vector<std::string> ids;
        for (int row = 0; row < model->rowCount(); ++row)
            ids.push_back(model->data(model->index(row), StoreListModel::RowIdRole).toString().toStdString());
        return ids;
    };
    const auto storeIDs = [&] {
        std::vector<std::string> ids;
        for (const auto& item : store->cacheItems()) ids.push_back(item.id());
        return ids;
    };

    const auto arrival = oldFolder("Library/Caches/com.example.new");
    // folders[3] grows from 400 to 5000 and passes all other rows, which makes one removal and one
    // insertion. The new row of 550 lands between 500 and 600, away from the moved one, which
    // makes the second insertion.
    store->flushCacheScanBuffers(
        {CacheItem(std::nullopt, CacheLocation{arrival, 0, Date{}, "n"}, "New", false, safety())},
        {{standardizedPath(arrival), {550, Date{}}}, {standardizedPath(folders[3]), {5000, Date{}}}}, false);
    EXPECT_EQ(shownIDs(), storeIDs());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);

    const auto changesBefore = changed.count();
    // folders[7] already measured 800, so only its date is new: the row stays in place and reports
    // a single data change.
    store->flushCacheScanBuffers({}, {{standardizedPath(folders[7]), {800, Date{} + std::chrono::hours(1)}}}, false);
    EXPECT_EQ(shownIDs(), storeIDs());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(changed.count(), changesBefore + 1);
}

}  // namespace
}  // namespace vantorel::testing
