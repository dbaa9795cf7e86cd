/*
 * Leads the user from the welcome through the first scan and its results, by way of the
 * look-deeper step where access is lacking, and out to the home view. The scan and its reveal run
 * side by side, and the results step follows once both have ended and a minimum time has passed. A
 * cleanup freezes the shown figures, and the store's session signal then creates the celebration
 * whose done button continues the flow. Steps change through advance, except when setStore resumes
 * a saved one. Delayed and suspended work holds a QPointer to the model, because the model may go
 * first.
 */
#include "Views/Onboarding/OnboardingFlowModel.h"

#include <QMetaObject>
#include <QVariantMap>
#include <algorithm>

#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/SizeComparisonCatalog.h"
#include "Utilities/State/QtText.h"
#include "Views/Celebration/CelebrationServices.h"

namespace vantorel::Onboarding {

namespace {

// The first three keys carry the look-deeper step over a relaunch: rememberLookDeeperForRelaunch
// writes them, setStore reads them and exitAfterLookDeeper clears them.
constexpr const char* pendingDeeperScanKey = "onboarding.pendingDeeperScan";
constexpr const char* lookDeeperExitKey = "onboarding.lookDeeperExit";
constexpr const char* didCleanBeforeLookDeeperKey = "onboarding.didCleanBeforeLookDeeper";
constexpr const char* pendingCelebrationKey = "onboarding.pendingCelebration";
// How long a leaving overlay keeps its controller while it fades.
constexpr double onboardingOverlayLingerSeconds = 0.4;

// The guarded pointer is taken by value, so the coroutine frame has its own copy. A null store
// ends the task at once, which counts as a finished scan.
QCoro::Task<> onboardingStoreScan(QPointer<KestroStore> store) {
    if (!store) co_return;
    auto scan = store->scanAll();
    co_await std::move(scan);
}

const char* onboardingCategoryKindName(OnboardingResultsCategory::Kind kind) {
    switch (kind) {
    case OnboardingResultsCategory::Kind::appCaches:
        return "appCaches";
    case OnboardingResultsCategory::Kind::devArtifacts:
        return "devArtifacts";
    case OnboardingResultsCategory::Kind::browserCaches:
        return "browserCaches";
    case OnboardingResultsCategory::Kind::systemJunk:
        return "systemJunk";
    }
    // Reached for a value outside the enumerators; the category then has an empty kind.
    return "";
}

}  // namespace

OnboardingFlowModel::OnboardingFlowModel(QObject* parent)
    : QObject(parent), timers_(FlowTimers::live()), reveal_(this) {
    // The progress figure and the found-items label both come from the reveal, so its two signals
    // are passed on as one.
    connect(&reveal_, &OnboardingScanRevealController::simulatedProgressChanged, this,
            &OnboardingFlowModel::progressChanged);
    connect(reveal_.revealedItemsModel(), &OnboardingFindingsModel::countChanged, this,
            &OnboardingFlowModel::progressChanged);
}

OnboardingFlowModel::~OnboardingFlowModel() {
    *alive_ = false;
    if (pendingCompletion_) pendingCompletion_->cancel();
    if (pendingExit_) pendingExit_->cancel();
}

// The reveal gets the same timers, so its pace and the minimum scan time follow one clock. They
// must be set before the scan starts, because its start time is compared with a later reading.
void OnboardingFlowModel::setTimers(std::shared_ptr<FlowTimers> timers) {
    timers_ = timers;
    reveal_.setTimers(std::move(timers));
}

void OnboardingFlowModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Signals of the former store must not drive this flow any longer.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        const auto& defaults = *store_->defaults();
        if (defaults.boolean(pendingDeeperScanKey)) {
            // Set directly rather than through advance, which would write back the values just
            // being read.
            step_ = Step::lookDeeper;
            // A missing or unknown value falls back to the home exit.
            lookDeeperExit_ =
                defaults.stringValue(lookDeeperExitKey) == "review" ? LookDeeperExit::review : LookDeeperExit::home;
            didCleanBeforeLookDeeper_ = defaults.boolean(didCleanBeforeLookDeeperKey);
        }
        for (auto signal : {&KestroStore::isScanningAllChanged, &KestroStore::isEnrichingGeneralChanged,
                            &KestroStore::isEnrichingDeveloperChanged})
            connections_.push_back(connect(store_, signal, this, &OnboardingFlowModel::progressChanged));
        for (auto signal :
             {&KestroStore::cacheItemsChanged, &KestroStore::cacheItemsRevisionChanged, &KestroStore::devToolsChanged,
              &KestroStore::projectGroupsChanged, &KestroStore::devToolRepoStatusByPathChanged,
              &KestroStore::hasFullDiskAccessChanged, &KestroStore::interactiveSafeCleanupRemovedPathsChanged})
            connections_.push_back(connect(store_, signal, this, &OnboardingFlowModel::resultsChanged));
        // Over a large home the figures of a publication land later.
        connections_.push_back(
            connect(store_, &KestroStore::keptSafeCleanupReadsLanded, this, &OnboardingFlowModel::resultsChanged));
        // The session signal does more than refresh figures: it creates and retires the
        // celebration controller.
        connections_.push_back(connect(store_, &KestroStore::interactiveSafeCleanupSessionChanged, this,
                                       &OnboardingFlowModel::followSession));
    }
    emit storeChanged();
    emit stepChanged();
    emit resultsChanged();
}

void OnboardingFlowModel::setDiskStore(QObject* store) {
    if (diskStore_ == store) return;
    // The disk store and the hand-over share storeChanged with the store itself, so one signal
    // covers the three.
    diskStore_ = store;
    emit storeChanged();
}

void OnboardingFlowModel::setHandOver(OnboardingHandOver* handOver) {
    if (handOver_ == handOver) return;
    handOver_ = handOver;
    emit storeChanged();
}

void OnboardingFlowModel::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

QString OnboardingFlowModel::stepName() const {
    switch (step_) {
    case Step::welcome:
        return QStringLiteral("welcome");
    case Step::firstScan:
        return QStringLiteral("firstScan");
    case Step::results:
        return QStringLiteral("results");
    case Step::lookDeeper:
        return QStringLiteral("lookDeeper");
    }
    return {};
}

QString OnboardingFlowModel::lookDeeperExitName() const {
    return lookDeeperExit_ == LookDeeperExit::review ? QStringLiteral("review") : QStringLiteral("home");
}

// ---- Steps -------------------------------------------------------------------------

void OnboardingFlowModel::advance(Step step) {
    // Saved before the step shows, so quitting on that step can be resumed. Callers must therefore
    // set lookDeeperExit_ and didCleanBeforeLookDeeper_ before they advance here.
    if (step == Step::lookDeeper) rememberLookDeeperForRelaunch();
    step_ = step;
    emit stepChanged();
}

void OnboardingFlowModel::rememberLookDeeperForRelaunch() {
    if (!store_) return;
    auto& defaults = *store_->defaults();
    defaults.set(lookDeeperExitKey, lookDeeperExitName().toStdString());
    defaults.set(didCleanBeforeLookDeeperKey, didCleanBeforeLookDeeper_);
    // The flag comes last because it is what makes setStore read the two values above.
    defaults.set(pendingDeeperScanKey, true);
}

void OnboardingFlowModel::getStarted() {
    // A second press, after the step has moved on, does nothing.
    if (step_ != Step::welcome) return;
    advance(Step::firstScan);
}

// ---- First scan ---------------------------------------------------------------------

double OnboardingFlowModel::combinedProgress(double simulatedProgress, bool busy) {
    // At a simulated 0.5 a busy store gives 0.2275 + 0.325 = 0.5525 and an idle one 0.35 + 0.325 =
    // 0.675. While busy the two arguments of max meet at 0.65; above that the simulated value
    // leads, so 0.9 stays 0.9.
    const double base = busy ? 0.35 * 0.65 : 0.35;
    return std::min(1.0, std::max(simulatedProgress, base + 0.65 * simulatedProgress));
}

// Enrichment counts as work too, so the reveal goes on after the scan itself has ended.
bool OnboardingFlowModel::isStoreBusy() const {
    return store_ && (store_->isScanningAll() || store_->isEnrichingGeneral() || store_->isEnrichingDeveloper());
}

double OnboardingFlowModel::combinedProgress() const {
    return combinedProgress(reveal_.simulatedProgress(), isStoreBusy());
}

QString OnboardingFlowModel::itemsFoundLabel() const {
    return qtText(formatLocalized("Items found, %lld", {static_cast<long long>(reveal_.revealedItems().size())}));
}

void OnboardingFlowModel::firstScanAppeared() {
    // scanStarted_ keeps a repeated appearance of the view from starting a second scan.
    if (scanStarted_ || step_ != Step::firstScan) return;
    scanStarted_ = true;
    scanBeganAt_ = timers_->now();
    QPointer<OnboardingFlowModel> self(this);
    reveal_.startReveal(
        [self]() -> std::shared_ptr<const std::vector<OnboardingScanFinding>> {
            // The reveal can still poll after the store has gone; it then gets a null list.
            if (!self || !self->store_) return nullptr;
            return self->store_->onboardingScanFindingsForReveal(findingsPerPoll);
        },
        // The results read the kept figures: the reveal ends only once they
        // answer for the lists as they are.
        [self] {
            return self && self->reveal_.sourceScanFinished() && !self->isStoreBusy() &&
                   (!self->store_ || self->store_->areKeptSafeCleanupReadsCurrent());
        },
        [self] {
            if (self) self->finishOnboardingScan();
        });
    // After the reveal's start, which clears the finished flag: a scan that
    // ends at once must still count.
    runFirstScan();  // runs on by itself
}

void OnboardingFlowModel::firstScanDisappeared() {
    // Only the reveal stops; the store's scan goes on.
    reveal_.cancel();
    if (pendingCompletion_) pendingCompletion_->cancel();
    pendingCompletion_.reset();
}

QCoro::Task<> OnboardingFlowModel::runFirstScan() {
    QPointer<OnboardingFlowModel> self(this);
    // scanAll_, when set, takes the place of the store's scan.
    auto scan = scanAll_ ? scanAll_() : onboardingStoreScan(store_);
    co_await std::move(scan);
    // The model may have been destroyed while the scan was suspended, so members are reached
    // through the guarded pointer from here on.
    if (self) self->reveal_.markSourceScanFinished();
}

void OnboardingFlowModel::finishOnboardingScan() {
    // Never sooner than two seconds after the scan began, so an empty scan
    // does not flash past.
    const double wait = std::max(0.0, minimumScanSeconds - (timers_->now() - scanBeganAt_));
    QPointer<OnboardingFlowModel> self(this);
    pendingCompletion_ = timers_->after(wait, [self] {
        // Checked when the timer fires, since the step may have changed during the wait;
        // firstScanCompleted_ lets the move to the results happen once.
        if (!self || !self->scanStarted_ || self->firstScanCompleted_ || self->step_ != Step::firstScan) return;
        self->pendingCompletion_.reset();
        self->firstScanCompleted_ = true;
        self->advance(Step::results);
    });
}

// ---- Results ------------------------------------------------------------------------

OnboardingResultsSnapshot OnboardingFlowModel::shownSnapshot() const {
    // A frozen snapshot wins over the store's live figures, so the total does not shrink while the
    // cleanup removes what it counts.
    if (resultsSnapshot_) return *resultsSnapshot_;
    if (!store_) return {};
    return store_->onboardingResultsSnapshotForResults();
}

QString OnboardingFlowModel::primaryTitle() const {
    if (isResultsCleaning_) return qtText(localized("Moving to Trash..."));
    const auto total = shownSnapshot().totalBytes;
    // The same limit as in startResultsCleanup, so the button reads "Continue" exactly where a
    // press would move nothing for want of bytes.
    if (total < 1) return qtText(localized("Continue"));
    return qtText(formatLocalized("Move %@ to Trash", {formatBytes(total)}));
}

QString OnboardingFlowModel::resultsTotalText() const {
    return qtText(formatBytes(std::max<std::int64_t>(0, shownSnapshot().totalBytes)));
}

QString OnboardingFlowModel::resultsTotalAccessibleName() const {
    return qtText(formatLocalized("%@ ready to clean", {resultsTotalText().toStdString()}));
}

QVariantList OnboardingFlowModel::resultsComparisonItems() const {
    QVariantList list;
    const auto items = OnboardingSizeComparison::items(shownSnapshot().totalBytes);
    // No comparison for this total gives an empty list.
    if (!items) return list;
    for (const auto& item : *items)
        list.append(QVariantMap{{QStringLiteral("id"), qtText(item.id())},
                                {QStringLiteral("symbol"), qtText(item.symbol)},
                                {QStringLiteral("displayLabel"), qtText(item.displayLabel)}});
    return list;
}

QVariantList OnboardingFlowModel::resultsCategories() const {
    QVariantList list;
    // The loop binds to a member of the returned snapshot, which keeps that temporary alive until
    // the loop ends.
    for (const auto& category : shownSnapshot().categories)
        list.append(
            QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(onboardingCategoryKindName(category.kind))},
                        {QStringLiteral("symbol"), qtText(std::string(category.symbol()))},
                        {QStringLiteral("title"), qtText(category.title())},
                        {QStringLiteral("size"), qtText(formatBytes(category.bytes))}});
    return list;
}

void OnboardingFlowModel::setIsResultsCleaning(bool cleaning) {
    if (isResultsCleaning_ == cleaning) return;
    isResultsCleaning_ = cleaning;
    emit cleaningChanged();
    // The main button's title depends on the cleaning flag as well, so the results are announced
    // along with it.
    emit resultsChanged();
}

void OnboardingFlowModel::startResultsCleanup() {
    if (isResultsCleaning_ || !store_ || step_ != Step::results) return;
    // The user acts on the figures shown, which over a large home may be
    // those of a publication ago: what moves must be what they said, and
    // for the lists as they are now. Figures that turn out to have changed
    // are shown, and nothing moves until the user presses again.
    const auto shown = shownSnapshot();
    auto candidates = store_->keptSafeCleanupCandidates();
    auto snapshot = store_->onboardingResultsSnapshot();
    if (snapshot != shown) {
        emit resultsChanged();
        return;
    }
    // "Continue" below one byte must not move anything to the Trash: it
    // goes on as if nothing had been found.
    if (candidates.empty() || snapshot.totalBytes < 1) {
        // With access there is nothing more to look for and the flow leaves for home. Without it
        // the look-deeper step comes next, and didCleanBeforeLookDeeper_ is left as it was because
        // nothing has been moved.
        if (store_->hasFullDiskAccess()) {
            clearCleanupPresentationState();
            beginExitToHome();
        } else {
            lookDeeperExit_ = LookDeeperExit::home;
            advance(Step::lookDeeper);
        }
        return;
    }
    // Frozen before the flag is set, because setting the flag makes the view read the figures
    // again.
    resultsSnapshot_ = std::move(snapshot);
    // Raised before the cleanup is started: followSession creates a celebration just while this
    // flag is set, and the session may be announced during the call below.
    setIsResultsCleaning(true);
    auto run = safeCleanup_ ? safeCleanup_(candidates, reduceMotion_)
                            : store_->cleanSafeItems(std::move(candidates), reduceMotion_, false);
    // No run means nothing was started. The snapshot goes first, so the signals sent by the flag
    // already show live figures.
    if (!run) {
        resultsSnapshot_.reset();
        setIsResultsCleaning(false);
        return;
    }
    runResultsCleanup(std::move(*run));  // runs on by itself
}

QCoro::Task<> OnboardingFlowModel::runResultsCleanup(QCoro::Task<ScheduledCleaningSummary> cleanup) {
    QPointer<OnboardingFlowModel> self(this);
    // The returned summary is not used; the store's error message decides below. Success leaves
    // the cleaning flag and the snapshot in place, and completeResultsCleanupCelebration takes
    // over from there.
    co_await std::move(cleanup);
    if (!self || !self->store_) co_return;
    // The store has ended the session already: finished, or cancelled with
    // its error for the window's alert.
    if (self->store_->errorMessage()) {
        self->resultsSnapshot_.reset();
        self->setIsResultsCleaning(false);
    }
}

void OnboardingFlowModel::followSession() {
    const auto session = store_ ? store_->interactiveSafeCleanupSession() : nullptr;
    // A repeated signal for the same session must not build a second controller.
    if (session == followedSession_) return;
    followedSession_ = session;
    if (celebration_) {
        // The leaving overlay keeps its controller while it fades.
        QPointer<CelebrationController> leaving = celebration_;
        celebration_ = nullptr;
        timers_->after(onboardingOverlayLingerSeconds, [leaving] {
            if (leaving) leaving->deleteLater();
        });
    }
    // A session that was not started from the results step gets no celebration here, though the
    // previous controller has been retired all the same.
    if (session && isResultsCleaning_ && step_ == Step::results) {
        // The title matches where the button leads: with access the flow ends, without it the
        // look-deeper step follows.
        const QString doneTitle = qtText(localized(store_->hasFullDiskAccess() ? "Done" : "Continue"));
        if (controllerFactory_) {
            celebration_ = controllerFactory_(session, doneTitle, this);
        } else {
            CelebrationController::Options options;
            options.doneTitle = doneTitle;
            options.allowsSupportNudge = false;
            // Passed as a function, so a later change of the setting still reaches the running
            // celebration; a destroyed model reads as false.
            options.reduceMotion = [self = QPointer<OnboardingFlowModel>(this)] { return self && self->reduceMotion_; };
            celebration_ = new CelebrationController(session, std::move(options), storeCelebrationServices(*store_),
                                                     systemCelebrationTimeline(), this);
        }
        // A factory may return null, and then there is nothing to connect.
        if (celebration_)
            connect(celebration_.data(), &CelebrationController::doneRequested, this,
                    &OnboardingFlowModel::completeResultsCleanupCelebration);
    }
    emit celebrationChanged();
}

void OnboardingFlowModel::completeResultsCleanupCelebration() {
    if (!store_) return;
    setIsResultsCleaning(false);
    if (store_->hasFullDiskAccess()) {
        clearCleanupPresentationState();
        // The overlay stays up while the flow fades; the exit dismisses it.
        beginExitToHome();
        return;
    }
    // Both fields are set before advance, which saves them for a relaunch.
    lookDeeperExit_ = LookDeeperExit::home;
    didCleanBeforeLookDeeper_ = true;
    clearCleanupPresentationState();
    store_->dismissInteractiveSafeCleanupCelebration();
    advance(Step::lookDeeper);
}

// ---- Exits --------------------------------------------------------------------------

void OnboardingFlowModel::exitToReviewPath() {
    if (isResultsCleaning_ || !store_) return;
    // Recorded before the branch, because both ways use it: exitAfterLookDeeper reads it, and
    // advance stores it.
    lookDeeperExit_ = LookDeeperExit::review;
    if (store_->hasFullDiskAccess())
        exitAfterLookDeeper();
    else
        advance(Step::lookDeeper);
}

void OnboardingFlowModel::exitAfterLookDeeper() {
    if (!store_) return;
    auto& defaults = *store_->defaults();
    // From here on a relaunch no longer returns to the look-deeper step.
    defaults.set(pendingDeeperScanKey, false);
    defaults.remove(lookDeeperExitKey);
    defaults.remove(didCleanBeforeLookDeeperKey);
    if (lookDeeperExit_ == LookDeeperExit::review) {
        // The review exit leaves a celebration pending and opens the app caches tab with its
        // filter on "all". The home exit clears that pending state instead.
        defaults.set(pendingCelebrationKey, true);
        defaults.set("filter.appCaches", "all");
        store_->setSelectedTab(KestroStore::Tab::appCaches);
    } else {
        clearCleanupPresentationState();
    }
    beginExitToHome();
}

// Drops what a finished cleanup left for later display: the pending flag, the moved byte count and
// the last report. Without this they would still be set after the exit to home.
void OnboardingFlowModel::clearCleanupPresentationState() {
    if (!store_) return;
    store_->defaults()->set(pendingCelebrationKey, false);
    store_->setOnboardingCelebrationMovedToTrashBytes(std::nullopt);
    store_->setLastDeletionReport(std::nullopt);
}

void OnboardingFlowModel::beginExitToHome() {
    // The fade is shown through the hand-over's exiting flag, so without a hand-over, or with
    // reduced motion, the exit completes at once.
    if (reduceMotion_ || !handOver_) {
        completeExitToHome();
        return;
    }
    handOver_->setIsExitingToHome(true);
    QPointer<OnboardingFlowModel> self(this);
    // A repeated exit restarts the delay, so a single completion stays pending.
    if (pendingExit_) pendingExit_->cancel();
    pendingExit_ = timers_->after(exitSeconds, [self] {
        if (!self) return;
        self->pendingExit_.reset();
        // An exit completed or abandoned meanwhile is left as it is.
        if (self->handOver_ && self->handOver_->isExitingToHome() && !self->handOver_->hasCompletedOnboarding())
            self->completeExitToHome();
    });
}

void OnboardingFlowModel::completeExitToHome() {
    // Up to now the overlay has covered the fading flow; it is dismissed before the completion is
    // announced.
    if (store_) store_->dismissInteractiveSafeCleanupCelebration();
    if (handOver_) {
        // Completion is set before the exiting flag falls, so an observer does not meet a moment
        // in which the flow is neither leaving nor complete.
        handOver_->completeOnboarding();
        handOver_->setIsExitingToHome(false);
    } else if (store_) {
        // With no hand-over to record it, the completion is written straight to the defaults.
        store_->defaults()->set("hasCompletedOnboarding", true);
    }
    // The disk store is held as a plain QObject, so refresh is called by name. It must be a slot
    // or invokable method that takes one bool.
    if (diskStore_) QMetaObject::invokeMethod(diskStore_.data(), "refresh", Q_ARG(bool, false));
}

}  // namespace vantorel::Onboarding
