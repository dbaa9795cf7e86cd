#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/ProcessRunner.h"

namespace vantorel {

// Starts an executable with arguments and a time-out (no shell); none when
// it could not be started.
using ToolLaunch = std::function<std::optional<ProcessRunner::Output>(
    const std::string& executable, const std::vector<std::string>& arguments, double timeout)>;

// Whether a developer directory (Xcode or the command-line tools) is
// selected, from `xcode-select -p`.
namespace DeveloperDirectory {

struct Lookup {
    enum class Kind { found, missing, unanswered };
    Kind kind = Kind::unanswered;
    std::string path;  // for `found`: the trimmed path the tool printed

    bool operator==(const Lookup&) const = default;
};

// One run of `xcode-select -p` (10 s): `unanswered` when it could not start or
// ran over, `missing` for a non-zero status, no path or no such folder.
Lookup resolve(const ToolLaunch& launch, const std::function<bool(const std::string&)>& isDirectory);

// The active developer directory, or none. A `found` or `missing` answer is
// kept for the process; a found folder is tested again on every call.
std::optional<std::string> active();

}  // namespace DeveloperDirectory

// The one way the simulator tool is run: through `xcrun simctl` while a
// developer directory is selected, else the simulator framework's own
// `simctl`; a command that `xcrun` itself refuses is retried directly.
namespace Simctl {

enum class Launcher { xcrun, direct };

// Runs simctl with the arguments (each passed as one argument). Blocks the
// calling thread; none when there is no way to start simctl.
std::optional<ProcessRunner::Output> run(const std::vector<std::string>& arguments, double timeout);

// The same on a thread of its own, so the caller can wait for it when it
// needs the answer.
std::future<std::optional<ProcessRunner::Output>> runAsync(std::vector<std::string> arguments, double timeout);

// The body of `run` with its collaborators passed in.
std::optional<ProcessRunner::Output> dispatch(const std::vector<std::string>& arguments, double timeout,
                                              std::optional<Launcher> launcher, const ToolLaunch& launch,
                                              const std::function<bool(const std::string&)>& isExecutable);

// The launcher to use now; decided once per process, then kept while usable.
std::optional<Launcher> launcher();
std::optional<Launcher> resolveLauncher(const std::function<bool()>& developerDirectoryExists, const ToolLaunch& launch,
                                        const std::function<bool(const std::string&)>& isExecutable);
std::optional<Launcher> stillUsable(std::optional<Launcher> cached,
                                    const std::function<bool()>& developerDirectoryExists,
                                    const std::function<bool(const std::string&)>& isExecutable);

// Whether an `xcrun` run failed because xcrun itself refused.
bool xcrunRefused(const ProcessRunner::Output& output);
// Whether a lower-cased tool text speaks of the unaccepted Xcode licence.
bool mentionsXcodeLicense(std::string_view lowered);

// Whether any simulator data exists: the home folder's
// "Library/Developer/CoreSimulator", then each system folder, in order.
// Without one, nothing asks the simulator tool anything.
bool coreSimulatorPresent(const std::filesystem::path& home, const std::vector<std::filesystem::path>& systemFolders);
// The machine's simulator framework and its data folder.
std::vector<std::filesystem::path> systemSimulatorFolders();

// The simulator framework's simctl, below the machine's Library folder.
std::filesystem::path directExecutable();

// Forgets the kept launcher and developer directory; for tests that replace
// the tools.
void forgetCachedAnswers();

}  // namespace Simctl
}  // namespace vantorel
