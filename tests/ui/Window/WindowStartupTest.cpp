/*
 * Drives a ContentViewModel over a KestroStore to check when launch scans are queued and which tab
 * is left selected when full disk access turns out to be granted. launch() writes the recorded
 * access, then builds the store and the view model around it; the tests then call
 * contentAppeared() and activate() in the order under examination. The access flag and sweepGate
 * stay shared with the running code, so a test can change the probe's answer or end the sweep
 * after launch.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Services/Store/ScanFlowFixture.h"
#include "Views/Window/ContentViewModel.h"

namespace vantorel::window {
namespace {

// The handle is taken by value so that the coroutine's own frame keeps the flow alive while it is
// suspended.
QCoro::Task<> untilFinished(RunningFlowHandle gate) {
    FlowEnd end{std::move(gate)};
    co_await end;
}

// The window's start-up work over a store whose scans read test feeds.
class WindowStartupTest : public testing::ScanFlowTest {
protected:
    // Access as recorded by the last run, as the platform answers at
    // launch, and as it answers later probes.
    void launch(std::optional<bool> recorded, bool grantedAtLaunch, bool test_host = false) {
        if (recorded) defaults->set("access.lastKnownFullDiskAccess", *recorded);
        access.granted->store(grantedAtLaunch);
        auto dependencies = scanDependencies();
        // Captures the shared flag rather than its present value, so a later granted->store(true)
        // changes what the next probe answers.
        dependencies.liveFullDiskAccessProbe = [granted = access.granted] { return granted->load(); };
        store = makeStore(std::move(dependencies));
        // Any tab but the overview, so that a switch to the overview can be seen.
        store->setSelectedTab(Tab::appCaches);
        queueAssignments = std::make_unique<QSignalSpy>(store.get(), &KestroStore::scanQueueChanged);
        content = std::make_unique<ContentViewModel>();
        // The lambda copies the handle now, so a test that replaces sweepGate must do so before
        // launch().
        content->setStartup({.overdueSweep = [gate = sweepGate] { return untilFinished(gate); },
                             .isRunningAsTestHost = test_host,
                             .isRunningPreview = false});
        content->setStore(store.get());
    }
    // The activation probe runs off the main thread.
    void activate() {
        content->applicationBecameActive();
        // Waits at least 50 ms, handling events throughout so that the probe's answer can reach
        // the main thread.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
    // Counts any queue change since the spy was made or last cleared, whatever was queued.
    bool launchScansQueued() const { return queueAssignments->count() > 0; }

    void TearDown() override {
        if (store) store->stopScans();
        sweepGate->finish();
        ScanFlowTest::TearDown();
    }

    RunningFlowHandle sweepGate = std::make_shared<RunningFlow>();
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<QSignalSpy> queueAssignments;
    std::unique_ptr<ContentViewModel> content;
};

TEST_F(WindowStartupTest, TheOverdueSweepEndsBeforeTheLaunchScansAreQueued) {
    launch(true, true);
    content->contentAppeared();
    settle();
    // The gate is still closed, so even after settling nothing may be queued.
    EXPECT_FALSE(launchScansQueued());
    sweepGate->finish();
    settle();
    EXPECT_TRUE(launchScansQueued());
}

TEST_F(WindowStartupTest, AGrantMadeWhileClosedOpensTheOverviewOnceWhoeverProbesFirst) {
    for (const bool probeFirst : {true, false}) {
        SCOPED_TRACE(probeFirst ? "activation probe first" : "start-up first");
        defaults = std::make_shared<InMemoryUserDefaults>();
        sweepGate = std::make_shared<RunningFlow>();
        sweepGate->finish();
        launch(false, true);
        if (probeFirst) activate();
        content->contentAppeared();
        if (!probeFirst) activate();
        EXPECT_EQ(store->selectedTab(), Tab::overview);
        EXPECT_TRUE(launchScansQueued());

        // The window shown again: the grant was announced already.
        store->setSelectedTab(Tab::devTools);
        content->contentAppeared();
        activate();
        EXPECT_EQ(store->selectedTab(), Tab::devTools);
        store->stopScans();
    }
}

TEST_F(WindowStartupTest, AGrantWhileTheWindowLivesRescansAndKeepsTheTab) {
    sweepGate->finish();
    launch(false, false);
    content->contentAppeared();
    settle();
    store->stopScans();
    store->setSelectedTab(Tab::devTools);
    // Forgets the start-up's own queue changes, so the check below can only see the rescan after
    // the grant.
    queueAssignments->clear();

    access.granted->store(true);
    activate();
    EXPECT_TRUE(store->hasFullDiskAccess());
    EXPECT_TRUE(launchScansQueued());
    const auto& queue = store->scanQueue();
    // The step may already have started, in which case it is active rather than queued.
    EXPECT_TRUE(queue.active == ScanStep::cachesAndDevTools || queue.isQueued(ScanStep::cachesAndDevTools));
    EXPECT_EQ(store->selectedTab(), Tab::devTools);
    // Taken here: a later start-up does not open the overview for it.
    EXPECT_FALSE(store->hasPendingFullDiskAccessGrant());
}

TEST_F(WindowStartupTest, ATestHostStartsNothing) {
    sweepGate->finish();
    launch(false, false, true);
    content->contentAppeared();
    access.granted->store(true);
    activate();
    settle();
    EXPECT_TRUE(store->hasFullDiskAccess());  // the root view still keeps the flag current
    EXPECT_FALSE(launchScansQueued());
    EXPECT_EQ(store->selectedTab(), Tab::appCaches);
}

}  // namespace
}  // namespace vantorel::window
