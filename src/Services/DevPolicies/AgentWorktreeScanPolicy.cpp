#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"

#include <array>
#include <string_view>

#include "Utilities/StandardizedPath.h"

namespace vantorel::AgentWorktreeScanPolicy {

bool isWhitelistedHomeRootPath(const std::string&, const std::string&) {
    return false;
}
bool isWhitelistedProjectWorktreePath(const std::string&, const std::string&) {
    return false;
}
bool passesImmediateTrashBoundary(const std::string&, const std::string&) {
    return false;
}

bool looksLikeAgentWorktreePath(const std::string& path, const std::string& home) {
    static constexpr std::array<std::string_view, 4> worktreeRoots{".cursor/worktrees", ".codex/worktrees",
                                                                   "conductor/workspaces", ".t3/worktrees"};
    const auto standardized = standardizedPath(path);
    auto homePrefix = standardizedPath(home);
    if (!homePrefix.ends_with('/')) homePrefix += '/';
    for (auto root : worktreeRoots) {
        const auto prefix = homePrefix + std::string(root) + "/";
        if (!standardized.starts_with(prefix)) continue;
        int parts = 0;
        bool inPart = false;
        for (char c : std::string_view(standardized).substr(prefix.size())) {
            if (c != '/' && !inPart) ++parts;
            inPart = c != '/';
        }
        if (parts == 1 || parts == 2) return true;
    }
    static constexpr std::string_view claudeWorktrees = "/.claude/worktrees/";
    const auto found = standardized.rfind(claudeWorktrees);
    if (found == std::string::npos) return false;
    const auto rest = std::string_view(standardized).substr(found + claudeWorktrees.size());
    return !rest.empty() && rest.find('/') == std::string_view::npos;
}

}  // namespace vantorel::AgentWorktreeScanPolicy
