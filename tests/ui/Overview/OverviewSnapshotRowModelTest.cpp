/*
 * Checks what the snapshot row says and offers by driving its model through a real store whose
 * operations read from queues. A test fills the queues, gives the store to the row, and waits for
 * a refresh or a removal; the row then answers from the store's state and the time passed to
 * setNow. Queues have to be filled before the operation that reads them, because reading consumes
 * them. The time zone and the current time are fixed, so words such as "today" don't depend on the
 * machine.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "Views/Overview/OverviewSnapshotRowModel.h"
#include "support/LocalTimeZone.h"
#include "support/QmlHarness.h"
#include "support/ScopedLocale.h"

namespace vantorel::overview {
namespace {

constexpr int64_t snapshotRowGB = 1'000'000'000;

// The result is dereferenced unchecked, so the stamp has to be one the reader can parse, such as
// "2026-11-20-120000".
Date snapshotRowAt(const char* stamp) {
    return *LocalSnapshotReader::date(stamp);
}

// Name, stamp and date all come from the one stamp, so they can't disagree. Passing ".backup"
// gives a name such as com.apple.TimeMachine.2026-11-18-090000.backup.
LocalSnapshot snapshotFrom(const char* stamp, const char* suffix = ".local") {
    return {std::string("com.apple.TimeMachine.") + stamp + suffix, stamp, snapshotRowAt(stamp)};
}

LocalSnapshots snapshotList(std::vector<LocalSnapshot> all) {
    return LocalSnapshots(std::move(all));
}

// The snapshot tool and the volume of a machine that has them: each read
// takes the next listing (the last one repeats), each capacity reading the
// next figure.
class SnapshotMachine {
public:
    // Starts with one failed reading rather than empty, because next() takes the front without
    // checking that there is one.
    std::deque<std::optional<LocalSnapshots>> listings{std::nullopt};
    std::deque<std::optional<VolumeCapacity>> capacities{std::nullopt};
    // Counts calls, not snapshots: removing three in one call adds one.
    int deletes = 0;

    // The lambdas hold this machine's address, so it has to outlive the store that uses them.
    LocalSnapshotStore::Operations operations() {
        LocalSnapshotStore::Operations operations;
        operations.read = [this] { return next(listings); };
        // The stamps are ignored and no listing changes here; what a removal achieved is decided
        // by the listing queued after it.
        operations.deleteStamps = [this](const std::vector<std::string>&) {
            std::lock_guard lock(mutex_);
            ++deletes;
        };
        operations.readCapacity = [this] { return next(capacities); };
        operations.sleep = [](VolumeCapacityReader::Seconds) {};
        return operations;
    }

private:
    // Copies the front and drops it only while another follows, so {before, after} yields before,
    // after, after and so on.
    template <typename T>
    T next(std::deque<T>& queue) {
        std::lock_guard lock(mutex_);
        auto value = queue.front();
        if (queue.size() > 1) queue.pop_front();
        return value;
    }
    // Guards the queues against the store's worker. Tests replace the queues without this lock, so
    // they do it while no store work is under way.
    std::mutex mutex_;
};

class OverviewSnapshotRowModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        row.setNow(now);
        row.setOpenDiskUtility([this] {
            ++diskUtilityOpenings;
            // Records whether the plan still stood at the moment of opening, which a check made
            // afterwards couldn't tell.
            planWhenDiskUtilityOpened = row.hasPlan();
        });
    }
    // A store over the machine, read once.
    void read(std::optional<LocalSnapshots> listing) {
        machine.listings = {std::move(listing)};
        store = std::make_unique<LocalSnapshotStore>(machine.operations());
        row.setStore(store.get());
        QCoro::waitFor(store->refresh());
    }
    // A removal of `targets` judged against the listing read after it.
    void removeThen(const LocalSnapshots& before, const std::vector<LocalSnapshot>& targets,
                    std::optional<LocalSnapshots> after, std::vector<std::optional<VolumeCapacity>> capacities) {
        read(before);
        // The store reads once before deleting and again after it, so both listings are queued;
        // with `after` alone, the removal would start from the wrong list.
        machine.listings = {before, std::move(after)};
        // A single figure repeats and so shows no gain; a second, larger one is what makes the row
        // report freed space.
        machine.capacities.assign(capacities.begin(), capacities.end());
        QCoro::waitFor(store->remove(targets));
    }

    // Declared ahead of `now` because members are initialized in order, and the stamp is to be
    // turned into a date under this zone.
    fixtures::LocalTimeZone zone{"UTC0"};
    const Date now = snapshotRowAt("2026-11-20-120000");
    // The order of machine, store and row matters on teardown: the row goes first, then the store,
    // then the queues that the store's operations point to.
    SnapshotMachine machine;
    std::unique_ptr<LocalSnapshotStore> store;
    OverviewSnapshotRowModel row;
    int diskUtilityOpenings = 0;
    bool planWhenDiskUtilityOpened = false;
};

TEST_F(OverviewSnapshotRowModelTest, BeforeAndAfterAFailedFirstReadingNoControlShows) {
    machine.listings = {std::nullopt};
    store = std::make_unique<LocalSnapshotStore>(machine.operations());
    row.setStore(store.get());
    EXPECT_TRUE(row.isShown());
    EXPECT_EQ(row.detail(), "Checking...");
    EXPECT_EQ(row.trailing(), "");
    // Consumes the queued nullopt, which stands for a reading that failed, as opposed to an empty
    // list.
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(row.detail(), "Couldn't check right now");
    EXPECT_EQ(row.trailing(), "");

    // Without the snapshot tool the row is not there at all.
    auto unavailable = machine.operations();
    unavailable.isAvailable = false;
    LocalSnapshotStore absent(unavailable);
    row.setStore(&absent);
    EXPECT_FALSE(row.isShown());
}

TEST_F(OverviewSnapshotRowModelTest, TheCountLineNamesTheOldestDay) {
    const fixtures::ScopedLocale english("en_US.UTF-8");
    // The expected month names are English, so without this locale the comparison would mean
    // nothing.
    if (!english.active()) GTEST_SKIP() << "this machine lacks the en_US.UTF-8 locale";
    // Now is noon on the 20th, and calendar days count, not hours: 23:59 on the 19th is barely
    // twelve hours back yet reads "yesterday", while midnight at the start of the 20th is still
    // "today".
    const struct {
        const char* oldest;
        const char* expected;
    } cases[] = {
        {"2026-11-20-000000", "3 on this Mac, the oldest from today"},
        {"2026-11-19-235900", "3 on this Mac, the oldest from yesterday"},
        {"2026-11-18-235900", "3 on this Mac, the oldest from Nov 18"},
        {"2026-10-02-090000", "3 on this Mac, the oldest from Oct 2"},
    };
    for (const auto& c : cases) {
        read(snapshotList(
            {snapshotFrom(c.oldest), snapshotFrom("2026-11-20-080000"), snapshotFrom("2026-11-20-110000")}));
        EXPECT_EQ(row.detail(), c.expected) << c.oldest;
    }
    // An empty list is a successful reading, so it has its own text instead of the failure line.
    read(snapshotList({}));
    EXPECT_EQ(row.detail(), "None on this Mac right now");

    // The page's clock passing midnight moves the day on without a reading.
    read(snapshotList({snapshotFrom("2026-11-20-080000"), snapshotFrom("2026-11-20-110000")}));
    EXPECT_EQ(row.detail(), "2 on this Mac, the oldest from today");
    // Thirty seconds into the 21st, the 08:00 snapshot is about sixteen hours old but belongs to
    // the previous day.
    row.setNow(snapshotRowAt("2026-11-21-000030"));
    EXPECT_EQ(row.detail(), "2 on this Mac, the oldest from yesterday");
}

TEST_F(OverviewSnapshotRowModelTest, KeptSnapshotsOfferDiskUtilityOnlyOnceTheNewestIsOverADayOld) {
    read(snapshotList({snapshotFrom("2026-11-20-110000")}));
    EXPECT_EQ(row.detail(), "1 on this Mac, from today, kept for the next backup");
    EXPECT_EQ(row.trailing(), "");

    // Only the newest and the newest backup snapshot: nothing removable.
    const auto kept = snapshotList({snapshotFrom("2026-11-18-090000", ".backup"), snapshotFrom("2026-11-19-120000")});
    // Stops here if something is removable, since the trailing control would then be "remove" and
    // the age cases below would test nothing.
    ASSERT_TRUE(kept.removable().empty());
    read(kept);
    const Date newest = snapshotRowAt("2026-11-19-120000");
    // The limit is strict: exactly 86,400 seconds offers nothing, one second more offers Disk
    // Utility.
    const struct {
        std::chrono::seconds age;
        const char* trailing;
    } cases[] = {{std::chrono::seconds(86'400), ""}, {std::chrono::seconds(86'401), "diskUtility"}};
    for (const auto& c : cases) {
        row.setNow(newest + c.age);
        EXPECT_EQ(row.trailing(), c.trailing) << c.age.count();
        EXPECT_EQ(row.showsDiskUtility(), std::string(c.trailing) == "diskUtility");
    }
    row.openDiskUtility();
    EXPECT_EQ(diskUtilityOpenings, 1);
}

TEST_F(OverviewSnapshotRowModelTest, AVerdictReplacesTheCountLineWhileItsListIsShown) {
    const auto a = snapshotFrom("2026-11-17-090000");
    const auto b = snapshotFrom("2026-11-18-090000");
    const auto c = snapshotFrom("2026-11-19-090000");
    const auto newest = snapshotFrom("2026-11-20-110000");
    const VolumeCapacity baseline{500 * snapshotRowGB, 100 * snapshotRowGB};
    const VolumeCapacity grown{500 * snapshotRowGB, 102 * snapshotRowGB};
    // An empty `after` stands for a failed reading once the deletion is done. In "one left", three
    // are targeted and c is still listed, giving two removed and one not. In the 2 GB case, the
    // available figure goes from 100 to 102.
    const struct {
        const char* name;
        std::vector<LocalSnapshot> before;
        std::vector<LocalSnapshot> targets;
        std::optional<std::vector<LocalSnapshot>> after;
        std::vector<std::optional<VolumeCapacity>> capacities;
        const char* detail;
        const char* trailing;
    } cases[] = {
        {"one removed", {a, newest}, {a}, std::vector{newest}, {baseline}, "Removed 1, kept the newest", ""},
        {"three removed, 2 GB back",
         {a, b, c, newest},
         {a, b, c},
         std::vector{newest},
         {baseline, grown, grown},
         "Removed 3 and freed 2 GB, kept the newest",
         ""},
        {"one left",
         {a, b, c, newest},
         {a, b, c},
         std::vector{c, newest},
         {baseline},
         "Removed 2, but 1 couldn't be removed",
         "remove"},
        {"none removed, some removable",
         {a, newest},
         {a},
         std::vector{a, newest},
         {baseline},
         "These couldn't be removed. Try again, or use Disk Utility.",
         "remove"},
        {"unverified",
         {a, newest},
         {a},
         std::nullopt,
         {baseline},
         "Couldn't check what was removed. Try again in a moment.",
         "remove"},
    };
    for (const auto& k : cases) {
        std::optional<LocalSnapshots> after;
        if (k.after) after = snapshotList(*k.after);
        // Builds a new store for each case, so no verdict carries over from the one before.
        removeThen(snapshotList(k.before), k.targets, after, k.capacities);
        EXPECT_EQ(row.detail().toStdString(), k.detail) << k.name;
        EXPECT_EQ(row.trailing().toStdString(), k.trailing) << k.name;
    }

    // A verdict that left snapshots offers Disk Utility whatever their age
    // (the Remove button goes first while some are removable); a later list
    // with other names brings the count line back.
    removeThen(snapshotList({a, newest}), {a}, snapshotList({a, newest}), {baseline});
    // The newest is one hour old, so age alone wouldn't offer this; the verdict does, even though
    // trailing() names the Remove button.
    EXPECT_TRUE(row.showsDiskUtility());
    removeThen(snapshotList({a, newest}), {a}, snapshotList({newest}), {baseline});
    EXPECT_FALSE(row.showsDiskUtility());
    // c wasn't in the list the verdict described, so the verdict gives way; c is also older than
    // the newest, hence removable.
    machine.listings = {snapshotList({c, newest})};
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(row.detail(), "2 on this Mac, the oldest from yesterday");
    EXPECT_EQ(row.trailing(), "remove");
}

TEST_F(OverviewSnapshotRowModelTest, TheConfirmationRemovesTheListFixedWhenRemoveWasPressed) {
    const auto a = snapshotFrom("2026-11-17-090000");
    const auto b = snapshotFrom("2026-11-18-090000");
    const auto c = snapshotFrom("2026-11-19-090000");
    const auto newest = snapshotFrom("2026-11-20-110000");
    read(snapshotList({a, b, c, newest}));
    EXPECT_EQ(row.trailing(), "remove");
    EXPECT_EQ(row.removeTitle(), "Remove");

    // Titles by count.
    row.beginRemoval();
    ASSERT_TRUE(row.hasPlan());
    // The plan holds the removable snapshots, leaving out the newest.
    EXPECT_EQ(*row.plan(), (std::vector<LocalSnapshot>{a, b, c}));
    EXPECT_EQ(row.confirmationTitle(), "Remove 3 Time Machine snapshots?");
    // A reading while the popover is open leaves the plan as it was.
    machine.listings = {snapshotList({c, newest})};
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(row.plan()->size(), 3u);
    row.cancelRemoval();
    EXPECT_FALSE(row.hasPlan());
    // A new press plans from the latest listing, where c is the one removable snapshot, so the
    // title turns singular.
    row.beginRemoval();
    EXPECT_EQ(row.confirmationTitle(), "Remove 1 Time Machine snapshot?");

    // Its "Open Disk Utility" closes the popover first; nothing is removed.
    row.openDiskUtilityFromConfirmation();
    EXPECT_EQ(diskUtilityOpenings, 1);
    // False means the plan was already cleared when the callback ran.
    EXPECT_FALSE(planWhenDiskUtilityOpened);
    EXPECT_EQ(machine.deletes, 0);

    // "Remove Snapshots": the popover closes at once, the button reads
    // "Removing..." while the store works, the disk is measured after.
    int diskReadings = 0;
    DiskSummaryStore disk([&] {
        ++diskReadings;
        return std::optional<VolumeCapacity>(VolumeCapacity{500 * snapshotRowGB, 101 * snapshotRowGB});
    });
    row.setDiskStore(&disk);
    // The first listing serves the reading before the deletion, the second the check after it.
    machine.listings = {snapshotList({c, newest}), snapshotList({newest})};
    machine.capacities = {VolumeCapacity{500 * snapshotRowGB, 100 * snapshotRowGB}};
    row.beginRemoval();
    row.confirmRemoval();
    EXPECT_FALSE(row.hasPlan());
    // The removal runs on a worker and may already be over here.
    if (row.isRemoving()) {
        EXPECT_EQ(row.removeTitle(), "Removing...");
        // Nothing removable is listed any more; the button stays while it works.
        EXPECT_EQ(row.trailing(), "remove");
    }
    // Both conditions are needed, because the disk reading can arrive after the removal has
    // stopped being reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row.isRemoving() && diskReadings > 0; }, 10'000));
    EXPECT_EQ(machine.deletes, 1);
    EXPECT_EQ(row.detail(), "Removed 1, kept the newest");
    // A press while nothing is removable plans nothing.
    row.beginRemoval();
    // The plan exists but is empty, so it can be dereferenced here, and zero takes the plural
    // title.
    EXPECT_TRUE(row.plan()->empty());
    EXPECT_EQ(row.confirmationTitle(), "Remove 0 Time Machine snapshots?");
}

}  // namespace
}  // namespace vantorel::overview
