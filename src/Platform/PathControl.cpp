/*
 * Walks up from a path to the root and judges each folder by its owner, write bits and sticky bit,
 * giving the first problem as text. The path is judged twice: as it is written, links included,
 * and then, if its folder resolves to somewhere else, along the resolved folder, since the place a
 * link leads to has owners of its own.
 */
#include "Platform/PathControl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vantorel::PathControl {
namespace {

// Group write counts too: 0775 is writable by others, 0755 is not.
bool othersMayWrite(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool isTrusted(uid_t owner, uid_t user) {
    return owner == 0 || owner == user;
}

std::optional<std::string> literalProblem(const std::filesystem::path& path, uid_t user) {
    for (auto above = path.parent_path();; above = above.parent_path()) {
        struct stat status {};
        // A relative path ends here: its walk reaches the empty path, which lstat refuses.
        if (::lstat(above.c_str(), &status) != 0)
            return "a folder on its path cannot be read: " + above.string() + ": " + std::strerror(errno);
        if (S_ISLNK(status.st_mode)) {
            // Who may replace the link is decided by the folder that holds
            // it, which this loop judges next; in a sticky folder that
            // others write in, that is the link's owner.
            struct stat holder {};
            if (::lstat(above.parent_path().c_str(), &holder) != 0)
                return "a folder on its path cannot be read: " + above.parent_path().string() + ": " +
                       std::strerror(errno);
            if (othersMayWrite(holder) && (holder.st_mode & S_ISVTX) != 0 && !isTrusted(status.st_uid, user))
                return "a link on its path belongs to another user: " + above.string();
        } else {
            if (!S_ISDIR(status.st_mode)) return "a folder on its path is not a directory: " + above.string();
            if (!isTrusted(status.st_uid, user))
                return "a folder on its path belongs to another user: " + above.string();
            // Mode 1777 passes here by its sticky bit; 0777 does not.
            if (othersMayWrite(status) && (status.st_mode & S_ISVTX) == 0)
                return "a folder on its path is writable by other users: " + above.string();
        }
        // Tested last, so the root folder itself is judged before the walk ends.
        if (above == above.root_path()) return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> foreignControlAbove(const std::filesystem::path& path, uid_t user) {
    if (auto problem = literalProblem(path, user)) return problem;
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path.parent_path(), error);
    if (error) return "its folder cannot be resolved: " + error.message();
    // An equal result adds no folder to judge, so the second walk is skipped.
    if (resolved == path.parent_path().lexically_normal()) return std::nullopt;
    return literalProblem(resolved / path.filename(), user);
}

}  // namespace vantorel::PathControl
