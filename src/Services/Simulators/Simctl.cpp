/*
 * Finds a way to start simctl and runs commands through it. `run` asks `launcher` which way to use
 * and hands that to `dispatch`, which starts the process and turns to the framework's own binary
 * when xcrun itself refused. `launcher` relies on `DeveloperDirectory::active`, because xcrun is
 * chosen only while a developer directory is selected. Both answers are kept in process-wide
 * variables behind one mutex, held just to copy, store or clear them and never while a tool runs.
 */
#include "Services/Simulators/Simctl.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/ToolPaths.h"
#include "Services/Simulators/SimulatorText.h"
#include "Platform/AsciiCase.h"

namespace vantorel {
namespace {

constexpr double lookupTimeout = 10;

// Has the signature of `ToolLaunch`, so the live runner fits wherever the functions below take a
// launch parameter.
std::optional<ProcessRunner::Output> liveLaunch(const std::string& executable,
                                                const std::vector<std::string>& arguments, double timeout) {
    return ProcessRunner::run(executable, arguments, timeout);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Both tests are needed: `access` with X_OK also succeeds for a searchable folder, so the
// regular-file check keeps folders out.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Guards the three variables below. It is not recursive, and `launcher` reaches `active`, which
// locks it too, so `launcher` must not hold it while deciding.
std::mutex cacheLock;
std::optional<DeveloperDirectory::Lookup> cachedLookup;
// Kept apart from `cachedLauncher` because an empty launcher is also a settled answer: decided,
// and no way to start simctl was found.
bool launcherResolved = false;
std::optional<Simctl::Launcher> cachedLauncher;

}  // namespace

namespace DeveloperDirectory {

Lookup resolve(const ToolLaunch& launch, const std::function<bool(const std::string&)>& isDirectory) {
    const auto output = launch(ToolPaths::path("xcode-select"), {"-p"}, lookupTimeout);
    // Tested before the status, so a run that was cut short is not reported as `missing`, an
    // answer `active` would keep for good.
    if (!output || output->timedOut) return {Lookup::Kind::unanswered, {}};
    if (output->status != 0) return {Lookup::Kind::missing, {}};
    // The tool ends its line with a newline; untrimmed,
    // "/Applications/Xcode.app/Contents/Developer\n" would fail the folder test.
    auto path = std::string(SimulatorText::trimmed(output->stdoutText()));
    if (path.empty() || !isDirectory(path)) return {Lookup::Kind::missing, {}};
    return {Lookup::Kind::found, std::move(path)};
}

std::optional<std::string> active() {
    std::optional<Lookup> lookup;
    {
        std::lock_guard lock(cacheLock);
        lookup = cachedLookup;
    }
    if (!lookup) {
        // Runs unlocked, so other callers are not held up for as long as the time-out. Two threads
        // may both ask the tool; the later one simply overwrites the kept answer.
        lookup = resolve(liveLaunch, isDirectory);
        // A tool that did not answer is asked again next time.
        if (lookup->kind == Lookup::Kind::unanswered) return std::nullopt;
        std::lock_guard lock(cacheLock);
        cachedLookup = lookup;
    }
    // The kept folder can disappear while the process lives. The answer itself stays kept, so the
    // folder counts again once it is back.
    if (lookup->kind != Lookup::Kind::found || !isDirectory(lookup->path)) return std::nullopt;
    return lookup->path;
}

}  // namespace DeveloperDirectory

namespace Simctl {

std::filesystem::path directExecutable() {
    return PlatformRoots::current().library /
           "Developer/PrivateFrameworks/CoreSimulator.framework/Resources/bin/simctl";
}

bool mentionsXcodeLicense(std::string_view lowered) {
    return lowered.find("xcode license") != std::string_view::npos ||
           lowered.find("xcodebuild -license") != std::string_view::npos;
}

// Separates a refusal by xcrun from a failure of simctl run through it. A status of 1 with "xcrun:
// error: ..." on stderr is a refusal; the same status with simctl's own message is not, and the
// command is then not repeated.
bool xcrunRefused(const ProcessRunner::Output& output) {
    if (output.timedOut || output.status == 0) return false;
    const auto text = lowercased(std::string(SimulatorText::trimmed(output.stderrText())));
    return text.starts_with("xcrun: error:") || mentionsXcodeLicense(text);
}

std::optional<Launcher> resolveLauncher(const std::function<bool()>& developerDirectoryExists, const ToolLaunch& launch,
                                        const std::function<bool(const std::string&)>& isExecutable) {
    if (developerDirectoryExists()) {
        // `--find` makes xcrun look the tool up without running it, so a selected directory that
        // lacks simctl falls through to the direct binary.
        const auto found = launch(ToolPaths::path("xcrun"), {"--find", "simctl"}, lookupTimeout);
        if (found && found->succeeded()) return Launcher::xcrun;
    }
    if (isExecutable(directExecutable().string())) return Launcher::direct;
    return std::nullopt;
}

// Re-checks a kept `xcrun` answer only; `direct` and "none" come back as they are. The switch to
// `direct` holds for this call and is not stored, so xcrun is used again when the developer
// directory returns.
std::optional<Launcher> stillUsable(std::optional<Launcher> cached,
                                    const std::function<bool()>& developerDirectoryExists,
                                    const std::function<bool(const std::string&)>& isExecutable) {
    if (cached != Launcher::xcrun || developerDirectoryExists()) return cached;
    if (isExecutable(directExecutable().string())) return Launcher::direct;
    return std::nullopt;
}

std::optional<Launcher> launcher() {
    const auto developerDirectoryExists = [] { return DeveloperDirectory::active().has_value(); };
    bool resolved = false;
    std::optional<Launcher> cached;
    {
        std::lock_guard lock(cacheLock);
        resolved = launcherResolved;
        cached = cachedLauncher;
    }
    // Decided without the lock: deciding runs tools.
    if (resolved) return stillUsable(cached, developerDirectoryExists, isExecutableFile);
    const auto fresh = resolveLauncher(developerDirectoryExists, liveLaunch, isExecutableFile);
    // Locked again only to store. Even an empty result is marked as resolved, so the search is not
    // repeated until `forgetCachedAnswers`.
    std::lock_guard lock(cacheLock);
    launcherResolved = true;
    cachedLauncher = fresh;
    return fresh;
}

std::optional<ProcessRunner::Output> dispatch(const std::vector<std::string>& arguments, double timeout,
                                              std::optional<Launcher> launcher, const ToolLaunch& launch,
                                              const std::function<bool(const std::string&)>& isExecutable) {
    if (!launcher) return std::nullopt;
    const auto direct = directExecutable().string();
    if (*launcher == Launcher::direct) return launch(direct, arguments, timeout);

    std::vector<std::string> throughXcrun{"simctl"};
    throughXcrun.insert(throughXcrun.end(), arguments.begin(), arguments.end());
    auto output = launch(ToolPaths::path("xcrun"), throughXcrun, timeout);
    if (!output) return std::nullopt;
    // Repeating the command is limited to refusals by xcrun, where simctl did not get to run;
    // after a time-out or a simctl failure a second run could carry out the same action twice.
    if (xcrunRefused(*output) && isExecutable(direct)) {
        // When the direct binary cannot be started either, xcrun's output is returned, so the
        // caller still sees the refusal text.
        if (auto retried = launch(direct, arguments, timeout)) return retried;
    }
    return output;
}

std::optional<ProcessRunner::Output> run(const std::vector<std::string>& arguments, double timeout) {
    return dispatch(arguments, timeout, launcher(), liveLaunch, isExecutableFile);
}

std::future<std::optional<ProcessRunner::Output>> runAsync(std::vector<std::string> arguments, double timeout) {
    // The arguments are moved into the task, which may outlive the caller's copies. A future from
    // `std::async` waits in its destructor, so dropping it unread still blocks until the command
    // ends.
    return std::async(std::launch::async,
                      [arguments = std::move(arguments), timeout] { return run(arguments, timeout); });
}

bool coreSimulatorPresent(const std::filesystem::path& home, const std::vector<std::filesystem::path>& systemFolders) {
    // Looks at the entry itself without following links, so a link whose target is gone still
    // counts as simulator data.
    const auto present = [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    };
    if (present(home / "Library/Developer/CoreSimulator")) return true;
    return std::any_of(systemFolders.begin(), systemFolders.end(), present);
}

std::vector<std::filesystem::path> systemSimulatorFolders() {
    const auto& library = PlatformRoots::current().library;
    return {library / "Developer/PrivateFrameworks/CoreSimulator.framework", library / "Developer/CoreSimulator"};
}

void forgetCachedAnswers() {
    // All three are cleared under one lock, so no reader sees a forgotten launcher next to a kept
    // directory answer.
    std::lock_guard lock(cacheLock);
    cachedLookup.reset();
    launcherResolved = false;
    cachedLauncher.reset();
}

}  // namespace Simctl
}  // namespace vantorel
