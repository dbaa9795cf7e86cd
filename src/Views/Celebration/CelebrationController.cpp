/*
 * Turns one deletion session into the state an overlay shows: live progress, a timed completion
 * sequence, failures with their retries, and a support nudge. While the session runs its byte
 * count is mirrored; its change to complete starts the sequence once, stepwise or in reduced form.
 * A visible change records its duration with animate, sets the fields and then announces them, an
 * order new steps need to keep. Retries run as coroutines that return through a weak pointer to
 * raise the figure or mark what stayed the same. Texts, names and rows for the views are derived
 * on demand from the session and these fields.
 */
#include "Views/Celebration/CelebrationController.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Theme/Appearance.h"
#include "Theme/MotionCurves.h"
#include "Utilities/Formatting.h"
#include "Utilities/SizeComparisonCatalog.h"
#include "Utilities/TimeTagline.h"
#include "Utilities/State/QtText.h"

namespace vantorel {

namespace {

using namespace Celebration;

// Rounds to the nearest millisecond instead of cutting off: 0.2996 seconds is 299.6 and gives 300.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

// The checkmark's spring: quick, with a little overshoot.
constexpr theme::Spring checkmarkSpring{0.35, 0.7};

}  // namespace

// retryFailedIDs_ is filled from options_ and not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so options_ has to be declared
// before it.
CelebrationController::CelebrationController(std::shared_ptr<DeletionSession> session, Options options,
                                             std::shared_ptr<CelebrationServices> services,
                                             std::shared_ptr<CelebrationTimeline> timeline, QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      options_(std::move(options)),
      services_(std::move(services)),
      timeline_(std::move(timeline)),
      retryFailedIDs_(options_.retryFailedIDs) {
    // A session that was complete before the overlay and is not a live run opens in its end state,
    // without a sequence. A live run that is already complete is left to handleAppear, which
    // starts the sequence.
    const bool finished = session_->phase() == DeletionSession::Phase::complete && !session_->isLiveRun();
    if (finished) {
        checkmarkScale_ = 1;
        checkmarkVisible_ = true;
        subtitleShowsComplete_ = true;
        completionLinesVisible_ = true;
        footerVisible_ = true;
        progressGroupVisible_ = false;
        confettiArmed_ = true;
        displayedBytes_ = session_->finalBytesMovedToTrash();
        displayedFraction_ = 1;
        showsTimeTagline_ = vantorel::showsFigure(outcome());
        completionHeaderShown_ = true;
        headerAnchoredToTop_ = wantsHeaderAtTop(true, session_->removedCount(), session_->failedItems());
        // The flash needs both an outcome with a figure and a time below fastCleanSeconds;
        // otherwise the token starts at 0.
        boltFlashToken_ = showsTimeTagline_ && session_->elapsedSeconds() < fastCleanSeconds ? 1 : 0;
    }
    // A first value in case the session completes before appear is called; the count-up length is
    // worked out from it.
    appearedAt_ = timeline_->secondsNow();
    // The baseline for helperStatusChanged. A helper that is already on must not look as if it had
    // just been switched on, which would start retries nobody asked for.
    helperWasEnabled_ = services_->helper().isEnabled();

    DeletionSession* observed = session_.get();
    connect(observed, &DeletionSession::phaseChanged, this, [this] {
        if (isComplete()) beginCompletionSequence();
        changed();
    });
    // Goes through mirrorLiveProgress, which ignores byte changes once completion has begun.
    connect(observed, &DeletionSession::bytesMovedToTrashChanged, this,
            [this] { mirrorLiveProgress(session_->bytesMovedToTrash()); });
    // Until the footer is visible the sequence still owns the header, so an earlier failure change
    // only refreshes the views. The end of the sequence picks up the outcome as it is by then.
    connect(observed, &DeletionSession::failedItemsChanged, this, [this] {
        if (isComplete() && footerVisible_) reconcileHeaderWithOutcome();
        changed();
    });
    // These values are read from the session on demand, so passing the change on is enough.
    for (auto signal : {&DeletionSession::currentItemNameChanged, &DeletionSession::notesChanged,
                        &DeletionSession::trashOwnershipWarningChanged, &DeletionSession::resultChanged})
        connect(observed, signal, this, &CelebrationController::stateChanged);

    PrivilegedHelperPreferenceStore* helper = &services_->helper();
    connect(helper, &PrivilegedHelperPreferenceStore::statusChanged, this, &CelebrationController::helperStatusChanged);
    connect(helper, &PrivilegedHelperPreferenceStore::isUnresponsiveChanged, this,
            &CelebrationController::stateChanged);
    // The helper can be approved or switched outside this application, so its status is read again
    // when the application becomes active. Without a GUI application object the connection is left
    // out.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) refreshHelperStatus();
        });
}

CelebrationController::~CelebrationController() = default;

// An override in the options wins over the shared appearance. It is asked at each call, so a
// setting changed during the sequence affects the eased steps that follow.
bool CelebrationController::reduceMotion() const {
    if (options_.reduceMotion) return options_.reduceMotion();
    return theme::Appearance::shared().reduceMotion();
}

// Derived from checkmarkSpring, so a changed spring brings its own duration along.
int CelebrationController::checkmarkSpringMilliseconds() {
    return milliseconds(theme::springSettleDuration(checkmarkSpring));
}

// ---- Lifecycle --------------------------------------------------------------

void CelebrationController::appear() {
    handleAppear();
    refreshHelperStatus();
}

void CelebrationController::disappear() {
    // Sets only the flag; a waiting step tests it when its time comes. didBeginCompletion_ stays
    // set, so appearing again does not start the sequence over.
    sequenceCancelled_ = true;
}

void CelebrationController::handleAppear() {
    appearedAt_ = timeline_->secondsNow();
    // While the session is still running, only the time of appearance is noted; phaseChanged
    // starts the sequence later.
    if (!isComplete()) return;
    if (session_->isLiveRun()) {
        beginCompletionSequence();
        return;
    }
    // An overlay opened on a finished session got its end state in the constructor, all but the
    // stroke of the checkmark, which is drawn now.
    animate("checkmarkStroke", eased(600));
    checkmarkProgress_ = 1;
    resolveSupportNudge();
    changed();
}

void CelebrationController::refreshHelperStatus() {
    services_->helper().refresh();
}

// Reacts to the change from off to on, not to being on: off to on retries, on to on does not. The
// old value is replaced before anything is announced, so a nested status signal cannot count the
// same change twice.
void CelebrationController::helperStatusChanged() {
    const bool enabled = services_->helper().isEnabled();
    const bool turnedOn = enabled && !helperWasEnabled_;
    helperWasEnabled_ = enabled;
    changed();
    if (turnedOn) retryAdministratorFailures();
}

void CelebrationController::mirrorLiveProgress(std::int64_t bytes) {
    // From completion on, the figure belongs to the sequence. A late byte signal would pull it
    // back from the final amount.
    if (isComplete() || didBeginCompletion_) return;
    animate("figure", eased(300));
    displayedBytes_ = bytes;
    displayedFraction_ = progressFraction(bytes, session_->totalBytes());
    changed();
}

// ---- Completion sequence ------------------------------------------------------

void CelebrationController::sequenceStep(double seconds, bool stopIfCancelled, std::function<void()> step) {
    // The flag is tested when the wait ends, not when the step is queued, so a disappear during
    // the wait still counts. Since steps queue their successors from inside, one stopped step ends
    // the rest of the chain.
    timeline_->after(seconds, this, [this, stopIfCancelled, step = std::move(step)] {
        if (stopIfCancelled && sequenceCancelled_) return;
        step();
    });
}

void CelebrationController::beginCompletionSequence() {
    // Both the phase signal and handleAppear can lead here, so the flag lets only the first call
    // through.
    if (didBeginCompletion_) return;
    didBeginCompletion_ = true;
    // A disappear from before completion must not stop the sequence that starts now.
    sequenceCancelled_ = false;
    if (reduceMotion())
        runSequenceReduced();
    else
        runSequenceWithMotion();
}

void CelebrationController::runSequenceWithMotion() {
    // Read once and captured, so the steps stay on one path even if a retry changes the outcome
    // meanwhile; reconcileHeaderWithOutcome makes up for such a change at the end.
    const bool figure = vantorel::showsFigure(outcome());
    showsTimeTagline_ = figure;
    // The length depends on how long the overlay has been up, and the first step waits for exactly
    // this time so the progress group leaves after the count has ended.
    const double countUp = countUpSeconds(timeline_->secondsNow() - appearedAt_);
    animate("figure", milliseconds(countUp));
    displayedBytes_ = session_->finalBytesMovedToTrash();
    displayedFraction_ = 1;
    changed();

    // With a figure, the waits after the count-up are 0.1, 0.15, 0.2 and 0.15 seconds, so the
    // footer comes 0.6 seconds after it. Without one they are 0.1 and 0.3, so it comes after 0.4.
    sequenceStep(countUp, true, [this, figure] {
        animate("progressGroup", 300);
        progressGroupVisible_ = false;
        changed();
        sequenceStep(0.1, true, [this, figure] {
            // Without a figure there is nothing to celebrate: checkmark, completion lines and
            // confetti are passed over and the outcome header comes next.
            if (!figure) {
                animate("header", 300);
                completionHeaderShown_ = true;
                changed();
                sequenceStep(0.3, true, [this] {
                    // Making the footer visible lets later failure changes reach the header. The
                    // reconcile right after it covers changes that arrived before that and were
                    // held back.
                    finishingChanges();
                    reconcileHeaderWithOutcome();
                });
                return;
            }
            showsTimeTagline_ = true;
            animate("subtitle", 300);
            subtitleShowsComplete_ = true;
            changed();
            sequenceStep(0.15, true, [this] {
                // Arming alone does not show confetti; showsConfetti also weighs the outcome, the
                // bytes moved and the motion setting.
                confettiArmed_ = true;
                animate("checkmark", checkmarkSpringMilliseconds());
                animate("checkmarkStroke", 600);
                checkmarkVisible_ = true;
                checkmarkScale_ = 1;
                checkmarkProgress_ = 1;
                changed();
                // The lines follow even when the overlay is going away: the
                // wait before them is not a point where the sequence stops.
                sequenceStep(0.2, false, [this] {
                    animate("completionLines", 300);
                    completionLinesVisible_ = true;
                    // Counted up instead of set, so a new flash shows as a changed value.
                    if (session_->elapsedSeconds() < fastCleanSeconds) ++boltFlashToken_;
                    changed();
                    sequenceStep(0.15, true, [this] {
                        finishingChanges();
                        reconcileHeaderWithOutcome();
                    });
                });
            });
        });
    });
}

void CelebrationController::runSequenceReduced() {
    showsTimeTagline_ = vantorel::showsFigure(outcome());
    // Parts that would count, draw or grow jump to their end with a duration of 0, while the parts
    // listed further down still fade over 350 ms. No timers are involved, so disappear has nothing
    // to stop here.
    for (const char* part : {"figure", "checkmarkStroke", "checkmark"}) animate(part, 0);
    displayedBytes_ = session_->finalBytesMovedToTrash();
    displayedFraction_ = 1;
    checkmarkProgress_ = 1;
    checkmarkScale_ = 1;
    confettiArmed_ = true;
    resolveSupportNudge();
    for (const char* part : {"progressGroup", "subtitle", "checkmarkFade", "completionLines", "header", "footer"})
        animate(part, 350);
    progressGroupVisible_ = false;
    subtitleShowsComplete_ = true;
    checkmarkVisible_ = true;
    completionLinesVisible_ = true;
    completionHeaderShown_ = true;
    headerAnchoredToTop_ = wantsHeaderAtTop(true, session_->removedCount(), session_->failedItems());
    footerVisible_ = true;
    if (showsTimeTagline_ && session_->elapsedSeconds() < fastCleanSeconds) ++boltFlashToken_;
    changed();
}

void CelebrationController::finishingChanges() {
    // Durations are recorded before resolveSupportNudge, which announces its own change; the nudge
    // would otherwise appear without its 300 ms.
    for (const char* part : {"header", "footer", "supportNudge"}) animate(part, 300);
    resolveSupportNudge();
    completionHeaderShown_ = true;
    headerAnchoredToTop_ = wantsHeaderAtTop(isComplete(), session_->removedCount(), session_->failedItems());
    footerVisible_ = true;
    changed();
}

void CelebrationController::reconcileHeaderWithOutcome() {
    // A retry can turn an outcome without a figure into one with a figure after the sequence took
    // the short path. The checkmark it passed over is then brought in here, once, as
    // checkmarkVisible_ stays set afterwards.
    if (vantorel::showsFigure(outcome()) && !checkmarkVisible_) {
        animate("checkmarkStroke", 0);
        animate("checkmark", 0);
        animate("subtitle", 0);
        showsTimeTagline_ = true;
        checkmarkProgress_ = 1;
        checkmarkScale_ = 1;
        subtitleShowsComplete_ = true;
        // Announced in between so scale, stroke and subtitle settle without animation while the
        // checkmark is still hidden. Setting its visibility in the same announcement would mix
        // those jumps with the fade that follows.
        changed();
        animate("checkmarkFade", eased(300));
        animate("completionLines", eased(300));
        checkmarkVisible_ = true;
        completionLinesVisible_ = true;
    }
    animate("header", eased(300));
    // Worked out again on each call, since a retry changes both the removed count and the failures
    // that decide the place.
    headerAnchoredToTop_ = wantsHeaderAtTop(isComplete(), session_->removedCount(), session_->failedItems());
    changed();
}

// ---- Retries ------------------------------------------------------------------

void CelebrationController::retryFailure(const QString& id) {
    // An id that is no longer among the session's failures, such as one from an outdated row,
    // starts nothing.
    if (const auto failure = failureWithID(id.toStdString())) retryItem(*failure);
}

void CelebrationController::retryItem(const CleanFailureItem& failure) {
    // Install leftovers are retried as a group, so a retry on one of them takes along all that
    // offer a retry. The false marks it as a plain retry, which may not rely on a helper that is
    // off.
    if (failure.isMacOSInstallLeftover()) {
        retryInstallLeftovers(retryableInstallLeftovers(), false);
        return;
    }
    // One retry at a time per failure; a second request while the first is running is dropped.
    if (retryingFailureIDs_.contains(failure.id)) return;
    // The mark of an earlier fruitless retry goes away while the new one runs, and comes back only
    // if this one changes nothing either.
    retryFailedIDs_.erase(failure.id);
    retryingFailureIDs_.insert(failure.id);
    changed();

    // The flow holds the store's answer, not the services: a retry that
    // never answers keeps nothing else alive.
    auto run = [](QPointer<CelebrationController> self, QCoro::Task<std::optional<std::int64_t>> retry,
                  CleanFailureItem failure) -> QCoro::Task<> {
        // What the coroutine needs is passed as parameters, which are kept in its frame. Captures
        // would live in the lambda object, which is gone once retryItem returns at the first
        // suspension.
        const auto freed = co_await std::move(retry);
        // The controller may have been destroyed during the wait; the QPointer is then null and no
        // member may be touched.
        if (!self) co_return;
        self->retryingFailureIDs_.erase(failure.id);
        // An answer of 0 bytes still counts as freed; only a missing answer leads to
        // noteRetryChangedNothing.
        if (freed)
            self->addFreedBytes(*freed);
        else
            self->noteRetryChangedNothing({failure});
        self->changed();
    };
    // The returned task is not kept: a QCoro task starts at once and runs on after its handle is
    // dropped.
    run(QPointer<CelebrationController>(this), services_->retryFailure(failure, session_), failure);
}

void CelebrationController::retryAllFailures() {
    // The loop walks a split made for this call, so retries that change the session's failures do
    // not disturb it.
    for (const auto& failure : failures().other)
        if (showsRetry(failure.reason)) retryItem(failure);
}

std::vector<CleanFailureItem> CelebrationController::retryableInstallLeftovers() const {
    std::vector<CleanFailureItem> group;
    for (const auto& failure : session_->failedItems())
        if (failure.isMacOSInstallLeftover() && showsRetry(failure.reason)) group.push_back(failure);
    return group;
}

void CelebrationController::retryInstallLeftovers(const std::vector<CleanFailureItem>& group, bool viaAdministrator) {
    if (group.empty()) return;
    // The group is answered as a whole, so one member already being retried holds back all of it.
    for (const auto& failure : group)
        if (retryingFailureIDs_.contains(failure.id)) return;
    for (const auto& failure : group) retryFailedIDs_.erase(failure.id);

    // Installer leftovers move only through the privileged helper, and only
    // the administrator action may switch it on: a plain retry while it is
    // off leaves them as they are.
    if (!viaAdministrator && !services_->helper().isEnabled()) {
        // The marks were cleared just above, so this sets them again where the reason is
        // unchanged, and the row shows that the retry had no effect.
        noteRetryChangedNothing(group);
        changed();
        return;
    }
    for (const auto& failure : group) retryingFailureIDs_.insert(failure.id);
    changed();

    auto run = [](QPointer<CelebrationController> self, QCoro::Task<std::optional<std::int64_t>> retry,
                  std::vector<CleanFailureItem> group) -> QCoro::Task<> {
        const auto freed = co_await std::move(retry);
        if (!self) co_return;
        // All ids are released together, because a single answer, one byte total, stands for the
        // whole group.
        for (const auto& failure : group) self->retryingFailureIDs_.erase(failure.id);
        if (freed)
            self->addFreedBytes(*freed);
        else
            self->noteRetryChangedNothing(group);
        self->changed();
    };
    run(QPointer<CelebrationController>(this), services_->retryInstallLeftovers(group, session_), group);
}

void CelebrationController::noteRetryChangedNothing(const std::vector<CleanFailureItem>& retried) {
    for (const auto& before : retried) {
        // Failures that wait for an administrator get no mark; administratorItems reports them
        // without one as well.
        if (before.reason == CleanFailureReason::needsAdministrator ||
            before.reason == CleanFailureReason::needsAdministratorAccount)
            continue;
        const auto now = failureWithID(before.id);
        // The mark needs the failure to be still listed with the same reason. If it is gone, the
        // retry worked; if the reason differs, the new explanation already tells the user
        // something changed.
        if (now && now->reason == before.reason) retryFailedIDs_.insert(before.id);
    }
}

void CelebrationController::addFreedBytes(std::int64_t bytes) {
    animate("figure", eased(300));
    // Added to what is shown: 500 bytes on display and 200 freed give 700. Live mirroring has
    // stopped by then and does not overwrite the sum.
    displayedBytes_ += bytes;
    changed();
}

void CelebrationController::handleAdministratorAction() {
    // Refreshed first so the choice below rests on the current status. If this reports the helper
    // as newly enabled, helperStatusChanged may already start the retries, and those still running
    // are skipped by the call at the end.
    refreshHelperStatus();
    auto& helper = services_->helper();
    // While the helper waits for approval, switching it on again would change
    // nothing: the button says it opens the approval step, so it does.
    if (helper.needsApproval()) {
        helper.openApprovalSettings();
        return;
    }
    if (!helper.isEnabled()) {
        // The retry follows by itself once the helper turns enabled.
        helper.setEnabled(true);
        return;
    }
    retryAdministratorFailures();
}

// Leftovers are collected into one request while other items are retried singly. Passing true lets
// the group through without the check that the helper is on.
void CelebrationController::retryAdministratorFailures() {
    std::vector<CleanFailureItem> leftovers;
    for (const auto& failure : failures().administrator) {
        if (failure.isMacOSInstallLeftover())
            leftovers.push_back(failure);
        else
            retryItem(failure);
    }
    retryInstallLeftovers(leftovers, true);
}

void CelebrationController::revealAdministratorItemInFinder() {
    const auto administrator = failures().administrator;
    // Reveals only the first of these items, and does nothing when there is none.
    if (!administrator.empty()) services_->revealInFileManager(administrator.front().path);
}

void CelebrationController::showFailureInFinder(const QString& id) {
    if (const auto failure = failureWithID(id.toStdString())) services_->revealInFileManager(failure->path);
}

void CelebrationController::openFullDiskAccessSettings() {
    services_->openFullDiskAccessSettings();
}

void CelebrationController::performFooterAction() {
    // Worked out at the moment of the press, so it fits the failures as they are now.
    const auto action = footerAction();
    switch (action.kind) {
    case FooterAction::Kind::retry:
        // The retry kind must come with its item, which is dereferenced here.
        retryItem(*action.item);
        break;
    case FooterAction::Kind::retryAll:
        retryAllFailures();
        break;
    case FooterAction::Kind::openSettings:
        openFullDiskAccessSettings();
        break;
    case FooterAction::Kind::none:
        break;
    }
}

void CelebrationController::done() {
    // Requests to close are ignored until the footer is visible, that is, until the sequence has
    // come to its end.
    if (footerVisible_) emit doneRequested();
}

std::optional<CleanFailureItem> CelebrationController::failureWithID(const std::string& id) const {
    const auto& items = session_->failedItems();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    // A copy, since the session's list may change while a retry is still using the failure.
    return *found;
}

// ---- Support nudge --------------------------------------------------------------

void CelebrationController::resolveSupportNudge() {
    // Called from several paths, so a nudge already chosen is kept and not recorded a second time.
    if (!options_.allowsSupportNudge || supportMilestoneBytes_ || supportFooterLine_) return;
    // A clean with failures left gets no nudge.
    if (!session_->failedItems().empty()) return;
    auto& defaults = services_->defaults();
    const std::int64_t cleanBytes = session_->finalBytesMovedToTrash();
    const std::int64_t lifetime = services_->lifetimeMovedToTrashBytes();
    const Date now = services_->now();
    // A milestone takes precedence over the footer line, so at most one of them is set. It is
    // recorded as shown right when it is chosen.
    if (const auto milestone = SupportNudge::milestone(lifetime, cleanBytes, defaults)) {
        SupportNudge::recordShown(*milestone, now, defaults);
        supportMilestoneBytes_ = milestone;
    } else if (SupportNudge::showsFooterLink(cleanBytes, now, defaults)) {
        const SupportNudge::CleanFacts facts{cleanBytes, session_->movedToTrashCount(), lifetime};
        supportFooterLine_ = SupportNudge::selectLine(facts, now, defaults, services_->linePicker());
    }
    changed();
}

void CelebrationController::openSupportLink() {
    // Recorded first, so no later overlay offers the link again even if
    // opening the page fails.
    SupportNudge::recordLinkOpened(services_->defaults());
    // The length is passed along, so the text does not need a terminating zero.
    services_->openLink(QUrl(QString::fromUtf8(SupportNudge::url.data(), SupportNudge::url.size())));
    animate("supportLink", eased(250));
    supportLinkOpened_ = true;
    changed();
}

// ---- Animations -----------------------------------------------------------------

void CelebrationController::animate(const char* part, int ms) {
    const QString key = QString::fromLatin1(part);
    // A missing key also reads as 0, so the contains test is needed: the first animate("figure",
    // 0) must be stored and announced, while a repeated one is dropped.
    if (animations_.value(key).toInt() == ms && animations_.contains(key)) return;
    animations_.insert(key, ms);
    emit animationsChanged();
}

int CelebrationController::eased(int ms) const {
    // Returning 0 still records the part, which replaces a longer duration left from an earlier
    // step.
    return reduceMotion() ? 0 : ms;
}

// ---- Derived ----------------------------------------------------------------------

bool CelebrationController::isComplete() const {
    return session_->phase() == DeletionSession::Phase::complete;
}

CleanOutcome CelebrationController::outcome() const {
    return session_->outcome();
}

FailureSplit CelebrationController::failures() const {
    return splitFailures(session_->failedItems());
}

bool CelebrationController::showsConfetti() const {
    return Celebration::showsConfetti(confettiArmed_, outcome(), session_->finalBytesMovedToTrash(), reduceMotion());
}

// Panel place, footer action, failure rows and outcome texts build on this result, so a change
// here moves them together.
HeaderKind CelebrationController::headerKind() const {
    return Celebration::headerKind(isComplete(), completionHeaderShown_, outcome(), !failures().administrator.empty());
}

PanelPlace CelebrationController::panelPlace() const {
    return administratorPanelPlace(isComplete(), completionHeaderShown_, headerAnchoredToTop_, headerKind(),
                                   !failures().administrator.empty());
}

FooterAction CelebrationController::footerAction() const {
    return Celebration::footerAction(headerKind(), failures().other);
}

Failures CelebrationController::failureCardRows() const {
    return Celebration::failureCardRows(headerKind(), failures().other);
}

QString CelebrationController::figureText() const {
    return qtText(formatBytes(displayedBytes_));
}

QString CelebrationController::subtitleText() const {
    // Follows the step of the sequence and not the phase, so the running text stays until the
    // sequence swaps it.
    if (subtitleShowsComplete_) return session_->removalWordingText();
    return qtText(totalSubtitle(session_->totalBytes()));
}

QString CelebrationController::currentItemText() const {
    return qtText(Celebration::currentItemText(session_->currentItemName()));
}

QString CelebrationController::progressLabel() const {
    return qtText(progressAccessibilityLabel(displayedBytes_, session_->totalBytes()));
}

QString CelebrationController::partialLine() const {
    if (!isComplete() || outcome() != CleanOutcome::partial) return {};
    return qtText(Celebration::partialLine(session_->removedCount(), session_->attemptedCount()));
}

QVariantList CelebrationController::comparisonItems() const {
    // Compares the planned total while the session is running and the amount really moved once it
    // is complete. The list holds one entry, or none when the catalog has no match.
    const std::int64_t bytes = isComplete() ? session_->finalBytesMovedToTrash() : session_->totalBytes();
    QVariantList items;
    if (const auto item = SizeComparisonCatalog::item(bytes))
        items.push_back(QVariantMap{{"symbol", qtText(item->symbol)}, {"displayLabel", qtText(item->displayLabel)}});
    return items;
}

double CelebrationController::elapsedSeconds() const {
    return session_->elapsedSeconds();
}

QString CelebrationController::timeText() const {
    return qtText(TimeTagline::timeText(session_->elapsedSeconds()));
}

// There is no default branch, so a compiler can warn when a kind is added without a name. The
// return after the switch covers only values outside the enumeration.
QString CelebrationController::headerKindName() const {
    switch (headerKind()) {
    case HeaderKind::figure:
        return QStringLiteral("figure");
    case HeaderKind::administrator:
        return QStringLiteral("administrator");
    case HeaderKind::failed:
        return QStringLiteral("failed");
    case HeaderKind::skipped:
        return QStringLiteral("skipped");
    case HeaderKind::nothingLeft:
        return QStringLiteral("nothingLeft");
    }
    return {};
}

// Symbol, title, subtitle and note ask outcomeHeader with the same arguments, so they describe one
// header, and all are empty when there is none.
QString CelebrationController::outcomeSymbol() const {
    const auto header = outcomeHeader(headerKind(), failures().other, retryFailedIDs_);
    return header ? qtText(header->systemImage) : QString();
}

QString CelebrationController::outcomeTitle() const {
    const auto header = outcomeHeader(headerKind(), failures().other, retryFailedIDs_);
    return header ? qtText(header->title) : QString();
}

QString CelebrationController::outcomeSubtitle() const {
    const auto header = outcomeHeader(headerKind(), failures().other, retryFailedIDs_);
    return header ? qtText(header->subtitle) : QString();
}

QString CelebrationController::outcomeNote() const {
    const auto header = outcomeHeader(headerKind(), failures().other, retryFailedIDs_);
    // The note is optional within a header, so the header is tested before it.
    return header && header->note ? qtText(*header->note) : QString();
}

QString CelebrationController::panelPlaceName() const {
    switch (panelPlace()) {
    case PanelPlace::none:
        return QStringLiteral("none");
    case PanelPlace::header:
        return QStringLiteral("header");
    case PanelPlace::results:
        return QStringLiteral("results");
    case PanelPlace::footer:
        return QStringLiteral("footer");
    }
    return {};
}

namespace {

// Both retry flags come from the caller, because they live in the controller's id sets and not in
// the failure. A reason without a badge gives an empty text.
QVariantMap failureForViews(const CleanFailureItem& item, bool isRetrying, bool retryChangedNothing) {
    QVariantMap row;
    row["id"] = qtText(item.id);
    row["path"] = qtText(item.path);
    row["displayName"] = qtText(item.displayName);
    row["reason"] = qtText(std::string(rawValue(item.reason)));
    row["explanation"] = qtText(item.explanation());
    row["systemImage"] = qtText(std::string(systemImage(item.reason)));
    row["tone"] = qtText(tileTone(item.reason));
    row["showsRetry"] = showsRetry(item.reason);
    row["retryTitle"] = qtText(retryTitle(item.reason));
    row["showsOpenSettings"] = showsOpenSettings(item.reason);
    row["offersFinderRemoval"] = item.offersFinderRemoval();
    row["isMacOSInstallLeftover"] = item.isMacOSInstallLeftover();
    row["statusBadge"] = qtText(statusBadgeTitle(item.reason).value_or(std::string()));
    row["isRetrying"] = isRetrying;
    row["retryChangedNothing"] = retryChangedNothing;
    return row;
}

}  // namespace

QVariantList CelebrationController::administratorItems() const {
    QVariantList rows;
    for (const auto& item : failures().administrator)
        rows.push_back(failureForViews(item, retryingFailureIDs_.contains(item.id), false));
    return rows;
}

bool CelebrationController::isHelperEnabled() const {
    return services_->helper().isEnabled();
}

bool CelebrationController::isHelperUnresponsive() const {
    return services_->helper().isUnresponsive();
}

bool CelebrationController::helperNeedsApproval() const {
    return services_->helper().needsApproval();
}

bool CelebrationController::administratorWorking() const {
    // Held in a local, because each failures() call builds a new split, and begin and end must
    // come from the same one.
    const auto administrator = failures().administrator;
    return std::any_of(administrator.begin(), administrator.end(),
                       [&](const auto& item) { return retryingFailureIDs_.contains(item.id); });
}

QVariantList CelebrationController::failureCardRowsForViews() const {
    QVariantList rows;
    for (const auto& item : failureCardRows())
        rows.push_back(failureForViews(item, retryingFailureIDs_.contains(item.id), retryFailedIDs_.contains(item.id)));
    return rows;
}

namespace {

QStringList idList(const std::set<std::string>& ids) {
    QStringList list;
    // The set is sorted, so the order of the list does not depend on which retry began first.
    for (const auto& id : ids) list.push_back(qtText(id));
    return list;
}

}  // namespace

QStringList CelebrationController::retryingIDList() const {
    return idList(retryingFailureIDs_);
}

QStringList CelebrationController::retryFailedIDList() const {
    return idList(retryFailedIDs_);
}

QString CelebrationController::footerActionKind() const {
    switch (footerAction().kind) {
    case FooterAction::Kind::none:
        return QStringLiteral("none");
    case FooterAction::Kind::retry:
        return QStringLiteral("retry");
    case FooterAction::Kind::retryAll:
        return QStringLiteral("retryAll");
    case FooterAction::Kind::openSettings:
        return QStringLiteral("openSettings");
    }
    return {};
}

QString CelebrationController::footerActionTitle() const {
    return qtText(Celebration::footerActionTitle(footerAction()));
}

bool CelebrationController::reservesTrashDisclaimerSpace() const {
    // Space is held while the session runs, as the count is not final yet, and given up at the end
    // if nothing went to the Trash.
    return !isComplete() || session_->movedToTrashCount() > 0;
}

bool CelebrationController::showsOwnershipWarning() const {
    // A warning that comes in during the run is held back until the session is complete.
    return isComplete() && session_->trashOwnershipWarning();
}

QStringList CelebrationController::notes() const {
    return isComplete() ? session_->notesForViews() : QStringList();
}

QString CelebrationController::supportCardSentence() const {
    return supportMilestoneBytes_ ? qtText(Celebration::supportCardSentence(*supportMilestoneBytes_)) : QString();
}

QString CelebrationController::supportLinePrefix() const {
    // Prefix and link text come from the same chosen line, so they are empty together when no line
    // was picked.
    return supportFooterLine_ ? qtText(supportFooterLine_->prefix) : QString();
}

QString CelebrationController::supportLineLinkText() const {
    return supportFooterLine_ ? qtText(supportFooterLine_->linkText) : QString();
}

}  // namespace vantorel
