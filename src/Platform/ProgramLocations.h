#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/PlatformRoots.h"

// Where the programs the scanners know keep one kind of data, on the Mac
// and on Linux. Each row names a program by the name its data is explained
// by (an explanation key, alias or tier name), the Mac place the scanners
// have always read and the Linux place beside it. The scanners, the tier
// list, the safety rules, the developer claims and the browser cleaner ask
// here; none of them spells a Linux folder itself.
//
// Linux places lie below an XDG home or the home folder, and a home is used
// only when it passes `guardedBase`: strictly inside the home folder, and
// neither the Trash nor a user folder. A home set elsewhere ($HOME itself,
// /tmp, another disk) is simply not read.
namespace vantorel::ProgramLocations {

enum class Kind {
    cacheHomeEntry,       // an entry directly in the cache home, read whole
    configHomeAppFolder,  // an app folder of the config home, read by the Chromium/Electron rules
    chromiumUserData,     // a Chromium "User Data" folder (its config half; the cache half mirrors it)
    geckoCacheRoot,       // the folder holding a Gecko browser's profile caches
    allowedPrefix,        // a place that may go whole, with all it holds
    protectedPlace,       // never offered, whatever an allow rule says
    neverDelete,          // refused unless an allow rule names a place inside it
    developerClaim,       // reported by the developer scan, never by the junk scan
    desktopEntry,         // the desktop file id of a browser
    appDesktopEntry,      // the desktop file id of an app named by its identifier, to open it
};

enum class Base { home, cacheHome, configHome, dataHome, stateHome };

struct Row {
    std::string_view program;  // the name its data is explained by
    Kind kind;
    std::string_view mac;  // home-relative, as the scanners read it; "" when the Mac has no such row
    Base base;
    std::string_view linux;  // relative to `base`; "" when Linux has none
};

// Every row, in the order the scanners report them.
const std::vector<Row>& rows();
// Home-relative places the Mac scanners read that have no Linux counterpart
// (the system keeps logs and crash dumps in its journal, for instance).
const std::vector<std::string_view>& noneHere();

// The base folder under `roots` when the guard lets it be read.
std::optional<std::filesystem::path> guardedBase(Base base, const PlatformRoots& roots);
// The user folders that pass the same guard, each once.
std::vector<std::filesystem::path> guardedUserFolders(const PlatformRoots& roots);
// The download folder when it passes the guard.
std::optional<std::filesystem::path> guardedDownloadFolder(const PlatformRoots& roots);

struct Place {
    std::string program;
    std::filesystem::path path;
};
// The Linux places of every row of `kind` whose base passes the guard, in
// table order.
std::vector<Place> linuxPlaces(Kind kind, const PlatformRoots& roots);
// The Linux paths alone.
std::vector<std::filesystem::path> linuxPaths(Kind kind, const PlatformRoots& roots);

// The name a cache-home entry is explained by, or none when the table does
// not name it (an unnamed entry is never read: a name match is no proof of
// the same data).
std::optional<std::string> cacheHomeExplanation(std::string_view entryName);
// An Electron app's update downloads ("<app>-updater" holding "pending").
bool isElectronUpdaterEntry(const std::filesystem::path& entry);
// The name a config-home app folder is explained by: its row's, else its own.
std::string configHomeExplanation(std::string_view folderName);

// Chromium writes finished crash reports to a folder of its data folder.
const std::vector<std::string>& chromiumCrashReportFolders(bool linuxLayout);

// The desktop file ids ("chromium.desktop") the table knows as browsers,
// with the name their caches are explained by.
std::optional<std::string> browserOfDesktopEntry(std::string_view desktopFileID);

// The desktop file names ("steam.desktop") under which an app the disk map
// names by its identifier is installed here, in the order they are tried.
std::vector<std::string> appDesktopEntries(std::string_view identifier);

// Where one browser known by its desktop file id keeps its caches here.
struct BrowserLocations {
    std::string program;
    // Chromium "User Data" folders (config half) and the cache-home folders
    // at the same relative paths (cache half).
    std::vector<std::filesystem::path> chromiumUserData;
    std::vector<std::filesystem::path> chromiumCacheHalf;
    // Folders whose subfolders are Gecko profiles with a "cache2".
    std::vector<std::filesystem::path> geckoProfileRoots;
};
std::optional<BrowserLocations> browserLocations(std::string_view desktopFileID, const PlatformRoots& roots);

// Flatpak: each app's own homes below "~/.var/app/<id>".
std::filesystem::path flatpakAppsFolder(const PlatformRoots& roots);

}  // namespace vantorel::ProgramLocations
