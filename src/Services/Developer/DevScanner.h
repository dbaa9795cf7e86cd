#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/SafetyInfo.h"

namespace vantorel {

// One row of the developer-tool catalog: the name shown for it and the
// folders (or files) it may cover. The paths are candidates; the developer
// scan drops those that do not exist or may not be offered.
struct DevCacheDefinition {
    std::string label;
    std::vector<std::filesystem::path> paths;

    bool operator==(const DevCacheDefinition&) const = default;
};

// The developer scanner. What it claims is decided by its catalog of
// developer-tool caches and downloads, which every call rebuilds from the
// current home folder (PlatformRoots::current()).
class DevScanner {
public:
    // The catalog in table order, then the Chromium user-data stores.
    static std::vector<DevCacheDefinition> globalCacheDefinitions();
    static std::vector<DevCacheDefinition> chromiumUserDataCacheDefinitions(const std::filesystem::path& home);

    // The rows whose folder names vary: Gradle daemon leftovers, JetBrains
    // product caches, Ruby gem download caches.
    static std::vector<std::filesystem::path> gradleLeftoverPaths(const std::filesystem::path& home);
    static std::vector<std::filesystem::path> jetBrainsCachePaths(const std::filesystem::path& home);
    static std::vector<std::filesystem::path> gemDownloadCachePaths(const std::filesystem::path& home);

    // Folders the developer scan owns as a whole although no row lists them.
    static std::vector<std::filesystem::path> claimedRoots(const std::filesystem::path& home);
    // The standardized paths of every catalog row and claimed root: the
    // junk scan never announces one of them, so no folder is offered twice.
    static std::set<std::string> claimedGlobalCachePaths();

    // The explanation key of a row's label; a label without an entry is its
    // own key.
    static const std::map<std::string, std::string, std::less<>>& toolExplanationKeys();

    // The verdict the developer scan gives a row with this label whose
    // override would be stored under `primaryPath`: that override wins, then
    // the explanation of the label's key (one for every Android NDK version,
    // each headed by its own version), else "Not Sure" under the label. An
    // "Xcode Archives" folder without an archive is safe to clean.
    static SafetyInfo automaticSafetyInfo(const std::string& label,
                                          const std::optional<std::filesystem::path>& primaryPath);
    // Whether a folder holds an ".xcarchive" folder at any depth, hidden
    // entries aside.
    static bool folderContainsXCArchive(const std::filesystem::path& folder);
};

}  // namespace vantorel
