/*
 * Keeps a process-wide map from tool names to executable paths, built on first use and then open
 * to replacement. Most defaults are fixed paths; a few are searched for on PATH or placed beside
 * the running executable. Every access holds one mutex, and callers receive copies, so a later
 * change does not disturb a path already handed out.
 */
#include "Platform/ToolPaths.h"
#include "Platform/RunningExecutable.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace vantorel::ToolPaths {
namespace {

// The application's own executables lie beside each other in the bundle.
std::string besideThisExecutable(const char* name) {
    return RunningExecutable::sibling(name).string();
}

// Tools that live wherever the distribution or the user put them (Flatpak,
// rpm): the first executable of that name on PATH, as a shell would start it.
std::string onPath(const char* name) {
    if (const char* path = std::getenv("PATH"); path && *path) {
        const std::string folders(path);
        // The bound includes the text's size so that an empty last entry ends the loop normally:
        // "/a:" is visited at 0 and at 3, then stops at 4.
        for (size_t start = 0; start <= folders.size();) {
            auto end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            // Empty and relative entries are skipped, since they would make the result depend on
            // the working directory.
            if (!folder.empty() && folder.front() == '/') {
                const auto candidate = std::filesystem::path(folder) / name;
                if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            }
            start = end + 1;
        }
    }
    return std::string("/usr/bin/") + name;
}

// The PATH searches run here once, so a later change of PATH does not alter the table.
std::map<std::string, std::string> defaultTable() {
    return {
        {"tmutil", "/usr/bin/tmutil"},
        {"diskutil", "/usr/sbin/diskutil"},
        {"launchctl", "/bin/launchctl"},
        {"lsof", "/usr/bin/lsof"},
        {"pbs", "/System/Library/CoreServices/pbs"},
        {"xcrun", "/usr/bin/xcrun"},
        {"xcode-select", "/usr/bin/xcode-select"},
        {"git", "/usr/bin/git"},
        {"brew", "/opt/homebrew/bin/brew"},
        {"npm", "/usr/bin/npm"},
        {"pipx", "/usr/bin/pipx"},
        {"uv", "/usr/bin/uv"},
        {"cargo", "/usr/bin/cargo"},
        {"clamscan", "/usr/bin/clamscan"},
        {"xdg-open", "/usr/bin/xdg-open"},
        {"pkcheck", "/usr/bin/pkcheck"},
        {"gio", "/usr/bin/gio"},
        {"getent", "/usr/bin/getent"},
        {"flatpak", onPath("flatpak")},
        {"rpm", onPath("rpm")},
        {"local.vantorel.assetworker", besideThisExecutable("local.vantorel.assetworker")},
    };
}

std::mutex tableLock;
// The reference is to the live map, so the lock must be held for as long as it is used.
std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string> tools = defaultTable();
    return tools;
}

}  // namespace

std::string path(const std::string& tool) {
    std::lock_guard lock(tableLock);
    auto& tools = table();
    auto found = tools.find(tool);
    // An unknown name falls back to /usr/bin without being added to the table.
    return found == tools.end() ? "/usr/bin/" + tool : found->second;
}

void set(const std::string& tool, const std::string& executable) {
    std::lock_guard lock(tableLock);
    table()[tool] = executable;
}

std::map<std::string, std::string> snapshot() {
    std::lock_guard lock(tableLock);
    return table();
}

void restore(std::map<std::string, std::string> saved) {
    std::lock_guard lock(tableLock);
    // The whole table is replaced, so entries added since the snapshot disappear as well.
    table() = std::move(saved);
}

}  // namespace vantorel::ToolPaths
