/*
 * Runs the scans as coroutines on the store and publishes their rows in batches. A run carries the
 * value state_.scanGeneration had when it began; raising that counter makes older runs stale, and
 * they compare it after a wait before they publish. Since the store can be destroyed during a
 * wait, a QPointer is tested before members are touched again. A run clears its old rows, consumes
 * its stream, flushes what is left, enriches the rows and only then reports its lists as finished.
 * finishScan stamps the result and shows the completed phase for a while.
 */
#include "Services/Store/KestroStore.h"

#include <QPointer>

#include "Platform/UserDefaults.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/Overloaded.h"

// The junk scan: the general (cache) run, the developer run and project
// discovery, each consuming one stream through coalescing buffers; the full
// scan that runs all three; and the end of a scan that stamps its records.
namespace vantorel {

namespace {

// A run's buffers with the handle of their scheduled flush.
template <typename Buffers>
struct Coalescing : Buffers {
    // Null when no flush is waiting. FlushTiming keeps its own isScheduled flag, so the two have
    // to be changed together.
    FlowTimerHandle debounce;
    void cancelScheduledFlush() {
        if (debounce) debounce->cancel();
    }
};

}  // namespace

// True once full access is there but either list was gathered without it. Example: a full scan
// under limited access marks both lists limited; when access is granted this turns true, and it
// stays true until both lists have been scanned again.
bool KestroStore::cacheResultsNeedAccessRescan() const {
    return hasFullDiskAccess() &&
           (state_.generalResultsAccess == ScanAccess::limited || state_.developerResultsAccess == ScanAccess::limited);
}

// Called after each buffered event. The timing object picks one of three ways: publish now, leave
// the waiting timer to do it, or start a timer. A burst of events thus shares one flush instead of
// updating the rows once per event.
template <typename Buffers, typename Flush>
void KestroStore::scheduleFlush(const std::shared_ptr<Buffers>& buffers, int generation, Flush flush) {
    const auto now = flowTimers_->now();
    const auto decision = buffers->timing.decide(buffers->eventCount(), now);
    switch (decision.kind) {
    case FlushTiming::Kind::flushNow:
        // The waiting timer is dropped first, since this flush covers its events as well.
        buffers->cancelScheduledFlush();
        buffers->debounce = nullptr;
        buffers->timing.isScheduled = false;
        buffers->timing.lastFlushAt = now;
        flush(*buffers);
        return;
    case FlushTiming::Kind::alreadyScheduled:
        return;
    case FlushTiming::Kind::scheduleAfter:
        break;
    }
    QPointer<KestroStore> self(this);
    // The timer must not keep a run's buffers alive. When the run has ended and released them,
    // lock() returns null and the callback does nothing.
    std::weak_ptr<Buffers> weakBuffers = buffers;
    buffers->timing.isScheduled = true;
    buffers->debounce = flowTimers_->after(decision.delay, [self, weakBuffers, generation, flush] {
        auto held = weakBuffers.lock();
        if (!self || !held) return;
        // Handle and flag are reset before the flush, so the next event can schedule a new timer.
        held->debounce = nullptr;
        held->timing.isScheduled = false;
        // A newer scan owns the lists now; this run's events stay behind.
        if (self->state_.scanGeneration != generation) return;
        held->timing.lastFlushAt = self->flowTimers_->now();
        flush(*held);
    });
}

// ---- State clearing ---------------------------------------------------------------

void KestroStore::clearGeneralScanState() {
    lastScanListsStarted({LastScanSection::appCaches});
    setPendingCacheSizePaths({});
    setCacheItems({});
    state_.stagedGeneralCacheItems.clear();
    scanSelection_->setCacheIDs({});
    setIsEnrichingGeneral(false);
}

void KestroStore::clearDeveloperScanState() {
    lastScanListsStarted(
        {LastScanSection::devTools, LastScanSection::simulators, LastScanSection::runtimes, LastScanSection::projects});
    // The handle leaves the state before cancel is called, so anything cancel triggers no longer
    // finds this discovery registered.
    if (auto discovery = std::exchange(state_.projectDiscoveryTask, nullptr)) discovery->cancel();
    setIsScanningProjects(false);
    setPendingDevToolSizeIDs({});
    setPendingProjectArtifactPaths({});
    setDevTools({});
    state_.stagedDevToolsByID.clear();
    setSimulatorDevices({});
    state_.stagedSimulatorsByID.clear();
    setSimulatorRuntimes({});
    setRunningSimulatorDevices({});
    setProjectGroups({});
    scanSelection_->setDevToolIDs({});
    scanSelection_->setSimulatorIDs({});
    scanSelection_->setSimulatorRuntimeIDs({});
    scanSelection_->setArtifactIDs({});
    setDevToolRepoStatusByPath({});
    // Enrichments of an older run may still be waiting when this resets the count; the clamp at
    // their decrement allows for that.
    setDeveloperEnrichmentCount(0);
}

// Lets a single run take over from a full scan. The flag and stage are reset here because the
// caller raises the generation next, and runFullScan skips its own reset once its generation is
// stale.
void KestroStore::supersedeFullScan() {
    if (auto scan = std::exchange(state_.scanTask, nullptr)) scan->cancel();
    setIsScanningAll(false);
    setCacheScanStage(CacheScanStage::idle);
}

// ---- Single runs and the full scan ------------------------------------------------------

QCoro::Task<> KestroStore::scanGeneral() {
    auto run = runSingleScan(true);
    co_await run;
}

QCoro::Task<> KestroStore::scanDeveloper() {
    auto run = runSingleScan(false);
    co_await run;
}

QCoro::Task<> KestroStore::runSingleScan(bool general) {
    QPointer<KestroStore> self(this);
    // Access is read once and handed down, so the recorded results access matches what the stream
    // was opened with.
    const auto access = currentScanAccess();
    supersedeFullScan();
    // From here on older runs fail their generation test. The raise has to come before the
    // clearing, or a late batch could still count as current among the emptied rows.
    const int generation = ++state_.scanGeneration;
    setScanPhase(ScanPhase::scanning);
    if (general)
        clearGeneralScanState();
    else
        clearDeveloperScanState();
    // The empty stop token never asks for a stop, so a single run ends early only through a newer
    // generation or the loss of the store.
    auto run =
        general ? runGeneralScan(generation, access, false, {}) : runDeveloperScan(generation, access, false, {});
    co_await run;
    // Only the pointer needs testing here; finishScan itself ignores a stale generation.
    if (self) finishScan(generation);
}

// Runs the general and developer scans one after the other, with project discovery alongside. The
// caller must already have made this generation the current one; unlike runSingleScan, nothing
// here raises it.
QCoro::Task<> KestroStore::runFullScan(int generation, ScanAccess access, std::stop_token stop) {
    QPointer<KestroStore> self(this);
    // The pointer comes first so that state_ is not read on a destroyed store.
    const auto live = [&] { return self && state_.scanGeneration == generation && !stop.stop_requested(); };
    if (state_.scanCompletionHideTask) state_.scanCompletionHideTask->cancel();
    setErrorMessage(std::nullopt);
    setScanPhase(ScanPhase::scanning);
    setIsScanningAll(true);
    setCacheScanStage(CacheScanStage::appCaches);
    clearGeneralScanState();
    clearDeveloperScanState();
    state_.generalResultsAccess = access;
    state_.developerResultsAccess = access;
    if (gitChecker_) {
        gitChecker_->clearSessionCache();
        gitChecker_->setAccess(access);
    }
    FlowTaskHandle discovery;
    bool finished = false;
    if (live()) {
        startProjectDiscovery(generation, access);
        // This copy identifies the discovery this scan started. By the time of the cleanup below
        // the state may hold a newer one, which must not be stopped.
        discovery = state_.projectDiscoveryTask;
        auto general = runGeneralScan(generation, access, true, stop);
        co_await general;
        if (live()) {
            setCacheScanStage(CacheScanStage::devTools);
            auto developer = runDeveloperScan(generation, access, true, stop);
            co_await developer;
            // Tested again after the last wait: a scan stopped or superseded during the developer
            // run does not count as finished.
            finished = live();
        }
        if (self && !finished) stopProjectDiscovery(discovery);
    }
    if (!self) co_return;
    if (finished) {
        finishScan(generation);
        // Discovery may complete its list while the full scan still runs. It then leaves this flag
        // instead of reporting, and the list is reported here, after finishScan. A discovery that
        // is still running reports for itself later.
        if (std::exchange(state_.projectListFinishedDuringFullScan, false))
            lastScanListsFinished({LastScanSection::projects}, true);
    }
    // A stopped scan whose generation still stands also has to lower its flag, so this tests the
    // generation and not finished.
    if (state_.scanGeneration == generation) {
        setIsScanningAll(false);
        // A discovery that outlasts the scan keeps the stage and sets it to idle at its own end.
        if (!state_.projectDiscoveryTask) setCacheScanStage(CacheScanStage::idle);
    }
}

void KestroStore::stopProjectDiscovery(const FlowTaskHandle& discovery) {
    // Acts only when the given handle is still the registered one, which protects a discovery
    // started by a newer scan.
    if (!discovery || discovery != state_.projectDiscoveryTask) return;
    discovery->cancel();
    state_.projectDiscoveryTask = nullptr;
    setIsScanningProjects(false);
}

// The flag rises only after discovery's first wait, so the handle is asked too; it covers the gap
// between start and flag.
bool KestroStore::isProjectDiscoveryUnderway() const {
    const auto discovery = runningFlow(state_.projectDiscoveryTask);
    return isScanningProjects() || (discovery && !discovery->isDone());
}

// ---- The three runs ---------------------------------------------------------------------------

void KestroStore::beginJunkRun(ScanAccess access, bool inFullScan) {
    if (state_.scanCompletionHideTask) state_.scanCompletionHideTask->cancel();
    setErrorMessage(std::nullopt);
    // Readability answers belong to the access of the run that asked.
    state_.readableWithoutFullDiskAccess.clear();
    // A full scan does this once before its runs begin. Repeating it here would clear the cache
    // again between the general and the developer run.
    if (!inFullScan && gitChecker_) {
        gitChecker_->clearSessionCache();
        gitChecker_->setAccess(access);
    }
}

QCoro::Task<> KestroStore::runGeneralScan(int generation, ScanAccess access, bool inFullScan, std::stop_token stop) {
    QPointer<KestroStore> self(this);
    const auto current = [&] { return self && state_.scanGeneration == generation; };
    beginJunkRun(access, inFullScan);
    setIsScanningGeneral(true);
    state_.generalResultsAccess = access;
    // Shared so that the flush timer can watch the buffers weakly; this coroutine holds them until
    // it ends.
    auto buffers = std::make_shared<Coalescing<CacheScanCoalesceBuffers>>();
    const auto flush = [self](Coalescing<CacheScanCoalesceBuffers>& held) {
        if (!self || held.eventCount() == 0) return;
        auto batch = held.takeSnapshot();
        self->flushCacheScanBuffers(batch.found, batch.sizes, false);
    };
    auto stream = scanSources_.general(access);
    const auto live = [&] { return current() && !stop.stop_requested(); };
    // Capturing by reference works because these locals live in this coroutine's frame, which
    // waits until consumeStream is done.
    auto ingest = [&](CacheScanEvent& event) {
        std::visit(Overloaded{
                       [&](CacheScanEvents::Found& found) { buffers->ingestFound(std::move(found.item)); },
                       [&](CacheScanEvents::SizeResolved& size) {
                           buffers->ingestSize(size.path, size.sizeBytes, size.lastModified);
                       },
                   },
                   event);
        scheduleFlush(buffers, generation, flush);
    };
    auto consume = consumeStream(stream, self, live, ingest, stop);
    const auto end = co_await consume;
    // The store is gone, so not even the scanning flag may be touched.
    if (end == StreamEnd::ownerGone) co_return;
    // The buffers outlive the stream, through the enrichment below. Without this a waiting timer
    // could still fire during that wait.
    buffers->cancelScheduledFlush();
    const bool stopped = end == StreamEnd::stopped;
    if (!stopped) {
        // The generation is tested before the final batch: a superseded run
        // must not publish into the newer scan's rows.
        if (current() && buffers->eventCount() > 0) {
            auto batch = buffers->takeSnapshot();
            flushCacheScanBuffers(batch.found, batch.sizes, true);
        }
        if (current() && !stop.stop_requested()) {
            auto enrich = hydrateCacheSafetyMetadataParallel(generation, stop);
            co_await enrich;
            // The list counts as finished only when its metadata was filled in without a stop or a
            // newer scan.
            if (current() && !stop.stop_requested()) {
                setHasSessionGeneralScan(true);
                lastScanListsFinished({LastScanSection::appCaches}, true);
            }
        }
    }
    // Tests the generation alone, so a run that was stopped but not superseded still lowers its
    // flag.
    if (current()) setIsScanningGeneral(false);
}

QCoro::Task<> KestroStore::runDeveloperScan(int generation, ScanAccess access, bool inFullScan, std::stop_token stop) {
    QPointer<KestroStore> self(this);
    const auto current = [&] { return self && state_.scanGeneration == generation; };
    beginJunkRun(access, inFullScan);
    setIsScanningDeveloper(true);
    state_.developerResultsAccess = access;
    auto buffers = std::make_shared<Coalescing<DeveloperScanCoalesceBuffers>>();
    const auto flush = [self](Coalescing<DeveloperScanCoalesceBuffers>& held) {
        if (!self || held.eventCount() == 0) return;
        self->flushDeveloperScanBuffers(held.takeSnapshot());
    };
    auto stream = scanSources_.developer(access);
    const auto live = [&] { return current() && !stop.stop_requested(); };
    auto ingest = [&](DeveloperScanEvent& event) {
        using namespace DeveloperScanEvents;
        // Each handler returns whether it put something in the buffers. Events that were published
        // directly or ignored return false and start no flush.
        const bool buffered = std::visit(Overloaded{
                                             [&](DevToolFound& e) {
                                                 buffers->ingestDevTool(std::move(e.tool));
                                                 return true;
                                             },
                                             [&](DevToolSizeResolved& e) {
                                                 buffers->ingestDevToolSize(e.id, std::move(e.pathSizeBytesByPath),
                                                                            e.sizeBytes, e.lastModified);
                                                 return true;
                                             },
                                             [&](SimulatorFound& e) {
                                                 buffers->ingestSimulator(std::move(e.device));
                                                 return true;
                                             },
                                             [&](SimulatorSizeResolved& e) {
                                                 buffers->ingestSimulatorSize(e.id, e.sizeBytes);
                                                 return true;
                                             },
                                             [&](SimulatorRuntimeFound& e) {
                                                 buffers->ingestSimulatorRuntime(std::move(e.runtime));
                                                 return true;
                                             },
                                             [&](RunningSimulatorsFound& e) {
                                                 ScanRowMerging::sortDevicesBySize(e.devices);
                                                 // Replaces the whole list at once, so there is
                                                 // nothing to merge or to delay.
                                                 setRunningSimulatorDevices(std::move(e.devices));
                                                 return false;
                                             },
                                             // Projects come from their own stream.
                                             [&](ProjectGroupFound&) { return false; },
                                         },
                                         event);
        if (buffered) scheduleFlush(buffers, generation, flush);
    };
    auto consume = consumeStream(stream, self, live, ingest, stop);
    const auto end = co_await consume;
    if (end == StreamEnd::ownerGone) co_return;
    buffers->cancelScheduledFlush();
    const bool stopped = end == StreamEnd::stopped;
    if (!stopped) {
        if (current() && buffers->eventCount() > 0) flushDeveloperScanBuffers(buffers->takeSnapshot());
        // The exclusions may have changed while the stream ran, so they are compared again at its
        // end.
        refreshExclusionListsIfChanged();
        if (current() && !stop.stop_requested()) {
            // Repository status is looked up only if at least one tool has a path.
            const bool anyPath = std::any_of(devTools().begin(), devTools().end(),
                                             [](const DevTool& tool) { return !tool.paths.empty(); });
            if (anyPath) {
                setDeveloperEnrichmentCount(developerEnrichmentCount() + 1);
                auto enrich = hydrateDeveloperToolRepoStatusesParallel(generation, stop);
                co_await enrich;
                if (!self) co_return;
                // The clamp covers a reset during the wait: this run raises the count to 1, a
                // newer scan clears it to 0, and max(0 - 1, 0) keeps it at 0 instead of -1.
                setDeveloperEnrichmentCount(std::max(developerEnrichmentCount() - 1, 0));
            }
            if (current() && !stop.stop_requested())
                lastScanListsFinished(
                    {LastScanSection::devTools, LastScanSection::simulators, LastScanSection::runtimes}, true);
            // A single developer run starts discovery only after its own lists are done; a full
            // scan has started it before its first run.
            if (!inFullScan && current()) startProjectDiscovery(generation, access);
        }
    }
    if (current()) setIsScanningDeveloper(false);
}

void KestroStore::startProjectDiscovery(int generation, ScanAccess access) {
    if (state_.projectDiscoveryTask) state_.projectDiscoveryTask->cancel();
    // Drops a mark left by an earlier full scan that did not finish, which would otherwise report
    // this project list too early.
    state_.projectListFinishedDuringFullScan = false;
    QPointer<KestroStore> self(this);
    auto discovery = startFlow([self, generation, access](RunningFlow& running) -> QCoro::Task<> {
        if (!self) co_return;
        auto run = self->discoverProjects(generation, access, running);
        co_await run;
    });
    // A discovery that ended before its first wait has nothing left to hold.
    state_.projectDiscoveryTask = discovery->isDone() ? nullptr : discovery;
}

QCoro::Task<> KestroStore::discoverProjects(int generation, ScanAccess access, RunningFlow& flow) {
    QPointer<KestroStore> self(this);
    const auto live = [&] { return self && state_.scanGeneration == generation && !flow.isCancelled(); };
    // Let the caller hold this discovery's handle before anything ends it.
    FlowSleep yield(*flowTimers_, 0);
    co_await yield;
    // Cancelled or superseded during the yield: leave before the flag is raised, so there is
    // nothing to undo.
    if (!live()) co_return;
    setIsScanningProjects(true);
    auto buffers = std::make_shared<Coalescing<ProjectGroupCoalesceBuffers>>();
    const auto flush = [self](Coalescing<ProjectGroupCoalesceBuffers>& held) {
        if (!self || held.eventCount() == 0) return;
        if (auto groups = held.takeSnapshot(); !groups.empty()) self->flushProjectGroupBuffers(groups);
    };
    auto stream = scanSources_.projects(access);
    auto ingest = [&](DeveloperScanEvent& event) {
        if (auto* found = std::get_if<DeveloperScanEvents::ProjectGroupFound>(&event)) {
            buffers->ingest(std::move(found->group));
            scheduleFlush(buffers, generation, flush);
        }
    };
    auto consume = consumeStream(stream, self, live, ingest, flow.stopToken());
    const auto end = co_await consume;
    if (end == StreamEnd::ownerGone) co_return;
    const bool stopped = end == StreamEnd::stopped;
    buffers->cancelScheduledFlush();
    if (!stopped && live()) {
        if (buffers->eventCount() > 0) flush(*buffers);
        // The project list counts as finished before the Git statuses are filled in. During a full
        // scan only the mark is set, and runFullScan reports the list once it has finished itself.
        if (isScanningAll())
            state_.projectListFinishedDuringFullScan = true;
        else
            lastScanListsFinished({LastScanSection::projects}, true);
        if (!projectGroups().empty()) {
            setDeveloperEnrichmentCount(developerEnrichmentCount() + 1);
            auto enrich = hydrateDeveloperGitStatusesParallel(generation, flow.stopToken());
            co_await enrich;
            if (!self) co_return;
            setDeveloperEnrichmentCount(std::max(developerEnrichmentCount() - 1, 0));
        }
    }
    // The flag and the handle now belong to the newer scan, so a superseded discovery leaves them
    // alone.
    if (!self || state_.scanGeneration != generation) co_return;
    setIsScanningProjects(false);
    state_.projectDiscoveryTask = nullptr;
    // During a full scan the stage follows that scan's runs. With the handle cleared above,
    // runFullScan sets it to idle when it ends.
    if (!isScanningAll()) setCacheScanStage(CacheScanStage::idle);
    categoryInputsDidChange();
}

void KestroStore::refreshExclusionListsIfChanged() {
    const auto paths = ExcludedPathsStore::allExcludedPaths();
    // Without a reader the runtime exclusions count as empty, and are compared as such.
    const auto runtimes = readRuntimeExclusions_ ? readRuntimeExclusions_() : ExcludedRuntimes{};
    if (paths == excludedPaths() && runtimes == excludedSimulatorRuntimes()) return;
    refreshExcludedPaths();
}

void KestroStore::finishScan(int generation) {
    // A superseded run must not stamp its time or completion on the newer scan.
    if (state_.scanGeneration != generation) return;
    const auto now = Clock::shared()->now();
    setLastScanCompletedAt(now);
    defaults_->setDate(lastScanCompletedAtKey, now);
    persistLastScanSafeRecoverableBytes();
    setHasSessionCacheScan(true);
    stampScanRecords({OverviewCategory::appCaches, OverviewCategory::devTools}, now, std::nullopt);
    setScanPhase(ScanPhase::completed);
    if (state_.scanCompletionHideTask) state_.scanCompletionHideTask->cancel();
    QPointer<KestroStore> self(this);
    auto hide = std::make_shared<FlowTask>();
    // Cancelling hide does not stop this timer; it only sets a mark that the callback reads.
    // Example: a second finish cancels the first mark, so the first callback returns early and the
    // phase stays for the full time after the second.
    flowTimers_->after(completedPhaseSeconds, [self, hide, generation] {
        // A newer finish restarted the wait; it hides the phase itself.
        if (!self || hide->isCancelled()) return;
        // The phase may have moved on in the meantime; only a completed phase of this same scan is
        // turned to idle.
        if (self->state_.scanGeneration == generation && self->scanPhase() == ScanPhase::completed)
            self->setScanPhase(ScanPhase::idle);
    });
    state_.scanCompletionHideTask = hide;
}

}  // namespace vantorel
