/*
 * Turns a path into its device and inode numbers with one stat call, so hard links compare equal.
 */
#include "Utilities/FileIdentity.h"

#include <sys/stat.h>

namespace vantorel {

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<int32_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace vantorel
