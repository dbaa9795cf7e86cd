/*
 * Orders the store's scans: requests put steps into a queue, and a single drain task takes them
 * out and runs them in turn. Forced steps are also kept in a set, from which the drain erases each
 * one as it starts. A run ID ties the shared state to one drain, so a drain that wakes up with an
 * old number leaves without touching the queue. A cleanup can hold the queue, which keeps new
 * drains from starting until the hold is released.
 */
#include "Services/Store/KestroStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Services/Scan/LargeFileFilter.h"
#include "Utilities/State/NextEmission.h"
#include "Utilities/State/ScanSound.h"

// The scan queue: every scan request lands here, steps run one at a time
// from one drain task, a cleanup can hold the queue, and a request to scan
// everything ends with the scan-finished sound when every category it asked
// for has a fresh record.
namespace vantorel {

namespace {

// Keeps the queue's order, not the set's. With apps, leftovers and largeFiles pending and
// largeFiles and apps forced, the result is apps, then largeFiles.
std::vector<ScanStep> pendingForced(const ScanQueueState& queue, const std::set<ScanStep>& forced) {
    std::vector<ScanStep> steps;
    for (auto step : queue.pending)
        if (forced.contains(step)) steps.push_back(step);
    return steps;
}

}  // namespace

// Tells whether a step's present results are good enough to skip an unforced scan. The request,
// launch and cache step methods below rely on it, so a looser test here means fewer scans there.
bool KestroStore::hasSessionResults(ScanStep step) const {
    switch (step) {
    case ScanStep::cachesAndDevTools:
        // One kind of result is enough, but none counts while the results need a rescan for
        // access.
        return !cacheResultsNeedAccessRescan() &&
               (hasSessionCacheScan() || !cacheItems().empty() || !devTools().empty() || !projectGroups().empty());
    case ScanStep::largeFiles:
        // A finished scan counts only while the filter it was made with is still the current one.
        return state_.hasCompletedLargeFileScan && state_.completedLargeFileFilter &&
               *state_.completedLargeFileFilter == currentLargeFileFilter(*defaults_);
    case ScanStep::apps: {
        // Each listed app needs a known size: three apps with two sizes are not enough. An empty
        // list passes, and the completed flag decides.
        bool measured = installedApps().empty() ||
                        std::all_of(installedApps().begin(), installedApps().end(), [&](const InstalledApp& app) {
                            return removableBytesByAppID().contains(app.id());
                        });
        return hasCompletedInstalledAppsScan() && measured;
    }
    case ScanStep::leftovers:
        return hasCompletedOrphanScan();
    case ScanStep::everythingElse: {
        const auto& measurement = everythingElseMeasurement();
        // A measurement made without full access stops counting as soon as full access is there.
        return measurement && measurement->isComplete &&
               (measurement->access == ScanAccess::full || !hasFullDiskAccess());
    }
    case ScanStep::commandLineTools:
        return hasCompletedCommandLineToolScan();
    }
    return false;
}

// Adds unforced steps, leaving out those without the access they need, those with usable results
// and the one running now. Permission is refreshed first because these tests depend on it.
void KestroStore::requestScanIfNeeded(const std::vector<ScanStep>& steps) {
    refreshPermission();
    std::vector<ScanStep> kept;
    for (auto step : steps) {
        if (needsFullDiskAccess(step) && !hasFullDiskAccess()) continue;
        if (hasSessionResults(step) || scanQueue().active == step) continue;
        kept.push_back(step);
    }
    if (kept.empty()) return;
    auto queue = scanQueue();
    // The later call takes the front, so the forced steps go second. With largeFiles forced and
    // waiting, a request for apps leaves largeFiles first and apps after it.
    queue.prioritize(kept, false);
    // Forced steps stay ahead of the steps just added.
    queue.prioritize(pendingForced(queue, state_.scanQueueForcedSteps), false);
    setScanQueue(std::move(queue));
    startScanQueueIfIdle();
}

void KestroStore::requestScan(const std::vector<ScanStep>& steps) {
    requestScans(steps);
}

// Asks for scans even where results exist. Steps lacking their access are dropped without notice,
// judged by the last known permission, since it isn't refreshed here.
void KestroStore::requestScans(const std::vector<ScanStep>& steps) {
    std::vector<ScanStep> kept;
    for (auto step : steps)
        if (!needsFullDiskAccess(step) || hasFullDiskAccess()) kept.push_back(step);
    state_.scanQueueForcedSteps.insert(kept.begin(), kept.end());
    auto queue = scanQueue();
    queue.prioritize(kept, true);
    setScanQueue(std::move(queue));
    startScanQueueIfIdle();
}

void KestroStore::scanEverything() {
    refreshPermission();
    stopEverythingElse();
    auto queue = scanQueue();
    std::vector<ScanStep> steps;
    // Steps that can't run now are left out of the sound request as well; otherwise their missing
    // records would keep the sound from ever playing.
    for (auto step : allScanSteps)
        if (!runsOnlyOnDemand(step) && (!needsFullDiskAccess(step) || hasFullDiskAccess())) steps.push_back(step);
    // The time is taken before the steps are queued, so a record completed earlier cannot pass as
    // fresh when the drain ends. A new request replaces the one before.
    state_.scanEverythingSoundRequest = std::pair{Clock::shared()->now(), steps};
    state_.scanQueueForcedSteps.insert(steps.begin(), steps.end());
    queue.enqueue(steps);
    setScanQueue(std::move(queue));
    startScanQueueIfIdle();
}

// The steps are queued without a forced mark, so each scan may still decide that its results are
// good enough.
void KestroStore::startLaunchScans() {
    refreshPermission();
    std::set<ScanStep> loaded;
    for (auto step : allScanSteps)
        if (hasSessionResults(step)) loaded.insert(step);
    auto queue = scanQueue();
    queue.enqueue(LaunchScanPlan::steps(hasFullDiskAccess(), loaded));
    setScanQueue(std::move(queue));
    startScanQueueIfIdle();
}

void KestroStore::interruptLimitedCacheScan() {
    if (!cacheResultsNeedAccessRescan()) return;
    if (state_.scanTask) state_.scanTask->cancel();
    if (state_.projectDiscoveryTask) state_.projectDiscoveryTask->cancel();
}

// The running limited scan is cancelled first so that it doesn't keep the queue waiting. The cache
// step is then forced, and the launch plan adds what else is missing.
void KestroStore::scanAfterAccessGranted() {
    interruptLimitedCacheScan();
    requestScans({ScanStep::cachesAndDevTools});
    startLaunchScans();
}

// Drops the waiting steps, their forced marks and the sound request. A running step is cancelled
// too, unless it is the cache step.
void KestroStore::stopScans() {
    state_.scanEverythingSoundRequest.reset();
    auto queue = scanQueue();
    queue.clearPending();
    state_.scanQueueForcedSteps.clear();
    const auto stopped = queue.active;
    if (!stopped || *stopped == ScanStep::cachesAndDevTools) {
        // A running junk step is left to finish; the drain ends after it.
        setScanQueue(std::move(queue));
        return;
    }
    if (auto step = std::exchange(state_.scanQueueStepTask, nullptr)) step->cancel();
    if (auto drain = std::exchange(state_.scanQueueTask, nullptr)) drain->cancel();
    // The old drain sees a different number after its wait and leaves without finishing its step,
    // so finishActive is called here in its place.
    ++state_.scanQueueRunID;
    // The size totals run as a task of their own, which cancelling the apps step does not reach.
    if (*stopped == ScanStep::apps && state_.removableTotalsTask) state_.removableTotalsTask->cancel();
    queue.finishActive();
    setScanQueue(std::move(queue));
}

// Can be called after any queue change: it does nothing while a drain is stored, the queue is
// held, an uninstall runs or no step is pending.
void KestroStore::startScanQueueIfIdle() {
    if (state_.scanQueueTask || state_.isScanQueueHeld || isUninstallingKestro() || scanQueue().pending.empty()) return;
    const int runID = ++state_.scanQueueRunID;
    QPointer<KestroStore> self(this);
    // The handle is stored before the drain's first wait can end.
    auto flow = std::make_shared<RunningFlowHandle>();
    *flow = startFlow([self, runID](RunningFlow& running) -> QCoro::Task<> {
        if (!self) co_return;
        auto drain = self->drainScanQueue(runID, running);
        co_await drain;
    });
    // A flow that has already ended must not be stored, because its handle would block every later
    // start.
    if (!(*flow)->isDone() && state_.scanQueueRunID == runID && !state_.scanQueueTask) state_.scanQueueTask = *flow;
}

QCoro::Task<> KestroStore::drainScanQueue(int runID, RunningFlow& flow) {
    QPointer<KestroStore> self(this);
    // Yield once so the caller stores this drain's handle first.
    FlowSleep yield(*flowTimers_, 0);
    co_await yield;
    // A changed number means this drain was stopped or replaced, and the state now belongs to
    // someone else. The same test follows each later wait.
    if (!self || state_.scanQueueRunID != runID) co_return;
    while (!flow.isCancelled()) {
        auto queue = scanQueue();
        const auto next = queue.startNext();
        setScanQueue(queue);
        if (!next) break;
        const ScanStep step = *next;
        // The mark is used up as the step starts, so a forced request made while it runs counts as
        // a new one.
        const bool forced = state_.scanQueueForcedSteps.erase(step) > 0;
        if (step == ScanStep::cachesAndDevTools && cacheStepStartsNewScan(forced))
            setCacheScanStage(CacheScanStage::appCaches);
        auto stepFlow = startFlow([self, step, forced](RunningFlow& running) -> QCoro::Task<> {
            if (!self) co_return;
            auto run = self->runScanStep(step, forced, running.stopToken());
            co_await run;
        });
        state_.scanQueueStepTask = stepFlow;
        // Only the cache step has a time limit. When its patience runs out the drain goes on to
        // the next step, and the cache flow is not cancelled.
        if (step == ScanStep::cachesAndDevTools) {
            auto wait = waitForStep(stepFlow, state_.cacheStepPatience);
            co_await wait;
        } else {
            FlowEnd stepEnd{stepFlow};
            co_await stepEnd;
        }
        if (!self || state_.scanQueueRunID != runID) co_return;
        state_.scanQueueStepTask = nullptr;
        auto finished = scanQueue();
        finished.finishActive();
        setScanQueue(std::move(finished));
    }
    if (state_.scanQueueRunID != runID) co_return;
    // Must be emptied before the last call below, which would otherwise find a drain and not start
    // one for steps added meanwhile.
    state_.scanQueueTask = nullptr;
    if (!flow.isCancelled() && state_.scanEverythingSoundRequest) {
        // Taking the request out lets the sound play at most once for it. Each category of each
        // requested step needs a record from the start or later: with a start at 100, a record at
        // 99 or a missing one keeps it silent.
        const auto [started, steps] = *std::exchange(state_.scanEverythingSoundRequest, std::nullopt);
        bool fresh = true;
        for (auto step : steps)
            for (auto category : categories(step)) {
                const auto record = scanRecords().find(category);
                if (record == scanRecords().end() || record->second.completedAt < started) fresh = false;
            }
        if (fresh) {
            if (playScanFinishedSound_)
                playScanFinishedSound_();
            else
                ScanSound::shared().play(ScanSound::Cue::scanDone);
        }
    }
    startScanQueueIfIdle();
}

// A full scan already running is joined, even by a forced request, unless its results need a
// rescan for access; then a new scan replaces it.
bool KestroStore::cacheStepStartsNewScan(bool forced) const {
    if (isScanningAll() && !cacheResultsNeedAccessRescan()) return false;
    return forced || !hasSessionResults(ScanStep::cachesAndDevTools);
}

QCoro::Task<> KestroStore::runScanStep(ScanStep step, bool forced, std::stop_token stop) {
    QPointer<KestroStore> self(this);
    const bool fullAccessStep = step == ScanStep::largeFiles || step == ScanStep::apps || step == ScanStep::leftovers;
    // A supplied source replaces the built-in scans for these three steps. It runs on a pool
    // thread with its own copy of the function and the stop token.
    if (fullAccessStep && scanSources_.fullAccessStep) {
        auto hand = *scanSources_.fullAccessStep;
        auto future = QtConcurrent::run([hand, step, forced, stop] { hand(step, forced, stop); });
        co_await future;
        co_return;
    }
    switch (step) {
    case ScanStep::cachesAndDevTools: {
        if (cacheStepStartsNewScan(forced)) {
            auto scan = scanAll();
            co_await scan;
        } else if (isScanningAll() && state_.scanTask) {
            FlowEnd runningScan{runningFlow(state_.scanTask)};
            co_await runningScan;
        }
        // Project discovery is a task of its own, and the step isn't over until it ends. The
        // drain's patience limits how long the queue waits for it.
        if (self && state_.projectDiscoveryTask) {
            FlowEnd discovery{runningFlow(state_.projectDiscoveryTask)};
            co_await discovery;
        }
        co_return;
    }
    case ScanStep::largeFiles: {
        auto scan = forced ? scanLargeFiles(stop) : scanLargeFilesIfNeeded(stop);
        co_await scan;
        co_return;
    }
    default: {
        const auto runner = scanStepRunners_.find(step);
        // A registered runner takes precedence over the built-in scan of the same step.
        if (runner != scanStepRunners_.end() && runner->second) {
            auto scan = runner->second(*this, forced, stop);
            co_await scan;
        } else if (step == ScanStep::apps) {
            auto scan = forced ? scanInstalledApps(stop) : scanInstalledAppsIfNeeded(stop);
            co_await scan;
        } else if (step == ScanStep::commandLineTools) {
            auto scan = forced ? scanCommandLineTools(stop) : scanCommandLineToolsIfNeeded(stop);
            co_await scan;
        } else if (step == ScanStep::leftovers) {
            auto scan = forced ? scanOrphanLeftovers(stop) : scanOrphanLeftoversIfNeeded(stop);
            co_await scan;
        } else if (step == ScanStep::everythingElse) {
            auto measurement = measureEverythingElse(stop);
            co_await measurement;
        } else {
            co_return;
        }
        // Waits for the size totals as well, since hasSessionResults accepts the apps step only
        // when each app has its size.
        if (self && step == ScanStep::apps && state_.removableTotalsTask) {
            FlowEnd totals{runningFlow(state_.removableTotalsTask)};
            co_await totals;
        }
        co_return;
    }
    }
}

// Returns at the step's end or when the patience runs out, without cancelling the step or telling
// which came first. With a patience of 30 seconds, a 5 second step resumes the caller at 5, and a
// 60 second step at 30 while it runs on.
QCoro::Task<> KestroStore::waitForStep(FlowTaskHandle task, double patienceSeconds) {
    auto step = runningFlow(task);
    if (!step || step->isDone()) co_return;
    // Either the step's end or the patience resumes the waiting flow.
    struct Race {
        RunningFlowHandle step;
        FlowTimers& timers;
        double patience;
        FlowTimerHandle timer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) {
            // Both callbacks share this guard, because resuming the same coroutine twice is
            // undefined behaviour.
            auto once = std::make_shared<ResumeOnce>(waiting);
            timer = timers.after(patience, [once] { once->resume(); });
            // The timer handle is copied into the callback, since the race object may be gone by
            // the time a slow step ends.
            step->whenDone([once, timer = timer] {
                timer->cancel();
                once->resume();
            });
        }
        void await_resume() const noexcept {}
    };
    Race race{step, *flowTimers_, patienceSeconds, nullptr};
    co_await race;
}

// A step is settled when it is neither running nor queued, so a step that was never queued returns
// at once. Otherwise the test is repeated at each change of the queue.
QCoro::Task<> KestroStore::waitUntilSettled(ScanStep step) {
    QPointer<KestroStore> self(this);
    while (self) {
        const auto& queue = scanQueue();
        if (queue.active != step && !queue.isQueued(step)) co_return;
        co_await nextEmission(this, &KestroStore::scanQueueChanged);
    }
}

QCoro::Task<> KestroStore::scanThroughQueue(ScanStep step, bool forced) {
    if (forced)
        requestScans({step});
    else
        requestScanIfNeeded({step});
    // If the request left the step out, for lack of access or because results exist, this wait
    // ends immediately.
    auto settled = waitUntilSettled(step);
    co_await settled;
}

QCoro::Task<> KestroStore::withScanQueueHeld(std::function<QCoro::Task<>()> body, std::stop_token stop) {
    QPointer<KestroStore> self(this);
    stopEverythingElse();
    // Waits for the running drain and any other holder to finish, checking at fixed intervals.
    while (self && (state_.scanQueueTask || state_.isScanQueueHeld) && !stop.stop_requested()) {
        FlowSleep poll(*flowTimers_, scanQueueHoldPollSeconds);
        co_await poll;
    }
    if (!self) co_return;
    const bool heldBefore = state_.isScanQueueHeld;
    state_.isScanQueueHeld = true;
    auto run = body();
    co_await run;
    // Only the call that raised the flag may lower it; an earlier holder still relies on it.
    if (!self || heldBefore) co_return;
    state_.isScanQueueHeld = false;
    // Steps requested during the hold stayed pending, and nothing else would start them now.
    startScanQueueIfIdle();
}

// Starts a new full scan. A scan still running is cancelled and waited for first, and each scan
// gets a generation number by which late work can tell whether it is still the current one.
QCoro::Task<> KestroStore::scanAll() {
    QPointer<KestroStore> self(this);
    const auto access = currentScanAccess();
    int generation = state_.scanGeneration;
    if (state_.scanTask && !state_.scanTask->isCancelled()) {
        auto old = runningFlow(state_.scanTask);
        old->cancel();
        const int seen = generation;
        // If the old scan takes longer than the delay to stop, the phase shows that it is
        // cancelling. The generation test keeps a late timer from marking a newer scan.
        auto watcher = flowTimers_->after(cancellingPhaseDelaySeconds, [self, seen] {
            if (self && self->state_.scanGeneration == seen && self->state_.scanTask)
                self->setScanPhase(ScanPhase::cancelling);
        });
        FlowEnd oldEnd{old};
        co_await oldEnd;
        watcher->cancel();
        if (!self) co_return;
        // Another call may have started a scan during the wait. If the number went from 4 to 5,
        // this scan must become 6, not a second 5.
        generation = state_.scanGeneration;
    }
    const int next = generation + 1;
    state_.scanGeneration = next;
    auto scan = startFlow([self, next, access](RunningFlow& running) -> QCoro::Task<> {
        if (!self) co_return;
        auto run = self->runFullScan(next, access, running.stopToken());
        co_await run;
    });
    if (!scan->isDone()) state_.scanTask = scan;
    FlowEnd scanEnd{scan};
    co_await scanEnd;
    // A newer scan has stored its own task here, so only the current generation may clear it.
    if (self && state_.scanGeneration == next) state_.scanTask = nullptr;
}

}  // namespace vantorel
