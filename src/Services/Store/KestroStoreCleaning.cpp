#include "Services/Store/KestroStore.h"

#include <unordered_set>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"

// What a safe cleanup would take, as far as the published figures need it.
namespace vantorel {

namespace {

bool isInstallDataEntry(const std::string& path) {
    // Asked for every folder of every row: the root is only built for a
    // path on the volume that holds it.
    if (!path.starts_with(PlatformRoots::current().systemVolumeData.native())) return false;
    return MacOSInstallLeftovers::isEntryPath(path, MacOSInstallLeftovers::root());
}

bool isSafeAndRebuildable(const SafetyInfo& info, ReinstallSafetyStatus reinstall) {
    return info.level == SafetyLevel::safe && reinstall != ReinstallSafetyStatus::missingLockfile;
}

}  // namespace

bool KestroStore::countsAsSafeCleanup(const ProjectCacheArtifact& artifact) {
    // The level already weighs the lock file, the project's age and the work
    // tree (`DeveloperSafety::artifactVerdict`); only an answer from git that
    // the tree is clean is still awaited, so the pages that show the level
    // and the cleanup that takes it agree.
    return artifact.safetyInfo.level == SafetyLevel::safe && artifact.gitStatus == GitWorktreeStatus::clean;
}

bool KestroStore::countsAsSafeCleanup(const DevTool& tool) const {
    return countsAsSafeCleanup(tool, devToolRepoStatusByPath());
}

bool KestroStore::countsAsSafeCleanup(const DevTool& tool, const RepoStatusByPath& statuses) {
    if (!tool.isDetected || !isSafeAndRebuildable(tool.safetyInfo, tool.reinstallSafety)) return false;
    return std::all_of(tool.standardizedPaths.begin(), tool.standardizedPaths.end(), [&](const std::string& path) {
        auto found = statuses.find(path);
        return found != statuses.end() && found->second == GitWorktreeStatus::clean;
    });
}

bool KestroStore::countsAsSafeCleanup(const CacheItem& item) {
    if (!isSafeAndRebuildable(item.safetyInfo, item.reinstallSafety) || item.gitStatus != GitWorktreeStatus::clean)
        return false;
    const auto& paths = item.standardizedPaths();
    return std::none_of(paths.begin(), paths.end(), isInstallDataEntry);
}

SafeCleanupSummary KestroStore::computeSafeCleanupSummary() const {
    // One set across the three kinds, so a folder is never counted twice.
    std::unordered_set<std::string> counted;
    SafeCleanupSummary summary;
    for (const auto& group : projectGroups())
        for (const auto& artifact : group.artifacts)
            if (countsAsSafeCleanup(artifact) && counted.insert(artifact.path.string()).second)
                summary.projectArtifactBytes += artifact.sizeBytes;
    for (const auto& tool : devTools()) {
        if (!countsAsSafeCleanup(tool)) continue;
        for (const auto& path : tool.standardizedPaths) {
            if (!counted.insert(path).second) continue;
            if (auto size = tool.pathSizeBytesByPath.find(path); size != tool.pathSizeBytesByPath.end())
                summary.devToolBytes += size->second;
            else if (tool.paths.size() == 1)
                summary.devToolBytes += tool.sizeBytes;
        }
    }
    for (const auto& item : cacheItems()) {
        if (!countsAsSafeCleanup(item)) continue;
        const auto& paths = item.standardizedPaths();
        const auto& locations = item.locations();
        for (std::size_t i = 0; i < std::min(paths.size(), locations.size()); ++i) {
            if (isInstallDataEntry(paths[i]) || !counted.insert(paths[i]).second) continue;
            summary.appCacheBytes += locations[i].sizeBytes;
        }
    }
    return summary;
}

SafeCleanupSummary KestroStore::safeCleanupSummary() {
    if (!state_.cachedSafeCleanupSummary) state_.cachedSafeCleanupSummary = computeSafeCleanupSummary();
    return *state_.cachedSafeCleanupSummary;
}

void KestroStore::persistLastScanSafeRecoverableBytes() {
    const qint64 total = safeCleanupSummary().totalBytes();
    setLastScanSafeRecoverableBytes(total);
    defaults_->set(lastScanSafeRecoverableBytesKey, total);
}

}  // namespace vantorel
