/*
 * Tells whether a path is shielded from removal, by asking the kernel for an inode flag and an
 * extended attribute. A probe that fails counts as not protected.
 */
#include "Services/Deletion/Report/FileProtection.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Utilities/StandardizedPath.h"

namespace vantorel::FileProtection {

bool isImmutable(const std::string& path) {
    if (path.empty()) return false;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. O_NOFOLLOW makes it
    // fail on a final link, so a link answers false.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    int flags = 0;
    const bool read = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(file);
    return read && (flags & FS_IMMUTABLE_FL);
}

bool isRootlessProtected(const std::string& path) {
    if (path.empty()) return false;
    for (const char* name : {"com.apple.rootless", "user.com.apple.rootless"})
        if (::lgetxattr(path.c_str(), name, nullptr, 0) >= 0) return true;
    return false;
}

bool blocksRemoval(const std::string& path) {
    if (isImmutable(path) || isRootlessProtected(path)) return true;
    const std::string item = standardizedPath(path);
    const std::string parent = parentPath(item);
    // Removing an entry writes to its folder, so an immutable parent holds the item too.
    return parent != item && isImmutable(parent);
}

}  // namespace vantorel::FileProtection
