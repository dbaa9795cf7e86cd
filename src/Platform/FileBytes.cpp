#include "Platform/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel {

// Plain reads: a stream would hand a read error (a folder, a failing disk)
// over as an exception from its buffer, or as a short text.
std::optional<std::string> readFileBytes(const std::string& path, std::uintmax_t maximumBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || bytes.size() + static_cast<std::size_t>(count) > maximumBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return bytes;
}

}  // namespace vantorel
