#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Git worktrees that coding agents checked out into folders of their own
// (four home-folder roots, and ".claude/worktrees" inside each Claude Code
// project). A worktree its repository forgot, that no process works in, no
// Cursor window shows and git holds no lock in, is offered; just before the
// Trash its registration is read again.
namespace AgentWorktreeScanPolicy {

inline constexpr std::string_view homeRoots[]{".cursor/worktrees", ".codex/worktrees", "conductor/workspaces",
                                              ".t3/worktrees"};
inline constexpr std::string_view rowLabel = "Orphaned Git Worktrees";

struct LiveContext {
    // None when the process list cannot be read: then every worktree is in use.
    std::optional<std::set<std::string>> processWorkingDirectories;
    std::set<std::string> openWorkspacePaths;

    static LiveContext current(const std::filesystem::path& home);
};

// Claude Code's projects (".claude.json": "projects" and "githubRepoPaths"),
// each strictly inside the home folder, sorted, without repeats.
std::vector<std::filesystem::path> claudeCodeProjects(const std::filesystem::path& home);
// Home-root worktrees first, then the projects' ".claude/worktrees" ones.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& home,
                                              const std::vector<std::filesystem::path>& claudeProjects);
bool hasGitLock(const std::filesystem::path& worktree);
bool isLive(const std::filesystem::path& worktree, const LiveContext& live);
std::vector<std::filesystem::path> orphanedWorktrees(const std::filesystem::path& home,
                                                     const std::vector<std::filesystem::path>& claudeProjects,
                                                     const LiveContext& live);

// A worktree one or two levels below a worktree root in the home folder.
bool isWhitelistedHomeRootPath(const std::string& path, const std::string& home);
// A linked worktree directly inside a project's ".claude/worktrees" folder.
bool isWhitelistedProjectWorktreePath(const std::string& path, const std::string& home);
// The shape of an agent worktree, by text alone (no file-system access).
bool looksLikeAgentWorktreePath(const std::string& path, const std::string& home);
// Deletion-time test: allow-listed and still forgotten by its repository.
bool passesImmediateTrashBoundary(const std::string& path, const std::string& home);

}  // namespace AgentWorktreeScanPolicy

}  // namespace vantorel
