/*
 * Drives the snapshot store with a scripted system and checks what it publishes, deletes and
 * reports. The store gets its operations from FakeSystem, which answers readings from queues and
 * records deletions. A removal reads the list, deletes the targets that still qualify, reads the
 * list again and judges the outcome from it. A gate can hold one reading so that two tasks overlap
 * in a known order. The fake must outlive the store, because the operations point back to it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "Services/StorageOverview/State/LocalSnapshotStore.h"
#include "support/LocalTimeZone.h"

using namespace vantorel;

namespace {

constexpr int64_t GB = 1'000'000'000;
// 1 << 20 is 1'048'576 bytes. It is used for a gain in free space too small to be reported.
constexpr int64_t MiB = 1 << 20;
using Outcome = SnapshotRemovalOutcome;

// Pads single-digit days, so snapshot(2) has the stamp 2026-11-02-090000. The date is dereferenced
// unchecked, which limits day to 1 through 30.
LocalSnapshot snapshot(int day, const char* suffix = ".local") {
    const std::string stamp = "2026-11-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-090000";
    return {"com.apple.TimeMachine." + stamp + suffix, stamp, *LocalSnapshotReader::date(stamp)};
}

LocalSnapshots list(std::initializer_list<LocalSnapshot> all) {
    return LocalSnapshots(std::vector<LocalSnapshot>(all));
}

// The tool and the volume, answered from queues the test fills. Each read
// takes the next listing (the last one repeats); a read can be held at a
// gate until the test opens it.
class FakeSystem {
public:
    // The tests fill these queues directly, without the lock, so they may do so only while no
    // operation is running. A queue must hold at least one element before its operation is called,
    // because front on an empty deque is undefined.
    std::deque<std::optional<LocalSnapshots>> listings;
    std::deque<std::optional<VolumeCapacity>> capacities;
    std::vector<std::vector<std::string>> deletes;
    int heldRead = 0;  // the number of the read to hold, 0 for none

    LocalSnapshotStore::Operations operations() {
        LocalSnapshotStore::Operations operations;
        operations.read = [this] {
            std::unique_lock lock(mutex_);
            // The reading is counted and announced before it waits, so a test can know that it has
            // arrived while it is still held. The number is local, so later readings do not change
            // which one is held.
            const int number = ++reads_;
            changed_.notify_all();
            // Waiting happens before a listing is taken. A held reading therefore gets whatever is
            // at the front once the gate opens, not what was there when it began.
            changed_.wait(lock, [&] { return number != heldRead || open_; });
            auto listing = listings.front();
            if (listings.size() > 1) listings.pop_front();
            return listing;
        };
        operations.deleteStamps = [this](const std::vector<std::string>& stamps) {
            std::lock_guard lock(mutex_);
            deletes.push_back(stamps);
        };
        operations.readCapacity = [this] {
            std::lock_guard lock(mutex_);
            auto capacity = capacities.front();
            if (capacities.size() > 1) capacities.pop_front();
            return capacity;
        };
        // Returns at once, so the waits between settling readings of the capacity cost the tests
        // no time.
        operations.sleep = [](VolumeCapacityReader::Seconds) {};
        return operations;
    }
    // Waits for readings that have started, not finished; a held one counts. Without this a test
    // could not be sure which of two overlapping readings got number 1.
    void waitForReads(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reads_ >= count; });
    }
    // The gate stays open afterwards, so it can hold a reading once per fake.
    void openGate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;
    bool open_ = false;
};

class LocalSnapshotStoreTest : public ::testing::Test {
protected:
    fixtures::LocalTimeZone zone{"UTC0"};
    // Being a member, the fake is destroyed after the store that each test creates as a local
    // variable.
    FakeSystem system;
};

TEST_F(LocalSnapshotStoreTest, PublishesReadingsButNeverAnOvertakenOne) {
    // The first reading is held; the second takes the first listing and
    // ends first, the first then takes the second listing and ends last.
    system.listings = {list({snapshot(1)}), list({snapshot(1), snapshot(2)})};
    system.heldRead = 1;
    LocalSnapshotStore store(system.operations());
    EXPECT_FALSE(store.hasTriedReading());

    // Started but not awaited, and then confirmed as reading number 1, so the refresh below is
    // certain to be number 2 and passes the gate.
    auto slow = store.refresh();
    system.waitForReads(1);
    QCoro::waitFor(store.refresh());
    ASSERT_TRUE(store.snapshots());
    EXPECT_EQ(store.snapshots()->count(), 1u);
    EXPECT_TRUE(store.hasTriedReading());

    system.openGate();
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(system.reads(), 2);
    // The slow reading returned two snapshots, but a reading begun later had already been
    // published. Its result is discarded, so the count stays at 1 instead of moving to 2.
    EXPECT_EQ(store.snapshots()->count(), 1u);

    // A failed reading keeps the last good list.
    system.listings = {std::nullopt};
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(store.snapshots()->count(), 1u);
}

TEST_F(LocalSnapshotStoreTest, JudgesEachRemovalFromTheListReadAfterIt) {
    const auto before = list({snapshot(1), snapshot(2), snapshot(3), snapshot(4), snapshot(5), snapshot(6)});
    // The targets leave out snapshot 6, the newest, which may not be removed.
    const std::vector<LocalSnapshot> five{snapshot(1), snapshot(2), snapshot(3), snapshot(4), snapshot(5)};
    const VolumeCapacity baseline{500 * GB, 100 * GB};
    const struct {
        const char* name;
        std::optional<LocalSnapshots> after;
        std::vector<std::optional<VolumeCapacity>> capacities;  // the baseline, then the settling readings
        Outcome expected;
    } cases[] = {
        {"all gone, 3 GB back",
         list({snapshot(6)}),
         {baseline, VolumeCapacity{500 * GB, 103 * GB}, VolumeCapacity{500 * GB, 103 * GB}},
         Outcome::removed(5, 3 * GB)},
        {"all gone, too little back to tell",
         list({snapshot(6)}),
         {baseline, VolumeCapacity{500 * GB, 100 * GB + 20 * MiB}, VolumeCapacity{500 * GB, 100 * GB + 20 * MiB}},
         Outcome::removed(5, std::nullopt)},
        {"all gone, no baseline", list({snapshot(6)}), {std::nullopt}, Outcome::removed(5, std::nullopt)},
        {"two of five left", list({snapshot(2), snapshot(4), snapshot(6)}), {baseline}, Outcome::someLeft(3, 2)},
        {"none removed", before, {baseline}, Outcome::noneRemoved()},
        {"the list unreadable afterwards", std::nullopt, {baseline}, Outcome::unverified()},
    };
    for (const auto& c : cases) {
        FakeSystem fake;
        // The first listing serves the check before deleting and the second the verdict. The last
        // capacity repeats, so cases with a single one see no change in free space however often
        // it is read.
        fake.listings = {before, c.after};
        fake.capacities.assign(c.capacities.begin(), c.capacities.end());
        LocalSnapshotStore store(fake.operations());
        QCoro::waitFor(store.remove(five));
        EXPECT_FALSE(store.isRemoving()) << c.name;
        ASSERT_TRUE(store.lastRemoval()) << c.name;
        // With 100 GB free before and 103 GB after, 3 GB is reported. A gain of 20 MiB, or a
        // missing baseline, still counts as a complete removal but with no amount.
        EXPECT_EQ(store.lastRemoval()->outcome, c.expected) << c.name;
        // The five stamps go out in one call, not in one call for each snapshot.
        EXPECT_EQ(fake.deletes.size(), 1u) << c.name;
        // Shown while the list is the one it was judged against.
        EXPECT_EQ(store.currentRemovalOutcome(), c.expected) << c.name;
    }
}

TEST_F(LocalSnapshotStoreTest, DeletesOnlyWhatTheFreshListStillHoldsAndMayLose) {
    // Shown: 1, 2, 3. Since then 3 went and 4 came: 1 and 2 remain targets,
    // and 2 shares its stamp with another snapshot.
    const auto sharing =
        LocalSnapshot{"com.apple.TimeMachine.2026-11-02-090000.other", snapshot(2).stamp, snapshot(2).date};
    system.listings = {list({snapshot(1), snapshot(2), sharing, snapshot(4)}), list({snapshot(4)})};
    system.capacities = {VolumeCapacity{500 * GB, 100 * GB}};
    LocalSnapshotStore store(system.operations());
    QCoro::waitFor(store.remove({snapshot(1), snapshot(2), sharing, snapshot(3)}));
    // The shared stamp is passed once, although two targets carry it. The outcome still counts
    // snapshots and not stamps: 1, 2 and the sharing one make 3, and 3 is not counted because it
    // was gone beforehand.
    EXPECT_EQ(system.deletes, (std::vector<std::vector<std::string>>{{snapshot(1).stamp, snapshot(2).stamp}}));
    EXPECT_EQ(store.lastRemoval()->outcome, Outcome::removed(3, std::nullopt));

    // A target that became the newest, or is no longer listed, is spared;
    // with nothing left to delete the earlier verdict stays as it was.
    FakeSystem fake;
    fake.listings = {list({snapshot(1), snapshot(5)})};
    fake.capacities = {VolumeCapacity{500 * GB, 100 * GB}};
    LocalSnapshotStore spared(fake.operations());
    QCoro::waitFor(spared.remove({snapshot(5), snapshot(7)}));
    EXPECT_TRUE(fake.deletes.empty());
    // There was no earlier verdict, so none may appear now: a removal that finds nothing to delete
    // does not report that it removed nothing.
    EXPECT_FALSE(spared.lastRemoval());
    EXPECT_FALSE(spared.isRemoving());
}

// Without a fresh list the store cannot tell whether a target has become the newest, so it deletes
// nothing and reports the removal as unverified.
TEST_F(LocalSnapshotStoreTest, NothingIsDeletedWhenTheListCannotBeReadFirst) {
    system.listings = {std::nullopt};
    system.capacities = {VolumeCapacity{500 * GB, 100 * GB}};
    LocalSnapshotStore store(system.operations());
    QCoro::waitFor(store.remove({snapshot(1)}));
    EXPECT_TRUE(system.deletes.empty());
    EXPECT_EQ(store.lastRemoval(), (LocalSnapshotStore::LastRemoval{Outcome::unverified(), {}}));
}

TEST_F(LocalSnapshotStoreTest, ASecondRemovalWhileOneRunsReturnsAtOnce) {
    system.listings = {list({snapshot(1), snapshot(2)}), list({snapshot(2)})};
    system.capacities = {VolumeCapacity{500 * GB, 100 * GB}};
    system.heldRead = 1;
    LocalSnapshotStore store(system.operations());
    auto first = store.remove({snapshot(1)});
    // The flag is set by the time remove returns its task, while the first reading is still held.
    // That is what lets a second call recognise the running removal.
    EXPECT_TRUE(store.isRemoving());
    system.waitForReads(1);

    auto second = store.remove({snapshot(1)});
    // The refused task is complete straight away, without being awaited. The call with no targets
    // also has to finish while the gate is closed, or the test would hang here.
    EXPECT_TRUE(second.isReady());
    QCoro::waitFor(store.remove({}));

    system.openGate();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(system.deletes.size(), 1u);
    // Two readings belong to the first removal, one before and one after deleting. The calls made
    // in between added neither a reading nor a deletion.
    EXPECT_EQ(system.reads(), 2);
}

// A verdict is tied to the list it was judged against. After the removal that list holds only
// snapshot 2, and refreshing to an equal list keeps the verdict on show.
TEST_F(LocalSnapshotStoreTest, AVerdictHidesOnceTheListShownChanges) {
    system.listings = {list({snapshot(1), snapshot(2)}), list({snapshot(2)})};
    system.capacities = {VolumeCapacity{500 * GB, 100 * GB}};
    LocalSnapshotStore store(system.operations());
    QCoro::waitFor(store.remove({snapshot(1)}));
    ASSERT_EQ(store.currentRemovalOutcome(), Outcome::removed(1, std::nullopt));

    QCoro::waitFor(store.refresh());  // the same names in the same order
    EXPECT_EQ(store.currentRemovalOutcome(), Outcome::removed(1, std::nullopt));

    // Snapshot 3 is new, so the list shown is no longer the one that was judged, and the current
    // outcome becomes empty.
    system.listings = {list({snapshot(2), snapshot(3)})};
    QCoro::waitFor(store.refresh());
    EXPECT_FALSE(store.currentRemovalOutcome());
}

}  // namespace
