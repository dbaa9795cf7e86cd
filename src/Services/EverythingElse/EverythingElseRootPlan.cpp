/*
 * Turns fixed tables of folder names, plus the names and folders passed in, into one ordered list
 * of roots. The tables serve several ends at once: the same lists that become roots also say what
 * the broader walks of the home and its Library must leave out, and what limited access cannot
 * read. roots() ties this together, calling developerFolders for the code folders and
 * isReadableByLimitedWalk for each lock. The home itself is planned twice, once for its hidden
 * children and once for the rest, so the except sets are what keep the wider roots apart from the
 * narrower ones. The tables are built on first use and returned by reference, and nothing changes
 * them afterwards.
 */
#include "Services/EverythingElse/EverythingElseRootPlan.h"

#include <algorithm>

#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::EverythingElseRootPlan {

namespace fs = std::filesystem;
using Root = EverythingElseMeasureRoot;
using Kind = Root::Kind;
using Group = EverythingElseGroup;

const std::vector<std::string>& documentFolders() {
    static const std::vector<std::string> names{"Documents", "Desktop", "Downloads", "Movies", "Music", "Pictures"};
    return names;
}

// These paths are planned as whole roots and also feed limitedWalkSkips, so a library added here
// is locked under limited access as well.
const std::vector<std::string>& mediaLibraryFolders() {
    static const std::vector<std::string> names{"Pictures/Photos Library.photoslibrary",
                                                "Pictures/Photo Booth Library",
                                                "Movies/TV",
                                                "Movies/iMovie Library.imovielibrary",
                                                "Movies/iMovie Theater.theater",
                                                "Music/Music",
                                                "Music/GarageBand"};
    return names;
}

const std::vector<std::string>& mailAndMessagesFolders() {
    static const std::vector<std::string> names{"Library/Mail", "Library/Messages"};
    return names;
}

const std::vector<std::string>& appStoreFolders() {
    static const std::vector<std::string> names{"Library/Application Support/JetBrains/Toolbox/apps",
                                                "Library/Application Support/itch/apps"};
    return names;
}

// Looked up with a lower-cased name, so an entry written with a capital would never match.
const std::set<std::string>& developerFolderNames() {
    static const std::set<std::string> names{"developer",    "projects", "code",      "src", "repos",
                                             "repositories", "github",   "workspace", "dev"};
    return names;
}

// Each name here has a root of its own in roots(), which is why the walk of the Library leaves it
// out. Adding a name without planning a root for it would make that folder's space drop out of the
// plan.
const std::set<std::string>& libraryFoldersMeasuredElsewhere() {
    static const std::set<std::string> names{
        "Caches", "Application Support", "Containers", "Group Containers", "Mail", "Messages", "Developer"};
    return names;
}

// Built from documentFolders so that a document folder added there is also left out of the final
// walk of the home. Library and Applications are added by hand because they are not document
// folders.
const std::set<std::string>& homeFoldersMeasuredElsewhere() {
    static const std::set<std::string> names = [] {
        std::set<std::string> result(documentFolders().begin(), documentFolders().end());
        result.insert("Library");
        result.insert("Applications");
        return result;
    }();
    return names;
}

const std::set<std::string>& ignoredHiddenFolders() {
    static const std::set<std::string> names{".Trash"};
    return names;
}

// Joins the media, mail and message paths with the address book, all relative to the home.
// isReadableByLimitedWalk refuses these folders and everything below them.
const std::vector<std::string>& limitedWalkSkips() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result = mediaLibraryFolders();
        result.insert(result.end(), mailAndMessagesFolders().begin(), mailAndMessagesFolders().end());
        result.push_back("Library/Application Support/AddressBook");
        return result;
    }();
    return names;
}

// Matching ignores case but the path keeps the spelling given, and sorting is by bytes, so
// capitals come first: "src", "Code" and "Music" give home/Code, then home/src. Hidden names are
// dropped, since the home's hidden children have a root of their own.
std::vector<fs::path> developerFolders(const fs::path& home, const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const auto& name : names)
        if (!name.starts_with('.') && developerFolderNames().contains(lowercased(name))) kept.push_back(name);
    std::sort(kept.begin(), kept.end());
    std::vector<fs::path> folders;
    for (const auto& name : kept) folders.push_back(home / name);
    return folders;
}

// The current user is recognised by the last component of the home alone, compared with case. With
// the home /Users/ana, the names "zoe", ".localized", "ana" and "ben" give /Users/ben and
// /Users/zoe.
std::vector<fs::path> otherUserHomes(const fs::path& usersFolder, const std::vector<std::string>& names,
                                     const fs::path& home) {
    const auto current = fs::path(standardizedPath(home)).filename().string();
    std::vector<std::string> kept;
    for (const auto& name : names)
        if (!name.starts_with('.') && name != current) kept.push_back(name);
    std::sort(kept.begin(), kept.end());
    std::vector<fs::path> homes;
    for (const auto& name : kept) homes.push_back(usersFolder / name);
    return homes;
}

bool isMediaLibraryExtension(std::string_view extension) {
    static const std::set<std::string> extensions{".photoslibrary", ".imovielibrary", ".tvlibrary", ".musiclibrary",
                                                  ".theater"};
    return extensions.contains(lowercased(extension));
}

// Refuses a folder for any of four reasons: its location is protected, it is or lies below a
// skipped path, its name is excluded from large file scans, or its extension marks a media
// library. The url is compared as spelled against the standardized home, so it should be built on
// a home in that same form.
bool isReadableByLimitedWalk(const fs::path& url, const fs::path& home) {
    if (!ProtectedLocations::isReadable(url, ScanAccess::limited, home)) return false;
    const auto homePath = standardizedPath(home);
    const auto path = url.string();
    for (const auto& skip : limitedWalkSkips()) {
        const auto skipped = homePath + "/" + skip;
        // The added slash keeps the match to whole components: with "Library/Mail" skipped,
        // "Library/Mail/V10" is refused but "Library/Mailbox" is not.
        if (path == skipped || path.starts_with(skipped + "/")) return false;
    }
    // A path ending in a slash has an empty filename, which would slip past both the name and the
    // extension test. The size check leaves "/" itself intact.
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const fs::path last(trimmed);
    if (LargeFileScanPolicy::isExcludedFolderName(last.filename().string())) return false;
    return !isMediaLibraryExtension(last.extension().string());
}

std::vector<Root> roots(const fs::path& home, ScanAccess access, const std::vector<fs::path>& steamLibraries,
                        const std::vector<fs::path>& otherUserHomeFolders,
                        const std::vector<std::string>& homeFolderNames, const fs::path& usersFolder) {
    std::vector<Root> plan;
    // With any access other than limited nothing is locked and neither test runs. With limited
    // access a root can be locked outright, or else depends on whether its own folder is readable;
    // what lies deeper is not looked at here.
    const auto add = [&](Group group, const fs::path& url, Kind kind, bool alwaysLockedWhenLimited = false,
                         std::set<std::string> exceptNames = {}) {
        bool locked = false;
        if (access == ScanAccess::limited) locked = alwaysLockedWhenLimited || !isReadableByLimitedWalk(url, home);
        plan.push_back(Root{group, url, kind, locked, std::move(exceptNames)});
    };

    for (const auto& library : steamLibraries) add(Group::otherApps, library / "steamapps/common", Kind::children);
    for (const auto& folder : appStoreFolders()) add(Group::otherApps, home / folder, Kind::children);
    add(Group::otherApps, usersFolder / "Shared/Epic Games", Kind::children);
    for (const auto& folder : mediaLibraryFolders()) add(Group::mediaLibraries, home / folder, Kind::whole);
    for (const auto& folder : mailAndMessagesFolders()) add(Group::mailAndMessages, home / folder, Kind::whole);
    add(Group::protectedCaches, home / "Library/Caches", Kind::children);
    // Kept for later, because the same folders must also be left out of the last walk of the home.
    const auto codeFolders = developerFolders(home, homeFolderNames);
    for (const auto& folder : codeFolders) add(Group::developer, folder, Kind::children);
    add(Group::developer, home / "Library/Developer", Kind::children);
    add(Group::developer, home, Kind::hiddenChildren);
    for (const auto* folder : {"Library/Application Support", "Library/Containers", "Library/Group Containers"})
        add(Group::appData, home / folder, Kind::children);
    std::set<std::string> libraryExcept;
    for (const auto& name : libraryFoldersMeasuredElsewhere()) libraryExcept.insert(lowercased(name));
    // The only root locked outright under limited access, even if isReadableByLimitedWalk would
    // accept it.
    add(Group::appData, home / "Library", Kind::childrenExcept, true, std::move(libraryExcept));
    for (const auto& folder : documentFolders()) add(Group::documents, home / folder, Kind::children);
    std::set<std::string> homeExcept;
    for (const auto& name : homeFoldersMeasuredElsewhere()) homeExcept.insert(lowercased(name));
    // Without this a folder such as home/Code would be planned under developer and then walked
    // again under documents. The names go in lower-cased, like the other exceptions.
    for (const auto& folder : codeFolders) homeExcept.insert(lowercased(folder.filename().string()));
    add(Group::documents, home, Kind::childrenExcept, false, std::move(homeExcept));
    for (const auto& other : otherUserHomeFolders) add(Group::otherUsers, other, Kind::whole);
    return plan;
}

}  // namespace vantorel::EverythingElseRootPlan
