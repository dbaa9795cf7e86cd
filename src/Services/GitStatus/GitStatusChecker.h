#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/GitWorktreeStatus.h"
#include "Models/ScanAccess.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel {

// Folders that never need the uncommitted-work warning: whatever a project
// rebuilds by itself.
namespace GitWarningPolicy {
bool isRebuildableFolder(const std::filesystem::path& url);
}  // namespace GitWarningPolicy

// Before a folder in a git repository is removed, whether that repository
// holds uncommitted work. Each repository is asked once per scan session
// (`clearSessionCache` starts one) and at most four at a time; an answer
// that arrives after a new session began is dropped. Every failure to read,
// start, finish or parse gives `unknown`. One checker serves the whole
// application; all members are safe from any thread.
class GitStatusChecker {
public:
    // Reads one repository's status; blocking.
    using ReadStatus = std::function<GitWorktreeStatus(const std::filesystem::path& repository)>;

    explicit GitStatusChecker(ReadStatus readStatus = runGitStatus);

    void setAccess(ScanAccess access);
    void clearSessionCache();

    // The status of every given folder, by its standardized path. Blocks
    // while git runs; once `stop` is requested no further repository is
    // asked and those not yet answered come back `unknown`.
    std::map<std::string, GitWorktreeStatus> cleanupStatuses(const std::vector<std::filesystem::path>& urls,
                                                             std::stop_token stop = {});

    // Git's answer for one repository, through the tool-path table's git.
    static GitWorktreeStatus runGitStatus(const std::filesystem::path& repository);
    // The same with the test for a usable git passed in: without one, the
    // answer is `unknown` and nothing is started.
    static GitWorktreeStatus invokeGit(const std::filesystem::path& repository,
                                       const std::function<bool()>& gitIsUsable);
    // Whether the repository defines a content filter in a scope of its own
    // (anything but the global and system configuration); none when git
    // cannot tell. A filter runs code of the repository's choosing on status.
    static std::optional<bool> repositoryDefinesFilters(const std::filesystem::path& repository);

    // The environment git runs with: this process's, without any GIT_*
    // variable, so nothing outside can point it at another repository or
    // configuration.
    static ProcessRunner::Environment gitEnvironment(const std::map<std::string, std::string>& inherited);

private:
    void fetchMissingRepoStatuses(const std::set<std::string>& repositories, std::stop_token stop);

    ReadStatus readStatus_;
    std::mutex lock_;
    std::map<std::string, GitWorktreeStatus> cache_;
    ScanAccess access_ = ScanAccess::full;
    int session_ = 0;
};

}  // namespace vantorel
