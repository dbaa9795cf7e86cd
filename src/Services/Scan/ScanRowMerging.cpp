/*
 * Merges batches of scan events into the rows for junk, developer tools, simulators and projects.
 * A junk batch joins the staged rows, has its sizes applied, and is grouped, de-duplicated,
 * filtered and ordered; the published list is then derived from the staged one, either whole or
 * just for the keys that changed. Developer tools and simulators wait in staging maps until a size
 * arrives for them. Junk folders are matched by standardized path, so the size updates and folder
 * sets passed in must be keyed in that form.
 */
#include "Services/Scan/ScanRowMerging.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "Services/Scan/CacheStaging.h"
#include "Services/Verdicts/DefinitionCacheGrouper.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ScanRowMerging {

namespace {

// The standardized path of a row's i-th folder; the row keeps them in
// folder order, so most lookups need no path work.
std::string folderKey(const CacheItem& item, std::size_t index) {
    // The stored keys are used only when there is one per folder, so that keys[index] belongs to
    // locations()[index]; otherwise the path is standardized on the spot. The index must be below
    // the folder count in both cases.
    const auto& keys = item.standardizedPaths();
    if (keys.size() == item.locations().size()) return keys[index];
    return standardizedPath(item.locations()[index].path);
}

// Rebuilds a row over the kept folders; none when nothing is kept, the row
// itself when everything is.
std::optional<CacheItem> keeping(const CacheItem& item, std::vector<CacheLocation> kept) {
    // This also drops a row that had no folders to begin with, so callers that want to keep such a
    // row compare counts or check for changes before they call.
    if (kept.empty()) return std::nullopt;
    // Equal counts are not enough, because a size update can keep every folder and still change
    // its size or date.
    if (kept.size() == item.locations().size() && kept == item.locations()) return item;
    return item.withLocations(std::move(kept));
}

// Stable, so rows of equal size keep their relative order and do not swap places from one batch to
// the next.
template <typename Row, typename Key>
void sortLargestFirst(std::vector<Row>& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) > key(b); });
}

}  // namespace

// Gives each measured folder its new size and date. A row with folders x = 10 and y = 20, given x
// = 0 and y = 50, is rebuilt with y = 50 alone; a row whose folders all measure zero disappears.
std::vector<CacheItem> applyCacheSizeUpdates(const std::vector<CacheItem>& items, const CacheSizeUpdates& updates) {
    if (updates.empty()) return items;
    std::vector<CacheItem> result;
    result.reserve(items.size());
    for (const auto& item : items) {
        const auto& locations = item.locations();
        bool touched = false;
        std::vector<CacheLocation> kept;
        kept.reserve(locations.size());
        for (std::size_t i = 0; i < locations.size(); ++i) {
            const auto update = updates.find(folderKey(item, i));
            if (update == updates.end()) {
                kept.push_back(locations[i]);
                continue;
            }
            touched = true;
            // A folder measured at zero or less is left out of the row, while one without an
            // update keeps its present size, even if that is zero.
            if (update->second.sizeBytes <= 0) continue;
            kept.push_back(
                {locations[i].path, update->second.sizeBytes, update->second.lastModified, locations[i].folderName});
        }
        // Rows no update names are copied unchanged, including a row without folders, which
        // keeping() would drop.
        if (!touched) {
            result.push_back(item);
            continue;
        }
        if (auto rebuilt = keeping(item, std::move(kept))) result.push_back(std::move(*rebuilt));
    }
    return result;
}

// The first row to name a folder keeps it, so the order of the input decides ownership. With rows
// {x, y} and {y, z}, the second is rebuilt with z alone. The set spans all rows, so a folder
// repeated within one row is reduced to its first occurrence as well.
std::vector<CacheItem> dedupeCacheItemsByPath(const std::vector<CacheItem>& items) {
    std::unordered_set<std::string> seen;
    std::vector<CacheItem> result;
    result.reserve(items.size());
    for (const auto& item : items) {
        const auto& locations = item.locations();
        std::vector<CacheLocation> kept;
        kept.reserve(locations.size());
        for (std::size_t i = 0; i < locations.size(); ++i)
            if (seen.insert(folderKey(item, i)).second) kept.push_back(locations[i]);
        if (kept.size() == locations.size())
            result.push_back(item);
        else if (auto rebuilt = keeping(item, std::move(kept)))
            result.push_back(std::move(*rebuilt));
    }
    return result;
}

std::vector<CacheItem> mergeCacheBatch(
    std::vector<CacheItem> staged, const std::vector<CacheItem>& found, const CacheSizeUpdates& sizes,
    std::set<std::string>& pendingSizePaths,
    const std::function<std::vector<CacheItem>(const std::vector<CacheItem>&)>& offeredForCleanup) {
    // Found rows join before sizes are applied, so a folder found and measured in the same batch
    // gets its size and leaves the pending set at once. In the reverse order it would stay pending
    // after its size had been used up.
    for (const auto& item : found) {
        staged.push_back(item);
        for (std::size_t i = 0; i < item.locations().size(); ++i) pendingSizePaths.insert(folderKey(item, i));
    }
    if (!sizes.empty()) {
        staged = applyCacheSizeUpdates(staged, sizes);
        // Each measured path stops waiting, whatever its size and whether or not a staged row
        // holds it.
        for (const auto& [path, update] : sizes) pendingSizePaths.erase(path);
    }
    auto grouped = DefinitionCacheGrouper::group(staged);
    // Ordered before de-duplication so that, when two rows share a folder, the larger one claims
    // it, or the lower id at equal sizes.
    std::stable_sort(grouped.begin(), grouped.end(), CacheStaging::comesBefore);
    auto rows = dedupeCacheItemsByPath(grouped);
    if (offeredForCleanup) rows = offeredForCleanup(rows);
    // De-duplication can take folders, and thus bytes, out of a row, so the earlier order may no
    // longer hold.
    std::sort(rows.begin(), rows.end(), CacheStaging::comesBefore);
    return rows;
}

namespace {

// What of one staged row is shown, given the row published for its id
// before (if any).
std::optional<CacheItem> publishedRow(const CacheItem& row, const CacheItem* earlier) {
    const auto& locations = row.locations();
    // A folder that still has no size is withheld from the published row; the row is shown with
    // its measured folders and gains the others as their sizes arrive.
    const bool allSized = std::all_of(locations.begin(), locations.end(),
                                      [](const CacheLocation& location) { return location.sizeBytes > 0; });
    std::optional<CacheItem> taken;
    if (allSized) {
        // all_of is true for an empty list, so a row without folders gets here and has to be
        // turned away explicitly.
        if (!locations.empty()) taken = row;
    } else {
        std::vector<CacheLocation> sized;
        for (const auto& location : locations)
            if (location.sizeBytes > 0) sized.push_back(location);
        taken = keeping(row, std::move(sized));
    }
    if (!taken) return std::nullopt;
    // When the levels differ, the name and safety details already on display are carried over;
    // when they agree, the staged row's own are used.
    if (earlier && earlier->safetyInfo.level != taken->safetyInfo.level) {
        taken->appName = earlier->appName;
        taken->safetyInfo = earlier->safetyInfo;
    }
    // Tested after the carry-over, so a level taken from the earlier row decides whether the row
    // can be shown.
    if (!canSurfaceInScanResults(taken->safetyInfo.level)) return std::nullopt;
    return taken;
}

}  // namespace

// Derives the whole published list in one pass over the staged rows, keeping their order. The
// former list serves only to look up what was shown for an id.
std::vector<CacheItem> publishedCacheItems(const std::vector<CacheItem>& staged,
                                           const std::vector<CacheItem>& published) {
    std::unordered_map<std::string_view, const CacheItem*> shown;
    shown.reserve(published.size());
    // The map points into `published`, which must stay unchanged while it is in use; emplace keeps
    // the first row if an id occurs twice.
    for (const auto& item : published) shown.emplace(item.id(), &item);

    std::vector<CacheItem> result;
    result.reserve(staged.size());
    for (const auto& row : staged) {
        const auto earlier = shown.find(row.id());
        if (auto taken = publishedRow(row, earlier == shown.end() ? nullptr : earlier->second))
            result.push_back(std::move(*taken));
    }
    return result;
}

// Brings the published list up to date for the changed keys alone. It returns false, with the list
// untouched, when that list is out of order; passing knownInOrder skips the check, so the caller
// then vouches for the order that the key lookups depend on.
bool republishCacheItems(const std::vector<CacheItem>& staged, std::vector<CacheItem>& published,
                         const CacheStaging::MergeResult& changes, bool knownInOrder, RepublishedPlaces* places) {
    // Both lists keep one order (a published row is its staged row without
    // unmeasured folders, which weigh nothing), so rows are found by their
    // order key. A list out of that order was assigned from elsewhere.
    if (!knownInOrder && !std::is_sorted(published.begin(), published.end(), CacheStaging::comesBefore)) return false;

    // Positions are kept by full key but former rows by id, because a row that grew arrives under
    // another key: (100, a) leaves, (250, a) arrives, and what was shown for a is still found.
    std::map<CacheStaging::OrderKey, std::size_t> leftAt;
    std::unordered_map<std::string, CacheItem> earlier;
    for (const auto& key : changes.leftKeys)
        if (const auto at = CacheStaging::find(published, key)) {
            leftAt.emplace(key, *at);
            earlier.emplace(key.second, published[*at]);
        }

    // A row that comes back with its size and id changes where it stands;
    // the others leave and arrive.
    std::vector<CacheStaging::OrderKey> changedInPlace;
    std::vector<CacheItem> arriving;
    for (const auto& key : changes.arrivedKeys) {
        const auto at = CacheStaging::find(staged, key);
        if (!at) continue;
        const auto previous = earlier.find(key.second);
        auto row = publishedRow(staged[*at], previous == earlier.end() ? nullptr : &previous->second);
        // A row that may not be shown is skipped while its former place is still listed in leftAt,
        // so that place is removed below.
        if (!row) continue;
        if (const auto stood = leftAt.find(key); stood != leftAt.end()) {
            // An identical row is neither rewritten nor reported as changed.
            if (!(published[stood->second] == *row)) {
                published[stood->second] = std::move(*row);
                changedInPlace.push_back(key);
            }
            // Taken off the list because the row stays; whatever is left in leftAt after the loop
            // leaves the published list.
            leftAt.erase(stood);
            continue;
        }
        arriving.push_back(std::move(*row));
    }
    std::vector<std::size_t> leaving;
    leaving.reserve(leftAt.size());
    for (const auto& [key, at] : leftAt) leaving.push_back(at);
    // leftAt runs from the smallest size up, which is the reverse of the list's order, while
    // replaceRows needs ascending positions.
    std::sort(leaving.begin(), leaving.end());
    // With a = 300, b = 200, c = 100 and b shrinking to 50, position 1 leaves and b is put back
    // after c, at position 2.
    CacheStaging::replaceRows(published, leaving, std::move(arriving), places ? &places->inserted : nullptr);
    if (places) {
        places->removed = std::move(leaving);
        // Looked up again because departures and arrivals may have shifted these rows. The removed
        // positions refer to the list before the replacement, the changed ones to the list after
        // it.
        for (const auto& key : changedInPlace)
            if (const auto at = CacheStaging::find(published, key)) places->changed.push_back(*at);
        std::sort(places->changed.begin(), places->changed.end());
    }
    return true;
}

// Takes the given folders out of the rows. A row that loses all its folders goes, one that loses
// none is copied as it is, and the rest are rebuilt over what remains.
std::vector<CacheItem> withoutFolders(const std::vector<CacheItem>& items, const std::set<std::string>& folders) {
    std::vector<CacheItem> result;
    result.reserve(items.size());
    for (const auto& item : items) {
        const auto& locations = item.locations();
        std::vector<CacheLocation> kept;
        for (std::size_t i = 0; i < locations.size(); ++i)
            if (!folders.contains(folderKey(item, i))) kept.push_back(locations[i]);
        if (kept.size() == locations.size())
            result.push_back(item);
        else if (auto rebuilt = keeping(item, std::move(kept)))
            result.push_back(std::move(*rebuilt));
    }
    return result;
}

std::set<std::string> detectedDevToolFolders(const std::vector<DevTool>& tools) {
    std::set<std::string> folders;
    for (const auto& tool : tools)
        if (tool.isDetected) {
            // Asked on every junk batch: the tool's own standardized paths
            // spare deriving them again.
            if (tool.standardizedPaths.size() == tool.paths.size())
                folders.insert(tool.standardizedPaths.begin(), tool.standardizedPaths.end());
            else
                for (const auto& path : tool.paths) folders.insert(standardizedPath(path));
        }
    return folders;
}

// ---- Enrichment ----------------------------------------------------------------------

ReinstallSafetyStatus cacheReinstallStatus(const std::filesystem::path& standardizedFolder,
                                           const ReinstallEvaluator& evaluateFolder) {
    // Compares the last path component without regard to case and answers before the evaluator is
    // asked. A folder inside such a directory has another last component and is evaluated
    // normally.
    if (lowercased(standardizedFolder.filename().string()) == "deriveddata")
        return ReinstallSafetyStatus::notApplicable;
    return evaluateFolder ? evaluateFolder(standardizedFolder) : ReinstallSafetyStatus::notApplicable;
}

CacheItem enrichedCacheItem(CacheItem item, const std::map<std::string, GitWorktreeStatus>& gitStatuses,
                            const ReinstallEvaluator& evaluateFolder) {
    // Both values are folded over the folders with moreCautious, so one folder can decide for the
    // whole row; a row without folders keeps these starting values.
    auto reinstall = ReinstallSafetyStatus::notApplicable;
    auto git = GitWorktreeStatus::clean;
    for (std::size_t i = 0; i < item.locations().size(); ++i) {
        const auto key = folderKey(item, i);
        reinstall = moreCautious(reinstall, cacheReinstallStatus(key, evaluateFolder));
        const auto status = gitStatuses.find(key);
        // A folder missing from the map counts as unknown rather than clean.
        git = moreCautious(git, status == gitStatuses.end() ? GitWorktreeStatus::unknown : status->second);
    }
    item.reinstallSafety = reinstall;
    item.gitStatus = git;
    return item;
}

// ---- Developer rows ------------------------------------------------------------------

namespace {

// A linear search by id. The iterator it returns must not be used after the vector grows or
// erases.
template <typename Row, typename ID>
typename std::vector<Row>::iterator findRow(std::vector<Row>& rows, const ID& id, auto idOf) {
    return std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return idOf(row) == id; });
}

const auto toolID = [](const DevTool& tool) -> const std::string& { return tool.id; };
const auto deviceID = [](const SimulatorDevice& device) -> const std::string& { return device.id; };
const auto runtimeID = [](const SimulatorRuntime& runtime) -> const std::string& { return runtime.id; };

// Applies measured tool sizes. The tool is taken from staging if it waits there, otherwise from
// the shown rows, then rebuilt with its size and put to the offer filter again before it is
// displayed.
void mergeToolSizes(DeveloperRows& rows, const DeveloperScanCoalesceBuffers::Snapshot& batch,
                    const DeveloperOffers& offers, DeveloperMergeChanges& changes) {
    for (const auto& [id, update] : batch.toolSizes) {
        // The id stops waiting even if no tool is known for it.
        rows.pendingDevToolSizeIDs.erase(id);
        std::optional<DevTool> base;
        if (auto staged = rows.stagedDevToolsByID.find(id); staged != rows.stagedDevToolsByID.end()) {
            // Moved out of staging, so a later size for this tool starts from the shown row unless
            // the tool is found again.
            base = std::move(staged->second);
            rows.stagedDevToolsByID.erase(staged);
        } else if (auto shown = findRow(rows.devTools, id, toolID); shown != rows.devTools.end()) {
            base = *shown;
        }
        // A size for a tool neither staged nor shown has nothing to attach to and is dropped.
        if (!base) continue;
        auto sized = DevTool::make(base->definitionKey, base->toolName, base->paths, update.sizeBytes,
                                   update.pathSizeBytesByPath, update.lastModified, false, update.sizeBytes > 0,
                                   base->safetyInfo, base->reinstallSafety);
        auto offered = offers.tool ? offers.tool(sized) : std::optional<DevTool>(sized);
        auto shown = findRow(rows.devTools, id, toolID);
        if (offered && offered->isDetected) {
            if (shown != rows.devTools.end())
                *shown = std::move(*offered);
            else
                rows.devTools.push_back(std::move(*offered));
            changes.devTools = true;
        } else if (shown != rows.devTools.end()) {
            // A shown tool goes when the filter refuses it or it no longer counts as detected. Its
            // id is reported only here, so a tool that was never displayed is not listed as
            // removed.
            rows.devTools.erase(shown);
            changes.devTools = true;
            changes.removedDevToolIDs.insert(id);
        }
    }
}

// Applies measured simulator sizes. A staged device moves to the shown rows with its size, while a
// device already shown is resized in place or erased when it measures below 1 byte.
void mergeSimulatorSizes(DeveloperRows& rows, const DeveloperScanCoalesceBuffers::Snapshot& batch,
                         DeveloperMergeChanges& changes) {
    for (const auto& [id, size] : batch.simulatorSizes) {
        auto shown = findRow(rows.simulatorDevices, id, deviceID);
        if (auto staged = rows.stagedSimulatorsByID.find(id); staged != rows.stagedSimulatorsByID.end()) {
            auto device = std::move(staged->second);
            rows.stagedSimulatorsByID.erase(staged);
            // A staged device without a positive size leaves staging and is not added to the shown
            // rows.
            if (size < 1) continue;
            device.sizeOnDisk = size;
            if (shown != rows.simulatorDevices.end())
                *shown = std::move(device);
            else
                rows.simulatorDevices.push_back(std::move(device));
            changes.simulatorDevices = true;
        } else if (shown != rows.simulatorDevices.end()) {
            if (size < 1)
                rows.simulatorDevices.erase(shown);
            else
                shown->sizeOnDisk = size;
            changes.simulatorDevices = true;
        }
    }
}

}  // namespace

void sortDevicesBySize(std::vector<SimulatorDevice>& devices) {
    // A device without a size counts as 0 and sorts after the measured ones.
    sortLargestFirst(devices, [](const SimulatorDevice& device) { return device.sizeOnDisk.value_or(0); });
}

// Each kind is staged before its sizes are applied, so a tool or simulator found and measured in
// one batch is displayed by that batch. Without an offer function every row is accepted.
DeveloperMergeChanges mergeDeveloperBatch(DeveloperRows& rows, const DeveloperScanCoalesceBuffers::Snapshot& batch,
                                          const DeveloperOffers& offers) {
    DeveloperMergeChanges changes;
    for (const auto& [id, tool] : batch.tools) {
        auto offered = offers.tool ? offers.tool(tool) : std::optional<DevTool>(tool);
        if (!offered) continue;
        rows.pendingDevToolSizeIDs.insert(offered->id);
        // Filed under the id of the row the filter returned; a later find of the same tool
        // replaces the staged one.
        rows.stagedDevToolsByID[offered->id] = std::move(*offered);
    }
    mergeToolSizes(rows, batch, offers, changes);
    if (!batch.tools.empty() || !batch.toolSizes.empty()) {
        sortLargestFirst(rows.devTools, [](const DevTool& tool) { return tool.sizeBytes; });
        // Set for any tool event, so it can be true although the shown tools are the same as
        // before.
        changes.devTools = true;
    }

    for (const auto& [id, device] : batch.simulators) {
        auto offered = offers.simulator ? offers.simulator(device) : std::optional<SimulatorDevice>(device);
        if (offered) rows.stagedSimulatorsByID[offered->id] = std::move(*offered);
    }
    mergeSimulatorSizes(rows, batch, changes);
    if (!batch.simulators.empty() || !batch.simulatorSizes.empty()) {
        sortDevicesBySize(rows.simulatorDevices);
        changes.simulatorDevices = true;
    }

    for (const auto& [id, runtime] : batch.simulatorRuntimes) {
        // Runtimes carry their size in the event and skip staging. One of unknown safety level or
        // below 1 byte is ignored, and a row already shown for it stays.
        if (runtime.safetyInfo.level == SafetyLevel::unknown || runtime.sizeBytes < 1) continue;
        if (auto shown = findRow(rows.simulatorRuntimes, id, runtimeID); shown != rows.simulatorRuntimes.end())
            *shown = runtime;
        else
            rows.simulatorRuntimes.push_back(runtime);
    }
    if (!batch.simulatorRuntimes.empty()) {
        sortLargestFirst(rows.simulatorRuntimes, [](const SimulatorRuntime& runtime) { return runtime.sizeBytes; });
        changes.simulatorRuntimes = true;
    }
    return changes;
}

// Replaces or adds each offered group by id and keeps the set of artefact folders that still wait
// for a size. A refused group changes neither the published rows nor that set.
std::vector<ProjectGroup> mergeProjectGroups(
    std::vector<ProjectGroup> published, const std::vector<ProjectGroup>& groups,
    std::set<std::string>& pendingArtifactPaths,
    const std::function<std::optional<ProjectGroup>(const ProjectGroup&)>& offered) {
    for (const auto& group : groups) {
        auto kept = offered ? offered(group) : std::optional<ProjectGroup>(group);
        if (!kept) continue;
        // The first artefact of a folder decides whether it still waits.
        std::set<std::string> decided;
        for (const auto& artifact : kept->artifacts) {
            auto key = standardizedPath(artifact.path);
            if (!decided.insert(key).second) continue;
            // Exactly zero means still waiting: an artefact first seen with 0 bytes enters the
            // set, and a later group that gives it 4096 takes it out.
            if (artifact.sizeBytes == 0)
                pendingArtifactPaths.insert(std::move(key));
            else
                pendingArtifactPaths.erase(key);
        }
        auto id = kept->id();
        if (auto shown = std::find_if(published.begin(), published.end(),
                                      [&](const ProjectGroup& row) { return row.id() == id; });
            shown != published.end())
            *shown = std::move(*kept);
        else
            published.push_back(std::move(*kept));
    }
    // Sorted once after all groups are in, since a replaced group may have a new total.
    sortLargestFirst(published, [](const ProjectGroup& group) { return group.totalBytes(); });
    return published;
}

}  // namespace vantorel::ScanRowMerging
