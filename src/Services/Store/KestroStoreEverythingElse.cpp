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
    std::optional<EverythingElseMeasurement> previous;
    if (everythingElseMeasurement() && everythingElseMeasurement()->isComplete) previous = everythingElseMeasurement();
    setIsMeasuringEverythingElse(true);
    const auto access = hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;
    auto working = EverythingElseMeasurement(access);
    setEverythingElseMeasurement(working);
    ++state_.everythingElseMeasurementRevision;

    auto stream = scanSources_.everythingElse(access);
    const auto isCurrent = [&] { return state_.everythingElseMeasureGeneration == generation; };
    const auto live = [&] { return isCurrent() && !stop.stop_requested(); };
    const auto handle = [&](const EverythingElseMeasureEvent& event) {
        working.apply(event);
        setEverythingElseMeasurement(working);
        if (!std::holds_alternative<EverythingElseMeasureEvents::Progress>(event))
            ++state_.everythingElseMeasurementRevision;
    };
    const auto end = co_await consumeStream(stream, self, live, handle, stop);
    // The measurer may still be finishing a root; it is awaited off the
    // main thread.
    releaseInBackground(stream);
    if (end == StreamEnd::ownerGone || !isCurrent()) co_return;
    if (stop.stop_requested()) {
        setEverythingElseMeasurement(previous);
    } else {
        working.isComplete = true;
        working.completedAt = Clock::shared()->now();
        setEverythingElseMeasurement(working);
    }
    ++state_.everythingElseMeasurementRevision;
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

std::shared_ptr<const EverythingElseBreakdown> KestroStore::everythingElseBreakdown(int64_t totalBytes,
                                                                                    int64_t freeBytes,
                                                                                    std::optional<int64_t> trashBytes) {
    const auto& measurement = everythingElseMeasurement();
    if (!measurement) return nullptr;
    const int64_t everythingElseBytes = overviewBreakdown(totalBytes, freeBytes).everythingElseBytes();
    EverythingElseBreakdownKey key{state_.categoryInputsRevision, state_.everythingElseMeasurementRevision,
                                   everythingElseBytes, trashBytes, excludedPaths()};
    auto& cache = state_.everythingElseBreakdownCache;
    if (cache && cache->first == key) return cache->second;

    ScanExclusions exclusions;
    for (const auto& path : excludedPaths()) exclusions.keys.insert(OverviewSizedItem::normalized(path));
    // Without exclusions the measurement is read as it is: a copy of a
    // hundred thousand folders would cost more than the breakdown itself.
    std::optional<EverythingElseMeasurement> withoutExcluded;
    if (!exclusions.keys.empty())
        withoutExcluded =
            measurement->droppingFolders([&](const std::string& path) { return exclusions.covers(path); });
    const auto& measured = withoutExcluded ? *withoutExcluded : *measurement;
    auto claimedFirst = overviewLiveItemsInClaimOrder();
    // The home trash lies inside a hidden folder of the home that the map
    // measures; its bytes are the Trash figure's, not that folder's.
    if (trashBytes) claimedFirst.emplace_back(PlatformRoots::current().homeTrash.string(), *trashBytes);
    auto breakdown = std::make_shared<const EverythingElseBreakdown>(measured, claimedFirst, everythingElseBytes,
                                                                     trashBytes, overviewShowsRecordedFigures(),
                                                                     EverythingElseBreakdown::defaultFloorBytes);
    cache.emplace(std::move(key), breakdown);
    return breakdown;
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
