#include "Services/Store/KestroStore.h"

#include <QCoreApplication>
#include <QPointer>

#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

// Places the user never wants scanned again: each request writes lasting
// entries and takes the rows out of what is shown at once, without waiting
// for the next scan. Running scans are kept from publishing them again.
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
    for (auto& row : groups)
        if (row.id() == groupID)
            std::erase_if(row.artifacts, [&](const ProjectCacheArtifact& kept) { return kept.id() == artifactID; });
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

void KestroStore::pruneExcludedResults() {
    const auto excluded = [](const std::filesystem::path& path) { return ExcludedPathsStore::isExcluded(path); };
    removeScanRows(excluded);
    std::erase_if(state_.stagedDevToolsByID, [&](const auto& entry) {
        const auto& paths = entry.second.paths;
        return std::all_of(paths.begin(), paths.end(), excluded);
    });
    std::erase_if(state_.stagedSimulatorsByID, [&](const auto& entry) { return excluded(entry.second.folderURL); });
    auto pending = pendingCacheSizePaths();
    std::erase_if(pending, [&](const std::string& path) { return excluded(std::filesystem::path(path)); });
    setPendingCacheSizePaths(std::move(pending));

    IDSet cacheIDs, artifactIDs, simulatorIDs;
    for (const auto& item : cacheItems())
        if (scanSelection_->cacheIDs().contains(item.id())) cacheIDs.insert(item.id());
    for (const auto& group : projectGroups())
        for (const auto& artifact : group.artifacts)
            if (scanSelection_->artifactIDs().contains(artifact.id())) artifactIDs.insert(artifact.id());
    for (const auto& device : simulatorDevices())
        if (scanSelection_->simulatorIDs().contains(device.id)) simulatorIDs.insert(device.id);
    scanSelection_->setCacheIDs(std::move(cacheIDs));
    scanSelection_->setArtifactIDs(std::move(artifactIDs));
    scanSelection_->setSimulatorIDs(std::move(simulatorIDs));
    pruneExcludedLargeFiles();
}

void KestroStore::pruneExcludedLargeFiles() {
    IDSet gone;
    for (const auto& file : largeFiles())
        if (ExcludedPathsStore::isExcluded(file.path)) gone.insert(file.id);
    if (gone.empty()) return;
    // Taken out where they stand; the list's change handling raises its
    // revision and reports the input change.
    eraseLargeFilesIf([&](const LargeFile& file) { return gone.contains(file.id); });
    auto selected = largeFileSelection_->ids();
    for (const auto& id : gone) selected.erase(id);
    largeFileSelection_->setIds(std::move(selected));
    largeFileDuplicates_->removeFiles(gone);
}

}  // namespace vantorel
