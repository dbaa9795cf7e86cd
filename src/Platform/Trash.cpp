#include "Platform/Trash.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Platform/Clock.h"
#include "Platform/FileURL.h"
#include "Platform/Descriptor.h"
#include "Platform/PlatformRoots.h"
#include "Platform/Volumes.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vantorel {

// ---- System calls -------------------------------------------------------------

int TrashSystemCalls::openAt(int directory, const char* name, int flags, mode_t mode) const {
    return ::openat(directory, name, flags, mode);
}

int TrashSystemCalls::makeDirectoryAt(int directory, const char* name, mode_t mode) const {
    return ::mkdirat(directory, name, mode);
}

ssize_t TrashSystemCalls::write(int file, const void* bytes, size_t count) const {
    return ::write(file, bytes, count);
}

int TrashSystemCalls::close(int file) const {
    return ::close(file);
}

int TrashSystemCalls::renameAt(int fromDirectory, const char* from, int toDirectory, const char* to) const {
    int result = ::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE);
    if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
    // File systems without RENAME_NOREPLACE: look first, then rename. The gap
    // is inside our own trash folder, where only trashing writes.
    struct stat existing {};
    if (::fstatat(toDirectory, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDirectory, from, toDirectory, to);
}

int TrashSystemCalls::unlinkAt(int directory, const char* name, int flags) const {
    return ::unlinkat(directory, name, flags);
}

int TrashSystemCalls::accessAt(int directory, const char* name, int mode) const {
    return ::faccessat(directory, name, mode, AT_EACCESS);
}

const TrashSystemCalls& TrashSystemCalls::standard() {
    static const TrashSystemCalls calls;
    return calls;
}

namespace Trash {
namespace {

constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr const char* infoSuffix = ".trashinfo";

TrashError systemError(int code) {
    return TrashError{code, std::strerror(code), {}};
}

// "." and ".." removed lexically, no trailing "/" (Platform sits below the
// path utilities, so it keeps its own small form of the rule).
// Whether `text` is already as `normalized` writes it: no "." or ".."
// part, no empty part, no "/" at the end. Most paths asked about are, and
// parsing them part by part costs an allocation each.
bool isNormalText(std::string_view text) {
    if (text.empty()) return false;
    if (text == "/") return true;
    if (text.back() == '/') return false;
    std::size_t start = text.front() == '/' ? 1 : 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('/', start), text.size());
        const auto part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string normalized(const std::filesystem::path& path) {
    if (isNormalText(path.native())) return path.native();
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isSameOrInside(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// ---- Mount table ------------------------------------------------------------------

std::vector<std::string> readMountPoints(const std::filesystem::path& table) {
    std::vector<std::string> points;
    for (const auto& mount : Volumes::readTable(table).value_or(std::vector<Volumes::Mount>{}))
        points.push_back(mount.point);
    return points;
}

// The table changes only when a volume comes or goes; reading it once a
// second keeps a run of thousands of moves from re-reading it per item.
// Shared, not copied: the safety rules ask about every folder a scan finds.
using MountPoints = std::shared_ptr<const std::vector<std::string>>;
MountPoints mountPoints() {
    static std::mutex lock;
    static std::string cachedTable;
    static MountPoints cached;
    static std::chrono::steady_clock::time_point readAt;
    const auto& table = PlatformRoots::current().mountInfo.native();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock);
    if (!cached || table != cachedTable || now - readAt > std::chrono::seconds(1)) {
        auto points = readMountPoints(table);
        // The same table read again keeps its value, so whoever compares
        // the points compares one pointer.
        if (!cached || *cached != points) cached = std::make_shared<const std::vector<std::string>>(std::move(points));
        cachedTable = table;
        readAt = now;
    }
    return cached;
}

// The mount point holding `path`: the longest mount point it lies in; "/"
// when the table is empty or unreadable.
std::string volumeRoot(const std::string& path, const std::vector<std::string>& points) {
    std::string best = "/";
    for (const auto& point : points)
        if (isSameOrInside(path, point) && point.size() > best.size()) best = point;
    return best;
}

// ---- Opening the item's parent ----------------------------------------------------

struct OpenedParent {
    Descriptor folder;
    std::optional<TrashError> error;
};

bool isLinkAt(int directory, const std::string& name) {
    struct stat info {};
    return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The folders a walk to an item may start from: every folder root of the
// current roots, each resolved to its real path once (the roots' own links
// are the machine's, not something a scan found).
struct WalkRoot {
    std::string spelled;
    std::string real;
};

std::vector<WalkRoot> walkRoots() {
    static std::mutex lock;
    static std::optional<PlatformRoots> cachedFor;
    static std::vector<WalkRoot> cached;
    static bool complete = false;
    static std::chrono::steady_clock::time_point resolvedAt;
    const PlatformRoots& roots = PlatformRoots::current();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock);
    // A root missing when asked (the home trash before the first move, a
    // folder this machine lacks) is looked for again a second later.
    if (cachedFor == roots && (complete || now - resolvedAt < std::chrono::seconds(1))) return cached;
    resolvedAt = now;
    cached.clear();
    complete = true;
    for (const auto* root :
         {&roots.home, &roots.applications, &roots.library, &roots.system, &roots.systemVolumeData, &roots.volumes,
          &roots.users, &roots.varFolders, &roots.darwinUserCacheDir, &roots.temporaryDirectory, &roots.homeTrash}) {
        const std::string spelled = normalized(*root);
        if (spelled.empty() || spelled.front() != '/' || spelled == "/") continue;
        char* real = ::realpath(spelled.c_str(), nullptr);
        if (!real) {
            complete = false;
            continue;
        }
        cached.push_back({spelled, normalized(real)});
        std::free(real);
    }
    cachedFor = roots;
    return cached;
}

// Every folder from the deepest root that holds the parent (or "/" when
// none does) down to the parent is opened with O_NOFOLLOW, each relative to
// the one before, so no link on the way can redirect the move: a folder
// swapped for a link after the caller's checks makes the move fail.
bool isPermissionRefusal(int code) {
    return code == EACCES || code == EPERM;
}

OpenedParent openParent(const std::string& parent, const TrashSystemCalls& calls) {
    OpenedParent result;
    std::string start = "/";
    std::string below = parent;
    size_t deepest = 0;
    for (const auto& root : walkRoots()) {
        for (const auto* spelling : {&root.spelled, &root.real}) {
            if (spelling->size() > deepest && isSameOrInside(parent, *spelling)) {
                deepest = spelling->size();
                start = root.real;
                below = parent.substr(spelling->size());
            }
        }
    }
    Descriptor folder(::open(start.c_str(), folderFlags));
    if (!folder.valid()) {
        result.error = systemError(errno);
        return result;
    }
    std::filesystem::path walked = start;
    for (const auto& part : std::filesystem::path(below)) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/") continue;
        Descriptor next(calls.openAt(folder.get(), name.c_str(), folderFlags | O_NOFOLLOW, 0));
        if (!next.valid()) {
            const int code = errno;
            if (isLinkAt(folder.get(), name)) {
                result.error =
                    TrashError{linkOnTheWay, fmt::format("\"{}\" on the way to the item is a symbolic link", name), {}};
            } else {
                result.error = systemError(code);
                // Opening a name is refused by the folder that holds it: the
                // one the user may not search.
                if (isPermissionRefusal(code)) result.error->refusedBy = walked.string();
            }
            return result;
        }
        folder = std::move(next);
        walked /= name;
    }
    result.folder = std::move(folder);
    return result;
}

// Where an open folder really is, links resolved.
std::optional<std::string> pathOfDescriptor(int fd) {
    char buffer[PATH_MAX + 1];
    const auto link = fmt::format("/proc/self/fd/{}", fd);
    ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (length <= 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

// ---- Finding and preparing a trash --------------------------------------------------

struct OpenedTrash {
    std::string folder;    // the trash folder, for the caller's records
    std::string pathBase;  // "Path=" is relative to this ("" = absolute)
    Descriptor files;
    Descriptor info;
    std::optional<TrashError> error;
};

// A trash that cannot be used. A permission refusal keeps its own error, so
// the caller tells "not allowed here" from "this volume has no trash".
TrashError unusable(const std::string& where, int code) {
    const int kept = code == EACCES || code == EPERM ? code : noUsableTrash;
    return TrashError{kept, fmt::format("no usable Trash on the volume of \"{}\": {}", where, std::strerror(code)), {}};
}

TrashError insideATrash(const std::string& path) {
    return TrashError{insideTrash, fmt::format("\"{}\" lies in a Trash folder", path), {}};
}

// Every trash folder the mover may use or has used, whether it exists yet or
// not: the home trash as spelled and as it really is, and on each mounted
// volume "$topdir/.Trash-$uid" and "$topdir/.Trash/$uid".
std::shared_ptr<const std::vector<std::string>> knownTrashFolders() {
    static std::mutex lock;
    static std::string cachedHomeTrash;
    static MountPoints cachedPoints;
    static std::shared_ptr<const std::vector<std::string>> cached;
    const auto points = mountPoints();
    const auto& homeTrash = PlatformRoots::current().homeTrash;
    std::lock_guard guard(lock);
    if (!cached || homeTrash.native() != cachedHomeTrash || points != cachedPoints) {
        std::vector<std::string> folders;
        folders.push_back(normalized(homeTrash));
        std::error_code ignored;
        const std::string real = normalized(std::filesystem::weakly_canonical(homeTrash, ignored));
        if (!real.empty() && real != folders.front()) folders.push_back(real);
        const std::string uid = std::to_string(::getuid());
        for (const auto& point : *points) {
            folders.push_back(normalized(std::filesystem::path(point) / (".Trash-" + uid)));
            folders.push_back(normalized(std::filesystem::path(point) / ".Trash" / uid));
        }
        cached = std::make_shared<const std::vector<std::string>>(std::move(folders));
        cachedHomeTrash = homeTrash.native();
        cachedPoints = points;
    }
    return cached;
}

// Opens a folder `name` in `parent` that we own, creating it with `mode`
// when it is missing; never follows a link. Opening comes first: the
// folder is there on every move but the first.
Descriptor openOwnFolder(int parent, const char* name, mode_t mode, const TrashSystemCalls& calls) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor folder(calls.openAt(parent, name, flags, 0));
    if (!folder.valid()) {
        if (errno != ENOENT) return Descriptor();
        if (calls.makeDirectoryAt(parent, name, mode) != 0 && errno != EEXIST) return Descriptor();
        folder = Descriptor(calls.openAt(parent, name, flags, 0));
        if (!folder.valid()) return Descriptor();
    }
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || info.st_uid != ::getuid()) {
        // Someone else's folder is no trash of ours, not a refusal to us.
        errno = EXDEV;
        return Descriptor();
    }
    return folder;
}

// files/ and info/ inside an open trash folder.
void openTrashParts(OpenedTrash& trash, int trashFolder, const TrashSystemCalls& calls) {
    trash.files = openOwnFolder(trashFolder, "files", 0700, calls);
    if (trash.files.valid()) trash.info = openOwnFolder(trashFolder, "info", 0700, calls);
    if (!trash.info.valid()) trash.error = unusable(trash.folder, errno);
}

// Creates the folders of `path` that are missing, each with mode 0700.
bool makeFolders(const std::filesystem::path& path) {
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The home trash folder as it stands; invalid when it does not exist yet.
// The user may keep the data folder behind a link of their own: the trash
// folder is theirs to place, so this open follows links.
Descriptor openExistingHomeTrash(const std::filesystem::path& folder, const TrashSystemCalls& calls) {
    return Descriptor(calls.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
}

OpenedTrash openHomeTrash(const std::filesystem::path& folder, Descriptor opened, const TrashSystemCalls& calls) {
    OpenedTrash trash;
    trash.folder = normalized(folder);
    if (!opened.valid()) {
        if (!makeFolders(folder.parent_path()) ||
            (calls.makeDirectoryAt(AT_FDCWD, folder.c_str(), 0700) != 0 && errno != EEXIST)) {
            trash.error = unusable(trash.folder, errno);
            return trash;
        }
        opened = openExistingHomeTrash(folder, calls);
        if (!opened.valid()) {
            trash.error = unusable(trash.folder, errno);
            return trash;
        }
    }
    openTrashParts(trash, opened.get(), calls);
    return trash;
}

// "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real folder with the
// sticky bit (an administrator's shared trash), else "$topdir/.Trash-$uid".
OpenedTrash openVolumeTrash(const std::string& topdir, const TrashSystemCalls& calls) {
    OpenedTrash trash;
    trash.pathBase = topdir;
    Descriptor top(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) {
        trash.error = unusable(topdir, errno);
        return trash;
    }
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        Descriptor sharedFolder(calls.openAt(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (sharedFolder.valid()) {
            Descriptor own = openOwnFolder(sharedFolder.get(), uid.c_str(), 0700, calls);
            if (own.valid()) {
                trash.folder = normalized(std::filesystem::path(topdir) / ".Trash" / uid);
                openTrashParts(trash, own.get(), calls);
                if (!trash.error) return trash;
                trash.error.reset();
            }
        }
    }
    const std::string name = ".Trash-" + uid;
    trash.folder = normalized(std::filesystem::path(topdir) / name);
    Descriptor own = openOwnFolder(top.get(), name.c_str(), 0700, calls);
    if (!own.valid()) {
        trash.error = unusable(topdir, errno);
        return trash;
    }
    openTrashParts(trash, own.get(), calls);
    return trash;
}

// ---- The info file ----------------------------------------------------------------

std::string deletionDate() {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(Clock::shared()->now());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Cuts a UTF-8 name to at most `limit` bytes without splitting a character;
// bytes that are no UTF-8 at all are cut where the limit falls.
std::string cutToBytes(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == 0) end = limit;
    return text.substr(0, end);
}

// The n-th name tried for an item in files/: the name itself, then
// "stem.2.ext", "stem.3.ext", ...; after a few collisions a random number,
// so a trash full of one name does not cost a probe per earlier item.
std::string candidateName(const std::string& name, int attempt, std::optional<std::mt19937>& random) {
    if (attempt == 0) return entryName(name);
    const std::filesystem::path asPath(name);
    std::string extension = asPath.extension().string();
    std::string stem = asPath.stem().string();
    if (extension.size() > 16) {
        stem = name;
        extension.clear();
    }
    if (attempt >= 10 && !random) random.emplace(std::random_device{}());
    const std::string number =
        attempt < 10 ? std::to_string(attempt + 1) : fmt::format("{:08x}", static_cast<unsigned>((*random)()));
    return entryName(stem, "." + number + extension);
}

bool writeAll(int file, const std::string& contents, const TrashSystemCalls& calls) {
    size_t written = 0;
    while (written < contents.size()) {
        ssize_t step = calls.write(file, contents.data() + written, contents.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            if (step == 0) errno = EIO;
            return false;
        }
        written += static_cast<size_t>(step);
    }
    return true;
}

}  // namespace

std::string percentEncodedPath(const std::string& path) {
    return FileURL::percentEncodedPath(path);
}

std::string infoFileContents(const std::string& recordedPath) {
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", percentEncodedPath(recordedPath), deletionDate());
}

std::string entryName(const std::string& stem, const std::string& suffix) {
    const size_t limit = NAME_MAX - std::strlen(infoSuffix);
    if (suffix.size() >= limit) return cutToBytes(suffix, limit);
    return cutToBytes(stem, limit - suffix.size()) + suffix;
}

Placement placeInTrash(int parent, const std::string& name, int filesFolder, int infoFolder,
                       const std::string& infoContents, const EntryNames& names, std::optional<EntryOwner> owner,
                       const TrashSystemCalls& calls) {
    for (int attempt = 0;; ++attempt) {
        const auto candidate = names(attempt);
        if (!candidate) return Placement{{}, EEXIST};
        const std::string infoName = *candidate + infoSuffix;
        const int file =
            calls.openAt(infoFolder, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            if (errno == EEXIST) continue;
            return Placement{{}, errno};
        }
        bool written = writeAll(file, infoContents, calls);
        int code = errno;
        if (written && owner && ::fchown(file, owner->uid, owner->gid) != 0) {
            written = false;
            code = errno;
        }
        const bool closed = calls.close(file) == 0;
        if (written && !closed) code = errno;
        if (!written || !closed) {
            calls.unlinkAt(infoFolder, infoName.c_str(), 0);
            return Placement{{}, code};
        }
        if (calls.renameAt(parent, name.c_str(), filesFolder, candidate->c_str()) == 0) return Placement{*candidate, 0};
        code = errno;
        calls.unlinkAt(infoFolder, infoName.c_str(), 0);
        if (code != EEXIST) return Placement{{}, code};  // another file system gives EXDEV: never a copy
        // A name taken in files/ without its info file: the next one.
    }
}

bool isInTrashFolder(const std::filesystem::path& path) {
    return isInTrashFolder(path.native());
}

bool isInTrashFolder(const std::string& path) {
    const auto folders = knownTrashFolders();
    const auto inside = [&](const std::string& text) {
        return std::any_of(folders->begin(), folders->end(),
                           [&](const std::string& folder) { return isSameOrInside(text, folder); });
    };
    if (isNormalText(path)) return inside(path);
    return inside(normalized(std::filesystem::path(path)));
}

std::filesystem::path homeTrashFolder() {
    return PlatformRoots::current().homeTrash;
}

namespace {

// The trash of the item's volume: the home trash when the item shares its
// volume, else the volume's own (made when missing).
OpenedTrash openTrashFor(const std::string& realItem, const TrashSystemCalls& calls) {
    const auto pointsShared = mountPoints();
    const auto& points = *pointsShared;
    const std::filesystem::path homeTrash = homeTrashFolder();
    Descriptor existingHomeTrash = openExistingHomeTrash(homeTrash, calls);
    std::optional<std::string> homeTrashReal;
    if (existingHomeTrash.valid()) homeTrashReal = pathOfDescriptor(existingHomeTrash.get());
    if (!homeTrashReal) {
        std::error_code ignored;
        homeTrashReal = normalized(std::filesystem::weakly_canonical(homeTrash, ignored));
        if (homeTrashReal->empty()) homeTrashReal = normalized(homeTrash);
    }
    const std::string itemVolume = volumeRoot(realItem, points);
    return itemVolume == volumeRoot(*homeTrashReal, points)
               ? openHomeTrash(homeTrash, std::move(existingHomeTrash), calls)
               : openVolumeTrash(itemVolume, calls);
}

// Which folder refused a move that was refused for permission, asked only
// then: the parent that may not be written or searched, the item itself (a
// folder moved to another folder has its ".." rewritten, so it must be
// writable), the trash's own "files/" or "info/"; the parent when none
// says (a flag or a security module refused it).
std::string refusingFolder(int parent, const std::string& parentPath, const std::string& name, const struct stat& item,
                           const OpenedTrash& trash, const TrashSystemCalls& calls) {
    if (calls.accessAt(parent, ".", W_OK | X_OK) != 0) return parentPath;
    if (S_ISDIR(item.st_mode) && calls.accessAt(parent, name.c_str(), W_OK) != 0)
        return (std::filesystem::path(parentPath) / name).string();
    if (calls.accessAt(trash.files.get(), ".", W_OK | X_OK) != 0)
        return (std::filesystem::path(trash.folder) / "files").string();
    if (calls.accessAt(trash.info.get(), ".", W_OK | X_OK) != 0)
        return (std::filesystem::path(trash.folder) / "info").string();
    return parentPath;
}

TrashOutcome moveItem(const std::filesystem::path& item, std::optional<ExpectedItem> expected,
                      const TrashSystemCalls& calls) {
    TrashOutcome outcome;
    const std::string path = normalized(item);
    const std::string name = std::filesystem::path(path).filename().string();
    if (path.empty() || path.front() != '/' || name.empty() || name == "." || name == "..") {
        outcome.error = systemError(EINVAL);
        return outcome;
    }
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (isInTrashFolder(path)) {
        outcome.error = insideATrash(path);
        return outcome;
    }
    OpenedParent opened = openParent(parent, calls);
    if (opened.error) {
        outcome.error = opened.error;
        return outcome;
    }
    struct stat itemInfo {};
    if (::fstatat(opened.folder.get(), name.c_str(), &itemInfo, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.error = systemError(errno);
        return outcome;
    }
    if (expected && (static_cast<int32_t>(itemInfo.st_dev) != expected->device ||
                     static_cast<uint64_t>(itemInfo.st_ino) != expected->inode)) {
        outcome.error =
            TrashError{replacedItem, fmt::format("\"{}\" is no longer the file that was checked", path), {}};
        return outcome;
    }

    // Volumes are told apart by where the opened parent really is.
    const std::string realParent = pathOfDescriptor(opened.folder.get()).value_or(parent);
    const std::string realItem = normalized(std::filesystem::path(realParent) / name);
    OpenedTrash trash = openTrashFor(realItem, calls);
    if (trash.error) {
        outcome.error = trash.error;
        return outcome;
    }
    if (isInTrashFolder(realItem)) {
        outcome.error = insideATrash(realItem);
        return outcome;
    }
    if (isSameOrInside(trash.folder, realItem)) {
        outcome.error = TrashError{EINVAL, "the Trash cannot be moved into itself", {}};
        return outcome;
    }

    std::string recorded = realItem;
    if (!trash.pathBase.empty()) {
        recorded = std::filesystem::path(realItem).lexically_relative(trash.pathBase).string();
    }
    const std::string contents = infoFileContents(recorded);

    std::optional<std::mt19937> random;
    const auto placed = placeInTrash(
        opened.folder.get(), name, trash.files.get(), trash.info.get(), contents,
        [&](int attempt) -> std::optional<std::string> {
            if (attempt >= 1000) return std::nullopt;
            return candidateName(name, attempt, random);
        },
        std::nullopt, calls);
    if (placed.error != 0) {
        outcome.error = systemError(placed.error);
        if (isPermissionRefusal(placed.error))
            outcome.error->refusedBy = refusingFolder(opened.folder.get(), parent, name, itemInfo, trash, calls);
        return outcome;
    }
    outcome.trashedItem = std::filesystem::path(trash.folder) / "files" / placed.entry;
    outcome.infoFile = std::filesystem::path(trash.folder) / "info" / (placed.entry + infoSuffix);
    return outcome;
}

}  // namespace

std::optional<TrashError> usableTrashFor(const std::filesystem::path& item, const TrashSystemCalls& calls) {
    std::error_code ignored;
    const auto real = std::filesystem::weakly_canonical(item, ignored);
    const std::string realItem = normalized(real.empty() ? item : real);
    if (isInTrashFolder(realItem)) return insideATrash(realItem);
    return openTrashFor(realItem, calls).error;
}

TrashOutcome moveToTrash(const std::filesystem::path& item, const TrashSystemCalls& calls) {
    return moveItem(item, std::nullopt, calls);
}

TrashOutcome moveToTrash(const std::filesystem::path& item, ExpectedItem expected, const TrashSystemCalls& calls) {
    return moveItem(item, expected, calls);
}

std::vector<std::filesystem::path> trashFolders() {
    std::vector<std::filesystem::path> folders;
    auto isRealFolder = [](const std::string& path, bool sticky) {
        struct stat info {};
        return ::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
               S_ISDIR(info.st_mode) && (!sticky || (info.st_mode & S_ISVTX));
    };
    auto add = [&](const std::string& folder) {
        for (const auto& known : folders)
            if (known == folder) return;
        folders.emplace_back(folder);
    };
    const std::string home = normalized(homeTrashFolder());
    struct stat homeInfo {};
    if (::stat(home.c_str(), &homeInfo) == 0 && S_ISDIR(homeInfo.st_mode)) add(home);
    const std::string uid = std::to_string(::getuid());
    const auto points = mountPoints();
    for (const auto& point : *points) {
        const auto top = std::filesystem::path(point);
        if (isRealFolder((top / ".Trash").string(), true) && isRealFolder((top / ".Trash" / uid).string(), false))
            add(normalized(top / ".Trash" / uid));
        if (isRealFolder((top / (".Trash-" + uid)).string(), false)) add(normalized(top / (".Trash-" + uid)));
    }
    return folders;
}

}  // namespace Trash
}  // namespace vantorel
