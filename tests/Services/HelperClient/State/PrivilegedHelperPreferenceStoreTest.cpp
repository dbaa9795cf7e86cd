/*
 * Runs the preference store with the test in charge of every answer and timer, so the order of
 * events is exact. DrivenManager records the calls that the store makes and parks their callbacks,
 * and ManualSchedule parks its timers. Wishes are taken up on a later turn of the event loop, so a
 * test calls settle() before it looks at the calls. An unregistration then takes two steps,
 * finishUnregisters() and answerReads(), before the store shows the new status. The last test uses
 * ClientHelperManager over a recording service instead and spins the event loop until the answers
 * arrive.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "support/RecordingHelperService.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"

using namespace vantorel;
using namespace std::chrono_literals;
using Status = HelperServiceStatus;

namespace {

// A manager whose registration the test drives: unregistering and status
// reads away from the main thread wait until the test answers them.
class DrivenManager final : public PrivilegedHelperManager {
public:
    // Tests also set this directly, to play a system that changes without the store's doing.
    Status current = Status::notRegistered;
    // Becomes `current` when a registration completes, so a test picks the outcome before it lets
    // one run.
    Status afterRegistering = Status::enabled;
    // Both registration paths record the same "register", and status reads leave no entry, so
    // tests can compare the whole list however often the store reads.
    std::vector<std::string> calls;
    std::vector<std::function<void(bool)>> pendingUnregisters;
    std::vector<std::function<void(Status)>> pendingReads;
    std::function<void(bool)> unresponsiveObserver;

    Status status() override { return current; }
    Status registerDaemon() override {
        calls.push_back("register");
        current = afterRegistering;
        return current;
    }
    void unregisterDaemon() override { calls.push_back("unregisterDaemon"); }
    void openApprovalSettings() override { calls.push_back("openApprovalSettings"); }
    // Leaves `current` as it is: until finishUnregisters() the helper still counts as registered,
    // which lets a test look at the time in between.
    void unregister(std::function<void(bool)> done) override {
        calls.push_back("unregister");
        pendingUnregisters.push_back(std::move(done));
    }
    void statusOffMain(std::function<void(Status)> done) override { pendingReads.push_back(std::move(done)); }
    // With `registersLater`, a registration waits until the test answers it,
    // as the application's does on a worker thread.
    bool registersLater = false;
    std::vector<std::function<void(Status)>> pendingRegistrations;
    void registerOffMain(std::function<void(Status)> done) override {
        // Nothing is recorded on this path, because registerDaemon() makes the entry itself.
        if (!registersLater) return PrivilegedHelperManager::registerOffMain(std::move(done));
        calls.push_back("register");
        pendingRegistrations.push_back(std::move(done));
    }
    void finishRegistrations() {
        // Taken out before any callback runs, because an answer can make the store ask for more at
        // once. The new request lands in the emptied member and waits for the next call, instead
        // of growing the vector under the loop.
        auto pending = std::move(pendingRegistrations);
        pendingRegistrations.clear();
        for (auto& done : pending) {
            current = afterRegistering;
            done(current);
        }
    }
    void observeUnresponsive(std::function<void(bool)> observer) override {
        unresponsiveObserver = std::move(observer);
    }

    void finishUnregisters() {
        auto pending = std::move(pendingUnregisters);
        pendingUnregisters.clear();
        for (auto& done : pending) {
            // Set before the callback, so that whatever the store asks from inside it already
            // meets the new status.
            current = Status::notRegistered;
            done(true);
        }
    }
    // Answers the waiting status reads with the current status.
    void answerReads() {
        // Reads get the status of this moment, not of the moment they were asked for; a test can
        // change `current` in between. A read started by one of the answers waits for the next
        // call.
        auto pending = std::move(pendingReads);
        pendingReads.clear();
        for (auto& done : pending) done(current);
    }
};

// Timers that fire only when the test says.
struct ManualSchedule {
    // Keeps each delay asked for, also after its timer has fired, while `pending` shrinks.
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> pending;

    PrivilegedHelperPreferenceStore::Schedule schedule() {
        // Holds a pointer to this object, which must therefore stay in place for as long as a
        // store can schedule.
        return [this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
            delays.push_back(delay);
            pending.push_back(std::move(work));
        };
    }
    // Runs the oldest timer. False means that none is waiting, which is how a test sees that the
    // store has stopped polling.
    bool fire() {
        if (pending.empty()) return false;
        auto work = std::move(pending.front());
        // Removed before it runs, since the work may schedule the next poll: after a poll that
        // goes on, `pending` holds just the new timer.
        pending.erase(pending.begin());
        work();
        return true;
    }
};

// The second pass runs what the events of the first one posted. Neither pass waits for events
// still to come.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    PreferenceStoreTest()
        : manager(std::make_shared<DrivenManager>()),
          store(std::make_unique<PrivilegedHelperPreferenceStore>(manager, timers.schedule())) {}

    // The order of these members matters: the store is built from the manager and the timers, and
    // being last it is destroyed first, while both still exist.
    std::shared_ptr<DrivenManager> manager;
    ManualSchedule timers;
    std::unique_ptr<PrivilegedHelperPreferenceStore> store;
};

// The expected calls fit a rule that a wish is dropped if it no longer agrees with the newest one
// when its turn comes. Here the newest is on, so both ons register and the off between them does
// nothing; with on then off, as in a later test, only the off runs.
TEST_F(PreferenceStoreTest, OnOffOnInQuickSuccessionRegistersSkipsAndRegisters) {
    store->setEnabled(true);
    store->setEnabled(false);
    store->setEnabled(true);
    EXPECT_TRUE(manager->calls.empty());  // nothing before the next turn
    settle();
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"register", "register"}));
    EXPECT_TRUE(store->isEnabled());
}

TEST_F(PreferenceStoreTest, ARegistrationAnsweredLaterHoldsTheWishesBehindIt) {
    manager->registersLater = true;
    manager->afterRegistering = Status::requiresApproval;
    // Expected once for the whole queue: 0 while the registration is open, and 1 after the read
    // that follows the unregistration, though two wishes were carried out.
    QSignalSpy applied(store.get(), &PrivilegedHelperPreferenceStore::wishesApplied);
    store->setEnabled(true);
    settle();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"register"});
    EXPECT_FALSE(store->needsApproval());  // until the registration answers
    store->setEnabled(false);
    settle();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"register"});
    EXPECT_EQ(applied.count(), 0);

    // The unregistration is expected within this call, with no settle(): the store goes on to the
    // next wish from inside the answer.
    manager->finishRegistrations();
    // The answer is shown, but the switch was turned off meanwhile: no
    // approval is waited for, and the next wish takes the helper off.
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_TRUE(store->needsApproval());
    EXPECT_TRUE(timers.pending.empty());
    manager->finishUnregisters();
    manager->answerReads();
    EXPECT_EQ(store->status(), Status::notRegistered);
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(PreferenceStoreTest, OffBeforeTheFirstWishRanUnregistersOnce) {
    manager->current = Status::enabled;
    // The store was built while the manager said notRegistered; this read makes it publish
    // enabled, which the checks below start from.
    store->refresh();
    manager->answerReads();
    store->setEnabled(true);
    store->setEnabled(false);
    settle();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"unregister"});
    EXPECT_TRUE(store->isEnabled());  // until the service manager answers
    manager->finishUnregisters();
    EXPECT_TRUE(store->isEnabled());  // until the status is read again
    manager->answerReads();
    EXPECT_EQ(store->status(), Status::notRegistered);
}

TEST_F(PreferenceStoreTest, WishesWaitForTheUnregistrationBeforeThem) {
    manager->current = Status::enabled;
    store->setEnabled(false);
    settle();
    store->setEnabled(true);
    settle();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"unregister"});
    // An unregistration is over only when the status read after it has answered. This call alone
    // leaves the on waiting; answerReads() lets it through.
    manager->finishUnregisters();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"unregister"});
    manager->answerReads();
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"unregister", "register"}));
    EXPECT_TRUE(store->isEnabled());
}

TEST_F(PreferenceStoreTest, PendingApprovalOpensThePromptOnceAndPublishesTheApprovalAtTheNextPoll) {
    manager->afterRegistering = Status::requiresApproval;
    store->setEnabled(true);
    settle();
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"register", "openApprovalSettings"}));
    EXPECT_TRUE(store->needsApproval());

    // A poll has two halves: the timer only starts a read, and the answer decides whether another
    // timer follows.
    ASSERT_TRUE(timers.fire());
    manager->answerReads();
    EXPECT_TRUE(store->needsApproval());
    EXPECT_TRUE(store->isMonitoringApproval());

    manager->current = Status::enabled;  // the administrator approves
    ASSERT_TRUE(timers.fire());
    manager->answerReads();
    EXPECT_TRUE(store->isEnabled());
    EXPECT_FALSE(store->isMonitoringApproval());
    EXPECT_TRUE(timers.pending.empty());
    // Two delays for two polls: one from the registration and one after the first poll still found
    // requiresApproval. The second poll saw enabled and scheduled nothing.
    EXPECT_EQ(timers.delays, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"register", "openApprovalSettings"}));
}

TEST_F(PreferenceStoreTest, TheApprovalMonitorGivesUpAfterSixHundredPolls) {
    manager->afterRegistering = Status::requiresApproval;
    store->setEnabled(true);
    settle();
    int polls = 0;
    // Ends when an answered poll schedules no successor. Going by the six hundred of the test's
    // name and 500ms a poll, the monitor watches for 300 seconds.
    while (timers.fire()) {
        manager->answerReads();
        ++polls;
        // Ends the loop with a failure should the monitor never stop.
        ASSERT_LE(polls, 1000);
    }
    EXPECT_EQ(polls, PrivilegedHelperPreferenceStore::mostApprovalPolls);
    EXPECT_FALSE(store->isMonitoringApproval());
    // Giving up ends only the watching; the status still asks for approval.
    EXPECT_TRUE(store->needsApproval());
}

TEST_F(PreferenceStoreTest, TurningOffWhileApprovalIsPendingStopsTheMonitorAndUnregisters) {
    manager->afterRegistering = Status::requiresApproval;
    store->setEnabled(true);
    settle();
    ASSERT_TRUE(timers.fire());  // a read is under way
    store->setEnabled(false);
    // Makes the late answer differ from what is published, so that a store which took it would no
    // longer report needsApproval(). No settle() has run yet, so the poll's read is the only one
    // waiting.
    manager->current = Status::enabled;
    manager->answerReads();  // its answer arrives after the wish changed
    EXPECT_TRUE(store->needsApproval());
    EXPECT_FALSE(store->isMonitoringApproval());
    settle();
    manager->finishUnregisters();
    manager->answerReads();
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"register", "openApprovalSettings", "unregister"}));
    EXPECT_EQ(store->status(), Status::notRegistered);
    EXPECT_TRUE(timers.pending.empty());
}

TEST_F(PreferenceStoreTest, AFailedRegistrationIsShownUntilTheHelperIsSeenEnabled) {
    manager->afterRegistering = Status::notFound;
    store->setEnabled(true);
    settle();
    EXPECT_TRUE(store->lastRegistrationFailed());
    EXPECT_TRUE(timers.pending.empty());
    // Reading notFound again does not clear the failure; only an answer of enabled does.
    store->refresh();
    manager->answerReads();
    EXPECT_TRUE(store->lastRegistrationFailed());
    manager->current = Status::enabled;
    store->refresh();
    EXPECT_TRUE(store->lastRegistrationFailed());  // until the read answers
    manager->answerReads();
    EXPECT_FALSE(store->lastRegistrationFailed());
}

// Lets a plain test body watch a coroutine through a flag. Both pointers are used across the
// suspension, so they must stay valid until the flag is set.
QCoro::Task<> turnOff(PrivilegedHelperPreferenceStore* store, bool* finished) {
    co_await store->turnOffForUninstall();
    *finished = true;
}

TEST_F(PreferenceStoreTest, TurningOffForUninstallReturnsOnlyOnceUnregistered) {
    manager->current = Status::enabled;
    store->refresh();
    manager->answerReads();
    bool finished = false;
    turnOff(store.get(), &finished);
    settle();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"unregister"});
    EXPECT_FALSE(finished);
    manager->finishUnregisters();
    // Gives the coroutine the chance to resume too early; without this turn the check below would
    // prove little.
    settle();
    EXPECT_FALSE(finished);  // the status it left is still being read
    manager->answerReads();
    settle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(store->status(), Status::notRegistered);
}

// The status is read away from the main thread; of two refreshes whose
// answers cross, the newer one's is what stays published.
TEST_F(PreferenceStoreTest, ARefreshReadsAwayFromTheMainThreadAndKeepsTheNewestAnswer) {
    QSignalSpy changed(store.get(), &PrivilegedHelperPreferenceStore::statusChanged);
    store->refresh();
    store->refresh();
    // The two refreshes are not merged: each starts a read of its own.
    ASSERT_EQ(manager->pendingReads.size(), 2u);
    EXPECT_EQ(changed.count(), 0);
    auto older = std::move(manager->pendingReads[0]);
    auto newer = std::move(manager->pendingReads[1]);
    // Drops the moved-from functions, so that a later answerReads() could not call them.
    manager->pendingReads.clear();
    newer(Status::enabled);
    older(Status::notRegistered);
    EXPECT_TRUE(store->isEnabled());
    // One change, from notRegistered to enabled. Had the older answer been taken too, the status
    // would have gone back and the count would be 2.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PreferenceStoreTest, MirrorsTheClientsFindingThatTheHelperIsSilent) {
    QSignalSpy spy(store.get(), &PrivilegedHelperPreferenceStore::isUnresponsiveChanged);
    // The store must have installed its observer while it was built; calling an empty
    // std::function would throw.
    ASSERT_TRUE(manager->unresponsiveObserver);
    manager->unresponsiveObserver(true);
    EXPECT_TRUE(store->isUnresponsive());
    manager->unresponsiveObserver(false);
    EXPECT_FALSE(store->isUnresponsive());
    EXPECT_EQ(spy.count(), 2);
}

// The application's manager over a client: the blocking calls run away from
// the main thread and their answers come back to it.
TEST(ClientHelperManager, UnregistersAndReadsAwayFromTheMainThread) {
    auto service = std::make_shared<RecordingHelperService>(Status::enabled);
    PrivilegedMoveClient client({.service = service, .log = [](const std::string&) {}});
    PrivilegedHelperPreferenceStore store(std::make_shared<ClientHelperManager>(client));
    ASSERT_TRUE(store.isEnabled());
    bool finished = false;
    turnOff(&store, &finished);
    // The limit turns an answer that never comes into a failed assertion instead of a hang.
    for (int spins = 0; !finished && spins < 30'000; ++spins) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(service->calls(), std::vector<std::string>{"unregister"});
    EXPECT_EQ(store.status(), Status::notRegistered);

    std::optional<Status> read;
    // This manager is a temporary, gone at the end of the statement, yet its answer is still
    // expected. The callback writes to `read` by reference, so the loop below has to outlast it.
    ClientHelperManager(client).statusOffMain([&](Status status) { read = status; });
    EXPECT_FALSE(read.has_value());  // the answer comes on a later turn
    for (int spins = 0; !read && spins < 30'000; ++spins) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(read, Status::notRegistered);
}

}  // namespace
