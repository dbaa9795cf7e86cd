#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Mounted volumes as the application folders see them: the mount table of
// PlatformRoots (/proc/self/mountinfo), which file-system types count as a
// local disk, and a volume's name. A fixture without a mount table is one
// local, writable volume.
namespace vantorel::Volumes {

struct Mount {
    std::string point;   // normalized mount point
    std::string type;    // file-system type ("ext4")
    std::string source;  // the mounted device or share ("/dev/sdb1")
    bool readOnly = false;
    bool recordsAccessTimes = true;  // not mounted "noatime"
    std::string device;              // the file system's device number as "major:minor"
    std::string root;                // the folder of the file system mounted here ("/" for all of it)
    std::string superOptions;        // the file system's own options, as the table writes them

    // Each value of a file-system option ("lowerdir" of an overlay), in
    // table order, its escapes undone.
    std::vector<std::string> superOptionValues(std::string_view key) const;

    bool operator==(const Mount&) const = default;
};

// The mounts of a mount table in table order; none when the table is
// missing or unreadable.
std::optional<std::vector<Mount>> readTable(const std::filesystem::path& table);
// The mounts of PlatformRoots' table.
std::optional<std::vector<Mount>> current();

// The mount holding `path`: the one with the longest mount point it lies
// in (a later mount over the same point wins). None without a table.
std::optional<Mount> holding(const std::string& path, const std::vector<Mount>& mounts);

// The file-system types of disks attached to this machine.
bool isLocalFileSystemType(std::string_view type);

// The folder attached drives are mounted in: /run/media/$USER, else
// /media/$USER.
std::filesystem::path liveDrivesFolder();

// The name a user knows a volume by: its label, else its mount point's
// last component.
std::string displayName(const Mount& mount);

}  // namespace vantorel::Volumes
