/*
 * Lists the numbered folders of a proc tree that belong to one user, and finds a name for the
 * process behind each. The list is a snapshot: a process may end at any moment, so later reads of
 * its folder can fail and then give none.
 */
#include "Platform/ProcessTable.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sys/stat.h>

#include "Platform/RunningApps.h"

namespace vantorel::ProcessTable {
namespace {

namespace fs = std::filesystem;

std::optional<std::int32_t> processNumber(const std::string& name) {
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a positive number: "12ab" stops at its third character and is
    // refused.
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

std::optional<std::vector<Entry>> ownedBy(const fs::path& proc, uid_t user) {
    std::error_code error;
    fs::directory_iterator folders(proc, error);
    if (error) return std::nullopt;
    std::vector<Entry> entries;
    for (fs::directory_iterator end; folders != end; folders.increment(error)) {
        // An error after the table was opened keeps the entries found so far.
        if (error) break;
        const auto pid = processNumber(folders->path().filename().string());
        if (!pid) continue;
        struct stat info {};
        // A process that ended since the listing fails the stat and is left out.
        if (::stat(folders->path().c_str(), &info) != 0 || info.st_uid != user) continue;
        entries.push_back({*pid, folders->path()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.pid < b.pid; });
    return entries;
}

std::optional<std::string> bundlePath(const Entry& process) {
    std::error_code error;
    const auto executable = fs::read_symlink(process.folder / "exe", error);
    // The kernel may refuse to show the link; displayName() then falls back to the command name.
    if (error) return std::nullopt;
    return enclosingAppBundle(executable.string());
}

std::optional<std::string> displayName(const Entry& process) {
    // "/Applications/Foo.app" gives "Foo".
    if (const auto bundle = bundlePath(process)) return fs::path(*bundle).stem().string();
    std::ifstream file(process.folder / "comm", std::ios::binary);
    if (!file) return std::nullopt;
    std::string command;
    std::getline(file, command);
    if (command.empty()) return std::nullopt;
    return command;
}

}  // namespace vantorel::ProcessTable
