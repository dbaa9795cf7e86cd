/*
 * Puts a helper executable with its policy, unit and settings files below a target root, and
 * removes them again. runningBundle names the two executables to work from; install opens and
 * checks them, hashes the application, prepares the folders and then writes the files. Folders are
 * walked by descriptor, one component at a time, so the folder that was checked is the one written
 * to even if its path changes meanwhile. Problems travel back as text, and the first one in
 * install ends the work.
 */
#include "Services/PrivilegedHelper/HelperInstallation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "HelperUnitTexts.h"
#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/HelperSupport.h"

namespace vantorel::HelperInstallation {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW guards only the last component of a path, which is why openFolder passes one name at
// a time.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Reads errno, so it has to be called before any other system call can overwrite the value.
std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Opens (making where missing) each folder of `relative` below `root`,
// never through a link. A folder made here is root's, 0755; one found must
// be root's and writable by nobody else, or the helper inside could be
// swapped by whoever may write there.
std::variant<Descriptor, std::string> openFolder(int root, const fs::path& relative, bool create) {
    // Opening "." gives the walk a descriptor of its own and leaves the caller's root alone. An
    // empty relative path returns this one.
    Descriptor current(::openat(root, ".", folderFlags));
    if (!current.valid()) return failure("the target root cannot be opened");
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (create && ::mkdirat(current.get(), name.c_str(), 0755) == 0) {
            // The umask may have narrowed the mode given to mkdirat, so the mode is set again
            // explicitly.
            if (::fchownat(current.get(), name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0 ||
                ::fchmodat(current.get(), name.c_str(), 0755, 0) != 0)
                return failure("folder " + name + " cannot be given to root");
        } else if (create && errno != EEXIST) {
            return failure("folder " + name + " cannot be made");
        }
        // A folder that already existed arrives here through EEXIST and passes the same checks as
        // a new one. With create off, a missing folder fails here.
        Descriptor next(::openat(current.get(), name.c_str(), folderFlags));
        if (!next.valid()) return failure("folder " + name + " cannot be opened");
        struct stat status {};
        if (::fstat(next.get(), &status) != 0) return failure("folder " + name + " cannot be read");
        // Judged on the open descriptor, not the name. Mode 0775 is refused for its group write
        // bit; 0755 passes.
        if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return "folder " + name + " may be changed by others than root";
        current = std::move(next);
    }
    return current;
}

// Opens a file to read, never through a link on its path.
std::variant<Descriptor, std::string> openSource(const fs::path& file, const char* what) {
    // A path such as "/a/b/" has no file name and is refused as well.
    if (!file.is_absolute() || !file.has_filename()) return std::string(what) + " has no absolute path";
    Descriptor folder = HelperDirectory::openWithoutFollowingSymlinks(file.parent_path());
    if (!folder.valid()) return std::string(what) + "'s folder cannot be opened without following a link";
    Descriptor opened(::openat(folder.get(), file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) {
        // ELOOP is how O_NOFOLLOW reports that the last component is a symbolic link.
        if (errno == ELOOP) return std::string(what) + " is a link";
        return failure(std::string(what) + " cannot be opened");
    }
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::string(what) + " is not a regular file";
    return opened;
}

// write may take fewer bytes than asked: if 60 of 100 are taken, the pointer moves on by 60 and
// the loop offers the other 40. An interrupted call is repeated.
bool writeAll(int file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t wrote = ::write(file, bytes, count);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes a whole file beside its final name and renames it into place, so
// a reader sees the old file or the new one, never a part.
std::optional<std::string> writeFile(int folder, const std::string& name, mode_t mode,
                                     const std::function<bool(int)>& fill) {
    // The temporary name is in the same folder because a rename cannot cross file systems. A
    // leftover from an interrupted run is removed first, or O_EXCL would make the open fail.
    const std::string temporary = "." + name + ".installing";
    ::unlinkat(folder, temporary.c_str(), 0);
    // Mode 0600 keeps the unfinished file from other users until its content, owner and final mode
    // are set.
    Descriptor file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return failure(name + " cannot be written");
    // fill runs first and each later step needs the one before. fsync comes before the rename, so
    // the final name is not given to content that has yet to reach the disk.
    const bool written = fill(file.get()) && ::fchown(file.get(), 0, 0) == 0 && ::fchmod(file.get(), mode) == 0 &&
                         ::fsync(file.get()) == 0;
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        // The message is built before the cleanup, whose unlinkat could change errno.
        const std::string problem = failure(name + " cannot be written");
        ::unlinkat(folder, temporary.c_str(), 0);
        return problem;
    }
    return std::nullopt;
}

bool copyAll(int from, int to) {
    // Rewinding makes the copy start at the first byte wherever the descriptor's offset stands.
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

}  // namespace

std::string serviceUnitText() {
    return HelperUnitTexts::service;
}
std::string socketUnitText() {
    return HelperUnitTexts::socket;
}
std::string policyText() {
    return HelperUnitTexts::policy;
}

// Reports the helper by path and also by device and inode, which install compares with the file it
// opens at that path.
std::variant<Source, std::string> runningBundle() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return "the helper's own path cannot be read: " + error.message();
    // stat through the /proc link reaches the file being executed, even when its path has since
    // been given to another file.
    struct stat status {};
    if (::stat("/proc/self/exe", &status) != 0) return failure("the helper's own file cannot be read");
    return Source{
        .helper = self,
        .application = self.parent_path() / "Vantorel",
        .helperIdentity = std::pair{status.st_dev, status.st_ino},
    };
}

// Opens and checks both sources before touching the target, so a bad source changes nothing below
// root.
std::optional<std::string> install(const fs::path& root, const Source& source) {
    auto helper = openSource(source.helper, "the helper");
    if (auto* problem = std::get_if<std::string>(&helper)) return *problem;
    // A borrowed number: the descriptor belongs to the variant above, which must live until the
    // helper has been copied.
    const int helperFile = std::get<Descriptor>(helper).get();
    if (source.helperIdentity) {
        struct stat status {};
        if (::fstat(helperFile, &status) != 0 || std::pair{status.st_dev, status.st_ino} != *source.helperIdentity)
            return std::string("the helper's path no longer names the running helper");
    }
    auto application = openSource(source.application, "the application");
    if (auto* problem = std::get_if<std::string>(&application)) return *problem;
    // Hashes the file already opened and checked, rather than opening the path a second time.
    const auto digest = sha256OfDescriptor(std::get<Descriptor>(application).get());
    if (!digest) return std::string("the application cannot be read");

    Descriptor rootFolder = HelperDirectory::openWithoutFollowingSymlinks(root);
    if (!rootFolder.valid()) return "the target root " + root.string() + " cannot be opened";
    const int top = rootFolder.get();

    // Every folder is made and checked before the first file is written, so
    // a refused folder leaves nothing half installed.
    std::map<std::string, Descriptor> folders;
    // The open descriptors are kept by folder name, and the writes below use them without walking
    // the paths again.
    for (const char* folder : {helperFolder, policyFolder, unitFolder, configurationFolder}) {
        auto opened = openFolder(top, folder, true);
        if (auto* problem = std::get_if<std::string>(&opened)) return *problem;
        folders[folder] = std::get<Descriptor>(std::move(opened));
    }

    // Copies from the descriptor whose identity was compared above, so a later change of the path
    // has no effect.
    if (auto problem = writeFile(folders[helperFolder].get(), helperName, 0755,
                                 [&](int file) { return copyAll(helperFile, file); }))
        return problem;
    // The client list holds a single entry, pairing the application's path with its digest. A
    // changed executable no longer matches that digest until install runs again.
    const nlohmann::json settings{
        {"clients", nlohmann::json::array({{{"path", source.application.string()}, {"sha256", *digest}}})},
        {"pkcheck", "/usr/bin/pkcheck"},
    };
    for (const auto& [folder, name, text] : {
             std::tuple{policyFolder, policyName, policyText()},
             std::tuple{unitFolder, serviceUnit, serviceUnitText()},
             std::tuple{unitFolder, socketUnit, socketUnitText()},
             std::tuple{configurationFolder, configurationName, settings.dump(2) + "\n"},
         }) {
        // The lambda refers to this round's text, which is enough because writeFile calls it
        // before returning.
        if (auto problem = writeFile(folders[folder].get(), name, 0644,
                                     [&text = text](int file) { return writeAll(file, text.data(), text.size()); }))
            return problem;
    }
    return std::nullopt;
}

// Removes the files by name and then tries the two folders. A failed removal returns at once; the
// helper comes last in the list, so it is still there if an earlier file could not be removed.
std::optional<std::string> uninstall(const fs::path& root) {
    Descriptor rootFolder = HelperDirectory::openWithoutFollowingSymlinks(root);
    if (!rootFolder.valid()) return "the target root " + root.string() + " cannot be opened";
    for (const auto& [folder, name] : {
             std::pair{unitFolder, socketUnit},
             std::pair{unitFolder, serviceUnit},
             std::pair{policyFolder, policyName},
             std::pair{configurationFolder, configurationName},
             std::pair{helperFolder, helperName},
         }) {
        auto opened = openFolder(rootFolder.get(), folder, false);
        if (std::holds_alternative<std::string>(opened)) continue;  // nothing of ours there
        // ENOENT is accepted, so uninstalling twice succeeds.
        if (::unlinkat(std::get<Descriptor>(opened).get(), name, 0) != 0 && errno != ENOENT)
            return failure(std::string("cannot remove ") + name);
    }
    // The helper's own folders go once empty; shared ones stay.
    for (const fs::path& folder : {fs::path(helperFolder), fs::path(configurationFolder)}) {
        // A folder is removed through its parent: for "etc/vantorel" this opens "etc" and removes
        // "vantorel" in it. AT_REMOVEDIR fails on a folder that still has entries, and the ignored
        // result leaves such a folder in place.
        auto parent = openFolder(rootFolder.get(), folder.parent_path(), false);
        if (auto* opened = std::get_if<Descriptor>(&parent))
            ::unlinkat(opened->get(), folder.filename().c_str(), AT_REMOVEDIR);
    }
    return std::nullopt;
}

}  // namespace vantorel::HelperInstallation
