#include "Platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel {

namespace {

// Plain reads: a stream would hand a read error (a folder, a failing disk)
// over as an exception from its buffer, or as a short text.
std::optional<std::string> readOpened(int fd, std::uintmax_t maximumBytes) {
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

}  // namespace

std::optional<std::string> readFileBytes(const std::string& path, std::uintmax_t maximumBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return readOpened(fd, maximumBytes);
}

// Looked at before it is opened, as opening some devices acts on them; and
// opened without waiting, so a FIFO put there between the two looks does
// not hold the reader until someone writes.
std::optional<std::string> readRegularFileBytes(const std::string& path, std::uintmax_t maximumBytes) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return readOpened(fd, maximumBytes);
}

}  // namespace vantorel
