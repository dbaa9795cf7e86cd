#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Services/Scan/CacheStaging.h"
#include "Services/Scan/ScanCoalesceBuffers.h"

// The merges that turn batches of scan events into the rows the store
// publishes. Pure functions over values, so the rules are tested without
// the store and its main thread.
namespace vantorel::ScanRowMerging {

// ---- Cache rows --------------------------------------------------------------

// Applies a batch of measurements to the rows, matching folders by their
// standardized path. A measured folder gets the new size and date; one that
// measured empty (zero or below) is dropped, and so is a row that lost its
// last folder.
std::vector<CacheItem> applyCacheSizeUpdates(const std::vector<CacheItem>& items, const CacheSizeUpdates& updates);

// Each standardized folder stays only in the first row (and first location)
// that names it; rows left without folders go.
std::vector<CacheItem> dedupeCacheItemsByPath(const std::vector<CacheItem>& items);

// Merges one batch into the staged rows: found rows are appended (their
// folders become pending sizes), sizes applied (their paths leave the pending
// set), rows of one explanation grouped, duplicates dropped and the deletion
// policy applied. The result is ordered largest first, ties by id; a
// folder named by several rows stays with the first of them in that order.
// This re-derives every row; a running scan merges through `CacheStaging`,
// which gives the same rows touching only what a batch concerns.
std::vector<CacheItem> mergeCacheBatch(
    std::vector<CacheItem> staged, const std::vector<CacheItem>& found, const CacheSizeUpdates& sizes,
    std::set<std::string>& pendingSizePaths,
    const std::function<std::vector<CacheItem>(const std::vector<CacheItem>&)>& offeredForCleanup);

// What of the staged rows is shown: only measured folders, a published
// row's safety and name kept while its level differs from the scanner's
// (a reset to automatic survives later batches), and no row that cannot
// surface in results.
std::vector<CacheItem> publishedCacheItems(const std::vector<CacheItem>& staged,
                                           const std::vector<CacheItem>& published);

// Where a republication moved the published rows, each ascending: the
// places rows left in the list as it was, the places rows arrived at in the
// list as it is, and the rows that changed where they stand (same size and
// id) in the list as it is. A list model follows these without comparing
// every row.
struct RepublishedPlaces {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> inserted;
    std::vector<std::size_t> changed;
};

// Brings `published` to the same view after a batch, touching only the
// rows the batch changed: every other row stays as it stands. False, with
// nothing changed, when `published` is not in the staged rows' order (it
// was assigned from elsewhere); the whole view is then derived again. A
// caller that knows the list is still as the last republication left it
// says so by `knownInOrder`, which spares the look at every row.
bool republishCacheItems(const std::vector<CacheItem>& staged, std::vector<CacheItem>& published,
                         const CacheStaging::MergeResult& changes, bool knownInOrder = false,
                         RepublishedPlaces* places = nullptr);

// The rows without the given standardized folders: a row that keeps all its
// folders stays as it was, one without any goes.
std::vector<CacheItem> withoutFolders(const std::vector<CacheItem>& items, const std::set<std::string>& folders);

// The standardized folders of every detected developer tool.
std::set<std::string> detectedDevToolFolders(const std::vector<DevTool>& tools);

// ---- Enrichment --------------------------------------------------------------

// A row's reinstall and git status: the worst over its folders, a folder the
// checker did not judge counting as unknown; a DerivedData folder is never
// a reinstall question.
using ReinstallEvaluator = std::function<ReinstallSafetyStatus(const std::filesystem::path&)>;
CacheItem enrichedCacheItem(CacheItem item, const std::map<std::string, GitWorktreeStatus>& gitStatuses,
                            const ReinstallEvaluator& evaluateFolder);
ReinstallSafetyStatus cacheReinstallStatus(const std::filesystem::path& standardizedFolder,
                                           const ReinstallEvaluator& evaluateFolder);

// ---- Developer rows ------------------------------------------------------------

// What the developer merge reads and writes.
struct DeveloperRows {
    std::vector<DevTool> devTools;
    std::vector<SimulatorDevice> simulatorDevices;
    std::vector<SimulatorRuntime> simulatorRuntimes;
    std::map<std::string, DevTool> stagedDevToolsByID;
    std::map<std::string, SimulatorDevice> stagedSimulatorsByID;
    std::set<std::string> pendingDevToolSizeIDs;
};

// The lists a merge changed, so the store publishes only those.
struct DeveloperMergeChanges {
    bool devTools = false;
    bool simulatorDevices = false;
    bool simulatorRuntimes = false;
    // Tools that left the list and so leave the selection.
    std::set<std::string> removedDevToolIDs;
};

// Policies the merge applies to each found row.
struct DeveloperOffers {
    std::function<std::optional<DevTool>(const DevTool&)> tool;
    std::function<std::optional<SimulatorDevice>(const SimulatorDevice&)> simulator;
};

// Found tools and devices wait, unpublished, until their size arrives; a
// size that leaves a tool undetected (or a device below one byte) ends it.
// Runtimes are shown as reported unless unknown or empty. Each touched list
// ends sorted largest first (stable).
DeveloperMergeChanges mergeDeveloperBatch(DeveloperRows& rows, const DeveloperScanCoalesceBuffers::Snapshot& batch,
                                          const DeveloperOffers& offers);

// Replaces or appends each offered group, sorted by total size, largest
// first. An artefact still at 0 bytes is marked pending; one that has been
// measured since leaves the pending set.
std::vector<ProjectGroup> mergeProjectGroups(
    std::vector<ProjectGroup> published, const std::vector<ProjectGroup>& groups,
    std::set<std::string>& pendingArtifactPaths,
    const std::function<std::optional<ProjectGroup>(const ProjectGroup&)>& offered);

// Stable, largest first, by the running devices' measured size (0 when none).
void sortDevicesBySize(std::vector<SimulatorDevice>& devices);

}  // namespace vantorel::ScanRowMerging
