/*
 * Finds cleanup candidates on disk that take more than a fixed path to recognise: media caches,
 * container caches, abandoned downloads, system installers and superseded browser framework
 * versions. The finders build a path below a given or current root, list it, test names and entry
 * types, and return standardized paths. A starting folder that cannot be listed gives an empty
 * result, not an error. The fixed tables are built on first use and only read afterwards. Being
 * found here is not permission to remove: nothing in this code asks isOfferedForCleanup.
 */
#include "Services/Safety/JunkLocations.h"

#include <algorithm>
#include <chrono>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformRoots.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CacheDiscoveryPaths {
namespace {

namespace fs = std::filesystem;
using DeletionSafetyPolicy::lowercased;

// These paths have no leading slash on purpose: joining an absolute path with the / operator of
// std::filesystem would discard the folder on its left.
constexpr std::string_view telegramGroupContainer = "Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram";
constexpr std::string_view telegramAccountPrefix = "account-";
constexpr std::string_view telegramMediaName = "Telegram Media Cache";
constexpr std::string_view containerCachesPath = "Data/Library/Caches";
constexpr std::string_view installerPrefix = "Install macOS ";
constexpr std::string_view installerSuffix = ".app";
constexpr std::string_view electronUpdaterSuffix = "-updater";
// A partial download untouched this long is abandoned, not in progress.
constexpr auto unfinishedDownloadAge = std::chrono::seconds(7 * 24 * 60 * 60);

fs::path standardized(const fs::path& url) {
    return standardizedPath(url);
}

void sortByPath(std::vector<fs::path>& urls) {
    // Listing order depends on the file system, so sorting gives a stable result. The comparison
    // is by bytes, which puts "Z" before "a".
    std::sort(urls.begin(), urls.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

// The text after the last "." of a name, when the name has more than that.
std::string pathExtension(const std::string& name) {
    // "film.mp4.part" gives "part", while "film", ".part" and "film." give an empty string.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// Visible real folders of `folder` (links are not folders here), optionally
// only those whose name begins with `namePrefix`.
std::vector<fs::path> subdirectories(const fs::path& folder, std::string_view namePrefix = {}) {
    std::vector<fs::path> result;
    // A folder that cannot be listed is treated like an empty one. With the default empty prefix
    // the name test below lets every entry through.
    for (auto& entry : visibleEntries(folder).value_or(std::vector<fs::path>{})) {
        if (!FileChecks::isRealFolder(entry)) continue;
        if (!entry.filename().string().starts_with(namePrefix)) continue;
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace

const std::vector<KnownCacheEntry>& knownCacheEntries() {
    static const std::vector<KnownCacheEntry> entries{
        {"Library/iTunes/iPhone Software Updates", "Device Software Updates", false},
        {"Library/iTunes/iPad Software Updates", "Device Software Updates", false},
        {"Library/iTunes/iPod Software Updates", "Device Software Updates", false},
        {"Movies/CacheClip", "CacheClip", false},
        {"Library/Application Support/com.apple.wallpaper/aerials/videos", "Aerial Wallpaper Videos", false},
        {"Library/Messages/Caches/Previews", "Messages Previews", true},
        {"Library/Containers/com.apple.mail/Data/Library/Mail Downloads", "Mail Downloads", true},
    };
    return entries;
}

// The paths are relative to Library/Application Support, which adobeMediaCacheURLs puts in front
// of them. The two folders are siblings, although one name begins with the other.
const std::vector<MediaCacheEntry>& adobeMediaCacheEntries() {
    static const std::vector<MediaCacheEntry> entries{
        {"Adobe/Common/Media Cache Files", "Adobe Media Cache Files", "Adobe Media Cache Files"},
        {"Adobe/Common/Media Cache", "Adobe Media Cache Database", "Adobe Media Cache"},
    };
    return entries;
}

const std::vector<SystemDataFolder>& systemDataFolders() {
    static const std::vector<SystemDataFolder> folders{
        {"Application Support", "MobileSync"},
        {"Application Support", "CallHistoryDB"},
        {"Application Support", "AddressBook"},
        {"Application Support", "SyncServices"},
        {"Application Support", "Knowledge"},
        {"Application Support", "com.apple.TCC"},
        {"Application Support", "com.apple.sharedfilelist"},
        {"Logs", "DiagnosticReports"},
    };
    return folders;
}

// Derived from systemDataFolders, so a folder added there under "Application Support" is excluded
// here too; the "Logs" row does not pass the test.
const NameSet& excludedApplicationSupportRoots() {
    static const NameSet names = [] {
        NameSet found;
        for (const auto& folder : systemDataFolders())
            if (folder.libraryFolder == "Application Support") found.emplace(folder.name);
        return found;
    }();
    return names;
}

const std::vector<std::string_view>& chromiumBrowserAppNames() {
    static const std::vector<std::string_view> names{
        "Google Chrome.app",        "Google Chrome Beta.app", "Google Chrome Dev.app",
        "Google Chrome Canary.app", "Chromium.app",           "Arc.app",
        "Brave Browser.app",        "Microsoft Edge.app",     "Vivaldi.app",
    };
    return names;
}

// Leaves out names that start with a dot. None means the listing failed, which a caller can tell
// apart from an empty list.
std::optional<std::vector<FileChecks::ListedEntry>> visibleListedEntries(const fs::path& folder) {
    auto entries = FileChecks::listEntries(folder);
    if (entries)
        std::erase_if(*entries, [](const FileChecks::ListedEntry& entry) { return entry.name.starts_with("."); });
    return entries;
}

std::optional<std::vector<fs::path>> visibleEntries(const fs::path& folder) {
    const auto listed = visibleListedEntries(folder);
    if (!listed) return std::nullopt;
    std::vector<fs::path> entries;
    entries.reserve(listed->size());
    for (const auto& entry : *listed) entries.push_back(folder / entry.name);
    return entries;
}

std::string applicationSupportGroupKey(std::string_view appFolderName) {
    return "application-support:" + std::string(appFolderName);
}

std::vector<MediaCacheURL> adobeMediaCacheURLs(const fs::path& home, ScanAccess access) {
    const auto base = home / "Library/Application Support";
    std::vector<MediaCacheURL> result;
    for (const auto& entry : adobeMediaCacheEntries()) {
        const auto candidate = base / entry.relative;
        // Asked before the folder itself is looked up, so a candidate that may not be read under
        // this access is not touched by the check below.
        if (!ProtectedLocations::isReadable(candidate, access, PlatformRoots::current().home)) continue;
        auto url = standardized(candidate);
        if (FileChecks::existsAsFolder(url))
            result.push_back({std::move(url), std::string(entry.headline), std::string(entry.key)});
    }
    return result;
}

std::vector<MediaCacheURL> telegramMediaCacheURLs(const fs::path& home) {
    const auto root = home / telegramGroupContainer;
    if (!FileChecks::exists(root)) return {};
    // Accounts may lie directly in the group container or one folder deeper. The first call
    // collects the direct ones; the loop looks inside the other folders and skips the direct
    // accounts, so none is added twice.
    auto accounts = subdirectories(root, telegramAccountPrefix);
    for (const auto& entry : subdirectories(root)) {
        if (entry.filename().string().starts_with(telegramAccountPrefix)) continue;
        for (auto& account : subdirectories(entry, telegramAccountPrefix)) accounts.push_back(std::move(account));
    }
    std::vector<MediaCacheURL> result;
    for (const auto& account : accounts) {
        auto media = standardized(account / "postbox" / "media");
        // An account without postbox/media is passed over. The accounts share one headline and
        // key, so only the path tells their results apart.
        if (FileChecks::existsAsFolder(media))
            result.push_back({std::move(media), std::string(telegramMediaName), std::string(telegramMediaName)});
    }
    return result;
}

// Gives the subfolders of a container's caches folder one by one, or the caches folder itself when
// it has no visible subfolder. With folders A and B and a file x, the result is A and B; with x
// alone, it is the caches folder.
std::vector<fs::path> containerCacheURLs(const fs::path& home) {
    std::vector<fs::path> result;
    for (const auto& container : visibleEntries(home / "Library/Containers").value_or(std::vector<fs::path>{})) {
        if (DeletionSafetyPolicy::isProtectedContainerBundleID(container.filename().string())) continue;
        const auto caches = container / containerCachesPath;
        // Listed with its entries' types: a subfolder costs no status call,
        // and only a caches folder that does not list is asked whether it
        // exists.
        const auto entries = FileChecks::listEntries(caches);
        // A failed listing has two outcomes: a caches folder that exists but cannot be read is
        // reported whole, and a missing one is skipped.
        if (!entries) {
            if (FileChecks::exists(caches)) result.push_back(standardized(caches));
            continue;
        }
        bool anySubfolder = false;
        for (const auto& entry : *entries) {
            if (entry.name.starts_with(".")) continue;
            auto path = caches / entry.name;
            // The listing's type settles this for typed entries; only an untyped one costs a
            // status call. Links are not followed, so a linked folder is not reported.
            if (!FileChecks::isRealFolder(entry, path)) continue;
            result.push_back(standardized(path));
            anySubfolder = true;
        }
        if (!anySubfolder) result.push_back(standardized(caches));
    }
    return result;
}

std::vector<fs::path> unfinishedDownloadURLs(const fs::path& home, Date now) {
    return unfinishedDownloadURLsIn(home / "Downloads", now);
}

std::vector<fs::path> unfinishedDownloadURLsIn(const fs::path& folder, Date now) {
    std::vector<fs::path> result;
    for (const auto& entry : visibleEntries(folder).value_or(std::vector<fs::path>{})) {
        // The extension is lowercased because the set lookup compares exactly, so a name with a
        // capitalised ending is recognised too.
        const auto extension = lowercased(pathExtension(entry.filename().string()));
        if (!DeletionSafetyPolicy::unfinishedDownloadExtensions().contains(extension)) continue;
        // A folder counts only for the extensions that name bundle-like
        // downloads; an entry whose type cannot be read is taken as a file.
        if (FileChecks::isRealFolder(entry) &&
            !DeletionSafetyPolicy::unfinishedDownloadFolderExtensions().contains(extension))
            continue;
        // Compared as a cut-off date: the distant past minus now would overflow.
        const Date date = FileChecks::modificationDate(entry).value_or(distantPast());
        // Exactly seven days is old enough: at noon on the 10th, an entry last changed at noon on
        // the 3rd is listed and one changed a minute later is not. An entry without a readable
        // date counts as old.
        if (date <= now - unfinishedDownloadAge) result.push_back(standardized(entry));
    }
    sortByPath(result);
    return result;
}

std::vector<fs::path> macOSInstallerURLs(const fs::path& applications) {
    std::vector<fs::path> result;
    for (const auto& entry : visibleEntries(applications).value_or(std::vector<fs::path>{})) {
        const auto name = entry.filename().string();
        // The cheap name test comes first, so only bundles named like "Install macOS X.app" have
        // their contents examined. The name alone is not enough.
        if (!name.starts_with(installerPrefix) || !name.ends_with(installerSuffix)) continue;
        if (DeletionSafetyPolicy::isMacOSInstallerBundle(entry)) result.push_back(standardized(entry));
    }
    sortByPath(result);
    return result;
}

bool isElectronUpdaterCache(const fs::path& url) {
    return isElectronUpdaterCache(url, lastComponent(standardizedPath(url)));
}

bool isElectronUpdaterCache(const fs::path& url, std::string_view name) {
    // The length test has to come first, since the subtraction would wrap around for a name
    // shorter than the suffix. The disk is asked last, only for names that end in "-updater" in
    // either case.
    return name.size() >= electronUpdaterSuffix.size() &&
           equalIgnoringCase(name.substr(name.size() - electronUpdaterSuffix.size()), electronUpdaterSuffix) &&
           FileChecks::existsAsFolder(url / "pending");
}

std::optional<fs::path> chromiumFrameworkVersionsDir(const fs::path& app) {
    const auto frameworks = app / "Contents/Frameworks";
    auto names = FileChecks::listNames(frameworks);
    if (!names) return std::nullopt;
    // Sorted so that the same framework is chosen on every run when several names match. The
    // "Versions" folder is not checked here; the caller does that.
    std::sort(names->begin(), names->end());
    for (const auto& name : *names)
        if (DeletionSafetyPolicy::isChromiumFrameworkName(name)) return frameworks / name / "Versions";
    return std::nullopt;
}

std::vector<fs::path> staleChromiumFrameworkVersionURLs() {
    std::vector<fs::path> result;
    for (const auto name : chromiumBrowserAppNames()) {
        const auto app = PlatformRoots::current().applications / name;
        if (!FileChecks::exists(app)) continue;
        const auto versions = chromiumFrameworkVersionsDir(app);
        if (!versions || !FileChecks::exists(*versions)) continue;
        // Without the link naming the version in use nothing is certain to
        // be old, so nothing of this browser is offered.
        const auto target = ProtectedLocations::readLink((*versions / "Current").string());
        if (!target) continue;
        // The link's target may be relative or absolute, as joining handles both, and only its
        // last component matters: a target of "./120.0.1" gives "120.0.1", the folder name to
        // keep.
        const auto current = lastComponent(standardizedPath(*versions / *target));
        const auto entries = visibleEntries(*versions);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            const auto version = entry.filename().string();
            // Plain files and links are passed over, so only real version folders other than the
            // one in use are listed.
            if (version == "Current" || version == current || !FileChecks::isRealFolder(entry)) continue;
            result.push_back(standardized(entry));
        }
    }
    return result;
}

std::string chromiumBrowserAppName(const fs::path& frameworkVersion) {
    // Climbs to the nearest enclosing application, starting at the parent:
    // ".../Arc.app/Contents/Frameworks/X.framework/Versions/1.2" gives "Arc". Reaching the root
    // ends the loop.
    for (fs::path current = standardizedPath(frameworkVersion); current != current.root_path();) {
        current = current.parent_path();
        if (current.extension() == ".app") return current.stem().string();
    }
    // No application bundle on the way: name it after the framework bundle
    // that holds the "Versions" folder.
    fs::path given = frameworkVersion;
    // A trailing slash leaves the path without a file name and would shift the climb below by one
    // level, so it is dropped first.
    if (!given.has_filename()) given = given.parent_path();
    // From ".../Chromium Framework.framework/Versions/1.2" two steps up and the stem give
    // "Chromium Framework", and removing the suffix leaves "Chromium".
    std::string name = given.parent_path().parent_path().stem().string();
    constexpr std::string_view suffix = " Framework";
    // Each pass shortens the name, so the loop ends; the suffix is removed wherever it occurs, not
    // just at the end.
    for (auto found = name.find(suffix); found != std::string::npos; found = name.find(suffix))
        name.erase(found, suffix.size());
    return name;
}

}  // namespace vantorel::CacheDiscoveryPaths
