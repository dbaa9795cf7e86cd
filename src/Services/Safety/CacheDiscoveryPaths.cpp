#include "Services/Safety/CacheDiscoveryPaths.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string_view>
#include <sys/stat.h>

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
// The folder stays open while the listing lives: status calls about what
// lies below it are looked up from there, not along its whole path again.
class Listing {
public:
    explicit Listing(fs::path folder) : folder_(std::move(folder)) {
        read(Descriptor(::open(folder_.c_str(), openFlags)));
    }

    // The entry `name` of a read folder, opened from it.
    Listing(const Listing& parent, const std::string& name) : folder_(parent.folder_ / name) {
        read(Descriptor(parent.directory_.valid() ? ::openat(parent.directory_.get(), name.c_str(), openFlags)
                                                  : ::open(folder_.c_str(), openFlags)));
    }

    // The entry `name` of a read folder, known to hold no subfolder, not
    // read: every question is answered by a status call, as for a folder
    // that cannot be listed, looked up from `parent`, which must outlive it.
    static Listing unread(const Listing& parent, const std::string& name) {
        Listing listing;
        listing.folder_ = parent.folder_ / name;
        if (parent.directory_.valid()) {
            listing.base_ = parent.directory_.get();
            listing.prefix_ = name + "/";
        }
        return listing;
    }

    const fs::path& folder() const { return folder_; }
    bool opened() const { return directory_.valid(); }

    // What `FileChecks::exists` answers for the entry.
    bool exists(std::string_view name) const {
        return answer(
            name, [](unsigned char) { return true; }, [](const struct stat&) { return true; });
    }

    // What `FileChecks::existsAsFolder` answers for the entry.
    bool existsAsFolder(std::string_view name) const {
        return answer(
            name, [](unsigned char type) { return type == DT_DIR; },
            [](const struct stat& status) { return S_ISDIR(status.st_mode); });
    }

    // What `FileChecks::existsAsFolder` answers for a path below the folder
    // (of several components), asked without the listing.
    bool existsAsFolderBelow(std::string_view relative) const {
        struct stat status {};
        return statusOf(relative, 0, status) && S_ISDIR(status.st_mode);
    }

    // What `FileChecks::exists` answers for a path below the folder.
    bool existsBelow(std::string_view relative) const {
        struct stat status {};
        return statusOf(relative, 0, status);
    }

    // The listing alone shows that the folder holds no entry of that name,
    // spelled so or otherwise: every question about it answers no, and none
    // needs the entry's path.
    bool surelyLacks(std::string_view name) const {
        return listed_ &&
               std::none_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; }) &&
               !mayBeSpelledOtherwise(name);
    }

    // The names of the visible subfolders by their own type (a link to a
    // folder is none), in listing order.
    std::vector<std::string> visibleSubfolderNames() const {
        std::vector<std::string> result;
        for (const auto& entry : entries_) {
            // A folder full of files is read for its few subfolders: only
            // entries the listing could not type cost a status call.
            if (entry.name.starts_with('.') || (entry.type != DT_DIR && entry.type != DT_UNKNOWN)) continue;
            struct stat status {};
            if (entry.type == DT_DIR || (statusOf(entry.name, AT_SYMLINK_NOFOLLOW, status) && S_ISDIR(status.st_mode)))
                result.push_back(entry.name);
        }
        return result;
    }

    // Whether the entry `name`, a folder, surely holds no subfolder, asked
    // from here.
    bool surelyHoldsNoSubfolder(const std::string& name) const {
        const int base = lookupBase();
        if (base == AT_FDCWD) return FileChecks::surelyHoldsNoSubfolder(folder_ / name);
        return FileChecks::surelyHoldsNoSubfolder(base, (prefix_ + name).c_str(), folder_ / name);
    }

private:
    static constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

    Listing() = default;

    void read(Descriptor directory) {
        directory_ = std::move(directory);
        if (!directory_.valid()) return;
        // A listing cut short still gives its subfolders, but answers no
        // question about a name it may have missed.
        listed_ = FileChecks::readEntries(directory_.get(), [&](std::string_view name, unsigned char type) {
            entries_.push_back({std::string(name), type});
        });
    }

    struct Entry {
        std::string name;
        unsigned char type;
    };

    // The open folder lookups start from: this one, the folder it lies in,
    // or none (AT_FDCWD, with the whole path).
    int lookupBase() const { return directory_.valid() ? directory_.get() : base_; }

    // The status of `relative` below the folder (`fstatat` flags).
    bool statusOf(std::string_view relative, int flags, struct stat& status) const {
        const int base = lookupBase();
        const auto path = base == AT_FDCWD ? (folder_ / relative).native() : prefix_ + std::string(relative);
        return ::fstatat(base, path.c_str(), &status, flags) == 0;
    }

    template <typename ByType, typename ByStatus>
    bool answer(std::string_view name, const ByType& byType, const ByStatus& byStatus) const {
        const auto byStatusCall = [&] {
            struct stat status {};
            return statusOf(name, 0, status) && byStatus(status);
        };
        if (!listed_) return byStatusCall();
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; });
        if (found == entries_.end()) return mayBeSpelledOtherwise(name) && byStatusCall();
        if (found->type == DT_LNK || found->type == DT_UNKNOWN) return byStatusCall();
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
    Descriptor directory_;
    // Where an unread folder's questions are looked up from: the open folder
    // it lies in, with its name and a slash before every relative path.
    int base_ = AT_FDCWD;
    std::string prefix_;
    bool listed_ = false;
    std::vector<Entry> entries_;
};

std::vector<fs::path> visibleSubfolders(const fs::path& folder) {
    const Listing listing(folder);
    std::vector<fs::path> result;
    for (const auto& name : listing.visibleSubfolderNames()) result.push_back(folder / name);
    return result;
}

// Whether a folder holds a marker, each asked by `exists` with its name and
// counted only when its path is readable under `access`.
template <typename Exists>
bool holdsChromiumMarker(const fs::path& folder, ScanAccess access, const Exists& exists) {
    for (const auto& marker : chromiumDataFolderMarkers())
        if (isReadable(folder / marker, access) && exists(marker)) return true;
    return false;
}

// The same as `isChromiumDataFolder` over a listing of the folder.
bool isChromiumDataFolder(const Listing& folder, ScanAccess access) {
    return holdsChromiumMarker(folder.folder(), access, [&](const std::string& marker) {
        return !folder.surelyLacks(marker) && folder.exists(marker);
    });
}

// The same for the folder at `relative` below a listed folder.
bool isChromiumDataFolderBelow(const Listing& listed, const std::string& relative, ScanAccess access) {
    return holdsChromiumMarker(listed.folder() / relative, access,
                               [&](const std::string& marker) { return listed.existsBelow(relative + "/" + marker); });
}

// Whether a folder holds a real HTTP cache, each entry asked by name.
template <typename ExistsAsFolder, typename Exists>
bool hasHTTPCacheLayout(const ExistsAsFolder& existsAsFolder, const Exists& exists) {
    if (existsAsFolder("Cache_Data")) return true;
    return exists("index") && exists("data_0");
}

// A folder named as one of `names`; "Cache" only with a real HTTP cache,
// which `hasCacheLayout` tells.
template <typename HasCacheLayout>
bool qualifiesAsCacheFolder(const std::string& name, const NameSet& names, const HasCacheLayout& hasCacheLayout) {
    return names.contains(name) && (name != "Cache" || hasCacheLayout());
}

bool qualifiesAsCacheFolder(const fs::path& folder, const NameSet& names) {
    return qualifiesAsCacheFolder(folder.filename().string(), names,
                                  [&] { return hasChromiumHTTPCacheLayout(folder); });
}

// The working state of one finder call.
class Collector {
public:
    explicit Collector(ScanAccess access) : access_(access) {}

    void appendIfExists(const fs::path& url, const NameSet* cacheNames) {
        append(
            url, [&] { return FileChecks::existsAsFolder(url); },
            [&] { return !cacheNames || qualifiesAsCacheFolder(url, *cacheNames); });
    }

    // The same for an entry of a listed folder. Most names asked for are
    // missing from the folder: they cost no path.
    void appendIfExists(const Listing& folder, const std::string& name, const NameSet* cacheNames) {
        if (folder.surelyLacks(name)) return;
        const auto below = [&](const char* entry) { return name + "/" + entry; };
        append(
            folder.folder() / name, [&] { return folder.existsAsFolder(name); },
            [&] {
                return !cacheNames || qualifiesAsCacheFolder(name, *cacheNames, [&] {
                    return hasHTTPCacheLayout(
                        [&](const char* entry) { return folder.existsAsFolderBelow(below(entry)); },
                        [&](const char* entry) { return folder.existsBelow(below(entry)); });
                });
            });
    }

    std::vector<fs::path>& result() { return result_; }

private:
    template <typename IsFolder, typename Qualifies>
    void append(const fs::path& url, const IsFolder& isFolder, const Qualifies& qualifies) {
        if (!isReadable(url, access_)) return;
        auto standardized = standardizedPath(url);
        if (seen_.contains(standardized)) return;
        if (!isFolder()) return;
        if (!qualifies()) return;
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
        auto names = folder.visibleSubfolderNames();
        std::erase_if(names, [&](const std::string& name) { return !isReadable(folder.folder() / name, access); });
        return names;
    };
    std::vector<fs::path> result;
    // The level-two folders, by their paths below the root: they are asked
    // about after every level-one folder, and from the root, so no level-one
    // folder stays open meanwhile.
    std::vector<std::string> levelTwo;
    // A level-one folder is read only for its subfolders and two markers: one
    // that surely holds no subfolder (a cache of thousands of files, most
    // often) is asked about its markers alone.
    for (const auto& name : readableSubfolders(root)) {
        const auto folder = root.surelyHoldsNoSubfolder(name) ? Listing::unread(root, name) : Listing(root, name);
        if (isChromiumDataFolder(folder, access)) result.push_back(folder.folder());
        for (const auto& sub : readableSubfolders(folder)) levelTwo.push_back(name + "/" + sub);
    }
    for (const auto& relative : levelTwo)
        if (isChromiumDataFolderBelow(root, relative, access)) result.push_back(root.folder() / relative);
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
    return holdsChromiumMarker(folder, access,
                               [&](const std::string& marker) { return FileChecks::exists(folder / marker); });
}

bool hasChromiumHTTPCacheLayout(const fs::path& folder) {
    return hasHTTPCacheLayout([&](const char* entry) { return FileChecks::existsAsFolder(folder / entry); },
                              [&](const char* entry) { return FileChecks::exists(folder / entry); });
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
    if (!isReadable(appRoot, access)) return {};
    // The app folder is listed once; its candidates are looked up there. One
    // that opens surely exists.
    const Listing root(appRoot);
    if (!root.opened() && !FileChecks::exists(appRoot)) return {};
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
