/*
 * Narrows the developer scan's findings to what isOfferedForCleanup accepts at the moment of the
 * call. The functions leave their argument untouched and return a narrowed copy, the finding as it
 * was, or none, so a caller must go on with the result.
 */
#include "Services/Safety/DeveloperFindingFilters.h"

#include <set>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {

std::optional<DevTool> devToolFilteredToOfferedCleanup(const DevTool& tool) {
    std::vector<std::filesystem::path> kept;
    std::set<std::string> keptPaths;
    for (const auto& path : tool.paths) {
        if (!isOfferedForCleanup(path)) continue;
        kept.emplace_back(standardizedPath(path));
        // The recorded sizes are matched against this standardized spelling, so a size stored
        // under another spelling of the same folder is left out.
        keptPaths.insert(kept.back().string());
    }
    if (kept.empty()) return std::nullopt;

    std::map<std::string, int64_t> keptSizes;
    int64_t total = 0;
    for (const auto& [path, bytes] : tool.pathSizeBytesByPath) {
        if (!keptPaths.contains(path)) continue;
        keptSizes.emplace(path, bytes);
        total += bytes;
    }
    // Sizes recorded for the kept folders decide; without any, the row's
    // own figure stands.
    int64_t size = tool.sizeBytes;
    // Kept sizes of 0 and 0 give a size of 0, undetected and deselected; no kept size at all
    // leaves the row detected with its own figure.
    bool detected = true;
    if (total > 0) {
        size = total;
    } else if (!keptSizes.empty()) {
        size = 0;
        detected = false;
    }
    return DevTool::make(tool.definitionKey, tool.toolName, std::move(kept), size, std::move(keptSizes),
                         tool.lastModified, tool.isSelected && detected, detected, tool.safetyInfo,
                         tool.reinstallSafety);
}

std::optional<ProjectGroup> projectGroupFilteredToOfferedCleanup(const ProjectGroup& group) {
    std::vector<ProjectCacheArtifact> kept;
    for (const auto& artifact : group.artifacts)
        if (isOfferedForCleanup(artifact.path)) kept.push_back(artifact);
    if (kept.empty()) return std::nullopt;
    if (kept.size() == group.artifacts.size()) return group;
    ProjectGroup narrowed = group;
    narrowed.artifacts = std::move(kept);
    // Called after the artefacts are replaced, since the copy still carries what belonged to the
    // full list.
    narrowed.hashArtifactPlaces();
    return narrowed;
}

std::optional<SimulatorDevice> simulatorFilteredToOfferedCleanup(const SimulatorDevice& device) {
    if (!isOfferedForCleanup(device.folderURL)) return std::nullopt;
    return device;
}

}  // namespace vantorel::DeletionSafetyPolicy
