#include "Platform/LocalDisk.h"

#include <algorithm>
#include <sys/vfs.h>

namespace vantorel {

namespace {
// The file-system magic numbers of local drives (linux/magic.h).
constexpr unsigned long localTypes[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0xF2F52010,  // F2FS
    0x4d44,      // FAT
    0x2011BAB0,  // exFAT
};
}  // namespace

bool isOnLocalDisk(const std::filesystem::path& location) {
    return fileSystemIsOneOf(location, localTypes);
}

bool fileSystemIsOneOf(const std::filesystem::path& location, std::span<const unsigned long> types) {
    struct statfs status {};
    if (::statfs(location.c_str(), &status) != 0) return false;
    const auto type = static_cast<unsigned long>(status.f_type) & 0xFFFFFFFFul;
    return std::ranges::find(types, type) != types.end();
}

}  // namespace vantorel
