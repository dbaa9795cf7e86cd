#include "Services/GitStatus/GitStatusChecker.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/ToolPaths.h"
#include "Services/DevPolicies/GitRepositoryFinder.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TestHost.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t concurrentRepositories = 4;

std::optional<ProcessRunner::Output> runGit(const fs::path& repository, std::vector<std::string> command,
                                            double timeout) {
    // No optional locks, no file-system monitor and no hooks: asking must
    // not change the repository or run its code.
    std::vector<std::string> arguments{
        "-C", repository.string(),       "--no-optional-locks", "-c", "core.fsmonitor=false",
        "-c", "core.hooksPath=/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return ProcessRunner::run(ToolPaths::path("git"), arguments, timeout,
                              GitStatusChecker::gitEnvironment(TestHost::processEnvironment()));
}

bool gitIsExecutable() {
    const auto git = ToolPaths::path("git");
    return ::access(git.c_str(), X_OK) == 0 && fs::is_regular_file(git);
}

bool isReadable(const fs::path& path, const fs::path& home) {
    return ProtectedLocations::readablePath(path.string(), home).has_value();
}

// Under limited access a repository is asked only when its ".git" entry and
// its git directory are readable.
bool gitDataIsReadable(const fs::path& repository, const fs::path& home) {
    const auto gitDir = GitRepositoryFinder::gitDirectory(repository);
    return isReadable(repository / ".git", home) && gitDir && isReadable(*gitDir, home);
}

void worsenGitStatus(GitWorktreeStatus& held, GitWorktreeStatus next) {
    held = moreCautious(held, next);
}

// The NUL-separated records of git's "-z" output, as raw bytes: a path need
// not be valid UTF-8 to be somebody's work.
std::vector<std::string_view> gitZRecords(const std::string& bytes) {
    std::vector<std::string_view> records;
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        records.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return records;
}

// The asked folder a repository-relative path lies in, if any.
const std::string* gitFolderHolding(std::string_view path, const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        if (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/')) return &folder;
    return nullptr;
}

// "?? <path>/": an untracked folder git lists whole, named as a folder
// projects rebuild by themselves.
bool isUntrackedBuildFolder(std::string_view record) {
    if (!record.starts_with("?? ") || !record.ends_with('/')) return false;
    auto path = record.substr(3, record.size() - 4);
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return DeletionSafetyPolicy::whitelistedFolderNames().contains(path);
}

bool hasGitEntry(const std::string& folder) {
    struct stat info {};
    return ::lstat((folder + "/.git").c_str(), &info) == 0;
}

// The real folders (no links) directly inside a folder; none when it
// cannot be listed.
std::vector<std::string> gitCheckSubfolders(const std::string& folder) {
    std::vector<std::string> found;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return found;
    const int descriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || name == ".git") continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder) found.push_back(folder + "/" + std::string(name));
    }
    ::closedir(directory);
    return found;
}

// Repositories kept inside a rebuildable folder, one or two levels down: a
// package cloned into "node_modules" to patch it, a vendor's package checked
// out from source under "vendor/<vendor>/". Their work is no build's output.
std::vector<std::string> repositoriesKeptIn(const std::string& folder) {
    std::vector<std::string> repositories;
    for (const auto& child : gitCheckSubfolders(folder)) {
        if (hasGitEntry(child)) {
            repositories.push_back(child);
            continue;
        }
        for (const auto& grandchild : gitCheckSubfolders(child))
            if (hasGitEntry(grandchild)) repositories.push_back(grandchild);
    }
    return repositories;
}

std::string relativeToRepository(const std::string& path, const std::string& repository) {
    return path.substr(repository == "/" ? 1 : repository.size() + 1);
}

}  // namespace

namespace GitWarningPolicy {
bool isRebuildableFolder(const fs::path& url) {
    return DeletionSafetyPolicy::whitelistedFolderNames().contains(lastComponent(standardizedPath(url)));
}
}  // namespace GitWarningPolicy

GitStatusChecker::GitStatusChecker(ReadStatus readStatus, ReadFolderStatuses readFolderStatuses)
    : readStatus_(std::move(readStatus)), readFolderStatuses_(std::move(readFolderStatuses)) {}

void GitStatusChecker::setAccess(ScanAccess access) {
    std::lock_guard guard(lock_);
    access_ = access;
}

void GitStatusChecker::clearSessionCache() {
    std::lock_guard guard(lock_);
    cache_.clear();
    folderCache_.clear();
    ++session_;
}

std::map<std::string, GitWorktreeStatus> GitStatusChecker::cleanupStatuses(const std::vector<fs::path>& urls,
                                                                           std::stop_token stop) {
    ScanAccess access;
    {
        std::lock_guard guard(lock_);
        access = access_;
    }
    const auto home = PlatformRoots::current().home;
    const auto homePath = standardizedPath(home);
    std::map<std::string, GitWorktreeStatus> result;
    // Each folder's answer is the worst of every repository it is asked of.
    std::map<std::string, std::vector<std::string>> repositoriesOf;
    std::set<std::string> repositories;
    FolderQueries folderQueries;
    for (const auto& url : urls) {
        const auto key = standardizedPath(url);
        result.try_emplace(key, GitWorktreeStatus::clean);
        const auto ask = [&](const std::string& repository, bool onlyTheFolder) {
            // The whole status of a repository at the home folder would read
            // every file of the home; what it tracks in one folder costs little.
            if ((repository == homePath && !onlyTheFolder) ||
                (access == ScanAccess::limited && !gitDataIsReadable(repository, home))) {
                worsenGitStatus(result[key], GitWorktreeStatus::unknown);
                return;
            }
            if (onlyTheFolder) {
                folderQueries[repository].insert(key);
            } else {
                repositoriesOf[key].push_back(repository);
                repositories.insert(repository);
            }
        };
        // Any folder of a repository is asked about, not only those at its
        // top: uncommitted work anywhere in it may be what the folder holds,
        // and a project with work not yet committed keeps its build folders
        // too, however old it is: they are what that work was last built
        // and tested with. Only in a repository at the home folder, whose
        // whole status would read every file of the home, is a rebuildable
        // folder asked about no more than what git tracks inside it.
        const bool rebuildable = GitWarningPolicy::isRebuildableFolder(key);
        if (const auto repository = GitRepositoryFinder::enclosingRepository(key)) {
            const auto repositoryPath = standardizedPath(*repository);
            ask(repositoryPath, rebuildable && repositoryPath != key && repositoryPath == homePath);
        }
        if (rebuildable)
            for (const auto& kept : repositoriesKeptIn(key)) ask(kept, false);
    }
    fetchMissingStatuses(repositories, folderQueries, stop);
    std::lock_guard guard(lock_);
    for (const auto& [key, asked] : repositoriesOf)
        for (const auto& repository : asked) {
            const auto cached = cache_.find(repository);
            worsenGitStatus(result[key], cached == cache_.end() ? GitWorktreeStatus::unknown : cached->second);
        }
    for (const auto& [repository, keys] : folderQueries)
        for (const auto& key : keys) {
            const auto cached = folderCache_.find(key);
            worsenGitStatus(result[key], cached == folderCache_.end() ? GitWorktreeStatus::unknown : cached->second);
        }
    return result;
}

void GitStatusChecker::fetchMissingStatuses(const std::set<std::string>& repositories, const FolderQueries& folders,
                                            std::stop_token stop) {
    // One job per repository to ask as a whole, and one per repository
    // whose rebuildable folders are asked (those folders in one run).
    struct Job {
        std::string repository;
        std::vector<std::string> folders;
    };
    std::vector<Job> missing;
    int session;
    {
        std::lock_guard guard(lock_);
        for (const auto& repository : repositories)
            if (!cache_.contains(repository)) missing.push_back({repository, {}});
        for (const auto& [repository, keys] : folders) {
            Job job{repository, {}};
            for (const auto& key : keys)
                if (!folderCache_.contains(key)) job.folders.push_back(key);
            if (!job.folders.empty()) missing.push_back(std::move(job));
        }
        session = session_;
    }
    if (missing.empty()) return;
    // Workers take jobs from the end of the list; a worker whose answer
    // arrives after a new session began starts nothing more.
    std::mutex next;
    std::atomic<bool> sessionChanged = false;
    const auto work = [&] {
        while (!stop.stop_requested() && !sessionChanged) {
            Job job;
            {
                std::lock_guard guard(next);
                if (missing.empty()) return;
                job = std::move(missing.back());
                missing.pop_back();
            }
            std::optional<GitWorktreeStatus> status;
            std::map<std::string, GitWorktreeStatus> answers;
            if (job.folders.empty()) {
                status = readStatus_(job.repository);
            } else {
                std::vector<std::string> relative;
                for (const auto& key : job.folders) relative.push_back(relativeToRepository(key, job.repository));
                answers = readFolderStatuses_(job.repository, relative);
            }
            std::lock_guard guard(lock_);
            if (session_ != session) {
                sessionChanged = true;
                return;
            }
            if (status) {
                cache_[job.repository] = *status;
                continue;
            }
            for (const auto& key : job.folders) {
                const auto answer = answers.find(relativeToRepository(key, job.repository));
                folderCache_[key] = answer == answers.end() ? GitWorktreeStatus::unknown : answer->second;
            }
        }
    };
    const auto workers = std::min(concurrentRepositories, missing.size());
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
}

GitWorktreeStatus GitStatusChecker::runGitStatus(const fs::path& repository) {
    return invokeGit(repository, gitIsExecutable);
}

GitWorktreeStatus GitStatusChecker::invokeGit(const fs::path& repository, const std::function<bool()>& gitIsUsable,
                                              Timeouts timeouts) {
    if (!gitIsUsable()) return GitWorktreeStatus::unknown;
    std::error_code error;
    if (fs::exists(repository / ".gitmodules", error)) return GitWorktreeStatus::unknown;
    const auto filters = repositoryDefinesFilters(repository, timeouts);
    if (!filters || *filters) return GitWorktreeStatus::unknown;
    const auto output =
        runGit(repository, {"status", "--porcelain", "-z", "--untracked-files=normal", "--ignore-submodules=all"},
               timeouts.status);
    if (!output || !output->succeeded()) return GitWorktreeStatus::unknown;
    // The bytes as they are: a changed file whose name is not valid UTF-8
    // is a change all the same. A build folder git was never told to
    // ignore is listed as untracked; it is the build's output, not work.
    for (const auto record : gitZRecords(output->stdout))
        if (record.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos && !isUntrackedBuildFolder(record))
            return GitWorktreeStatus::dirty;
    return GitWorktreeStatus::clean;
}

std::map<std::string, GitWorktreeStatus> GitStatusChecker::runGitFolderStatuses(
    const fs::path& repository, const std::vector<std::string>& folders) {
    return invokeGitForFolders(repository, folders, gitIsExecutable);
}

std::map<std::string, GitWorktreeStatus> GitStatusChecker::invokeGitForFolders(const fs::path& repository,
                                                                               const std::vector<std::string>& folders,
                                                                               const std::function<bool()>& gitIsUsable,
                                                                               Timeouts timeouts) {
    std::map<std::string, GitWorktreeStatus> answers;
    if (folders.empty() || !gitIsUsable()) return answers;
    // Folder names are taken as they are, never as patterns.
    std::vector<std::string> listing{"--literal-pathspecs", "ls-files", "-z", "--stage", "--"};
    listing.insert(listing.end(), folders.begin(), folders.end());
    const auto listed = runGit(repository, listing, timeouts.status);
    if (!listed || !listed->succeeded()) return answers;
    std::set<std::string> tracked;
    std::set<std::string> holdsRepository;
    for (const auto record : gitZRecords(listed->stdout)) {
        // "<mode> <object> <stage>\t<path>"
        const auto tab = record.find('\t');
        if (tab == std::string_view::npos) continue;
        const auto* folder = gitFolderHolding(record.substr(tab + 1), folders);
        if (!folder) continue;
        // A repository recorded inside the folder: its own work is not read here.
        if (record.starts_with("160000 "))
            holdsRepository.insert(*folder);
        else
            tracked.insert(*folder);
    }
    std::vector<std::string> asked;
    for (const auto& folder : folders) {
        if (holdsRepository.contains(folder)) continue;
        if (tracked.contains(folder))
            asked.push_back(folder);
        else
            answers[folder] = GitWorktreeStatus::clean;
    }
    if (asked.empty()) return answers;
    const auto filters = repositoryDefinesFilters(repository, timeouts);
    if (!filters || *filters) return answers;
    std::vector<std::string> status{
        "--literal-pathspecs",     "status", "--porcelain", "-z", "--untracked-files=normal",
        "--ignore-submodules=all", "--"};
    status.insert(status.end(), asked.begin(), asked.end());
    const auto output = runGit(repository, status, timeouts.status);
    if (!output || !output->succeeded()) return answers;
    for (const auto& folder : asked) answers[folder] = GitWorktreeStatus::clean;
    const auto records = gitZRecords(output->stdout);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // "XY <path>", and for a rename or copy the path it came from next.
        const auto record = records[i];
        if (record.size() < 4) continue;
        if (const auto* folder = gitFolderHolding(record.substr(3), asked)) answers[*folder] = GitWorktreeStatus::dirty;
        const bool renamed = record[0] == 'R' || record[0] == 'C' || record[1] == 'R' || record[1] == 'C';
        if (renamed && i + 1 < records.size()) {
            if (const auto* folder = gitFolderHolding(records[i + 1], asked))
                answers[*folder] = GitWorktreeStatus::dirty;
            ++i;
        }
    }
    return answers;
}

std::optional<bool> GitStatusChecker::repositoryDefinesFilters(const fs::path& repository, Timeouts timeouts) {
    const auto output =
        runGit(repository, {"config", "--show-scope", "--includes", "--get-regexp", "^filter\\."}, timeouts.filter);
    if (!output || output->timedOut) return std::nullopt;
    // Raw bytes: a setting whose value is not valid UTF-8 still names a filter.
    const auto& text = output->stdout;
    if (output->status == 1) return text.empty() ? std::optional<bool>(false) : std::nullopt;
    if (output->status != 0) return std::nullopt;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of('\t');
        if (start == std::string::npos) continue;
        const auto scope = line.substr(start, line.find('\t', start) - start);
        if (scope != "global" && scope != "system") return true;
    }
    return false;
}

ProcessRunner::Environment GitStatusChecker::gitEnvironment(const std::map<std::string, std::string>& inherited) {
    ProcessRunner::Environment environment;
    for (const auto& [name, value] : inherited)
        if (!name.starts_with("GIT_")) environment.emplace(name, value);
    return environment;
}

}  // namespace vantorel
