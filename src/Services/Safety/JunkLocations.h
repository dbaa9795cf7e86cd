#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/FileChecks.h"

// Where the junk lies that is neither a Chromium cache nor an Application
// Support cache: known cache folders, media caches of a few apps, sandboxed
// apps' caches, unfinished downloads, macOS installers and the old framework
// versions that Chromium browsers leave behind. The finders only list what
// exists; whether a location may be offered, and how it is named to the
// user, is the junk scan's business.
namespace vantorel::CacheDiscoveryPaths {

// A cache folder at a fixed place below the home folder. `key` names it for
// the explanation database; rows with `needsFullAccess` lie in places only
// Full Disk Access opens.
struct KnownCacheEntry {
    std::string_view relative;
    std::string_view key;
    bool needsFullAccess = false;
};
const std::vector<KnownCacheEntry>& knownCacheEntries();

// A media cache below ~/Library/Application Support.
struct MediaCacheEntry {
    std::string_view relative;
    std::string_view headline;
    std::string_view key;
};
const std::vector<MediaCacheEntry>& adobeMediaCacheEntries();

// A folder of the user's Library that the system keeps for itself: device
// backups, calls, contacts, sync state, privacy grants, crash reports. No
// app owns it, whatever an app is called, so it is never searched for caches
// nor offered as anything's leftover.
struct SystemDataFolder {
    std::string_view libraryFolder;  // "Application Support", "Logs"
    std::string_view name;
};
const std::vector<SystemDataFolder>& systemDataFolders();

// The system data folders of ~/Library/Application Support, by name; never
// searched for caches.
const NameSet& excludedApplicationSupportRoots();

// The Chromium browsers whose bundles are searched for old framework versions.
const std::vector<std::string_view>& chromiumBrowserAppNames();

// A media cache that exists: its standardized folder, the title shown for it
// and the name it is explained by.
struct MediaCacheURL {
    std::filesystem::path url;
    std::string headline;
    std::string key;

    bool operator==(const MediaCacheURL&) const = default;
};

// The visible entries of a folder, in listing order; none when the folder
// cannot be listed (missing, not a folder, unreadable).
std::optional<std::vector<std::filesystem::path>> visibleEntries(const std::filesystem::path& folder);
// The same by name, with the type the listing gives each: their paths are
// made by whoever weighs them, and a folder among them needs no status call.
std::optional<std::vector<FileChecks::ListedEntry>> visibleListedEntries(const std::filesystem::path& folder);

// "application-support:" + the name: one key for every cache of one app folder.
std::string applicationSupportGroupKey(std::string_view appFolderName);

std::vector<MediaCacheURL> adobeMediaCacheURLs(const std::filesystem::path& home, ScanAccess access);
// The media folders of every Telegram account, including accounts kept one
// folder further down in the group container.
std::vector<MediaCacheURL> telegramMediaCacheURLs(const std::filesystem::path& home);
// The caches of each sandboxed app that is not protected: each subfolder of
// its caches folder, or the caches folder itself when it has no subfolder.
std::vector<std::filesystem::path> containerCacheURLs(const std::filesystem::path& home);
// Partial downloads in ~/Downloads untouched for at least seven days,
// sorted by path. An unreadable date counts as old.
std::vector<std::filesystem::path> unfinishedDownloadURLs(const std::filesystem::path& home, Date now);
// The same in any download folder (the desktop's own, when renamed).
std::vector<std::filesystem::path> unfinishedDownloadURLsIn(const std::filesystem::path& folder, Date now);
// "Install macOS <name>.app" bundles that really are system installers, sorted.
std::vector<std::filesystem::path> macOSInstallerURLs(const std::filesystem::path& applications);

// An auto-updater's download folder of an Electron app: the name ends in
// "-updater" (any case) and it holds a "pending" folder.
bool isElectronUpdaterCache(const std::filesystem::path& url);
// The same for an entry listed as `name`: a scan weighing thousands of them
// parses no path to learn its last component.
bool isElectronUpdaterCache(const std::filesystem::path& url, std::string_view name);
// The "Versions" folder of the first "<Name> Framework.framework" in the
// app's frameworks, by name; not probed for existence.
std::optional<std::filesystem::path> chromiumFrameworkVersionsDir(const std::filesystem::path& app);
// Framework version folders of the known browsers other than the one their
// "Current" link names; a browser without that link contributes nothing.
std::vector<std::filesystem::path> staleChromiumFrameworkVersionURLs();
// The browser a framework version folder belongs to ("Google Chrome Beta"),
// or the framework's own name when it lies in no application bundle.
std::string chromiumBrowserAppName(const std::filesystem::path& frameworkVersion);

}  // namespace vantorel::CacheDiscoveryPaths
