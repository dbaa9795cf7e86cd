/*
 * Reads a file's cloud state from extended attributes and frees its local blocks on request. The
 * readers work on the path and do not follow a final link. Eviction opens the file once and does
 * its checks, hole punching and attribute change through that descriptor, so a rename in between
 * cannot redirect it to another file.
 */
#include "Platform/CloudItemState.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel {

namespace {

// The attribute's text; none when it is absent or unreadable.
std::optional<std::string> attribute(const std::filesystem::path& item, const char* name) {
    // A value longer than 64 bytes makes the call fail with ERANGE, so it counts as unreadable
    // rather than being cut short.
    std::array<char, 64> buffer{};
    const auto length = ::lgetxattr(item.c_str(), name, buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// Only the exact text "1" is true; a missing or unreadable attribute is false, as is "1" followed
// by a newline.
bool flag(const std::filesystem::path& item, const char* name) {
    return attribute(item, name) == "1";
}

}  // namespace

std::optional<CloudItemState> CloudItemState::read(const std::filesystem::path& item) {
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) return std::nullopt;
    CloudItemState state;
    state.isUbiquitous = flag(item, ubiquitousAttribute);
    state.isUploaded = flag(item, uploadedAttribute);
    state.hasConflicts = flag(item, conflictAttribute);
    state.downloadingStatus = attribute(item, statusAttribute);
    state.isSystemRemovable = flag(item, systemRemovableAttribute);
    return state;
}

std::optional<bool> CloudItemState::isUbiquitousItem(const std::filesystem::path& item) {
    std::array<char, 8> buffer{};
    const auto length = ::lgetxattr(item.c_str(), ubiquitousAttribute, buffer.data(), buffer.size());
    // A value over 8 bytes fails with ERANGE and so ends as none below, where flag() would say
    // false.
    if (length >= 0) return std::string_view(buffer.data(), static_cast<size_t>(length)) == "1";
    // Absent attributes are the ordinary case; only an item that cannot be
    // examined leaves the answer open.
    if (errno == ENODATA || errno == ENOTSUP) return false;
    return std::nullopt;
}

bool CloudItemState::hasSystemRemovableFlag(const std::filesystem::path& item) {
    return flag(item, systemRemovableAttribute);
}

bool CloudItemState::evict(const std::filesystem::path& item) {
    // O_NOFOLLOW refuses a final link, and O_NONBLOCK keeps a FIFO without a reader from blocking
    // the open.
    const int descriptor = ::open(item.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct stat status {};
    std::array<char, 8> mark{};
    const auto markLength = ::fgetxattr(descriptor, ubiquitousAttribute, mark.data(), mark.size());
    const bool isCloudFile = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && markLength >= 0 &&
                             std::string_view(mark.data(), static_cast<size_t>(markLength)) == "1";
    // fallocate rejects a length of zero, so an empty file counts as evicted without it. A
    // 10000-byte file keeps its length of 10000 and reads as zeros afterwards.
    bool evicted =
        isCloudFile && (status.st_size == 0 ||
                        ::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, status.st_size) == 0);
    if (evicted) {
        constexpr std::string_view notDownloaded = "notDownloaded";
        ::fsetxattr(descriptor, statusAttribute, notDownloaded.data(), notDownloaded.size(), 0);
        // Freeing the blocks is no change of content: the dates stay.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ::futimens(descriptor, times);
    }
    ::close(descriptor);
    return evicted;
}

}  // namespace vantorel
