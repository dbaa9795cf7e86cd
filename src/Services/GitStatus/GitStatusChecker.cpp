#include "Services/GitStatus/GitStatusChecker.h"

#include <atomic>
#include <sstream>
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

constexpr double statusTimeout = 60;
constexpr double filterTimeout = 10;
constexpr std::size_t concurrentRepositories = 4;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(begin, end - begin + 1);
}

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

}  // namespace

namespace GitWarningPolicy {
bool isRebuildableFolder(const fs::path& url) {
    return DeletionSafetyPolicy::whitelistedFolderNames().contains(lastComponent(standardizedPath(url)));
}
}  // namespace GitWarningPolicy

GitStatusChecker::GitStatusChecker(ReadStatus readStatus) : readStatus_(std::move(readStatus)) {}

void GitStatusChecker::setAccess(ScanAccess access) {
    std::lock_guard guard(lock_);
    access_ = access;
}

void GitStatusChecker::clearSessionCache() {
    std::lock_guard guard(lock_);
    cache_.clear();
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
    std::map<std::string, std::string> repositoryOf;
    std::set<std::string> repositories;
    for (const auto& url : urls) {
        const auto key = standardizedPath(url);
        if (GitWarningPolicy::isRebuildableFolder(key)) {
            result[key] = GitWorktreeStatus::clean;
            continue;
        }
        const auto repository = GitRepositoryFinder::enclosingRepository(key);
        if (!repository) {
            result[key] = GitWorktreeStatus::clean;
            continue;
        }
        // Any folder of a repository is asked about, not only those at its
        // top: uncommitted work anywhere in it may be what the folder holds.
        const auto repositoryPath = standardizedPath(*repository);
        if (repositoryPath == homePath) {
            result[key] = GitWorktreeStatus::unknown;
            continue;
        }
        if (access == ScanAccess::limited) {
            const auto gitDir = GitRepositoryFinder::gitDirectory(*repository);
            if (!isReadable(*repository / ".git", home) || !gitDir || !isReadable(*gitDir, home)) {
                result[key] = GitWorktreeStatus::unknown;
                continue;
            }
        }
        repositoryOf[key] = repositoryPath;
        repositories.insert(repositoryPath);
    }
    fetchMissingRepoStatuses(repositories, stop);
    std::lock_guard guard(lock_);
    for (const auto& [key, repository] : repositoryOf) {
        const auto cached = cache_.find(repository);
        result[key] = cached == cache_.end() ? GitWorktreeStatus::unknown : cached->second;
    }
    return result;
}

void GitStatusChecker::fetchMissingRepoStatuses(const std::set<std::string>& repositories, std::stop_token stop) {
    std::vector<std::string> missing;
    int session;
    {
        std::lock_guard guard(lock_);
        for (const auto& repository : repositories)
            if (!cache_.contains(repository)) missing.push_back(repository);
        session = session_;
    }
    if (missing.empty()) return;
    // Workers take repositories from the end of the list; a worker whose
    // answer arrives after a new session began starts nothing more.
    std::mutex next;
    std::atomic<bool> sessionChanged = false;
    const auto work = [&] {
        while (!stop.stop_requested() && !sessionChanged) {
            std::string repository;
            {
                std::lock_guard guard(next);
                if (missing.empty()) return;
                repository = std::move(missing.back());
                missing.pop_back();
            }
            const auto status = readStatus_(repository);
            std::lock_guard guard(lock_);
            if (session_ != session) {
                sessionChanged = true;
                return;
            }
            cache_[repository] = status;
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

GitWorktreeStatus GitStatusChecker::invokeGit(const fs::path& repository, const std::function<bool()>& gitIsUsable) {
    if (!gitIsUsable()) return GitWorktreeStatus::unknown;
    std::error_code error;
    if (fs::exists(repository / ".gitmodules", error)) return GitWorktreeStatus::unknown;
    const auto filters = repositoryDefinesFilters(repository);
    if (!filters || *filters) return GitWorktreeStatus::unknown;
    const auto output = runGit(repository, {"status", "--porcelain", "--ignore-submodules=all"}, statusTimeout);
    if (!output || !output->succeeded()) return GitWorktreeStatus::unknown;
    return trimmed(output->stdoutText()).empty() ? GitWorktreeStatus::clean : GitWorktreeStatus::dirty;
}

std::optional<bool> GitStatusChecker::repositoryDefinesFilters(const fs::path& repository) {
    const auto output =
        runGit(repository, {"config", "--show-scope", "--includes", "--get-regexp", "^filter\\."}, filterTimeout);
    if (!output || output->timedOut) return std::nullopt;
    const auto text = output->stdoutText();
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
