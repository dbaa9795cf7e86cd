/*
 * Works out which folders are searched for apps and keeps the user's own additions in a JSON file.
 * The root list grows in stages, built-in folders, then drives, then saved folders, and each saved
 * folder has to pass the refusal rules against the roots gathered before it. Adding a folder runs
 * the same rules first and only then rewrites the file. Paths are compared as text, so both sides
 * must be standardized first. Results are not cached: the mount table, the folders and the file
 * are read again on each call.
 */
#include "Services/Apps/AppFolders.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Platform/PlatformRoots.h"
#include "Platform/Volumes.h"
#include "Utilities/AppSupportFolder.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::AppFolders {
namespace {

namespace fs = std::filesystem;

// Follows links, so a link whose target is gone counts as absent, as does a path that cannot be
// reached.
bool existsAt(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder that is not reached through a link at its own name.
bool isRealFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// "/" holds every other path; no path is inside itself.
bool isInside(const std::string& path, const std::string& root) {
    if (root == "/") return path != "/";
    // The slash test keeps siblings apart: "/a/bc" starts with "/a/b", but the character after the
    // prefix is "c", so it is not inside. The root must come without a trailing slash.
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool holdsWholeDisk(const fs::path& folder, const std::vector<std::string>& markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](const std::string& marker) { return existsAt(folder / marker); });
}

// A mount point anywhere: listed in the mount table, or on another device
// than its parent folder.
bool isVolume(const std::string& path) {
    // The table is asked first because a bind mount within one file system shares its parent's
    // device number, which the comparison below cannot tell apart.
    if (const auto mounts = Volumes::current()) {
        for (const auto& mount : *mounts)
            if (mount.point == path) return true;
    }
    struct stat item {
    }, parent{};
    if (::stat(path.c_str(), &item) != 0 || ::stat(parentPath(path).c_str(), &parent) != 0) return false;
    return item.st_dev != parent.st_dev;
}

std::vector<std::string> componentsBelow(const std::string& path, const std::string& base) {
    std::vector<std::string> parts;
    // The path must lie inside the base, or substr would throw. The extra 1 drops the slash:
    // "/home/u/Tools/Apps" below "/home/u" gives "Tools" and "Apps".
    for (const auto& part : fs::path(path.substr(base.size() + 1))) {
        const auto text = part.string();
        if (!text.empty()) parts.push_back(text);
    }
    return parts;
}

// Names of mounted local writable drives directly in the drives folder, in
// mount-table order; none when there is no mount table to read.
std::optional<std::vector<std::string>> localWritableMountNames(const std::string& volumes) {
    const auto mounts = Volumes::current();
    // No table is kept apart from an empty list: the first makes driveRoots fall back on the
    // folder's entries, the second means no drive qualifies.
    if (!mounts) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& mount : *mounts)
        if (!mount.readOnly && Volumes::isLocalFileSystemType(mount.type) && parentPath(mount.point) == volumes)
            names.push_back(lastComponent(mount.point));
    return names;
}

std::vector<std::string> folderEntryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error-code forms keep an unreadable folder from throwing; the loop ends at the first
    // error and the names read so far are returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool save(const std::vector<PickedFolder>& folders, const fs::path& handoffRoot) {
    nlohmann::json list = nlohmann::json::array();
    // The keys and their string values must match what pickedFolders expects, since one item it
    // cannot decode empties the whole list.
    for (const auto& folder : folders)
        list.push_back({{"dateAdded", isoDateString(folder.dateAdded)}, {"path", folder.path}});
    return AtomicFile::write(pickedFoldersFile(handoffRoot), list.dump(2) + "\n");
}

}  // namespace

Places Places::live() {
    return live(PlatformRoots::current().home);
}

Places Places::live(const fs::path& home) {
    return {home, PlatformRoots::current().volumes, AppSupportFolder::handoffRoot()};
}

// Matched by exact case, which is why both "build" and "Build" are listed.
const std::vector<std::string>& buildOutputNames() {
    static const std::vector<std::string> names{"build", "Build", "Products",     "DerivedData", "target",
                                                "out",   "dist",  "node_modules", "Pods",        "Carthage"};
    return names;
}

const std::vector<std::string>& driveMarkers() {
    static const std::vector<std::string> markers{"System", "Users", "Backups.backupdb"};
    return markers;
}

const std::vector<std::string>& pickedMarkers() {
    static const std::vector<std::string> markers{"System", "Users", "Backups.backupdb", "Library"};
    return markers;
}

std::vector<fs::path> builtInRoots(const fs::path& home) {
    return {PlatformRoots::current().applications, home / "Applications"};
}

std::vector<fs::path> roots(const Places& places) {
    auto result = builtInRoots(places.home);
    for (auto& drive : driveRoots(places.volumes)) result.push_back(std::move(drive));
    for (const auto& picked : pickedFolders(places.handoffRoot)) {
        const fs::path url(picked.path);
        if (!existsAt(url)) continue;
        // The result so far includes earlier saved folders, so the first of two overlapping ones
        // wins. With "Tools" saved before "Tools/Apps" the second is already included; the other
        // way round it holds another folder. The file is left alone, so a folder on an unplugged
        // drive returns once the drive is mounted again.
        if (!refusal(url, places.home, result, places.volumes)) result.push_back(url);
    }
    return result;
}

std::vector<fs::path> driveRoots(const fs::path& volumes, const LocalDiskTest& isLocalDisk) {
    const std::string volumesPath = standardizedPath(volumes);
    auto names = localWritableMountNames(volumesPath).value_or(folderEntryNames(volumes));
    // Neither the mount table nor a directory listing promises an order by name, and the order of
    // roots decides which overlapping folder wins.
    std::sort(names.begin(), names.end());
    std::vector<fs::path> result;
    for (const auto& name : names) {
        if (name.empty() || name.front() == '.') continue;
        const fs::path drive = fs::path(volumesPath) / name;
        if (!isRealFolder(drive)) continue;
        // An empty function tests false, so callers that pass no test get the real check.
        if (!(isLocalDisk ? isLocalDisk(drive) : isOnLocalDisk(drive))) continue;
        if (isReadOnly(drive) || holdsWholeDisk(drive, driveMarkers())) continue;
        const fs::path candidate = drive / "Applications";
        if (isRealFolder(candidate)) result.push_back(candidate);
    }
    return result;
}

std::optional<std::vector<fs::path>> appBundleURLs(const fs::path& root, const fs::path& home) {
    return AppBundleReach::appBundleURLs(root, skipRule(standardizedPath(root), home));
}

AppBundleReach::SkipRule skipRule(const std::string& root, const fs::path& home) {
    // Compared as text, so the root must already be standardized for a built-in one to be
    // recognised.
    for (const auto& builtIn : builtInRoots(home))
        if (root == standardizedPath(builtIn)) return {};
    return [](const fs::path& folder, const AppBundleReach::EntryTest& holds) { return walkSkips(folder, holds); };
}

bool walkSkips(const fs::path& folder) {
    return walkSkips(folder, AppBundleReach::entriesByPath(folder));
}

bool walkSkips(const fs::path& folder, const AppBundleReach::EntryTest& holds) {
    const auto& names = buildOutputNames();
    if (std::find(names.begin(), names.end(), folder.filename().native()) != names.end()) return true;
    // A ".git" of any kind, a link too, marks a checkout; a disk marker
    // counts only when it leads somewhere.
    if (holds(".git", false)) return true;
    const auto& markers = pickedMarkers();
    return std::any_of(markers.begin(), markers.end(), [&](const std::string& marker) { return holds(marker, true); });
}

std::optional<int> folderDepth(const std::string& path, const std::vector<std::string>& roots, const fs::path& home) {
    // An app that is itself one of the roots is not inside it, and an app below none of them gets
    // no depth.
    for (const auto& root : roots)
        if (isInside(path, root)) return AppBundleReach::folderDepth(path, {root}, skipRule(root, home));
    return std::nullopt;
}

// The first rule that fails decides the answer, so the order of the checks also decides which
// reason the user sees.
std::optional<Refusal> refusal(const fs::path& picked, const fs::path& home, const std::vector<fs::path>& otherRoots,
                               const fs::path& volumes, const LocalDiskTest& isLocalDisk) {
    const std::string p = standardizedPath(picked);
    const std::string h = standardizedPath(home);
    const std::string v = standardizedPath(volumes);
    if (!isFolder(p)) return Refusal::notAFolder;
    // Also refuses the folders above home: for "/home/u", both "/home" and "/".
    if (p == h || isInside(h, p)) return Refusal::tooBroad;
    const bool inHome = isInside(p, h);
    const bool onDrive = isInside(p, v);
    if (!inHome && !onDrive) return Refusal::outsideHomeAndDrives;
    // A folder directly in the drives folder is a whole drive, such as "/media/Disk" when drives
    // are mounted in "/media".
    if (onDrive && parentPath(p) == v) return Refusal::tooBroad;
    if (isVolume(p)) return Refusal::tooBroad;

    // Home wins when a folder lies in both places. Only names below the base are judged, so a dot
    // folder in the path to home itself does not count.
    const std::string base = inHome ? h : v;
    const auto components = componentsBelow(p, base);
    for (const auto& component : components) {
        if (component.front() == '.' || AppBundleReach::isBundleFolderName(component) ||
            equalIgnoringCase(component, "Library"))
            return Refusal::insideLibraryOrBundle;
    }
    // Collects each folder from just below the base down to the picked one: "/home/u/Tools", then
    // "/home/u/Tools/Apps".
    std::vector<fs::path> onTheWay;
    fs::path folder(base);
    for (const auto& component : components) onTheWay.push_back(folder /= component);
    // Each step is tested, not just the last, because a link midway leads somewhere other than the
    // path's text says.
    for (const auto& step : onTheWay)
        if (isLink(step)) return Refusal::throughLink;

    if (!(isLocalDisk ? isLocalDisk(picked) : isOnLocalDisk(picked)) || isReadOnly(picked))
        return Refusal::notOnWritableLocalDisk;
    for (size_t k = 0; k < onTheWay.size(); ++k) {
        // On a drive the first step is the drive itself, where a top-level "Library" is allowed.
        // Deeper steps, and all steps in home, use the wider list.
        const auto& markers = (k == 0 && !inHome) ? driveMarkers() : pickedMarkers();
        if (holdsWholeDisk(onTheWay[k], markers)) return Refusal::holdsWholeDisk;
    }
    // Nothing on this platform syncs a folder the way the cloud drive does,
    // so `syncs` is never the answer here.

    for (const auto& root : otherRoots) {
        // Overlap is refused in both directions, since the same tree would otherwise be walked
        // under two roots.
        const std::string r = standardizedPath(root);
        if (p == r || isInside(p, r)) return Refusal::alreadyIncluded;
        if (isInside(r, p)) return Refusal::holdsAnotherFolder;
    }
    return std::nullopt;
}

AddResult add(const fs::path& folder, const Places& places, Date date) {
    // Each add reads the file and writes it back whole; two at once would
    // lose one of them.
    static std::mutex serial;
    std::lock_guard lock(serial);
    // The lock is already held here, so the roots are judged on the same file contents that are
    // extended below. A refusal returns before anything is written.
    if (auto refused = refusal(folder, places.home, roots(places), places.volumes)) return {refused, false};
    auto folders = pickedFolders(places.handoffRoot);
    folders.push_back({standardizedPath(folder), date});
    return {std::nullopt, !save(folders, places.handoffRoot)};
}

fs::path pickedFoldersFile(const fs::path& handoffRoot) {
    return handoffRoot / "app-folders.json";
}

std::vector<PickedFolder> pickedFolders(const fs::path& handoffRoot) {
    const auto text = AtomicFile::read(pickedFoldersFile(handoffRoot));
    if (!text) return {};
    // With exceptions off, broken text parses to a discarded value, which is not an array and so
    // ends in the empty list below.
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return {};
    std::vector<PickedFolder> folders;
    for (const auto& item : list) {
        if (!item.is_object()) return {};
        const auto path = item.find("path");
        const auto added = item.find("dateAdded");
        if (path == item.end() || !path->is_string() || added == item.end() || !added->is_string()) return {};
        const auto date = parseIsoDate(added->get<std::string>());
        if (!date) return {};
        folders.push_back({path->get<std::string>(), *date});
    }
    return folders;
}

bool isOnLocalDisk(const fs::path& url) {
    const auto mounts = Volumes::current();
    // Without a mount table the type cannot be known, so existence alone is enough.
    if (!mounts) return existsAt(url);
    const auto mount = Volumes::holding(standardizedPath(url), *mounts);
    return mount && Volumes::isLocalFileSystemType(mount->type);
}

bool isReadOnly(const fs::path& url) {
    struct statvfs info {};
    // Failure counts as read-only, which keeps a volume that cannot be queried from becoming a
    // root.
    if (::statvfs(url.c_str(), &info) != 0) return true;
    if (info.f_flag & ST_RDONLY) return true;
    if (const auto mounts = Volumes::current())
        if (const auto mount = Volumes::holding(standardizedPath(url), *mounts)) return mount->readOnly;
    return false;
}

bool isOnHomeVolume(const fs::path& url, const fs::path& home) {
    struct stat item {
    }, homeInfo{};
    // Home is followed through a link, so a home folder linked to another disk is compared by the
    // disk it really lies on.
    return ::lstat(url.c_str(), &item) == 0 && ::stat(home.c_str(), &homeInfo) == 0 && item.st_dev == homeInfo.st_dev;
}

}  // namespace vantorel::AppFolders
