#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Clock.h"

// Installed applications as the uninstaller passes them around, the
// folders searched for them and the suites they form. Plain values; the
// discovery that fills them belongs to installed-app discovery.
namespace vantorel {

// The Homebrew cask that installed an app.
struct HomebrewCask {
    std::string token;
    std::filesystem::path prefix;

    bool operator==(const HomebrewCask&) const = default;
};

// How a Linux application came onto the machine, which decides how it may
// be removed: the user's own files go to the Trash, a Flatpak through
// flatpak, and what the system installed is never moved.
struct LinuxInstall {
    enum class Kind {
        userFiles,      // an AppImage, a home install, a program in the home: the Trash takes it
        flatpakUser,    // the per-user Flatpak installation
        flatpakSystem,  // the system Flatpak installation (flatpak asks the administrator)
        snap,           // snapd's
        systemPackage,  // a package of the system's package manager (dpkg, rpm)
        systemFiles,    // outside the home folder, no package known
    };
    Kind kind = Kind::userFiles;
    std::string package;  // the Flatpak id, the Snap's name, or the system package's name
    std::optional<std::filesystem::path> program;
    std::vector<std::filesystem::path> desktopEntries;  // the entries that start it
    std::string icon;                                   // a theme name or an absolute file
    std::string version;
    // What the app on disk was when it was listed (`LinuxApps::installIdentity`):
    // an uninstall reads it again and leaves an app replaced or reinstalled
    // since alone. Empty for an app the uninstaller never removes.
    std::string identity;
    // A desktop entry alone, starting a program that is not its own app (a
    // game of a game store, a web app, a script the user wrote a launcher
    // for): the entry is all an uninstall of it may take.
    bool isLauncher = false;

    // The app itself may go: to the Trash, or through flatpak.
    bool isRemovable() const { return kind == Kind::userFiles || isFlatpak(); }
    bool isFlatpak() const { return kind == Kind::flatpakUser || kind == Kind::flatpakSystem; }
    bool operator==(const LinuxInstall&) const = default;
};

// One installed application. Code that asks whether two records are the
// same app compares `id`s: equality covers every field.
struct InstalledApp {
    std::string name;
    std::filesystem::path bundleURL;  // as the walk found it
    std::optional<std::string> bundleID;
    int64_t bundleSizeBytes = 0;  // 0 when unknown
    bool isRunning = false;
    std::optional<Date> lastOpened;
    std::optional<HomebrewCask> homebrewCask;
    std::optional<std::string> volumeName;     // absent on the home folder's volume
    std::optional<LinuxInstall> linuxInstall;  // none for an app bundle

    // The standardized bundle path; computed on every read.
    std::string id() const;
    bool operator==(const InstalledApp&) const = default;
};

// The folders searched for apps: every root in order, the built-in ones,
// the ones the user added, and drive names by root.
struct AppFolderPaths {
    std::vector<std::string> roots;
    std::set<std::string> builtIn;
    std::vector<std::string> added;
    std::map<std::string, std::string> driveNames;

    bool operator==(const AppFolderPaths&) const = default;
};

// Apps of one vendor installed together in one folder of a root.
struct AppSuiteGroup {
    std::string id;    // the suite folder's path
    std::string name;  // its last component
    std::vector<std::string> appIDs;
    std::optional<std::string> uninstallerID;

    bool operator==(const AppSuiteGroup&) const = default;
};

// A warning that an uninstall touches a suite only in part.
struct PartialSuite {
    enum class Kind {
        uninstallerRemoved,  // the suite's own uninstaller is removed
        someParts,           // some, not all, other members are, and the uninstaller is not
    };

    Kind kind = Kind::someParts;
    std::string groupName;
    std::string uninstallerName;
    std::filesystem::path uninstallerURL;
    int pickedCount = 0;  // other members being removed
    int totalCount = 0;   // other installed members, the uninstaller not counted

    bool operator==(const PartialSuite&) const = default;
};

// One row or tile of the uninstaller's app list: an app by itself, or a
// suite with its members present in the list, in list order.
struct AppListEntry {
    std::optional<AppSuiteGroup> group;  // none for a single app
    std::vector<InstalledApp> apps;      // the app, or the suite's present members

    // The app's id, or "group:" and the suite's id, so the two never collide.
    std::string id() const;
    bool operator==(const AppListEntry&) const = default;
};

// What suite grouping last ran over.
struct AppSuiteInputs {
    std::vector<std::string> paths;
    std::vector<std::string> roots;

    bool operator==(const AppSuiteInputs&) const = default;
};

}  // namespace vantorel
