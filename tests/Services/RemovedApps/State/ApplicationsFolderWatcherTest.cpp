// The watcher over real folders and real inotify events. Waits on events
// are bounded and end as soon as what they wait for happened; where timing
// matters the watcher runs on a clock the test moves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "Services/RemovedApps/State/ApplicationsFolderWatcher.h"
#include "support/ManualWatchClock.h"
#include "support/PrivateSessionBus.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Departure = ApplicationsFolderWatcher::Departure;
using Kind = RemovedAppWatchPolicy::DepartureKind;

namespace {

// Turns the event loop until the condition holds or the limit has passed, and gives back whether
// the condition was met. The limit is real time even for tests on the manual clock, since inotify
// events still arrive in real time.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return fixtures::runEventLoopUntil(done, limit).finished;
}

// Descriptors of this process that refer to something below `folder`.
int descriptorsBelow(const fs::path& folder) {
    // Counts by the link text under /proc/self/fd. For an open folder that was renamed, Linux
    // shows the present path there, so a handle taken on a bundle in the root is counted below the
    // place the bundle was moved to.
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = fs::read_symlink(entry.path(), error).string();
        // The match is a plain text prefix: a descriptor on the folder itself counts too, as would
        // one in a sibling whose name starts the same way.
        if (!error && target.starts_with(folder.string())) ++count;
    }
    return count;
}

// Gives each test a fresh home with one bundle, Foo, in the Applications folder, and records what
// a watcher reports. The callbacks write into this object, so a watcher must be gone before the
// fixture is; tests keep theirs in a local variable.
class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.makeFolder("Applications");
        foo = home.tree().writeAppBundle(root.string(), "Foo", "com.example.foo");
    }

    // A watcher on `root` that records what it reports. With the manual
    // clock, time moves only when the test moves it.
    std::unique_ptr<ApplicationsFolderWatcher> makeWatcher(bool tracks, bool manualTime,
                                                           std::vector<fs::path> roots = {}) {
        ApplicationsFolderWatcher::Options options;
        // Without added latency an event reaches the watcher as soon as the loop turns, so the
        // waits stay short.
        options.eventLatency = 0ms;
        if (manualTime) options.clock = clock;
        // An empty list stands for the usual single root here, so a test that wants a watcher
        // without roots has to construct it directly.
        auto watcher = std::make_unique<ApplicationsFolderWatcher>(roots.empty() ? std::vector{root} : roots, tracks,
                                                                   RemovedAppWatchPolicy::FollowTiming{}, options);
        watcher->onDeparture = [this](const Departure& departure) { departures.push_back(departure); };
        watcher->onChange = [this](const ApplicationsFolderWatcher::Index& index) { changes.push_back(index); };
        return watcher;
    }

    // The wait ends as soon as anything is recorded in `changes`. A test that starts a second
    // watcher, or the same one again, must clear that list first, or this returns before the new
    // index exists.
    void startAndWaitForFirstIndex(ApplicationsFolderWatcher& watcher) {
        watcher.start();
        ASSERT_TRUE(waitUntil([&] { return !changes.empty(); }));
    }

    // On the manual clock: lets the watcher see a change made just now, then
    // runs the rescan it schedules.
    void noticeChange(ApplicationsFolderWatcher& watcher) {
        // The clock must have moved since the previous activity; otherwise the two times are equal
        // already and the wait ends before the new event is read.
        ASSERT_TRUE(waitUntil([&] { return watcher.lastActivity() == clock->now(); }));
        clock->advance(50ms);
    }

    // On the manual clock: makes a bundle leave, lets the watcher rebuild
    // and waits until it follows the departed bundle.
    void departAndWaitForFollow(ApplicationsFolderWatcher& watcher, const std::function<void()>& depart) {
        // One millisecond sets this departure apart from earlier activity. If the last event was
        // stamped at time T, the new one is stamped T+1 ms, and only then can noticeChange tell
        // that it arrived.
        clock->advance(1ms);
        depart();
        noticeChange(watcher);
        ASSERT_TRUE(waitUntil([&] { return watcher.isFollowing(); }));
    }

    // Declared first, so the folders are removed only after the members below are destroyed.
    fixtures::TempHome home;
    fs::path root;
    fs::path foo;
    // Shared with each watcher on manual time, so the test and the watcher read the same time; it
    // carries on from round to round within a test.
    std::shared_ptr<fixtures::ManualWatchClock> clock = std::make_shared<fixtures::ManualWatchClock>();
    std::vector<Departure> departures;
    std::vector<ApplicationsFolderWatcher::Index> changes;
};

TEST_F(WatcherTest, UntrackedRemovalIsReportedAtOnceWithoutKind) {
    auto watcher = makeWatcher(false, false);
    watcher->onDeparture = nullptr;
    startAndWaitForFirstIndex(*watcher);
    EXPECT_EQ(watcher->index().apps.size(), 1u);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(departures.empty()) << "the first build reports nothing";

    // The handler has to be in place before the rename, because this departure is handed out once.
    watcher->onDeparture = [this](const Departure& departure) { departures.push_back(departure); };
    // An app's id is its path, so a rename inside the root is a departure of the old path although
    // the same bundle identifier is still indexed under the new one.
    fs::rename(foo, root / "Renamed.app");
    ASSERT_TRUE(waitUntil([&] { return !departures.empty(); }));
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures[0].app.id(), foo.string());
    EXPECT_EQ(departures[0].kind, std::nullopt);
    EXPECT_FALSE(departures[0].bundleStillExists);
    EXPECT_TRUE(departures[0].installedBundleIDs.contains("com.example.foo")) << "renamed, still indexed";
    EXPECT_TRUE(watcher->index().apps.contains((root / "Renamed.app").string()));
    EXPECT_FALSE(watcher->isFollowing());
}

TEST_F(WatcherTest, TrackedBundleMovedToTheTrashIsReportedOnceAsTrashed) {
    auto watcher = makeWatcher(true, false);
    startAndWaitForFirstIndex(*watcher);
    const auto trash = home.makeFolder(".local/share/Trash/files");
    fs::rename(foo, trash / "Foo.app");
    ASSERT_TRUE(waitUntil([&] { return !departures.empty(); }));
    // The departure and the new index are separate callbacks. Waiting for both before counting
    // gives a second report of the same departure time to show up.
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 2; }));
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures[0].kind, Kind::trashed);
    EXPECT_FALSE(departures[0].bundleStillExists);
    EXPECT_EQ(departures[0].app.bundleID, "com.example.foo");
    // A rename within one file system keeps the file number, so the number recorded for the
    // departed bundle must equal the one read at its new place.
    EXPECT_EQ(departures[0].fileNumber, RemovedAppWatchPolicy::fileNumber((trash / "Foo.app").string()));
    // The handle that followed the bundle into the trash must be closed once the departure is
    // reported.
    EXPECT_EQ(descriptorsBelow(trash), 0);
}

TEST_F(WatcherTest, DeletionDuringConstantActivityIsReportedThirtySecondsAfterItWasSeen) {
    auto watcher = makeWatcher(true, true);
    startAndWaitForFirstIndex(*watcher);
    departAndWaitForFollow(*watcher, [&] { fs::remove_all(foo); });
    const auto followStarted = clock->now();

    // Another app writes into the folder every second.
    for (int poll = 1; poll <= 200 && departures.empty(); ++poll) {
        // Time moves in steps of 250 ms, so every fourth step is one second. The folder is
        // therefore never quiet for two seconds, and only the thirty-second limit can end the
        // follow; 200 steps make 50 seconds, enough to pass that limit.
        if (poll % 4 == 0) {
            std::ofstream(root / "busy.log") << poll;
            // The write must be stamped before time moves on. Otherwise it would be recorded at a
            // later step and the quiet spell would look longer than the test intends.
            ASSERT_TRUE(waitUntil([&] { return watcher->lastActivity() == clock->now(); }));
        }
        clock->advance(250ms);
    }
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures[0].kind, Kind::deleted);
    const auto waited = std::chrono::duration<double>(clock->now() - followStarted).count();
    EXPECT_GE(waited, 30.0);
    // The half second above thirty leaves room for two steps of 250 ms.
    EXPECT_LE(waited, 30.5);
    EXPECT_FALSE(watcher->isFollowing());
}

TEST_F(WatcherTest, QuietDeletionIsReportedAfterTwoQuietSeconds) {
    auto watcher = makeWatcher(true, true);
    startAndWaitForFirstIndex(*watcher);
    departAndWaitForFollow(*watcher, [&] { fs::remove_all(foo); });
    // 1.75 seconds are still inside the two quiet seconds; the next 500 ms bring the total to 2.25
    // and pass them. The 50 ms already spent in noticeChange change neither side.
    clock->advance(1750ms);
    EXPECT_TRUE(departures.empty());
    clock->advance(500ms);
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures[0].kind, Kind::deleted);
}

TEST_F(WatcherTest, BundleMovedOutsideIsDroppedUnlessItReachesTheTrashWithinAMinute) {
    for (const bool trashedLate : {false, true}) {
        // Both records are left over from the round before; a filled `changes` would make the wait
        // for the first index end at once.
        departures.clear();
        changes.clear();
        const auto bundle = home.tree().writeAppBundle(root.string(), "Mover", "com.example.mover");
        auto watcher = makeWatcher(true, true);
        startAndWaitForFirstIndex(*watcher);
        const auto outside = home.makeFolder("Elsewhere") / "Mover.app";
        departAndWaitForFollow(*watcher, [&] { fs::rename(bundle, outside); });

        // 58.75 seconds lie inside the minute and the following 1.5 seconds end at 60.25, past it.
        // In the second round the bundle reaches the trash between the two, so it still counts as
        // trashed.
        clock->advance(58750ms);
        EXPECT_TRUE(watcher->isFollowing());
        if (trashedLate) fs::rename(outside, home.makeFolder(".local/share/Trash/files") / "Mover.app");
        clock->advance(1500ms);
        EXPECT_FALSE(watcher->isFollowing());
        if (trashedLate) {
            ASSERT_EQ(departures.size(), 1u);
            EXPECT_EQ(departures[0].kind, Kind::trashed);
        } else {
            EXPECT_TRUE(departures.empty());
            EXPECT_EQ(descriptorsBelow(home.path("Elsewhere")), 0);
        }
        // The watcher goes before the folders are cleared, so the cleanup is no event for it.
        // Elsewhere must be emptied because a folder cannot be renamed onto a folder that has
        // content, which the next round would attempt.
        watcher.reset();
        std::error_code ignored;
        fs::remove_all(home.path("Elsewhere"), ignored);
        fs::remove_all(home.path(".local/share/Trash"), ignored);
    }
}

TEST_F(WatcherTest, StopDuringAFollowReportsNothingAndClosesEveryDescriptor) {
    auto watcher = makeWatcher(true, true);
    startAndWaitForFirstIndex(*watcher);
    EXPECT_EQ(descriptorsBelow(root), 1) << "one handle per indexed bundle";
    const auto outside = home.makeFolder("Elsewhere") / "Foo.app";
    departAndWaitForFollow(*watcher, [&] { fs::rename(foo, outside); });
    // The same handle as before, now shown below the bundle's new place.
    EXPECT_EQ(descriptorsBelow(home.path("Elsewhere")), 1);

    watcher->stop();
    EXPECT_FALSE(watcher->isFollowing());
    EXPECT_TRUE(watcher->index().apps.empty());
    EXPECT_EQ(descriptorsBelow(home.path("Elsewhere")), 0);
    // A move to the trash is what a running follow would report. After stop() neither the move nor
    // five more seconds on the clock may bring a departure.
    fs::rename(outside, home.makeFolder(".Trash") / "Foo.app");
    clock->advance(5s);
    EXPECT_TRUE(departures.empty());
}

TEST_F(WatcherTest, AppBackUnderAnotherPathOfTheRootsIsNotReported) {
    auto watcher = makeWatcher(true, true);
    startAndWaitForFirstIndex(*watcher);
    clock->advance(1ms);
    // Tools lies inside the root, so the rebuilt index holds the same app under a new path. With
    // tracking on, that ends the matter without a follow.
    fs::rename(foo, home.makeFolder("Applications/Tools") / "Foo.app");
    noticeChange(*watcher);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    // Longer than the minute a follow may last, so a follow begun by mistake would have run its
    // course by now.
    clock->advance(61s);
    EXPECT_TRUE(departures.empty());
    EXPECT_FALSE(watcher->isFollowing());
}

TEST_F(WatcherTest, AMissingRootIsPickedUpWhenItAppears) {
    const auto later = home.path("Later/Applications");
    // Neither the second root nor its parent exists yet; the first index is still built from the
    // root that does.
    auto watcher = makeWatcher(false, false, {root, later});
    startAndWaitForFirstIndex(*watcher);
    EXPECT_EQ(watcher->index().apps.size(), 1u);
    const auto staged = home.tree().writeAppBundle(home.path("Staging").string(), "Late", "com.example.late");
    home.makeFolder("Later");
    // The staging folder itself becomes the root, so the root appears with its app already inside
    // and no later event announces the app.
    fs::rename(staged.parent_path(), later);
    ASSERT_TRUE(waitUntil([&] { return watcher->index().apps.size() == 2; }));
    // Shows that the late root is now watched for removals like the first one.
    fs::remove_all(later / "Late.app");
    ASSERT_TRUE(waitUntil([&] { return !departures.empty(); }));
    EXPECT_EQ(departures[0].app.name, "Late");
}

TEST_F(WatcherTest, AnAppWithoutIdentifierIsReadAgainWithGrowingPauses) {
    const auto copying = home.makeFolder("Applications/Copying.app");
    auto watcher = makeWatcher(false, true);
    startAndWaitForFirstIndex(*watcher);
    EXPECT_EQ(watcher->index().apps.at(copying.string()).bundleID, std::nullopt);

    // Rereads at 2 and then 4 seconds; the plist arrives in between. Changes
    // inside a bundle are not watched, so only the rereads can find it.
    clock->advance(2s);
    // Time may move only after the first reread has finished and set its next timer; otherwise the
    // four seconds would be counted from a later moment.
    ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() == 1; })) << "the next reread is scheduled";
    home.tree().writeAppBundle(root.string(), "Copying", "com.example.copying");
    // 3999 ms and then 1 ms pin the second pause to exactly four seconds. The single recorded
    // change shows that a reread which finds nothing new reports nothing.
    clock->advance(3999ms);
    EXPECT_EQ(changes.size(), 1u);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(watcher->index().apps.at(copying.string()).bundleID, "com.example.copying");
    EXPECT_EQ(clock->pendingTimers(), 0u) << "nothing incomplete is left";
}

TEST_F(WatcherTest, StartAfterStopBuildsAfreshAndReportsNothingForTheGap) {
    auto watcher = makeWatcher(false, false);
    startAndWaitForFirstIndex(*watcher);
    // A second start on a running watcher and a second stop on a stopped one must both do no harm.
    watcher->start();
    watcher->stop();
    watcher->stop();
    // Foo was in the index before the stop. The new start must not compare against that old index,
    // or this removal would be reported.
    fs::remove_all(foo);
    changes.clear();
    startAndWaitForFirstIndex(*watcher);
    EXPECT_TRUE(watcher->index().apps.empty());
    EXPECT_TRUE(departures.empty());
}

TEST_F(WatcherTest, DestroyingAStartedWatcherStopsIt) {
    for (int round = 0; round < 3; ++round) {
        auto watcher = makeWatcher(true, false);
        startAndWaitForFirstIndex(*watcher);
        // Events and a rebuild are in flight when it goes.
        std::ofstream(root / "noise") << round;
        fs::rename(foo, home.makeFolder(".Trash") / "Foo.app");
        // Destroyed without turning the loop first, so events of the write and the rename are
        // still waiting.
        watcher.reset();
        // The condition is never true, so the loop runs for the full 200 ms and a callback that
        // outlived the watcher would get its chance to run.
        fixtures::runEventLoopUntil([] { return false; }, 200ms);
        EXPECT_TRUE(departures.empty());
        EXPECT_EQ(descriptorsBelow(home.path(".Trash")), 0);
        // Puts Foo back so that the next round starts from the same folder.
        fs::rename(home.path(".Trash/Foo.app"), foo);
        changes.clear();
    }
}

TEST_F(WatcherTest, EmptyRootsStillGiveOneEmptyIndex) {
    // Built directly because makeWatcher would put the usual root in place of an empty list.
    ApplicationsFolderWatcher watcher({}, false, {}, {.clock = clock});
    int calls = 0;
    watcher.onChange = [&](const ApplicationsFolderWatcher::Index& index) {
        ++calls;
        EXPECT_TRUE(index.apps.empty());
    };
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
}

}  // namespace
