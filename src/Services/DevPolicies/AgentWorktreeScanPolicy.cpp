/*
 * Finds git worktrees that their repository no longer knows and that nothing is using, and decides
 * whether one such path may go to the Trash. A scan gathers a LiveContext of open workspaces and
 * process folders, turns the home roots and the Claude projects into candidates, drops repeats,
 * and keeps those that are orphaned and not live. The deletion side reuses none of that: it takes
 * a bare path, matches it against the two allowed layouts and reads the registration again. When
 * the process list is unreadable, a scan offers nothing.
 */
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/DevPolicies/GitRepositoryFinder.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel::AgentWorktreeScanPolicy {

namespace fs = std::filesystem;

namespace {

// The slashes at both ends make a match cover whole path components, and the text after it starts
// with the worktree's name.
constexpr std::string_view projectWorktrees = "/.claude/worktrees/";
// git creates the first two while it updates the index or HEAD; "locked" is the file that git
// worktree lock leaves in a worktree's administrative folder.
constexpr const char* gitLockNames[]{"index.lock", "HEAD.lock", "locked"};

// Visible real folders (no links), sorted by path.
std::vector<fs::path> subdirectories(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that is missing or cannot be opened yields an empty list; an error while advancing
    // ends the loop with what was found so far.
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError || !fs::is_directory(status)) continue;
        found.push_back(folder / name);
    }
    std::ranges::sort(found, [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

bool hasGitMarker(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / ".git", error);
}

std::vector<fs::path> directChildrenWithGit(const fs::path& folder) {
    auto children = subdirectories(folder);
    std::erase_if(children, [](const fs::path& child) { return !hasGitMarker(child); });
    return children;
}

// Children with a marker win over the folder that holds them: with repo/a/.git and repo/b/.git the
// leaves are a and b, even if repo has a .git too.
std::vector<fs::path> twoLevelLeaves(const fs::path& root) {
    std::vector<fs::path> leaves;
    for (const auto& folder : subdirectories(root)) {
        const auto children = directChildrenWithGit(folder);
        if (!children.empty())
            leaves.insert(leaves.end(), children.begin(), children.end());
        else if (hasGitMarker(folder))
            leaves.push_back(folder);
    }
    return leaves;
}

// The pieces after `root` + "/", empty ones kept.
std::vector<std::string_view> piecesAfter(std::string_view path, std::string_view root) {
    std::vector<std::string_view> pieces;
    auto rest = path.substr(root.size() + 1);
    for (;;) {
        const auto slash = rest.find('/');
        pieces.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return pieces;
}

}  // namespace

LiveContext LiveContext::current(const fs::path& home) {
    LiveContext live;
    live.processWorkingDirectories = ProcessWorkingDirectories::allDirectoriesIfReadable();
    live.openWorkspacePaths =
        CursorAgentLeftoverScanPolicy::readOpenWindows(home / "Library/Application Support/Cursor").folders;
    return live;
}

std::vector<fs::path> claudeCodeProjects(const fs::path& home) {
    const std::string homePath = standardizedPath(home);
    const auto text = readFileBytes(homePath + "/.claude.json");
    if (!text) return {};
    // With exceptions off, broken JSON comes back as a discarded value, which is not an object and
    // so leads to the empty list.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return {};
    std::vector<std::string> listed;
    if (const auto projects = json.find("projects"); projects != json.end() && projects->is_object())
        for (const auto& [name, _] : projects->items()) listed.push_back(name);
    if (const auto repos = json.find("githubRepoPaths"); repos != json.end() && repos->is_object())
        for (const auto& [_, paths] : repos->items()) {
            // One entry that is not a string drops this repository's whole list, while the other
            // repositories still count.
            if (!paths.is_array() ||
                !std::ranges::all_of(paths, [](const nlohmann::json& path) { return path.is_string(); }))
                continue;
            for (const auto& path : paths) listed.push_back(path.get<std::string>());
        }
    std::vector<std::string> kept;
    for (const auto& path : listed) {
        auto standardized = standardizedPath(path);
        if (PathContainment::isInside(standardized, homePath) && std::ranges::find(kept, standardized) == kept.end())
            kept.push_back(std::move(standardized));
    }
    std::ranges::sort(kept);
    return {kept.begin(), kept.end()};
}

// Repeats are left in; orphanedWorktrees removes them. Home roots are searched two levels deep,
// project folders one.
std::vector<fs::path> candidates(const fs::path& home, const std::vector<fs::path>& claudeProjects) {
    std::vector<fs::path> found;
    for (auto root : homeRoots) {
        const auto leaves = twoLevelLeaves(home / std::string(root));
        found.insert(found.end(), leaves.begin(), leaves.end());
    }
    for (const auto& project : claudeProjects) {
        const auto children = directChildrenWithGit(project / ".claude/worktrees");
        found.insert(found.end(), children.begin(), children.end());
    }
    return found;
}

bool hasGitLock(const fs::path& worktree) {
    std::error_code error;
    const auto marker = worktree / ".git";
    if (!fs::exists(marker, error)) return false;
    fs::path gitDirectory = marker;
    // In a linked worktree .git is a file that points to the administrative folder, and the lock
    // files lie there. If that folder cannot be found, no lock is reported.
    if (!fs::is_directory(marker, error)) {
        const auto found = GitRepositoryFinder::gitDirectory(worktree);
        if (!found) return false;
        gitDirectory = *found;
    }
    return std::ranges::any_of(gitLockNames, [&](const char* name) {
        std::error_code lockError;
        return fs::exists(gitDirectory / name, lockError);
    });
}

// A process or window counts when its folder is the worktree or lies below it: one working in
// /w/a/src keeps /w/a live. The lock files are looked up last, once the in-memory tests have found
// nothing.
bool isLive(const fs::path& worktree, const LiveContext& live) {
    const std::string path = standardizedPath(worktree);
    const auto inside = [&](const std::string& element) { return PathContainment::isSameOrInside(element, path); };
    if (std::ranges::any_of(live.openWorkspacePaths, inside)) return true;
    if (!live.processWorkingDirectories) return true;
    if (std::ranges::any_of(*live.processWorkingDirectories, inside)) return true;
    return hasGitLock(worktree);
}

std::vector<fs::path> orphanedWorktrees(const fs::path& home, const std::vector<fs::path>& claudeProjects,
                                        const LiveContext& live) {
    std::vector<fs::path> found;
    // isLive would call every candidate live in this case, so the early return changes no result
    // and spares the walk.
    if (!live.processWorkingDirectories) return found;
    std::set<std::string> seen;
    for (const auto& candidate : candidates(home, claudeProjects)) {
        if (!seen.insert(standardizedPath(candidate)).second) continue;
        if (GitWorktreeRegistration::state(candidate) == GitWorktreeRegistration::State::orphaned &&
            !isLive(candidate, live))
            found.push_back(candidate);
    }
    return found;
}

bool isWhitelistedHomeRootPath(const std::string& path, const std::string& home) {
    for (auto relative : homeRoots) {
        const std::string root = home + "/" + std::string(relative);
        if (!PathContainment::isInside(path, root)) continue;
        const auto pieces = piecesAfter(path, root);
        // repo/a has two pieces and may pass, repo/a/src has three and is refused. Refusing
        // dot-led pieces matches subdirectories, which skips hidden names.
        if (pieces.size() > 2 ||
            std::ranges::any_of(pieces, [](std::string_view piece) { return piece.empty() || piece.front() == '.'; }))
            return false;
        if (PathContainment::containsSymlinkComponent(path, home) ||
            PathContainment::containsSymlinkComponent(root, home))
            return false;
        if (!PathContainment::staysInside(root, path, home, false)) return false;
        return hasGitMarker(path);
    }
    return false;
}

bool isWhitelistedProjectWorktreePath(const std::string& path, const std::string& home) {
    if (!PathContainment::isInside(path, home)) return false;
    const auto found = path.rfind(projectWorktrees);
    if (found == std::string::npos) return false;
    const auto name = std::string_view(path).substr(found + projectWorktrees.size());
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return false;
    if (PathContainment::containsSymlinkComponent(path, home)) return false;
    std::error_code error;
    // A linked worktree has a .git file, whereas an ordinary clone has a .git folder and is
    // refused here, as is a .git that is a link.
    return fs::is_regular_file(fs::symlink_status(path + "/.git", error));
}

bool looksLikeAgentWorktreePath(const std::string& path, const std::string& home) {
    // Scans ask with standardized paths: those are read as they are.
    std::string converted;
    // Both branches are lvalues, so an already standardized path is bound without a copy;
    // converted is declared outside to keep the other result alive.
    const std::string& standardized = isStandardizedAbsolutePath(path) ? path : (converted = standardizedPath(path));
    auto homePrefix = isStandardizedAbsolutePath(home) ? home : standardizedPath(home);
    if (!homePrefix.ends_with('/')) homePrefix += '/';
    // Each root's prefix is the home's, the root and a slash; the paths are
    // compared piece by piece instead of joining one for every root.
    const std::string_view text(standardized);
    const auto belowHome = text.starts_with(homePrefix) ? text.substr(homePrefix.size()) : std::string_view();
    for (auto root : homeRoots) {
        // The size test must come before the index; the slash test keeps "worktrees-old" from
        // matching "worktrees".
        if (!belowHome.starts_with(root) || belowHome.size() <= root.size() || belowHome[root.size()] != '/') continue;
        // Counts the runs between slashes, so doubled or trailing slashes add nothing: "repo//a/"
        // gives 2 and passes, "repo/a/src" gives 3 and does not.
        int parts = 0;
        bool inPart = false;
        for (char c : belowHome.substr(root.size() + 1)) {
            if (c != '/' && !inPart) ++parts;
            inPart = c != '/';
        }
        return parts == 1 || parts == 2;
    }
    const auto found = standardized.rfind(projectWorktrees);
    if (found == std::string::npos) return false;
    const auto rest = std::string_view(standardized).substr(found + projectWorktrees.size());
    return !rest.empty() && rest.find('/') == std::string_view::npos;
}

bool passesImmediateTrashBoundary(const std::string& path, const std::string& home) {
    // Both paths are standardized first because the allow-list tests compare them as text.
    const std::string standardized = standardizedPath(path);
    const std::string homePath = standardizedPath(home);
    if (!isWhitelistedHomeRootPath(standardized, homePath) && !isWhitelistedProjectWorktreePath(standardized, homePath))
        return false;
    return GitWorktreeRegistration::state(standardized) == GitWorktreeRegistration::State::orphaned;
}

}  // namespace vantorel::AgentWorktreeScanPolicy
