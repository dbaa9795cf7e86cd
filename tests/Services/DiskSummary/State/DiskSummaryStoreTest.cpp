/*
 * Runs a DiskSummaryStore against reads whose answers the test releases, so overlapping reads can
 * finish in a chosen order. The store calls the read function it was given; GatedReads numbers
 * that call and blocks it until an answer with the same number exists. processUntil turns the
 * event loop so that results can reach the store, whose byte counts are then checked. The read at
 * creation runs inside the constructor, so its answer has to be set before the store is built, or
 * the test would hang there.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "Services/DiskSummary/State/DiskSummaryStore.h"

using namespace vantorel;

namespace {

constexpr std::int64_t GB = 1'000'000'000;

// Reads that the test answers one by one, in the order they started.
class GatedReads {
public:
    // The function keeps a pointer to this object, so the object has to outlive the store's reads.
    // Declared before the store, it is destroyed after it.
    DiskSummaryStore::Read read() {
        return [this]() -> std::optional<VolumeCapacity> {
            std::unique_lock lock(mutex_);
            const int number = ++started_;
            changed_.notify_all();
            // Looks for the number, not for a value: an answer of nullopt releases the read too,
            // and one given in advance is returned without waiting.
            changed_.wait(lock, [&] { return answers_.count(number) > 0; });
            return answers_[number];
        };
    }
    void answer(int number, std::optional<VolumeCapacity> capacity) {
        std::lock_guard lock(mutex_);
        answers_[number] = capacity;
        // Wakes every waiting read, since waking a single one could pick a read with another
        // number, which would go back to sleep.
        changed_.notify_all();
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, std::optional<VolumeCapacity>> answers_;
    int started_ = 0;
};

// Gives up after two seconds and asks once more, so a condition met in the last turn still counts.
bool processUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QCoro::Task<> returnToForeground(DiskSummaryStore* store, bool* returned) {
    co_await store->refreshAfterForegroundReturn();
    *returned = true;
}

}  // namespace

TEST(DiskSummaryStore, ReadsOnCreationAndNeverReportsNegativeUse) {
    DiskSummaryStore store([] { return VolumeCapacity{100 * GB, 30 * GB}; });
    EXPECT_EQ(store.totalDiskBytes(), 100 * GB);
    EXPECT_EQ(store.freeDiskBytes(), 30 * GB);
    EXPECT_EQ(store.usedDiskBytes(), 70 * GB);
    // 10 GB in total less 12 GB free would be -2 GB, which the store reports as 0.
    store.apply({10 * GB, 12 * GB});
    EXPECT_EQ(store.usedDiskBytes(), 0);

    DiskSummaryStore unreadable([] { return std::nullopt; });
    EXPECT_EQ(unreadable.totalDiskBytes(), 0);
    // The read at creation is not counted here, so the numbers of GatedReads run one ahead of the
    // store's.
    EXPECT_EQ(unreadable.readsStarted(), 0);
}

TEST(DiskSummaryStore, RefreshesDuringAReadFoldIntoExactlyOneMoreRead) {
    GatedReads reads;
    reads.answer(1, VolumeCapacity{100 * GB, 50 * GB});  // the read at creation
    DiskSummaryStore store(reads.read());
    // Starts read 2. The two calls after it arrive while that read is blocked and share read 3.
    store.refresh();
    store.refresh(true);
    store.refresh();
    ASSERT_TRUE(processUntil([&] { return reads.started() == 2; }));
    reads.answer(2, VolumeCapacity{100 * GB, 40 * GB});
    ASSERT_TRUE(processUntil([&] { return reads.started() == 3; }));
    EXPECT_EQ(store.freeDiskBytes(), 40 * GB);
    EXPECT_TRUE(store.animatesChange()) << "the animated request applies to the next result";
    reads.answer(3, VolumeCapacity{100 * GB, 45 * GB});
    ASSERT_TRUE(processUntil([&] { return store.freeDiskBytes() == 45 * GB; }));
    EXPECT_FALSE(store.animatesChange());
    QCoreApplication::processEvents();
    EXPECT_EQ(reads.started(), 3);
}

TEST(DiskSummaryStore, AReadThatStartedLaterWinsOverOneThatFinishedLater) {
    GatedReads reads;
    reads.answer(1, std::nullopt);
    DiskSummaryStore store(reads.read());
    store.markBackgrounded();  // read 1 of the store
    ASSERT_TRUE(processUntil([&] { return reads.started() == 2; }));
    store.refresh();  // read 2 of the store
    ASSERT_TRUE(processUntil([&] { return reads.started() == 3; }));
    reads.answer(3, VolumeCapacity{100 * GB, 20 * GB});
    ASSERT_TRUE(processUntil([&] { return store.freeDiskBytes() == 20 * GB; }));
    reads.answer(2, VolumeCapacity{100 * GB, 90 * GB});
    // The condition is never met, so this turns the loop for the full two seconds and gives the
    // late result time to arrive.
    processUntil([] { return false; });
    EXPECT_EQ(store.freeDiskBytes(), 20 * GB) << "the older background read is dropped";
}

TEST(DiskSummaryStore, AForegroundReturnWaitsForTheBackgroundReadThenReadsAgain) {
    GatedReads reads;
    reads.answer(1, std::nullopt);
    DiskSummaryStore store(reads.read());
    store.markBackgrounded();
    bool returned = false;
    auto task = returnToForeground(&store, &returned);
    ASSERT_TRUE(processUntil([&] { return reads.started() == 2; }));
    EXPECT_EQ(reads.started(), 2) << "the next read waits for the background one";
    reads.answer(2, VolumeCapacity{100 * GB, 10 * GB});
    ASSERT_TRUE(processUntil([&] { return reads.started() == 3; }));
    EXPECT_EQ(store.freeDiskBytes(), 10 * GB);
    reads.answer(3, VolumeCapacity{100 * GB, 11 * GB});
    ASSERT_TRUE(processUntil([&] { return returned; }));
    EXPECT_EQ(store.freeDiskBytes(), 11 * GB);
}
