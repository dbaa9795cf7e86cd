#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantorel {

// Where the git repository of a folder is, and where its git directory is:
// the ".git" folder itself, or the folder a ".git" file's "gitdir:" line
// names (linked worktrees and submodules). Reads only; safe from any thread.
namespace GitRepositoryFinder {

// The git directory of a repository folder, or none.
std::optional<std::filesystem::path> gitDirectory(const std::filesystem::path& repository);
// The nearest folder at or above the path (standardized) that holds a ".git"
// entry of any kind, links not followed; none up to "/".
std::optional<std::filesystem::path> enclosingRepository(const std::filesystem::path& url);

}  // namespace GitRepositoryFinder

// Whether a linked git worktree is still registered with its repository.
namespace GitWorktreeRegistration {

enum class State {
    registered,    // the repository's administrative folder points back at this worktree's ".git" file
    orphaned,      // that folder is gone on a mounted volume, or points at another file
    undetermined,  // not a linked worktree, unreadable, or on a volume that is not mounted
};

State state(const std::filesystem::path& worktree);
// True for a path on a volume under the drives folder whose folder there is absent.
bool isOnUnmountedVolume(const std::string& path);

}  // namespace GitWorktreeRegistration

}  // namespace vantorel
