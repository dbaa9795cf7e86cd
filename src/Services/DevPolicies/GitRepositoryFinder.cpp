/*
 * Locates git directories and decides whether a linked worktree and its repository still refer to
 * each other. state first follows the worktree's ".git" file forward through gitDirectory, then
 * reads the "gitdir" file found there and checks that it leads back to the same ".git" file.
 * Failed reads end in "undetermined", so only positive evidence yields "orphaned". The functions
 * share no state, and each call looks at the disk again.
 */
#include "Services/DevPolicies/GitRepositoryFinder.h"

#include <cerrno>
#include <sstream>
#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Utilities/FileIdentity.h"
#include "Utilities/StandardizedPath.h"
#include "Platform/AsciiCase.h"
#include "Utilities/TextFiles.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(begin, end - begin + 1));
}

enum class EntryKind { missing, file, directory, other, unreadable };

// Separates "missing" from "unreadable", because state may call a worktree orphaned only on the
// first. errno is read directly after the failed call, before anything can overwrite it.
EntryKind entryKind(const std::string& path, bool followingLinks) {
    struct stat info {};
    const int result = followingLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) return errno == ENOENT || errno == ENOTDIR ? EntryKind::missing : EntryKind::unreadable;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    return EntryKind::other;
}

}  // namespace

namespace GitRepositoryFinder {

std::optional<fs::path> gitDirectory(const fs::path& repository) {
    const auto dotGit = fs::path(standardizedPath(repository)) / ".git";
    // Links are followed here, so a ".git" that links to a folder is accepted as the git
    // directory.
    const auto kind = entryKind(dotGit.string(), true);
    if (kind == EntryKind::missing || kind == EntryKind::unreadable) return std::nullopt;
    if (kind == EntryKind::directory) return dotGit;
    const auto text = readFileBytes(dotGit.string());
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto trimmedLine = trimmed(line);
        if (!lowercased(trimmedLine).starts_with("gitdir:")) continue;
        // Seven is the length of "gitdir:". The prefix is matched in lower case, but the value
        // keeps its own case.
        const auto value = trimmed(std::string_view(trimmedLine).substr(7));
        // The first matching line decides, even when it is empty; later lines aren't tried.
        if (value.empty()) return std::nullopt;
        if (value.starts_with("/")) return fs::path(value);
        // In "/a/w", the value "../m/.git/worktrees/w" gives "/a/w/../m/.git/worktrees/w"; the
        // dots stay in the result.
        return fs::path(standardizedPath(repository) + "/" + value);
    }
    return std::nullopt;
}

std::optional<fs::path> enclosingRepository(const fs::path& url) {
    std::string folder = standardizedPath(url);
    while (true) {
        struct stat info {};
        // The root is spelled out to avoid "//.git".
        const auto dotGit = folder == "/" ? std::string("/.git") : folder + "/.git";
        if (::lstat(dotGit.c_str(), &info) == 0) return fs::path(folder);
        // Tested after the root's own ".git", so the root can be a result and the climb still
        // ends.
        if (folder == "/") return std::nullopt;
        folder = parentPath(folder);
    }
}

}  // namespace GitRepositoryFinder

namespace GitWorktreeRegistration {

bool isOnUnmountedVolume(const std::string& path) {
    const auto volumes = standardizedPath(PlatformRoots::current().volumes);
    if (!path.starts_with(volumes + "/")) return false;
    const auto rest = std::string_view(path).substr(volumes.size() + 1);
    const auto name = rest.substr(0, rest.find('/'));
    if (name.empty()) return false;
    struct stat info {};
    // For "/Volumes/Disk/repo" only "/Volumes/Disk" is tested; a repository missing from a mounted
    // drive therefore gives false.
    return ::stat((volumes + "/" + std::string(name)).c_str(), &info) != 0;
}

State state(const fs::path& worktree) {
    const auto dotGit = standardizedPath(worktree) + "/.git";
    // Links are not followed: an ordinary repository's ".git" folder, or a link in its place, is
    // not judged as a linked worktree.
    if (entryKind(dotGit, false) != EntryKind::file) return State::undetermined;
    const auto gitDir = GitRepositoryFinder::gitDirectory(worktree);
    if (!gitDir) return State::undetermined;
    switch (entryKind(gitDir->string(), true)) {
    case EntryKind::missing:
        // A missing git directory proves an orphan only if its drive is there to be looked at.
        return isOnUnmountedVolume(standardizedPath(*gitDir)) ? State::undetermined : State::orphaned;
    case EntryKind::directory:
        break;
    default:
        return State::undetermined;
    }
    // This file in the administrative folder holds the path of the worktree's ".git" file, the way
    // back.
    const auto text = readFileBytes((*gitDir / "gitdir").string());
    if (!text) return State::undetermined;
    auto value = trimmed(*text);
    if (value.empty()) return State::undetermined;
    // A relative way back is taken from the administrative folder, not from the worktree.
    if (!value.starts_with("/")) value = gitDir->string() + "/" + value;
    const auto own = FileIdentity::of(dotGit);
    if (!own) return State::undetermined;
    const auto kind = entryKind(value, true);
    // A way back that leads nowhere is not proof, since the worktree may have been moved without
    // git being told.
    if (kind == EntryKind::missing || kind == EntryKind::unreadable) return State::undetermined;
    const auto named = FileIdentity::of(value);
    if (!named) return State::undetermined;
    // File identities are compared instead of path texts, so two spellings of one file still
    // match.
    return *own == *named ? State::registered : State::orphaned;
}

}  // namespace GitWorktreeRegistration

}  // namespace vantorel
