#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DesktopEntries.h"
#include "Platform/PlatformRoots.h"

// Where Linux keeps the applications a user installed, read beside the
// bundle folders: desktop entries of the data home and data folders,
// Flatpak installations (system and per user), AppImages in the usual
// folders, applications unpacked into the home folder, and Snaps where
// snapd is present. Each source is one row of a table; every absolute
// location comes from `PlatformRoots`. Reads the disk and blocks; callers
// run it off the main thread, once per scan.
namespace vantorel::LinuxAppSources {

enum class Source {
    desktopEntry,  // a desktop entry whose program lies on PATH or at an absolute path
    flatpak,       // "<installation>/app/<id>"
    appImage,      // one "*.AppImage" file
    homeInstall,   // a folder of "~/.local/opt" or "~/opt"
    snap,          // "/snap/<name>"
    // A desktop entry that starts a program which is not an app of its own:
    // one with a target of its own (a game of a game store, a browser's web
    // app), or one the user wrote for a script or a file outside the
    // application places. The entry alone is the app: `location` is the
    // entry's file, `program` what it starts.
    launcher,
};

struct App {
    Source source = Source::desktopEntry;
    // The Flatpak id, the Snap's name, or the desktop file id of the entry
    // that starts it; empty for an AppImage or home install no entry starts.
    std::string identifier;
    std::string name;                // localized, from its desktop entry when one starts it
    std::filesystem::path location;  // the app on disk: the program, the AppImage, the folder
    std::optional<std::filesystem::path> program;
    std::string icon;                 // a theme name or an absolute file
    std::string version;              // when the source tells it
    bool systemInstallation = false;  // a Flatpak of the system installation
    // The desktop entries that start it, in folder order.
    std::vector<std::filesystem::path> desktopEntries;

    bool operator==(const App&) const = default;
};

struct Places {
    std::filesystem::path home;
    std::filesystem::path dataHome;
    std::vector<std::filesystem::path> dataDirs;
    std::filesystem::path downloads;
    std::filesystem::path flatpakSystem;
    std::filesystem::path snaps;
    std::filesystem::path snapd;
    std::filesystem::path opt;
    // The user's folders ("user-dirs.dirs"): whatever lies in them is the
    // user's, never an application place.
    std::vector<std::filesystem::path> userFolders;

    static Places of(const PlatformRoots& roots);
    bool operator==(const Places&) const = default;
};

// The folders that hold installed applications, by source: desktop-entry
// folders, Flatpak installations' "app" folders, AppImage folders and home
// install folders, in that order. The watcher watches these.
std::vector<std::filesystem::path> applicationFolders(const Places& places);
std::vector<std::filesystem::path> desktopEntryFolders(const Places& places);
std::vector<std::filesystem::path> flatpakAppFolders(const Places& places);
std::vector<std::filesystem::path> appImageFolders(const Places& places);
std::vector<std::filesystem::path> homeInstallFolders(const Places& places);

// Whether a folder of a Flatpak installation's "app" folder is a deployed
// application: its metadata, a regular file, holds the "[Application]"
// group. A runtime put there, or a folder without a deployment, is not;
// whatever stands in the metadata's place is never waited on.
bool isFlatpakApplication(const std::filesystem::path& folder);
// The folders of the home that may hold the user's own applications: the
// AppImage folders and the home install folders that are real folders
// (no link), neither a user folder nor inside one. The download folder
// holds AppImages of its own (see `isOwnProgram`) but is no such place.
std::vector<std::filesystem::path> applicationPlaces(const Places& places);
// The program a desktop entry names is the user's own app: it lies below an
// application place, written without "." or "..", and every link on the
// way leads into an application place too; or it is an AppImage file
// directly in the download folder. A script in a user folder or a link to
// a system program is not.
bool isOwnProgram(const std::filesystem::path& program, const Places& places);

// Every installed application, each once: Flatpaks, Snaps, AppImages and
// home installs first (their own desktop entries attached), then the
// remaining shown desktop entries, one app per program whose name comes
// from the entry that starts it without a target of its own; launchers
// (`Source::launcher`) each on their own. A shown entry an earlier copy of
// its id hides is listed too when it starts another program (the packaged
// app a user's own entry hides is still installed).
// `every`, when given, receives every desktop entry read, hidden copies included.
std::vector<App> list(const Places& places, std::vector<DesktopEntries::Entry>* every = nullptr);

// "Foo-1.2.3-x86_64.AppImage" → name "Foo", version "1.2.3".
std::pair<std::string, std::string> appImageNameAndVersion(const std::string& fileName);
bool isAppImageName(const std::string& fileName);
// The version of the first "<release>" of an AppStream file (newest first
// by its rules); empty when it names none.
std::string appStreamReleaseVersion(std::string_view xml);

}  // namespace vantorel::LinuxAppSources
