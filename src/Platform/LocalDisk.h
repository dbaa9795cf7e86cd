#pragma once

#include <filesystem>
#include <span>

namespace vantorel {

// Whether the location lies on a disk of this machine: its file system is
// one a local drive carries (ext2/3/4, XFS, Btrfs, F2FS, FAT, exFAT).
// Network file systems, FUSE mounts and anything whose statistics cannot be
// read are not.
bool isOnLocalDisk(const std::filesystem::path& location);

// Whether the file system holding the location has one of `types`, its
// magic numbers (linux/magic.h); false when its statistics cannot be read.
bool fileSystemIsOneOf(const std::filesystem::path& location, std::span<const unsigned long> types);

}  // namespace vantorel
