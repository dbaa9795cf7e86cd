/*
 * Checks the conditions that decide whether a cleanup, a review or the self-uninstall may begin.
 * The table tests put a fresh store into one state through its setters and read the gate methods,
 * so each row shows the effect of that state alone. The self-uninstall tests replace the model
 * with one whose load stays suspended until a signal, which lets them look at the store between
 * the request and its result.
 */
#include "StoreFixture.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "Services/Deletion/State/DeletionSession.h"
#include "Utilities/State/NextEmission.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class Gates : public StoreTest {};

// Gives a session that is still cleaning, or one whose run has been completed; the gates treat the
// two differently.
std::shared_ptr<DeletionSession> session(bool finished) {
    auto live = std::make_shared<DeletionSession>(100, 1, Date{});
    if (finished) live->completeRun(100, 1.0, {}, 1, 0);
    return live;
}

// A self-uninstall model whose load waits until the test releases it.
class HeldSelfUninstaller final : public SelfUninstaller {
    Q_OBJECT
public:
    // The counter belongs to the test and is held by reference, so it can still be read after the
    // store has dropped the model. It has to outlive the model.
    explicit HeldSelfUninstaller(int& loads) : SelfUninstaller({}, nullptr, {}), loads_(loads) {}
    QCoro::Task<> load() override {
        // Counted before the wait, so a test sees that a load has begun while it is still held.
        ++loads_;
        // A signal is not kept for later listeners, so released has to be emitted after the load
        // has reached this wait.
        co_await nextEmission(this, &HeldSelfUninstaller::released);
    }
signals:
    void released();

private:
    int& loads_;
};

// Handles the events that are pending now and returns; it does not wait for later ones.
void runEvents() {
    QCoreApplication::processEvents();
}

}  // namespace

TEST_F(Gates, OnlyOneCleanupClaimsTheSlot) {
    auto store = makeStore();
    EXPECT_TRUE(store->claimConfirmedCleanOrExplain());
    // A successful claim does not set the deleting flag; that is a separate step, done by hand
    // below.
    EXPECT_FALSE(store->isDeleting());
    EXPECT_EQ(store->errorMessage(), std::nullopt);

    store->setIsDeleting(true);
    EXPECT_FALSE(store->claimConfirmedCleanOrExplain());
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
    EXPECT_TRUE(store->isDeleting());
}

// A scheduled clean gives way to open sheets and unfinished sessions, while a manual one is
// refused only by a running removal or by the application removing itself. An error alert or a
// finished session blocks neither.
TEST_F(Gates, SafeCleanTriggersAgainstWhatIsOnScreen) {
    struct Case {
        const char* state;
        std::function<void(KestroStore&)> enter;
        bool scheduled;
        bool manual;
    };
    const Case cases[] = {
        {"nothing", [](KestroStore&) {}, true, true},
        {"deletion sheet", [](KestroStore& s) { s.setShowDeletionSheet(true); }, false, true},
        {"uninstall plan", [](KestroStore& s) { s.setUninstallPlan(UninstallPlan{}); }, false, true},
        {"git friction", [](KestroStore& s) { s.setShowUncommittedGitFriction(true); }, false, true},
        {"removal running", [](KestroStore& s) { s.setIsDeleting(true); }, false, false},
        {"removing itself", [](KestroStore& s) { s.setIsUninstallingKestro(true); }, false, false},
        {"error alert", [](KestroStore& s) { s.setErrorMessage("Failed"); }, true, true},
        {"manual session cleaning", [](KestroStore& s) { s.setManualDeletionSession(session(false)); }, false, true},
        {"manual session finished", [](KestroStore& s) { s.setManualDeletionSession(session(true)); }, true, true},
    };
    for (const auto& c : cases) {
        auto store = makeStore();
        c.enter(*store);
        EXPECT_EQ(store->mayStartSafeClean(CleanupTrigger::scheduled), c.scheduled) << c.state;
        EXPECT_EQ(store->mayStartSafeClean(CleanupTrigger::manual), c.manual) << c.state;
    }
}

// The three answers are independent columns: a finished session is showing without being under
// review, look deeper counts only as a sheet, and the leftover review sets all three.
TEST_F(Gates, ShowingCountsWhatStaysOnScreenAndSheetsCountOnlySheets) {
    struct Case {
        const char* state;
        std::function<void(KestroStore&)> enter;
        bool reviewing;
        bool showing;
        bool anotherSheet;
    };
    const Case cases[] = {
        {"error alert", [](KestroStore& s) { s.setErrorMessage("Failed"); }, false, true, false},
        {"finished session", [](KestroStore& s) { s.setManualDeletionSession(session(true)); }, false, true, false},
        {"celebration", [](KestroStore& s) { s.setOnboardingCelebrationMovedToTrashBytes(10); }, false, true, false},
        {"preparing self-uninstall", [](KestroStore& s) { s.setIsPreparingSelfUninstall(true); }, false, true, false},
        {"look deeper", [](KestroStore& s) { s.setIsLookDeeperPresented(true); }, false, false, true},
        {"download result", [](KestroStore& s) { s.setRemoveDownloadResult(RemoveDownloadResult{}); }, false, false,
         true},
        {"building plan", [](KestroStore& s) { s.setIsBuildingUninstallPlan(true); }, true, true, false},
        {"high-risk confirm", [](KestroStore& s) { s.setShowHighRiskDeletionSecondConfirm(true); }, true, true, false},
        {"leftover review", [](KestroStore& s) { s.setRemovedAppLeftoverPlan(RemovedAppLeftoverPlan{}); }, true, true,
         true},
    };
    for (const auto& c : cases) {
        // A new store for each row keeps the state of one case from adding to the next.
        auto store = makeStore();
        c.enter(*store);
        EXPECT_EQ(store->isReviewingOrCleaning(), c.reviewing) << c.state;
        EXPECT_EQ(store->isShowingReviewOrCleaning(), c.showing) << c.state;
        EXPECT_EQ(store->isAnotherSheetOpen(), c.anotherSheet) << c.state;
    }
}

TEST_F(Gates, OverviewSafeCleanupCountsUntilItReportsItsBytes) {
    auto store = makeStore();
    QSignalSpy gates(store.get(), &KestroStore::gatesChanged);
    store->setInteractiveSafeCleanupTargetPaths({"/tmp/a"});
    EXPECT_TRUE(store->isInteractiveSafeCleanupInProgress());
    EXPECT_TRUE(store->isReviewingOrCleaning());
    // Zero bytes is still a report: what ends the cleanup is that a figure is present, not its
    // size.
    store->setInteractiveSafeCleanupMovedToTrashBytes(0);
    EXPECT_FALSE(store->isInteractiveSafeCleanupInProgress());
    // One signal for the target paths and one for the reported bytes.
    EXPECT_EQ(gates.count(), 2);
}

TEST_F(Gates, TwoQuickSelfUninstallRequestsLoadOneModel) {
    int built = 0;
    int loads = 0;
    // Does not own the model; it is usable only as long as something else keeps the model alive.
    HeldSelfUninstaller* last = nullptr;
    auto dependencies = this->dependencies();
    dependencies.makeSelfUninstaller = [&](KestroStore&) {
        ++built;
        auto model = std::make_shared<HeldSelfUninstaller>(loads);
        last = model.get();
        return model;
    };
    auto store = makeStore(std::move(dependencies));

    store->presentSelfUninstall();
    // The second request comes before any event is handled, so it has to find the first one
    // already under way and build nothing.
    store->presentSelfUninstall();
    runEvents();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(store->isPreparingSelfUninstall());
    EXPECT_TRUE(store->isShowingReviewOrCleaning());

    emit last->released();
    // Lets the suspended load resume, after which the store clears the preparing flag and
    // publishes the model.
    runEvents();
    EXPECT_FALSE(store->isPreparingSelfUninstall());
    EXPECT_EQ(store->selfUninstall().get(), last);
}

TEST_F(Gates, SelfUninstallYieldsToOtherSheets) {
    int loads = 0;
    HeldSelfUninstaller* last = nullptr;
    auto dependencies = this->dependencies();
    dependencies.makeSelfUninstaller = [&](KestroStore&) {
        auto model = std::make_shared<HeldSelfUninstaller>(loads);
        last = model.get();
        return model;
    };
    auto store = makeStore(std::move(dependencies));

    store->setUninstallPlan(UninstallPlan{});
    store->presentSelfUninstall();
    // With a plan on screen the request is turned down at once, before any load begins, and is not
    // kept for later.
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(store->isPreparingSelfUninstall());

    // A sheet that opens while the model loads wins; the model is dropped.
    store->setUninstallPlan(std::nullopt);
    store->presentSelfUninstall();
    store->setShowDeletionSheet(true);
    // No events have run since the request, so the model was built and its load reached the wait
    // within presentSelfUninstall itself.
    emit last->released();
    runEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(store->isPreparingSelfUninstall());
    EXPECT_EQ(store->selfUninstall(), nullptr);
}

#include "GatesTest.moc"
