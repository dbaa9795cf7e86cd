#include "Platform/ToolPaths.h"
#include "Platform/RunningExecutable.h"

#include <filesystem>
#include <mutex>

namespace vantorel::ToolPaths {
namespace {

// The application's own executables lie beside each other in the bundle.
std::string besideThisExecutable(const char* name) {
    return RunningExecutable::sibling(name).string();
}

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
        {"local.vantorel.assetworker", besideThisExecutable("local.vantorel.assetworker")},
    };
}

std::mutex tableLock;
std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string> tools = defaultTable();
    return tools;
}

}  // namespace

std::string path(const std::string& tool) {
    std::lock_guard lock(tableLock);
    auto& tools = table();
    auto found = tools.find(tool);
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
    table() = std::move(saved);
}

}  // namespace vantorel::ToolPaths
