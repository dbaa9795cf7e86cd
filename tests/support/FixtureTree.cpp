/*
 * Builds the files, folders, links, extended attributes and timestamps that a test needs on disk.
 * The methods of the tree pass their paths through resolve, so they take a path below the root or
 * an absolute one, and the writers make missing parent folders first. Contents come either from
 * the caller, from a seeded generator or from block reservation without writing. Writing a file
 * renews its modification time, so timestamps have to be set after the contents.
 */
#include "support/FixtureTree.h"

#include <fcntl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <plist/plist.h>

namespace vantorel::fixtures {
namespace {

// Rounding down rather than towards zero keeps the nanoseconds between 0 and 999,999,999 for dates
// before the epoch too: -0.25 s becomes -1 s plus 750,000,000 ns. A negative nanosecond field
// would make utimensat fail.
timespec toTimespec(Date date) {
    auto since = date.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

// A small fast generator (splitmix64): fixture contents need variety, not
// quality.
std::uint64_t nextRandom(std::uint64_t& state) {
    // The step is odd, so the state passes through all 2^64 values before it repeats; the lines
    // below only mix a copy of it.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::string xmlPropertyList(const std::vector<std::pair<const char*, std::string>>& entries) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each string node, so freeing root frees them as well. The
    // XML text is a separate allocation and is copied before its own free.
    for (const auto& [key, value] : entries) plist_dict_set_item(root, key, plist_new_string(value.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    std::free(xml);
    plist_free(root);
    return text;
}

}  // namespace

std::filesystem::path FixtureTree::resolve(std::string_view relative) const {
    std::filesystem::path given(relative);
    return given.is_absolute() ? given : root_ / given;
}

std::filesystem::path FixtureTree::makeFolder(std::string_view relative) const {
    auto folder = resolve(relative);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path FixtureTree::writeFile(std::string_view relative, std::string_view contents) const {
    auto file = resolve(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file;
}

std::filesystem::path FixtureTree::writeFileOfSize(std::string_view relative, std::size_t bytes) const {
    return writeFile(relative, std::string(bytes, 'x'));
}

std::filesystem::path FixtureTree::writePatternedFile(std::string_view relative, std::uint64_t bytes,
                                                      std::uint64_t seed) const {
    auto file = resolve(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::uint64_t state = seed;
    std::vector<char> chunk(1 << 20);
    for (std::uint64_t left = bytes; left > 0;) {
        // The last chunk may be short, and so may its last value. For 1,048,586 bytes the first
        // pass writes 1,048,576 and the second has count 10, copying 8 bytes and then 2. The
        // generator state carries on between chunks, so they differ, and a shorter file is a
        // prefix of a longer one with the same seed.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        for (std::size_t i = 0; i < count; i += 8) {
            const std::uint64_t value = nextRandom(state);
            std::memcpy(chunk.data() + i, &value, std::min<std::size_t>(8, count - i));
        }
        out.write(chunk.data(), static_cast<std::streamsize>(count));
        left -= count;
    }
    return file;
}

std::filesystem::path FixtureTree::makeSymlink(std::string_view relative, const std::filesystem::path& target) const {
    auto link = resolve(relative);
    std::filesystem::create_directories(link.parent_path());
    // The target is stored as given, not resolved against the root, so a relative one is read from
    // the link's own folder. An existing entry at the link's path makes this throw.
    std::filesystem::create_symlink(target, link);
    return link;
}

std::filesystem::path FixtureTree::writeSparseFile(std::string_view relative, std::uint64_t bytes,
                                                   std::uint64_t allocatedBytes) const {
    // Creating the file empty also drops the blocks of an earlier file at this path, which would
    // otherwise count as allocated.
    auto file = writeFile(relative);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return file;
    // Reserved blocks count as allocated without writing them, so a large
    // file costs no time; where that is not supported they are written.
    const auto allocated = static_cast<off_t>(std::min(bytes, allocatedBytes));
    // A zero length is skipped because fallocate rejects it. With 1,000,000 bytes and 4,096
    // allocated, this reserves the first 4,096 and the ftruncate below extends the size to
    // 1,000,000, leaving the rest a hole.
    if (allocated > 0 && ::fallocate(fd, 0, 0, allocated) != 0) {
        ::close(fd);
        // Here the allocated part reads as 'x', while reserved blocks read as zeros, so tests
        // cannot rely on the contents.
        writeFileOfSize(relative, static_cast<std::size_t>(allocated));
        ::truncate(file.c_str(), static_cast<off_t>(bytes));
        return file;
    }
    ::ftruncate(fd, static_cast<off_t>(bytes));
    ::close(fd);
    return file;
}

void FixtureTree::markCloudItem(std::string_view relative, const CloudMarks& marks) const {
    const auto item = resolve(relative);
    // Only what is said is written (an absent mark reads as false): a file
    // system may give attributes that do not fit in the inode a block of
    // their own, which would make a placeholder look allocated.
    const auto set = [&](const char* name, bool wanted, const std::string& value) {
        // Removing an unwanted mark lets a second call clear what an earlier one set; where the
        // mark was never there, the removal fails and changes nothing.
        if (wanted)
            ::lsetxattr(item.c_str(), name, value.data(), value.size(), 0);
        else
            ::lremovexattr(item.c_str(), name);
    };
    set("user.vantorel.cloud.ubiquitous", marks.ubiquitous, "1");
    set("user.vantorel.cloud.uploaded", marks.uploaded, "1");
    set("user.vantorel.cloud.conflict", marks.conflict, "1");
    set("user.vantorel.cloud.status", !marks.status.empty(), marks.status);
    set("user.vantorel.cloud.systemRemovable", marks.systemRemovable, "1");
}

void FixtureTree::setModificationTime(std::string_view relative, Date date) const {
    // The first slot is the access time and the second the modification time; UTIME_OMIT leaves
    // its slot untouched. A symbolic link is stamped itself, not its target.
    timespec times[2] = {{0, UTIME_OMIT}, toTimespec(date)};
    ::utimensat(AT_FDCWD, resolve(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void FixtureTree::setAccessTime(std::string_view relative, Date date) const {
    timespec times[2] = {toTimespec(date), {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, resolve(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::filesystem::path FixtureTree::writeAppBundle(std::string_view folder, std::string_view name,
                                                  std::string_view bundleIdentifier, std::string_view version) const {
    const auto bundle = resolve(folder) / (std::string(name) + ".app");
    const std::string executable(name);
    // The joined path goes through resolve a second time inside writeFile, which leaves it alone
    // only when it is absolute, so a relative folder needs an absolute root.
    writeFile((bundle / "Contents/Info.plist").string(),
              xmlPropertyList({{"CFBundleIdentifier", std::string(bundleIdentifier)},
                               {"CFBundleName", executable},
                               {"CFBundleExecutable", executable},
                               {"CFBundleShortVersionString", std::string(version)},
                               {"CFBundlePackageType", "APPL"}}));
    const auto binary = writeFile((bundle / "Contents/MacOS" / executable).string(), "#!/bin/sh\nexit 0\n");
    // Adding the bit keeps the read and write permissions; the default option would replace them
    // all.
    std::filesystem::permissions(binary, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return bundle;
}

void makeMacStyleFolders(const FixtureTree& home, const PlatformRoots& roots) {
    for (const char* folder : {"Library/Caches", "Library/Application Support", "Library/Logs", "Library/Containers",
                               "Library/Group Containers", "Library/Safari", "Library/Preferences", "Documents",
                               "Desktop", "Downloads", "Movies", "Music", "Pictures", ".Trash"})
        home.makeFolder(folder);
    // These roots are used as given, not placed below home, so the caller decides where they lie.
    for (const auto& root : {roots.applications, roots.library, roots.volumes, roots.system})
        std::filesystem::create_directories(root);
}

}  // namespace vantorel::fixtures
