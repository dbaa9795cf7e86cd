#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Services/OpenFiles/LaunchAgentStopper.h"

// Before the folders of script-installed tools go to the Trash, their
// background jobs are stopped and no process may hold a file open in them;
// otherwise the removal is refused with a sentence for the user, and the
// jobs this check stopped are started again. Blocks (launchctl, lsof and
// short waits): call it off the main thread.
namespace vantorel::CommandLineToolRemovalSafeguard {

// What the check reaches out to; tests replace any of them.
struct Collaborators {
    std::function<LaunchAgentStopper::Outcome(const std::string& label)> stop;
    // True when the job was loaded again.
    std::function<bool(const std::filesystem::path& plist)> start;
    // One listing of the user's open files; none when it could not be taken.
    std::function<std::optional<std::string>()> listing;
    std::function<void(std::chrono::milliseconds)> sleep;

    // launchctl in the user's session, lsof, and a real pause.
    static Collaborators live(std::uint32_t uid);
};

// Stopped programs get this many pauses to let go of their files.
inline constexpr int holderRechecks = 8;
inline constexpr std::chrono::milliseconds holderRecheckPause{250};

// What the check found: a refusal to show (the jobs it stopped are then
// running again), or none and the jobs it stopped, which stay stopped while
// their programs go; the caller starts again those of a tool that stays.
struct Check {
    std::optional<std::string> refusal;
    std::vector<LaunchAgentJob> stoppedJobs;
};
Check check(const std::vector<LaunchAgentJob>& jobs, const std::vector<std::filesystem::path>& folders,
            const Collaborators& collaborators);

// The refusal of `check` alone.
std::optional<std::string> refusal(const std::vector<LaunchAgentJob>& jobs,
                                   const std::vector<std::filesystem::path>& folders,
                                   const Collaborators& collaborators);

// The refusal when no listing of open files could be taken.
std::string uncheckedRefusal();

// Starts the jobs again and appends to the message whether that worked.
std::string restartingJobs(const std::vector<LaunchAgentJob>& jobs, const std::string& message,
                           const Collaborators& collaborators);

}  // namespace vantorel::CommandLineToolRemovalSafeguard
