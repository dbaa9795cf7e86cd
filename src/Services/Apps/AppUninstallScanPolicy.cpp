/*
 * Decides which files belong to an app, how sure that is, and whether an uninstall may delete
 * them. leftoverSearchRoots names the folders searched and the category of each; matchReason
 * judges an entry by its name within that category, and safetyInfo turns the reason into a level
 * and text. isEligibleForUninstallDeletion is a separate guard that looks at the path and not at
 * the reason, so an item has to pass both. The functions keep no state between calls, but the
 * guard reads the disk, so its answer can change when files do.
 */
#include "Services/Apps/AppUninstallScanPolicy.h"

#include <sys/stat.h>

#include <algorithm>

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/LinuxApps.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/JunkLocations.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::AppUninstallScanPolicy {
namespace {

namespace fs = std::filesystem;

// Expects a standardized path, since a text comparison would miss one that reaches the folder
// through "..". The slash at the end of "/System/" keeps out neighbours such as "/Systems".
bool isUnderSystem(const std::string& path) {
    // The literal system folder protects whatever machine this runs on; the
    // platform's own root covers a relocated one (and a test's fixture).
    const std::string system = standardizedPath(PlatformRoots::current().system);
    return path.starts_with("/System/") || PathContainment::isInside(path, system);
}

// Points plus one: "com.acme.editor" has 3 pieces, and a text without a point, even an empty one,
// has 1.
size_t pieceCount(const std::string& identifier) {
    return static_cast<size_t>(std::count(identifier.begin(), identifier.end(), '.')) + 1;
}

// Long enough to name one app rather than a vendor or a word.
bool isSpecificIdentifier(const std::string& identifier) {
    // "com.acme.editor" passes, while "com.acme" has two pieces and fails. The looser prefix and
    // suffix rules rest on this, as a short identifier would draw in the files of other apps.
    return OrphanLeftoverScanPolicy::looksLikeBundleID(identifier) && pieceCount(identifier) >= 3;
}

bool isTeamPrefix(const std::string& text) {
    return OrphanLeftoverScanPolicy::isTeamIdentifier(text);
}

// A team identifier and a point begin the name, in any letter case (the
// file system may not keep it).
bool isTeamPrefixed(const std::string& name) {
    // A name without a point is never team-prefixed. In "abcde12345.office" the piece before the
    // first point is tested as "ABCDE12345".
    const auto point = name.find('.');
    if (point == std::string::npos) return false;
    std::string team = name.substr(0, point);
    std::transform(team.begin(), team.end(), team.begin(), asciiUpper);
    return isTeamPrefix(team);
}

// "<team>.<id>", "group.<id>" or "<team>.group.<id>", with `lower` the
// lower-cased name and `original` the name as found (team identifiers are
// upper-case).
bool isGroupContainerOf(const std::string& lower, const std::string& original, const std::string& id) {
    // The length check leaves at least one character before the point, so the subtraction below
    // can't wrap round. With the identifier "com.acme.app", "ABCDE12345.group.com.acme.app" leaves
    // the prefix "ABCDE12345.group", which the last test accepts, while plain "com.acme.app" is
    // refused here.
    if (lower.size() <= id.size() + 1 || !lower.ends_with("." + id)) return false;
    const std::string prefix = original.substr(0, original.size() - id.size() - 1);
    const std::string lowerPrefix = lowercased(prefix);
    if (lowerPrefix == "group") return true;
    if (isTeamPrefix(prefix)) return true;
    const auto dot = prefix.find('.');
    return dot != std::string::npos && isTeamPrefix(prefix.substr(0, dot)) && lowerPrefix.substr(dot + 1) == "group";
}

// "A" or "An", by the sound of the first letter of the word it goes before.
std::string article(const std::string& word) {
    const char first = word.empty() ? 'x' : asciiLower(word.front());
    return std::string("aeiou").find(first) != std::string::npos ? "An" : "A";
}

}  // namespace

// Apps with these identifiers are refused wherever their bundle lies.
const std::set<std::string>& protectedBundleIDs() {
    static const std::set<std::string> identifiers{"local.vantorel.app"};
    return identifiers;
}

bool isProtectedApp(const fs::path& bundle, const std::optional<std::string>& bundleID) {
    // Both forms of the path are tested: the path as given, and where it leads once links are
    // resolved. A link in an ordinary folder that points into the system folder is caught only by
    // the second.
    if (isUnderSystem(standardizedPath(bundle))) return true;
    if (isUnderSystem(resolvedPath(bundle))) return true;
    return bundleID && protectedBundleIDs().count(*bundleID) > 0;
}

// The order counts: leftoverCategory takes the first root that holds a path, and the leftover scan
// keeps the first root's match. Several roots may share a category, as the caches do. The last
// three belong to the whole machine and not to this home.
std::vector<LeftoverRoot> leftoverSearchRoots(const fs::path& home) {
    const fs::path library = home / "Library";
    const fs::path machine = PlatformRoots::current().library;
    using C = UninstallCategory;
    return {{library / "Application Support", C::applicationSupport},
            {library / "Caches", C::caches},
            {library / "HTTPStorages", C::caches},
            {library / "Preferences", C::preferences},
            {library / "Containers", C::containers},
            {library / "Group Containers", C::groupContainers},
            {library / "Saved Application State", C::savedState},
            {library / "Logs", C::logs},
            {library / "LaunchAgents", C::launchAgents},
            {machine / "LaunchDaemons", C::launchDaemons},
            {machine / "Application Support", C::applicationSupport},
            {machine / "LaunchAgents", C::launchAgents}};
}

std::optional<UninstallCategory> leftoverCategory(const fs::path& url, const fs::path& home) {
    const std::string path = standardizedPath(url);
    for (const auto& root : leftoverSearchRoots(home))
        if (PathContainment::isInside(path, standardizedPath(root.url))) return root.category;
    return std::nullopt;
}

std::optional<MatchReason> matchReason(const std::string& name, UninstallCategory category, const InstalledApp& app,
                                       const AppDotFolderCatalog& catalog) {
    const std::string lower = lowercased(name);
    const std::optional<std::string> id =
        app.bundleID && !app.bundleID->empty() ? std::optional(lowercased(*app.bundleID)) : std::nullopt;

    // Home folders are matched by the catalogue alone and never fall through to the name rules.
    // Only the last component is compared, in exact letter case, so a catalogued ".config/acme"
    // matches the name "acme".
    if (category == UninstallCategory::homeFolderData) {
        if (!id) return std::nullopt;
        for (const auto& entry : catalog.entries()) {
            if (lowercased(entry.bundleID) != *id) continue;
            for (const auto& folder : entry.folders)
                if (fs::path(folder).filename().string() == name) return MatchReason::dotFolderCatalog;
        }
        return std::nullopt;
    }

    // "Google" or "com.adobe" names every app of its vendor: a folder called
    // so is no more this app's than the others'.
    if (id && !OrphanLeftoverScanPolicy::isVendorIdentifier(*id)) {
        // A group container named by a team ("ABCDE12345.Office") is shared
        // by that team's apps: it follows the group rules below, whatever
        // identifier an app carries.
        if (category == UninstallCategory::groupContainers && isTeamPrefixed(name)) {
            // Both outcomes return here, so a team's container never reaches the looser rules. For
            // "com.acme.editor", "ABCDE12345.com.acme.editor" matches, while "ABCDE12345.Office"
            // matches no identifier and stays.
            if (isSpecificIdentifier(*id) && isGroupContainerOf(lower, name, *id)) return MatchReason::groupID;
            return std::nullopt;
        }
        // The whole name must be equal: "com.acme.editor.plist" matches "com.acme.editor", but
        // "com.acme.editor2.plist" does not. The per-root candidate search looks up the same
        // endings, so the two lists must change together.
        if (lower == *id || lower == *id + ".plist" || lower == *id + ".savedstate" || lower == *id + ".binarycookies")
            return MatchReason::bundleID;
        // One app may install several jobs, so "com.acme.editor.helper.plist" belongs to
        // "com.acme.editor". With a two-piece identifier such as "com.acme" the same test would
        // claim the jobs of all that vendor's apps.
        if (category == UninstallCategory::launchAgents || category == UninstallCategory::launchDaemons) {
            if (isSpecificIdentifier(*id) && lower.starts_with(*id + ".") && lower.ends_with(".plist"))
                return MatchReason::bundleID;
        } else if (category == UninstallCategory::groupContainers) {
            if (isSpecificIdentifier(*id) && isGroupContainerOf(lower, name, *id)) return MatchReason::groupID;
            return std::nullopt;
        }
    }

    // An app's plain name is evidence only in these categories. A folder in Caches or Containers
    // that bears just the name is not matched.
    const bool nameCategory = category == UninstallCategory::applicationSupport ||
                              category == UninstallCategory::logs || category == UninstallCategory::other;
    if (!nameCategory) return std::nullopt;
    // The lowered entry must equal one whole spelling, not merely contain it. An app with an empty
    // name matches nothing here.
    const auto spellings = OrphanLeftoverScanPolicy::appNameSpellings(app.name);
    if (!app.name.empty() && std::find(spellings.begin(), spellings.end(), lower) != spellings.end())
        return MatchReason::appName;
    return std::nullopt;
}

// The level follows the kind of evidence: an identifier match is safe, while a name, ledger or
// catalogue match is medium and asks the user to check. The bundle's level depends on whether
// moving it needs administrator rights.
SafetyInfo safetyInfo(MatchReason reason, UninstallCategory category, const fs::path& url, const std::string& appName) {
    const std::string categoryName = displayName(category, url);
    const std::string lowerCategory = lowercased(categoryName);
    const std::string headline = formatLocalized("%@ %@", {appName, categoryName});
    const std::string recreates = formatLocalized("%@ recreates what it needs the next time it runs.", {appName});
    switch (reason) {
    case MatchReason::appBundle: {
        const std::string reinstall =
            formatLocalized("Reinstall %@ from its original source if you need it again.", {appName});
        if (DeletionSafetyPolicy::requiresAdminPrivileges(url))
            return {SafetyLevel::medium, appName,
                    localized("Removing this app needs administrator rights. macOS will ask for your password when "
                              "it moves the app to the Trash."),
                    reinstall, std::nullopt};
        return {SafetyLevel::safe, appName,
                localized("The application bundle. Moving it to the Trash removes the app itself."), reinstall,
                std::nullopt};
    }
    case MatchReason::bundleID:
    case MatchReason::groupID:
        return {
            SafetyLevel::safe, headline,
            formatLocalized("%@ %@ file that belongs to %@, matched by its identifier. Safe to remove with the app.",
                            {article(lowerCategory), lowerCategory, appName}),
            recreates, std::nullopt};
    case MatchReason::appName:
    case MatchReason::ownerLedger:
    case MatchReason::libraryCrossEvidence:
        return {SafetyLevel::medium, headline,
                formatLocalized("This %@ folder is named after %@, but was matched by name rather than identifier. "
                                "Check it belongs to this app before removing.",
                                {lowerCategory, appName}),
                recreates, std::nullopt};
    case MatchReason::dotFolderCatalog:
        return {SafetyLevel::medium, headline,
                formatLocalized("A hidden folder in your home folder that %@ is known to keep. It holds settings, "
                                "extensions and history rather than a cache, so check it before removing.",
                                {appName}),
                localized("Removed items go to the Trash, so you can put them back until you empty it. If you "
                          "reinstall the app, let it recreate its data."),
                std::nullopt};
    }
    // Reached only with a reason that no case above handles.
    return {};
}

// True when nothing below the home is a link that leads elsewhere. Links above it are allowed: if
// /Users/me resolves to /Volumes/Data/me, then /Users/me/.acme must resolve to
// /Volumes/Data/me/.acme.
bool staysInsideHomeWithoutLinks(const fs::path& url, const fs::path& home) {
    const std::string path = standardizedPath(url);
    const std::string homePath = standardizedPath(home);
    if (!PathContainment::isInside(path, homePath)) return false;
    // A home of "/" already ends in the slash that the rest must begin with, so nothing is cut off
    // there, and a resolved home of "/" is not put in front, which would double the slash.
    const std::string rest = path.substr(homePath == "/" ? 0 : homePath.size());
    const std::string resolvedHome = resolvedPath(home);
    return resolvedPath(url) == (resolvedHome == "/" ? rest : resolvedHome + rest);
}

std::vector<fs::path> installedAppRoots(const AppFolders::Places& places) {
    return AppFolders::roots(places);
}

// An ".app" ending alone proves nothing; the Info.plist inside does. A plist that can't be reached
// counts as absent.
bool isRealAppBundle(const fs::path& url) {
    struct stat info {};
    return ::stat((url / "Contents/Info.plist").c_str(), &info) == 0;
}

// Covers the folder itself and everything in it, below both the user's and the machine's Library.
// Both sides are lower-cased, so another spelling of the same folder on a case-insensitive disk is
// still recognized.
bool isSystemDataFolder(const fs::path& url, const fs::path& home) {
    const std::string path = lowercased(standardizedPath(url));
    for (const auto& library : {home / "Library", PlatformRoots::current().library})
        for (const auto& folder : CacheDiscoveryPaths::systemDataFolders()) {
            const auto system = lowercased(standardizedPath(library / folder.libraryFolder / folder.name));
            if (path == system || PathContainment::isInside(path, system)) return true;
        }
    return false;
}

bool isLinuxAppItem(const fs::path& url, const fs::path& home) {
    return LinuxApps::isRemovableItem(url, LinuxApps::Homes::of(home));
}

// The refusals for system places come first, so no later rule can allow what they forbid. After
// that the first rule that fits the path decides, and a path that fits none is refused.
bool isEligibleForUninstallDeletion(const fs::path& url, const AppFolders::Places& places,
                                    const AppDotFolderCatalog& catalog) {
    const std::string path = standardizedPath(url);
    if (isUnderSystem(path)) return false;
    if (isSystemDataFolder(path, places.home)) return false;
    const bool isApp = AppBundleReach::hasAppExtension(lastComponent(path));

    for (const auto& root : leftoverSearchRoots(places.home)) {
        const std::string rootPath = standardizedPath(root.url);
        // What lies in a leftover root may go, but never the root itself, which holds the data of
        // many apps.
        if (path == rootPath) return false;
        if (!PathContainment::isInside(path, rootPath)) continue;
        // Other items may lie at any depth in the root. One with an app's ending must be a direct
        // child and have no Info.plist, such as a data folder that is merely named "Acme.app". A
        // real app in there is refused at once and never reaches the app rules below.
        if (!isApp) return true;
        return parentPath(path) == rootPath && !isRealAppBundle(path);
    }
    if (isLinuxAppItem(path, places.home)) return true;

    // Outside the roots, an item that is no app needs a catalogue entry, and no link on the way
    // from the home may lead it elsewhere.
    if (!isApp) return catalog.entry(path, places.home) && staysInsideHomeWithoutLinks(path, places.home);

    // The identifier is read from the bundle on disk at this moment, so protection does not rest
    // on what an earlier scan recorded.
    const auto info = AppBundleReach::readInfoPlist(path);
    if (isProtectedApp(path, AppBundleReach::bundleIDIn(info))) return false;
    std::vector<std::string> builtIn;
    for (const auto& root : AppFolders::builtInRoots(places.home)) builtIn.push_back(standardizedPath(root));
    if (AppBundleReach::folderDepth(path, builtIn)) return true;
    // Apps found only through the wider set of roots must also be on a local disk that can be
    // written to. Apps in the built-in roots have returned already, without that test.
    std::vector<std::string> roots;
    for (const auto& root : installedAppRoots(places)) roots.push_back(standardizedPath(root));
    if (AppFolders::folderDepth(path, roots, places.home))
        return AppFolders::isOnLocalDisk(path) && !AppFolders::isReadOnly(path);
    return false;
}

}  // namespace vantorel::AppUninstallScanPolicy
