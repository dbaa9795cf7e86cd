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

// Folders a project rebuilds by itself. Their untracked, ignored content
// is no one's work; what git tracks inside them, repositories kept in them
// and uncommitted work anywhere else in their repository is.
namespace GitWarningPolicy {
bool isRebuildableFolder(const std::filesystem::path& url);
}  // namespace GitWarningPolicy

// How long git may take before its answer counts as `unknown`.
struct GitTimeouts {
    double status = 60;
    double filter = 10;
};

// Before a folder in a git repository is removed, whether that repository
// holds uncommitted work (an untracked build folder is none), or a
// repository kept in a rebuildable folder does. In a repository at the home
// folder a rebuildable folder is asked only about the files git tracks in it. Each repository is asked
// once per scan session (`clearSessionCache` starts one) and at most four
// at a time; an answer that arrives after a new session began is dropped.
// Every failure to read, start, finish or parse gives `unknown`. One
// checker serves the whole application; all members are safe from any
// thread.
class GitStatusChecker {
public:
    // Reads one repository's status; blocking.
    using ReadStatus = std::function<GitWorktreeStatus(const std::filesystem::path& repository)>;
    // Reads the status of folders of one repository (paths relative to its
    // top folder) from the files git tracks in them; blocking. A folder
    // missing from the answer is `unknown`.
    using ReadFolderStatuses = std::function<std::map<std::string, GitWorktreeStatus>(
        const std::filesystem::path& repository, const std::vector<std::string>& folders)>;

    using Timeouts = GitTimeouts;

    explicit GitStatusChecker(ReadStatus readStatus = runGitStatus,
                              ReadFolderStatuses readFolderStatuses = runGitFolderStatuses);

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
                                       const std::function<bool()>& gitIsUsable, Timeouts timeouts = {});

    // Git's answer for rebuildable folders of one repository, through the
    // tool-path table's git: `clean` for a folder that holds no tracked file,
    // else `dirty` when anything inside it differs from the last commit
    // (untracked files that are not ignored included) and `clean` when
    // nothing does. One listing of the index serves every folder, so a
    // folder git does not track costs no further process.
    static std::map<std::string, GitWorktreeStatus> runGitFolderStatuses(const std::filesystem::path& repository,
                                                                         const std::vector<std::string>& folders);
    static std::map<std::string, GitWorktreeStatus> invokeGitForFolders(const std::filesystem::path& repository,
                                                                        const std::vector<std::string>& folders,
                                                                        const std::function<bool()>& gitIsUsable,
                                                                        Timeouts timeouts = {});
    // Whether the repository defines a content filter in a scope of its own
    // (anything but the global and system configuration); none when git
    // cannot tell. A filter runs code of the repository's choosing on status.
    static std::optional<bool> repositoryDefinesFilters(const std::filesystem::path& repository,
                                                        Timeouts timeouts = {});

    // The environment git runs with: this process's, without any GIT_*
    // variable, so nothing outside can point it at another repository or
    // configuration.
    static ProcessRunner::Environment gitEnvironment(const std::map<std::string, std::string>& inherited);

private:
    // Rebuildable folders to ask about, by repository path; each folder by
    // its standardized path.
    using FolderQueries = std::map<std::string, std::set<std::string>>;
    void fetchMissingStatuses(const std::set<std::string>& repositories, const FolderQueries& folders,
                              std::stop_token stop);

    ReadStatus readStatus_;
    ReadFolderStatuses readFolderStatuses_;
    std::mutex lock_;
    std::map<std::string, GitWorktreeStatus> cache_;
    // Rebuildable folders' answers, by the folder's standardized path.
    std::map<std::string, GitWorktreeStatus> folderCache_;
    ScanAccess access_ = ScanAccess::full;
    int session_ = 0;
};

}  // namespace vantorel
