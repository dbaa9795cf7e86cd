/*
 * Derives what the developer findings can work out from their own fields: a project's total, the
 * hashes of its folders' places, and a tool row's standardized paths, id and hashes.
 * `DevTool::make` derives the last three from `paths` in one go; changing `paths` later does not
 * update them.
 */
#include "Models/DeveloperFindings.h"

#include <algorithm>
#include <numeric>

#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

int64_t ProjectGroup::totalBytes() const {
    return std::accumulate(
        artifacts.begin(), artifacts.end(), int64_t{0},
        [](int64_t sum, const ProjectCacheArtifact& artifact) { return ByteCount::sum(sum, artifact.sizeBytes); });
}

void ProjectGroup::hashArtifactPlaces() {
    std::vector<std::string> keys;
    keys.reserve(artifacts.size());
    for (const auto& artifact : artifacts) keys.push_back(standardizedPathText(artifact.path.native()));
    artifactPlaceHashes = PlaceHashes(keys);
}

DevTool DevTool::make(std::string definitionKey, std::string toolName, std::vector<std::filesystem::path> paths,
                      int64_t sizeBytes, std::map<std::string, int64_t> pathSizeBytesByPath, Date lastModified,
                      bool isSelected, bool isDetected, SafetyInfo safetyInfo, ReinstallSafetyStatus reinstallSafety) {
    // Fields are filled by position, so this list must follow their declaration order; the three
    // empty ones are set below.
    DevTool tool{std::move(definitionKey),
                 std::move(toolName),
                 std::move(paths),
                 sizeBytes,
                 std::move(pathSizeBytesByPath),
                 lastModified,
                 isSelected,
                 isDetected,
                 std::move(safetyInfo),
                 reinstallSafety,
                 {},
                 {},
                 {}};
    // Reads `tool.paths`, because the parameter has been moved from.
    for (const auto& path : tool.paths) tool.standardizedPaths.push_back(standardizedPath(path));
    tool.id = makeID(tool.definitionKey, tool.standardizedPaths);
    tool.placeHashes = PlaceHashes(tool.standardizedPaths);
    return tool;
}

// Sorts its own copy, so key `k` with `/b` and `/a` gives `dev:k:/a|/b`, while the caller's list,
// and the hashes made from it, keep the order of `paths`.
std::string DevTool::makeID(const std::string& definitionKey, std::vector<std::string> standardizedPaths) {
    std::sort(standardizedPaths.begin(), standardizedPaths.end());
    std::string id = "dev:" + definitionKey + ":";
    for (std::size_t i = 0; i < standardizedPaths.size(); ++i) {
        if (i > 0) id += "|";
        id += standardizedPaths[i];
    }
    return id;
}

std::optional<std::filesystem::path> DevTool::primaryOverridePath() const {
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

}  // namespace vantorel
