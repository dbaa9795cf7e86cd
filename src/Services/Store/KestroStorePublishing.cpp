#include "Services/Store/KestroStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Services/Developer/DeveloperSafety.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/DeveloperFindingFilters.h"
#include "Services/Store/TakenResult.h"
#include "Utilities/StandardizedPath.h"

// How batches of scan events reach the published lists, and the passes that
// add reinstall and git facts to finished rows.
namespace vantorel {

// Animations belong to the screens, which see every assignment; `animate`
// only marks the batch a scan ends with.
void KestroStore::flushCacheScanBuffers(const std::vector<CacheItem>& found, const CacheSizeUpdates& sizes, bool) {
    if (found.empty() && sizes.empty()) return;
    CacheStaging::MergeResult merged;
    setPendingCacheSizePathsInPlace([&](PathSet& pending) {
        merged = state_.stagedGeneralCacheItems.merge(found, sizes, pending, DeletionSafetyPolicy::filterCacheItem);
        return merged.pendingChanged;
    });
    const auto& staged = state_.stagedGeneralCacheItems.rows();
    // The published list changes where it stands, row by row, and its list
    // model is told the places that changed: a comparison of every row (and
    // a look at the whole list's order) on every batch grew with the list.
    // A list no one assigned since the last batch is still in order.
    bool republished = false;
    if (!merged.rowsWereReplaced)
        setCacheItemsInPlace([&](CacheItems& published) {
            ScanRowMerging::RepublishedPlaces places;
            republished = ScanRowMerging::republishCacheItems(
                staged, published, merged, cacheItemsRevision() == state_.republishedCacheItemsRevision, &places);
            if (republished)
                knownRowChanges_ =
                    RowChanges{std::move(places.removed), std::move(places.changed), std::move(places.inserted)};
            return republished;
        });
    if (!republished) setCacheItems(ScanRowMerging::publishedCacheItems(staged, cacheItems()));
    state_.republishedCacheItemsRevision = cacheItemsRevision();
    // The list just published is a view of the staged rows, so when no
    // staged row holds a tool's folder neither does it.
    const auto folders = ScanRowMerging::detectedDevToolFolders(devTools());
    if (!folders.empty() && state_.stagedGeneralCacheItems.holdsAnyOf(folders)) reconcileCrossTabCacheDuplicates();
}

void KestroStore::reconcileCrossTabCacheDuplicates() {
    const auto folders = ScanRowMerging::detectedDevToolFolders(devTools());
    if (folders.empty()) return;
    // Replacing the staged rows costs their index a rebuild at the next
    // batch, so only when a tool's folder is among them.
    if (state_.stagedGeneralCacheItems.holdsAnyOf(folders))
        state_.stagedGeneralCacheItems = ScanRowMerging::withoutFolders(state_.stagedGeneralCacheItems.rows(), folders);
    auto published = ScanRowMerging::withoutFolders(cacheItems(), folders);
    if (published != cacheItems()) setCacheItems(std::move(published));
}

bool KestroStore::cacheItemHasPendingSize(const CacheItem& item) const {
    const auto& pending = pendingCacheSizePaths();
    if (pending.empty()) return false;
    return std::any_of(item.standardizedPaths().begin(), item.standardizedPaths().end(),
                       [&](const std::string& path) { return pending.contains(path); });
}

void KestroStore::flushDeveloperScanBuffers(const DeveloperScanCoalesceBuffers::Snapshot& batch) {
    if (batch.isEmpty()) return;
    ScanRowMerging::DeveloperRows rows{devTools(),
                                       simulatorDevices(),
                                       simulatorRuntimes(),
                                       std::move(state_.stagedDevToolsByID),
                                       std::move(state_.stagedSimulatorsByID),
                                       pendingDevToolSizeIDs()};
    const auto changes = ScanRowMerging::mergeDeveloperBatch(rows, batch,
                                                             {DeletionSafetyPolicy::devToolFilteredToOfferedCleanup,
                                                              DeletionSafetyPolicy::simulatorFilteredToOfferedCleanup});
    state_.stagedDevToolsByID = std::move(rows.stagedDevToolsByID);
    state_.stagedSimulatorsByID = std::move(rows.stagedSimulatorsByID);
    if (rows.pendingDevToolSizeIDs != pendingDevToolSizeIDs())
        setPendingDevToolSizeIDs(std::move(rows.pendingDevToolSizeIDs));
    if (changes.devTools) setDevTools(std::move(rows.devTools));
    if (!changes.removedDevToolIDs.empty()) {
        auto selected = scanSelection_->devToolIDs();
        for (const auto& id : changes.removedDevToolIDs) selected.erase(id);
        scanSelection_->setDevToolIDs(std::move(selected));
    }
    if (changes.simulatorDevices) setSimulatorDevices(std::move(rows.simulatorDevices));
    if (changes.simulatorRuntimes) setSimulatorRuntimes(std::move(rows.simulatorRuntimes));
    reconcileCrossTabCacheDuplicates();
}

void KestroStore::flushProjectGroupBuffers(const std::vector<ProjectGroup>& groups) {
    if (groups.empty()) return;
    auto pending = pendingProjectArtifactPaths();
    auto merged = ScanRowMerging::mergeProjectGroups(projectGroups(), groups, pending,
                                                     DeletionSafetyPolicy::projectGroupFilteredToOfferedCleanup);
    if (pending != pendingProjectArtifactPaths()) setPendingProjectArtifactPaths(std::move(pending));
    setProjectGroups(std::move(merged));
}

// ---- Enrichment ---------------------------------------------------------------------------

namespace {

// One batched request to the git checker, off the main thread.
QFuture<std::map<std::string, GitWorktreeStatus>> askGitStatuses(const ScanSources& sources,
                                                                 std::vector<std::filesystem::path> folders,
                                                                 std::stop_token stop) {
    auto ask = sources.gitStatuses;
    return QtConcurrent::run([ask, folders = std::move(folders), stop] {
        return ask ? ask(folders, stop) : std::map<std::string, GitWorktreeStatus>{};
    });
}

}  // namespace

QCoro::Task<> KestroStore::hydrateCacheSafetyMetadataParallel(int generation, std::stop_token stop) {
    if (cacheItems().empty()) co_return;
    QPointer<KestroStore> self(this);
    setIsEnrichingGeneral(true);
    std::vector<std::filesystem::path> folders;
    for (const auto& item : cacheItems())
        for (const auto& path : item.paths()) folders.push_back(path);
    auto future = takenResult(askGitStatuses(scanSources_, std::move(folders), stop));
    const auto statuses = co_await future;
    if (!self) co_return;
    if (state_.scanGeneration != generation || stop.stop_requested()) {
        setIsEnrichingGeneral(false);
        co_return;
    }
    // The list as it is now: rows may have changed during the wait.
    CacheItems enriched;
    enriched.reserve(cacheItems().size());
    for (const auto& item : cacheItems())
        enriched.push_back(ScanRowMerging::enrichedCacheItem(item, statuses, reinstallEvaluator_));
    setCacheItems(std::move(enriched));
    setIsEnrichingGeneral(false);
}

QCoro::Task<> KestroStore::hydrateDeveloperToolRepoStatusesParallel(int generation, std::stop_token stop) {
    std::vector<std::filesystem::path> folders;
    for (const auto& tool : devTools()) folders.insert(folders.end(), tool.paths.begin(), tool.paths.end());
    if (folders.empty()) {
        setDevToolRepoStatusByPath({});
        co_return;
    }
    QPointer<KestroStore> self(this);
    auto future = takenResult(askGitStatuses(scanSources_, std::move(folders), stop));
    auto statuses = co_await future;
    if (!self || state_.scanGeneration != generation || stop.stop_requested()) co_return;
    // A tool beside uncommitted work is held at "Check First" before the
    // states are told, so nothing reads a dirty folder as safe to clean.
    setDevToolsInPlace([&](DevTools& tools) {
        bool moved = false;
        const auto& overrides = userOverridePaths();
        for (auto& tool : tools) {
            if (tool.safetyInfo.level != SafetyLevel::safe ||
                !DeveloperSafety::hasLocalChanges(tool.standardizedPaths, statuses))
                continue;
            const auto chosen = tool.primaryOverridePath();
            tool.safetyInfo =
                DeveloperSafety::heldForLocalChanges(std::move(tool.safetyInfo), GitWorktreeStatus::dirty,
                                                     chosen && overrides.contains(standardizedPath(*chosen)));
            moved = moved || tool.safetyInfo.level != SafetyLevel::safe;
        }
        return moved;
    });
    setDevToolRepoStatusByPath(std::move(statuses));
}

namespace {

// The git states of the artefacts asked about: by standardized path, and in
// the order they were asked, beside the folders themselves.
struct ArtifactGitStatuses {
    std::vector<std::filesystem::path> folders;
    std::vector<GitWorktreeStatus> inOrder;
    std::map<std::string, GitWorktreeStatus> byPath;
};

// One batched request to the git checker, each folder's answer matched to
// it off the main thread too.
QFuture<ArtifactGitStatuses> askArtifactGitStatuses(const ScanSources& sources,
                                                    std::vector<std::filesystem::path> folders, std::stop_token stop) {
    auto ask = sources.gitStatuses;
    return QtConcurrent::run([ask, folders = std::move(folders), stop]() mutable {
        ArtifactGitStatuses found;
        if (ask) found.byPath = ask(folders, stop);
        found.inOrder.reserve(folders.size());
        for (const auto& folder : folders) {
            const auto status = found.byPath.find(standardizedPath(folder));
            found.inOrder.push_back(status == found.byPath.end() ? GitWorktreeStatus::unknown : status->second);
        }
        found.folders = std::move(folders);
        return found;
    });
}

}  // namespace

QCoro::Task<> KestroStore::hydrateDeveloperGitStatusesParallel(int generation, std::stop_token stop) {
    std::vector<std::filesystem::path> folders;
    for (const auto& group : projectGroups())
        for (const auto& artifact : group.artifacts) folders.push_back(artifact.path);
    if (folders.empty()) co_return;
    QPointer<KestroStore> self(this);
    auto future = takenResult(askArtifactGitStatuses(scanSources_, std::move(folders), stop));
    auto statuses = co_await future;
    if (!self || state_.scanGeneration != generation || stop.stop_requested()) co_return;
    setArtifactGitStatuses(statuses.folders, statuses.inOrder, statuses.byPath);
    // What was asked and answered is freed off the main thread.
    (void)QtConcurrent::run([dropped = std::move(statuses)] {});
}

}  // namespace vantorel
