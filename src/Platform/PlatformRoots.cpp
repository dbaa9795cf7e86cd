#include "Platform/PlatformRoots.h"

#include "Platform/Volumes.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <shared_mutex>
#include <unistd.h>
#include <vector>

namespace vantorel {
namespace {

std::filesystem::path homeFromEnvironment() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path temporaryFromEnvironment() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
    return "/tmp";
}

std::shared_mutex rootsLock;
std::unique_ptr<PlatformRoots> currentRoots;

}  // namespace

PlatformRoots PlatformRoots::live() {
    PlatformRoots roots;
    roots.home = homeFromEnvironment();
    roots.applications = "/Applications";
    roots.library = "/Library";
    roots.system = "/System";
    roots.systemVolumeData = "/System/Volumes/Data";
    roots.volumes = Volumes::liveDrivesFolder();
    roots.users = "/Users";
    roots.varFolders = "/var/folders";
    // Linux has no per-user Darwin cache folder; the cache home stands in.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        roots.darwinUserCacheDir = cache;
    else
        roots.darwinUserCacheDir = roots.home / ".cache";
    roots.temporaryDirectory = temporaryFromEnvironment();
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && data[0] == '/')
        roots.homeTrash = std::filesystem::path(data) / "Trash";
    else
        roots.homeTrash = roots.home / ".local/share/Trash";
    roots.mountInfo = "/proc/self/mountinfo";
    roots.homebrewPrefixes = {"/opt/homebrew", "/usr/local", "/home/linuxbrew/.linuxbrew"};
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
    return roots;
}

const PlatformRoots& PlatformRoots::current() {
    {
        std::shared_lock lock(rootsLock);
        if (currentRoots) return *currentRoots;
    }
    std::unique_lock lock(rootsLock);
    if (!currentRoots) currentRoots = std::make_unique<PlatformRoots>(live());
    return *currentRoots;
}

void PlatformRoots::setCurrent(PlatformRoots roots) {
    std::unique_lock lock(rootsLock);
    // The old value is kept alive: a reader may still hold a reference to it.
    static std::vector<std::unique_ptr<PlatformRoots>> retired;
    if (currentRoots) retired.push_back(std::move(currentRoots));
    currentRoots = std::make_unique<PlatformRoots>(std::move(roots));
}

}  // namespace vantorel
