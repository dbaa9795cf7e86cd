/*
 * Answers which folders running processes work in, through one replaceable table shared by the
 * whole process. Callers first get the table, creating the live one if none is set, and then query
 * it without holding the lock.
 */
#include "Services/DevPolicies/ProcessWorkingDirectories.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "Platform/RunningApps.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ProcessWorkingDirectories {
namespace {

class LiveTable final : public Table {
public:
    std::optional<std::vector<int32_t>> processIDs() const override {
        std::vector<int32_t> pids;
        for (const auto& process : RunningApps::shared()->processes())
            if (process.pid > 0) pids.push_back(process.pid);
        // This process is always running: an empty list means none could be read.
        if (pids.empty()) return std::nullopt;
        return pids;
    }

    // The read fails when the process has ended or may not be inspected; that gives none for this
    // process alone.
    std::optional<std::string> workingDirectory(int32_t pid) const override {
        std::error_code error;
        const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
        if (error) return std::nullopt;
        return target.string();
    }
};

// Guards the pointer, not the table behind it.
std::shared_mutex tableLock;
std::shared_ptr<const Table> sharedTable;

std::shared_ptr<const Table> table() {
    {
        std::shared_lock lock(tableLock);
        if (sharedTable) return sharedTable;
    }
    // The pointer is tested again because another thread may have set it between the two locks.
    // The returned copy keeps a table alive even if setShared replaces it meanwhile.
    std::unique_lock lock(tableLock);
    if (!sharedTable) sharedTable = std::make_shared<LiveTable>();
    return sharedTable;
}

}  // namespace

void setShared(std::shared_ptr<const Table> replacement) {
    std::unique_lock lock(tableLock);
    sharedTable = std::move(replacement);
}

std::optional<std::vector<int32_t>> allProcessIDs() {
    return table()->processIDs();
}

std::optional<std::string> currentWorkingDirectory(int32_t pid) {
    return table()->workingDirectory(pid);
}

std::optional<std::set<std::string>> allDirectoriesIfReadable() {
    const auto current = table();
    const auto pids = current->processIDs();
    if (!pids) return std::nullopt;
    std::set<std::string> directories;
    for (const auto pid : *pids) {
        const auto directory = current->workingDirectory(pid);
        // Processes with no readable folder are skipped, so a returned set does not vouch for
        // every process.
        if (!directory || directory->empty() || *directory == "/") continue;
        directories.insert(standardizedPath(*directory));
    }
    return directories;
}

std::set<std::string> allDirectories() {
    return allDirectoriesIfReadable().value_or(std::set<std::string>{});
}

// Bypasses the table, so a replacement has no effect here.
std::optional<std::string> executablePath(int32_t pid) {
    return RunningApps::shared()->executablePath(pid);
}

}  // namespace vantorel::ProcessWorkingDirectories
