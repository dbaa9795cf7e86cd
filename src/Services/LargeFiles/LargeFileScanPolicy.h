#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::LargeFileScanPolicy {

// The limits of the large-file scan: the folders it walks and the files it
// may then put forward, limits the cloud and AI-model rules reuse.
//
// "Inside" means the path starts with the folder's path followed by "/";
// a location's resolved path has had each link followed.

using LocalDiskTest = std::function<bool(const std::filesystem::path&)>;
using RunningAppTest = std::function<bool(const std::string& bundleID)>;

// Media-library folders never looked into (the disk map reads them too).
bool isExcludedFolderName(std::string_view name);
// Build products and dependency folders of projects.
bool isProjectArtifactFolderName(std::string_view name);

// ~/Documents, ~/Desktop, ~/Downloads, ~/Movies, ~/Music, ~/Pictures, then
// the desktop's user folders not among them (~/Videos, localized names).
std::vector<std::filesystem::path> scanRoots(const std::filesystem::path& home);
// ~/Parallels and ~/Virtual Machines.localized.
std::vector<std::filesystem::path> virtualMachineRoots(const std::filesystem::path& home);
// ~/Library/Mobile Documents/com~apple~CloudDocs.
std::filesystem::path iCloudDriveRoot(const std::filesystem::path& home);

bool isOnLocalDisk(const std::filesystem::path& location);

// The folder to walk for a root: the root itself unless it is a link; a
// link only to a safe local folder inside the home or on a volume (never
// the home, its Library, anything above the home, a volume's root, a
// hidden, excluded or bundle folder, or another file system than a local
// one). None when refused.
std::optional<std::filesystem::path> walkedFolder(const std::filesystem::path& root, const std::filesystem::path& home,
                                                  const std::filesystem::path& volumes,
                                                  const LocalDiskTest& isLocalDisk = isOnLocalDisk);

// The walk does not descend into a folder of this name: hidden, a media
// library, a project artefact or a bundle.
bool isExcludedDirectory(const std::filesystem::path& folder);
// One of the location's ancestors is a folder of that kind, or a virtual
// machine bundle. Only the folders below `above` count when the location
// lies inside it (a home folder kept below a "build" folder is no build
// product).
bool isInsideExcludedDirectory(const std::filesystem::path& location, const std::filesystem::path& above = {});
// An unfinished browser download bundle directly in ~/Downloads.
bool isSafariDownloadBundle(const std::filesystem::path& location, const std::filesystem::path& home);
// Its application runs, or a lock file lies in its first two levels.
bool virtualMachineIsInUse(const std::filesystem::path& bundle, const RunningAppTest& isAppRunning);

// The re-check before a chosen large-file item goes to the Trash.
bool isEligibleForDeletion(const std::filesystem::path& location, const std::filesystem::path& home,
                           const std::filesystem::path& volumes, const LocalDiskTest& isLocalDisk = isOnLocalDisk,
                           const RunningAppTest& isAppRunning = {});

}  // namespace vantorel::LargeFileScanPolicy
