/*
 * Decides by path, name and file status which folders a large-file scan may walk and which items
 * may be deleted. scanRoots proposes folders and walkedFolder admits or refuses each one,
 * following a root that is a link. isEligibleForDeletion builds on both: it refuses excluded
 * places under the given and the resolved spelling of the path, then requires the item to lie in a
 * walked root. The verdicts are not kept between calls, so a later use needs a new check.
 */
#include "Services/LargeFiles/LargeFileScanPolicy.h"

#include <dirent.h>
#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Models/LargeFile.h"
#include "Platform/LocalDisk.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Platform/AsciiCase.h"
#include "Utilities/FileIdentity.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::LargeFileScanPolicy {

namespace fs = std::filesystem;

namespace {

bool isMember(std::string_view name, std::initializer_list<std::string_view> members) {
    for (const auto member : members)
        if (member == name) return true;
    return false;
}

bool isExcludedBundleExtension(const std::string& extension) {
    return isMember(extension,
                    {"app", "photoslibrary", "imovielibrary", "tvlibrary", "musiclibrary", "theater", "bundle"});
}

// The first four tests: hidden, media library, project artefact, bundle.
bool isExcludedFolderComponent(std::string_view name) {
    return name.starts_with('.') || isExcludedFolderName(name) || isProjectArtifactFolderName(name) ||
           isExcludedBundleExtension(lowercasedExtension(name));
}

bool isExcludedComponent(std::string_view name) {
    return isExcludedFolderComponent(name) || virtualMachineApp(lowercasedExtension(name)).has_value();
}

// Follows links, unlike isLink and exists, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Drops the root slash and the empty part after a trailing slash: "/Movies/a/" gives Movies and a.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path))
        if (part != "/" && !part.empty()) parts.push_back(part.string());
    return parts;
}

// Collects the identity of the folder and of each folder above it up to the root. Comparing
// identities instead of text recognises a folder that is reached under another spelling. A folder
// whose identity cannot be read is left out.
std::set<FileIdentity> identitiesOfFolderAndAbove(const std::string& location) {
    std::set<FileIdentity> identities;
    std::string current = resolvedPath(location);
    for (;;) {
        if (auto identity = FileIdentity::of(current)) identities.insert(*identity);
        if (current == "/" || current.empty()) break;
        current = parentPath(current);
    }
    return identities;
}

// A mount point: its device differs from its parent folder's.
bool isVolumeRoot(const std::string& path) {
    struct stat item {
    }, parent{};
    if (::stat(path.c_str(), &item) != 0 || ::stat(parentPath(path).c_str(), &parent) != 0) return false;
    return item.st_dev != parent.st_dev;
}

bool isInHomeLibrary(const std::string& path, const fs::path& home) {
    const std::string lowerPath = lowercased(path);
    // The home is tried as given and with links resolved, and without regard to case, since Mac
    // volumes usually ignore case.
    for (const auto& base : {standardizedPath(home), resolvedPath(home)})
        if (lowerPath.starts_with(lowercased(base + "/Library/"))) return true;
    return false;
}

bool isRefusedLocation(const std::string& path, const fs::path& home) {
    const std::string resolvedHome = resolvedPath(home);
    // Exclusions count only below the home, so the home must have the same spelling as the path:
    // the resolved one when the path lies in it, else the one given.
    const fs::path base = PathContainment::isInside(path, resolvedHome) ? fs::path(resolvedHome) : home;
    return path.find("/Library/") != std::string::npos || isInHomeLibrary(path, home) ||
           isInsideExcludedDirectory(path, base);
}

}  // namespace

bool isExcludedFolderName(std::string_view name) {
    return isMember(name,
                    {"Photos Library.photoslibrary", "Photo Booth Library", "iMovie Library.imovielibrary",
                     "iMovie Theater.theater", "TV Library.tvlibrary", "Music Library.musiclibrary", "GarageBand"});
}

bool isProjectArtifactFolderName(std::string_view name) {
    return isMember(
        name, {"node_modules", "bower_components", "Pods", "Carthage", "DerivedData", "vendor", "venv", "__pycache__",
               "site-packages", "target", "build", "Build", "SourcePackages", "intermediates", "dist", "out"});
}

std::vector<fs::path> scanRoots(const fs::path& home) {
    std::vector<fs::path> roots;
    for (const char* name : {"Documents", "Desktop", "Downloads", "Movies", "Music", "Pictures"})
        roots.push_back(home / name);
    // Beside the Mac names, the user folders as the desktop names them
    // ("Videos", or "Vidéos" in a French session); one already walked as a
    // root, or lying inside one, is not walked twice.
    const auto& current = PlatformRoots::current();
    const auto userFolders = standardizedPath(current.home) == standardizedPath(home)
                                 ? current.userFolders
                                 : PlatformRoots::readUserFolders(home, home / ".config");
    const auto homePath = standardizedPath(home);
    for (const auto& folder : userFolders.all()) {
        const auto path = standardizedPath(folder);
        // Being inside is strict, so a user folder set to the home itself is dropped here along
        // with those outside it.
        if (!PathContainment::isInside(path, homePath)) continue;
        // roots grows during the loop, so a folder is also compared with the user folders added
        // before it. With Documents as a root, Documents/Scans is covered.
        const bool covered = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
            const auto rootPath = standardizedPath(root);
            return path == rootPath || PathContainment::isInside(path, rootPath);
        });
        if (!covered) roots.push_back(folder);
    }
    return roots;
}

std::vector<fs::path> virtualMachineRoots(const fs::path& home) {
    return {home / "Parallels", home / "Virtual Machines.localized"};
}

fs::path iCloudDriveRoot(const fs::path& home) {
    return home / "Library/Mobile Documents/com~apple~CloudDocs";
}

bool isOnLocalDisk(const fs::path& location) {
    return vantorel::isOnLocalDisk(location);
}

std::optional<fs::path> walkedFolder(const fs::path& root, const fs::path& home, const fs::path& volumes,
                                     const LocalDiskTest& isLocalDisk) {
    if (!isLink(root)) return root;
    const std::string target = resolvedPath(root);
    if (!isFolder(target)) return std::nullopt;
    const std::string homePath = resolvedPath(home);
    const std::string volumesPath = resolvedPath(volumes);
    if (!PathContainment::isInside(target, homePath) && !PathContainment::isInside(target, volumesPath))
        return std::nullopt;
    // Walking the home or a folder above it would take in the Library and other excluded places.
    if (target == homePath || PathContainment::isInside(homePath, target)) return std::nullopt;
    const std::string& base = PathContainment::isInside(target, homePath) ? homePath : volumesPath;
    // Only the parts below the home or the volumes folder are judged. A link to Archive/build in
    // the home yields Archive and build, and build refuses it.
    for (const auto& part : components(target.substr(base.size())))
        if (equalIgnoringCase(part, "Library") || isExcludedComponent(part)) return std::nullopt;
    const auto targetAndAbove = identitiesOfFolderAndAbove(target);
    // The text tests above can miss a folder that has a second path, so the Library and then the
    // home with its ancestors are compared by identity as well.
    if (const auto library = FileIdentity::of(homePath + "/Library"); library && targetAndAbove.contains(*library))
        return std::nullopt;
    if (const auto identity = FileIdentity::of(target);
        identity && identitiesOfFolderAndAbove(homePath).contains(*identity))
        return std::nullopt;
    if (parentPath(target) == volumesPath || isVolumeRoot(target)) return std::nullopt;
    // A folder holding one of these names looks like the top of a system or backup disk, even when
    // it passed the mount test.
    for (const char* marker : {"System", "Users", "Library", "Backups.backupdb"})
        if (exists(target + "/" + marker)) return std::nullopt;
    // An empty test refuses the folder instead of letting it through.
    if (!isLocalDisk || !isLocalDisk(target)) return std::nullopt;
    return fs::path(target);
}

bool isExcludedDirectory(const fs::path& folder) {
    return isExcludedFolderComponent(lastComponent(standardizedPath(folder)));
}

bool isInsideExcludedDirectory(const fs::path& location, const fs::path& above) {
    std::string path = standardizedPath(location);
    if (!above.empty()) {
        const std::string base = standardizedPath(above);
        // With /data/build/me as above, /data/build/me/Movies/clip.mov shortens to
        // /Movies/clip.mov. Just Movies is then judged, and the build folder over the home does no
        // harm.
        if (PathContainment::isInside(path, base)) path = path.substr(base.size());
    }
    auto parts = components(path);
    // The item's own name is not judged, so a virtual machine bundle can itself be a candidate.
    if (!parts.empty()) parts.pop_back();
    for (const auto& part : parts)
        if (isExcludedComponent(part)) return true;
    return false;
}

bool isSafariDownloadBundle(const fs::path& location, const fs::path& home) {
    const std::string path = standardizedPath(location);
    if (lowercasedExtension(lastComponent(path)) != "download") return false;
    if (resolvedPath(parentPath(path)) != resolvedPath(home / "Downloads")) return false;
    return exists(path + "/Info.plist");
}

bool virtualMachineIsInUse(const fs::path& bundle, const RunningAppTest& isAppRunning) {
    const std::string path = standardizedPath(bundle);
    if (const auto app = virtualMachineApp(lowercasedExtension(lastComponent(path)))) {
        const bool running = isAppRunning ? isAppRunning(std::string(bundleID(*app)))
                                          : RunningApps::shared()->isAppRunning(std::string(bundleID(*app)));
        // A running application counts as using the bundle whichever machine it has open; the lock
        // files are looked at only when it does not run.
        if (running) return true;
    }
    // Entries at depth one and two; folders at depth two are not entered.
    const auto hasLock = [](const std::string& folder, int depth, const auto& self) -> bool {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing) return false;
        bool found = false;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string extension = lowercasedExtension(name);
            if (extension == "lck" || extension == "lock") {
                found = true;
                break;
            }
            const std::string child = folder + "/" + std::string(name);
            // The bundle's entries are depth 1 and their children depth 2, so a lock at
            // bundle/disk/x.lck is found and one a folder deeper is not. Links are not entered,
            // which keeps the search inside the bundle.
            if (depth < 2 && !isLink(child) && isFolder(child) && self(child, depth + 1, self)) {
                found = true;
                break;
            }
        }
        ::closedir(listing);
        return found;
    };
    return hasLock(path, 1, hasLock);
}

bool isEligibleForDeletion(const fs::path& location, const fs::path& home, const fs::path& volumes,
                           const LocalDiskTest& isLocalDisk, const RunningAppTest& isAppRunning) {
    const std::string path = standardizedPath(location);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    const bool folder = S_ISDIR(status.st_mode);
    if (isRefusedLocation(path, home)) return false;
    // Resolves the parent but keeps the last name, because the item to delete is the link itself
    // and not what it points to.
    const std::string resolved = standardizedPath(fs::path(resolvedPath(parentPath(path))) / lastComponent(path));
    if (isRefusedLocation(resolved, home)) return false;

    const auto walkedPath = [&](const fs::path& root) -> std::optional<std::string> {
        const auto walked = walkedFolder(root, home, volumes, isLocalDisk);
        if (!walked) return std::nullopt;
        return resolvedPath(*walked);
    };
    const auto isUnder = [&](const std::vector<fs::path>& roots) {
        for (const auto& root : roots)
            if (const auto walked = walkedPath(root); walked && PathContainment::isInside(resolved, *walked))
                return true;
        return false;
    };

    const auto downloads = walkedPath(home / "Downloads");
    if (downloads && PathContainment::isInside(resolved, *downloads)) {
        const auto below = components(resolved.substr(downloads->size()));
        // An item within an unfinished download is refused: Downloads/a.download/b.mp4 leaves the
        // parts a.download and b.mp4, and the first one is the bundle. With one part the item may
        // be the bundle itself, which the folder branch handles.
        if (below.size() > 1 && isSafariDownloadBundle(fs::path(*downloads) / below.front(), home)) return false;
    }

    if (folder) {
        // Among folders, only an unfinished download bundle in Downloads or a virtual machine
        // bundle not in use can be deleted; other folders answer false.
        if (isSafariDownloadBundle(path, home)) return downloads && PathContainment::isInside(resolved, *downloads);
        if (!virtualMachineApp(lowercasedExtension(lastComponent(path)))) return false;
        auto roots = scanRoots(home);
        for (auto& root : virtualMachineRoots(home)) roots.push_back(std::move(root));
        return isUnder(roots) && !virtualMachineIsInUse(path, isAppRunning);
    }
    // Files are looked for under the scan roots alone, without the virtual machine folders added
    // above.
    return isUnder(scanRoots(home));
}

}  // namespace vantorel::LargeFileScanPolicy
