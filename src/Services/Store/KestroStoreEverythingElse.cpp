#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>

#include "Platform/Clock.h"
#include "Platform/PlatformRoots.h"
#include "Services/EverythingElse/OwningApps.h"
#include "Services/Store/KestroStore.h"
#include "Services/Verdicts/ScanExclusions.h"
#include "Utilities/State/DesktopLauncher.h"

// The disk map of everything else: the scan queue's measurement step, its
// phase, the cached breakdown the page and the overview row draw, and the
// advice behind the map's folders.
namespace vantorel {

EverythingElsePhase KestroStore::everythingElsePhase() const {
    if (scanQueue().active == ScanStep::everythingElse || isMeasuringEverythingElse())
        return EverythingElsePhase::measuring;
    if (scanQueue().isQueued(ScanStep::everythingElse)) return EverythingElsePhase::waiting;
    const auto& measurement = everythingElseMeasurement();
    if (measurement && measurement->isComplete) return EverythingElsePhase::ready;
    return EverythingElsePhase::notMeasured;
}

QCoro::Task<> KestroStore::measureEverythingElse(std::stop_token stop) {
    QPointer<KestroStore> self(this);
    refreshPermission();
    const int generation = ++state_.everythingElseMeasureGeneration;
    // Held, not copied: a stop brings it back.
    std::shared_ptr<const std::optional<EverythingElseMeasurement>> previous;
    if (everythingElseMeasurement() && everythingElseMeasurement()->isComplete)
        previous = everythingElseMeasurementShared();
    setIsMeasuringEverythingElse(true);
    const auto access = hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;
    auto working = EverythingElseMeasurement(access);
    setEverythingElseMeasurement(working);

    auto stream = scanSources_.everythingElse(access);
    const auto isCurrent = [&] { return state_.everythingElseMeasureGeneration == generation; };
    const auto live = [&] { return isCurrent() && !stop.stop_requested(); };
    const auto handle = [&](const EverythingElseMeasureEvent& event) {
        working.apply(event);
        setEverythingElseMeasurement(working);
    };
    const auto end = co_await consumeStream(stream, self, live, handle, stop);
    // The measurer may still be finishing a root; it is awaited off the
    // main thread.
    releaseInBackground(stream);
    if (end == StreamEnd::ownerGone || !isCurrent()) co_return;
    if (stop.stop_requested()) {
        setEverythingElseMeasurement(previous ? *previous : std::nullopt);
    } else {
        working.isComplete = true;
        working.completedAt = Clock::shared()->now();
        setEverythingElseMeasurement(working);
    }
    setIsMeasuringEverythingElse(false);
}

void KestroStore::stopEverythingElse() {
    auto queue = scanQueue();
    queue.remove(ScanStep::everythingElse);
    if (queue != scanQueue()) setScanQueue(std::move(queue));
    state_.scanQueueForcedSteps.erase(ScanStep::everythingElse);
    if (scanQueue().active == ScanStep::everythingElse && state_.scanQueueStepTask) state_.scanQueueStepTask->cancel();
}

void KestroStore::measureEverythingElseAgain() {
    requestScan({ScanStep::everythingElse});
}

namespace {

// Below this many folders a breakdown is made where it is asked for: a
// worker's round trip would cost more than the work.
constexpr size_t everythingElseFoldersBrokenDownInPlace = 4'096;

// Equal but for the roots' progress, which never changes a figure or a tile.
// Every other field counts, so a measurement set from anywhere is broken
// down again.
bool everythingElseSameApartFromProgress(const std::optional<EverythingElseMeasurement>& a,
                                         const std::optional<EverythingElseMeasurement>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->access == b->access && a->isComplete == b->isComplete && a->completedAt == b->completedAt &&
           a->macOSBytes == b->macOSBytes && a->plannedRoots == b->plannedRoots && a->lockedRoots == b->lockedRoots &&
           a->skippedRoots == b->skippedRoots && a->steamGames == b->steamGames &&
           a->commandLineTools == b->commandLineTools && a->measuredRoots == b->measuredRoots;
}

// What one breakdown reads, taken on the main thread: the measurement is
// shared, not copied, so a worker may read it while the store publishes.
struct EverythingElseBreakdownWork {
    std::shared_ptr<const std::optional<EverythingElseMeasurement>> measurement;
    std::vector<OverviewSizedItem> claimedFirst;
    int64_t everythingElseBytes = 0;
    std::optional<int64_t> trashBytes;
    bool includesRecordedFigures = false;
    std::set<std::string> excludedPaths;

    std::shared_ptr<const EverythingElseBreakdown> make() const {
        ScanExclusions exclusions;
        for (const auto& path : excludedPaths) exclusions.keys.insert(OverviewSizedItem::normalized(path));
        // Excluded folders are passed over where they stand: a copy of a
        // hundred thousand folders would cost more than the breakdown.
        EverythingElseBreakdown::Excludes excludes;
        if (!exclusions.keys.empty())
            excludes = [&exclusions](const std::string& path) { return exclusions.covers(path); };
        return std::make_shared<const EverythingElseBreakdown>(**measurement, claimedFirst, everythingElseBytes,
                                                               trashBytes, includesRecordedFigures,
                                                               EverythingElseBreakdown::defaultFloorBytes, excludes);
    }
};

size_t everythingElseFolderCount(const EverythingElseMeasurement& measurement) {
    size_t count = 0;
    for (const auto& measured : measurement.measuredRoots) count += measured.folders.size();
    return count;
}

}  // namespace

void KestroStore::didAssign(everythingElseMeasurementProperty,
                            const std::optional<EverythingElseMeasurement>& previous) {
    if (!everythingElseSameApartFromProgress(previous, everythingElseMeasurement()))
        ++state_.everythingElseMeasurementRevision;
}

std::shared_ptr<const EverythingElseBreakdown> KestroStore::everythingElseBreakdown(int64_t totalBytes,
                                                                                    int64_t freeBytes,
                                                                                    std::optional<int64_t> trashBytes) {
    return everythingElseBreakdownFor(totalBytes, freeBytes, trashBytes, false).breakdown;
}

KestroStore::EverythingElseBreakdownAnswer KestroStore::everythingElseBreakdownWhenReady(
    int64_t totalBytes, int64_t freeBytes, std::optional<int64_t> trashBytes) {
    return everythingElseBreakdownFor(totalBytes, freeBytes, trashBytes, true);
}

KestroStore::EverythingElseBreakdownAnswer KestroStore::everythingElseBreakdownFor(int64_t totalBytes,
                                                                                   int64_t freeBytes,
                                                                                   std::optional<int64_t> trashBytes,
                                                                                   bool mayWait) {
    const auto measurement = everythingElseMeasurementShared();
    if (!*measurement) return {};
    const int64_t everythingElseBytes = overviewBreakdown(totalBytes, freeBytes).everythingElseBytes();
    EverythingElseBreakdownKey key{state_.categoryInputsRevision, state_.everythingElseMeasurementRevision,
                                   everythingElseBytes, trashBytes, excludedPaths()};
    auto& cache = state_.everythingElseBreakdownCache;
    if (cache && cache->first == key) return {cache->second, true};
    const bool inBackground =
        mayWait && everythingElseFolderCount(**measurement) >= everythingElseFoldersBrokenDownInPlace;
    // The one being made for these inputs is waited for, not made twice.
    if (inBackground && state_.everythingElseBreakdownInFlight == key) return {cache ? cache->second : nullptr, false};

    EverythingElseBreakdownWork work{measurement, overviewLiveItemsInClaimOrder(), everythingElseBytes,
                                     trashBytes,  overviewShowsRecordedFigures(),  key.excludedPaths};
    // The home trash lies inside a hidden folder of the home that the map
    // measures; its bytes are the Trash figure's, not that folder's.
    if (trashBytes) work.claimedFirst.emplace_back(PlatformRoots::current().homeTrash.string(), *trashBytes);
    if (!inBackground) {
        auto breakdown = work.make();
        cache.emplace(std::move(key), breakdown);
        return {std::move(breakdown), true};
    }
    state_.everythingElseBreakdownInFlight = key;
    // Landing after the store is gone, the breakdown is simply let go on
    // the worker's side; it is plain data.
    auto* watcher = new QFutureWatcher<std::shared_ptr<const EverythingElseBreakdown>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // Taken out of the future: a copy left there was freed with the
        // watcher, on the main thread, once the cache had let go of its own
        // (two breakdowns landing in one turn left the older one so).
        auto landed = watcher->future().takeResult();
        if (state_.everythingElseBreakdownInFlight == key) state_.everythingElseBreakdownInFlight.reset();
        // Even one overtaken by newer inputs is shown until theirs lands.
        auto previous = std::exchange(state_.everythingElseBreakdownCache, std::pair{key, std::move(landed)});
        // A hundred thousand folders are freed off the main thread.
        if (previous && previous->second.use_count() == 1)
            (void)QtConcurrent::run([dropped = std::move(previous->second)] {});
        // Let go before the page hears of it, so the last holder of the old
        // one can tell that it is the last.
        previous.reset();
        emit everythingElseBreakdownLanded();
    });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)] { return work.make(); }));
    return {cache ? cache->second : nullptr, false};
}

std::optional<EverythingElseFolderHint> KestroStore::everythingElseFolderHint(
    const EverythingElseFolder& folder) const {
    static const std::map<std::string, SteamGame> noGames;
    static const std::map<std::string, std::string> noTools;
    const auto& measurement = everythingElseMeasurement();
    return EverythingElseFolderHint::hint(folder.path, folder.group, PlatformRoots::current().home,
                                          measurement ? measurement->steamGames : noGames,
                                          measurement && hasFullDiskAccess() ? measurement->commandLineTools : noTools);
}

void KestroStore::performEverythingElseHint(const EverythingElseFolderHint::Action& action) {
    using Hint = EverythingElseFolderHint;
    if (const auto* app = std::get_if<Hint::OpenApp>(&action)) {
        if (openAppByBundleID_)
            openAppByBundleID_(app->bundleID);
        else
            (void)QtConcurrent::run([bundleID = app->bundleID] { OwningApps::open(bundleID); });
    } else if (const auto* url = std::get_if<Hint::OpenURL>(&action)) {
        DesktopLauncher::shared()->openUrl(QUrl(QString::fromStdString(url->url)));
    } else if (std::holds_alternative<Hint::ShowInLargeFiles>(action)) {
        setSelectedTab(Tab::largeFiles);
    } else if (std::holds_alternative<Hint::ShowInDevTools>(action)) {
        setSelectedTab(Tab::devTools);
    } else if (std::holds_alternative<Hint::ShowInCommandLineTools>(action)) {
        setUninstallSection(UninstallSection::commandLineTools);
        setSelectedTab(Tab::uninstaller);
        requestScanIfNeeded({ScanStep::commandLineTools});
    }
}

void KestroStore::hideFromEverythingElse(const EverythingElseFolder& folder) {
    excludeFoldersFromScans({folder.url()});
}

}  // namespace vantorel
