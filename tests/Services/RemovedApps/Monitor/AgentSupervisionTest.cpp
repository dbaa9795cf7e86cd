/*
 * Checks how the monitor supervises its background agent: registering it, pinging it over a
 * channel, turning the answers into a health value, and shutting everything down when the feature
 * is off. The tests set the stored preferences and the fake service's state first, then build a
 * monitor and usually attach a host. After that they let events and manual timers run until the
 * expected health, ping count or service call shows up. Pongs come in only when a test sends them
 * through the fake channel, so silence is the default. Where a check follows a call with no
 * waiting in between, it also pins that the effect is immediate.
 */
#include <algorithm>
#include <filesystem>
#include <thread>

#include <qcoro/qcorotask.h>

#include "MonitorFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
namespace fs = std::filesystem;

namespace {

using Supervision = MonitorTest;

bool contains(const std::vector<WatcherHealth>& healths, WatcherHealth health) {
    return std::find(healths.begin(), healths.end(), health) != healths.end();
}

// The fake refuses the registration and leaves its status at requiresApproval. The monitor
// therefore has to read that status to tell a refusal that awaits the user from a real failure.
TEST_F(Supervision, ApprovalPendingReadsAsNeedsApprovalNeverAsAFailureToStart) {
    service->registerFailure = "approval pending";
    service->setStatus(WatchAgentStatus::requiresApproval);
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->watcherHealth() == WatcherHealth::needsApproval; }));
    // Extra turns give a late failure report the time to land in the recorded list before the next
    // check.
    pump();
    // This searches the history of announced values, not the current one, so even a brief
    // failedToStart before needsApproval would be caught.
    EXPECT_FALSE(contains(healths, WatcherHealth::failedToStart));
    EXPECT_EQ(service->registerCount(), 1);
}

// The same kind of refusal as in the test above, but the status stays at its default,
// notRegistered, and that makes it a failure to start.
TEST_F(Supervision, AFailedRegistrationOfAnUnregisteredAgentFailsToStart) {
    service->registerFailure = "no manager";
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->watcherHealth() == WatcherHealth::failedToStart; }));
    // The owner is announced once even though registration failed, and with symlinks resolved,
    // hence the canonical path on the expected side.
    EXPECT_EQ(channel->owners, std::vector<std::string>{fs::canonical(agent).string()});
}

TEST_F(Supervision, FifteenUnansweredPingsMeanNotRunningAfterFortyFiveSecondsUntilAPong) {
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return channel->pings == 1; }));
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::checking);
    // The restart comes while the first probe is still waiting. It unregisters the agent and
    // starts a new probe, whose first ping is the second one counted.
    monitor->restartWatcher();
    ASSERT_TRUE(settle([&] { return service->unregisterCount() == 1 && channel->pings == 2; }));
    EXPECT_TRUE(monitor->isRestartingWatcher());

    // Fifteen pings over 45 seconds make one every 3 seconds. These 44 steps stop one second
    // short, so the checks on both sides of the next step pin the moment of the change.
    for (int second = 0; second < 44; ++second) timers->advance(1.0);
    pump();
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::checking);
    EXPECT_TRUE(monitor->isRestartingWatcher());
    timers->advance(1.0);
    pump();
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::notRunning);
    EXPECT_FALSE(monitor->isRestartingWatcher());
    // The probe the restart started sent all its pings.
    EXPECT_EQ(channel->pings, 1 + RemovedAppReviewMonitor::probeAttempts);

    // The probe has already given up, yet a late pong still counts. It is delivered within this
    // call, so the health can be read with no pumping.
    channel->answer(agent.string());
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::running);
}

TEST_F(Supervision, OnlyAPongNamingThisBundlesAgentCounts) {
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return channel->pings == 1; }));
    // A real file with the same name and content in another bundle: only its location differs, so
    // a comparison by file name would wrongly accept it.
    const auto otherCopy = home.writeFile("Other/Brisklet.app/Contents/MacOS/local.vantorel.watch", "agent");
    channel->answer(otherCopy.string());
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::checking);

    // The link is spelled differently but leads to the agent, so the path has to be resolved
    // before it is compared.
    const auto link = home.makeSymlink("link-to-agent", agent);
    channel->answer(link.string());
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::running);
    // The next attempt sees the answer and the probe ends.
    timers->advance(RemovedAppReviewMonitor::probeInterval);
    pump();
    // A full interval has passed with no second ping, which shows that the probe stopped and did
    // not merely stay quiet about its result.
    EXPECT_EQ(channel->pings, 1);
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::running);
}

TEST_F(Supervision, EnablingTwiceRegistersOnce) {
    defaults->set("removedApps.offerLeftoverReview", false);
    auto monitor = makeMonitor();
    monitor->attach(host);
    // Lets the work of attaching in the off state finish, so that it can't mix with the
    // registration below.
    pump();
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::off);
    monitor->setEnabled(true);
    // No events run between the two calls, so the second one meets whatever the first one has only
    // just begun.
    monitor->setEnabled(true);
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::checking);
    ASSERT_TRUE(settle([&] { return channel->pings == 1; }));
    pump();
    EXPECT_EQ(service->registerCount(), 1);
    EXPECT_TRUE(defaults->boolean("removedApps.offerLeftoverReview"));
}

// Unlike attaching in the same state, an explicit switch-on takes the user to the settings where
// the approval is given.
TEST_F(Supervision, EnablingWhileApprovalIsPendingOpensTheSettings) {
    defaults->set("removedApps.offerLeftoverReview", false);
    auto monitor = makeMonitor();
    monitor->attach(host);
    // The pending state is set only after this pump. Attaching while off can unregister the agent,
    // and in the fake that resets the status to notRegistered.
    pump();
    service->registerFailure = "approval pending";
    service->setStatus(WatchAgentStatus::requiresApproval);
    monitor->setEnabled(true);
    ASSERT_TRUE(settle([&] { return loginItemsOpened == 1; }));
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::needsApproval);
}

TEST_F(Supervision, OwnAgentAnswersWithinNoTimePingsOnceAndSaysNo) {
    auto monitor = makeMonitor();
    // Starts as true so that only a real false from the monitor can satisfy the check at the end.
    bool answered = true;
    bool done = false;
    // The coroutine reaches its captures through this closure, so the closure has to live until
    // the coroutine is done. A temporary lambda called on the spot would be gone at the first
    // suspension.
    auto ask = [&]() -> QCoro::Task<> {
        answered = co_await monitor->ownAgentAnswers(0);
        done = true;
    };
    // A QCoro task starts at once and goes on after its returned object is dropped, so the flag
    // set inside is what reports its end.
    ask();
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(channel->pings, 1);
}

TEST_F(Supervision, OwnAgentAnswersWhenItsPongArrivesInTime) {
    auto monitor = makeMonitor();
    // Empty means no answer yet, which a plain bool could not tell apart from a no.
    std::optional<bool> answered;
    auto ask = [&]() -> QCoro::Task<> { answered = co_await monitor->ownAgentAnswers(3); };
    ask();
    // The ping is out before any event has run: the task got that far within the call. No host is
    // attached either, so the question does not depend on one.
    ASSERT_EQ(channel->pings, 1);
    // The pong lands 0.4 seconds in, and the next 0.2 seconds let the waiting side notice it. The
    // total of 0.6 is far below the limit of 3.
    timers->advance(0.4);
    channel->answer(agent.string());
    timers->advance(0.2);
    ASSERT_TRUE(settle([&] { return answered.has_value(); }));
    EXPECT_TRUE(*answered);
}

TEST_F(Supervision, TurningOffUnregistersEmptiesTheQueueAndDeletesTheRecords) {
    // Unfinished onboarding keeps the record in the queue. Otherwise it would turn into a review
    // and there would be no queue to empty.
    defaults->set("hasCompletedOnboarding", false);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->queuedAppIDs().size() == 1; }));

    bool finished = false;
    auto turnOff = [&]() -> QCoro::Task<> {
        co_await monitor->turnOffForUninstall();
        finished = true;
    };
    turnOff();
    // These three checks run before any event does: health, queue and records are dealt with
    // before the task first waits. Only the end of the task, with the unregistration checked after
    // it, needs settling.
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::off);
    EXPECT_TRUE(monitor->queuedAppIDs().empty());
    EXPECT_TRUE(pendingPaths().empty());
    ASSERT_TRUE(settle([&] { return finished; }));
    EXPECT_EQ(service->unregisterCount(), 1);
    EXPECT_FALSE(defaults->boolean("removedApps.offerLeftoverReview"));
    EXPECT_FALSE(monitor->isPresenceWatching());
}

TEST_F(Supervision, TheFixFollowsTheHealth) {
    EXPECT_EQ(WatcherHealthTexts::fixTitle(WatcherHealth::needsApproval), "Open System Settings");
    EXPECT_EQ(WatcherHealthTexts::fixTitle(WatcherHealth::notRunning), "Restart Watcher");
    EXPECT_EQ(WatcherHealthTexts::fixTitle(WatcherHealth::failedToStart), "Try Again");
    EXPECT_EQ(WatcherHealthTexts::shortMessage(WatcherHealth::running), std::nullopt);
    EXPECT_TRUE(WatcherHealthTexts::needsAttention(WatcherHealth::notRunning));
    EXPECT_FALSE(WatcherHealthTexts::needsAttention(WatcherHealth::checking));

    service->setStatus(WatchAgentStatus::requiresApproval);
    service->registerFailure = "approval pending";
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return monitor->watcherHealth() == WatcherHealth::needsApproval; }));
    monitor->fixWatcher();
    // Exactly one opening also shows that attaching with approval pending had not opened the
    // settings by itself. The zero below shows that this fix does not go through a restart.
    EXPECT_EQ(loginItemsOpened, 1);
    EXPECT_EQ(service->unregisterCount(), 0);
}

// ---- The removed-apps URL -------------------------------------------------------------

TEST_F(Supervision, OnlyTheRemovedAppsURLDrains) {
    // The accepted forms carry the name as the host or as the path, with or without a closing
    // slash. The refused ones differ by a longer name, which rules out a prefix match, by another
    // scheme and by a shorter name.
    const struct {
        const char* url;
        bool drains;
    } cases[] = {
        {"vantorel://removed-apps", true},  {"vantorel:///removed-apps/", true}, {"vantorel://removed-appsX", false},
        {"brisklet://removed-apps", false}, {"vantorel://removed", false},
    };
    // One record serves every case. With no host attached no review starts, so a drain queues the
    // record but leaves it on disk for the next monitor.
    handOff("Foo");
    for (const auto& example : cases) {
        auto monitor = makeMonitor();
        monitor->handleOpenURL(QString::fromLatin1(example.url));
        pump();
        ASSERT_TRUE(settle([&] { return !monitor->isDraining(); }));
        EXPECT_EQ(monitor->queuedAppIDs().size(), example.drains ? 1u : 0u) << example.url;
    }
}

TEST_F(Supervision, TheURLWhileOffDeletesTheRecordsAndUnregistersTheAgent) {
    defaults->set("removedApps.offerLeftoverReview", false);
    service->setStatus(WatchAgentStatus::enabled);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->handleOpenURL(QStringLiteral("vantorel://removed-apps"));
    // The records are gone when the call returns, while the unregistration below has to be waited
    // for.
    EXPECT_TRUE(pendingPaths().empty());
    EXPECT_FALSE(monitor->isDraining());
    ASSERT_TRUE(settle([&] { return service->unregisterCount() == 1; }));
}

TEST_F(Supervision, AttachingWhileOffStopsEverythingAndPublishesOff) {
    defaults->set("removedApps.offerLeftoverReview", false);
    // An agent that still awaits approval is known to the service manager too, so it has to be
    // unregistered just like an enabled one.
    service->setStatus(WatchAgentStatus::requiresApproval);
    handOff("Foo");
    auto monitor = makeMonitor();
    monitor->attach(host);
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::off);
    EXPECT_TRUE(pendingPaths().empty());
    ASSERT_TRUE(settle([&] { return service->unregisterCount() == 1; }));
    EXPECT_EQ(service->registerCount(), 0);
    EXPECT_EQ(channel->pings, 0);
}

TEST_F(Supervision, TheServiceManagerIsAskedOffTheMainThreadAndASlowAnswerHoldsNothing) {
    auto monitor = makeMonitor();
    monitor->attach(host);
    ASSERT_TRUE(settle([&] { return channel->pings == 1; }));
    // The count changes on another thread, so it is read under the fake's lock.
    const auto reads = [&] {
        std::lock_guard guard(service->lock);
        return service->statusReads;
    };
    const int readsBefore = reads();
    EXPECT_GT(readsBefore, 0);
    EXPECT_NE(service->lastStatusReadThread, std::this_thread::get_id());

    // The window becomes active while the manager takes seconds to answer.
    service->holdStatusReads = true;
    // The release has to come from a second thread. If the monitor asked for the status on this
    // thread, the calls below would wait about 2 seconds and miss the limit of 1, but the test
    // would still end.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        service->holdStatusReads = false;
    });
    const auto start = std::chrono::steady_clock::now();
    monitor->refreshAgentStatus();
    channel->answer(agent.string());
    const auto held = std::chrono::steady_clock::now() - start;
    EXPECT_LT(held, std::chrono::seconds(1));
    EXPECT_EQ(monitor->watcherHealth(), WatcherHealth::running);
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the last check.
    release.join();
    // The fake counts a read only once the hold is lifted. A higher count therefore proves that
    // the refresh really asked, and that the quick return above was not due to skipping the
    // question.
    EXPECT_TRUE(settle([&] { return reads() > readsBefore; }));
}

TEST_F(Supervision, UnderATestHostNothingIsRegisteredOrProbed) {
    auto made = dependencies();
    // The preference stays on, as the fixture sets it, so this flag alone has to keep the agent
    // untouched.
    made.managesLiveAgent = false;
    RemovedAppReviewMonitor monitor(std::move(made));
    monitor.attach(host);
    pump();
    EXPECT_EQ(monitor.watcherHealth(), WatcherHealth::off);
    EXPECT_EQ(service->registerCount(), 0);
    EXPECT_EQ(channel->pings, 0);
    // waitFor runs an event loop until the task is done, so its result can be used like that of a
    // plain call.
    EXPECT_FALSE(QCoro::waitFor(monitor.isAgentRegistered()));
}

}  // namespace
