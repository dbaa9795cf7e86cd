#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Services/Deletion/Report/VolumeCapacity.h"
#include "Utilities/FileIdentity.h"

namespace vantorel {

// Another drive the overview lists, and the rule whether a file the user
// picked on it may go to the Trash: only a plain, visible file of that very
// volume, outside app bundles and backup folders. Nothing here removes
// anything; the card asks again right before each move and moves a file only
// when the answer is the identity it kept.
struct MountedCleanupDrive {
    std::filesystem::path url;  // the mount point, directly in the drives folder
    std::string name;           // the volume's label, else the folder's name
    std::optional<VolumeCapacity> capacity;
    bool writable = false;  // a local disk, mounted read-write
    FileIdentity root;      // the mount point's identity when listed

    const std::filesystem::path& id() const { return url; }

    // The drives mounted now directly in PlatformRoots' drives folder, in
    // mount-table order; a later mount over the same point hides the earlier.
    static std::vector<MountedCleanupDrive> read();
    // The file's identity when it may go to the Trash from this drive.
    // Safe on any thread; reads the file system only.
    std::optional<FileIdentity> eligibleFile(const std::filesystem::path& candidate) const;

    bool operator==(const MountedCleanupDrive&) const = default;
};

}  // namespace vantorel
