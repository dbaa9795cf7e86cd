#include "Platform/ToolPaths.h"

#include <mutex>

namespace vantorel::ToolPaths {
namespace {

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
