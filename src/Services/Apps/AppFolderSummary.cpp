/*
 * Gathers the folders that apps are looked for in, counts the apps in each and words the reasons
 * for refusing a folder. readAppFolderPaths reads the places and the mount table and hands on
 * plain strings; make works from those strings alone, without touching the disk. Folders are
 * matched by their exact text, so every list must spell a folder the same way.
 */
#include "Services/Apps/AppFolderSummary.h"

#include <set>

#include "Platform/Volumes.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace fs = std::filesystem;

AppFolderPaths readAppFolderPaths(const AppFolders::Places& places) {
    AppFolderPaths paths;
    for (const auto& root : AppFolders::builtInRoots(places.home)) paths.builtIn.insert(root.string());
    for (const auto& root : AppFolders::roots(places)) paths.roots.push_back(root.string());
    for (const auto& folder : AppFolders::pickedFolders(places.handoffRoot)) paths.added.push_back(folder.path);
    const std::set<std::string> added(paths.added.begin(), paths.added.end());
    const auto mounts = Volumes::current();
    for (const auto& root : paths.roots) {
        // A root that is neither built in nor added is taken to lie on a drive. Without a mount
        // table no drive gets a name here, and folderName falls back to the path.
        if (paths.builtIn.contains(root) || added.contains(root) || !mounts) continue;
        // For the root "/media/u/Disk/Apps" the drive is "/media/u/Disk". If nothing is mounted
        // there, holding answers with a mount further up, such as "/", whose point differs, and no
        // name is recorded.
        const auto drive = fs::path(root).parent_path().string();
        // Only the drive's own volume names it; a folder on the start-up disk has none.
        if (const auto mount = Volumes::holding(drive, *mounts); mount && mount->point == drive) {
            auto name = Volumes::displayName(*mount);
            if (!name.empty()) paths.driveNames[root] = std::move(name);
        }
    }
    return paths;
}

namespace {

std::string folderName(const std::string& path, AppFolderSummary::Kind kind, const AppFolderPaths& paths,
                       const fs::path& home) {
    switch (kind) {
    case AppFolderSummary::Kind::builtIn: {
        const auto homePath = home.string();
        // With the home "/home/u", "/home/u/Apps" becomes "~/Apps". The slash in the test keeps
        // "/home/u2" out.
        if (path == homePath || path.starts_with(homePath + "/")) return "~" + path.substr(homePath.size());
        return path;
    }
    case AppFolderSummary::Kind::drive:
        if (const auto name = paths.driveNames.find(path); name != paths.driveNames.end()) return name->second;
        // Without a recorded name the parent folder's name stands for the drive: "Disk" for
        // "/media/u/Disk/Apps".
        return fs::path(path).parent_path().filename().string();
    case AppFolderSummary::Kind::added:
        return fs::path(path).filename().string();
    }
    return path;
}

}  // namespace

AppFolderSummary AppFolderSummary::make(const std::vector<std::string>& appPaths, const AppFolderPaths& paths,
                                        const fs::path& home) {
    std::map<std::string, int> counts;
    for (const auto& app : appPaths) {
        const std::string* longest = nullptr;
        // Roots can lie inside one another, so an app counts for the longest one that holds it,
        // and for that one alone. With the roots "/x/Apps" and "/x/Apps/Games",
        // "/x/Apps/Games/A.app" counts for the second. An app under no root is not counted.
        for (const auto& root : paths.roots)
            if (app.starts_with(root + "/") && (!longest || root.size() > longest->size())) longest = &root;
        if (longest) ++counts[*longest];
    }
    const std::set<std::string> added(paths.added.begin(), paths.added.end());
    const std::set<std::string> roots(paths.roots.begin(), paths.roots.end());
    std::vector<std::string> order = paths.roots;
    // Added folders are appended because one may be missing from the roots. Those in both lists
    // come up twice, and the seen set keeps the first.
    order.insert(order.end(), paths.added.begin(), paths.added.end());
    AppFolderSummary summary;
    std::set<std::string> seen;
    for (const auto& path : order) {
        if (!seen.insert(path).second) continue;
        // Built in is tested first, so a built-in folder that was also added stays built in.
        const Kind kind = paths.builtIn.contains(path) ? Kind::builtIn
                          : added.contains(path)       ? Kind::added
                                                       : Kind::drive;
        const int count = counts.contains(path) ? counts.at(path) : 0;
        // An added folder is kept even without apps, while an empty built-in or drive folder is
        // left out.
        if (count == 0 && kind != Kind::added) continue;
        // The last value tells whether the folder is among the roots. An added folder that is not
        // has a count of 0, since apps are counted for roots only.
        summary.folders.push_back({path, folderName(path, kind, paths, home), kind, count, roots.contains(path)});
    }
    return summary;
}

// Built-in folders alone are not worth showing, however many apps they hold. An added folder is,
// even an empty one.
bool AppFolderSummary::isWorthShowing() const {
    return std::any_of(folders.begin(), folders.end(), [](const Folder& folder) {
        return folder.kind == Kind::added || (folder.kind == Kind::drive && folder.appCount > 0);
    });
}

std::string AppFolderListing::message(AppFolders::Refusal refusal) {
    using R = AppFolders::Refusal;
    // Without a default case, compilers can warn when a new Refusal has no text here. The empty
    // text at the end answers for a value that no case names.
    switch (refusal) {
    case R::notAFolder:
        return localized("That folder can't be found.");
    case R::outsideHomeAndDrives:
        return localized("Choose a folder in your home folder or on a drive.");
    case R::tooBroad:
        return localized("Choose the folder that holds your apps, not your home folder or a whole drive.");
    case R::insideLibraryOrBundle:
        return localized("Brisklet doesn't look for apps in Library, in hidden folders, or inside other apps.");
    case R::throughLink:
        return localized("That folder is reached through an alias or link. Choose the folder it leads to.");
    case R::notOnWritableLocalDisk:
        return localized(
            "Brisklet only lists apps on drives attached to this Mac that it can move files on, not "
            "network or read-only drives.");
    case R::holdsWholeDisk:
        return localized(
            "That folder holds a copy of a Mac or of a home folder, or is inside one. Choose a folder "
            "with apps you use.");
    case R::syncs:
        return localized(
            "That folder syncs with iCloud Drive, so moving an app from it to the Trash would remove it "
            "from your other devices too.");
    case R::alreadyIncluded:
        return localized("Brisklet already looks in that folder.");
    case R::holdsAnotherFolder:
        return localized("That folder holds one Brisklet already looks in. Remove that one first.");
    }
    return {};
}

}  // namespace vantorel
