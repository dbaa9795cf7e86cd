#include "Services/Store/KestroStore.h"

#include <unordered_set>

#include <QtConcurrent/QtConcurrent>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/LastScan/SavedRowKeys.h"
#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Services/LargeFiles/DuplicateKeeper.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/ByteCount.h"
#include "Utilities/PermissionChecker.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

// The store's one duplicate detector, shared by every search it starts.
std::function<DuplicateIndex(const std::vector<LargeFile>&, std::stop_token)> liveDuplicateFinder() {
    auto detector = std::make_shared<const DuplicateFileDetector>();
    return [detector](const std::vector<LargeFile>& files, std::stop_token stop) {
        return detector->findDuplicates(files, std::move(stop));
    };
}

}  // namespace

KestroStore::KestroStore(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      defaults_(std::move(dependencies.defaults)),
      scanSources_(dependencies.scanSources ? std::move(*dependencies.scanSources) : ScanSources::live()),
      gitChecker_(std::move(dependencies.gitChecker)),
      fileDeleter_(std::move(dependencies.fileDeleter)),
      lastScanStore_(std::move(dependencies.lastScanStore)),
      scanRecordStore_(defaults_),
      liveFullDiskAccessProbe_(dependencies.liveFullDiskAccessProbe
                                   ? std::move(dependencies.liveFullDiskAccessProbe)
                                   : std::function<bool()>([] { return PermissionChecker().hasFullDiskAccess(); })),
      flowTimers_(dependencies.flowTimers ? std::move(dependencies.flowTimers) : FlowTimers::live()),
      playScanFinishedSound_(std::move(dependencies.playScanFinishedSound)),
      scanStepRunners_(std::move(dependencies.scanStepRunners)),
      findDuplicates_(dependencies.findDuplicates ? std::move(dependencies.findDuplicates) : liveDuplicateFinder()),
      reinstallEvaluator_(std::move(dependencies.reinstallEvaluator)),
      writeRuntimeExclusion_(std::move(dependencies.writeRuntimeExclusion)),
      readRuntimeExclusions_(std::move(dependencies.readRuntimeExclusions)),
      cleaning_(std::move(dependencies.cleaning)),
      helperIsEnabled_(std::move(dependencies.helperIsEnabled)),
      enableHelper_(std::move(dependencies.enableHelper)),
      cleanBrowserCaches_(std::move(dependencies.cleanBrowserCaches)),
      runningApps_(std::move(dependencies.runningApps)),
      largeFileRowsRemoved_(std::move(dependencies.largeFileRowsRemoved)),
      suggestedDuplicateKeeper_(
          dependencies.suggestedDuplicateKeeper
              ? std::move(dependencies.suggestedDuplicateKeeper)
              : [](const std::vector<LargeFile>&
                       files) { return DuplicateKeeper::suggestedKeeperID(files, PlatformRoots::current().home); }),
      appTeamIDReader_(std::move(dependencies.appTeamIDReader)),
      appLauncher_(std::move(dependencies.appLauncher)),
      openAppByBundleID_(std::move(dependencies.openAppByBundleID)),
      homebrewPrefixes_(std::move(dependencies.homebrewPrefixes)),
      homebrewCleanup_(std::move(dependencies.homebrewCleanup)),
      appScanner_(std::move(dependencies.appScanner)),
      makeSelfUninstaller_(std::move(dependencies.makeSelfUninstaller)),
      scanSelection_(new ScanSelection(this)),
      largeFileSelection_(new LargeFileSelection(this)),
      largeFileDuplicates_(new LargeFileDuplicateIndex(this)),
      cacheItemModel_(this),
      devToolModel_(this),
      simulatorDeviceModel_(this),
      simulatorRuntimeModel_(this),
      projectGroupModel_(this),
      largeFileModel_(largeFiles_, this),
      installedAppModel_(this),
      orphanLeftoverModel_(this) {
    // Initial values that are not the type's default. Stored directly: a
    // freshly built store runs no observer.
    largeFileCategoryFilter_ = "all";
    largeFileSelection_->followList(&largeFiles_);
    hasFullDiskAccess_ = liveFullDiskAccessProbe_();
    userOverridePaths_ = UserOverridesStore::allOverriddenPaths();
    excludedPaths_ = ExcludedPathsStore::allExcludedPaths();
    if (dependencies.excludedSimulatorRuntimes) excludedSimulatorRuntimes_ = dependencies.excludedSimulatorRuntimes();
    if (!cleaning_.downloadRemover)
        cleaning_.downloadRemover = cloudDownloadRemoverOver({.home = PlatformRoots::current().home});
    adoptUninstallDependencies(dependencies);
    adoptOrphanDependencies(dependencies);

    if (!dependencies.scanSources && gitChecker_) {
        // The live sources ask the shared checker, which caches per session.
        scanSources_.gitStatuses = [checker = gitChecker_](const std::vector<std::filesystem::path>& folders,
                                                           std::stop_token stop) {
            return checker->cleanupStatuses(folders, stop);
        };
    }

    // What the rules and the first junk batch read is built once per
    // process; built on a worker while the window starts, the first batch
    // of a scan does not build it on the main thread (the explanation index
    // alone took it for 10 ms).
    warmUp_ = QtConcurrent::run([home = PlatformRoots::current().home] {
        (void)ExplanationDatabase::index();
        (void)DeletionSafetyPolicy::isOfferedForCleanup(home / "Library" / "Caches");
    });

    readPersistedCounters();
    recordFullDiskAccess();
    scanRecords_ = scanRecordStore_.allRecords();
    connectGateSignals();
    connectKeptSafeCleanupReads();
}

// The warm-up reads only process-wide tables, but a store that ends before
// it does must not leave it running past the application's end.
KestroStore::~KestroStore() {
    warmUp_.waitForFinished();
}

void KestroStore::readPersistedCounters() {
    auto& defaults = *defaults_;
    qint64 total = defaults.integer(totalRecoveredBytesKey);
    if (total > totalRecoveredBytesCap) {
        // Cleanups never write more than the cap: a larger value is damage.
        defaults.set(totalRecoveredBytesKey, 0);
        total = 0;
    }
    totalMovedToTrashBytes_ = total;

    lastScanCompletedAt_ = defaults.dateValue(lastScanCompletedAtKey);

    if (defaults.object(lastScanSafeRecoverableBytesKey))
        lastScanSafeRecoverableBytes_ = defaults.integer(lastScanSafeRecoverableBytesKey);
}

bool KestroStore::holdsAnyTask() const {
    const FlowTaskHandle handles[] = {
        state_.scanQueueTask,
        state_.scanQueueStepTask,
        state_.scanTask,
        state_.projectDiscoveryTask,
        state_.scanCompletionHideTask,
        state_.scanRecordRefreshTask,
        state_.duplicateScanTask,
        state_.lastScanWriteTask,
        state_.appSuiteGroupingTask,
        state_.removableTotalsTask,
        state_.interactiveSafeCleanupRemovalTask,
        state_.interactiveSafeCleanupProgressPoller,
    };
    for (const auto& handle : handles)
        if (handle) return true;
    return false;
}

void KestroStore::setDeveloperEnrichmentCount(int count) {
    developerEnrichmentCount_ = count;
    setIsEnrichingDeveloper(developerEnrichmentCount_ > 0);
}

// ---- Observers ------------------------------------------------------------------

void KestroStore::didAssign(selectedTabProperty, const Tab&) {
    if (safetyFilterVisitTab() == selectedTab()) return;
    setSafetyFilterVisitTab(std::nullopt);
}

void KestroStore::resultListChanged(LastScanSection section, bool feedsSafeSummary) {
    ++state_.resultListsRevision;
    if (feedsSafeSummary) invalidateSafeCleanupSummary();
    categoryInputsDidChange();
    lastScanListDidChange(section);
}

void KestroStore::didAssign(cacheItemsProperty, const CacheItems&) {
    showRows(cacheItemModel_, cacheItems());
    setCacheItemsRevision(cacheItemsRevision() + 1);
    resultListChanged(LastScanSection::appCaches, true);
}

void KestroStore::didAssign(devToolsProperty, const DevTools&) {
    showRows(devToolModel_, devTools());
    resultListChanged(LastScanSection::devTools, true);
}

namespace {

// What a row of the project list draws of a group: its id, its name, its
// size and how many artefacts it holds; the rest it never shows.
bool projectGroupDrawsSame(const ProjectGroup& shown, const ProjectGroup& group) {
    return shown.displayName == group.displayName && shown.artifacts.size() == group.artifacts.size() &&
           shown.totalBytes() == group.totalBytes();
}

}  // namespace

void KestroStore::didAssign(projectGroupsProperty, const ProjectGroups&) {
    const auto& groups = projectGroups();
    if (publishingGitStatesOnly_) {
        // Git states alone: no row of the list draws otherwise, and with no
        // root moved no saved group is newly confirmed (saved rows are
        // confirmed as they are restored). What reads the states follows.
        showRows(projectGroupModel_, groups);
        invalidateSafeCleanupSummary();
        categoryInputsDidChange();
        if (!lastScanStore_) return;
        state_.lastScanDirty.insert(LastScanSection::projects);
        scheduleLastScanWrite();
        return;
    }
    const auto& shown = projectGroupModel_.rows();
    if (!knownRowChanges_ && shown.size() == groups.size() &&
        std::equal(shown.begin(), shown.end(), groups.begin(), [](const ProjectGroup& a, const ProjectGroup& b) {
            return a.rootPath.native() == b.rootPath.native();
        })) {
        // The same groups published again, as enrichment does with their git
        // states, which the list never draws: only a group drawn otherwise
        // is taken over, and no group is compared or copied whole.
        auto& changes = knownRowChanges_.emplace();
        for (std::size_t k = 0; k < groups.size(); ++k)
            if (!projectGroupDrawsSame(shown[k], groups[k])) changes.changed.push_back(k);
    }
    showRows(projectGroupModel_, groups);
    resultListChanged(LastScanSection::projects, true);
}

void KestroStore::didAssign(simulatorDevicesProperty, const SimulatorDevices&) {
    simulatorDeviceModel_.setRows(simulatorDevices());
    resultListChanged(LastScanSection::simulators, false);
}

void KestroStore::didAssign(runningSimulatorDevicesProperty, const SimulatorDevices&) {
    confirmLastScanRows(LastScanSection::simulators);
}

void KestroStore::didAssign(simulatorRuntimesProperty, const SimulatorRuntimes&) {
    simulatorRuntimeModel_.setRows(simulatorRuntimes());
    resultListChanged(LastScanSection::runtimes, false);
}

void KestroStore::didAssign(orphanLeftoversProperty, const UninstallItems&) {
    orphanLeftoverModel_.setRows(orphanLeftovers());
    resultListChanged(LastScanSection::leftovers, false);
}

void KestroStore::didAssign(removableBytesByAppIDProperty, const BytesByID&) {
    resultListChanged(LastScanSection::apps, false);
}

void KestroStore::didAssign(installedAppsProperty, const InstalledApps&) {
    installedAppModel_.setRows(installedApps());
    resultListChanged(LastScanSection::apps, false);
    appSuiteInputsDidChange();
}

void KestroStore::didAssign(devToolRepoStatusByPathProperty, const RepoStatusByPath&) {
    invalidateSafeCleanupSummary();
}

void KestroStore::didAssign(appFolderPathsProperty, const AppFolderPaths& previous) {
    if (appFolderPaths() == previous) return;
    appSuiteInputsDidChange();
}

void KestroStore::didAssign(lastScanRowsProperty, const LastScanRows& previous) {
    ++state_.lastScanRowsRevision;
    if (lastScanRows().installedApps == previous.installedApps) return;
    appSuiteInputsDidChange();
}

void KestroStore::connectGateSignals() {
    const auto inputs = {
        &KestroStore::uninstallPlanChanged,
        &KestroStore::orphanCleanupPlanChanged,
        &KestroStore::removedAppLeftoverPlanChanged,
        &KestroStore::commandLineToolRemovalPlanChanged,
        &KestroStore::isBuildingUninstallPlanChanged,
        &KestroStore::showDeletionSheetChanged,
        &KestroStore::showLargeFileDeletionSheetChanged,
        &KestroStore::pendingDuplicateCleanupChanged,
        &KestroStore::pendingRemoveDownloadChanged,
        &KestroStore::removeDownloadResultChanged,
        &KestroStore::showMissingLockfileFrictionChanged,
        &KestroStore::showUncommittedGitFrictionChanged,
        &KestroStore::showHighRiskDeletionSecondConfirmChanged,
        &KestroStore::isDeletingChanged,
        &KestroStore::manualDeletionSessionChanged,
        &KestroStore::interactiveSafeCleanupSessionChanged,
        &KestroStore::interactiveSafeCleanupTargetPathsChanged,
        &KestroStore::interactiveSafeCleanupMovedToTrashBytesChanged,
        &KestroStore::onboardingCelebrationMovedToTrashBytesChanged,
        &KestroStore::isUninstallingKestroChanged,
        &KestroStore::selfUninstallChanged,
        &KestroStore::isPreparingSelfUninstallChanged,
        &KestroStore::isLookDeeperPresentedChanged,
        &KestroStore::errorMessageChanged,
    };
    for (auto signal : inputs) connect(this, signal, this, &KestroStore::gatesChanged);
}

// ---- Change handling ----------------------------------------------------------------

void KestroStore::invalidateSafeCleanupSummary() {
    state_.cachedSafeCleanupSummary.reset();
    ++state_.keptReadsRevision;
    state_.onboardingResultsMemo.reset();
}

void KestroStore::categoryInputsDidChange() {
    ++state_.categoryInputsRevision;
    scheduleScanRecordRefresh();
}

void KestroStore::lastScanListDidChange(LastScanSection section) {
    confirmLastScanRows(section);
    if (!lastScanStore_) return;
    state_.lastScanDirty.insert(section);
    scheduleLastScanWrite();
}

namespace {

template <typename Row>
std::unordered_set<std::string> identities(const std::vector<Row>& rows, auto identity) {
    std::unordered_set<std::string> found;
    for (const auto& row : rows) found.insert(identity(row));
    return found;
}

// Live rows of several folders confirm a saved row by id or by any shared folder.
bool confirmedByIDOrPath(const std::unordered_set<std::string>& ids, const std::unordered_set<std::string>& paths,
                         const std::string& savedID, const std::vector<std::string>& savedPaths) {
    if (ids.contains(savedID)) return true;
    return std::any_of(savedPaths.begin(), savedPaths.end(), [&](const auto& path) { return paths.contains(path); });
}

}  // namespace

bool KestroStore::hasLiveRows(LastScanSection section) const {
    switch (section) {
    case LastScanSection::appCaches:
        return !cacheItems().empty();
    case LastScanSection::devTools:
        return !devTools().empty();
    case LastScanSection::simulators:
        return !simulatorDevices().empty() || !runningSimulatorDevices().empty();
    case LastScanSection::runtimes:
        return !simulatorRuntimes().empty();
    case LastScanSection::projects:
        return !projectGroups().empty();
    case LastScanSection::apps:
        return !installedApps().empty();
    case LastScanSection::leftovers:
        return !orphanLeftovers().empty();
    }
    return false;
}

void KestroStore::confirmLastScanRows(LastScanSection section) {
    // Nothing to confirm, or nothing to confirm it with: no copy of the rows.
    if (lastScanRows().isEmpty(section) || !hasLiveRows(section)) return;
    // The saved rows are copied only when some go: a publication mostly
    // confirms none, and a large list is published again and again.
    std::optional<LastScanRows> rows;
    const auto dropConfirmed = [&](auto list, auto confirmed) {
        const auto& saved = lastScanRows().*list;
        if (std::none_of(saved.begin(), saved.end(), confirmed)) return;
        if (!rows) rows.emplace(lastScanRows());
        std::erase_if((*rows).*list, confirmed);
    };
    switch (section) {
    case LastScanSection::appCaches: {
        const auto ids = identities(cacheItems(), [](const CacheItem& item) { return item.id(); });
        std::unordered_set<std::string> paths;
        for (const auto& item : cacheItems())
            paths.insert(item.standardizedPaths().begin(), item.standardizedPaths().end());
        dropConfirmed(&LastScanRows::cacheItems, [&](const CacheItem& saved) {
            return confirmedByIDOrPath(ids, paths, saved.id(), saved.standardizedPaths());
        });
        break;
    }
    case LastScanSection::devTools: {
        const auto ids = identities(devTools(), [](const DevTool& tool) { return tool.id; });
        std::unordered_set<std::string> paths;
        for (const auto& tool : devTools()) paths.insert(tool.standardizedPaths.begin(), tool.standardizedPaths.end());
        dropConfirmed(&LastScanRows::devTools, [&](const DevTool& saved) {
            return confirmedByIDOrPath(ids, paths, saved.id, saved.standardizedPaths);
        });
        break;
    }
    case LastScanSection::simulators: {
        auto ids = identities(simulatorDevices(), [](const SimulatorDevice& device) { return device.id; });
        for (const auto& device : runningSimulatorDevices()) ids.insert(device.id);
        dropConfirmed(&LastScanRows::simulatorDevices,
                      [&](const SimulatorDevice& saved) { return ids.contains(saved.id); });
        break;
    }
    case LastScanSection::runtimes: {
        const auto ids = identities(simulatorRuntimes(), [](const SimulatorRuntime& runtime) { return runtime.id; });
        dropConfirmed(&LastScanRows::simulatorRuntimes,
                      [&](const SimulatorRuntime& saved) { return ids.contains(saved.id); });
        break;
    }
    case LastScanSection::projects: {
        // The roots viewed where the groups hold them: a group's id is its root.
        std::unordered_set<std::string_view> roots;
        roots.reserve(projectGroups().size());
        for (const auto& group : projectGroups()) roots.insert(group.rootPath.native());
        dropConfirmed(&LastScanRows::projectGroups,
                      [&](const ProjectGroup& saved) { return roots.contains(saved.rootPath.native()); });
        break;
    }
    case LastScanSection::apps: {
        const auto ids = identities(installedApps(), [](const InstalledApp& app) { return app.bundleURL.string(); });
        dropConfirmed(&LastScanRows::installedApps,
                      [&](const InstalledApp& saved) { return ids.contains(saved.bundleURL.string()); });
        break;
    }
    case LastScanSection::leftovers: {
        const auto ids = identities(orphanLeftovers(), [](const UninstallItem& item) { return item.path.string(); });
        dropConfirmed(&LastScanRows::orphanLeftovers,
                      [&](const UninstallItem& saved) { return ids.contains(saved.path.string()); });
        break;
    }
    }
    if (rows) setLastScanRows(std::move(*rows));
}

namespace {

using Gone = KestroStore::GoneTest;

// The positions of a finding's folders that remain, or none when nothing
// went (the usual case: most findings lose nothing). Rows know their
// standardized paths, so a test by key derives nothing.
std::optional<std::vector<std::size_t>> remainingLocations(const CacheItem& item, const Gone& gone) {
    const auto& locations = item.locations();
    const auto& keys = item.standardizedPaths();
    const auto& hashes = item.standardizedPathHashes();
    const bool keyed = keys.size() == locations.size() && hashes.size() == keys.size();
    std::optional<std::vector<std::size_t>> remaining;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const bool goes = gone(locations[i].path, keyed ? &keys[i] : nullptr, keyed ? &hashes[i] : nullptr);
        if (goes && !remaining) {
            remaining.emplace();
            for (std::size_t kept = 0; kept < i; ++kept) remaining->push_back(kept);
        } else if (!goes && remaining) {
            remaining->push_back(i);
        }
    }
    return remaining;
}

// Takes gone folders out of findings where they stand: a finding keeps the
// folders that remain; none left, it goes. `mirror`, when given, is the list
// as its model shows it until these changes reach the model. `notes`, when
// given, notes the places of the findings that stay. Answers whether
// anything changed.
bool removeGoneLocations(std::vector<CacheItem>& items, const Gone& gone, RowChanges* changes = nullptr,
                         const std::vector<CacheItem>* mirror = nullptr, DiskChangePlaces* notes = nullptr) {
    if (mirror && mirror->size() != items.size()) mirror = nullptr;
    if (notes && notes->needsNoNotes()) notes = nullptr;
    RowChanges made;
    std::size_t write = 0;
    for (std::size_t read = 0; read < items.size(); ++read) {
        // Each row's hashes lie elsewhere in the heap; asking for them a few
        // rows ahead lets their reads overlap instead of waiting one by one.
        constexpr std::size_t ahead = 16;
        if (read + ahead < items.size()) {
            __builtin_prefetch(&items[read + ahead].standardizedPathHashes());
            __builtin_prefetch(&items[read + ahead].enclosingFolderHashes());
        }
        if (read + ahead / 2 < items.size()) {
            __builtin_prefetch(items[read + ahead / 2].standardizedPathHashes().data());
            __builtin_prefetch(items[read + ahead / 2].enclosingFolderHashes().data());
        }
        auto& item = items[read];
        // Nearly every row is told by its hashes alone, so its folders'
        // paths are not read at all.
        std::optional<std::vector<std::size_t>> remaining;
        if (gone.mayTakeAnyOf(item.standardizedPathHashes(), item.enclosingFolderHashes()))
            remaining = remainingLocations(item, gone);
        if (remaining) {
            if (remaining->empty()) {
                made.removed.push_back(read);
                continue;
            }
            // Trimmed where they stand when only the model shares the
            // folders: a fresh copy of each kept folder would cost most of
            // the pass in new memory.
            if (!item.keepOnlyLocationsInPlace(*remaining, mirror ? &(*mirror)[read] : nullptr))
                item.keepOnlyLocationsAt(*remaining);
            made.changed.push_back(write);
        }
        if (notes) KestroStore::noteCacheItemPlaces(item, *notes);
        if (write != read) items[write] = std::move(item);
        ++write;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(write), items.end());
    const bool changed = !made.removed.empty() || !made.changed.empty();
    if (changes) *changes = std::move(made);
    return changed;
}

// What the hashes a row keeps tell of its places before any is read:
// nothing of the row may go when none fits; once no folder above its places
// may go, only a place whose own hash fits may. A row without hashes that
// fit its places is read whole.
class PlaceScreen {
public:
    PlaceScreen(const PlaceHashes& hashes, std::size_t places, const Gone& gone)
        : gone_(gone), keys_(hashes.fit(places) ? &hashes.keys() : nullptr) {
        if (!keys_) return;
        takesNone_ = !gone.mayTakeAnyOf(*keys_, hashes.folders());
        byKey_ = !takesNone_ && !gone.mayTakeAnyOf({}, hashes.folders());
    }
    bool takesNone() const { return takesNone_; }
    bool mayTake(std::size_t place) const { return !byKey_ || gone_.mayHoldHash((*keys_)[place]); }
    const std::size_t* hashOf(std::size_t place) const { return keys_ ? &(*keys_)[place] : nullptr; }

private:
    const Gone& gone_;
    const std::vector<std::size_t>* keys_;
    bool takesNone_ = false;
    bool byKey_ = false;
};

// A tool keeps its remaining folders and their sizes, trimmed where it
// stands; it stays listed even when none remains, as not detected. A tool
// none of whose folders went stays exactly as it is, even when its recorded
// total differs from the sum of its per-folder sizes. Answers whether the
// tool changed.
bool removeGonePaths(DevTool& tool, const Gone& gone, DiskChangePlaces* notes) {
    const bool keyed = tool.standardizedPaths.size() == tool.paths.size();
    // Hashes of a tool whose keys do not fit its folders are not trusted.
    const PlaceHashes unkeyed;
    const PlaceScreen screen(keyed ? tool.placeHashes : unkeyed, tool.paths.size(), gone);
    const auto goes = [&](std::size_t i) {
        return screen.mayTake(i) && gone(tool.paths[i], keyed ? &tool.standardizedPaths[i] : nullptr, screen.hashOf(i));
    };
    const auto noteKept = [&] {
        if (notes) KestroStore::noteDevToolPlaces(tool, *notes);
    };
    // Nearly every tool is told by its hashes alone; the rest are asked
    // first, so the usual tool is only read.
    if (screen.takesNone()) {
        noteKept();
        return false;
    }
    std::size_t first = 0;
    while (first < tool.paths.size() && !goes(first)) ++first;
    if (first == tool.paths.size()) {
        noteKept();
        return false;
    }
    if (!keyed) {
        tool.standardizedPaths.clear();
        for (const auto& path : tool.paths) tool.standardizedPaths.push_back(standardizedPath(path));
    }
    std::size_t write = first;
    for (std::size_t read = first + 1; read < tool.paths.size(); ++read) {
        if (goes(read)) continue;
        tool.paths[write] = std::move(tool.paths[read]);
        tool.standardizedPaths[write] = std::move(tool.standardizedPaths[read]);
        ++write;
    }
    tool.paths.erase(tool.paths.begin() + static_cast<std::ptrdiff_t>(write), tool.paths.end());
    tool.standardizedPaths.erase(tool.standardizedPaths.begin() + static_cast<std::ptrdiff_t>(write),
                                 tool.standardizedPaths.end());
    // Sizes of the remaining folders only; each remaining folder counts
    // towards the total as often as it is listed.
    const auto& kept = tool.standardizedPaths;
    std::erase_if(tool.pathSizeBytesByPath,
                  [&](const auto& entry) { return std::find(kept.begin(), kept.end(), entry.first) == kept.end(); });
    int64_t total = 0;
    for (const auto& key : kept)
        if (auto found = tool.pathSizeBytesByPath.find(key); found != tool.pathSizeBytesByPath.end())
            total = ByteCount::sum(total, found->second);
    tool.sizeBytes = total;
    tool.isSelected = false;
    tool.isDetected = !tool.paths.empty() && total > 0;
    tool.id = DevTool::makeID(tool.definitionKey, tool.standardizedPaths);
    tool.placeHashes = PlaceHashes(tool.standardizedPaths);
    noteKept();
    return true;
}

// Trims gone folders out of the tools where they stand. Answers whether any
// tool changed.
bool removeGoneToolPaths(std::vector<DevTool>& tools, const Gone& gone, RowChanges* changes, DiskChangePlaces* notes) {
    RowChanges made;
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (removeGonePaths(tools[i], gone, notes)) made.changed.push_back(i);
    const bool changed = !made.changed.empty();
    if (changes) *changes = std::move(made);
    return changed;
}

// The rows without those at a gone path; none when no row goes.
template <typename Row, typename Path>
std::optional<std::vector<Row>> withoutGoneRows(const std::vector<Row>& rows, const Gone& gone, Path pathOf) {
    if (std::none_of(rows.begin(), rows.end(), [&](const Row& row) { return gone(pathOf(row)); })) return std::nullopt;
    std::vector<Row> kept;
    for (const auto& row : rows)
        if (!gone(pathOf(row))) kept.push_back(row);
    return kept;
}

// Takes a group's gone artefacts out where they stand; nearly every group is
// told by its hashes alone, so its artefacts' paths are not read at all.
// Answers how many went.
std::size_t removeGoneArtifactsOf(ProjectGroup& group, const Gone& gone) {
    auto& artifacts = group.artifacts;
    const PlaceScreen screen(group.artifactPlaceHashes, artifacts.size(), gone);
    if (screen.takesNone()) return 0;
    std::vector<std::size_t> kept;
    for (std::size_t read = 0; read < artifacts.size(); ++read) {
        if (screen.mayTake(read) && gone(artifacts[read].path)) continue;
        if (kept.size() != read) artifacts[kept.size()] = std::move(artifacts[read]);
        kept.push_back(read);
    }
    const auto removed = artifacts.size() - kept.size();
    if (removed == 0) return 0;
    artifacts.erase(artifacts.begin() + static_cast<std::ptrdiff_t>(kept.size()), artifacts.end());
    group.artifactPlaceHashes = group.artifactPlaceHashes.keepingOnly(kept);
    return removed;
}

// Takes gone artefacts out of their groups where they stand; a group left
// without artefacts goes. Answers whether anything changed.
bool removeGoneArtifacts(std::vector<ProjectGroup>& groups, const Gone& gone, RowChanges* changes = nullptr,
                         DiskChangePlaces* notes = nullptr) {
    RowChanges made;
    std::size_t write = 0;
    for (std::size_t read = 0; read < groups.size(); ++read) {
        auto& group = groups[read];
        const auto removed = removeGoneArtifactsOf(group, gone);
        if (group.artifacts.empty()) {
            made.removed.push_back(read);
            continue;
        }
        if (notes) KestroStore::noteProjectGroupPlaces(group, *notes);
        if (removed > 0) made.changed.push_back(write);
        if (write != read) groups[write] = std::move(groups[read]);
        ++write;
    }
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(write), groups.end());
    const bool changed = !made.removed.empty() || !made.changed.empty();
    if (changes) *changes = std::move(made);
    return changed;
}

}  // namespace

KestroStore::GoneTest KestroStore::GoneTest::atStandardizedPaths(std::unordered_set<std::string> paths) {
    GoneTest gone;
    auto set = std::make_shared<PathSet>();
    // Sixty-four bits per path, four thousand at least, so a row that is
    // not gone finds a bit of each of its places and of the folders above
    // them clear nearly always.
    std::size_t words = 64;
    while (words < paths.size()) words *= 2;
    set->hashBits.assign(words, 0);
    for (const auto& path : paths) {
        const auto [first, second] = PathSet::bitsOf(std::hash<std::string>{}(path), words * 64);
        for (const auto bit : {first, second}) set->hashBits[bit / 64] |= uint64_t{1} << (bit % 64);
        if (set->lengths.size() <= path.size()) set->lengths.resize(path.size() + 1);
        set->lengths[path.size()] = true;
    }
    set->paths = std::move(paths);
    gone.exactly_ = std::move(set);
    return gone;
}

KestroStore::GoneTest KestroStore::GoneTest::atOrBelowStandardizedPaths(std::unordered_set<std::string> paths) {
    auto gone = atStandardizedPaths(std::move(paths));
    gone.orBelow_ = true;
    return gone;
}

bool KestroStore::GoneTest::mayTakeAnyOf(const std::vector<std::size_t>& keyHashes,
                                         const std::vector<std::size_t>& folderHashes) const {
    if (!exactly_) return true;
    const auto fits = [this](std::size_t hash) { return exactly_->mayHold(hash); };
    return std::any_of(keyHashes.begin(), keyHashes.end(), fits) ||
           (orBelow_ && std::any_of(folderHashes.begin(), folderHashes.end(), fits));
}

bool KestroStore::GoneTest::operator()(const std::filesystem::path& url, const std::string* key,
                                       const std::size_t* hash) const {
    return test(url, key, hash);
}

bool KestroStore::GoneTest::operator()(const PathText& url, const std::string* key, const std::size_t* hash) const {
    return test(url, key, hash);
}

template <typename Url>
bool KestroStore::GoneTest::test(const Url& url, const std::string* key, const std::size_t* hash) const {
    ++pathsRead_;
    if (exactly_) {
        const auto& set = *exactly_;
        // The bit answers for nearly every row that stays, without a probe
        // of the set's buckets.
        const auto holds = [&set](const std::string& path, std::size_t pathHash) {
            return set.mayHold(pathHash) && set.paths.contains(path);
        };
        // Each enclosing folder in turn, up to the root's first level; its
        // bit first, so a row that stays costs no copy of any of its folders.
        const auto holdsFolderOf = [&set](std::string_view path) {
            for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
                 slash = path.rfind('/', slash - 1)) {
                if (!set.mayHoldLength(slash)) continue;
                const auto folder = path.substr(0, slash);
                if (set.mayHold(std::hash<std::string_view>{}(folder)) && set.paths.contains(std::string(folder)))
                    return true;
            }
            return false;
        };
        const auto goes = [&](const std::string& path, std::size_t pathHash) {
            return holds(path, pathHash) || (orBelow_ && holdsFolderOf(path));
        };
        if (key) return goes(*key, hash ? *hash : std::hash<std::string>{}(*key));
        const auto& text = url.native();
        if (isStandardizedAbsolutePath(text)) return goes(text, std::hash<std::string>{}(text));
        const auto standardized = vantorel::standardizedPath(url);
        return goes(standardized, std::hash<std::string>{}(standardized));
    }
    return path_ && path_(url);
}

namespace {

// What becomes of a saved row a removal looks at.
enum class Fate { stays, trimmed, goes };

// Takes gone rows out of a long section of saved rows and keeps the
// section's keys beside them: a row whose keys' hashes the test cannot hold
// is only moved, never read, so a removal reads the few rows it may take
// and the flat arrays of hashes. `judge` decides a row that may go.
template <typename Row, typename Judge>
bool removeKeyedRows(std::vector<Row>& rows, SavedRowKeys::Section& keys, const Gone& gone, Judge judge) {
    const bool byKey = gone.isByKeyAlone();
    bool changed = false;
    std::size_t writeRow = 0;
    std::size_t writeHash = 0;
    std::size_t readHash = 0;
    for (std::size_t read = 0; read < rows.size(); ++read) {
        const std::size_t begin = readHash;
        const std::size_t end = keys.ends[read];
        readHash = end;
        bool mayGo = !byKey;
        for (auto at = begin; at < end && !mayGo; ++at) mayGo = gone.mayHoldHash(keys.hashes[at]);
        const Fate fate = mayGo ? judge(rows[read]) : Fate::stays;
        if (fate == Fate::goes) {
            changed = true;
            continue;
        }
        if (writeRow != read) rows[writeRow] = std::move(rows[read]);
        if (fate == Fate::trimmed) {
            // A trimmed row holds fewer keys than before, so its new hashes
            // fit where its old ones were.
            changed = true;
            for (auto hash : SavedRowKeys::hashesOf(rows[writeRow])) keys.hashes[writeHash++] = hash;
        } else if (writeHash != begin) {
            std::copy(keys.hashes.begin() + static_cast<std::ptrdiff_t>(begin),
                      keys.hashes.begin() + static_cast<std::ptrdiff_t>(end),
                      keys.hashes.begin() + static_cast<std::ptrdiff_t>(writeHash));
            writeHash += end - begin;
        } else {
            writeHash = end;
        }
        keys.ends[writeRow] = static_cast<std::uint32_t>(writeHash);
        ++writeRow;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(writeRow), rows.end());
    keys.ends.resize(writeRow);
    keys.hashes.resize(writeHash);
    return changed;
}

Fate cacheItemFate(CacheItem& item, const Gone& gone) {
    auto remaining = remainingLocations(item, gone);
    if (!remaining) return Fate::stays;
    if (remaining->empty()) return Fate::goes;
    if (!item.keepOnlyLocationsInPlace(*remaining, nullptr)) item.keepOnlyLocationsAt(*remaining);
    return Fate::trimmed;
}

// The saved rows without the gone ones; `keys`, when given, are the long
// sections' keys, read in place of the rows and kept beside them.
bool removeGoneSavedRows(LastScanRows& rows, const Gone& gone, SavedRowKeys* keys) {
    bool changed = false;
    if (keys) {
        changed |= removeKeyedRows(rows.cacheItems, keys->cacheItems, gone,
                                   [&](CacheItem& item) { return cacheItemFate(item, gone); });
        changed |= removeKeyedRows(rows.devTools, keys->devTools, gone, [&](const DevTool& tool) {
            const bool goes =
                std::any_of(tool.paths.begin(), tool.paths.end(), [&](const auto& path) { return gone(path); });
            return goes ? Fate::goes : Fate::stays;
        });
        changed |= removeKeyedRows(rows.projectGroups, keys->projectGroups, gone, [&](ProjectGroup& group) {
            const auto removed = removeGoneArtifactsOf(group, gone);
            if (group.artifacts.empty()) return Fate::goes;
            return removed > 0 ? Fate::trimmed : Fate::stays;
        });
    } else {
        changed |= removeGoneLocations(rows.cacheItems, gone);
        changed |=
            std::erase_if(rows.devTools, [&](const DevTool& tool) {
                return std::any_of(tool.paths.begin(), tool.paths.end(), [&](const auto& path) { return gone(path); });
            }) > 0;
        changed |= removeGoneArtifacts(rows.projectGroups, gone);
    }
    changed |=
        std::erase_if(rows.simulatorDevices, [&](const SimulatorDevice& device) { return gone(device.folderURL); }) > 0;
    changed |= std::erase_if(rows.simulatorRuntimes,
                             [&](const SimulatorRuntime& runtime) { return gone(runtime.locationURL); }) > 0;
    changed |= std::erase_if(rows.installedApps, [&](const InstalledApp& app) { return gone(app.bundleURL); }) > 0;
    changed |= std::erase_if(rows.orphanLeftovers, [&](const UninstallItem& item) { return gone(item.path); }) > 0;
    return changed;
}

}  // namespace

void KestroStore::removeLastScanRows(const Gone& gone) {
    // Changed where they stand: a copy of 100,000 saved rows, and a
    // comparison with it, for the few that go would hold the window far
    // longer than the pass. The in-place change hides the previous saved
    // apps from the observer, so their leaving is told here.
    const auto appsBefore = lastScanRows().installedApps.size();
    auto* keys = trustedSavedRowKeys();
    setLastScanRowsInPlace([&](LastScanRows& rows) { return removeGoneSavedRows(rows, gone, keys); });
    keepSavedRowKeys(keys);
    if (lastScanRows().installedApps.size() != appsBefore) appSuiteInputsDidChange();
}

bool KestroStore::removeGoneRows(LastScanRows& rows, const Gone& gone) {
    return removeGoneSavedRows(rows, gone, nullptr);
}

SavedRowKeys* KestroStore::trustedSavedRowKeys() {
    auto* keys = state_.savedRowKeys.get();
    if (!keys || state_.savedRowKeysRevision != state_.lastScanRowsRevision || !keys->fits(lastScanRows()))
        return nullptr;
    return keys;
}

void KestroStore::keepSavedRowKeys(SavedRowKeys* kept) {
    if (kept && kept == state_.savedRowKeys.get()) state_.savedRowKeysRevision = state_.lastScanRowsRevision;
}

// A list none of whose rows goes is left alone: with tens of thousands of
// rows, copying and comparing every list would cost far more than the
// removal itself. A list that changes is changed where it stands; the
// observers of these lists read only the new value.
void KestroStore::removeScanRows(const Gone& gone, DiskChangePlaces* notes) {
    removeLastScanRows(gone);
    state_.stagedGeneralCacheItems.modify([&](CacheItems& staged) { return removeGoneLocations(staged, gone); });
    setCacheItemsInPlace([&](CacheItems& items) {
        return removeGoneLocations(items, gone, &knownRowChanges_.emplace(), &cacheItemModel_.rows(), notes);
    });
    knownRowChanges_.reset();

    setDevToolsInPlace(
        [&](DevTools& tools) { return removeGoneToolPaths(tools, gone, &knownRowChanges_.emplace(), notes); });
    knownRowChanges_.reset();
    IDSet detected;
    for (const auto& tool : devTools())
        if (tool.isDetected && scanSelection_->devToolIDs().contains(tool.id)) detected.insert(tool.id);
    if (detected != scanSelection_->devToolIDs()) scanSelection_->setDevToolIDs(std::move(detected));

    const auto folderOf = [](const SimulatorDevice& device) { return device.folderURL; };
    if (auto kept = withoutGoneRows(simulatorDevices(), gone, folderOf)) setSimulatorDevices(std::move(*kept));
    if (auto kept = withoutGoneRows(runningSimulatorDevices(), gone, folderOf))
        setRunningSimulatorDevices(std::move(*kept));
    if (auto kept = withoutGoneRows(simulatorRuntimes(), gone,
                                    [](const SimulatorRuntime& runtime) { return runtime.locationURL; }))
        setSimulatorRuntimes(std::move(*kept));
    setProjectGroupsInPlace(
        [&](ProjectGroups& groups) { return removeGoneArtifacts(groups, gone, &knownRowChanges_.emplace(), notes); });
    knownRowChanges_.reset();

    const auto& held = devToolRepoStatusByPath();
    const auto statusGoes = [&](const auto& entry) { return gone(std::filesystem::path(entry.first), &entry.first); };
    if (std::any_of(held.begin(), held.end(), statusGoes)) {
        RepoStatusByPath statuses;
        for (const auto& entry : held)
            if (!statusGoes(entry)) statuses.insert(entry);
        setDevToolRepoStatusByPath(std::move(statuses));
    }

    if (lastScanCompletedAt()) persistLastScanSafeRecoverableBytes();
}

}  // namespace vantorel
