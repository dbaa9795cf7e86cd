/*
 * Runs launchctl to unload or load a user's launch agent and turns the process result into an
 * answer for the caller. Both operations build an argument list and hand it to the given runner,
 * so another runner can take the place of the real process. stop sorts the result into stopped,
 * not loaded or failed with a text, while start reduces it to true or false.
 */
#include "Services/OpenFiles/LaunchAgentStopper.h"

#include <algorithm>
#include <unistd.h>

#include "Platform/ToolPaths.h"
#include "Utilities/Localization.h"

namespace vantorel::LaunchAgentStopper {
namespace {

constexpr double launchctlTimeout = 15;

// Cuts whitespace from both ends: for "  a b\n" first is 2 and the last kept index is 4, so 3
// characters remain. Inner spaces stay.
std::string trimmed(const std::string& text) {
    constexpr const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    // Empty or all-blank text ends here, because npos must not enter the length arithmetic below.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::optional<ProcessRunner::Output> liveRunner(const std::string& executable,
                                                const std::vector<std::string>& arguments) {
    return ProcessRunner::run(executable, arguments, launchctlTimeout);
}

Outcome stop(const std::string& label, std::uint32_t uid, const Runner& runner) {
    // With uid 501 and label "x" the target is "gui/501/x".
    const auto output = runner(ToolPaths::path("launchctl"), {"bootout", "gui/" + std::to_string(uid) + "/" + label});
    if (!output) {
        // Without launchd (no launchctl at all) no job of the user can be
        // loaded; the open-file check still decides whether files are in use.
        if (::access(ToolPaths::path("launchctl").c_str(), X_OK) != 0) return Outcome::notLoaded();
        return Outcome::failed(localized("Brisklet couldn't run launchctl."));
    }
    // The exit status counts only for a run that finished; a timed-out one falls through to the
    // failure below.
    if (!output->timedOut) {
        if (output->status == 0) return Outcome::stopped();
        if (std::ranges::find(notLoadedStatuses, output->status) != std::end(notLoadedStatuses))
            return Outcome::notLoaded();
    }
    // launchctl's own words are preferred; blank error output gets the general text, so a failure
    // from here does not carry an empty message.
    auto message = trimmed(output->stderrText());
    return Outcome::failed(message.empty() ? localized("launchctl stopped with an error.") : std::move(message));
}

bool start(const std::filesystem::path& plist, std::uint32_t uid, const Runner& runner) {
    const auto output =
        runner(ToolPaths::path("launchctl"), {"bootstrap", "gui/" + std::to_string(uid), plist.string()});
    return output && output->succeeded();
}

}  // namespace vantorel::LaunchAgentStopper
