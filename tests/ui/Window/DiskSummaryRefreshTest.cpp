/*
 * Drives DiskSummaryRefresh with scan, cleanup, window and Trash events and checks how many disk
 * reads follow, and in what order. Two fake measurements stand in for the real ones and write to
 * one log, which the cases compare before and after an event. The fakes run away from the test's
 * thread, so the log is locked and the cases pump the event loop until results arrive. A case
 * first lets earlier reads end, then takes a count or clears the log, then triggers.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "Services/Store/StoreFixture.h"
#include "Views/Window/DiskSummaryRefresh.h"

namespace vantorel::window {
namespace {

using namespace std::chrono_literals;

// One log of the disk reads and Trash measurements, in the order they
// happen; disk reads can be held by the test.
class Measurements {
public:
    // The closure keeps a pointer to this object, so Measurements has to outlive the store that
    // reads through it.
    DiskSummaryStore::Read diskRead() {
        return [this] {
            std::unique_lock lock(lock_);
            // Logged before the wait, so a held read already counts as a read that has begun.
            log_.push_back("disk");
            // Waiting gives up the lock, which lets the test call log() or openDisk() while a read
            // is held. With open_ true the wait ends at once.
            opened_.wait(lock, [this] { return open_; });
            return std::optional(VolumeCapacity{1'000'000'000'000, 400'000'000'000});
        };
    }
    // One call adds one entry however many folders it is given, so the log counts passes and not
    // folders.
    TrashReadings::MeasureSizes trashMeasure() {
        return [this](const std::vector<std::filesystem::path>& folders) {
            std::lock_guard lock(lock_);
            log_.push_back("trash");
            std::unordered_map<std::string, std::int64_t> sizes;
            for (const auto& folder : folders) sizes[folder.string()] = trashFolderBytes_;
            return sizes;
        };
    }
    void setTrashFolderBytes(std::int64_t bytes) {
        std::lock_guard lock(lock_);
        trashFolderBytes_ = bytes;
    }
    void holdDisk() {
        std::lock_guard lock(lock_);
        open_ = false;
    }
    // Wakes every read that is held; later reads pass too, until holdDisk() is called again.
    void openDisk() {
        std::lock_guard lock(lock_);
        open_ = true;
        opened_.notify_all();
    }
    // Returns a copy, so a case can walk through it while another thread adds entries.
    std::vector<std::string> log() {
        std::lock_guard lock(lock_);
        return log_;
    }
    long diskReads() {
        // log() takes the lock itself. Taking it here as well would deadlock, as std::mutex is not
        // recursive.
        const auto entries = log();
        return std::ranges::count(entries, std::string("disk"));
    }
    void clear() {
        std::lock_guard lock(lock_);
        log_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = true;
    std::int64_t trashFolderBytes_ = 1000;
    std::vector<std::string> log_;
};

// Lets the event loop run for a while, so reads and passes end.
void run(std::chrono::milliseconds span = 150ms) {
    // Runs for the whole span without looking for a result. That suits cases that must show no
    // further read comes, which waiting for a condition cannot do.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Lets the event loop run until `done` holds: reads and passes end on pool
// threads as soon as a loaded machine lets them. False after ten seconds.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event.
    while (!done()) {
        if (clock.elapsed() > 10'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Members are destroyed in reverse order: refresh goes before the stores it was given, and
// measurements goes last because the stores' closures point to it.
class DiskSummaryRefreshTest : public testing::StoreTest {
protected:
    // Attaches the app store and the disk store. The Trash store is left out, and cases that need
    // it call attachTrash().
    void SetUp() override {
        store = makeStore();
        disk = std::make_unique<DiskSummaryStore>(measurements.diskRead());
        refresh.setStore(store.get());
        refresh.setDiskStore(disk.get());
    }
    void attachTrash() {
        const auto folder = home.makeFolder(".local/share/Trash/files");
        home.writeFile(".local/share/Trash/files/old.txt", "x");
        // Sizes come from the fake, 1000 bytes unless a case changes it, and not from the one-byte
        // file written above.
        trash = std::make_unique<TrashStore>(std::vector{folder}, measurements.trashMeasure(), TrashStore::Options{});
        // Attached once its first pass is over, no new size starts a read
        // of its own during the case.
        ASSERT_TRUE(runUntil([&] { return trash->access() == TrashStore::Access::readable; }));
        refresh.setTrashStore(trash.get());
    }
    // Fills in the id alone, which is what the cases use to tell a new report from a repeated one.
    static DeletionReport report(std::string id) {
        DeletionReport report;
        report.id = std::move(id);
        return report;
    }

    Measurements measurements;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<DiskSummaryStore> disk;
    std::unique_ptr<TrashStore> trash;
    DiskSummaryRefresh refresh;
};

TEST_F(DiskSummaryRefreshTest, ThreeTriggersDuringOneReadGiveOneMoreRead) {
    // Lets any read begun by attaching the stores end, so that it falls into the count taken next.
    run();
    const auto before = measurements.diskReads();
    measurements.holdDisk();
    refresh.contentAppeared();
    // Gives the first read time to start and block. The triggers below must arrive while it is
    // still running.
    run(50ms);
    store->setIsScanningGeneral(true);
    store->setIsScanningGeneral(false);
    store->setLastDeletionReport(report("first"));
    store->setIsScanningDeveloper(true);
    store->setIsScanningDeveloper(false);
    measurements.openDisk();
    run();
    // One read for the content appearing, held, and one for the three triggers together: two scans
    // ending and a report. Without merging, the count would be 4.
    EXPECT_EQ(measurements.diskReads() - before, 2);
}

TEST_F(DiskSummaryRefreshTest, OnlyTheEndOfAScanOrACleanupReadsTheDisk) {
    run();
    // The rows share one store and run in order, so each starts from the state left by the row
    // before. "The same report again" expects 0 because the row above it already set report "a".
    const struct {
        const char* name;
        std::function<void()> change;
        long reads;
    } cases[] = {
        {"a large-file scan starts", [&] { store->setIsScanningLargeFiles(true); }, 0},
        {"it ends", [&] { store->setIsScanningLargeFiles(false); }, 1},
        {"it is still over", [&] { store->setIsScanningLargeFiles(false); }, 0},
        {"a new report", [&] { store->setLastDeletionReport(report("a")); }, 1},
        {"the same report again", [&] { store->setLastDeletionReport(report("a")); }, 0},
        {"the report cleared", [&] { store->setLastDeletionReport(std::nullopt); }, 1},
        {"the browser page starts cleaning",
         [&] {
             store->setBrowserCacheCleanup({true, std::nullopt, std::nullopt});
         },
         0},
        {"it ends, with no report",
         [&] {
             store->setBrowserCacheCleanup({false, "Moved 1", std::nullopt});
         },
         1},
    };
    for (const auto& c : cases) {
        const auto before = measurements.diskReads();
        c.change();
        // A full run and not a wait for a read, since the rows that expect 0 must leave time for a
        // wrong read to show up.
        run();
        EXPECT_EQ(measurements.diskReads() - before, c.reads) << c.name;
    }
}

TEST_F(DiskSummaryRefreshTest, ComingOnScreenMeasuresBoth) {
    attachTrash();
    measurements.clear();
    refresh.contentAppeared();
    run();
    const auto log = measurements.log();
    EXPECT_EQ(std::ranges::count(log, std::string("disk")), 1);
    EXPECT_EQ(std::ranges::count(log, std::string("trash")), 1);
}

TEST_F(DiskSummaryRefreshTest, OnReturnTheTrashIsMeasuredBeforeTheDisk) {
    attachTrash();
    const auto before = measurements.diskReads();
    refresh.applicationStateChanged(Qt::ApplicationInactive);
    // The reading taken on leaving.
    ASSERT_TRUE(runUntil([&] { return measurements.diskReads() > before; }));
    // Cleared once the reading on leaving is logged; otherwise its "disk" entry would come first
    // and hide the order on return.
    measurements.clear();
    refresh.applicationStateChanged(Qt::ApplicationActive);
    // Waiting for the disk entry is enough, because a Trash entry that came first is then already
    // in the log.
    ASSERT_TRUE(runUntil([&] { return measurements.diskReads() > 0; }));
    const auto log = measurements.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "trash");
    EXPECT_EQ(log[1], "disk");
}

TEST_F(DiskSummaryRefreshTest, ANewTrashSizeReadsTheDisk) {
    attachTrash();
    const auto before = measurements.diskReads();
    // Measures 1000 bytes again, the size the store already holds, so the disk is left alone.
    trash->requestRefresh("same size");
    run();
    EXPECT_EQ(measurements.diskReads(), before);
    // Emptied elsewhere, or filled: the new size frees or takes disk space.
    measurements.setTrashFolderBytes(5000);
    trash->requestRefresh("new size");
    run();
    EXPECT_EQ(trash->trashBytes(), 5000);
    // Counted from before both refreshes: 0 for the unchanged 1000 bytes and 1 for the change from
    // 1000 to 5000.
    EXPECT_EQ(measurements.diskReads() - before, 1);
}

}  // namespace
}  // namespace vantorel::window
