#include "Services/Safety/FileChecks.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include "Platform/Descriptor.h"
#include "Platform/LocalDisk.h"

namespace vantorel::FileChecks {

namespace {

// The file systems that keep a folder's link count at two plus its number
// of subfolders (linux/magic.h). Others are never trusted with it: btrfs
// gives one, a network or user-space file system whatever its server says,
// and ext4 gives one once the count would overflow.
constexpr unsigned long subfolderCountingTypes[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x01021994,  // tmpfs
};

}  // namespace

bool readEntries(int folder, const std::function<void(std::string_view name, unsigned char type)>& entry) {
    thread_local const auto buffer = std::make_unique_for_overwrite<std::array<char, 64 * 1024>>();
    for (;;) {
        const auto length = ::getdents64(folder, buffer->data(), buffer->size());
        if (length == 0) return true;
        if (length < 0) return false;
        for (long offset = 0; offset < length;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer->data() + offset);
            offset += item->d_reclen;
            const std::string_view name(item->d_name);
            if (name != "." && name != "..") entry(name, item->d_type);
        }
    }
}

bool surelyHoldsNoSubfolder(const std::filesystem::path& folder) {
    return surelyHoldsNoSubfolder(AT_FDCWD, folder.c_str(), folder);
}

bool surelyHoldsNoSubfolder(int at, const char* relative, const std::filesystem::path& folder) {
    struct statx status {};
    if (::statx(at, relative, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_NLINK, &status) != 0 ||
        !S_ISDIR(status.stx_mode) || status.stx_nlink != 2)
        return false;
    // Asked only of a folder whose count says so: most folders asked about
    // hold subfolders, and answer from the count alone.
    return fileSystemIsOneOf(folder, subfolderCountingTypes);
}

namespace {

template <typename Entry, typename Make>
std::optional<std::vector<Entry>> listed(const std::filesystem::path& folder, const Make& make) {
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return std::nullopt;
    std::vector<Entry> entries;
    if (!readEntries(directory.get(),
                     [&](std::string_view name, unsigned char type) { entries.push_back(make(name, type)); }))
        return std::nullopt;
    return entries;
}

}  // namespace

std::optional<std::vector<std::string>> listNames(const std::filesystem::path& folder) {
    return listed<std::string>(folder, [](std::string_view name, unsigned char) { return std::string(name); });
}

std::optional<std::vector<ListedEntry>> listEntries(const std::filesystem::path& folder) {
    return listed<ListedEntry>(folder, [](std::string_view name, unsigned char type) {
        return ListedEntry{std::string(name), type};
    });
}

bool isRealFolder(const ListedEntry& entry, const std::filesystem::path& path) {
    return entry.type == DT_UNKNOWN ? isRealFolder(path) : entry.type == DT_DIR;
}

bool isRealFolder(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool existsAsFolder(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<Date> modificationDate(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{status.st_mtim.tv_sec} +
                                                           std::chrono::nanoseconds{status.st_mtim.tv_nsec})};
}

}  // namespace vantorel::FileChecks
