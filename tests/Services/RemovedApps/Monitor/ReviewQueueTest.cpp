/*
 * Follows hand-off records from disk through the monitor's queue to a review sheet, an optional
 * cleanup and back to idle. A record stays on disk until its review is over or its app turns out
 * to be back, so most tests compare the queue, the phase and the pending records side by side. The
 * user's moves are played by the fake host, whose signals drive the monitor on. One group covers
 * launches made only for a review, where the application should quit by itself unless the user or
 * an error needs the window. The last group covers apps that return while their review is waiting
 * or open.
 */
#include <filesystem>
#include <latch>

#include <QThreadPool>

#include "MonitorFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
namespace fs = std::filesystem;

namespace {

using Reviews = MonitorTest;

// Three records with different file numbers but one path: the path decides what counts as one app.
TEST_F(Reviews, SeveralRecordsOfOneAppMakeOneReviewAndAllGoWhenItEnds) {
    handOff("Foo", 1);
    handOff("Foo", 2);
    handOff("Foo", 3);
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    EXPECT_EQ(host->shownPlans, std::vector<std::string>{appPath("Foo").string()});
    // The app leaves the queue once its review is open, but its three records stay on disk until
    // the review ends.
    EXPECT_TRUE(monitor->queuedAppIDs().empty());
    EXPECT_EQ(monitor->phase(), RemovedAppReviewMonitor::Phase::reviewing);
    EXPECT_EQ(pendingPaths().size(), 3u);
    // The host is told once per record, hence three equal entries for the one app.
    EXPECT_EQ(host->forgotten, std::vector<fs::path>(3, appPath("Foo")));

    host->dismissSheet();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    EXPECT_TRUE(pendingPaths().empty());
    EXPECT_EQ(host->planRequests, 1);
}

TEST_F(Reviews, RecordsWaitForOnboarding) {
    defaults->set("hasCompletedOnboarding", false);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->queuedAppIDs().size() == 1; }));
    pump();
    EXPECT_EQ(host->planRequests, 0);
    EXPECT_EQ(window->reveals, 0);
    EXPECT_EQ(pendingPaths().size(), 1u);

    // Only the preference changes here. The test makes no call to the monitor, which has to pick
    // the change up by itself.
    defaults->set("hasCompletedOnboarding", true);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
}

TEST_F(Reviews, WithoutFullDiskAccessTheInvitationShowsAndTheGrantResumes) {
    host->access = false;
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->lookDeeper; }));
    // At least one, because the number of permission checks is not part of the promise.
    EXPECT_GE(host->permissionRefreshes, 1);
    EXPECT_EQ(window->reveals, 1);
    EXPECT_EQ(host->planRequests, 0);
    EXPECT_EQ(monitor->queuedAppIDs().size(), 1u);
    // The window stays after a grant.
    EXPECT_FALSE(monitor->quitsWhenDone());

    // Cleared without its signal, so the grant is the only thing announced and has to be what
    // resumes the review.
    host->lookDeeper = false;
    host->grantAccess();
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
}

TEST_F(Reviews, AReviewConfirmedDuringAnotherCleanupComesBackWhenTheStoreIsIdle) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));

    // Set without a signal, so the monitor learns of the other cleanup only when it asks.
    host->deleting = true;
    host->confirmDuringAnotherClean();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    // The app is back in the queue with its record kept. The unchanged count of one shown plan
    // proves that it is not offered again while the other cleanup runs.
    EXPECT_EQ(monitor->queuedAppIDs(), std::vector<std::string>{appPath("Foo").string()});
    EXPECT_EQ(pendingPaths().size(), 1u);
    EXPECT_EQ(host->shownPlans.size(), 1u);

    // This time the change is announced, and the same app is shown a second time.
    host->setDeleting(false);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    EXPECT_EQ(host->shownPlans.size(), 2u);
}

TEST_F(Reviews, ACleanupWithFailuresIsReviewedAgain) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    host->confirmSheet();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::cleaning; }));
    // Nothing else is queued: no watch of the folders while the cleanup runs.
    EXPECT_FALSE(monitor->isPresenceWatching());

    // A failed cleanup keeps the record and brings the sheet back at once. The second round ends
    // without failure, and only then is the record deleted.
    host->closeSummary(true);
    ASSERT_TRUE(settle([&] { return host->shownPlans.size() == 2; }));
    EXPECT_EQ(pendingPaths().size(), 1u);

    host->confirmSheet();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::cleaning; }));
    host->closeSummary(false);
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    EXPECT_TRUE(pendingPaths().empty());
}

TEST_F(Reviews, TwoDrainsRunOneAfterTheOther) {
    handOff("Foo");
    // Counts how many root checks run at the same time, the highest number seen, and how many
    // there were in total.
    std::atomic<int> active = 0;
    std::atomic<int> mostActive = 0;
    std::atomic<int> calls = 0;
    // Stops the first root check until the test lets it go, which keeps the first drain unfinished
    // for as long as needed.
    std::latch firstMayGo(1);
    // However the test ends, the held check finishes before what it reads goes.
    struct Release {
        std::latch& latch;
        bool released = false;
        void now() {
            // Can be called twice: the test calls it in the normal course and the destructor calls
            // it again. Counting the latch down a second time would take it below zero, which is
            // not allowed.
            if (std::exchange(released, true)) return;
            latch.count_down();
            QThreadPool::globalInstance()->waitForDone();
        }
        ~Release() { now(); }
    } release{firstMayGo};
    auto made = dependencies();
    // The original function is copied into the capture before the new one replaces it, so the last
    // line can still return the real roots.
    made.places.roots = [&, roots = made.places.roots] {
        const int now = ++active;
        mostActive = std::max(mostActive.load(), now);
        // Only the very first check waits. If a second drain overlapped it, that one would run
        // through and raise the count past 1.
        if (++calls == 1) firstMayGo.wait();
        --active;
        return roots();
    };
    made.presenceWatch = {};
    RemovedAppReviewMonitor monitor(std::move(made));
    defaults->set("hasCompletedOnboarding", false);
    // Three requests, two drains: the first one runs, and the other two share a single drain after
    // it.
    monitor.drainPendingRemovals();
    monitor.drainPendingRemovals();
    monitor.drainPendingRemovals();
    // The first drain is held in its check; the others must wait for it.
    ASSERT_TRUE(settle([&] { return calls.load() >= 1; }));
    pump();
    EXPECT_EQ(calls.load(), 1);
    release.now();
    // Each drain reads the roots for its check and for its index.
    ASSERT_TRUE(settle([&] { return calls.load() == 4 && !monitor.isDraining(); }));
    pump();
    // Two drains with two reads each make 4. A drain of its own for the third request would have
    // made 6, and the pump leaves time for it to show.
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(mostActive.load(), 1);
    // The same record was read by both drains and is still queued only once.
    EXPECT_EQ(monitor.queuedAppIDs().size(), 1u);
}

TEST_F(Reviews, NoteRemovalByKestroKeepsTheAgentsHandoffFromBecomingAReview) {
    auto monitor = makeMonitor();
    // The empty last part adds a closing slash, as in Applications/Foo.app/. The record has none,
    // so the match must not depend on it. The removal is noted before the record exists.
    monitor->noteRemovalByKestro({appPath("Foo") / ""});
    handOff("Foo");
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return pendingPaths().empty(); }));
    EXPECT_EQ(host->planRequests, 0);
}

TEST_F(Reviews, ARecordNoApplicationFolderReachesIsDiscarded) {
    // Desktop lies outside the only root, Applications, so the record is dropped without a plan
    // being asked for.
    RemovedAppHandoff::enqueue(handoffRoot, {home.path("Desktop/Foo.app").string(), "com.example.Foo", "Foo", 7, {}});
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return pendingPaths().empty() && !monitor->isDraining(); }));
    EXPECT_EQ(host->planRequests, 0);
}

TEST_F(Reviews, AnotherReviewOnScreenHoldsThisOneAndShowsTheWindowOnce) {
    host->busy = true;
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return window->reveals == 1; }));
    // A change that leaves the other review open, followed by a second of time, must not bring the
    // window forward again.
    emit host->changed();
    timers->advance(1.0);
    pump();
    EXPECT_EQ(window->reveals, 1);
    EXPECT_EQ(host->planRequests, 0);

    host->busy = false;
    emit host->changed();
    timers->advance(1.0);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
}

// ---- A launch made for a review ---------------------------------------------------------

class WindowlessLaunch : public MonitorTest {
protected:
    // Set in the constructor because a monitor already answers quitsWhenDone() before it is
    // attached. The base fixture has filled in its defaults by then.
    WindowlessLaunch() { defaults->set("removedApps.launchedForReview", true); }
};

TEST_F(WindowlessLaunch, AnAppThatIsBackIsDiscardedAndTheApplicationQuits) {
    // The bundle is on disk at the recorded path before the monitor starts, so the app is found to
    // be back and the application quits without having shown a window.
    home.tree().writeAppBundle(applications.string(), "Foo", "com.example.Foo");
    handOff("Foo");
    auto monitor = makeMonitor();
    EXPECT_TRUE(monitor->quitsWhenDone());
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return window->terminations == 1; }));
    EXPECT_TRUE(pendingPaths().empty());
    EXPECT_EQ(window->reveals, 0);
    EXPECT_EQ(host->planRequests, 0);
}

TEST_F(WindowlessLaunch, ARunningCleanupDefersTheQuitToItsEnd) {
    // There is no record here, so nothing but this cleanup holds the quit back.
    host->deleting = true;
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->quitsOnceCleanEnds(); }));
    EXPECT_EQ(window->terminations, 0);
    // The announced end of the cleanup triggers the quit. No further call to the monitor is
    // needed.
    host->setDeleting(false);
    ASSERT_TRUE(settle([&] { return window->terminations == 1; }));
}

TEST_F(WindowlessLaunch, AfterTheReviewTheWindowClosesAndTheApplicationQuits) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    EXPECT_EQ(window->reveals, 1);
    host->dismissSheet();
    ASSERT_TRUE(settle([&] { return window->terminations == 1; }));
    EXPECT_EQ(window->closes, 1);
}

TEST_F(WindowlessLaunch, AWindowTheUserOpenedIsNeverClosedOrQuit) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    // The window was revealed for the review, but from here on it belongs to the user, so the end
    // of the review must leave it open.
    monitor->userOpenedWindow();
    host->dismissSheet();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    // The phase is already idle. The extra turns give an unwanted close or quit time to show.
    pump();
    EXPECT_EQ(window->closes, 0);
    EXPECT_EQ(window->terminations, 0);
}

TEST_F(WindowlessLaunch, AnErrorOnScreenKeepsTheWindow) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    // Set before the sheet closes, because the monitor decides about the window once the review is
    // over.
    host->error = true;
    host->dismissSheet();
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    pump();
    EXPECT_EQ(window->closes, 0);
    EXPECT_EQ(window->terminations, 0);
    EXPECT_FALSE(monitor->quitsWhenDone());
}

TEST_F(WindowlessLaunch, WithTheMenuBarIconAReviewOpenedByTheUserHidesAgain) {
    window->showsMenuBarIcon = true;
    // Takes back what the fixture's constructor set, before the monitor is made. This is a review
    // in an application that was already running, so the window hides and nothing quits.
    defaults->set("removedApps.launchedForReview", false);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value(); }));
    EXPECT_TRUE(monitor->openedWindowForReview());
    host->dismissSheet();
    ASSERT_TRUE(settle([&] { return window->hides == 1; }));
    EXPECT_EQ(window->terminations, 0);
}

// ---- Apps that come back ------------------------------------------------------------------

TEST_F(Reviews, AnAppPutBackBeforeItsReviewLeavesTheQueue) {
    defaults->set("hasCompletedOnboarding", false);
    handOff("Foo");
    handOff("Bar");
    auto monitor = makeMonitor();
    monitor->attach(host);
    // Waits for the watch as well as the queue, since the test goes on to call through `presence`.
    ASSERT_TRUE(settle([&] { return monitor->queuedAppIDs().size() == 2 && presence != nullptr; }));
    // One watch covers both waiting apps.
    EXPECT_EQ(presenceWatchesStarted, 1);

    // The bundle is back on disk before the return is reported, so a check of the folder agrees
    // with the report.
    home.tree().writeAppBundle(applications.string(), "Foo", "com.example.Foo");
    presence->onChange({"com.example.foo"});
    ASSERT_TRUE(settle([&] { return monitor->queuedAppIDs().size() == 1; }));
    EXPECT_EQ(monitor->queuedAppIDs(), std::vector<std::string>{appPath("Bar").string()});
    // The returned app loses its record too, not just its place in the queue. The other app keeps
    // both.
    EXPECT_EQ(pendingPaths(), std::vector<std::string>{appPath("Bar").string()});
    EXPECT_EQ(host->planRequests, 0);
}

TEST_F(Reviews, AnAppPutBackWhileItsSheetShowsClosesTheSheet) {
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return host->plan.has_value() && presence != nullptr; }));

    home.tree().writeAppBundle(applications.string(), "Foo", "com.example.Foo");
    presence->onChange({"com.example.foo"});
    // The test does not dismiss the sheet, so the monitor has to withdraw the plan itself.
    ASSERT_TRUE(settle([&] { return !host->plan.has_value(); }));
    ASSERT_TRUE(settle([&] { return monitor->phase() == RemovedAppReviewMonitor::Phase::idle; }));
    EXPECT_TRUE(pendingPaths().empty());
    // Nothing pending any more: the watch stops.
    EXPECT_FALSE(monitor->isPresenceWatching());
}

TEST_F(Reviews, AWatchThatSeesNothingReturnWithdrawsNothing) {
    defaults->set("hasCompletedOnboarding", false);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return presence != nullptr; }));
    // Reports an app that nobody is waiting for. Queue and record must outlast the extra turns
    // unchanged.
    presence->onChange({"com.example.other"});
    pump();
    EXPECT_EQ(monitor->queuedAppIDs().size(), 1u);
    EXPECT_EQ(pendingPaths().size(), 1u);
}

TEST_F(Reviews, TurningOffWhileAReviewIsPendingStopsTheWatch) {
    defaults->set("hasCompletedOnboarding", false);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->isPresenceWatching(); }));
    monitor->setEnabled(false);
    // Checked with no pumping: the watch is already stopped when setEnabled(false) returns.
    EXPECT_FALSE(monitor->isPresenceWatching());
}

}  // namespace
