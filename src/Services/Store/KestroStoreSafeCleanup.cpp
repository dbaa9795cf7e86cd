/*
 * Runs safe cleanups: it settles the candidates, filters them by access, exclusions and fresh git
 * answers, deletes the rest on a worker thread, then updates totals, scan state, history and
 * notifications. Without pinned candidates the lists are rescanned first, under the scan queue's
 * hold. The interactive run wraps the same cleanup: it must begin successfully before the task
 * starts, because beginning sets the target paths and the progress buffer that the task reads. It
 * ends by being completed or cancelled, and both stop the progress polling.
 */
#include "Services/Store/KestroStore.h"

#include <qcoro/qcorotimer.h>

#include "Platform/PlatformRoots.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Utilities/Localization.h"

// Safe cleanups: on demand (menu, onboarding, the overview), on schedule,
// and the overview's interactive run whose rows leave the lists one by one.
namespace vantorel {

namespace {

// The body a scheduled clean runs under the scan queue's hold: the rows it
// is about to clean are found or refreshed first.
QCoro::Task<> runRescanSteps(QPointer<KestroStore> store, SafeCleanupRescanSteps steps) {
    if (!store) co_return;
    // Decided before any scan runs. An empty list gets a general scan, while existing rows only
    // have their safety metadata refreshed further down; the developer scan runs in both cases.
    const bool hadCaches = !store->cacheItems().empty();
    if (!hadCaches) {
        auto scan = steps.scanGeneral();
        co_await std::move(scan);
        if (!store) co_return;
    }
    {
        auto scan = steps.scanDeveloper();
        co_await std::move(scan);
        if (!store) co_return;
    }
    if (hadCaches) {
        // The generation is read here, after the developer scan, so the refresh gets the number
        // that is current now and not one from before the wait.
        auto hydrate = steps.hydrateCacheSafetyMetadata(store->unpublished().scanGeneration);
        co_await std::move(hydrate);
        if (!store) co_return;
    }
    // This wait has a time limit and reports nothing back. Whether discovery really ended is
    // checked by rescanBeforeSafeCleanup afterwards.
    if (store->unpublished().projectDiscoveryTask) {
        auto wait =
            steps.waitForProjectDiscovery(std::chrono::duration<double>(store->unpublished().cacheStepPatience));
        co_await std::move(wait);
    }
}

// The store's own scan orchestration, for every step the caller left empty.
QCoro::Task<> heldRescan(QPointer<KestroStore> store, SafeCleanupRescanSteps::Step body) {
    if (!store) co_return;
    auto held = store->withScanQueueHeld(std::move(body));
    co_await std::move(held);
}

// Serves both default scans. They are called directly on the store and not through the queue,
// which is held while they run and would not start them.
QCoro::Task<> storeScan(QPointer<KestroStore> store, bool general) {
    if (!store) co_return;
    auto scan = general ? store->scanGeneral() : store->scanDeveloper();
    co_await std::move(scan);
}

QCoro::Task<> storeHydration(QPointer<KestroStore> store, int generation) {
    if (!store) co_return;
    auto hydrate = store->hydrateCacheSafetyMetadataParallel(generation);
    co_await std::move(hydrate);
}

// Waits for the discovery running now; it is never cancelled here, so a slow
// one goes on after the patience and only its artefacts are left out.
QCoro::Task<> storeDiscoveryWait(QPointer<KestroStore> store, double patienceSeconds) {
    if (!store) co_return;
    auto wait = store->waitForStep(store->unpublished().projectDiscoveryTask, patienceSeconds);
    co_await std::move(wait);
}

// Fills only the steps left empty, so a caller can replace one and keep the others. Each default
// captures a QPointer, so a step called after the store is gone ends without doing anything.
SafeCleanupRescanSteps withStoreDefaults(SafeCleanupRescanSteps steps, QPointer<KestroStore> store) {
    if (!steps.withScanQueueHeld)
        steps.withScanQueueHeld = [store](SafeCleanupRescanSteps::Step body) {
            return heldRescan(store, std::move(body));
        };
    if (!steps.scanGeneral) steps.scanGeneral = [store] { return storeScan(store, true); };
    if (!steps.scanDeveloper) steps.scanDeveloper = [store] { return storeScan(store, false); };
    if (!steps.hydrateCacheSafetyMetadata)
        steps.hydrateCacheSafetyMetadata = [store](int generation) { return storeHydration(store, generation); };
    if (!steps.waitForProjectDiscovery)
        steps.waitForProjectDiscovery = [store](std::chrono::duration<double> patience) {
            return storeDiscoveryWait(store, patience.count());
        };
    return steps;
}

// Awaits the cleanup and then closes the interactive run. A refusal or an error message cancels
// it, which clears the live view; otherwise it is completed with the summary. The summary is
// returned in each case, even if the store went away during the wait.
QCoro::Task<ScheduledCleaningSummary> runInteractiveSafeCleanup(QPointer<KestroStore> store,
                                                                KestroStore::Candidates candidates) {
    // Set by beginInteractiveSafeCleanup when a live session is shown. A null buffer makes the
    // clean run without progress reports.
    auto buffer = store->unpublished().interactiveSafeCleanupProgressBuffer;
    auto clean = store->performManualSafeCleanNow(std::move(candidates), buffer);
    auto summary = co_await std::move(clean);
    if (!store) co_return summary;
    store->publishOnboardingCelebrationIfNeeded(summary.bytesMovedToTrash);
    if (summary.skippedForAnotherClean) {
        // Refused because another cleanup or an uninstall runs: say so
        // instead of presenting an empty success.
        store->cancelInteractiveSafeCleanup();
        store->setErrorMessage(localized("Brisklet is already cleaning. Wait for it to finish, then try again."));
    } else if (store->errorMessage()) {
        // performSafeCleanup leaves a message when the deletion gives no report, so there is no
        // result to present here.
        store->cancelInteractiveSafeCleanup();
    } else {
        store->completeInteractiveSafeCleanup(summary);
    }
    co_return summary;
}

}  // namespace

// ---- One safe cleanup -----------------------------------------------------------

QCoro::Task<ScheduledCleaningSummary> KestroStore::performManualSafeCleanNow(
    std::optional<Candidates> pinnedCandidates, std::shared_ptr<DeletionProgressBuffer> buffer) {
    auto progress = buffer ? DeletionProgressBuffer::feeding(buffer) : DeletionProgressHandler{};
    // Recorded as manual, sends no scheduled notifications, and clears the selections once the
    // deletion has reported.
    auto run = performSafeCleanup(CleanupTrigger::manual, false, true, std::move(pinnedCandidates), progress);
    co_return co_await std::move(run);
}

// The answer says whether project artefacts may be among the candidates. It is false while
// discovery is still running after its patience ran out, and also when the store is gone.
QCoro::Task<bool> KestroStore::rescanBeforeSafeCleanup() {
    QPointer<KestroStore> alive(this);
    const auto steps = withStoreDefaults(cleaning_.rescan, alive);
    auto held = steps.withScanQueueHeld([alive, steps] { return runRescanSteps(alive, steps); });
    co_await std::move(held);
    if (!alive) co_return false;
    co_return !isProjectDiscoveryUnderway();
}

// Pinned candidates skip the rescan but still pass every filter below. The summary is a default
// one when nothing is left to clean or the store is gone, has skippedForAnotherClean set when the
// start is refused, has failed set when the deleter gives no report, and otherwise describes the
// report.
QCoro::Task<ScheduledCleaningSummary> KestroStore::performSafeCleanup(CleanupTrigger historyTrigger,
                                                                      bool scheduledNotifications,
                                                                      bool clearSelectionsAfterCleanup,
                                                                      std::optional<Candidates> pinnedCandidates,
                                                                      DeletionProgressHandler onProgress) {
    QPointer<KestroStore> alive(this);
    if (gitChecker_) gitChecker_->setAccess(currentScanAccess());
    Candidates candidates;
    if (pinnedCandidates) {
        candidates = std::move(*pinnedCandidates);
    } else {
        auto rescan = rescanBeforeSafeCleanup();
        const bool includingProjects = co_await std::move(rescan);
        if (!alive) co_return ScheduledCleaningSummary{};
        candidates = manualSafeCleanupCandidates(includingProjects);
    }
    // Read again because the rescan may have taken long and access can change meanwhile. The git
    // checker and the readability test below then work with the same value.
    const auto access = currentScanAccess();
    if (gitChecker_) gitChecker_->setAccess(access);

    const auto home = PlatformRoots::current().home;
    Candidates kept;
    std::vector<std::filesystem::path> urls;
    for (auto& candidate : candidates) {
        if (!ProtectedLocations::isReadable(candidate.path, access, home) || isExcludedByUser(candidate.path)) continue;
        // The path has to be copied before the candidate is moved on the next line. Both lists
        // grow together, so the git questions cover exactly the kept candidates.
        urls.push_back(candidate.path);
        kept.push_back(std::move(candidate));
    }
    std::map<std::string, GitWorktreeStatus> statuses;
    if (gitChecker_ && !urls.empty()) {
        // Asked afresh, not from the scan's answers: work saved since counts.
        gitChecker_->clearSessionCache();
        auto checker = gitChecker_;
        auto ask = CleaningFlow::offMainThread([checker, urls] { return checker->cleanupStatuses(urls); });
        // If the worker gives no answer, the map stays empty and gitCleanCandidates has to decide
        // without any status.
        statuses = (co_await std::move(ask)).value_or(statuses);
        if (!alive) co_return ScheduledCleaningSummary{};
    }
    std::vector<std::vector<std::string>> keptTogether;
    for (const auto& tool : devTools()) keptTogether.push_back(tool.standardizedPaths);
    // Each path goes to the deleter once, however many rows named it.
    const auto plan = CleaningRules::deletionPlan(CleaningRules::gitCleanCandidates(kept, statuses, keptTogether));

    // An empty plan is an ordinary ending, not a failure. It leaves isDeleting, the error message
    // and the history untouched, and only a scheduled run tells the user.
    if (plan.urls.empty()) {
        if (scheduledNotifications && cleaning_.notifier) cleaning_.notifier->notifyNothingEligible();
        co_return ScheduledCleaningSummary{};
    }
    // Asked after the waits above, since another cleanup may have begun during them. There is no
    // wait between this check and setIsDeleting(true), so no other flow on this thread can start
    // in the gap; keep it that way.
    if (!mayStartSafeClean(historyTrigger)) {
        ScheduledCleaningSummary skipped;
        skipped.skippedForAnotherClean = true;
        co_return skipped;
    }
    setIsDeleting(true);
    setErrorMessage(std::nullopt);
    // Taken after the rescan and the git questions, so the elapsed seconds cover the deletion
    // alone.
    const auto start = CleaningFlow::now();

    auto deleter = cleaningDeleter();
    // The plan and the progress handler are captured by value, so they last as long as the worker
    // needs them even if the store is destroyed first.
    auto run = CleaningFlow::offMainThread([deleter, plan, onProgress] {
        return deleter->deleteItems(plan.urls, plan.names, plan.sizes, {}, onProgress);
    });
    const auto report = co_await std::move(run);
    if (!alive) co_return ScheduledCleaningSummary{};

    if (!report) {
        if (scheduledNotifications) {
            if (cleaning_.notifier) cleaning_.notifier->notifyScheduledCleanFailed();
        } else {
            setErrorMessage(localized("Unable to clean safe items. Please try again."));
        }
        // The flag must come down on this road too, because beginInteractiveSafeCleanup refuses to
        // start while it is up.
        setIsDeleting(false);
        ScheduledCleaningSummary failed;
        failed.failed = true;
        co_return failed;
    }
    // The values are given by position, so a change to the order of the summary's fields must be
    // repeated here.
    ScheduledCleaningSummary summary{static_cast<int>(report->deletedItems.size()),
                                     report->bytesMovedToTrash,
                                     CleaningFlow::secondsSince(start),
                                     report->movedToTrashCount(),
                                     report->userVisibleFailures(),
                                     false,
                                     report->movedNothingAndFailed(),
                                     report->alreadyGoneNote()};
    incrementMovedToTrashTotal(report->bytesMovedToTrash);
    reflectDeletionReportInScanState(*report);
    reflectVanishedInScanState(plan.urls, *report);
    recordCleanup(*report, historyTrigger, CleanupSource::clean, true);
    if (clearSelectionsAfterCleanup) clearAllSelections();
    if (scheduledNotifications && cleaning_.notifier) {
        // Any deleted item makes the run count as finished: 3 deleted and 2 failed is reported as
        // finished with 3. With nothing deleted, no failures gives finished with 0, and at least
        // one failure gives failed.
        if (!report->deletedItems.empty())
            cleaning_.notifier->notifyScheduledCleanFinished(report->bytesMovedToTrash, summary.deletedCount);
        else if (report->failedItems.empty())
            cleaning_.notifier->notifyScheduledCleanFinished(report->bytesMovedToTrash, 0);
        else
            cleaning_.notifier->notifyScheduledCleanFailed();
    }
    setIsDeleting(false);
    co_return summary;
}

// ---- The interactive run from the overview -----------------------------------------

std::optional<QCoro::Task<ScheduledCleaningSummary>> KestroStore::cleanSafeItemsFromOverview(bool reduceMotion) {
    // Takes the candidates, projects included, from what the store already holds, without a
    // rescan. A pending onboarding celebration turns the live session off.
    return cleanSafeItems(manualSafeCleanupCandidates(true), reduceMotion, !pendingOnboardingCelebration());
}

// An empty result means the run was refused, which a caller can tell apart from a started task.
// The candidates are read by the first call and moved only by the second, so the two calls cannot
// swap places.
std::optional<QCoro::Task<ScheduledCleaningSummary>> KestroStore::cleanSafeItems(Candidates candidates,
                                                                                 bool reduceMotion,
                                                                                 bool presentsLiveSession) {
    if (!beginInteractiveSafeCleanup(candidates, reduceMotion, presentsLiveSession)) return std::nullopt;
    return runInteractiveSafeCleanup(this, std::move(candidates));
}

// Refuses without changing anything while a deletion runs, while an earlier run's target paths are
// still set, or when there is no path to clean. The target paths so act as the run's lock: a
// completed run keeps them, and cancelInteractiveSafeCleanup clears them.
bool KestroStore::beginInteractiveSafeCleanup(const Candidates& candidates, bool reduceMotion,
                                              bool presentsLiveSession) {
    if (isDeleting() || !interactiveSafeCleanupTargetPaths().empty()) return false;
    const auto paths = CleaningRules::uniqueStandardizedPaths(candidates);
    if (paths.empty()) return false;

    setErrorMessage(std::nullopt);
    // An earlier removal task could still add its rows to the removed set, so it is cancelled
    // before the new run's state is put in place.
    if (state_.interactiveSafeCleanupRemovalTask) state_.interactiveSafeCleanupRemovalTask->cancel();
    state_.interactiveSafeCleanupRemovalTask.reset();
    setInteractiveSafeCleanupMovedToTrashBytes(std::nullopt);
    setInteractiveSafeCleanupTargetPaths(PathSet(paths.begin(), paths.end()));
    const auto startedAt = CleaningFlow::now();
    state_.interactiveCleanupStartedAt = startedAt;

    if (presentsLiveSession) {
        // Bytes come from the deletion plan and the count from the unique paths, so two rows
        // naming one path count as a single item.
        auto session = std::make_shared<DeletionSession>(CleaningRules::deletionPlan(candidates).totalBytes,
                                                         static_cast<int>(paths.size()), startedAt);
        setInteractiveSafeCleanupSession(session);
        auto buffer = std::make_shared<DeletionProgressBuffer>();
        state_.interactiveSafeCleanupProgressBuffer = buffer;
        interactivePoller_ = session->pollProgress(buffer);
    }
    if (reduceMotion) {
        // With reduced motion all rows leave at once, and no removal task is needed.
        setInteractiveSafeCleanupRemovedPaths(PathSet(paths.begin(), paths.end()));
    } else {
        setInteractiveSafeCleanupRemovedPaths({});
        auto flow = std::make_shared<FlowTask>();
        state_.interactiveSafeCleanupRemovalTask = flow;
        runInteractiveRowRemoval(paths, flow);  // runs on by itself
    }
    return true;
}

// Adds one path at a time to the removed set, with a pause after each. The pace is fixed and does
// not follow the deleter's progress, so a row can leave the list before its item is deleted. The
// store and the flow are checked before each path, because either may end during a pause.
QCoro::Task<> KestroStore::runInteractiveRowRemoval(std::vector<std::string> paths, FlowTaskHandle flow) {
    QPointer<KestroStore> alive(this);
    // A sleep supplied by the caller replaces the real timer. The local copy keeps it alive
    // through the pause even if the store goes.
    const auto sleep = cleaning_.sleep;
    for (const auto& path : paths) {
        if (!alive || flow->isCancelled()) co_return;
        auto removed = interactiveSafeCleanupRemovedPaths();
        removed.insert(path);
        setInteractiveSafeCleanupRemovedPaths(std::move(removed));
        if (sleep) {
            auto pause = sleep(interactiveRowPacing);
            co_await std::move(pause);
        } else {
            co_await QCoro::sleepFor(interactiveRowPacing);
        }
    }
}

// Turns the run into a finished session. A live session is completed in place; without one, a
// completed session is built from the summary. The time is counted from the start of the
// interactive run when that is known, so it includes the git questions, and otherwise falls back
// to the summary's seconds.
void KestroStore::completeInteractiveSafeCleanup(const ScheduledCleaningSummary& summary) {
    // With a celebration pending, the overview gets no result: all interactive state is cleared
    // instead.
    if (pendingOnboardingCelebration()) {
        cancelInteractiveSafeCleanup();
        return;
    }
    setInteractiveSafeCleanupMovedToTrashBytes(summary.bytesMovedToTrash);
    // Polling stops before the final figures are written, so a late reading of the buffer does not
    // land on top of them.
    if (interactivePoller_) interactivePoller_->cancel();
    interactivePoller_.reset();
    state_.interactiveSafeCleanupProgressBuffer.reset();
    const auto session = interactiveSafeCleanupSession();
    if (session && session->isLiveRun()) {
        session->completeRun(
            summary.bytesMovedToTrash,
            session->startedAt() ? CleaningFlow::secondsSince(*session->startedAt()) : summary.elapsedSeconds,
            summary.failedItems, summary.movedToTrashCount, 0);
    } else {
        const auto startedAt = state_.interactiveCleanupStartedAt;
        setInteractiveSafeCleanupSession(DeletionSession::completed(
            summary.bytesMovedToTrash, startedAt ? CleaningFlow::secondsSince(*startedAt) : summary.elapsedSeconds,
            summary.movedToTrashCount, 0, summary.failedItems, startedAt));
    }
    // Fetched again from the store, since the branch above may have just put a new session there.
    if (const auto done = interactiveSafeCleanupSession(); done && summary.alreadyGoneNote)
        done->addNote(*summary.alreadyGoneNote);
    state_.interactiveCleanupStartedAt.reset();
}

// Puts all interactive state back to empty. Clearing the target paths is what lets a new run
// begin. The deletion itself isn't touched: work already given to the deleter goes on.
void KestroStore::cancelInteractiveSafeCleanup() {
    if (state_.interactiveSafeCleanupRemovalTask) state_.interactiveSafeCleanupRemovalTask->cancel();
    state_.interactiveSafeCleanupRemovalTask.reset();
    if (interactivePoller_) interactivePoller_->cancel();
    interactivePoller_.reset();
    state_.interactiveSafeCleanupProgressBuffer.reset();
    state_.interactiveCleanupStartedAt.reset();
    setInteractiveSafeCleanupTargetPaths({});
    setInteractiveSafeCleanupRemovedPaths({});
    setInteractiveSafeCleanupMovedToTrashBytes(std::nullopt);
    setInteractiveSafeCleanupSession(nullptr);
}

}  // namespace vantorel
