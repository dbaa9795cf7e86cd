#pragma once

#include <string>

namespace vantorel {

// Coding-agent worktrees. Not built yet: every answer refuses (nothing is
// allowed, nothing passes the deletion-time boundary).
namespace AgentWorktreeScanPolicy {
// A worktree one or two levels below a worktree root in the home folder.
bool isWhitelistedHomeRootPath(const std::string& path, const std::string& home);
// A worktree directly inside a project's ".claude/worktrees" folder.
bool isWhitelistedProjectWorktreePath(const std::string& path, const std::string& home);
// Deletion-time test that the worktree's git registration allows removal.
bool passesImmediateTrashBoundary(const std::string& path, const std::string& home);
// The shape of an agent worktree, by text alone (no file-system access): one
// or two levels below a worktree root in the home folder, or a folder
// directly inside a ".claude/worktrees" folder.
bool looksLikeAgentWorktreePath(const std::string& path, const std::string& home);
}  // namespace AgentWorktreeScanPolicy

}  // namespace vantorel
