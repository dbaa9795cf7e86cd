#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Platform/Trash.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/CodeSignature.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Apps/HomebrewCaskCatalog.h"
#include "Services/Apps/LeftoverOwnerLedger.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/ByteCount.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TestHost.h"

// The installed-app inventory: the listing, streamed into the list as apps
// are found, then one totals pass per listing that sizes every bundle in one
// batch and runs at most four leftover scans over one shared listing of the
// search roots, publishing each app's removable total strictly in list
// order. A newer listing supersedes everything of an older one.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// One totals pass; lives on the main thread only.
struct AppTotalsProgress {
    std::vector<InstalledApp> apps;
    std::map<std::string, int64_t> bundleBytes;  // by standardized bundle path
    bool bundlesDone = false;
    std::map<std::size_t, std::vector<UninstallItem>> leftovers;
    std::size_t nextToCount = 0;
    std::set<std::string> countedPaths;
    std::size_t nextToScan = 0;
};

constexpr std::size_t leftoverWorkers = 4;

EventStream<FolderSizing::Sizes> bundleSizeStream(std::vector<fs::path> bundles) {
    return EventStream<FolderSizing::Sizes>::make([bundles = std::move(bundles)](auto& sink) {
        FolderSizing::directorySizes(
            bundles, FolderSizing::Split::adaptive, false,
            [&sink](const FolderSizing::Sizes& sizes) { sink.send(sizes); }, {}, sink.stopToken());
    });
}

// Whether `app` is the app `id` names, without making its id: a tick asks
// it of every installed app, and most bundle paths are already standard.
bool inventoryAppHasID(const InstalledApp& app, const std::string& id) {
    const auto& path = app.bundleURL.native();
    if (isStandardizedAbsolutePath(path)) return path == id;
    return app.id() == id;
}

}  // namespace

void KestroStore::adoptUninstallDependencies(Dependencies& dependencies) {
    if (!appScanner_)
        appScanner_ = std::make_shared<AppUninstallScanner>(
            AppFolders::Places::live(), AppDotFolderCatalog::shared(),
            homebrewPrefixes_.empty() ? HomebrewCaskCatalog::defaultPrefixes() : homebrewPrefixes_);
    if (!appTeamIDReader_)
        appTeamIDReader_ = [](const fs::path& bundle) -> std::optional<std::string> {
            const auto signature = CodeSignature::read(bundle);
            return signature ? signature->teamID : std::nullopt;
        };
    leftoverOwnerLedger_ = dependencies.leftoverOwnerLedger;
    postAppFoldersChanged_ = std::move(dependencies.postAppFoldersChanged);
    adoptUninstallRunDependencies(dependencies);
}

// ---- Figures and selection ----------------------------------------------------

qint64 KestroStore::removableBytes(const InstalledApp& app) const {
    const auto found = removableBytesByAppID().find(app.id());
    return found == removableBytesByAppID().end() ? app.bundleSizeBytes : found->second;
}

bool KestroStore::hasMeasuredAllRemovableTotals() const {
    if (installedApps().empty()) return false;
    return std::all_of(installedApps().begin(), installedApps().end(),
                       [&](const InstalledApp& app) { return removableBytesByAppID().contains(app.id()); });
}

bool KestroStore::hasFinishedMeasuringApps() const {
    return installedApps().empty() || hasMeasuredAllRemovableTotals();
}

void KestroStore::toggleAppSelected(const std::string& id) {
    auto selected = selectedAppIDs();
    if (selected.erase(id) == 0) {
        const bool installed = std::any_of(installedApps().begin(), installedApps().end(),
                                           [&](const InstalledApp& app) { return inventoryAppHasID(app, id); });
        if (!installed) return;
        selected.insert(id);
    }
    setSelectedAppIDs(std::move(selected));
}

void KestroStore::setAppsSelected(const std::vector<std::string>& ids, bool isSelected) {
    IDSet installed;
    for (const auto& app : installedApps()) installed.insert(app.id());
    setSelectedAppIDs(withIDsSelected(selectedAppIDs(), ids, isSelected, installed));
}

KestroStore::InstalledApps KestroStore::selectedApps() const {
    InstalledApps apps;
    for (const auto& app : installedApps())
        if (selectedAppIDs().contains(app.id())) apps.push_back(app);
    return apps;
}

qint64 KestroStore::selectedAppsRemovableBytes() const {
    qint64 total = 0;
    for (const auto& app : selectedApps()) total = ByteCount::sum(total, removableBytes(app));
    return total;
}

void KestroStore::recordLeftoverOwner(const InstalledApp& app, const std::vector<fs::path>& namedFolders) {
    // An AppImage no desktop entry starts has no identifier: its file name
    // stands for one, as the removed-app watcher knows it.
    const auto identifier = app.bundleID && !app.bundleID->empty() ? *app.bundleID
                            : app.linuxInstall                     ? app.bundleURL.filename().string()
                                                                   : std::string();
    if (identifier.empty() || namedFolders.empty()) return;
    auto ledger = leftoverOwnerLedger_;
    QThreadPool::globalInstance()->start([ledger, identifier, name = app.name, namedFolders] {
        auto& store = ledger ? *ledger : LeftoverOwnerLedgerStore::shared();
        store.record(identifier, name, namedFolders, PlatformRoots::current().home, Clock::shared()->now());
    });
}

// ---- Listing ------------------------------------------------------------------------

QCoro::Task<> KestroStore::scanInstalledAppsIfNeeded(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess() || isScanningInstalledApps()) co_return;
    if (hasCompletedInstalledAppsScan() && hasFinishedMeasuringApps()) co_return;
    auto scan = scanInstalledApps(stop);
    co_await scan;
}

void KestroStore::cancelRemovableTotals() {
    if (state_.removableTotalsTask) state_.removableTotalsTask->cancel();
}

QCoro::Task<> KestroStore::scanInstalledApps(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess()) co_return;
    QPointer<KestroStore> self(this);
    const int generation = ++state_.installedAppsScanGeneration;
    const auto live = [&] {
        return self && state_.installedAppsScanGeneration == generation && !stop.stop_requested();
    };

    setIsScanningInstalledApps(true);
    setHasCompletedInstalledAppsScan(false);
    lastScanListsStarted({LastScanSection::apps});
    setInstalledApps({});
    if (auto totals = std::exchange(state_.removableTotalsTask, nullptr)) totals->cancel();
    setIsMeasuringRemovableTotals(false);
    state_.appFootprintItemsByAppID.clear();
    setRemovableBytesByAppID({});

    auto stream = appScanner_->installedAppsStream();
    InstalledApps collected;
    bool ended = false;
    while (true) {
        NextEvents<InstalledApp> next(stream, stop);
        auto apps = co_await next;
        if (!self) co_return;
        if (apps.empty()) {
            ended = !stop.stop_requested();
            break;
        }
        if (!live()) break;
        for (auto& app : apps) {
            // The kit keeps no icons yet, so nothing is warmed here.
            collected.push_back(std::move(app));
            setInstalledApps(collected);
        }
    }
    if (!ended) releaseInBackground(stream);

    if (ended && live()) {
        setInstalledApps(collected);
        std::vector<fs::path> bundles;
        for (const auto& app : collected) bundles.push_back(app.bundleURL);
        auto remembering = QtConcurrent::run([bundles, places = appScanner_->places()] {
            DriveAppMemory::record(bundles, places, Clock::shared()->now(), TestHost::isActive());
        });
        co_await remembering;
        if (live()) {
            setHasCompletedInstalledAppsScan(true);
            refreshAppFolderPaths();
            lastScanListsFinished({LastScanSection::apps}, false);
            setIsMeasuringRemovableTotals(true);
            auto totals = startFlow([self, generation](RunningFlow& flow) -> QCoro::Task<> {
                if (!self) co_return;
                auto pass = self->measureBundlesAndRemovableTotals(generation, flow.stopToken());
                co_await pass;
                if (!self || self->state_.installedAppsScanGeneration != generation) co_return;
                self->setIsMeasuringRemovableTotals(false);
                self->state_.removableTotalsTask = nullptr;
                if (!flow.isCancelled() && self->hasMeasuredAllRemovableTotals()) {
                    self->stampScanRecords({OverviewCategory::apps}, Clock::shared()->now(), std::nullopt);
                    self->lastScanListsFinished({LastScanSection::apps}, true);
                }
            });
            if (!totals->isDone()) state_.removableTotalsTask = totals;
        }
    }
    if (self && state_.installedAppsScanGeneration == generation) setIsScanningInstalledApps(false);
}

// ---- Totals -------------------------------------------------------------------------

namespace {

// The config, data, cache and state folders a Linux app's review offers.
bool isLinuxDataFolder(const UninstallItem& item) {
    switch (item.category) {
    case UninstallCategory::preferences:
    case UninstallCategory::applicationSupport:
    case UninstallCategory::caches:
    case UninstallCategory::savedState:
        return true;
    default:
        return false;
    }
}

// Publishes, strictly in list order, the total of every app whose leftovers
// and bundle size are both known. A path counts for the first app that
// reaches it.
void countReadyApps(KestroStore& store, AppTotalsProgress& progress) {
    while (!progress.leftovers.empty()) {
        const auto i = progress.nextToCount;
        const auto found = progress.leftovers.find(i);
        if (found == progress.leftovers.end()) return;
        const auto& app = progress.apps[i];
        int64_t bundleBytes = 0;
        if (const auto bytes = progress.bundleBytes.find(app.id()); bytes != progress.bundleBytes.end())
            bundleBytes = bytes->second;
        else if (!progress.bundlesDone)
            return;
        const auto items = std::move(found->second);
        progress.leftovers.erase(found);
        ++progress.nextToCount;

        int64_t total = 0;
        std::vector<OverviewSizedItem> sized;
        std::vector<fs::path> namedFolders;
        for (const auto& item : items) {
            // What waits in the Trash is no one's footprint: its space is
            // the Trash's until it is emptied or put back.
            if (Trash::isInTrashFolder(item.path)) continue;
            // A Linux app's data in the base folders is named after it either
            // way: by its name or by its identifier.
            if (item.matchReason == MatchReason::appName || (app.linuxInstall && isLinuxDataFolder(item)))
                namedFolders.push_back(item.path);
            if (!progress.countedPaths.insert(standardizedPath(item.path)).second) continue;
            const int64_t bytes = item.category == UninstallCategory::bundle ? bundleBytes : item.sizeBytes;
            total = ByteCount::sum(total, bytes);
            sized.emplace_back(item.path.string(), bytes);
        }
        store.unpublished().appFootprintItemsByAppID[app.id()] = std::move(sized);
        auto totals = store.removableBytesByAppID();
        totals[app.id()] = total;
        store.setRemovableBytesByAppID(std::move(totals));
        store.recordLeftoverOwner(app, namedFolders);
    }
}

// Applies measured bundle sizes to the pass and to the listed apps.
void applyBundleSizes(KestroStore& store, AppTotalsProgress& progress, const FolderSizing::Sizes& sizes,
                      bool publishAlways) {
    for (const auto& [path, bytes] : sizes) progress.bundleBytes[path] = bytes;
    auto apps = store.installedApps();
    bool found = false;
    for (auto& app : apps)
        if (const auto size = sizes.find(app.id()); size != sizes.end()) {
            app.bundleSizeBytes = size->second;
            found = true;
        }
    if (found || publishAlways) store.setInstalledApps(std::move(apps));
}

}  // namespace

QCoro::Task<> KestroStore::measureBundlesAndRemovableTotals(int generation, std::stop_token stop) {
    if (installedApps().empty()) co_return;
    QPointer<KestroStore> self(this);
    auto progress = std::make_shared<AppTotalsProgress>();
    progress->apps = installedApps();
    std::vector<fs::path> bundles;
    for (const auto& app : progress->apps) bundles.push_back(app.bundleURL);
    // Whoever lets go of the sizing last (a pass stopped mid-way ends its
    // flows in any order), the main thread never waits for a bundle still
    // being measured: the stream ends on a pool thread. A cancelled stream
    // reads as finished while its producer may still be measuring.
    using BundleSizing = EventStream<FolderSizing::Sizes>;
    auto sizing = std::shared_ptr<BundleSizing>(new BundleSizing(bundleSizeStream(bundles)), [](BundleSizing* stream) {
        releaseInBackground(*stream);
        delete stream;
    });
    std::stop_callback cancelSizing(stop, [sizing] { sizing->cancel(); });
    const auto current = [self, generation, stop] {
        return self && self->state_.installedAppsScanGeneration == generation && !stop.stop_requested();
    };

    auto listingFuture = QtConcurrent::run([scanner = appScanner_] { return scanner->listLeftoverRoots(); });
    const auto listing = co_await listingFuture;
    if (!current()) {
        releaseInBackground(*sizing);
        co_return;
    }

    std::vector<RunningFlowHandle> children;
    children.push_back(startFlow([self, progress, sizing, bundles, current, stop](RunningFlow&) -> QCoro::Task<> {
        while (true) {
            NextEvents<FolderSizing::Sizes> next(*sizing, stop);
            auto maps = co_await next;
            if (!current()) {
                sizing->cancel();
                co_return;
            }
            if (maps.empty()) break;
            for (const auto& sizes : maps) {
                applyBundleSizes(*self, *progress, sizes, false);
                countReadyApps(*self, *progress);
            }
        }
        std::vector<fs::path> missing;
        for (const auto& bundle : bundles)
            if (!progress->bundleBytes.contains(standardizedPath(bundle))) missing.push_back(bundle);
        if (missing.empty()) {
            progress->bundlesDone = true;
            countReadyApps(*self, *progress);
            co_return;
        }
        auto again = QtConcurrent::run(
            [missing] { return FolderSizing::directorySizes(missing, FolderSizing::Split::adaptive, false); });
        const auto sizes = co_await again;
        if (!current()) co_return;
        applyBundleSizes(*self, *progress, sizes, true);
        progress->bundlesDone = true;
        countReadyApps(*self, *progress);
    }));
    const auto workers = std::min(leftoverWorkers, progress->apps.size());
    for (std::size_t w = 0; w < workers; ++w) {
        children.push_back(startFlow([self, progress, listing, current, stop](RunningFlow&) -> QCoro::Task<> {
            while (self && progress->nextToScan < progress->apps.size()) {
                const auto index = progress->nextToScan++;
                auto stream = self->appScanner_->leftoverStream(progress->apps[index], 0, listing);
                std::vector<UninstallItem> items;
                while (true) {
                    NextEvents<UninstallItem> next(stream, stop);
                    auto found = co_await next;
                    if (found.empty()) break;
                    items.insert(items.end(), std::make_move_iterator(found.begin()),
                                 std::make_move_iterator(found.end()));
                }
                if (!current()) {
                    releaseInBackground(stream);
                    co_return;
                }
                progress->leftovers[index] = std::move(items);
                countReadyApps(*self, *progress);
            }
        }));
    }
    for (const auto& child : children) {
        FlowEnd end{child};
        co_await end;
    }
}

}  // namespace vantorel
