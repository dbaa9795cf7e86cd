/*
 * Builds the set of folders the program works from and holds one process-wide copy of it. Live
 * values come from the environment, the password database and fixed paths, fixture values from two
 * given folders; both read the user-dirs file of their config home. The shared copy is built by
 * the first call of current() unless setCurrent() has installed one before, and a reader-writer
 * lock guards it. Replaced values are kept, so references handed out earlier stay valid.
 */
#include "Platform/PlatformRoots.h"

#include "Platform/Volumes.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <shared_mutex>
#include <unistd.h>
#include <vector>

namespace vantorel {
namespace {

// An empty HOME counts as unset; the password entry of the real user id comes next, and the root
// folder last.
std::filesystem::path homeFromEnvironment() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path temporaryFromEnvironment() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
    return "/tmp";
}

// A base-folder variable counts only when it holds an absolute path.
std::filesystem::path xdgHome(const char* variable, const std::filesystem::path& fallback) {
    // An empty value has the terminating NUL as its first character, so this one test refuses
    // empty and relative values alike.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return fallback;
}

std::vector<std::filesystem::path> xdgDataDirs() {
    std::vector<std::filesystem::path> folders;
    if (const char* value = std::getenv("XDG_DATA_DIRS"); value && *value) {
        const std::string text(value);
        size_t start = 0;
        // With "/a:b:/c" the entries start at 0, 3 and 5: "/a" is kept, "b" is relative and
        // dropped, "/c" is kept, and start becomes 8, past the size of 7, which ends the loop.
        while (start <= text.size()) {
            auto end = text.find(':', start);
            if (end == std::string::npos) end = text.size();
            const auto folder = text.substr(start, end - start);
            if (folder.starts_with('/')) folders.emplace_back(folder);
            start = end + 1;
        }
    }
    if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
    return folders;
}

// Guards currentRoots, which is null until the first current() or setCurrent().
std::shared_mutex rootsLock;
std::unique_ptr<PlatformRoots> currentRoots;

}  // namespace

PlatformRoots PlatformRoots::live() {
    // Order matters: home comes first, since the base folders default to places below it, and the
    // user folders, the cache folder and the trash are derived from those base folders.
    PlatformRoots roots;
    roots.home = homeFromEnvironment();
    roots.applications = "/Applications";
    roots.library = "/Library";
    roots.system = "/System";
    roots.systemVolumeData = "/System/Volumes/Data";
    roots.volumes = Volumes::liveDrivesFolder();
    roots.users = "/Users";
    roots.varFolders = "/var/folders";
    roots.cacheHome = xdgHome("XDG_CACHE_HOME", roots.home / ".cache");
    roots.configHome = xdgHome("XDG_CONFIG_HOME", roots.home / ".config");
    roots.dataHome = xdgHome("XDG_DATA_HOME", roots.home / ".local/share");
    roots.stateHome = xdgHome("XDG_STATE_HOME", roots.home / ".local/state");
    roots.dataDirs = xdgDataDirs();
    roots.userFolders = readUserFolders(roots.home, roots.configHome);
    // Linux has no per-user Darwin cache folder; the cache home stands in.
    roots.darwinUserCacheDir = roots.cacheHome;
    roots.temporaryDirectory = temporaryFromEnvironment();
    roots.homeTrash = roots.dataHome / "Trash";
    roots.mountInfo = "/proc/self/mountinfo";
    roots.homebrewPrefixes = {"/opt/homebrew", "/usr/local", "/home/linuxbrew/.linuxbrew"};
    roots.flatpakSystem = "/var/lib/flatpak";
    roots.snaps = "/snap";
    roots.snapd = "/var/lib/snapd";
    roots.opt = "/opt";
    roots.dpkgInfo = "/var/lib/dpkg/info";
    return roots;
}

PlatformRoots PlatformRoots::underFolder(const std::filesystem::path& base, const std::filesystem::path& home) {
    PlatformRoots roots;
    roots.home = home;
    roots.applications = base / "Applications";
    roots.library = base / "Library";
    roots.system = base / "System";
    roots.systemVolumeData = base / "System/Volumes/Data";
    roots.volumes = base / "Volumes";
    roots.users = base / "Users";
    roots.varFolders = base / "var/folders";
    roots.darwinUserCacheDir = base / "var/folders/zz/user/C";
    roots.temporaryDirectory = base / "tmp";
    roots.homeTrash = home / ".local/share/Trash";
    // No mount table: the whole fixture is one volume unless a test writes one.
    roots.mountInfo = base / "proc/self/mountinfo";
    roots.homebrewPrefixes = {base / "opt/homebrew", base / "usr/local", base / "home/linuxbrew/.linuxbrew"};
    roots.flatpakSystem = base / "var/lib/flatpak";
    roots.snaps = base / "snap";
    roots.snapd = base / "var/lib/snapd";
    roots.opt = base / "opt";
    roots.dpkgInfo = base / "var/lib/dpkg/info";
    // Fixed below `home`, so XDG variables set on the test machine have no effect.
    roots.cacheHome = home / ".cache";
    roots.configHome = home / ".config";
    roots.dataHome = home / ".local/share";
    roots.stateHome = home / ".local/state";
    roots.dataDirs = {base / "usr/local/share", base / "usr/share"};
    roots.userFolders = readUserFolders(home, roots.configHome);
    return roots;
}

PlatformRoots::UserFolders PlatformRoots::readUserFolders(const std::filesystem::path& home,
                                                          const std::filesystem::path& configHome) {
    UserFolders folders{home / "Desktop",  home / "Documents", home / "Downloads", home / "Music",
                        home / "Pictures", home / "Videos",    home / "Templates", home / "Public"};
    const std::pair<const char*, std::filesystem::path*> keys[] = {
        {"XDG_DESKTOP_DIR", &folders.desktop},     {"XDG_DOCUMENTS_DIR", &folders.documents},
        {"XDG_DOWNLOAD_DIR", &folders.download},   {"XDG_MUSIC_DIR", &folders.music},
        {"XDG_PICTURES_DIR", &folders.pictures},   {"XDG_VIDEOS_DIR", &folders.videos},
        {"XDG_TEMPLATES_DIR", &folders.templates}, {"XDG_PUBLICSHARE_DIR", &folders.publicShare},
    };
    // A missing file gives no lines, and the English names above stay.
    std::ifstream file(configHome / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        // XDG_DOWNLOAD_DIR="$HOME/Téléchargements"
        const auto equals = line.find("=\"");
        // The size test refuses a line that ends right after its opening quote: that quote would
        // count as both ends, and the length computed below would wrap around.
        if (equals == std::string::npos || !line.ends_with('"') || line.size() < equals + 3) continue;
        const auto key = line.substr(0, equals);
        // For XDG_DOWNLOAD_DIR="$HOME/dl" the line has 27 characters and `equals` is 16, so the
        // value starts at 18 and is 27 - 16 - 3 = 8 long: $HOME/dl.
        const auto value = line.substr(equals + 2, line.size() - equals - 3);
        std::filesystem::path folder;
        if (value.starts_with("$HOME/") && value.size() > 6)
            folder = home / value.substr(6);
        else if (value.starts_with('/'))
            folder = value;
        else
            continue;  // "$HOME" alone disables the folder; other forms are not ours to guess
        // A key given twice takes its last accepted value; an unknown key matches nothing.
        for (const auto& [name, target] : keys)
            if (key == name) *target = folder;
    }
    return folders;
}

const PlatformRoots& PlatformRoots::current() {
    {
        // Readers share this lock once the value exists. It is released before the exclusive one
        // is taken, because a shared_mutex cannot be upgraded.
        std::shared_lock lock(rootsLock);
        if (currentRoots) return *currentRoots;
    }
    std::unique_lock lock(rootsLock);
    // Tested again, as another thread may have built the value between the two locks. live() runs
    // under the lock, so it must not call current().
    if (!currentRoots) currentRoots = std::make_unique<PlatformRoots>(live());
    return *currentRoots;
}

void PlatformRoots::setCurrent(PlatformRoots roots) {
    std::unique_lock lock(rootsLock);
    // The old value is kept alive: a reader may still hold a reference to it.
    static std::vector<std::unique_ptr<PlatformRoots>> retired;
    // Moving the pointer leaves the object at its address, so references from current() still
    // hold.
    if (currentRoots) retired.push_back(std::move(currentRoots));
    currentRoots = std::make_unique<PlatformRoots>(std::move(roots));
}

}  // namespace vantorel
