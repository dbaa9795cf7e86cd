/*
 * Checks how AppBootstrapper connects the store, the menu model and the services at launch, in
 * which order, and that it does so once. The fixture supplies a factory for the wiring, whose
 * callbacks write to the same log as the services, so a single list shows the order across all of
 * them. Part of the work is deferred to the event loop, which is why tests compare the log once
 * right after bootstrapOnce and again after processing events. wiringsBuilt tells whether the
 * factory was asked at all.
 */
#include <gtest/gtest.h>

#include "App/Shell/AppBootstrapper.h"
#include "Platform/IsoDate.h"
#include "ShellFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

const TestHost::Environment application{{"PATH", "/usr/bin"}};
const TestHost::Environment testHost{{"XCTestSessionIdentifier", ""}};
const Date now = *parseIsoDate("2026-05-06T07:08:09Z");

// The cleaning probe in CleaningQuitGuard is shared by the whole process and bootstrapping
// replaces it, so the fixture saves it first and puts it back at the end.
class BootstrapperTest : public ::testing::Test {
protected:
    BootstrapperTest() { savedProbe_ = CleaningQuitGuard::isCleaningActive(); }
    ~BootstrapperTest() override {
        // The wiring's tasks hold this fixture: they run before it goes.
        QCoreApplication::sendPostedEvents();
        // The second pass is for events that are still queued after the first.
        QCoreApplication::sendPostedEvents();
        // The destructor body runs before the members go, so the probe that asks this fixture's
        // store is replaced while that store can still be asked.
        CleaningQuitGuard::isCleaningActive() = savedProbe_;
    }

    // The factory captures the fixture, so a bootstrapper made here must not outlive the test.
    // Nothing in the wiring is built until the bootstrapper calls the factory.
    AppBootstrapper make(const TestHost::Environment& environment) {
        return AppBootstrapper(environment, [this] {
            ++wiringsBuilt;
            AppBootstrapper::Wiring wiring;
            wiring.store = store.get();
            wiring.menuModel = &menuModel;
            wiring.defaults = defaults;
            wiring.services = services;
            wiring.startWindowCloseQuitter = [this] { log->calls.push_back("quitter.start"); };
            wiring.historyEntries = [] { return std::vector<CleanupHistoryEntry>{}; };
            // The record is kept so that a test can inspect what the bootstrapper gathered for the
            // ledger, beyond the fact that it called.
            wiring.reconcileLedger = [this](CleanupLedgerLegacyRecord record) {
                log->calls.push_back("ledger.reconcile");
                reconciled = std::move(record);
            };
            wiring.publishHelperStatus = [this] { log->calls.push_back("helper.publishStatus"); };
            wiring.now = [] { return now; };
            return wiring;
        });
    }

    // Members are initialised in the order they are declared: the store and the services need the
    // defaults, and the menu model and the services need the log, so those two have to stay on
    // top.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ServiceLog> log = std::make_shared<ServiceLog>();
    std::unique_ptr<KestroStore> store = makeQuietStore(defaults);
    LoggingMenuModel menuModel{log};
    ShellServices services = loggingServices(log, defaults);
    std::optional<CleanupLedgerLegacyRecord> reconciled;
    int wiringsBuilt = 0;

private:
    std::function<bool()> savedProbe_;
};

}  // namespace

TEST_F(BootstrapperTest, WiresEveryServiceInOrderAndStartsItsThreeTasksOnlyAfterReturning) {
    auto bootstrapper = make(application);
    bootstrapper.bootstrapOnce();

    const std::vector<std::string> wired{
        "menu.attach(scans)",         "notifications.configure", "schedule.attach", "schedule.observePrefs",
        "schedule.observeActivation", "removedApps.attach",      "drives.watch",    "quitter.start",
        "ledger.reconcile",           "shortcuts.update"};
    // Compared before the event loop runs, so a task that started too early would show up as an
    // extra entry.
    EXPECT_EQ(log->calls, wired);

    // Ten calls are logged before bootstrapOnce returns and four more come from the deferred
    // tasks, so the wait ends at fourteen.
    ASSERT_TRUE(processUntil([&] { return log->calls.size() == wired.size() + 4; }));
    const std::vector<std::string> tasks(log->calls.begin() + static_cast<long>(wired.size()), log->calls.end());
    EXPECT_EQ(tasks, (std::vector<std::string>{"lastScan.load", "schedule.apply", "helper.reconcile",
                                               "helper.publishStatus"}));

    // The first pair of parentheses fetches the action that bootstrapping installed and the second
    // runs it, which proves that a notification's clean action reaches the menu model.
    services.notifications->cleanAction()();
    EXPECT_EQ(log->calls.back(), "menu.cleanFromNotification");
}

TEST_F(BootstrapperTest, TheQuitGuardAsksTheStoreWhetherACleanupRuns) {
    auto bootstrapper = make(application);
    bootstrapper.bootstrapOnce();
    // A reference to the shared probe, which by now is the function that bootstrapping put there.
    const auto& probe = CleaningQuitGuard::isCleaningActive();
    EXPECT_FALSE(probe());
    store->setIsDeleting(true);
    EXPECT_TRUE(probe());
    store->setIsDeleting(false);
    // The store is destroyed while the probe is still installed, so the probe has to notice that
    // it is gone instead of reaching into it.
    store.reset();
    EXPECT_FALSE(probe()) << "a store that is gone runs no cleanup";
}

TEST_F(BootstrapperTest, RunsOnceAlsoAfterAnEarlyReturnUnderATestHost) {
    auto underTest = make(testHost);
    underTest.bootstrapOnce();
    underTest.bootstrapOnce();
    // The early return still counts as bootstrapped, although the factory was not asked for a
    // wiring.
    EXPECT_TRUE(underTest.hasBootstrapped());
    EXPECT_EQ(wiringsBuilt, 0);
    // False is the wanted result: the wait has to end without a single logged call.
    EXPECT_FALSE(processUntil([&] { return !log->calls.empty(); }));

    // The once-only state belongs to the bootstrapper object, so a new one still does its wiring
    // after the other has finished.
    auto live = make(application);
    live.bootstrapOnce();
    live.bootstrapOnce();
    EXPECT_EQ(wiringsBuilt, 1);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "menu.attach(scans)"), 1);
}

TEST_F(BootstrapperTest, AWindowlessReviewLaunchLeavesTheMenuLaunchScanPending) {
    defaults->set("hasCompletedOnboarding", true);
    // Set as a launch argument, so it applies to this launch without being stored. Together with
    // finished onboarding it makes the launch windowless, and the menu model is then attached as
    // pending instead of with scans.
    defaults->setArgumentDomain({{"removedApps.launchedForReview", true}});
    auto bootstrapper = make(application);
    bootstrapper.bootstrapOnce();
    EXPECT_EQ(log->calls.front(), "menu.attach(pending)");
    EXPECT_TRUE(menuModel.isLaunchScanPending());
}

TEST_F(BootstrapperTest, ReconcilesTheLedgerWithOrWithoutFirstSeenKeys) {
    store->setTotalMovedToTrashBytes(4096);
    // The bootstrapper is a temporary that is gone after this statement. The record is there
    // regardless, because the ledger is reconciled before bootstrapOnce returns.
    make(application).bootstrapOnce();
    ASSERT_TRUE(reconciled);
    EXPECT_EQ(reconciled->lifetimeMovedBytes, 4096);
    EXPECT_FALSE(reconciled->firstSeenAt);
    EXPECT_FALSE(reconciled->firstSeenVersion);
    EXPECT_EQ(reconciled->now, now);

    defaults->setDate("install.firstSeenAt", now - std::chrono::hours(48));
    defaults->set("install.firstSeenVersion", "0.9");
    // Cleared so that the checks below cannot pass on the record left by the first run.
    reconciled.reset();
    make(application).bootstrapOnce();
    ASSERT_TRUE(reconciled);
    EXPECT_EQ(reconciled->firstSeenAt, now - std::chrono::hours(48));
    EXPECT_EQ(reconciled->firstSeenVersion, "0.9");
}
