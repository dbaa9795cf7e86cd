#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The Cursor editor keeps one folder per workspace in "~/.cursor/projects",
// named by a slug of the workspace's path. Those of temporary workspaces and
// empty windows stay behind; the ones no open window, backed-up window or
// Cursor process may still use are offered. Folders of real projects never
// are.
namespace CursorAgentLeftoverScanPolicy {

inline constexpr std::string_view bundleIdentifier = "com.todesktop.230313mzl4w4u92";

enum class SnapshotStatus { available, unavailable };

struct OpenWindows {
    SnapshotStatus status = SnapshotStatus::unavailable;
    std::set<std::string> folders;         // standardized folders of open and backed-up windows
    std::set<std::string> emptyWindowIDs;  // backup folder names of empty windows
};

struct LiveContext {
    bool cursorIsRunning = false;
    std::set<std::string> openWorkspacePaths;
    std::set<std::string> emptyWindowBackupIDs;
    std::set<std::string> processWorkingDirectories;
    SnapshotStatus cursorProcessSnapshot = SnapshotStatus::unavailable;
    SnapshotStatus windowsSnapshot = SnapshotStatus::unavailable;
    std::filesystem::path temporaryDirectory;        // the user's temporary folder
    std::filesystem::path systemTemporaryDirectory;  // the system's ("/tmp" here)

    static LiveContext current(const std::filesystem::path& home);
    bool operator==(const LiveContext&) const = default;
};

bool isJunkProjectSlug(std::string_view slug);
// At least ten characters, every one a decimal digit of any script.
bool isNumericProjectSlug(std::string_view slug);
// "/private/tmp/my_dir" gives "private-tmp-my-dir".
std::string encodedProjectSlug(std::string_view path);
std::optional<std::filesystem::path> resolvedTemporaryWorkspace(std::string_view slug, const LiveContext& live);
bool isLiveJunkProject(const std::string& slug, const LiveContext& live);
std::vector<std::filesystem::path> unusedJunkProjectNamespaces(const std::filesystem::path& home,
                                                               const LiveContext& live);
// Cursor's window state ("User/globalStorage/storage.json" of its support folder).
OpenWindows readOpenWindows(const std::filesystem::path& supportFolder);
// Whether Cursor runs: its bundle identifier, or a process of its executable.
bool isCursorRunning();
bool isCursorExecutable(std::string_view executablePath);

// The deletion allow-list: a junk namespace directly inside the projects
// folder, reached without links; a numeric one not while Cursor runs with
// its window state unreadable.
bool isWhitelistedPath(const std::string& path, const std::string& home);
// The path lies below the projects folder, so the deleter asks the boundary.
bool looksLikeCursorLeftoverPath(const std::string& path, const std::string& home);
bool passesImmediateTrashBoundary(const std::string& path, const std::string& home);

}  // namespace CursorAgentLeftoverScanPolicy

// The working directories of Cursor's own processes.
namespace CursorProcessWorkingDirectories {
struct Snapshot {
    CursorAgentLeftoverScanPolicy::SnapshotStatus status = CursorAgentLeftoverScanPolicy::SnapshotStatus::unavailable;
    std::set<std::string> workingDirectories;
};
Snapshot snapshot();
}  // namespace CursorProcessWorkingDirectories

}  // namespace vantorel
