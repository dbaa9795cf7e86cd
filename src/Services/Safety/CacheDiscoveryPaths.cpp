#include "Services/Safety/CacheDiscoveryPaths.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <functional>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CacheDiscoveryPaths {
namespace {

namespace fs = std::filesystem;

bool isReadable(const fs::path& url, ScanAccess access) {
    return ProtectedLocations::isReadable(url, access, PlatformRoots::current().home);
}

using FileChecks::isRealFolder;

// Visible subfolders of `folder` by their own type, in listing order; a
// listing error gives what was listed before it (nothing, usually). The
// listing's own entry type answers where the file system gives one, so the
// files of a folder cost no status call each.
std::vector<fs::path> visibleSubfolders(const fs::path& folder) {
    std::vector<fs::path> result;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return result;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] == '.') continue;
        auto path = folder / entry->d_name;
        const bool isFolder = entry->d_type == DT_UNKNOWN ? isRealFolder(path) : entry->d_type == DT_DIR;
        if (isFolder) result.push_back(std::move(path));
    }
    return result;
}

bool qualifiesAsCacheFolder(const fs::path& folder, const NameSet& names) {
    const auto name = folder.filename().string();
    if (!names.contains(name)) return false;
    return name != "Cache" || hasChromiumHTTPCacheLayout(folder);
}

// The working state of one finder call.
class Collector {
public:
    explicit Collector(ScanAccess access) : access_(access) {}

    void appendIfExists(const fs::path& url, const NameSet* cacheNames) {
        if (!isReadable(url, access_)) return;
        auto standardized = standardizedPath(url);
        if (seen_.contains(standardized)) return;
        if (!FileChecks::existsAsFolder(url)) return;
        if (cacheNames && !qualifiesAsCacheFolder(url, *cacheNames)) return;
        seen_.insert(standardized);
        result_.emplace_back(std::move(standardized));
    }

    std::vector<fs::path>& result() { return result_; }

private:
    ScanAccess access_;
    std::set<std::string> seen_;
    std::vector<fs::path> result_;
};

void appendDirectCaches(const fs::path& folder, Collector& collector) {
    for (const auto& name : applicationSupportDirectCacheNames())
        collector.appendIfExists(folder / name, &applicationSupportDirectCacheNames());
}

}  // namespace

const std::vector<std::string>& chromiumDataFolderMarkers() {
    static const std::vector<std::string> markers{"Local State", "Network Persistent State"};
    return markers;
}

const NameSet& applicationSupportDirectCacheNames() {
    static const NameSet names{
        "Cache",           "Code Cache",        "GPUCache",          "ShaderCache", "GrShaderCache",      "DawnCache",
        "DawnWebGPUCache", "DawnGraphiteCache", "GraphiteDawnCache", "CachedData",  "component_crx_cache"};
    return names;
}

const NameSet& chromiumProfileCacheNames() {
    static const NameSet names{"GPUCache",  "ShaderCache",     "Code Cache",        "Cache",
                               "DawnCache", "DawnWebGPUCache", "DawnGraphiteCache", "GraphiteDawnCache"};
    return names;
}

const std::vector<std::string>& applicationSupportRelativeCachePaths(bool linuxLayout) {
    return ProgramLocations::chromiumCrashReportFolders(linuxLayout);
}

bool isChromiumDataFolder(const fs::path& folder, ScanAccess access) {
    for (const auto& marker : chromiumDataFolderMarkers()) {
        const auto candidate = folder / marker;
        if (!isReadable(candidate, access)) continue;
        if (FileChecks::exists(candidate)) return true;
    }
    return false;
}

bool hasChromiumHTTPCacheLayout(const fs::path& folder) {
    if (FileChecks::existsAsFolder(folder / "Cache_Data")) return true;
    if (FileChecks::exists(folder / "index")) return FileChecks::exists(folder / "data_0");
    return false;
}

std::vector<fs::path> chromiumUserDataCacheURLs(const fs::path& userData, ScanAccess access) {
    if (!isReadable(userData, access) || !FileChecks::exists(userData) || !isChromiumDataFolder(userData, access))
        return {};
    Collector collector(access);
    appendDirectCaches(userData, collector);
    for (const auto& profile : visibleSubfolders(userData))
        for (const auto& name : chromiumProfileCacheNames())
            collector.appendIfExists(profile / name, &chromiumProfileCacheNames());
    auto& result = collector.result();
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return std::move(result);
}

std::vector<fs::path> nestedChromiumStorageFolders(const fs::path& root, ScanAccess access) {
    auto subfolders = [access](const fs::path& folder) {
        std::vector<fs::path> readable;
        for (auto& sub : visibleSubfolders(folder))
            if (isReadable(sub, access)) readable.push_back(std::move(sub));
        return readable;
    };
    std::vector<fs::path> result;
    const auto levelOne = subfolders(root);
    for (const auto& folder : levelOne)
        if (isChromiumDataFolder(folder, access)) result.push_back(folder);
    for (const auto& parent : levelOne)
        for (const auto& folder : subfolders(parent))
            if (isChromiumDataFolder(folder, access)) result.push_back(folder);
    return result;
}

std::vector<fs::path> applicationSupportCacheURLs(const fs::path& appRoot, ScanAccess access, bool linuxLayout) {
    if (!isReadable(appRoot, access) || !FileChecks::exists(appRoot)) return {};
    Collector collector(access);
    if (isChromiumDataFolder(appRoot, access)) appendDirectCaches(appRoot, collector);
    for (const auto& relative : applicationSupportRelativeCachePaths(linuxLayout))
        collector.appendIfExists(appRoot / relative, nullptr);
    for (const auto& cache : chromiumUserDataCacheURLs(appRoot / "User Data", access))
        collector.appendIfExists(cache, nullptr);
    for (const auto& folder : nestedChromiumStorageFolders(appRoot, access)) appendDirectCaches(folder, collector);
    return std::move(collector.result());
}

bool isChromiumUserDataCachePath(const std::vector<std::string>& components, const fs::path& userData) {
    if (components.size() != 1 && components.size() != 2) return false;
    if (!isChromiumDataFolder(userData, ScanAccess::full)) return false;
    fs::path candidate = userData / components[0];
    if (components.size() == 1) return qualifiesAsCacheFolder(candidate, applicationSupportDirectCacheNames());
    return qualifiesAsCacheFolder(candidate / components[1], chromiumProfileCacheNames());
}

bool isNestedChromiumStorageCachePath(const std::vector<std::string>& components, const fs::path& appRoot) {
    if (components.size() != 2 && components.size() != 3) return false;
    fs::path base = appRoot;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        base /= components[i];
        if (components[i].starts_with(".") || !isRealFolder(base)) return false;
    }
    if (!isChromiumDataFolder(base, ScanAccess::full)) return false;
    return qualifiesAsCacheFolder(base / components.back(), applicationSupportDirectCacheNames());
}

bool isApplicationSupportCachePath(const std::vector<std::string>& components, const fs::path& appRoot,
                                   bool linuxLayout) {
    std::string joinedPath;
    for (const auto& component : components) joinedPath += (joinedPath.empty() ? "" : "/") + component;
    const auto& relative = applicationSupportRelativeCachePaths(linuxLayout);
    if (std::find(relative.begin(), relative.end(), joinedPath) != relative.end()) return true;
    if (components.empty()) return false;
    if (components.size() == 1) {
        if (!isChromiumDataFolder(appRoot, ScanAccess::full)) return false;
        return qualifiesAsCacheFolder(appRoot / components[0], applicationSupportDirectCacheNames());
    }
    if (components.front() == "User Data" &&
        isChromiumUserDataCachePath({components.begin() + 1, components.end()}, appRoot / "User Data"))
        return true;
    return isNestedChromiumStorageCachePath(components, appRoot);
}

}  // namespace vantorel::CacheDiscoveryPaths
