/*
 * Decides whether a Gradle daemon version folder or the .gradle/.tmp folder has to stay for now.
 * gradleLeftover sorts the path by its text alone; gradleLeftoverRefusesDeletion then looks at the
 * disk and at running processes. Daemon pids are taken from log file names and handed to the
 * isRunning function, which a caller may replace. A folder, date or process that cannot be read
 * leads to a refusal.
 */
#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include "Platform/RunningApps.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/FileChecks.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;
using FileChecks::isRealFolder;

using IsRunning = std::function<bool(int32_t)>;

// One week of quiet: a build that ran recently may still need its scratch files.
constexpr auto quietPeriod = std::chrono::seconds{604'800};

bool hasRunningDaemon(const fs::path& folder, const IsRunning& isRunning) {
    const auto pids = gradleDaemonPids(folder);
    if (!pids) return true;
    for (int32_t pid : *pids)
        if (isRunning(pid)) return true;
    return false;
}

// An unreadable date counts as recent, and so does one in the future, because the difference is
// then negative and below the quiet period.
bool changedRecently(const fs::path& path, Date now) {
    const auto modified = FileChecks::modificationDate(path);
    return !modified || now - *modified < quietPeriod;
}

bool anyDaemonFolderRunning(const fs::path& daemon, const IsRunning& isRunning) {
    const auto names = FileChecks::listNames(daemon);
    if (!names) return true;
    for (const auto& name : *names) {
        if (name.starts_with(".")) continue;
        const fs::path folder = daemon / name;
        if (isRealFolder(folder) && hasRunningDaemon(folder, isRunning)) return true;
    }
    return false;
}

bool tmpFolderRefuses(const fs::path& gradle, const fs::path& daemon, const fs::path& candidate, Date now,
                      const IsRunning& isRunning) {
    if (!isRealFolder(gradle) || !isRealFolder(candidate)) return true;
    struct stat status {};
    // A missing daemon folder is no obstacle, as it holds no daemon logs to check. errno must be
    // read before another call can overwrite it.
    if (::lstat(daemon.c_str(), &status) == 0) {
        if (!isRealFolder(daemon) || anyDaemonFolderRunning(daemon, isRunning)) return true;
    } else if (errno != ENOENT) {
        return true;  // cannot tell whether daemons are there
    }
    const auto names = FileChecks::listNames(candidate);
    if (!names || changedRecently(candidate, now)) return true;
    // Writing to an existing file does not change its folder's date, so the direct entries are
    // dated as well, hidden ones included.
    for (const auto& name : *names)
        if (changedRecently(candidate / name, now)) return true;
    return false;
}

}  // namespace

std::optional<GradleLeftover> gradleLeftover(const std::string& path, const std::string& home) {
    if (path == home + "/.gradle/.tmp") return GradleLeftover::tmpFolder;
    const std::string daemon = home + "/.gradle/daemon/";
    if (!path.starts_with(daemon)) return std::nullopt;
    const auto rest = std::string_view(path).substr(daemon.size());
    // Accepts "8.5" but neither "8.5/x" nor a name that starts with a letter, so only a direct
    // child with a leading digit qualifies.
    if (rest.empty() || rest.front() < '0' || rest.front() > '9' || rest.find('/') != std::string_view::npos)
        return std::nullopt;
    return GradleLeftover::daemonVersionFolder;
}

std::optional<std::vector<int32_t>> gradleDaemonPids(const fs::path& folder) {
    static constexpr std::string_view head = "daemon-", tail = ".out.log";
    const auto names = FileChecks::listNames(folder);
    if (!names) return std::nullopt;
    std::vector<int32_t> pids;
    for (const auto& name : *names) {
        // The size test demands at least one character between head and tail: "daemon-123.out.log"
        // has 18, and taking off 7 and 8 leaves "123".
        if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) continue;
        const auto digits = std::string_view(name).substr(head.size(), name.size() - head.size() - tail.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        int32_t pid = 0;
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // A number too large for int32_t fails here and is skipped, so it never turns into some
        // other process's pid.
        if (failure != std::errc() || end != digits.data() + digits.size()) continue;
        pids.push_back(pid);
    }
    return pids;
}

bool isProcessRunning(int32_t pid) {
    return RunningApps::shared()->probe(pid) != ProcessProbe::absent;
}

bool isGradleDaemonRunning(int32_t pid) {
    // A log named "daemon-0.out.log" yields pid 0, which names no single process, so it is taken
    // as running.
    if (pid < 1) return true;
    if (!isProcessRunning(pid)) return false;
    const auto executable = ProcessWorkingDirectories::executablePath(pid);
    if (!executable) return true;
    // The system reuses pids, so a live process whose executable is known counts as a daemon only
    // when that is named java.
    return lastComponent(*executable) == "java";
}

bool gradleLeftoverRefusesDeletion(const fs::path& url, const std::string& home, Date now, const IsRunning& isRunning) {
    const std::string path = standardizedPath(url);
    const auto kind = gradleLeftover(path, home);
    if (!kind) return false;
    const fs::path gradle = home + "/.gradle";
    const fs::path daemon = gradle / "daemon";
    if (*kind == GradleLeftover::daemonVersionFolder) {
        // With a link at one of these levels the folder checked could lie somewhere else, so all
        // three have to be real folders.
        if (!isRealFolder(gradle) || !isRealFolder(daemon) || !isRealFolder(path)) return true;
        return hasRunningDaemon(path, isRunning);
    }
    return tmpFolderRefuses(gradle, daemon, path, now, isRunning);
}

}  // namespace vantorel::DeletionSafetyPolicy
