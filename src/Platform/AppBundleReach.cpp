#include "Platform/AppBundleReach.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Platform/AppBundles.h"
#include "Platform/AsciiCase.h"
#include "Platform/Descriptor.h"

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

// Every entry of an open folder but "." and "..", hidden ones too, in
// listing order; empty when it cannot be read.
struct Listing {
    std::vector<Entry> entries;
    bool hasNonAsciiName = false;
};

Listing listingOf(int descriptor) {
    // On the heap, made on a thread's first walk, and reused for every folder.
    thread_local const auto buffer = std::make_unique_for_overwrite<std::array<char, 32 * 1024>>();
    Listing listing;
    for (;;) {
        const auto length = ::getdents64(descriptor, buffer->data(), buffer->size());
        if (length <= 0) return listing;
        for (long offset = 0; offset < length;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer->data() + offset);
            offset += item->d_reclen;
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") continue;
            listing.hasNonAsciiName =
                listing.hasNonAsciiName || std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
            listing.entries.push_back({std::string(name), item->d_type});
        }
    }
}

// Whether the listed folder holds `name`. A name the listing lacks is not
// there, unless letter case may hide it (a case-blind file system matches
// other spellings, non-ASCII ones too): what may be there is asked of the
// file system, through the open folder.
bool holds(int descriptor, const Listing& listing, const std::string& name, bool followLinks) {
    const bool maybeListed = listing.hasNonAsciiName || name.find('/') != std::string::npos ||
                             std::any_of(listing.entries.begin(), listing.entries.end(),
                                         [&](const Entry& entry) { return equalIgnoringCase(entry.name, name); });
    if (!maybeListed) return false;
    struct stat info {};
    return ::fstatat(descriptor, name.c_str(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// The visible entries of a listing, in name order.
std::vector<const Entry*> visibleEntries(const Listing& listing) {
    std::vector<const Entry*> entries;
    for (const auto& entry : listing.entries)
        if (entry.name[0] != '.') entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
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

// Each folder is opened through its parent and listed once: the skip rule
// is answered from that listing, which the walk then goes on with.
void walk(const Descriptor& folder, const fs::path& path, const Listing& listing, int depth,
          const SkipRule& skipsFolder, std::vector<fs::path>& result) {
    for (const auto* entry : visibleEntries(listing)) {
        if (hasAppExtension(entry->name)) {
            result.push_back(path / entry->name);
            continue;
        }
        if (depth > deepestDescendedFolder || isBundleFolderName(entry->name)) continue;
        if (!isRealFolder(folder.get(), *entry)) continue;
        // Opened relative to the listed folder and without following a
        // link, so a folder swapped for a link mid-walk is not entered.
        const Descriptor next(
            ::openat(folder.get(), entry->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) continue;
        const fs::path child = path / entry->name;
        const auto childListing = listingOf(next.get());
        if (skipsFolder && skipsFolder(child, [&](const std::string& name, bool followLinks) {
                return holds(next.get(), childListing, name, followLinks);
            }))
            continue;
        walk(next, child, childListing, depth + 1, skipsFolder, result);
    }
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
    const Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return std::nullopt;
    std::vector<fs::path> result;
    walk(folder, root, listingOf(folder.get()), 0, skipsFolder, result);
    return result;
}

EntryTest entriesByPath(const fs::path& folder) {
    return [folder](const std::string& name, bool followLinks) {
        const auto path = folder / name;
        struct stat info {};
        return (followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
    };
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
        if (skipsFolder && skipsFolder(fs::path(folder), entriesByPath(folder))) return std::nullopt;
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
