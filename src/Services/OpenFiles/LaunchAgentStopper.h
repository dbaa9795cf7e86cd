#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Utilities/ProcessRunner.h"

namespace vantorel::LaunchAgentStopper {

// What stopping a user launch agent did. `notLoaded` counts as stopped.
struct Outcome {
    enum class Kind { stopped, notLoaded, failed };
    Kind kind = Kind::failed;
    std::string message;  // the text to show, for `failed`

    static Outcome stopped() { return {Kind::stopped, {}}; }
    static Outcome notLoaded() { return {Kind::notLoaded, {}}; }
    static Outcome failed(std::string message) { return {Kind::failed, std::move(message)}; }

    bool operator==(const Outcome&) const = default;
};

// launchctl's exit statuses for a job that is not loaded.
inline constexpr std::int32_t notLoadedStatuses[] = {3, 113};

// Runs an executable with its arguments (no shell); none when it could not start.
using Runner = std::function<std::optional<ProcessRunner::Output>(const std::string& executable,
                                                                  const std::vector<std::string>& arguments)>;

// ProcessRunner with a 15-second limit.
std::optional<ProcessRunner::Output> liveRunner(const std::string& executable,
                                                const std::vector<std::string>& arguments);

// `launchctl bootout gui/<uid>/<label>`. The label goes to the tool as part
// of one argument, never through a shell. Where there is no launchctl at
// all, no job can be loaded: `notLoaded`.
Outcome stop(const std::string& label, std::uint32_t uid, const Runner& runner = liveRunner);

// `launchctl bootstrap gui/<uid> <plist>`; true when the job was loaded again.
bool start(const std::filesystem::path& plist, std::uint32_t uid, const Runner& runner = liveRunner);

}  // namespace vantorel::LaunchAgentStopper
