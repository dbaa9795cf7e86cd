#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Models/CacheItem.h"
#include "Models/CommandLineTools.h"
#include "Models/DeveloperFindings.h"
#include "Models/EverythingElse.h"
#include "Models/InstalledApps.h"
#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"
#include "Models/LargeFileRows.h"
#include "Models/LastScanRows.h"
#include "Models/PathText.h"
#include "Models/ScanQueue.h"
#include "Models/ScanRecord.h"
#include "Models/UninstallPlans.h"
#include "Services/Apps/AppFolderSummary.h"
#include "Services/Apps/AppGroupClaims.h"
#include "Services/CommandLineTools/CommandLineToolRemovalSafeguard.h"
#include "Services/CommandLineTools/PackageManagerUninstaller.h"
#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "Services/EverythingElse/EverythingElseBreakdown.h"
#include "Services/EverythingElse/EverythingElseFolderHint.h"
#include "Services/Deletion/Report/CleanOutcome.h"
#include "Services/Deletion/DiskChange.h"
#include "Services/Deletion/Report/DeletionReport.h"
#include "Services/Junk/BrowserCacheCleaner.h"
#include "Services/Junk/ScanSources.h"
#include "Services/LastScan/LastScanStore.h"
#include "Services/Deletion/Report/DeletionProgress.h"
#include "Services/Cleaning/CleaningValues.h"
#include "Services/Cleaning/CleanupReceipt.h"
#include "Services/Store/CleaningServices.h"
#include "Services/Store/FlowTask.h"
#include "Services/Store/ListRows.h"
#include "Services/Store/OverviewBreakdownKey.h"
#include "Services/Store/LockedPlacesFindings.h"
#include "Services/Store/PublishedProperty.h"
#include "Services/Store/Selections.h"
#include "Services/SelfUninstall/State/SelfUninstaller.h"
#include "Services/Store/StoreServices.h"
#include "Services/Store/UninstallRunTexts.h"
// Scan orchestration.
#include "Services/Cleaning/SafeFirstSelectAll.h"
#include "Services/Scan/CacheStaging.h"
#include "Services/Scan/ScanCoalesceBuffers.h"
#include "Services/Scan/ScanRowMerging.h"
#include "Services/Store/ScanFlows.h"

namespace vantorel {

class AppUninstallScanner;
struct SavedRowKeys;
class DeletionSession;
class LeftoverOwnerLedgerStore;
class FileDeleter;
class KeptSafeCleanupReadsWorker;
class OrphanLeftoverScanner;
class RunningApps;
class UserDefaults;
class ScheduledCleaningPreferenceStore;

// The Browser Caches page's cleanup as the store keeps it, so a page built
// again mid-clean finds the running cleanup, its result and its receipt.
struct BrowserCacheCleanupState {
    bool isCleaning = false;
    std::optional<std::string> message;
    // Its `id` is the id of the cleanup's history entry and ledger session.
    std::optional<CleanupReceipt> receipt;
    bool operator==(const BrowserCacheCleanupState&) const = default;
};

// The single observable model of the application: every list, flag,
// selection and counter the screens show, the gates that let only one
// cleanup run, and the services that scan and remove. One instance lives on
// the main thread for the whole process (AppEnvironment::store). Building it
// is passive: it reads its counters and lists and probes Full Disk Access
// once, and starts no flow, timer or watcher.
//
// The store is one class spread over several sources by concern:
// construction and published state here and in KestroStore.cpp, the gates
// in KestroStoreGates.cpp, selections in KestroStoreSelections.cpp and the
// Full Disk Access state in KestroStoreAccess.cpp.
class KestroStore : public QObject {
    Q_OBJECT

public:
    enum class Tab { overview, appCaches, browserCaches, protection, devTools, largeFiles, uninstaller, settings };
    Q_ENUM(Tab)
    enum class ScanPhase { idle, scanning, cancelling, completed };
    Q_ENUM(ScanPhase)

    using OptionalTab = std::optional<Tab>;
    using OptionalText = std::optional<std::string>;
    using OptionalBytes = std::optional<qint64>;
    using OptionalDate = std::optional<Date>;
    using IDSet = std::set<std::string>;
    using PathSet = std::set<std::string>;
    using CacheItems = std::vector<CacheItem>;
    using DevTools = std::vector<DevTool>;
    using SimulatorDevices = std::vector<SimulatorDevice>;
    using SimulatorRuntimes = std::vector<SimulatorRuntime>;
    using ProjectGroups = std::vector<ProjectGroup>;
    using RepoStatusByPath = std::map<std::string, GitWorktreeStatus>;
    using LargeFiles = LargeFileRows;
    using InstalledApps = std::vector<InstalledApp>;
    using AppSuiteGroups = std::vector<AppSuiteGroup>;
    using BytesByID = std::map<std::string, qint64>;
    using UninstallItems = std::vector<UninstallItem>;
    using ScanRecords = std::map<OverviewCategory, ScanRecord>;
    using DeletionCandidates = std::optional<std::vector<DeletionCandidate>>;
    using ExcludedRuntimes = std::vector<ExcludedSimulatorRuntimeEntry>;
    using SessionHandle = std::shared_ptr<DeletionSession>;
    using SelfUninstallerHandle = std::shared_ptr<SelfUninstaller>;

    // ---- Navigation ---------------------------------------------------
    VANTOREL_PUBLISHED(Tab, selectedTab, setSelectedTab);
    VANTOREL_PUBLISHED(OptionalTab, safetyFilterVisitTab, setSafetyFilterVisitTab);
    VANTOREL_PUBLISHED(OverviewPage, overviewPage, setOverviewPage);
    VANTOREL_PUBLISHED(UninstallSection, uninstallSection, setUninstallSection);
    VANTOREL_PUBLISHED(std::optional<UninstallerFocus>, uninstallerFocus, setUninstallerFocus);
    VANTOREL_PUBLISHED(OptionalText, openGridAppGroupID, setOpenGridAppGroupID);
    VANTOREL_PUBLISHED(IDSet, expandedListAppGroupIDs, setExpandedListAppGroupIDs);

    // ---- Junk results ---------------------------------------------------
    VANTOREL_PUBLISHED_SHARED(CacheItems, cacheItems, setCacheItems);
    VANTOREL_PUBLISHED(qint64, cacheItemsRevision, setCacheItemsRevision);
    VANTOREL_PUBLISHED_SHARED(DevTools, devTools, setDevTools);
    VANTOREL_PUBLISHED_SHARED(SimulatorDevices, simulatorDevices, setSimulatorDevices);
    VANTOREL_PUBLISHED(SimulatorDevices, runningSimulatorDevices, setRunningSimulatorDevices);
    VANTOREL_PUBLISHED_SHARED(SimulatorRuntimes, simulatorRuntimes, setSimulatorRuntimes);
    VANTOREL_PUBLISHED_SHARED(ProjectGroups, projectGroups, setProjectGroups);
    VANTOREL_PUBLISHED_SHARED(RepoStatusByPath, devToolRepoStatusByPath, setDevToolRepoStatusByPath);
    VANTOREL_PUBLISHED(PathSet, pendingCacheSizePaths, setPendingCacheSizePaths);
    VANTOREL_PUBLISHED(IDSet, pendingDevToolSizeIDs, setPendingDevToolSizeIDs);
    VANTOREL_PUBLISHED(PathSet, pendingProjectArtifactPaths, setPendingProjectArtifactPaths);

    // ---- Large files ----------------------------------------------------
    // The rows, published as VANTOREL_PUBLISHED publishes, except that the
    // selection's marks follow the rows before anyone hears of the change,
    // and `largeFilesPreviousRows` tells, while the change is announced,
    // where each row stood before.
    Q_PROPERTY(LargeFiles largeFiles READ largeFiles WRITE setLargeFiles NOTIFY largeFilesChanged)

public:
    const LargeFiles& largeFiles() const { return largeFiles_; }
    void setLargeFiles(LargeFiles value);
    // Changes the rows where they stand; `change` answers whether anything
    // changed, and may leave the rows removed and inserted in
    // `knownRowChanges_`. The observer sees the new list as the previous one.
    template <typename Change>
    void setLargeFilesInPlace(Change&& change) {
        const auto before = largeFiles_.size();
        if (largeFileSelection_) largeFileSelection_->listWillChange();
        largeFilesLeftHashes_.clear();
        const bool changed = change(largeFiles_);
        // What the change left is for this change alone.
        const auto known = std::exchange(knownRowChanges_, std::nullopt);
        if (!changed) {
            if (largeFileSelection_) largeFileSelection_->listChanged(largeFiles_.size(), {}, {});
            return;
        }
        if (known) {
            largeFilesTextChangedRows_ = known->changed;
            largeFilesRowChangedRows_ = known->changed;
            // Readers take the places as told; where each row stood is
            // worked out only for one that asks.
            if (known->fits(before, largeFiles_.size())) largeFilesKnownChange_ = std::move(*known);
        }
        largeFilesPreviousCount_ = before;
        announceLargeFiles(largeFiles_);
    }
    // Takes out the rows that `leaves` names where they stand, so that the
    // rows that stay are moved, not copied, and tells the readers which
    // left. Published when a row left, or always when `evenIfNoneLeft`.
    template <typename Leaves>
    void eraseLargeFilesIf(Leaves&& leaves, bool evenIfNoneLeft = false) {
        eraseLargeFilesBy(
            [&](LargeFiles& files, auto& removed, LargeFiles& left) { files.eraseIf(leaves, removed, left); },
            evenIfNoneLeft);
    }
    // The same for the rows whose id is among `ids`, reading no other row's id.
    template <typename IDs>
    void eraseLargeFilesWithIDs(const IDs& ids, bool evenIfNoneLeft = false) {
        eraseLargeFilesBy(
            [&](LargeFiles& files, auto& removed, LargeFiles& left) { files.eraseIDs(ids, removed, left); },
            evenIfNoneLeft);
    }
    template <typename Erase>
    void eraseLargeFilesBy(Erase&& erase, bool evenIfNoneLeft) {
        setLargeFilesInPlace([&](LargeFiles& files) {
            auto& changes = knownRowChanges_.emplace();
            LargeFiles left;
            erase(files, changes.removed, left);
            // The selection counts the rows that left by their id hashes,
            // which leave with them.
            largeFilesLeftHashes_.resize(left.size());
            for (std::size_t k = 0; k < left.size(); ++k) largeFilesLeftHashes_[k] = left.idHashAt(k);
            retireLeftLargeFiles(std::move(left));
            return evenIfNoneLeft || !changes.removed.empty();
        });
    }
    // Merges rows a scan found into the list, which stays largest first with
    // arrival order among equals, and tells the readers where they went.
    // The rows are taken out of `arrived`, which keeps its memory for the
    // next ones: a scan's batch of a thousand rows took fresh pages each
    // time it was made anew.
    void mergeLargeFileArrivals(std::vector<LargeFile>& arrived);
    // The same for rows already in their blocks, as a scan's walk sends them.
    void mergeLargeFileArrivals(std::vector<SharedLargeFile>& arrived);
    // While a change of the rows is announced: for each row, where it stood
    // before (-1 for an arrival), empty when not known; and, when known, the
    // rows that stayed but changed (in ascending order).
    const std::vector<int>& largeFilesPreviousRows() const;
    const std::vector<std::size_t>& largeFilesChangedRows() const { return largeFilesTextChangedRows_; }
    // Counts the changes of the rows, each counted before it is announced,
    // so that a reader knows which list the previous places refer to.
    qint64 largeFilesPublications() const { return largeFilesPublications_; }
    // How many times the list moved into room a worker made for it.
    qint64 largeFileRoomsTaken() const { return largeFileRoomsTaken_; }
    // How many copies of the list for a worker took room a worker made.
    qint64 largeFileCopyRoomsTaken() const { return largeFileCopyRoomsTaken_; }
    bool isMakingLargeFileRoom() const { return largeFileRoomInFlight_; }
    // Whether a scan holds rows back until that room lands.
    bool isWaitingForLargeFileRoom() const { return largeFileRoomAwaited_; }
    Q_SIGNAL void largeFilesChanged();

private:
    struct largeFilesProperty {};
    void describeLargeFileChanges(const LargeFiles& previous);
    void announceLargeFiles(const LargeFiles& previous);
    // Frees rows that left the list, on a worker when they are many.
    static void retireLeftLargeFiles(LargeFiles left);
    // The list as it stands, copied for a worker a slice per turn of the
    // main thread (see `LargeFileRows::beginCopyOf`); partial when `stop`
    // comes or the store goes first.
    QCoro::Task<std::shared_ptr<const LargeFiles>> copyOfLargeFiles(std::stop_token stop);
    // Asks a worker for room for a longer list when the list's own is
    // nearly full, and moves the places into it when it lands.
    void prepareLargeFileRoom();
    bool largeFileRoomInFlight_ = false;
    bool largeFileRoomAwaited_ = false;
    // The flow that moves the list into the room asked for last.
    FlowTaskHandle largeFileRoomFlow_;
    LargeFiles largeFiles_;
    // While a change is announced: the places its author removed and
    // inserted, when told and they fit the lengths; where each row stood,
    // made from them when first asked, or found by comparing the lists.
    std::optional<RowChanges> largeFilesKnownChange_;
    mutable std::vector<int> largeFilesPreviousRows_;
    mutable bool largeFilesPreviousRowsMade_ = false;
    std::vector<std::size_t> largeFilesTextChangedRows_;
    // While a change is announced: the length of the list before, and the
    // rows that differ as rows (a path spelt differently is the same path
    // there), which the list model announces as changed.
    std::size_t largeFilesPreviousCount_ = 0;
    std::vector<std::size_t> largeFilesRowChangedRows_;
    // While a change in place is announced: the id hash of each row it took
    // out, in the order of their places.
    std::vector<std::uint32_t> largeFilesLeftHashes_;
    qint64 largeFilesPublications_ = 0;
    qint64 largeFileRoomsTaken_ = 0;
    qint64 largeFileCopyRoomsTaken_ = 0;
    VANTOREL_PUBLISHED(qint64, largeFilesRevision, setLargeFilesRevision);
    VANTOREL_PUBLISHED(std::optional<LargeFileScanSummary>, largeFileScanSummary, setLargeFileScanSummary);
    VANTOREL_PUBLISHED(std::string, largeFileCategoryFilter, setLargeFileCategoryFilter);
    VANTOREL_PUBLISHED(bool, isScanningLargeFiles, setIsScanningLargeFiles);
    VANTOREL_PUBLISHED(bool, showLargeFileDeletionSheet, setShowLargeFileDeletionSheet);
    VANTOREL_PUBLISHED(std::optional<DuplicateCleanupRequest>, pendingDuplicateCleanup, setPendingDuplicateCleanup);
    VANTOREL_PUBLISHED(std::optional<RemoveDownloadRequest>, pendingRemoveDownload, setPendingRemoveDownload);
    VANTOREL_PUBLISHED(std::optional<RemoveDownloadResult>, removeDownloadResult, setRemoveDownloadResult);

    // ---- Apps and uninstall ---------------------------------------------
    VANTOREL_PUBLISHED_SHARED(InstalledApps, installedApps, setInstalledApps);
    VANTOREL_PUBLISHED(bool, isScanningInstalledApps, setIsScanningInstalledApps);
    VANTOREL_PUBLISHED(bool, hasCompletedInstalledAppsScan, setHasCompletedInstalledAppsScan);
    VANTOREL_PUBLISHED(AppFolderPaths, appFolderPaths, setAppFolderPaths);
    VANTOREL_PUBLISHED(AppSuiteGroups, appSuiteGroups, setAppSuiteGroups);
    VANTOREL_PUBLISHED_SHARED(BytesByID, removableBytesByAppID, setRemovableBytesByAppID);
    VANTOREL_PUBLISHED(bool, isMeasuringRemovableTotals, setIsMeasuringRemovableTotals);
    VANTOREL_PUBLISHED(IDSet, selectedAppIDs, setSelectedAppIDs);
    VANTOREL_PUBLISHED(bool, isBuildingUninstallPlan, setIsBuildingUninstallPlan);
    VANTOREL_PUBLISHED(std::optional<UninstallPlan>, uninstallPlan, setUninstallPlan);
    VANTOREL_PUBLISHED_SHARED(UninstallItems, orphanLeftovers, setOrphanLeftovers);
    VANTOREL_PUBLISHED(bool, isScanningOrphans, setIsScanningOrphans);
    VANTOREL_PUBLISHED(bool, hasCompletedOrphanScan, setHasCompletedOrphanScan);
    VANTOREL_PUBLISHED(IDSet, orphanSelectedIDs, setOrphanSelectedIDs);
    VANTOREL_PUBLISHED(std::optional<OrphanCleanupPlan>, orphanCleanupPlan, setOrphanCleanupPlan);
    VANTOREL_PUBLISHED(std::optional<RemovedAppLeftoverPlan>, removedAppLeftoverPlan, setRemovedAppLeftoverPlan);
    VANTOREL_PUBLISHED(CommandLineToolScanResult, commandLineTools, setCommandLineTools);
    VANTOREL_PUBLISHED(bool, isScanningCommandLineTools, setIsScanningCommandLineTools);
    VANTOREL_PUBLISHED(bool, hasCompletedCommandLineToolScan, setHasCompletedCommandLineToolScan);
    VANTOREL_PUBLISHED(IDSet, commandLineToolSelectedIDs, setCommandLineToolSelectedIDs);
    VANTOREL_PUBLISHED(std::optional<CommandLineToolRemovalPlan>, commandLineToolRemovalPlan,
                       setCommandLineToolRemovalPlan);

    // ---- Scan state -----------------------------------------------------
    VANTOREL_PUBLISHED(ScanQueueState, scanQueue, setScanQueue);
    VANTOREL_PUBLISHED(bool, isScanningAll, setIsScanningAll);
    VANTOREL_PUBLISHED(bool, isScanningGeneral, setIsScanningGeneral);
    VANTOREL_PUBLISHED(bool, isScanningDeveloper, setIsScanningDeveloper);
    VANTOREL_PUBLISHED(bool, isScanningProjects, setIsScanningProjects);
    VANTOREL_PUBLISHED(bool, isEnrichingGeneral, setIsEnrichingGeneral);
    VANTOREL_PUBLISHED(bool, isEnrichingDeveloper, setIsEnrichingDeveloper);
    VANTOREL_PUBLISHED(CacheScanStage, cacheScanStage, setCacheScanStage);
    VANTOREL_PUBLISHED(ScanPhase, scanPhase, setScanPhase);
    VANTOREL_PUBLISHED(bool, hasSessionCacheScan, setHasSessionCacheScan);
    VANTOREL_PUBLISHED(bool, hasSessionGeneralScan, setHasSessionGeneralScan);
    VANTOREL_PUBLISHED(ScanRecords, scanRecords, setScanRecords);
    VANTOREL_PUBLISHED(LastScanRows, lastScanRows, setLastScanRows);
    VANTOREL_PUBLISHED(OptionalDate, lastScanCompletedAt, setLastScanCompletedAt);
    VANTOREL_PUBLISHED(OptionalBytes, lastScanSafeRecoverableBytes, setLastScanSafeRecoverableBytes);
    VANTOREL_PUBLISHED_SHARED(std::optional<EverythingElseMeasurement>, everythingElseMeasurement,
                              setEverythingElseMeasurement);
    VANTOREL_PUBLISHED(bool, isMeasuringEverythingElse, setIsMeasuringEverythingElse);

    // ---- Cleaning -------------------------------------------------------
    VANTOREL_PUBLISHED(bool, isDeleting, setIsDeleting);
    VANTOREL_PUBLISHED(OptionalText, errorMessage, setErrorMessage);
    VANTOREL_PUBLISHED(bool, showDeletionSheet, setShowDeletionSheet);
    VANTOREL_PUBLISHED(DeletionCandidates, deletionSheetCandidates, setDeletionSheetCandidates);
    VANTOREL_PUBLISHED(std::optional<DeletionReport>, lastDeletionReport, setLastDeletionReport);
    VANTOREL_PUBLISHED(SessionHandle, manualDeletionSession, setManualDeletionSession);
    VANTOREL_PUBLISHED(SessionHandle, interactiveSafeCleanupSession, setInteractiveSafeCleanupSession);
    VANTOREL_PUBLISHED(PathSet, interactiveSafeCleanupTargetPaths, setInteractiveSafeCleanupTargetPaths);
    VANTOREL_PUBLISHED(PathSet, interactiveSafeCleanupRemovedPaths, setInteractiveSafeCleanupRemovedPaths);
    VANTOREL_PUBLISHED(OptionalBytes, interactiveSafeCleanupMovedToTrashBytes,
                       setInteractiveSafeCleanupMovedToTrashBytes);
    VANTOREL_PUBLISHED(OptionalBytes, onboardingCelebrationMovedToTrashBytes,
                       setOnboardingCelebrationMovedToTrashBytes);
    VANTOREL_PUBLISHED(bool, showHighRiskDeletionSecondConfirm, setShowHighRiskDeletionSecondConfirm);
    VANTOREL_PUBLISHED(bool, showMissingLockfileFriction, setShowMissingLockfileFriction);
    VANTOREL_PUBLISHED(bool, showUncommittedGitFriction, setShowUncommittedGitFriction);
    VANTOREL_PUBLISHED(qint64, totalMovedToTrashBytes, setTotalMovedToTrashBytes);
    VANTOREL_PUBLISHED(BrowserCacheCleanupState, browserCacheCleanup, setBrowserCacheCleanup);

    // ---- Permissions, exclusions and the application itself ---------------
    VANTOREL_PUBLISHED(bool, hasFullDiskAccess, setHasFullDiskAccess);
    VANTOREL_PUBLISHED(bool, isLookDeeperPresented, setIsLookDeeperPresented);
    VANTOREL_PUBLISHED(PathSet, userOverridePaths, setUserOverridePaths);
    VANTOREL_PUBLISHED(PathSet, excludedPaths, setExcludedPaths);
    VANTOREL_PUBLISHED(ExcludedRuntimes, excludedSimulatorRuntimes, setExcludedSimulatorRuntimes);
    VANTOREL_PUBLISHED(SelfUninstallerHandle, selfUninstall, setSelfUninstall);
    VANTOREL_PUBLISHED(bool, isPreparingSelfUninstall, setIsPreparingSelfUninstall);
    VANTOREL_PUBLISHED(bool, isUninstallingKestro, setIsUninstallingKestro);

    VANTOREL_PUBLISHED_OBSERVERS

    // The result lists as models that change row by row.
    Q_PROPERTY(vantorel::StoreListModel* cacheItemModel READ cacheItemModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* devToolModel READ devToolModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* simulatorDeviceModel READ simulatorDeviceModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* simulatorRuntimeModel READ simulatorRuntimeModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* projectGroupModel READ projectGroupModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* largeFileModel READ largeFileModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* installedAppModel READ installedAppModel CONSTANT)
    Q_PROPERTY(vantorel::StoreListModel* orphanLeftoverModel READ orphanLeftoverModel CONSTANT)
    // The selection objects, observed on their own.
    Q_PROPERTY(vantorel::ScanSelection* scanSelection READ scanSelectionObject CONSTANT)
    Q_PROPERTY(vantorel::LargeFileSelection* largeFileSelection READ largeFileSelectionObject CONSTANT)
    Q_PROPERTY(vantorel::LargeFileDuplicateIndex* largeFileDuplicates READ largeFileDuplicatesObject CONSTANT)
    // Gates.
    Q_PROPERTY(bool isReviewingOrCleaning READ isReviewingOrCleaning NOTIFY gatesChanged)
    Q_PROPERTY(bool isShowingReviewOrCleaning READ isShowingReviewOrCleaning NOTIFY gatesChanged)
    Q_PROPERTY(bool isAnotherSheetOpen READ isAnotherSheetOpen NOTIFY gatesChanged)
    Q_PROPERTY(bool isInteractiveSafeCleanupInProgress READ isInteractiveSafeCleanupInProgress NOTIFY gatesChanged)

public:
    // A scan step whose scan lives in another part of the application
    // (apps, leftovers, everything else, command-line tools); awaited to its
    // end. It is handed the store it scans for.
    using ScanStepRunner = std::function<QCoro::Task<>(KestroStore& store, bool forced, std::stop_token)>;

    // What the store is built with: its services and every collaborator a
    // test replaces. The live set is put together where the application
    // builds its store (AppEnvironment); tests give fakes. An empty member
    // means what its comment says.
    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults;
        // Absent: the sources of this machine, asking `gitChecker` for git
        // statuses.
        std::optional<ScanSources> scanSources;
        std::shared_ptr<GitStatusService> gitChecker;
        std::shared_ptr<FileDeleter> fileDeleter;
        // Absent: last-scan persistence is off (always so under a test host;
        // the application gives `LastScanStore::makeDefault`).
        std::shared_ptr<LastScanStore> lastScanStore;
        // The excluded simulator runtimes, read once at construction; none:
        // no runtime is excluded (useRuntimeExclusionFile wires the file).
        std::function<ExcludedRuntimes()> excludedSimulatorRuntimes;
        // The live Full Disk Access probe, used for the first value and by
        // `probeFullDiskAccess()`; the platform's checker when empty.
        std::function<bool()> liveFullDiskAccessProbe;

        // ---- Scans ----
        std::shared_ptr<FlowTimers> flowTimers = FlowTimers::live();
        std::function<void()> playScanFinishedSound;  // none: silent
        // A step without a runner ends at once.
        std::map<ScanStep, ScanStepRunner> scanStepRunners;
        // None: the store's one duplicate file detector.
        std::function<DuplicateIndex(const std::vector<LargeFile>&, std::stop_token)> findDuplicates;
        // Cache and developer folders chosen by name are judged by the
        // project artefact rules, in the scans and in the deletion
        // candidates (`cleaning.reinstallEvaluator`) alike.
        ScanRowMerging::ReinstallEvaluator reinstallEvaluator = ReinstallSafetyEvaluator::evaluateByFolderNameDeleting;
        // Writes a simulator runtime exclusion; false when its file could
        // not be written. None: an exclusion cannot be saved and lasts
        // until quit.
        std::function<bool(const SimulatorRuntime&, Date)> writeRuntimeExclusion;
        std::function<ExcludedRuntimes()> readRuntimeExclusions;

        // ---- Cleaning ----
        CleaningCollaborators cleaning;
        std::function<bool()> helperIsEnabled;  // none: the helper is off
        std::function<void()> enableHelper;
        // Moves browsers' cache folders to the Trash, off the main thread;
        // none: the browser cache cleaner.
        std::function<BrowserCacheCleanReport(const std::vector<BrowserCacheEntry>&)> cleanBrowserCaches;
        // Which applications run now; none: the process-wide list.
        std::shared_ptr<const RunningApps> runningApps;
        // Called with the ids of removed large-file rows; none: the store
        // lowers the large-file scan record itself while that category is
        // not settled.
        std::function<void(const std::vector<std::string>& removedIDs)> largeFileRowsRemoved;
        // The copy a duplicate set suggests keeping (none: the duplicate
        // keeper's choice); the first copy when it names none.
        std::function<std::optional<std::string>(const std::vector<LargeFile>&)> suggestedDuplicateKeeper;

        // ---- The uninstaller and the application itself ----
        std::function<std::optional<std::string>(const std::filesystem::path&)> appTeamIDReader;
        std::function<void(const std::filesystem::path&)> appLauncher;
        // Opens the app with this bundle identifier when it is installed,
        // off the main thread. None: the desktop's own launcher.
        std::function<void(const std::string& bundleID)> openAppByBundleID;
        std::vector<std::filesystem::path> homebrewPrefixes;
        // Homebrew's clean-up for the cask of an uninstalled app, awaited
        // before the next cask; its outcome is not reported. None: nothing runs.
        std::function<QCoro::Task<>(HomebrewCask)> homebrewCleanup;
        // Runs one package manager's uninstall command off the main thread.
        // None: no manager can be run (every tool is `managerMissing`).
        std::function<QCoro::Task<PackageManagerUninstaller::Outcome>(PackageManagerTool)> packageManagerUninstall;
        // Marks bundles this application is about to remove, so that no
        // leftover review is offered for them. None: nothing is noted.
        std::function<void(const std::vector<std::filesystem::path>&)> noteRemovalByKestro;
        // Whether the system knows another copy of the app elsewhere; blocks.
        // None: no other copy is known.
        std::function<bool(const InstalledApp&)> otherCopyExists;
        // Whether the user may write in a folder. None: the file system's answer.
        std::function<bool(const std::filesystem::path&)> folderIsWritable;
        // What the in-use check of a command-line tool removal reaches out to.
        // None: launchctl and lsof of this session.
        std::optional<CommandLineToolRemovalSafeguard::Collaborators> commandLineToolSafeguards;
        // The installed-app scanner the store keeps for its lifetime; none:
        // one over the live application folders.
        std::shared_ptr<const AppUninstallScanner> appScanner;
        // Where the folders installed apps use are recorded; none: the
        // shared ledger.
        std::shared_ptr<LeftoverOwnerLedgerStore> leftoverOwnerLedger;
        // The orphan leftover scanner the store keeps for its lifetime; none:
        // one over the application folders of `appScanner`, the store's
        // defaults, ledger and exclusions.
        std::shared_ptr<const OrphanLeftoverScanner> orphanScanner;
        // Tells the watch agent the user's application folders changed;
        // none: the session-bus signal.
        std::function<void()> postAppFoldersChanged;
        // Builds the self-uninstall model for this store; none until the
        // self-uninstall feature provides it.
        std::function<SelfUninstallerHandle(KestroStore&)> makeSelfUninstaller;
    };

    explicit KestroStore(Dependencies dependencies, QObject* parent = nullptr);
    ~KestroStore() override;

    // ---- Services and collaborators ---------------------------------------
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    const ScanSources& scanSources() const { return scanSources_; }
    const std::shared_ptr<GitStatusService>& gitChecker() const { return gitChecker_; }
    const std::shared_ptr<FileDeleter>& fileDeleter() const { return fileDeleter_; }
    const std::shared_ptr<LastScanStore>& lastScanStore() const { return lastScanStore_; }
    const ScanRecordStore& scanRecordStore() const { return scanRecordStore_; }
    ScanSelection& scanSelection() { return *scanSelection_; }
    LargeFileSelection& largeFileSelection() { return *largeFileSelection_; }
    LargeFileDuplicateIndex& largeFileDuplicates() { return *largeFileDuplicates_; }

    // Collaborators of the uninstaller, as the store was given them.
    const auto& appTeamIDReader() const { return appTeamIDReader_; }
    const auto& appLauncher() const { return appLauncher_; }
    const std::vector<std::filesystem::path>& homebrewPrefixes() const { return homebrewPrefixes_; }
    const auto& homebrewCleanup() const { return homebrewCleanup_; }
    const auto& packageManagerUninstall() const { return packageManagerUninstall_; }
    const std::shared_ptr<const AppUninstallScanner>& appScanner() const { return appScanner_; }
    // The cleaning collaborators, as the store was given them.
    const CleaningCollaborators& cleaning() const { return cleaning_; }

    // ---- Unpublished state ---------------------------------------------------
    // The size and category of each row a completed large-file scan listed,
    // by row id; looked up by id only (an ordered map compared the rows'
    // long shared folders about seventeen times a row).
    using RecordedLargeFileSizes = std::unordered_map<std::string, std::pair<int64_t, LargeFileCategory>>;
    // Fields the store's flows keep for themselves, on the main thread only.
    struct UnpublishedState {
        std::set<ScanStep> scanQueueForcedSteps;
        FlowTaskHandle scanQueueTask;
        FlowTaskHandle scanQueueStepTask;
        FlowTaskHandle scanTask;
        FlowTaskHandle projectDiscoveryTask;
        FlowTaskHandle scanCompletionHideTask;
        FlowTaskHandle scanRecordRefreshTask;
        FlowTaskHandle duplicateScanTask;
        FlowTaskHandle lastScanWriteTask;
        FlowTaskHandle appSuiteGroupingTask;
        FlowTaskHandle removableTotalsTask;
        FlowTaskHandle interactiveSafeCleanupRemovalTask;
        FlowTaskHandle interactiveSafeCleanupProgressPoller;
        std::shared_ptr<DeletionProgressBuffer> interactiveSafeCleanupProgressBuffer;
        std::optional<std::pair<Date, std::vector<ScanStep>>> scanEverythingSoundRequest;
        int scanQueueRunID = 0;
        double cacheStepPatience = 180;  // seconds the queue waits for the junk step
        bool isScanQueueHeld = false;
        int scanGeneration = 0;
        int simulatorSizingGeneration = 0;
        std::optional<ScanAccess> generalResultsAccess;
        std::optional<ScanAccess> developerResultsAccess;
        CacheStaging stagedGeneralCacheItems;
        // The published junk list's revision as the last batch left it.
        qint64 republishedCacheItemsRevision = -1;
        std::map<std::string, DevTool> stagedDevToolsByID;
        std::map<std::string, SimulatorDevice> stagedSimulatorsByID;
        bool projectListFinishedDuringFullScan = false;
        std::map<std::string, bool> readableWithoutFullDiskAccess;  // by path text as given
        int exclusionRevision = 0;
        int categoryInputsRevision = 0;
        std::optional<std::pair<OverviewBreakdownKey, OverviewBreakdown>> overviewBreakdownCache;
        int largeFileScanGeneration = 0;
        bool hasCompletedLargeFileScan = false;
        std::optional<LargeFileFilterSnapshot> completedLargeFileFilter;
        RecordedLargeFileSizes recordedLargeFileSizes;
        std::set<LastScanSection> lastScanSavable;
        std::set<LastScanSection> lastScanDirty;
        std::map<LastScanSection, Date> lastScanFinishedAt;
        int lastScanWriteCount = 0;
        std::set<std::string> lastScanForgottenPaths;
        // Counts the assignments of `lastScanRows`; the saved rows' keys are
        // trusted only while they were kept for the latest.
        std::uint64_t lastScanRowsRevision = 0;
        std::shared_ptr<SavedRowKeys> savedRowKeys;
        std::uint64_t savedRowKeysRevision = 0;
        // Counts the assignments of the result lists.
        std::uint64_t resultListsRevision = 0;
        // The latest prune of excluded rows, judged off the main thread;
        // an older one that lands finds a newer ticket and does nothing.
        std::uint64_t exclusionPruneTicket = 0;
        bool isPruningExclusions = false;
        std::vector<std::string> lastAppFolderRoots;
        std::map<std::string, std::string> appTeamIDByPath;
        AppSuiteInputs appSuiteInputs;
        std::map<std::string, std::vector<OverviewSizedItem>> appFootprintItemsByAppID;
        // The last measurement asked for each place whose content changed,
        // so an earlier one that lands late does not overwrite it.
        std::map<std::string, int> diskChangeTicketByPath;
        int diskChangeTicket = 0;
        int diskChangeMeasurementsInFlight = 0;
        int separateChangedContentWalks = 0;
        int installedAppsScanGeneration = 0;
        int orphanScanGeneration = 0;
        int commandLineToolScanGeneration = 0;
        bool removedAppReviewHeldForAnotherClean = false;
        bool leftoverCleanupFailed = false;
        int everythingElseMeasureGeneration = 0;
        int everythingElseMeasurementRevision = 0;
        std::optional<std::pair<EverythingElseBreakdownKey, std::shared_ptr<const EverythingElseBreakdown>>>
            everythingElseBreakdownCache;
        std::optional<EverythingElseBreakdownKey> everythingElseBreakdownInFlight;
        std::optional<Date> interactiveCleanupStartedAt;
        DeletionCandidates stagedDeletionCandidates;
        DeletionCandidates highRiskDeletionStagingCandidates;
        CleanupTrigger stagedDeletionTrigger = CleanupTrigger::manual;
        std::optional<SafeCleanupSummary> cachedSafeCleanupSummary;
        // The onboarding reads of the safe-cleanup candidates, kept until
        // their inputs change; dropped with the safe-cleanup summary.
        struct OnboardingResultsMemo {
            bool fullAccess = false;
            int exclusionRevision = 0;
            std::uint64_t policyGeneration = 0;
            std::vector<DeletionCandidate> candidates;
            std::optional<OnboardingResultsSnapshot> snapshot;
            // By limit; shared with the reveal's polls, which copy nothing.
            std::optional<std::pair<std::size_t, std::shared_ptr<const std::vector<OnboardingScanFinding>>>> findings;
        };
        std::optional<OnboardingResultsMemo> onboardingResultsMemo;
        // The deletion policy's and the reinstall rules' answers for the
        // cache folders a safe cleanup would take, by path text as given.
        // They belong to one scan, one access state and one set of roots;
        // the removers ask the policy again before anything moves.
        // Shared with a computation of the kept reads on a worker thread,
        // which fills it under its lock.
        struct SafeCleanupPathAnswers {
            int scanGeneration = 0;
            bool fullAccess = false;
            std::uint64_t policyGeneration = 0;
            // An exclusion or an override changes what is refused at once,
            // not at the next scan.
            int exclusionRevision = 0;
            PathSet overridePaths;
            std::mutex lock;
            std::unordered_map<std::string, bool> offered;
            std::unordered_map<std::string, ReinstallSafetyStatus> reinstall;
        };
        std::shared_ptr<SafeCleanupPathAnswers> safeCleanupPathAnswers = std::make_shared<SafeCleanupPathAnswers>();
        // The kept reads over this many folders or more are computed on a
        // worker thread for the reveal's polls; fewer cost less than the
        // hop to another thread.
        std::size_t keptReadsInBackgroundFrom = 4'000;
        // Counts the changes of what the kept reads read.
        std::uint64_t keptReadsRevision = 0;
        // The revision a worker is computing the kept reads for, if any.
        std::optional<std::uint64_t> keptReadsInFlight;
        // The findings the last worker computation delivered, whichever
        // publication it read (none before the first).
        std::shared_ptr<const std::vector<OnboardingScanFinding>> lastBackgroundFindings;
        // The snapshot of the latest computation of the kept reads, on
        // either thread, and the revision of the lists it read: what the
        // results show while the next computation runs.
        std::optional<OnboardingResultsSnapshot> lastKeptSnapshot;
        std::uint64_t lastKeptSnapshotRevision = 0;
        // How many findings the reveal last asked for: a computation the
        // results start delivers as many.
        std::size_t keptReadsFindingsLimit = 12;
    };
    const UnpublishedState& unpublished() const { return state_; }
    UnpublishedState& unpublished() { return state_; }

    // The one unpublished field with an observer: `isEnrichingDeveloper`
    // follows whether it is above zero.
    int developerEnrichmentCount() const { return developerEnrichmentCount_; }
    void setDeveloperEnrichmentCount(int count);

    // Whether the store holds the handle of any flow (none after construction).
    bool holdsAnyTask() const;

    // ---- Change handling shared with other parts of the store --------------
    void invalidateSafeCleanupSummary();
    // The inputs of the overview's category totals changed.
    void categoryInputsDidChange();
    // The inputs of suite grouping may have changed.
    void appSuiteInputsDidChange();
    // A live list of the section changed: saved rows it now confirms leave
    // `lastScanRows`; with persistence on, the section is marked dirty and a
    // write is scheduled.
    void lastScanListDidChange(LastScanSection section);
    void confirmLastScanRows(LastScanSection section);
    bool hasLiveRows(LastScanSection section) const;
    void scheduleLastScanWrite();
    // Saved rows whose URLs the predicate holds for leave `lastScanRows`.
    // What leaves the lists: a test of a folder's path, or exactly a set
    // of standardized paths (rows that know their paths and the paths'
    // hashes are then matched without deriving or reading them).
    class GoneTest {
    public:
        template <typename Test>
        requires std::is_invocable_r_v<bool, Test, const std::filesystem::path&> GoneTest(Test test)
            : path_(std::move(test)) {}  // NOLINT: any path test reads as one
        static GoneTest atStandardizedPaths(std::unordered_set<std::string> paths);
        // The folders themselves and everything below them: a folder moved
        // whole takes the findings inside it along.
        static GoneTest atOrBelowStandardizedPaths(std::unordered_set<std::string> paths);
        bool operator()(const std::filesystem::path& url, const std::string* knownKey = nullptr,
                        const std::size_t* knownHash = nullptr) const;
        // A path kept as text is parsed only when the test needs its parts:
        // a set of standardized paths matched by the row's key never does.
        bool operator()(const PathText& url, const std::string* knownKey = nullptr,
                        const std::size_t* knownHash = nullptr) const;
        // Whether the test is a set of standardized paths matched by key
        // alone, so a folder whose key's hash it cannot hold does not go.
        bool isByKeyAlone() const { return exactly_ && !orBelow_; }
        bool mayHoldHash(std::size_t hash) const { return !exactly_ || exactly_->mayHold(hash); }
        // Whether a row may lose a place, told by the hashes of its places'
        // keys and of the folders that hold them alone: false only when the
        // test is a set none of whose hashes fits, and then nothing of the
        // row needs reading.
        bool mayTakeAnyOf(const std::vector<std::size_t>& keyHashes,
                          const std::vector<std::size_t>& folderHashes) const;
        // The paths this test has read to answer, since it was made: a long
        // list's rows that cannot go are told without reading theirs.
        std::size_t pathsRead() const { return pathsRead_; }

    private:
        GoneTest() = default;
        template <typename Url>
        bool test(const Url& url, const std::string* knownKey, const std::size_t* knownHash) const;
        struct PathSet {
            std::unordered_set<std::string> paths;
            // Two bits a hash, taken from its low and high halves, in a word
            // per path (a power of two of them): most rows of a pass are not
            // gone, and a clear bit answers for them without a set lookup
            // all but about once in a thousand asks, even when each row asks
            // for every folder above its places. A single bit would need
            // sixteen times the words for the same answer: fresh pages, each
            // far dearer than the pass's reads of a few kilobytes.
            std::vector<uint64_t> hashBits;
            // One per length the paths have: a row's enclosing folders are
            // hashed only at the lengths a gone path has.
            std::vector<bool> lengths;
            static constexpr std::pair<std::size_t, std::size_t> bitsOf(std::size_t hash, std::size_t bitCount) {
                return {hash & (bitCount - 1), (hash >> 32) & (bitCount - 1)};
            }
            bool holdsBit(std::size_t bit) const { return (hashBits[bit / 64] >> (bit % 64)) & 1u; }
            bool mayHold(std::size_t hash) const {
                const auto [first, second] = bitsOf(hash, hashBits.size() * 64);
                return holdsBit(first) && holdsBit(second);
            }
            bool mayHoldLength(std::size_t length) const { return length < lengths.size() && lengths[length]; }
        };
        std::function<bool(const std::filesystem::path&)> path_;
        std::shared_ptr<const PathSet> exactly_;
        // With `exactly_`: a path inside one of the set's paths goes too.
        bool orBelow_ = false;
        mutable std::size_t pathsRead_ = 0;
    };
    void removeLastScanRows(const GoneTest& gone);
    // Takes what the predicate holds for out of the saved rows; answers
    // whether any went.
    static bool removeGoneRows(LastScanRows& rows, const GoneTest& gone);
    // Everything the predicate holds for leaves the junk and developer lists,
    // the staged cache items, the saved rows and the git statuses; rows of
    // several places are trimmed to the places that remain. `notes`, when
    // given, notes the places of the junk, developer-tool and artefact rows
    // that stay.
    void removeScanRows(const GoneTest& gone, DiskChangePlaces* notes = nullptr);

    // Enrichment's git states put into the project groups where they stand:
    // in the order `asked` lists the artefacts while they are still those,
    // else by standardized path. Published as a change of git states alone.
    void setArtifactGitStatuses(const std::vector<std::filesystem::path>& asked,
                                const std::vector<GitWorktreeStatus>& answersInOrder,
                                const RepoStatusByPath& answersByPath);
    // While the project groups are published by `setArtifactGitStatuses`:
    // their observers may take every other value of theirs as it was.
    bool isPublishingGitStatesOnly() const { return publishingGitStatesOnly_; }
    // The same, or uncommitted work also moved some artefacts' safety
    // levels where they stand: every other value of the groups is as it was.
    bool isPublishingGitStatesAndLevelsOnly() const { return publishingGitStatesAndLevels_; }

    // ---- The last scan ------------------------------------------------------
    // Saved rows restored at launch, the delayed write of the sections whose
    // live lists were rebuilt in this run, and the last large-file scan
    // shown until live results exist (KestroStoreLastScan.cpp).
    // Once per launch: reads the file off the main thread and publishes the
    // rows the current access and exclusions may show, except for sections
    // rebuilt meanwhile; paths forgotten meanwhile stay gone.
    QCoro::Task<> loadLastScan();
    // The snapshot without the rows nobody may see now: rows in protected
    // places, rows the access cannot read, excluded paths and runtimes.
    static std::optional<LastScanSnapshot> readableLastScan(std::optional<LastScanSnapshot> snapshot, ScanAccess access,
                                                            const std::filesystem::path& home,
                                                            const ExcludedRuntimes& excludedRuntimes);
    LastScanSnapshot makeLastScanSnapshot(const std::set<LastScanSection>& sections) const;
    // Hands the savable sections that changed to the file store now.
    void writeLastScanNow();
    // Drops a pending write and waits for the file store (self-uninstall).
    void holdLastScanWrites();
    // Writes what is pending now and waits for the file store (termination).
    void flushLastScanWrites();
    // The self-uninstall started (true) or stopped without ending the
    // process (false): scans and last-scan writes stop, or start again.
    void selfUninstallRunningChanged(bool running);
    // The last large-file scan by kind, while no live large file is listed
    // and no large-file scan with the current filter has completed.
    struct LargeFilesLastScan {
        struct Kind {
            LargeFileCategory category = LargeFileCategory::other;
            int64_t count = 0;
            bool operator==(const Kind&) const = default;
        };
        int64_t count = 0;
        int64_t bytes = 0;
        Date scannedAt{};
        std::vector<Kind> kinds;
        bool operator==(const LargeFilesLastScan&) const = default;
    };
    std::optional<LargeFilesLastScan> largeFilesLastScan() const;
    bool isAwaitingFirstLargeFileScan() const;
    static bool isRuntimeExcluded(const ExcludedRuntimes& excluded, const std::string& imageID,
                                  const std::string& build);

    // ---- Safe cleanup figures ------------------------------------------------
    // The cached summary, computed and cached when none is.
    SafeCleanupSummary safeCleanupSummary();
    SafeCleanupSummary computeSafeCleanupSummary() const;
    static bool countsAsSafeCleanup(const CacheItem& item);
    bool countsAsSafeCleanup(const DevTool& tool) const;
    static bool countsAsSafeCleanup(const ProjectCacheArtifact& artifact);
    // The tool's rule over given git statuses, for a copy of the lists.
    static bool countsAsSafeCleanup(const DevTool& tool, const RepoStatusByPath& statuses);
    // Publishes and stores what a safe cleanup would recover now.
    void persistLastScanSafeRecoverableBytes();

    // ---- Gates --------------------------------------------------------------
    bool isInteractiveSafeCleanupInProgress() const;
    bool isManualCleaningInProgress() const;
    bool isReviewingOrCleaning() const;
    bool isShowingReviewOrCleaning() const;
    bool isSelfUninstallPresented() const { return selfUninstall() != nullptr; }
    bool isAnotherSheetOpen() const;
    bool mayStartSafeClean(CleanupTrigger trigger) const;
    // The single cleaning slot: false, with the alert text set, while a
    // removal runs. The caller sets `isDeleting` itself right after a true
    // answer, before it awaits anything.
    bool claimConfirmedCleanOrExplain();
    Q_INVOKABLE void presentSelfUninstall();
    QCoro::Task<> openSelfUninstall(SelfUninstallerHandle model);

    // ---- Selections ---------------------------------------------------------
    void setCacheSelected(const std::string& id, bool isSelected);
    void setAllCachesSelected(bool isSelected, const std::vector<std::string>& ids);
    void setDevToolSelected(const std::string& id, bool isSelected);
    void setSimulatorDeviceSelected(const std::string& id, bool isSelected);
    void setSimulatorRuntimeSelected(const std::string& id, bool isSelected);
    std::optional<std::pair<int, int>> projectArtifactIndices(const std::string& groupID,
                                                              const std::string& artifactID) const;
    void setProjectArtifactSelected(int groupIndex, int artifactIndex, bool isSelected);
    void setProjectArtifactSelected(const std::string& groupID, const std::string& artifactID, bool isSelected);

    // ---- Full Disk Access -------------------------------------------------------
    // Probes through the scan sources and applies a changed answer.
    Q_INVOKABLE void refreshPermission();
    // Applies an answer obtained elsewhere; an unchanged answer does nothing.
    Q_INVOKABLE void applyFullDiskAccess(bool granted);
    // The live probe, off the main thread; changes nothing.
    QCoro::Task<bool> probeFullDiskAccess() const;
    ScanAccess currentScanAccess();
    // Whether the path lies outside every privacy-protected place; cached by
    // the path text exactly as given.
    bool isReadableWithoutFullDiskAccess(const std::filesystem::path& url);
    // Takes the grant noticed since the last recorded refusal: true once,
    // then false until access is refused and granted again. The store
    // records the access under "access.lastKnownFullDiskAccess" whenever it
    // publishes it (at construction and on every assignment), so the grant
    // waits here for whichever window path takes it, whoever probed first.
    Q_INVOKABLE bool consumeFullDiskAccessGrant() { return std::exchange(hasPendingFullDiskAccessGrant_, false); }
    bool hasPendingFullDiskAccessGrant() const { return hasPendingFullDiskAccessGrant_; }

    // ==== Cleaning flows =========================================================
    // From a selection or a safe-cleanup request to the Trash: deletion
    // candidates, the confirmation friction, the staged deletion, retries,
    // safe cleanups (on demand, scheduled, interactive), row removal and the
    // large-file, cloud-download and duplicate removals
    // (KestroStoreCandidates.cpp, KestroStoreStagedDeletion.cpp,
    // KestroStoreRetry.cpp, KestroStoreSafeCleanup.cpp,
    // KestroStoreLargeFileRemoval.cpp).
public:
    using Candidates = std::vector<DeletionCandidate>;

    // ---- Candidates and figures ----
    Candidates deletionCandidates() const;
    Candidates deletionCandidatesForSheet() const;
    std::map<std::string, std::string> simulatorRuntimeIDsByPath() const;
    std::set<std::string> permanentlyDeletedCandidateIDs(const Candidates& candidates) const;
    bool confirmationRemovesSimulators(const Candidates& candidates) const;
    Candidates manualSafeCleanupCandidates(bool includingProjects);
    bool isVisuallyRemovedBySafeCleanup(const std::vector<std::string>& paths) const;
    // Whether a developer list and its page header show the row under
    // `filter`: a detected tool, or an artefact, the filter accepts and the
    // running safe cleanup has not yet shown as removed.
    bool showsRow(const DevTool& tool, SafetyFilter filter) const;
    bool showsRow(const ProjectCacheArtifact& artifact, SafetyFilter filter) const;
    int selectedCount() const;
    qint64 selectedTotalBytes() const;

    // ---- Confirmation friction ----
    Q_INVOKABLE void dismissDeletionSheet();
    Q_INVOKABLE void userConfirmedDeletionFromPrimarySheet();
    std::string highRiskDeletionSecondConfirmMessage() const;
    Q_INVOKABLE void confirmHighRiskDeletionSecondStep();
    Q_INVOKABLE void cancelHighRiskDeletionSecondStep();
    Q_INVOKABLE void acknowledgeMissingLockfileRisk();
    std::string uncommittedGitFrictionMessage() const;
    Q_INVOKABLE void acknowledgeUncommittedGitRisk();
    Q_INVOKABLE void cancelDeletionFrictionFlow();

    // ---- Closing the window's presentations (KestroStoreSheets.cpp) ----
    // The confirmed cleanup's summary is done: no receipt follows it.
    Q_INVOKABLE void dismissManualDeletionSession();
    Q_INVOKABLE void dismissLargeFileDeletionSheet();
    Q_INVOKABLE void dismissRemoveDownloads();
    Q_INVOKABLE void dismissRemoveDownloadResult();
    Q_INVOKABLE void dismissDuplicateCleanup();
    Q_INVOKABLE void dismissUninstallPlan();
    // Closes the uninstall review and starts a suite's own uninstaller.
    void openSuiteUninstaller(const std::filesystem::path& url);
    Q_INVOKABLE void cancelOrphanCleanup();
    Q_INVOKABLE void closeCommandLineToolRemoval();
    Q_INVOKABLE void cancelRemovedAppLeftovers();
    Q_INVOKABLE void dismissLookDeeper();
    Q_INVOKABLE void dismissSelfUninstall();

    // ---- Staged deletion and its bookkeeping ----
    QCoro::Task<> executeStagedDeletion(CleanupTrigger trigger);
    void incrementMovedToTrashTotal(qint64 bytes);
    void reflectDeletionReportInScanState(const DeletionReport& report);
    // Planned folders that are gone after a run, or hold nothing any more,
    // leave every list even when the run moved nothing of them.
    void reflectVanishedInScanState(const std::vector<std::filesystem::path>& planned, const DeletionReport& report);
    void publishOnboardingCelebrationIfNeeded(qint64 movedToTrashBytes);
    void clearAllSelections();
    // One new identifier for the history entry (when asked) and the ledger line.
    // Returns that identifier.
    std::string recordCleanup(const DeletionReport& report, CleanupTrigger trigger, CleanupSource source,
                              bool addToHistory);
    void forgetInLastScanFile(std::set<std::string> paths);

    // ---- Retrying failed items ----
    QCoro::Task<std::optional<qint64>> retryCleanFailure(CleanFailureItem item, SessionHandle session);
    void resolveRetriedFailure(const CleanFailureItem& item, qint64 bytes, bool movedToTrash,
                               const std::vector<FailedDeletionItem>& remaining, DeletionSession& session);

    // ---- Removing cleaned rows ----
    // The large files and leftovers at these paths leave their lists and
    // selections; the saved rows and the last-scan file are the caller's.
    void removeUserSelectedRows(const std::set<std::string>& deletedPaths);
    void removeClearedLargeFileRows(const std::vector<LargeFile>& rows);

    // ---- What changed on disk (KestroStoreDiskChange.cpp) ----
    // The one way a change of the disk reaches the lists and figures, from
    // every remover and the Trash watcher alike. Rows at or below a place
    // that left go from every list (junk and developer findings, large
    // files, leftovers, installed apps and their footprints, the saved
    // rows); rows whose folder lost or gained content, and the footprints
    // that hold such a folder, are measured again off the main thread and
    // then show what they hold, or go when nothing is left of them.
    void applyDiskChange(const DiskChange& change);
    // A measurement made for a change has landed in the lists.
    Q_SIGNAL void diskChangeMeasured();
    // Measurements made for changes that have not landed yet.
    int pendingDiskChangeMeasurements() const { return state_.diskChangeMeasurementsInFlight; }
    // The parts of `applyDiskChange`: what left goes; what changed inside
    // is measured, and lands through `applyRemeasuredContents`.
    // `notes`, when given, notes the places of the rows that stay.
    void removeRowsTakenBy(const DiskChange& change, DiskChangePlaces* notes = nullptr);
    // Measures again the listed places whose content a change touched;
    // `rowsNoted` tells that the removal walk already noted those of the
    // junk, developer-tool and artefact rows in `places`.
    void measureChangedContents(DiskChangePlaces& places, bool rowsNoted);
    // Notes a row's places, by the keys and hashes it keeps.
    static void noteCacheItemPlaces(const CacheItem& item, DiskChangePlaces& notes);
    static void noteDevToolPlaces(const DevTool& tool, DiskChangePlaces& notes);
    static void noteProjectGroupPlaces(const ProjectGroup& group, DiskChangePlaces& notes);
    // How often a change's measuring walked the junk, developer-tool and
    // artefact lists itself: only a change where nothing left, since the
    // removal walk notes the rows that stay.
    int separateChangedContentWalks() const { return state_.separateChangedContentWalks; }
    void applyRemeasuredContents(const DiskChangeMeasure::Remeasured& measured);

    // ---- Safe cleanups ----
    // Nothing while the schedule is off.
    QCoro::Task<ScheduledCleaningSummary> performScheduledClean(const ScheduledCleaningPreferenceStore& preferences);
    QCoro::Task<ScheduledCleaningSummary> performManualSafeCleanNow(std::optional<Candidates> pinnedCandidates,
                                                                    std::shared_ptr<DeletionProgressBuffer> buffer);
    QCoro::Task<bool> rescanBeforeSafeCleanup();
    std::optional<QCoro::Task<ScheduledCleaningSummary>> cleanSafeItemsFromOverview(bool reduceMotion);
    // The interactive safe cleanup of `candidates`, pinned (no rescan):
    // begun, run, and ended in its celebration session or its error. None
    // when the store refuses to begin it. With `presentsLiveSession` the
    // session follows the run live; without, it appears finished.
    std::optional<QCoro::Task<ScheduledCleaningSummary>> cleanSafeItems(Candidates candidates, bool reduceMotion,
                                                                        bool presentsLiveSession);
    bool beginInteractiveSafeCleanup(const Candidates& candidates, bool reduceMotion, bool presentsLiveSession);
    void completeInteractiveSafeCleanup(const ScheduledCleaningSummary& summary);
    Q_INVOKABLE void cancelInteractiveSafeCleanup();
    Q_INVOKABLE void dismissInteractiveSafeCleanupCelebration() { cancelInteractiveSafeCleanup(); }
    static constexpr std::chrono::milliseconds interactiveRowPacing{80};

    // ---- Large files, cloud downloads and duplicates ----
    std::vector<LargeFile> selectedLargeFiles() const;
    std::vector<LargeFile> selectedTrashableLargeFiles() const;
    qint64 selectedLargeFileBytes() const;
    std::vector<LargeFile> selectedRemovableDownloads() const;
    bool hasRemovableDownloads() const;
    std::vector<DuplicateGroup> duplicateGroupsFullyConsumedBySelection() const;
    void setLargeFileSelected(const std::string& id, bool isSelected);
    // Ticks or unticks every id at once: one publication of the selection.
    void setAllLargeFilesSelected(bool isSelected, const std::vector<std::string>& ids);
    // The same for ids the caller holds elsewhere, with no copy of them.
    void setLargeFileIDsSelected(bool isSelected, std::span<const std::string_view> ids);
    // The same for rows named by their places in `largeFiles()`.
    void setLargeFileRowsSelected(bool isSelected, std::span<const int> rows);
    void requestRemoveDownloads(const std::optional<LargeFile>& file);
    QCoro::Task<> confirmRemoveDownloads();
    void requestDuplicateCleanup(const std::string& searchQuery);
    QCoro::Task<> confirmDuplicateCleanup(std::map<std::string, std::string> keeperByGroupID);
    QCoro::Task<> confirmLargeFileDeletion();

    // ---- Browser caches ----
    // Moves the cache folders of the pending browsers that are not running
    // to the Trash, as a cleanup of its own: it takes the cleaning slot
    // (only the busy alert while another cleanup runs), cleans off the main
    // thread, counts the moved bytes in the all-time total and records one
    // history entry and one ledger session. Running browsers are skipped
    // and named in the result.
    QCoro::Task<> cleanBrowserCaches(std::vector<BrowserCacheEntry> pending);
    // The receipt sheet was closed.
    Q_INVOKABLE void dismissBrowserCacheReceipt();
    void removeMovedBrowserFolders(const std::vector<std::filesystem::path>& moved);

    // ---- Findings behind Full Disk Access ----
    // The candidates grouped as onboarding shows them, largest first.
    std::vector<OnboardingResultsCategory> resultsCategories(const Candidates& candidates) const;
    OnboardingResultsSnapshot onboardingResultsSnapshot(const Candidates& candidates) const;
    // The snapshot of every current safe-cleanup candidate, projects included.
    OnboardingResultsSnapshot onboardingResultsSnapshot();
    std::vector<OnboardingScanFinding> onboardingFindings(const Candidates& candidates) const;
    // The findings of the first `limit` safe-cleanup candidates, in the
    // store's order: one poll of the first scan's reveal.
    std::vector<OnboardingScanFinding> onboardingScanFindings(std::size_t limit);
    // The safe-cleanup candidates, projects included, as the two reads
    // above last computed them: computed again only once the lists, the
    // access flag or the exclusions they read have changed. What they show
    // may lag the disk; the removers re-check every path before it moves.
    const Candidates& keptSafeCleanupCandidates();
    // What one computation of the safe-cleanup candidates reads: the lists,
    // or a worker's copy of them, and the answers kept for their folders.
    struct SafeCleanupCandidateReads {
        const CacheItems& cacheItems;
        const DevTools& devTools;
        const ProjectGroups& projectGroups;
        const RepoStatusByPath& repoStatusByPath;
        std::string home;
        bool fullAccess = false;
        bool includingProjects = true;
        std::function<bool(const std::filesystem::path&)> isReadableWithoutFullDiskAccess;
        std::function<bool(const std::filesystem::path&)> policyOffers;  // none: the deletion policy
        CleaningRules::ReinstallEvaluator reinstallEvaluator;
        std::shared_ptr<UnpublishedState::SafeCleanupPathAnswers> answers;
    };
    // Touches nothing of the store: safe on any thread with its own reads.
    static Candidates safeCleanupCandidates(const SafeCleanupCandidateReads& reads);
    // The answers kept for the current scan, access state and roots.
    std::shared_ptr<UnpublishedState::SafeCleanupPathAnswers> currentSafeCleanupPathAnswers();
    // Whether the kept reads answer for the lists as they are now.
    bool areKeptSafeCleanupReadsCurrent() const;
    // The reveal's poll, which never computes a large list on the main
    // thread: while the kept reads are current, their findings; otherwise,
    // over many folders, the candidates are computed on a worker thread from
    // a copy of the lists, and until they land the answer is what the last
    // such computation found (nothing before the first). Over few folders
    // it is `onboardingScanFindings`. The list is shared, never copied: a
    // poll allocates nothing of its size on the main thread. Never null.
    std::shared_ptr<const std::vector<OnboardingScanFinding>> onboardingScanFindingsForReveal(std::size_t limit);
    // A computation of the kept reads on a worker thread landed.
    Q_SIGNAL void keptSafeCleanupReadsLanded();
    // The results' read of the snapshot, which, like the reveal's poll,
    // never computes a large list on the main thread: while the kept reads
    // are current, their snapshot; otherwise, over many folders, a worker
    // computes them and until it lands the answer is the snapshot of the
    // latest computation (that of an older publication; none before the
    // first), and `keptSafeCleanupReadsLanded` tells when to read again.
    // Over few folders it is `onboardingResultsSnapshot`.
    OnboardingResultsSnapshot onboardingResultsSnapshotForResults();
    // What the current safe-cleanup candidates, projects included, hold in
    // the privacy-protected places; starts no scan.
    LockedPlacesFindings lockedPlacesFindings();
    // A fresh full scan, then up to `lockedPlacesSettleSeconds` for project
    // discovery and enrichment to settle, then the findings; partial when
    // work still ran as they were taken.
    QCoro::Task<LockedPlacesFindings> scanLockedPlaces(std::stop_token stop = {});
    static constexpr double lockedPlacesSettleSeconds = 30;
    static constexpr double lockedPlacesPollSeconds = 0.25;

private:
    struct UserSelectedDeletion {
        std::vector<std::filesystem::path> urls;
        FileDeleter::NameMap names;
        FileDeleter::SizeMap sizes;
        FileDeleter::PathSet aiModelPaths;
        FileDeleter::PathSet privilegedEligiblePaths;
        qint64 totalBytes = 0;
        CleanupSource source = CleanupSource::largeFiles;
        std::function<void(const std::set<std::string>& deletedPaths)> removeRows;
        std::string failureMessage;
        std::function<void()> beforeFailureCloses;
        // Items a check before the run kept back, reported with the run's own skips.
        std::vector<SkippedDeletionItem> skippedBeforehand;
    };
    void beginManualDeletionPipeline(Candidates candidates);
    void runPostConfirmationFrictionPipeline();
    void continueAfterLockfileFriction();
    void startStagedDeletionTask();
    QCoro::Task<ScheduledCleaningSummary> performSafeCleanup(CleanupTrigger historyTrigger, bool scheduledNotifications,
                                                             bool clearSelectionsAfterCleanup,
                                                             std::optional<Candidates> pinnedCandidates,
                                                             DeletionProgressHandler onProgress);
    QCoro::Task<> performLargeFileDeletion(std::vector<LargeFile> targets,
                                           std::vector<SkippedDeletionItem> skippedBeforehand = {});
    QCoro::Task<> runUserSelectedDeletion(UserSelectedDeletion request);
    QCoro::Task<> runInteractiveRowRemoval(std::vector<std::string> paths, FlowTaskHandle flow);
    std::shared_ptr<CleaningDeleter> cleaningDeleter();
    bool isExcludedByUser(const std::filesystem::path& path) const;
    bool isRuntimeExcluded(const SimulatorRuntimeHandle& runtime) const;
    bool pendingOnboardingCelebration() const;
    CleaningRules::SelectionSources selectionSources() const;

    std::shared_ptr<DeletionProgressPoller> interactivePoller_;
    // ==== End of cleaning flows ==================================================

public:
    // ---- Models for the screens ---------------------------------------------
    StoreListModel* cacheItemModel() { return &cacheItemModel_; }
    StoreListModel* devToolModel() { return &devToolModel_; }
    StoreListModel* simulatorDeviceModel() { return &simulatorDeviceModel_; }
    StoreListModel* simulatorRuntimeModel() { return &simulatorRuntimeModel_; }
    StoreListModel* projectGroupModel() { return &projectGroupModel_; }
    StoreListModel* largeFileModel() { return &largeFileModel_; }
    StoreListModel* installedAppModel() { return &installedAppModel_; }
    StoreListModel* orphanLeftoverModel() { return &orphanLeftoverModel_; }
    ScanSelection* scanSelectionObject() { return scanSelection_; }
    LargeFileSelection* largeFileSelectionObject() { return largeFileSelection_; }
    LargeFileDuplicateIndex* largeFileDuplicatesObject() { return largeFileDuplicates_; }

    static constexpr const char* totalRecoveredBytesKey = "totalRecoveredBytes";
    static constexpr const char* lastScanCompletedAtKey = "lastScanCompletedAt";
    static constexpr const char* lastScanSafeRecoverableBytesKey = "lastScanSafeRecoverableBytes";
    static constexpr const char* lastKnownFullDiskAccessKey = "access.lastKnownFullDiskAccess";
    // The all-time total above which a stored value is damage, not history.
    static constexpr qint64 totalRecoveredBytesCap = 1'000'000'000'000'000;

    // ==== Uninstall inventory and plans =======================================
    // The installed apps with their removable totals, the plan of the ticked
    // apps, suites, and the application folders and drives
    // (KestroStoreUninstallInventory.cpp, KestroStoreUninstallPlan.cpp,
    // KestroStoreUninstallSuites.cpp, KestroStoreUninstallFolders.cpp).
public:
    struct SuiteContext {
        AppSuiteGroups groups;
        InstalledApps apps;
        bool operator==(const SuiteContext&) const = default;
    };
    using TeamIDReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    struct SuiteGrouping {
        std::optional<AppSuiteGroups> groups;  // none when cancelled while reading
        std::map<std::string, std::string> known;
    };

    const AppUninstallScanner& uninstallScanner() const { return *appScanner_; }

    // ---- Inventory and removable totals ----
    // Lists the apps unless a whole inventory, every app with its total,
    // exists from this run; then measures.
    QCoro::Task<> scanInstalledAppsIfNeeded(std::stop_token stop = {});
    // Lists the apps, publishing each as it comes, then starts the totals
    // pass of this listing (`removableTotalsTask`) and returns.
    QCoro::Task<> scanInstalledApps(std::stop_token stop = {});
    void cancelRemovableTotals();
    qint64 removableBytes(const InstalledApp& app) const;
    bool hasMeasuredAllRemovableTotals() const;
    bool hasFinishedMeasuringApps() const;
    const std::map<std::string, std::vector<OverviewSizedItem>>& appFootprintItemsByAppID() const {
        return state_.appFootprintItemsByAppID;
    }
    void toggleAppSelected(const std::string& id);
    void setAppsSelected(const std::vector<std::string>& ids, bool selected);
    InstalledApps selectedApps() const;
    qint64 selectedAppsRemovableBytes() const;
    // Notes in the leftover-owner ledger, in the background, folders the app
    // uses; nothing without an identifier or folders.
    void recordLeftoverOwner(const InstalledApp& app, const std::vector<std::filesystem::path>& namedFolders);

    // ---- Uninstall plans ----
    // The ticked apps as a plan, their leftovers in review order, leftovers
    // an app that stays still uses unticked and named; nothing while a
    // cleanup runs or a plan is being built.
    QCoro::Task<> requestUninstallSelectedApps(std::stop_token stop = {});
    // Review order: by category, then larger first.
    static bool uninstallItemOrder(const UninstallItem& first, const UninstallItem& second);
    // The apps that stay: `listed`, the protected apps, then the remembered
    // drive apps neither listed nor being removed (a detached drive's too).
    QCoro::Task<InstalledApps> survivorsWithProtectedApps(InstalledApps listed, IDSet removing);
    static InstalledApps unlistedDriveApps(const InstalledApps& besides, const IDSet& removing,
                                           const InstalledApps& remembered);
    static void markSharedWithSurvivors(std::vector<UninstallAppPlan>& plans, const InstalledApps& survivors,
                                        const AppGroupClaims& claims);
    static std::optional<InstalledApp> appStillUsing(const UninstallItem& leftover, const InstalledApp& owner,
                                                     const InstalledApps& among, const AppGroupClaims& claims);
    // The bundle identifier a leftover's own name carries, by category.
    static std::optional<std::string> bundleIDNaming(const std::filesystem::path& url, UninstallCategory category);

    // ---- Suites ----
    static SuiteGrouping buildSuiteGroups(const InstalledApps& apps, const std::vector<std::string>& roots,
                                          std::map<std::string, std::string> known, const TeamIDReader& reader,
                                          std::stop_token stop = {});
    SuiteContext suiteContext(const IDSet& appIDs) const;
    static constexpr double suiteGroupingDelaySeconds = 0.25;

    // ---- Leftovers of apps that are gone ----
    // The orphan scan and selection (KestroStoreOrphanScan.cpp), their
    // cleanup, shared with the review of apps trashed by hand
    // (KestroStoreOrphanCleanup.cpp), and that review's plans
    // (KestroStoreOrphanRemovedApps.cpp).
    const OrphanLeftoverScanner& orphanScanner() const { return *orphanScanner_; }
    // Scans unless a whole orphan list exists from this run.
    QCoro::Task<> scanOrphanLeftoversIfNeeded(std::stop_token stop = {});
    // Empties the list and the selection, then publishes the orphans largest
    // first as they come; a newer scan supersedes an older one.
    QCoro::Task<> scanOrphanLeftovers(std::stop_token stop = {});
    void toggleOrphanSelected(const std::string& id);
    // Ticks or unticks one listed leftover in place: the selection is not
    // copied and the selected count and size follow by that one leftover.
    void setOrphanSelected(const std::string& id, bool selected);
    void setAllOrphansSelected(bool selected, const std::vector<std::string>& ids);
    // Kept as the list and the selection change, so a read costs no pass
    // over the list.
    int selectedOrphanCount() const;
    qint64 selectedOrphanBytes() const;
    // The ticked rows as the plan the review shows; nothing while a cleanup
    // runs or with nothing ticked.
    void requestOrphanCleanup();
    // Removes the plan's ticked rows whose owners are still gone now; names
    // the apps whose rows were kept because they are back.
    QCoro::Task<> confirmOrphanCleanup(OrphanCleanupPlan plan);
    // Whether the last leftover cleanup failed as a whole; true once.
    bool takeLeftoverCleanupFailure();
    // The review of an app the user trashed by hand: its leftovers no
    // survivor still uses, in review order; none when nothing is left.
    QCoro::Task<std::optional<RemovedAppLeftoverPlan>> removedAppLeftoverPlanFor(
        InstalledApp app, InstalledApps survivors, std::optional<std::filesystem::path> trashedBundleURL);
    // Removes the review's ticked leftovers once the app proved still gone.
    QCoro::Task<> confirmRemovedAppLeftovers(RemovedAppLeftoverPlan plan);
    // The app at the URL is gone: it leaves the app list, the selection, the
    // totals and the saved last scan.
    void forgetRemovedApp(const std::filesystem::path& url);
    // Whether a review was closed because another cleanup ran; true once.
    bool takeRemovedAppReviewHeldForAnotherClean();

    // ---- Application folders and drives ----
    // Watches drive mounts for changes of the application folders; once.
    void startWatchingAppFolderDrives();
    // A drive came or went: rescans apps when the roots changed.
    void driveMountsChanged();
    // The user added a folder: notes the roots, tells the watch agent and
    // rescans apps when they were (or are being) scanned.
    void appFoldersChanged();
    void refreshAppFolderPaths();
    AppFolderSummary appFolderSummary() const;

    // ==== Uninstall runs =========================================================
    // A confirmed plan carried out, held uninstalls completed on retry, the
    // installer-leftover retry and the command-line tool removal
    // (KestroStoreUninstallRun.cpp, KestroStoreUninstallRunRetries.cpp,
    // KestroStoreCommandLineTools.cpp).
public:
    // An app whose bundle stayed, held with the items that were to go with
    // it (the bundle first) until a retry completes it; at most one per
    // bundle path, in memory only.
    struct PendingLockedUninstall {
        InstalledApp app;
        std::vector<UninstallItem> items;
        std::string bundlePath() const { return app.id(); }
        bool operator==(const PendingLockedUninstall&) const = default;
    };
    using HomebrewFallbackReason = UninstallRunTexts::HomebrewFallbackReason;
    static constexpr int quitChecks = 20;
    static constexpr std::chrono::milliseconds quitCheckPause{100};

    // Closes the review and runs the plan: apps that would lose files they
    // use are asked to quit, casks go through Homebrew when chosen, other
    // bundles to the Trash, leftovers once their app is gone unless an app
    // that stays uses them; one recorded cleanup.
    QCoro::Task<> confirmUninstallPlan(UninstallPlan plan);
    const std::vector<PendingLockedUninstall>& pendingLockedUninstalls() const { return pendingLockedUninstalls_; }
    // Asks the app's running copies (of this very bundle) to quit and waits
    // up to about two seconds; true when none runs any more.
    QCoro::Task<bool> quitRunningApp(InstalledApp app);
    static CleanFailureItem keptSharedFailure(const UninstallItem& item, const InstalledApp& otherApp);

    // ---- Retries of uninstall failures ----
    // The bytes moved to the Trash, when more than zero.
    QCoro::Task<std::optional<qint64>> retryInstallLeftoverFailures(std::vector<CleanFailureItem> items,
                                                                    SessionHandle session);
    QCoro::Task<std::optional<qint64>> completeLockedUninstall(CleanFailureItem item, SessionHandle session);
    // An app present now claims the leftover at `url`.
    QCoro::Task<bool> leftoverIsClaimedNow(std::filesystem::path url);

    // ---- Command-line tools ----
    QCoro::Task<> scanCommandLineToolsIfNeeded(std::stop_token stop = {});
    QCoro::Task<> scanCommandLineTools(std::stop_token stop = {});
    Q_INVOKABLE void toggleCommandLineToolSelected(const QString& id) {
        toggleCommandLineToolSelected(id.toStdString());
    }
    void toggleCommandLineToolSelected(const std::string& id);
    // True adds every given id to the selection, false takes them out; ids
    // not given keep their state.
    void setAllCommandLineToolsSelected(bool isSelected, const std::vector<std::string>& ids);
    std::vector<StandaloneCommandLineTool> selectedCommandLineTools() const;
    std::vector<PackageManagerTool> selectedPackageManagerTools() const;
    qint64 selectedCommandLineToolBytes() const;
    Q_INVOKABLE void requestCommandLineToolRemoval();
    QCoro::Task<> confirmCommandLineToolRemoval();

private:
    // The tables the rules and the first junk batch read, readied on a worker as the store starts.
    QFuture<void> warmUp_;
    struct UninstallRun;
    void adoptUninstallRunDependencies(Dependencies& dependencies);
    QCoro::Task<> performUninstallPlan(UninstallPlan plan);
    QCoro::Task<> removeThroughHomebrew(UninstallRun& run);
    // Flatpaks go through `flatpak uninstall`, never the Trash.
    QCoro::Task<> removeThroughFlatpak(UninstallRun& run);
    QCoro::Task<std::optional<DeletionReport>> runLeftoverPhase(UninstallRun& run);
    void finishUninstallRun(UninstallRun& run, std::optional<DeletionReport> leftoverReport);
    bool pathNeedsPrivilege(const std::filesystem::path& url) const;
    // Leftovers that may go through the privileged helper: identifier
    // matches whose folder the user cannot write.
    bool mayGoThroughHelper(const UninstallItem& leftover) const;
    void noteRemovalByKestro(const std::vector<std::filesystem::path>& urls) const;
    bool bundleLiesOnAbsentDrive(const std::string& bundlePath) const;

    std::vector<PendingLockedUninstall> pendingLockedUninstalls_;
    std::function<QCoro::Task<PackageManagerUninstaller::Outcome>(PackageManagerTool)> packageManagerUninstall_;
    std::function<void(const std::vector<std::filesystem::path>&)> noteRemovalByKestro_;
    std::function<bool(const InstalledApp&)> otherCopyExists_;
    std::function<bool(const std::filesystem::path&)> folderIsWritable_;
    std::optional<CommandLineToolRemovalSafeguard::Collaborators> commandLineToolSafeguards_;
    // ==== End of uninstall runs ==================================================

private:
    void adoptUninstallDependencies(Dependencies& dependencies);
    QCoro::Task<> measureBundlesAndRemovableTotals(int generation, std::stop_token stop);
    void rescanAppsForNewFolders();
    QCoro::Task<> readAppFolderRoots(bool compare);
    std::shared_ptr<LeftoverOwnerLedgerStore> leftoverOwnerLedger_;
    std::function<void()> postAppFoldersChanged_;
    std::shared_ptr<QObject> mountWatcher_;
    void adoptOrphanDependencies(Dependencies& dependencies);
    // The one removal of leftovers, orphans' and trashed apps' alike.
    QCoro::Task<> performLeftoverCleanup(std::vector<UninstallItem> items);
    void removeOrphanLeftoverRows(const std::set<std::string>& deletedPaths);
    std::shared_ptr<const OrphanLeftoverScanner> orphanScanner_;
    // ==== End of uninstall inventory and plans ==================================

    // ==== Scan orchestration ==================================================
    // The scan queue, the junk runs and their coalesced publishing, scan
    // records, the large-file run, navigation, exclusions and safety resets
    // (KestroStoreScanQueue.cpp, KestroStoreJunkScan.cpp,
    // KestroStorePublishing.cpp, KestroStoreRecords.cpp,
    // KestroStoreLargeFiles.cpp, KestroStoreNavigation.cpp,
    // KestroStoreExclusions.cpp).
public:
    struct CategoryTotals {
        int64_t count = 0;
        int64_t bytes = 0;
        bool operator==(const CategoryTotals&) const = default;
    };

    static constexpr double flushIntervalSeconds = FlushTiming::flushInterval;
    static constexpr double categoryRefreshDelaySeconds = 0.5;
    static constexpr double scanQueueHoldPollSeconds = 0.1;
    static constexpr double cancellingPhaseDelaySeconds = 0.2;
    static constexpr double completedPhaseSeconds = 2.0;

    // ---- Scan queue ----
    void requestScan(const std::vector<ScanStep>& steps);
    void requestScanIfNeeded(const std::vector<ScanStep>& steps);
    Q_INVOKABLE void scanEverything();
    Q_INVOKABLE void startLaunchScans();
    Q_INVOKABLE void scanAfterAccessGranted();
    Q_INVOKABLE void stopScans();
    bool isScanQueued(ScanStep step) const { return scanQueue().isQueued(step); }
    bool hasSessionResults(ScanStep step) const;
    QCoro::Task<> scanThroughQueue(ScanStep step, bool forced);
    QCoro::Task<> waitUntilSettled(ScanStep step);
    QCoro::Task<> withScanQueueHeld(std::function<QCoro::Task<>()> body, std::stop_token stop = {});
    QCoro::Task<> scanAll();
    // Waits for the task or for the patience, whichever ends first; the task
    // is left running.
    QCoro::Task<> waitForStep(FlowTaskHandle task, double patienceSeconds);

    // ---- Junk scan runs ----
    QCoro::Task<> scanGeneral();
    QCoro::Task<> scanDeveloper();
    QCoro::Task<> runFullScan(int generation, ScanAccess access, std::stop_token stop);
    bool cacheResultsNeedAccessRescan() const;
    void lastScanListsStarted(const std::vector<LastScanSection>& sections);
    void lastScanListsFinished(const std::vector<LastScanSection>& sections, bool savable);

    // ---- Publishing ----
    void flushCacheScanBuffers(const std::vector<CacheItem>& found, const CacheSizeUpdates& sizes, bool animate);
    void flushDeveloperScanBuffers(const DeveloperScanCoalesceBuffers::Snapshot& batch);
    void flushProjectGroupBuffers(const std::vector<ProjectGroup>& groups);
    void reconcileCrossTabCacheDuplicates();
    bool cacheItemHasPendingSize(const CacheItem& item) const;

    // ---- Enrichment ----
    QCoro::Task<> hydrateCacheSafetyMetadataParallel(int generation, std::stop_token stop = {});
    QCoro::Task<> hydrateDeveloperToolRepoStatusesParallel(int generation, std::stop_token stop = {});
    QCoro::Task<> hydrateDeveloperGitStatusesParallel(int generation, std::stop_token stop = {});

    // ---- Scan records ----
    CategoryTotals totals(OverviewCategory category) const;
    std::optional<int64_t> safeCleanupBytes(OverviewCategory category);
    bool hasFinishedLists(OverviewCategory category) const;
    void stampScanRecords(const std::vector<OverviewCategory>& categories, Date at,
                          std::optional<LargeFileFilterSnapshot> largeFileFilter);
    void saveScanRecord(const ScanRecord& record, OverviewCategory category);
    // Brings existing records in line with the live lists, 500 ms after the
    // first input change of a burst.
    void scheduleScanRecordRefresh();
    // Lowers the large-file record by rows a cleanup removed while the
    // category is not settled.
    void adjustLargeFileScanRecord(const std::vector<std::string>& removedIDs);

    // ---- Large files ----
    QCoro::Task<> scanLargeFilesIfNeeded(std::stop_token stop = {});
    QCoro::Task<> scanLargeFiles(std::stop_token stop = {});
    void startDuplicateScan(std::shared_ptr<const LargeFiles> listed, int generation);
    // Hands the list a setter replaced to a worker to free.
    void retireReplacedLargeFiles(const LargeFiles& previous);

    // ---- Overview figures ----
    // How far each category of the overview has come, and which figure it
    // shows meanwhile (KestroStoreOverview.cpp).
    using OverviewCategoryPhase = vantorel::OverviewCategoryPhase;
    OverviewCategoryPhase overviewPhase(OverviewCategory category) const;
    // The category's last-scan record; a large-files record made under
    // another size or age filter does not apply.
    std::optional<ScanRecord> applicableRecord(OverviewCategory category) const;
    // The volume divided among the categories: live rows once a category is
    // ready (or scanning without a record), else its applicable record's
    // bytes in the space live rows left; nothing without access. Built again
    // only when its key changes.
    OverviewBreakdown overviewBreakdown(int64_t totalBytes, int64_t freeBytes);
    // The live rows of every category whose figure is live, in claim order:
    // what the disk map claims before its own folders.
    std::vector<OverviewSizedItem> overviewLiveItemsInClaimOrder() const;
    bool overviewShowsRecordedFigures() const;
    // How many breakdowns claimed every live item again, rather than only
    // the items added since the last one.
    int overviewWholeClaims();

    // ---- Everything else (KestroStoreEverythingElse.cpp) ----
    EverythingElsePhase everythingElsePhase() const;
    // One measurement run, the scan queue's step: publishes the measurement
    // event by event; a stop brings back the last complete one.
    QCoro::Task<> measureEverythingElse(std::stop_token stop = {});
    // Takes the step out of the queue and stops it when it runs.
    void stopEverythingElse();
    void measureEverythingElseAgain();
    // None while nothing was measured. Built again only when its inputs
    // change; progress alone reuses it.
    std::shared_ptr<const EverythingElseBreakdown> everythingElseBreakdown(int64_t totalBytes, int64_t freeBytes,
                                                                           std::optional<int64_t> trashBytes);
    // The same for a window: a large measurement is broken down on a worker.
    // Until it lands `breakdown` is the last one made (none at first) and
    // `isCurrent` false; `everythingElseBreakdownLanded` tells when to ask
    // again.
    struct EverythingElseBreakdownAnswer {
        std::shared_ptr<const EverythingElseBreakdown> breakdown;
        bool isCurrent = true;
    };
    EverythingElseBreakdownAnswer everythingElseBreakdownWhenReady(int64_t totalBytes, int64_t freeBytes,
                                                                   std::optional<int64_t> trashBytes);
    Q_SIGNAL void everythingElseBreakdownLanded();
    std::optional<EverythingElseFolderHint> everythingElseFolderHint(const EverythingElseFolder& folder) const;
    void performEverythingElseHint(const EverythingElseFolderHint::Action& action);
    void hideFromEverythingElse(const EverythingElseFolder& folder);
    bool isShowingRecordedFigure(OverviewCategory category) const;
    // The uninstaller section the leftovers row opens.
    UninstallSection overviewLeftoversSection() const;
    bool isLeftoversScanPending() const;
    bool isCommandLineToolsScanPending() const;
    static std::vector<OverviewSizedItem> overviewItems(const std::vector<LargeFile>& files);
    // Keeps the items on the home folder's volume: the mount holding each
    // must be the one holding the home folder. Without a mount table every
    // item counts.
    static std::vector<OverviewSizedItem> onThisDisk(std::vector<OverviewSizedItem> items);

    // ---- Tabs and navigation ----
    static QString displayName(Tab tab);
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(std::string_view raw);
    static std::string_view icon(Tab tab);
    // The tab's tint as 0xRRGGBB, light and dark.
    static std::pair<uint32_t, uint32_t> tint(Tab tab);
    static const std::vector<Tab>& keyboardTabs();
    void openFromOverview(OverviewCategory category);
    bool isSettled(OverviewCategory category) const;
    // The filter a result tab shows: the safe rows right after a jump from
    // the overview, whatever the user saved; the saved filter otherwise.
    SafetyFilter safetyFilter(Tab tab, SafetyFilter saved) const {
        return safetyFilterVisitTab() == tab ? SafetyFilter::safe : saved;
    }
    // The overview shows its summary, not the "Everything else" page.
    void showOverviewSummary() { setOverviewPage(OverviewPage::summary); }
    // The user picked a filter: the visit ends, whichever tab it named.
    void endSafetyFilterVisit() { setSafetyFilterVisitTab(std::nullopt); }

    // ---- Exclusions ----
    void refreshExcludedPaths();
    void excludeFromScans(const CacheItem& item);
    void excludeFromScans(const DevTool& tool);
    void excludeFromScans(const SimulatorDevice& device);
    void excludeFromScans(const SimulatorRuntime& runtime);
    void excludeProjectArtifactFromScans(const std::string& groupID, const std::string& artifactID);
    void excludeProjectGroupFromScans(const std::string& groupID);
    void excludeFoldersFromScans(const std::vector<std::filesystem::path>& folders);
    void excludeLargeFileFromScans(const LargeFile& file);
    void excludeLargeFileFolderFromScans(const LargeFile& file);

    // ---- Safety overrides ----
    // Removes the overrides of every folder of the row and gives it its
    // automatic safety, its name following the new headline.
    void resetCacheItemToAutomatic(const std::string& id);
    // Removes the override of the tool's first folder and gives it the
    // developer scan's automatic verdict; a tool without folders is left alone.
    void resetDevToolToAutomatic(const std::string& id);
    // Removes the artefact's override; it becomes "Safe to Clean", or "Check
    // First" when it has a check-first reason. Unknown rows change nothing.
    void resetProjectArtifactToAutomatic(int groupIndex, int artifactIndex);
    void resetProjectArtifactToAutomatic(const std::string& groupID, const std::string& artifactID);

private:
    void requestScans(const std::vector<ScanStep>& steps);
    void startScanQueueIfIdle();
    bool cacheStepStartsNewScan(bool forced) const;
    QCoro::Task<> runScanStep(ScanStep step, bool forced, std::stop_token stop);
    QCoro::Task<> drainScanQueue(int runID, RunningFlow& flow);
    void interruptLimitedCacheScan();
    QCoro::Task<> runGeneralScan(int generation, ScanAccess access, bool inFullScan, std::stop_token stop);
    QCoro::Task<> runDeveloperScan(int generation, ScanAccess access, bool inFullScan, std::stop_token stop);
    void beginJunkRun(ScanAccess access, bool inFullScan);
    // `scanGeneral()` (true) or `scanDeveloper()` (false): one run as a scan of its own.
    QCoro::Task<> runSingleScan(bool general);
    void startProjectDiscovery(int generation, ScanAccess access);
    QCoro::Task<> discoverProjects(int generation, ScanAccess access, RunningFlow& flow);
    void stopProjectDiscovery(const FlowTaskHandle& discovery);
    // A discovery started and not ended, also before its first step has
    // raised `isScanningProjects`.
    bool isProjectDiscoveryUnderway() const;
    void finishScan(int generation);
    void supersedeFullScan();
    void clearGeneralScanState();
    void clearDeveloperScanState();
    void refreshExclusionListsIfChanged();
    template <typename Buffers, typename Flush>
    void scheduleFlush(const std::shared_ptr<Buffers>& buffers, int generation, Flush flush);
    void writeExclusion(const std::filesystem::path& path, const std::string& displayName);
    // Judges every row against the exclusions off the main thread, then
    // takes the excluded ones out of every list.
    void pruneExcludedResults();
    struct ExclusionVerdict;
    void judgeExclusions(std::shared_ptr<ExclusionVerdict> verdict);
    void applyExclusionVerdict(const ExclusionVerdict& verdict);
    void dropSelectionsOfGoneRows();
    void pruneLargeFiles(const std::unordered_set<std::string>& ids);
    SavedRowKeys* trustedSavedRowKeys();
    void keepSavedRowKeys(SavedRowKeys* kept);
    void refreshScanRecords();
    void refreshUserOverridePaths();
    SafetyInfo resolvedAutomaticSafety(const CacheItem& item) const;
    // ==== End of scan orchestration ===========================================

    // The sized paths behind a category's live figure, and where its figure
    // comes from in a phase (KestroStoreOverview.cpp).
    std::vector<OverviewSizedItem> overviewItems(OverviewCategory category) const;
    OverviewCategorySource overviewSource(OverviewCategory category, OverviewCategoryPhase phase) const;

signals:
    // Any property a gate reads was assigned.
    void gatesChanged();
    // Suite grouping should look at its inputs again.
    void appSuiteInputsChanged();
    // A cleanup was recorded: what measures the Trash looks again.
    void cleanupRecorded();

private:
    // Observers of the published properties.
    void didAssign(selectedTabProperty, const Tab& previous);
    void didAssign(everythingElseMeasurementProperty, const std::optional<EverythingElseMeasurement>& previous);
    EverythingElseBreakdownAnswer everythingElseBreakdownFor(int64_t totalBytes, int64_t freeBytes,
                                                             std::optional<int64_t> trashBytes, bool mayWait);
    void didAssign(cacheItemsProperty, const CacheItems& previous);
    void didAssign(devToolsProperty, const DevTools& previous);
    void didAssign(projectGroupsProperty, const ProjectGroups& previous);
    void didAssign(simulatorDevicesProperty, const SimulatorDevices& previous);
    void didAssign(runningSimulatorDevicesProperty, const SimulatorDevices& previous);
    void didAssign(simulatorRuntimesProperty, const SimulatorRuntimes& previous);
    void didAssign(orphanLeftoversProperty, const UninstallItems& previous);
    void didAssign(orphanSelectedIDsProperty, const IDSet& previous);
    void didAssign(removableBytesByAppIDProperty, const BytesByID& previous);
    void didAssign(installedAppsProperty, const InstalledApps& previous);
    void didAssign(devToolRepoStatusByPathProperty, const RepoStatusByPath& previous);
    void didAssign(largeFilesProperty, const LargeFiles& previous);
    void didAssign(appFolderPathsProperty, const AppFolderPaths& previous);
    void didAssign(lastScanRowsProperty, const LastScanRows& previous);
    void didAssign(hasFullDiskAccessProperty, const bool& previous);

    // The change handling every result list shares: category inputs, the
    // saved rows of its section and, for the lists it feeds, the cached
    // safe-cleanup summary.
    void resultListChanged(LastScanSection section, bool feedsSafeSummary);
    // Shows the list in its model: by the known changes when the one who
    // changed it left them in `knownRowChanges_`, else by comparing rows.
    template <typename Row>
    void showRows(RowListModel<Row>& model, const std::vector<Row>& rows) {
        if (auto changes = std::exchange(knownRowChanges_, std::nullopt))
            model.applyChanges(rows, *changes);
        else
            model.setRows(rows);
    }
    std::optional<RowChanges> knownRowChanges_;
    bool publishingGitStatesOnly_ = false;
    bool publishingGitStatesAndLevels_ = false;
    void readPersistedCounters();
    void connectGateSignals();
    void connectKeptSafeCleanupReads();
    // Starts a worker computation of the kept reads unless one runs.
    void startKeptReadsComputation(std::size_t limit);
    // Takes in the kept reads the worker computed.
    void landKeptReads();
    // The kept findings of the first `limit` candidates, computed here if
    // the kept reads are not current.
    std::shared_ptr<const std::vector<OnboardingScanFinding>> keptScanFindings(std::size_t limit);
    // Lets go of a large list on the kept reads' worker thread, so neither
    // its freeing nor the allocator's tidying after it lands on the main
    // thread.
    void freeOffMainThread(std::shared_ptr<const void> garbage);
    void dropRowsLockedByRevokedAccess();
    void recordFullDiskAccess();

    std::shared_ptr<UserDefaults> defaults_;
    ScanSources scanSources_;
    std::shared_ptr<GitStatusService> gitChecker_;
    std::shared_ptr<FileDeleter> fileDeleter_;
    std::shared_ptr<LastScanStore> lastScanStore_;
    ScanRecordStore scanRecordStore_;
    std::function<bool()> liveFullDiskAccessProbe_;
    bool hasPendingFullDiskAccessGrant_ = false;
    std::shared_ptr<FlowTimers> flowTimers_;
    std::function<void()> playScanFinishedSound_;
    std::map<ScanStep, ScanStepRunner> scanStepRunners_;
    std::function<DuplicateIndex(const std::vector<LargeFile>&, std::stop_token)> findDuplicates_;
    ScanRowMerging::ReinstallEvaluator reinstallEvaluator_;
    std::function<bool(const SimulatorRuntime&, Date)> writeRuntimeExclusion_;
    std::function<ExcludedRuntimes()> readRuntimeExclusions_;
    CleaningCollaborators cleaning_;
    std::function<bool()> helperIsEnabled_;
    std::function<void()> enableHelper_;
    std::function<BrowserCacheCleanReport(const std::vector<BrowserCacheEntry>&)> cleanBrowserCaches_;
    std::shared_ptr<const RunningApps> runningApps_;
    std::function<void(const std::vector<std::string>& removedIDs)> largeFileRowsRemoved_;
    std::function<std::optional<std::string>(const std::vector<LargeFile>&)> suggestedDuplicateKeeper_;
    std::function<std::optional<std::string>(const std::filesystem::path&)> appTeamIDReader_;
    std::function<void(const std::filesystem::path&)> appLauncher_;
    std::function<void(const std::string& bundleID)> openAppByBundleID_;
    std::vector<std::filesystem::path> homebrewPrefixes_;
    std::function<QCoro::Task<>(HomebrewCask)> homebrewCleanup_;
    std::shared_ptr<const AppUninstallScanner> appScanner_;
    std::function<SelfUninstallerHandle(KestroStore&)> makeSelfUninstaller_;
    QPointer<ScanSelection> scanSelection_;
    QPointer<LargeFileSelection> largeFileSelection_;
    QPointer<LargeFileDuplicateIndex> largeFileDuplicates_;
    UnpublishedState state_;
    int developerEnrichmentCount_ = 0;

    CacheItemListModel cacheItemModel_;
    DevToolListModel devToolModel_;
    SimulatorDeviceListModel simulatorDeviceModel_;
    SimulatorRuntimeListModel simulatorRuntimeModel_;
    ProjectGroupListModel projectGroupModel_;
    LargeFileListModel largeFileModel_;
    InstalledAppListModel installedAppModel_;
    UninstallItemListModel orphanLeftoverModel_;
    // The selected leftovers' count and size and the index they come from;
    // made when first read after the list changed.
    struct OrphanSelectionTotals;
    OrphanSelectionTotals& orphanSelectionTotals() const;
    mutable std::shared_ptr<OrphanSelectionTotals> orphanSelectionTotals_;
    // The one thread that computes the kept reads of a large home, started
    // with the store and idle until the reveal or the results ask: a poll
    // then starts no thread and allocates nothing of note.
    std::shared_ptr<KeptSafeCleanupReadsWorker> keptReadsWorker_;
};

}  // namespace vantorel
