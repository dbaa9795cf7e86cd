#pragma once

#include "Services/GitStatus/GitStatusChecker.h"
#include "Services/Store/StoreServices.h"

namespace vantorel {

// The store's git checker on this machine: the one application-wide
// GitStatusChecker, which runs the tool-path table's git.
class LiveGitStatusService final : public GitStatusService {
public:
    void clearSessionCache() override { checker_.clearSessionCache(); }
    void setAccess(ScanAccess access) override { checker_.setAccess(access); }
    std::map<std::string, GitWorktreeStatus> cleanupStatuses(const std::vector<std::filesystem::path>& folders,
                                                             std::stop_token stop) override {
        return checker_.cleanupStatuses(folders, stop);
    }

private:
    GitStatusChecker checker_;
};

}  // namespace vantorel
