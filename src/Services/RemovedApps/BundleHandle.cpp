/*
 * Opens folders as path-only descriptors and asks procfs where they lead now.
 */
#include "Services/RemovedApps/BundleHandle.h"

#include <fcntl.h>
#include <unistd.h>

namespace vantorel::BundleHandle {

Descriptor open(const std::string& path) {
    return Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::string> currentPath(int descriptor) {
    if (descriptor < 0) return std::nullopt;
    const auto link = "/proc/self/fd/" + std::to_string(descriptor);
    char buffer[4096];
    const auto length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without reporting an error, so a full buffer counts as failure:
    // 4096 bytes give none, and 4095 is the longest path returned.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace vantorel::BundleHandle
