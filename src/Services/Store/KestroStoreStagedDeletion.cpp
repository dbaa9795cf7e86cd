/*
 * Carries a confirmed manual deletion through up to three further questions to the deletion
 * itself, then records the outcome. The questions come in a fixed order, high risk, reinstall,
 * uncommitted git, and those not needed are skipped. The candidates wait in state_, first in the
 * high-risk slot and then in the staged slot, and the step that takes them or a cancel empties the
 * slot. executeStagedDeletion filters the list once more, deletes off the main thread and, back in
 * the store, updates totals, scan state, selections, session and history.
 */
#include "Services/Store/KestroStore.h"

#include <unordered_set>

#include <qcoro/qcorotimer.h>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// The manual road after the primary confirmation: the friction steps, the
// staged deletion and the bookkeeping every finished cleanup shares.
namespace vantorel {

// ---- Confirmation friction -------------------------------------------------

void KestroStore::dismissDeletionSheet() {
    setShowDeletionSheet(false);
}

void KestroStore::userConfirmedDeletionFromPrimarySheet() {
    // Taken before the two lines below reset the sheet's state.
    auto candidates = deletionCandidatesForSheet();
    dismissDeletionSheet();
    setDeletionSheetCandidates(std::nullopt);
    if (candidates.empty()) return;
    if (CleaningRules::needsSecondConfirmation(candidates)) {
        // Parked apart from stagedDeletionCandidates, so the later steps see nothing until the
        // second confirmation.
        state_.highRiskDeletionStagingCandidates = std::move(candidates);
        setShowHighRiskDeletionSecondConfirm(true);
        return;
    }
    beginManualDeletionPipeline(std::move(candidates));
}

std::string KestroStore::highRiskDeletionSecondConfirmMessage() const {
    const auto& staged = state_.highRiskDeletionStagingCandidates;
    return CleaningRules::highRiskMessage(confirmationRemovesSimulators(staged.value_or(Candidates{})));
}

void KestroStore::confirmHighRiskDeletionSecondStep() {
    setShowHighRiskDeletionSecondConfirm(false);
    // The exchange empties the slot before the pipeline starts, so a repeated confirmation finds
    // nothing and does not start a second run.
    auto staged = std::exchange(state_.highRiskDeletionStagingCandidates, std::nullopt);
    if (staged && !staged->empty()) beginManualDeletionPipeline(std::move(*staged));
}

void KestroStore::cancelHighRiskDeletionSecondStep() {
    setShowHighRiskDeletionSecondConfirm(false);
    state_.highRiskDeletionStagingCandidates.reset();
}

// Replaces whatever list was staged before. The trigger is stored beside it because the task that
// needs it runs later.
void KestroStore::beginManualDeletionPipeline(Candidates candidates) {
    state_.stagedDeletionCandidates = std::move(candidates);
    state_.stagedDeletionTrigger = CleanupTrigger::manual;
    runPostConfirmationFrictionPipeline();
}

void KestroStore::runPostConfirmationFrictionPipeline() {
    if (!state_.stagedDeletionCandidates) return;
    if (CleaningRules::needsReinstallFriction(*state_.stagedDeletionCandidates)) {
        setShowMissingLockfileFriction(true);
        return;
    }
    continueAfterLockfileFriction();
}

void KestroStore::acknowledgeMissingLockfileRisk() {
    setShowMissingLockfileFriction(false);
    // Goes on to the git question rather than back to runPostConfirmationFrictionPipeline, which
    // would ask about reinstalling again.
    continueAfterLockfileFriction();
}

void KestroStore::continueAfterLockfileFriction() {
    // An acknowledgement that arrives after a cancel finds no list and ends here.
    if (!state_.stagedDeletionCandidates) return;
    if (CleaningRules::needsUncommittedGitFriction(*state_.stagedDeletionCandidates)) {
        setShowUncommittedGitFriction(true);
        return;
    }
    startStagedDeletionTask();
}

std::string KestroStore::uncommittedGitFrictionMessage() const {
    const auto& staged = state_.stagedDeletionCandidates;
    return CleaningRules::uncommittedGitMessage(confirmationRemovesSimulators(staged.value_or(Candidates{})));
}

void KestroStore::acknowledgeUncommittedGitRisk() {
    setShowUncommittedGitFriction(false);
    startStagedDeletionTask();
}

void KestroStore::cancelDeletionFrictionFlow() {
    // Emptying the list is what stops the deletion; the two flags only close the questions.
    state_.stagedDeletionCandidates.reset();
    setShowMissingLockfileFriction(false);
    setShowUncommittedGitFriction(false);
}

void KestroStore::startStagedDeletionTask() {
    // The task reads the staged list on a later turn of the event loop, so a
    // cancel that comes first leaves it nothing to delete. Nobody waits for it.
    [](QPointer<KestroStore> store) -> QCoro::Task<> {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine
        // frame, while captures would vanish with the temporary lambda at this suspension.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!store) co_return;
        co_await store->executeStagedDeletion(store->state_.stagedDeletionTrigger);
    }(this);
}

// ---- Staged deletion -------------------------------------------------------

QCoro::Task<> KestroStore::executeStagedDeletion(CleanupTrigger trigger) {
    // Taking the list out means a second queued task finds nothing. It is used up even when the
    // claim below is refused, so the user then has to start again from the sheet.
    auto staged = std::exchange(state_.stagedDeletionCandidates, std::nullopt);
    if (!staged) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;

    const auto access = currentScanAccess();
    const auto home = PlatformRoots::current().home;
    Candidates kept;
    for (auto& candidate : *staged) {
        // Access and exclusions are tested again at this point, since they may have changed after
        // the rows were listed. Candidates that fail are dropped without a message.
        if (!ProtectedLocations::isReadable(candidate.path, access, home)) continue;
        if (isExcludedByUser(candidate.path)) continue;
        if (candidate.simulatorRuntime && isRuntimeExcluded(*candidate.simulatorRuntime)) continue;
        kept.push_back(std::move(candidate));
    }
    auto plan = CleaningRules::deletionPlan(kept);
    // When every candidate was dropped, the run ends before a session is opened or isDeleting is
    // set.
    if (plan.urls.empty()) co_return;
    const auto runtimeIDs = simulatorRuntimeIDsByPath();

    // Only a manual run outside onboarding gets a session with polled progress. Otherwise session
    // and poller stay null and the progress handler is empty, hence the null checks further down.
    const bool live = trigger == CleanupTrigger::manual && !pendingOnboardingCelebration();
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    SessionHandle session;
    std::unique_ptr<DeletionProgressPoller> poller;
    if (live) {
        session =
            std::make_shared<DeletionSession>(plan.totalBytes, static_cast<int>(plan.urls.size()), CleaningFlow::now());
        setManualDeletionSession(session);
        poller = session->pollProgress(buffer);
    }
    setIsDeleting(true);
    setErrorMessage(std::nullopt);
    const auto start = CleaningFlow::now();

    QPointer<KestroStore> alive(this);
    auto deleter = cleaningDeleter();
    auto progress = live ? DeletionProgressBuffer::feeding(buffer) : DeletionProgressHandler{};
    // The worker gets copies and a shared deleter and never touches the store, which may be
    // destroyed while it runs.
    auto run = CleaningFlow::offMainThread([deleter, plan, runtimeIDs, progress] {
        return deleter->deleteItems(plan.urls, plan.names, plan.sizes, runtimeIDs, progress);
    });
    const auto report = co_await std::move(run);
    // No member may be used after the await until this check has passed.
    if (!alive) co_return;

    // Without a report nothing is counted or recorded, and the selections stay in place for
    // another try.
    if (!report) {
        if (session) setManualDeletionSession(nullptr);
        setErrorMessage(localized("Unable to clean selected items. Please try again."));
        setIsDeleting(false);
        poller.reset();
        co_return;
    }
    const double elapsed = CleaningFlow::secondsSince(start);
    // Only bytes moved to the Trash go into the running total. With 300 bytes trashed and 200
    // removed directly, 300 is passed here, while the session below shows 500.
    incrementMovedToTrashTotal(report->bytesMovedToTrash);
    reflectDeletionReportInScanState(*report);
    reflectVanishedInScanState(plan.urls, *report);
    clearAllSelections();
    if (!pendingOnboardingCelebration())
        setLastDeletionReport(*report);
    else
        publishOnboardingCelebrationIfNeeded(report->bytesMovedToTrash);
    if (poller) poller->cancel();
    // A session that left the cleaning phase during the await keeps its result, though notes can
    // still be added. With 5 deleted items of which 3 were moved to the Trash, completeRun
    // receives 3 and 2 as its counts.
    if (session && session->phase() == DeletionSession::Phase::cleaning) {
        const int moved = report->movedToTrashCount();
        session->completeRun(report->bytesMovedToTrash + report->bytesRemovedDirectly,
                             session->startedAt() ? CleaningFlow::secondsSince(*session->startedAt()) : elapsed,
                             report->userVisibleFailures(), moved,
                             static_cast<int>(report->deletedItems.size()) - moved);
    }
    if (session && !report->ownershipWarningPaths.empty()) session->noteTrashOwnershipWarning();
    if (session)
        for (const auto& kept : report->keptRuntimeDownloads) session->addNote(kept.note());
    if (const auto gone = report->alreadyGoneNote(); session && gone) session->addNote(*gone);
    // Recorded before isDeleting falls, so whoever reacts to that change finds the cleanup already
    // noted.
    recordCleanup(*report, trigger, CleanupSource::clean, true);
    setIsDeleting(false);
    poller.reset();
}

// ---- Bookkeeping shared by every cleanup ----------------------------------

void KestroStore::incrementMovedToTrashTotal(qint64 bytes) {
    const auto total = CleaningRules::movedTotalAfter(totalMovedToTrashBytes(), bytes);
    // Without a new total, neither the property nor the saved default is written, so the two stay
    // in step.
    if (!total) return;
    setTotalMovedToTrashBytes(*total);
    defaults_->set(totalRecoveredBytesKey, static_cast<qint64>(*total));
}

void KestroStore::reflectDeletionReportInScanState(const DeletionReport& report) {
    if (report.deletedItems.empty()) return;
    applyDiskChange(DiskChange::of(report));
    // The saved rows forget the paths as reported too, where they differ.
    std::set<std::string> forgotten;
    for (const auto& item : report.deletedItems)
        if (standardizedPathText(item.path) != item.path) forgotten.insert(item.path);
    if (!forgotten.empty()) forgetInLastScanFile(std::move(forgotten));
}

// Drops planned paths that the run did not report as failed or skipped and that hold nothing on
// disk any more. If A, B and C were planned, B failed and C vanished by itself, then A and C leave
// the lists. Both sides are standardized first, so different spellings of one path still match.
void KestroStore::reflectVanishedInScanState(const std::vector<std::filesystem::path>& planned,
                                             const DeletionReport& report) {
    // What the run reports as failed or skipped stays listed, for the user
    // to retry or to read why.
    std::unordered_set<std::string> reported;
    for (const auto& item : report.failedItems) reported.insert(standardizedPath(item.path));
    for (const auto& item : report.skippedItems) reported.insert(standardizedPath(item.path));
    DiskChange vanished;
    for (const auto& path : planned) {
        auto standardized = standardizedPath(path);
        if (!reported.contains(standardized) && DiskChangeMeasure::holdsNothing(path))
            vanished.left.insert(std::move(standardized));
    }
    applyDiskChange(vanished);
}

void KestroStore::publishOnboardingCelebrationIfNeeded(qint64 movedToTrashBytes) {
    if (pendingOnboardingCelebration()) setOnboardingCelebrationMovedToTrashBytes(movedToTrashBytes);
}

void KestroStore::clearAllSelections() {
    scanSelection_->removeAll();
}

// One new id goes to both history and ledger, which ties the two entries together. The ledger is
// written on every call, the history only if addToHistory is set. Stores set in cleaning_ take
// precedence over the shared ones.
std::string KestroStore::recordCleanup(const DeletionReport& report, CleanupTrigger trigger, CleanupSource source,
                                       bool addToHistory) {
    const auto id = makeUuidString();
    if (addToHistory)
        (cleaning_.history ? *cleaning_.history : CleanupHistoryStore::shared()).append(id, trigger, report);
    (cleaning_.ledger ? *cleaning_.ledger : CleanupLedgerStore::shared()).record(report, id, trigger, source);
    // Emitted after both stores have been called, so listeners are not told too early.
    emit cleanupRecorded();
    return id;
}

void KestroStore::forgetInLastScanFile(std::set<std::string> paths) {
    if (paths.empty()) return;
    // Must come before the merge, which moves out of paths every entry not yet in the target set.
    if (lastScanStore_) lastScanStore_->forget(paths);
    // Moves the nodes over instead of copying every path once more.
    state_.lastScanForgottenPaths.merge(paths);
}

// Created on first use and then reused, so a fileDeleter_ set later has no effect while this one
// is kept.
std::shared_ptr<CleaningDeleter> KestroStore::cleaningDeleter() {
    if (!cleaning_.deleter)
        cleaning_.deleter = cleaningDeleterOver(fileDeleter_ ? fileDeleter_ : std::make_shared<FileDeleter>());
    return cleaning_.deleter;
}

}  // namespace vantorel
