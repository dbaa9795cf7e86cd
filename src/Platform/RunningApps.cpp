/*
 * Answers which processes run and from which application bundle, by walking the numbered folders
 * of /proc. Each process is reduced to its executable's path, the innermost ".app" folder is cut
 * from that path, and the bundle identifier is looked up from there. The queries by identifier or
 * bundle path are filters over a fresh process list, so nothing is cached between calls. The
 * shared instance and the quit request are the only global state, both guarded by one
 * reader-writer lock.
 */
#include "Platform/RunningApps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>

#include "Platform/AppBundles.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

std::shared_mutex sharedLock;
std::shared_ptr<const RunningApps> sharedApps;
RunningApps::QuitRequest quitRequest;

std::optional<int32_t> parsePid(const std::string& name) {
    int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Entries such as "self" fail to parse, "12a" stops before its end, and a number too large for
    // 32 bits reports an error, so only whole positive numbers pass.
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// The kernel marks the executable of a replaced binary " (deleted)"; the
// path without the mark is still the one the process was started from.
std::string withoutDeletedMark(std::string path) {
    static constexpr std::string_view mark = " (deleted)";
    if (path.ends_with(mark)) path.resize(path.size() - mark.size());
    return path;
}

std::string lexicallyNormal(const std::string& path) {
    auto normal = fs::path(path).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace

bool RunningApps::isAppRunning(const std::string& bundleID) const {
    for (const auto& process : processes())
        if (process.bundleIdentifier && *process.bundleIdentifier == bundleID) return true;
    return false;
}

std::vector<int32_t> RunningApps::copiesRunningFrom(const std::string& bundlePath) const {
    std::vector<int32_t> copies;
    // An empty path would otherwise become "/" below and match every absolute executable path.
    if (bundlePath.empty()) return copies;
    // The closing slash keeps "/Apps/A.app" from matching "/Apps/A.app2/run".
    const std::string inside = bundlePath.back() == '/' ? bundlePath : bundlePath + "/";
    for (const auto& process : processes()) {
        if (!process.executablePath || !process.executablePath->starts_with(inside)) continue;
        if (probe(process.pid) == ProcessProbe::exists) copies.push_back(process.pid);
    }
    return copies;
}

bool RunningApps::requestQuit(int32_t pid) const {
    // The request is copied under the lock and called after its release, so a slow quit holds up
    // nobody and the callback may itself install another request.
    QuitRequest request;
    {
        std::shared_lock lock(sharedLock);
        request = quitRequest;
    }
    return request && pid > 0 && request(pid);
}

void RunningApps::setQuitRequest(QuitRequest request) {
    std::unique_lock lock(sharedLock);
    quitRequest = std::move(request);
}

std::shared_ptr<const RunningApps> RunningApps::shared() {
    {
        std::shared_lock lock(sharedLock);
        if (sharedApps) return sharedApps;
    }
    std::unique_lock lock(sharedLock);
    // Another thread may have filled the pointer between the two locks, so it is tested again
    // before an instance is made.
    if (!sharedApps) sharedApps = std::make_shared<ProcRunningApps>();
    return sharedApps;
}

void RunningApps::setShared(std::shared_ptr<const RunningApps> apps) {
    std::unique_lock lock(sharedLock);
    sharedApps = std::move(apps);
}

// Each longer match overwrites the last: "/A.app/Contents/B.app/run" gives first "/A.app", then
// "/A.app/Contents/B.app". A final component ending in ".app" counts too.
std::optional<std::string> enclosingAppBundle(const std::string& path) {
    std::optional<std::string> innermost;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start && std::string_view(path).substr(start, end - start).ends_with(".app"))
            innermost = path.substr(0, end);
        start = end + 1;
    }
    return innermost;
}

std::vector<RunningProcess> ProcRunningApps::processes() const {
    std::vector<RunningProcess> result;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const auto pid = parsePid(it->path().filename().string());
        if (!pid) continue;
        auto executable = executablePath(*pid);
        // The process may have ended since its folder was listed, or its link may be unreadable;
        // either way it is left out.
        if (!executable) continue;
        RunningProcess process{*pid, executable, enclosingAppBundle(*executable), std::nullopt};
        if (process.bundlePath) process.bundleIdentifier = AppBundles::bundleIdentifier(*process.bundlePath);
        result.push_back(std::move(process));
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return result;
}

std::optional<std::string> ProcRunningApps::executablePath(int32_t pid) const {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || target.empty()) return std::nullopt;
    return lexicallyNormal(withoutDeletedMark(target.string()));
}

ProcessProbe ProcRunningApps::probe(int32_t pid) const {
    if (pid <= 0) return ProcessProbe::absent;  // 0 and negatives name process groups, not one process
    if (::kill(pid, 0) == 0) return ProcessProbe::exists;
    return errno == EPERM ? ProcessProbe::notPermitted : ProcessProbe::absent;
}

}  // namespace vantorel
