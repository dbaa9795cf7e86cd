#include "Services/StorageOverview/MountedCleanupDrive.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Platform/Volumes.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

namespace fs = std::filesystem;

// The path with every symbolic link resolved; none when it cannot be.
std::optional<std::string> resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string text(real);
    std::free(real);
    return text;
}

// Hidden items, anything inside an application bundle or a backup folder.
bool isRefusedComponent(const std::string& name) {
    return name.starts_with('.') || name.ends_with(".app") || name.ends_with(".backup");
}

}  // namespace

std::vector<MountedCleanupDrive> MountedCleanupDrive::read() {
    std::vector<MountedCleanupDrive> drives;
    const auto mounts = Volumes::current();
    if (!mounts) return drives;
    const std::string folder = standardizedPath(PlatformRoots::current().volumes);
    for (const auto& mount : *mounts) {
        const std::string point = standardizedPath(mount.point);
        if (parentPath(point) != folder || lastComponent(point).starts_with('.')) continue;
        // The start-up volume may be linked into the drives folder.
        if (resolved(point) != point) continue;
        const auto identity = FileIdentity::of(point);
        if (!identity) continue;
        MountedCleanupDrive drive;
        drive.url = point;
        drive.name = Volumes::displayName(mount);
        drive.capacity = VolumeCapacityReader::read(point);
        drive.writable = Volumes::isLocalFileSystemType(mount.type) && !mount.readOnly;
        drive.root = *identity;
        std::erase_if(drives, [&](const MountedCleanupDrive& listed) { return listed.url == drive.url; });
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::optional<FileIdentity> MountedCleanupDrive::eligibleFile(const fs::path& candidate) const {
    const std::string path = standardizedPath(candidate);
    const std::string drivePath = url.string();
    if (!writable) return std::nullopt;
    // Still the volume it was when listed: ejected, or another one mounted
    // at the same place, and nothing on it is ours to judge.
    if (FileIdentity::of(drivePath) != root) return std::nullopt;
    if (!path.starts_with(drivePath + "/")) return std::nullopt;
    if (resolved(path) != path) return std::nullopt;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto identity = FileIdentity::of(path);
    if (!identity || identity->device != root.device) return std::nullopt;
    for (const auto& part : fs::path(path.substr(drivePath.size() + 1))) {
        const std::string name = part.string();
        if (!name.empty() && isRefusedComponent(name)) return std::nullopt;
    }
    return identity;
}

}  // namespace vantorel
