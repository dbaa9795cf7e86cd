#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/GitWorktreeStatus.h"
#include "Models/ScanAccess.h"

// The services of other subsystems that the store holds, as far as the
// store needs them. Each is an interface so the store builds and is tested
// before, and independently of, the subsystem that provides it.
namespace vantorel {

// The git status checker shared by the scans and the cleaning flows: one
// instance per process, safe to call from any thread.
class GitStatusService {
public:
    virtual ~GitStatusService() = default;
    // Forgets every cached repository status and starts a new session.
    virtual void clearSessionCache() = 0;
    virtual void setAccess(ScanAccess access) = 0;
    // The cleanup status of each folder's work tree, by standardized path.
    virtual std::map<std::string, GitWorktreeStatus> cleanupStatuses(const std::vector<std::filesystem::path>& folders,
                                                                     std::stop_token stop = {}) = 0;
};

}  // namespace vantorel
