#include "Services/Safety/CacheDiscoveryPaths.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string_view>

#include "Platform/Descriptor.h"
#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CacheDiscoveryPaths {
namespace {

namespace fs = std::filesystem;

bool isReadable(const fs::path& url, ScanAccess access) {
    return ProtectedLocations::isReadable(url, access, PlatformRoots::current().home);
}

using FileChecks::isRealFolder;

// One reading of a folder's entries with the types the listing gives them.
// A folder's candidates are looked up here instead of asking for the status
// of each: an app folder is asked about two dozen names, and holds a few.
// Only an entry the listing cannot type (a link, or a file system that gives
// no types) costs a status call, so every answer is the one that call would
// give. A folder that cannot be listed whole answers every question by a
// status call, as a folder one may enter but not read still has entries.
class Listing {
public:
    explicit Listing(fs::path folder) : folder_(std::move(folder)) {
        const Descriptor directory(::open(folder_.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
        if (!directory.valid()) return;
        // A listing cut short still gives its subfolders, but answers no
        // question about a name it may have missed.
        listed_ = FileChecks::readEntries(directory.get(), [&](std::string_view name, unsigned char type) {
            entries_.push_back({std::string(name), type});
        });
    }

    // A folder known to hold no subfolder, not read: every question is
    // answered by a status call, as for a folder that cannot be listed.
    static Listing unread(fs::path folder) {
        Listing listing;
        listing.folder_ = std::move(folder);
        return listing;
    }

    const fs::path& folder() const { return folder_; }

    // What `FileChecks::exists` answers for the entry.
    bool exists(std::string_view name) const {
        return answer(
            name, [](unsigned char) { return true; }, [](const fs::path& path) { return FileChecks::exists(path); });
    }

    // What `FileChecks::existsAsFolder` answers for the entry.
    bool existsAsFolder(std::string_view name) const {
        return answer(
            name, [](unsigned char type) { return type == DT_DIR; },
            [](const fs::path& path) { return FileChecks::existsAsFolder(path); });
    }

    // The listing alone shows that the folder holds no entry of that name,
    // spelled so or otherwise: every question about it answers no, and none
    // needs the entry's path.
    bool surelyLacks(std::string_view name) const {
        return listed_ &&
               std::none_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; }) &&
               !mayBeSpelledOtherwise(name);
    }

    // Visible subfolders by their own type (a link to a folder is none), in
    // listing order.
    std::vector<fs::path> visibleSubfolders() const {
        std::vector<fs::path> result;
        for (const auto& entry : entries_) {
            // A folder full of files is read for its few subfolders: only
            // they, and entries the listing could not type, get a path.
            if (entry.name.starts_with('.') || (entry.type != DT_DIR && entry.type != DT_UNKNOWN)) continue;
            auto path = folder_ / entry.name;
            if (entry.type == DT_DIR || isRealFolder(path)) result.push_back(std::move(path));
        }
        return result;
    }

private:
    Listing() = default;

    struct Entry {
        std::string name;
        unsigned char type;
    };

    template <typename ByType, typename ByStatus>
    bool answer(std::string_view name, const ByType& byType, const ByStatus& byStatus) const {
        if (!listed_) return byStatus(folder_ / name);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; });
        if (found == entries_.end()) return mayBeSpelledOtherwise(name) && byStatus(folder_ / name);
        if (found->type == DT_LNK || found->type == DT_UNKNOWN) return byStatus(folder_ / name);
        return byType(found->type);
    }

    // On a file system that ignores letter case the status call finds an
    // entry spelled otherwise; so does it here, for an entry that matches
    // but for ASCII case, or whose name carries other letters than ASCII.
    bool mayBeSpelledOtherwise(std::string_view name) const {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return equalIgnoringCase(entry.name, name) ||
                   std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return (c & 0x80) != 0; });
        });
    }

    fs::path folder_;
    bool listed_ = false;
    std::vector<Entry> entries_;
};

std::vector<fs::path> visibleSubfolders(const fs::path& folder) {
    return Listing(folder).visibleSubfolders();
}

// The same as `isChromiumDataFolder` over a listing of the folder.
bool isChromiumDataFolder(const Listing& folder, ScanAccess access) {
    for (const auto& marker : chromiumDataFolderMarkers()) {
        if (folder.surelyLacks(marker) || !isReadable(folder.folder() / marker, access)) continue;
        if (folder.exists(marker)) return true;
    }
    return false;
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
        append(url, cacheNames, [&] { return FileChecks::existsAsFolder(url); });
    }

    // The same for an entry of a listed folder. Most names asked for are
    // missing from the folder: they cost no path.
    void appendIfExists(const Listing& folder, const std::string& name, const NameSet* cacheNames) {
        if (folder.surelyLacks(name)) return;
        append(folder.folder() / name, cacheNames, [&] { return folder.existsAsFolder(name); });
    }

    std::vector<fs::path>& result() { return result_; }

private:
    template <typename IsFolder>
    void append(const fs::path& url, const NameSet* cacheNames, const IsFolder& isFolder) {
        if (!isReadable(url, access_)) return;
        auto standardized = standardizedPath(url);
        if (seen_.contains(standardized)) return;
        if (!isFolder()) return;
        if (cacheNames && !qualifiesAsCacheFolder(url, *cacheNames)) return;
        seen_.insert(standardized);
        result_.emplace_back(std::move(standardized));
    }

    ScanAccess access_;
    std::set<std::string> seen_;
    std::vector<fs::path> result_;
};

void appendDirectCaches(const fs::path& folder, Collector& collector) {
    for (const auto& name : applicationSupportDirectCacheNames())
        collector.appendIfExists(folder / name, &applicationSupportDirectCacheNames());
}

void appendDirectCaches(const Listing& folder, Collector& collector) {
    for (const auto& name : applicationSupportDirectCacheNames())
        collector.appendIfExists(folder, name, &applicationSupportDirectCacheNames());
}

// Chromium data folders one or two levels below the listed root, level one
// first; each level-one folder is listed once, for its marker and its
// subfolders.
std::vector<fs::path> nestedChromiumStorageFolders(const Listing& root, ScanAccess access) {
    const auto readableSubfolders = [access](const Listing& folder) {
        std::vector<fs::path> readable;
        for (auto& sub : folder.visibleSubfolders())
            if (isReadable(sub, access)) readable.push_back(std::move(sub));
        return readable;
    };
    std::vector<fs::path> result;
    std::vector<Listing> levelOne;
    // A level-one folder is read only for its subfolders and two markers: one
    // that surely holds no subfolder (a cache of thousands of files, most
    // often) is asked about its markers alone.
    for (auto& folder : readableSubfolders(root)) {
        if (FileChecks::surelyHoldsNoSubfolder(folder))
            levelOne.push_back(Listing::unread(std::move(folder)));
        else
            levelOne.emplace_back(std::move(folder));
    }
    for (const auto& folder : levelOne)
        if (isChromiumDataFolder(folder, access)) result.push_back(folder.folder());
    for (const auto& parent : levelOne)
        for (const auto& folder : readableSubfolders(parent))
            if (CacheDiscoveryPaths::isChromiumDataFolder(folder, access)) result.push_back(folder);
    return result;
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
    return nestedChromiumStorageFolders(Listing(root), access);
}

std::vector<fs::path> applicationSupportCacheURLs(const fs::path& appRoot, ScanAccess access, bool linuxLayout) {
    if (!isReadable(appRoot, access) || !FileChecks::exists(appRoot)) return {};
    // The app folder is listed once; its candidates are looked up there.
    const Listing root(appRoot);
    Collector collector(access);
    if (isChromiumDataFolder(root, access)) appendDirectCaches(root, collector);
    for (const auto& relative : applicationSupportRelativeCachePaths(linuxLayout)) {
        // A path whose first folder the app folder lacks needs no status call.
        const auto first = std::string_view(relative).substr(0, relative.find('/'));
        if (root.exists(first)) collector.appendIfExists(appRoot / relative, nullptr);
    }
    if (root.exists("User Data"))
        for (const auto& cache : chromiumUserDataCacheURLs(appRoot / "User Data", access))
            collector.appendIfExists(cache, nullptr);
    for (const auto& folder : nestedChromiumStorageFolders(root, access)) appendDirectCaches(folder, collector);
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
