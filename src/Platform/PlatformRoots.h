#pragma once

#include <filesystem>
#include <vector>

namespace vantorel {

// Every absolute location outside the home folder that the code lists, reads
// or watches, and the home folder itself. The process builds one value at
// start-up; tests install folders of a temporary fixture instead, so no test
// depends on the machine's own folders. Safety tables that refuse system
// paths do not come from here: they protect whatever machine we run on.
struct PlatformRoots {
    std::filesystem::path home;                // the user's home folder
    std::filesystem::path applications;        // "/Applications"
    std::filesystem::path library;             // "/Library"
    std::filesystem::path system;              // "/System"
    std::filesystem::path systemVolumeData;    // "/System/Volumes/Data"
    std::filesystem::path volumes;             // where drives are mounted ("/run/media/$USER")
    std::filesystem::path users;               // "/Users"
    std::filesystem::path varFolders;          // "/var/folders"
    std::filesystem::path darwinUserCacheDir;  // the per-user cache folder under /var/folders
    std::filesystem::path temporaryDirectory;  // the process's temporary folder
    std::filesystem::path homeTrash;           // the freedesktop.org home trash ($XDG_DATA_HOME/Trash)
    std::filesystem::path mountInfo;           // the mount table ("/proc/self/mountinfo")
    // Homebrew's installation prefixes: the Mac's ("/opt/homebrew",
    // "/usr/local"), then Linux's ("/home/linuxbrew/.linuxbrew").
    std::vector<std::filesystem::path> homebrewPrefixes;
    // Where Linux keeps installed applications outside the home folder.
    std::filesystem::path flatpakSystem;  // the system Flatpak installation ("/var/lib/flatpak")
    std::filesystem::path snaps;          // mounted Snap applications ("/snap")
    std::filesystem::path snapd;          // snapd's own state, present where snapd is ("/var/lib/snapd")
    std::filesystem::path opt;            // add-on software ("/opt")
    std::filesystem::path dpkgInfo;       // dpkg's file lists ("/var/lib/dpkg/info")

    // The freedesktop.org base folders, read once by their rules: a variable
    // that is unset, empty or relative means the default below the home
    // folder. Where they lie is not vetted here: the scanners ask the
    // program table, which refuses homes outside the home folder.
    std::filesystem::path cacheHome;              // $XDG_CACHE_HOME ("~/.cache")
    std::filesystem::path configHome;             // $XDG_CONFIG_HOME ("~/.config")
    std::filesystem::path dataHome;               // $XDG_DATA_HOME ("~/.local/share")
    std::filesystem::path stateHome;              // $XDG_STATE_HOME ("~/.local/state")
    std::vector<std::filesystem::path> dataDirs;  // $XDG_DATA_DIRS ("/usr/local/share", "/usr/share")

    // The user's folders as the desktop names them ("user-dirs.dirs" in the
    // config home; "$HOME/..." and absolute values only), else the English names.
    struct UserFolders {
        std::filesystem::path desktop;
        std::filesystem::path documents;
        std::filesystem::path download;
        std::filesystem::path music;
        std::filesystem::path pictures;
        std::filesystem::path videos;
        std::filesystem::path templates;
        std::filesystem::path publicShare;

        // The folders the scanners walk and guard.
        std::vector<std::filesystem::path> all() const {
            return {desktop, documents, download, music, pictures, videos};
        }
        // Every folder the desktop names, templates and the public share too:
        // what the user keeps there is never an app's.
        std::vector<std::filesystem::path> named() const {
            return {desktop, documents, download, music, pictures, videos, templates, publicShare};
        }
        bool operator==(const UserFolders&) const = default;
    };
    UserFolders userFolders;

    // The user folders of `home` as "user-dirs.dirs" in `configHome` names them.
    static UserFolders readUserFolders(const std::filesystem::path& home, const std::filesystem::path& configHome);

    // The roots of this machine: the home folder from $HOME, the rest literal.
    static PlatformRoots live();
    // Fixture roots: every absolute root placed below `base`, the home at `home`.
    static PlatformRoots underFolder(const std::filesystem::path& base, const std::filesystem::path& home);

    // The process-wide value. Safe to read from any thread once set.
    static const PlatformRoots& current();
    // Replaces the process-wide value; for start-up and tests only.
    static void setCurrent(PlatformRoots roots);

    bool operator==(const PlatformRoots&) const = default;
};

}  // namespace vantorel
