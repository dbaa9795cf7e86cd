#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantorel {

// The working directories of the running processes, for the rules that
// must not touch a folder someone works in. The live table reads the
// process list through RunningApps and each working directory from
// /proc/PID/cwd; tests install a fixed table.
namespace ProcessWorkingDirectories {

class Table {
public:
    virtual ~Table() = default;
    // Every process number; none when the process list cannot be read.
    virtual std::optional<std::vector<int32_t>> processIDs() const = 0;
    virtual std::optional<std::string> workingDirectory(int32_t pid) const = 0;
};

// The process-wide table; `nullptr` puts the live one back.
void setShared(std::shared_ptr<const Table> table);

std::optional<std::vector<int32_t>> allProcessIDs();
std::optional<std::string> currentWorkingDirectory(int32_t pid);
// The standardized working directories ("/" and empty ones left out); none
// when the process list cannot be read.
std::optional<std::set<std::string>> allDirectoriesIfReadable();
// The same, empty when the list cannot be read.
std::set<std::string> allDirectories();
// The executable of a process; none when it cannot be read.
std::optional<std::string> executablePath(int32_t pid);

}  // namespace ProcessWorkingDirectories

}  // namespace vantorel
