#include "Platform/AppBundleReach.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/AppBundles.h"
#include "Platform/AsciiCase.h"

namespace vantorel::AppBundleReach {
namespace {

namespace fs = std::filesystem;

// Apps are found at most this many folders below a root; deeper trees are
// not searched, which bounds a walk of a deep drive.
constexpr int deepestDescendedFolder = 31;
constexpr int deepestBundle = 32;

std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

struct Entry {
    std::string name;
    unsigned char type;
};

// The visible entries of an open folder, in name order.
std::vector<Entry> visibleEntries(DIR* folder) {
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(folder)) {
        if (item->d_name[0] == '.') continue;
        entries.push_back({item->d_name, item->d_type});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// A real folder (not a link) by the listing's type, asking the file system
// only when the listing did not say.
bool isRealFolder(int parent, const Entry& entry) {
    if (entry.type == DT_DIR) return true;
    if (entry.type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(parent, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Takes ownership of `descriptor`.
void walk(int descriptor, const fs::path& folder, int depth, const SkipRule& skipsFolder,
          std::vector<fs::path>& result) {
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return;
    }
    const auto entries = visibleEntries(listing);
    for (const auto& entry : entries) {
        if (hasAppExtension(entry.name)) {
            result.push_back(folder / entry.name);
            continue;
        }
        if (depth > deepestDescendedFolder || isBundleFolderName(entry.name)) continue;
        if (!isRealFolder(::dirfd(listing), entry)) continue;
        const fs::path child = folder / entry.name;
        if (skipsFolder && skipsFolder(child)) continue;
        // Opened relative to the listed folder and without following a
        // link, so a folder swapped for a link mid-walk is not entered.
        const int next =
            ::openat(::dirfd(listing), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) walk(next, child, depth + 1, skipsFolder, result);
    }
    ::closedir(listing);
}

std::vector<std::string> componentsOf(std::string_view rest) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        const auto end = rest.find('/', start);
        const auto part = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

const std::set<std::string, std::less<>>& bundleFolderExtensions() {
    static const std::set<std::string, std::less<>> extensions{
        "app",  "appex",    "bundle", "framework",   "plugin",     "xpc",       "kext", "pkg",
        "mpkg", "prefpane", "saver",  "qlgenerator", "mdimporter", "component", "wdgt", "systemextension"};
    return extensions;
}

bool isBundleFolderName(std::string_view name) {
    const auto extension = extensionOf(name);
    if (extension.empty()) return false;
    return bundleFolderExtensions().count(lowercased(extension)) > 0;
}

bool hasAppExtension(std::string_view name) {
    return extensionOf(name) == "app";
}

std::optional<std::vector<fs::path>> appBundleURLs(const fs::path& root, const SkipRule& skipsFolder) {
    const int descriptor = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::vector<fs::path> result;
    walk(descriptor, root, 0, skipsFolder, result);
    return result;
}

std::optional<int> folderDepth(const std::string& path, const std::vector<std::string>& roots,
                               const SkipRule& skipsFolder) {
    if (!hasAppExtension(fs::path(path).filename().string())) return std::nullopt;
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const std::string& candidate) {
        return path.size() > candidate.size() + 1 && path.compare(0, candidate.size(), candidate) == 0 &&
               path[candidate.size()] == '/';
    });
    if (root == roots.end()) return std::nullopt;
    auto folders = componentsOf(std::string_view(path).substr(root->size() + 1));
    if (folders.empty()) return std::nullopt;
    folders.pop_back();
    const int depth = static_cast<int>(folders.size());
    if (depth > deepestBundle) return std::nullopt;
    std::string folder = *root;
    for (const auto& component : folders) {
        folder += "/" + component;
        if (component.front() == '.' || isBundleFolderName(component)) return std::nullopt;
        // A folder whose values cannot be read passes: the walk would have
        // tried to list it.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return std::nullopt;
        if (skipsFolder && skipsFolder(fs::path(folder))) return std::nullopt;
    }
    return depth;
}

nlohmann::json readInfoPlist(const fs::path& bundle) {
    auto info = AppBundles::readPropertyList(bundle / "Contents" / "Info.plist");
    if (!info || !info->is_object()) return nlohmann::json::object();
    return std::move(*info);
}

std::optional<std::string> bundleIDIn(const nlohmann::json& info) {
    if (!info.is_object()) return std::nullopt;
    const auto found = info.find("CFBundleIdentifier");
    if (found == info.end() || !found->is_string()) return std::nullopt;
    auto identifier = found->get<std::string>();
    if (identifier.empty()) return std::nullopt;
    return identifier;
}

std::optional<std::string> bundleID(const fs::path& bundle) {
    for (const char* relative : {"Contents/Info.plist", "WrappedBundle/Info.plist", "Info.plist"}) {
        const auto info = AppBundles::readPropertyList(bundle / relative);
        if (!info) continue;
        if (auto identifier = bundleIDIn(*info)) return identifier;
    }
    return std::nullopt;
}

}  // namespace vantorel::AppBundleReach
