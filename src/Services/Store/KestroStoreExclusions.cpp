#include "Services/Store/KestroStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <sys/stat.h>

#include "Services/LastScan/SavedRowKeys.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Services/Verdicts/ScanExclusions.h"

#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

// Exclusions chosen by the user. A request stores the entries for good and
// removes the matching rows from every published list right away; scans
// already running are told to drop them too, so they cannot come back.
namespace vantorel {

namespace {

constexpr std::string_view couldNotSave =
    "Brisklet couldn't save your exclusions. This change lasts until Brisklet quits.";
constexpr std::string_view separator = " \u2014 ";

std::string nameOf(const std::filesystem::path& path) {
    auto name = path.filename().string();
    return name.empty() ? path.string() : name;
}

template <typename Rows, typename Gone>
Rows without(const Rows& rows, Gone gone) {
    Rows kept;
    for (const auto& row : rows)
        if (!gone(row)) kept.push_back(row);
    return kept;
}

}  // namespace

void KestroStore::refreshExcludedPaths() {
    setExcludedPaths(ExcludedPathsStore::allExcludedPaths());
    setExcludedSimulatorRuntimes(readRuntimeExclusions_ ? readRuntimeExclusions_() : excludedSimulatorRuntimes());
    ++state_.exclusionRevision;
}

void KestroStore::writeExclusion(const std::filesystem::path& path, const std::string& displayName) {
    // The file is written on the background writer: its flush to disk must
    // not hold the window. A write that fails there is told on the main
    // thread, as one that fails here is.
    ExcludedPathsStore::store().setWriteFailed([self = QPointer<KestroStore>(this)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self) self->setErrorMessage(localized(couldNotSave));
            },
            Qt::QueuedConnection);
    });
    if (!ExcludedPathsStore::write(path, displayName, Clock::shared()->now())) setErrorMessage(localized(couldNotSave));
}

void KestroStore::excludeFromScans(const CacheItem& item) {
    for (const auto& path : item.paths()) writeExclusion(path, item.appName);
    refreshExcludedPaths();
    const std::set<std::string> folders(item.standardizedPaths().begin(), item.standardizedPaths().end());
    auto staged =
        without(state_.stagedGeneralCacheItems.rows(), [&](const CacheItem& row) { return row.id() == item.id(); });
    state_.stagedGeneralCacheItems = ScanRowMerging::withoutFolders(staged, folders);
    auto pending = pendingCacheSizePaths();
    for (const auto& folder : folders) pending.erase(folder);
    setPendingCacheSizePaths(std::move(pending));
    auto selected = scanSelection_->cacheIDs();
    selected.erase(item.id());
    scanSelection_->setCacheIDs(std::move(selected));
    setCacheItems(without(cacheItems(), [&](const CacheItem& row) { return row.id() == item.id(); }));
}

void KestroStore::excludeFromScans(const DevTool& tool) {
    for (const auto& path : tool.paths) writeExclusion(path, tool.toolName);
    refreshExcludedPaths();
    state_.stagedDevToolsByID.erase(tool.id);
    auto pending = pendingDevToolSizeIDs();
    pending.erase(tool.id);
    setPendingDevToolSizeIDs(std::move(pending));
    auto selected = scanSelection_->devToolIDs();
    selected.erase(tool.id);
    scanSelection_->setDevToolIDs(std::move(selected));
    setDevTools(without(devTools(), [&](const DevTool& row) { return row.id == tool.id; }));
}

void KestroStore::excludeFromScans(const SimulatorDevice& device) {
    writeExclusion(device.folderURL, device.deviceName + std::string(separator) + device.runtimeVersion);
    refreshExcludedPaths();
    state_.stagedSimulatorsByID.erase(device.id);
    auto selected = scanSelection_->simulatorIDs();
    selected.erase(device.id);
    scanSelection_->setSimulatorIDs(std::move(selected));
    setSimulatorDevices(without(simulatorDevices(), [&](const SimulatorDevice& row) { return row.id == device.id; }));
}

void KestroStore::excludeFromScans(const SimulatorRuntime& runtime) {
    const bool written = writeRuntimeExclusion_ && writeRuntimeExclusion_(runtime, Clock::shared()->now());
    if (!written) setErrorMessage(localized(couldNotSave));
    refreshExcludedPaths();
    auto selected = scanSelection_->simulatorRuntimeIDs();
    selected.erase(runtime.id);
    scanSelection_->setSimulatorRuntimeIDs(std::move(selected));
    setSimulatorRuntimes(
        without(simulatorRuntimes(), [&](const SimulatorRuntime& row) { return row.id == runtime.id; }));
}

void KestroStore::excludeProjectArtifactFromScans(const std::string& groupID, const std::string& artifactID) {
    const auto indices = projectArtifactIndices(groupID, artifactID);
    if (!indices) return;
    const auto& group = projectGroups()[indices->first];
    const auto& artifact = group.artifacts[indices->second];
    writeExclusion(artifact.path, group.displayName + std::string(separator) + nameOf(artifact.path));
    refreshExcludedPaths();
    auto selected = scanSelection_->artifactIDs();
    selected.erase(artifactID);
    scanSelection_->setArtifactIDs(std::move(selected));
    auto groups = projectGroups();
    for (auto& row : groups) {
        if (row.id() != groupID) continue;
        std::erase_if(row.artifacts, [&](const ProjectCacheArtifact& kept) { return kept.id() == artifactID; });
        row.hashArtifactPlaces();
    }
    std::erase_if(groups, [](const ProjectGroup& row) { return row.artifacts.empty(); });
    setProjectGroups(std::move(groups));
}

void KestroStore::excludeProjectGroupFromScans(const std::string& groupID) {
    const auto found = std::find_if(projectGroups().begin(), projectGroups().end(),
                                    [&](const ProjectGroup& group) { return group.id() == groupID; });
    if (found == projectGroups().end()) return;
    const auto group = *found;
    writeExclusion(group.rootPath, group.displayName);
    refreshExcludedPaths();
    auto selected = scanSelection_->artifactIDs();
    for (const auto& artifact : group.artifacts) selected.erase(artifact.id());
    scanSelection_->setArtifactIDs(std::move(selected));
    setProjectGroups(without(projectGroups(), [&](const ProjectGroup& row) { return row.id() == groupID; }));
}

void KestroStore::excludeFoldersFromScans(const std::vector<std::filesystem::path>& folders) {
    bool wrote = false;
    for (const auto& folder : folders) {
        if (ExcludedPathsStore::isExcluded(folder)) continue;
        writeExclusion(folder, nameOf(folder));
        wrote = true;
    }
    if (!wrote) return;
    refreshExcludedPaths();
    pruneExcludedResults();
}

void KestroStore::excludeLargeFileFromScans(const LargeFile& file) {
    writeExclusion(file.path, file.displayNameOverride.value_or(nameOf(file.path)));
    refreshExcludedPaths();
    pruneExcludedResults();
}

void KestroStore::excludeLargeFileFolderFromScans(const LargeFile& file) {
    excludeFoldersFromScans({file.path.parent_path()});
}

// What a prune judged off the main thread: the keys (standardized paths) of
// the rows the exclusions cover, among the rows the lists held when it
// started, and the large files they cover.
struct KestroStore::ExclusionVerdict {
    std::uint64_t ticket = 0;
    std::set<std::string> exclusions;
    std::uint64_t listsRevision = 0;
    qint64 largeFilesRevision = 0;
    std::unordered_set<std::string> goneKeys;
    std::unordered_set<std::string> goneLargeFiles;
    // Every key judged so far and its answer, so a later round over the
    // same rows resolves only the new ones.
    std::shared_ptr<std::unordered_map<std::string, bool>> judged;
};

namespace {

// The paths a prune judges, taken on the main thread as they stand. The long
// lists are taken by their shared pointers, the saved rows by their keys:
// nothing is read row by row until a worker does it.
struct ExclusionInputs {
    std::shared_ptr<const KestroStore::CacheItems> cacheItems;
    std::shared_ptr<const KestroStore::DevTools> devTools;
    std::shared_ptr<const KestroStore::ProjectGroups> projectGroups;
    std::shared_ptr<const KestroStore::SimulatorDevices> simulatorDevices;
    std::shared_ptr<const KestroStore::SimulatorRuntimes> simulatorRuntimes;
    std::shared_ptr<const KestroStore::RepoStatusByPath> repoStatuses;
    std::shared_ptr<const std::vector<std::string>> savedKeys;
    // Short lists, and the saved rows when their keys are not at hand.
    std::vector<std::string> texts;
    // A copy of the list shares its rows: it costs their places, not the rows.
    std::shared_ptr<const KestroStore::LargeFiles> largeFiles;
};

void addSavedRowTexts(const LastScanRows& rows, std::vector<std::string>& texts, bool withLongSections) {
    if (withLongSections) {
        for (const auto& item : rows.cacheItems)
            for (const auto& location : item.locations()) texts.push_back(location.path.native());
        for (const auto& tool : rows.devTools)
            for (const auto& path : tool.paths) texts.push_back(path.native());
        for (const auto& group : rows.projectGroups)
            for (const auto& artifact : group.artifacts) texts.push_back(artifact.path.native());
    }
    for (const auto& device : rows.simulatorDevices) texts.push_back(device.folderURL.native());
    for (const auto& runtime : rows.simulatorRuntimes) texts.push_back(runtime.locationURL.native());
    for (const auto& app : rows.installedApps) texts.push_back(app.bundleURL.native());
    for (const auto& item : rows.orphanLeftovers) texts.push_back(item.path.native());
}

// Judges every path of the inputs against the exclusions as they were when
// the prune started, links resolved: the slow part, on a worker.
// Each folder resolved once: a path that is no link resolves to where its
// folder resolves, so a long list of rows in a few thousand folders costs
// one lstat a row instead of one a component. Anything unusual is resolved
// whole, as the exclusions store resolves it.
class ResolvedPaths {
public:
    const std::string& operator()(const std::string& path) {
        if (auto found = resolved_.find(path); found != resolved_.end()) return found->second;
        return resolved_.emplace(path, resolve(path)).first->second;
    }

private:
    std::string resolve(const std::string& path) {
        const auto slash = path.rfind('/');
        if (path.size() < 2 || slash == std::string::npos || !isStandardizedAbsolutePath(path))
            return ExcludedPathsStore::canonicalKey(path);
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode)) return ExcludedPathsStore::canonicalKey(path);
        } else if (errno != ENOENT) {
            return ExcludedPathsStore::canonicalKey(path);
        }
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        const auto& above = (*this)(folder);
        return (above == "/" ? std::string() : above) + path.substr(slash);
    }

    std::unordered_map<std::string, std::string> resolved_;
};

struct Judgment {
    std::unordered_set<std::string> goneKeys;
    std::unordered_set<std::string> goneLargeFiles;
};

void judge(const ExclusionInputs& inputs, const std::set<std::string>& keys,
           std::unordered_map<std::string, bool>& judged, Judgment& judgment) {
    const ScanExclusions exclusions{keys};
    ResolvedPaths resolved;
    const auto excluded = [&](const std::string& text) {
        auto key = SavedRowKeys::key(text);
        auto found = judged.find(key);
        if (found == judged.end()) found = judged.emplace(key, exclusions.covers(resolved(key))).first;
        if (found->second) judgment.goneKeys.insert(std::move(key));
        return found->second;
    };
    if (inputs.cacheItems)
        for (const auto& item : *inputs.cacheItems) {
            const bool keyed = item.standardizedPaths().size() == item.locations().size();
            for (std::size_t k = 0; k < item.locations().size(); ++k)
                excluded(keyed ? item.standardizedPaths()[k] : item.locations()[k].path.native());
        }
    if (inputs.devTools)
        for (const auto& tool : *inputs.devTools)
            for (const auto& path : tool.paths) excluded(path.native());
    if (inputs.projectGroups)
        for (const auto& group : *inputs.projectGroups)
            for (const auto& artifact : group.artifacts) excluded(artifact.path.native());
    if (inputs.simulatorDevices)
        for (const auto& device : *inputs.simulatorDevices) excluded(device.folderURL.native());
    if (inputs.simulatorRuntimes)
        for (const auto& runtime : *inputs.simulatorRuntimes) excluded(runtime.locationURL.native());
    if (inputs.repoStatuses)
        for (const auto& [path, status] : *inputs.repoStatuses) excluded(path);
    if (inputs.savedKeys)
        for (const auto& key : *inputs.savedKeys) excluded(key);
    for (const auto& text : inputs.texts) excluded(text);
    if (inputs.largeFiles)
        for (const auto& file : *inputs.largeFiles)
            if (excluded(file.path.native())) judgment.goneLargeFiles.insert(file.id);
}

}  // namespace

void KestroStore::pruneExcludedResults() {
    auto verdict = std::make_shared<ExclusionVerdict>();
    verdict->ticket = ++state_.exclusionPruneTicket;
    verdict->exclusions = ExcludedPathsStore::allExcludedPaths();
    verdict->judged = std::make_shared<std::unordered_map<std::string, bool>>();
    state_.isPruningExclusions = true;
    judgeExclusions(std::move(verdict));
}

void KestroStore::judgeExclusions(std::shared_ptr<ExclusionVerdict> verdict) {
    verdict->listsRevision = state_.resultListsRevision;
    verdict->largeFilesRevision = largeFilesRevision();
    auto inputs = std::make_shared<ExclusionInputs>();
    inputs->cacheItems = cacheItemsShared();
    inputs->devTools = devToolsShared();
    inputs->projectGroups = projectGroupsShared();
    inputs->simulatorDevices = simulatorDevicesShared();
    inputs->simulatorRuntimes = simulatorRuntimesShared();
    inputs->repoStatuses = devToolRepoStatusByPathShared();
    const auto* keys = trustedSavedRowKeys();
    if (keys) inputs->savedKeys = keys->keys;
    addSavedRowTexts(lastScanRows(), inputs->texts, !keys);
    for (const auto& device : runningSimulatorDevices()) inputs->texts.push_back(device.folderURL.native());
    for (const auto& [id, tool] : state_.stagedDevToolsByID)
        for (const auto& path : tool.paths) inputs->texts.push_back(path.native());
    for (const auto& [id, device] : state_.stagedSimulatorsByID) inputs->texts.push_back(device.folderURL.native());
    for (const auto& path : pendingCacheSizePaths()) inputs->texts.push_back(path);
    for (const auto& item : state_.stagedGeneralCacheItems.rows())
        for (const auto& key : item.standardizedPaths()) inputs->texts.push_back(key);
    if (!largeFiles().empty()) inputs->largeFiles = std::make_shared<const LargeFiles>(largeFiles());

    QPointer<KestroStore> self(this);
    // The verdict comes back in a queued call that alone holds it, so every
    // path it judged is freed off the main thread after it lands.
    QThreadPool::globalInstance()->start([self, inputs = std::move(inputs), verdict = std::move(verdict)]() mutable {
        Judgment judgment;
        judge(*inputs, verdict->exclusions, *verdict->judged, judgment);
        verdict->goneKeys = std::move(judgment.goneKeys);
        verdict->goneLargeFiles = std::move(judgment.goneLargeFiles);
        // The lists are let go here: held until the verdict lands, each
        // change of them meanwhile would copy them on the main thread.
        inputs.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, verdict = std::move(verdict)]() mutable {
                if (self) self->applyExclusionVerdict(*verdict);
                releaseOnPool(std::move(verdict));
            },
            Qt::QueuedConnection);
    });
}

void KestroStore::applyExclusionVerdict(const ExclusionVerdict& verdict) {
    // A newer exclusion, or an undone one, started a newer prune: that one
    // judges every row against the exclusions as they are now.
    if (verdict.ticket != state_.exclusionPruneTicket) return;
    if (ExcludedPathsStore::allExcludedPaths() != verdict.exclusions) {
        refreshExcludedPaths();
        pruneExcludedResults();
        return;
    }
    // Lists that changed meanwhile may hold rows nobody judged: a scan
    // published rows it found before the exclusion. Another round judges
    // them after these go.
    const bool listsChanged =
        state_.resultListsRevision != verdict.listsRevision || largeFilesRevision() != verdict.largeFilesRevision;
    const auto& gone = verdict.goneKeys;
    if (!gone.empty()) {
        removeScanRows(GoneTest::atStandardizedPaths(gone));
        const auto goneKey = [&](const std::filesystem::path& path) {
            return gone.contains(SavedRowKeys::key(path.native()));
        };
        std::erase_if(state_.stagedDevToolsByID, [&](const auto& entry) {
            const auto& paths = entry.second.paths;
            return std::all_of(paths.begin(), paths.end(), goneKey);
        });
        std::erase_if(state_.stagedSimulatorsByID, [&](const auto& entry) { return goneKey(entry.second.folderURL); });
        if (std::any_of(pendingCacheSizePaths().begin(), pendingCacheSizePaths().end(),
                        [&](const std::string& path) { return gone.contains(SavedRowKeys::key(path)); })) {
            auto pending = pendingCacheSizePaths();
            std::erase_if(pending, [&](const std::string& path) { return gone.contains(SavedRowKeys::key(path)); });
            setPendingCacheSizePaths(std::move(pending));
        }
        dropSelectionsOfGoneRows();
    }
    if (!verdict.goneLargeFiles.empty()) pruneLargeFiles(verdict.goneLargeFiles);
    if (!listsChanged) {
        state_.isPruningExclusions = false;
        return;
    }
    // The next round starts from what this one judged.
    auto next = std::make_shared<ExclusionVerdict>();
    next->ticket = verdict.ticket;
    next->exclusions = verdict.exclusions;
    next->judged = verdict.judged;
    judgeExclusions(std::move(next));
}

void KestroStore::dropSelectionsOfGoneRows() {
    const auto kept = [](const IDSet& selected, const auto& rows, const auto& idOf) {
        IDSet ids;
        if (selected.empty()) return ids;
        for (const auto& row : rows)
            if (selected.contains(idOf(row))) ids.insert(idOf(row));
        return ids;
    };
    auto cacheIDs = kept(scanSelection_->cacheIDs(), cacheItems(), [](const CacheItem& item) { return item.id(); });
    IDSet artifactIDs;
    if (!scanSelection_->artifactIDs().empty())
        for (const auto& group : projectGroups())
            for (const auto& artifact : group.artifacts)
                if (scanSelection_->artifactIDs().contains(artifact.id())) artifactIDs.insert(artifact.id());
    auto simulatorIDs = kept(scanSelection_->simulatorIDs(), simulatorDevices(),
                             [](const SimulatorDevice& device) { return device.id; });
    if (cacheIDs != scanSelection_->cacheIDs()) scanSelection_->setCacheIDs(std::move(cacheIDs));
    if (artifactIDs != scanSelection_->artifactIDs()) scanSelection_->setArtifactIDs(std::move(artifactIDs));
    if (simulatorIDs != scanSelection_->simulatorIDs()) scanSelection_->setSimulatorIDs(std::move(simulatorIDs));
}

void KestroStore::pruneLargeFiles(const std::unordered_set<std::string>& ids) {
    // Taken out where they stand, in one pass; the list's change handling
    // raises its revision and reports the input change.
    IDSet gone;
    eraseLargeFilesIf([&](const LargeFile& file) {
        if (!ids.contains(file.id)) return false;
        gone.insert(file.id);
        return true;
    });
    if (gone.empty()) return;
    auto selected = largeFileSelection_->ids();
    for (const auto& id : gone) selected.erase(id);
    if (selected != largeFileSelection_->ids()) largeFileSelection_->setIds(std::move(selected));
    largeFileDuplicates_->removeFiles(gone);
}

}  // namespace vantorel
