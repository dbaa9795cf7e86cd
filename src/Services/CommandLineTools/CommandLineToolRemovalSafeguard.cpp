/*
 * Clears the way for a removal in two steps: it stops the background jobs, then looks for
 * processes that still hold files in the folders. The order matters, since a running job could
 * itself be such a holder. Each refusal in the check passes through restartingJobs, so the jobs
 * stopped so far are started again before the message is returned. Everything outside the process
 * is reached through the collaborators.
 */
#include "Services/CommandLineTools/CommandLineToolRemovalSafeguard.h"

#include <set>
#include <thread>

#include "Services/OpenFiles/OpenFileCheck.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::CommandLineToolRemovalSafeguard {
namespace {

namespace fs = std::filesystem;

// The holders of files in the folders; none when no listing could be
// taken or read, which never counts as "not in use".
std::optional<std::vector<OpenFileCheck::Holder>> holders(const std::set<std::string>& spellings,
                                                          const Collaborators& collaborators) {
    const auto listing = collaborators.listing();
    if (!listing) return std::nullopt;
    return OpenFileCheck::holders(*listing, spellings);
}

std::string holdersRefusal(const std::vector<OpenFileCheck::Holder>& found) {
    // At most three holders are named. The singular or plural sentence goes by the full count, so
    // five holders give three names and "They are". The caller passes a list that is not empty.
    constexpr std::size_t named = 3;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < found.size() && i < named; ++i)
        names.push_back(found[i].command + " (" + std::to_string(found[i].pid) + ")");
    const auto list = formatList(names);
    return found.size() == 1
               ? formatLocalized("Quit %@ first. It is using files Brisklet is about to remove.", {list})
               : formatLocalized("Quit %@ first. They are using files Brisklet is about to remove.", {list});
}

}  // namespace

Collaborators Collaborators::live(std::uint32_t uid) {
    // The user id is captured by value because the stored functions are called after this one has
    // returned.
    return {
        .stop = [uid](const std::string& label) { return LaunchAgentStopper::stop(label, uid); },
        .start = [uid](const fs::path& plist) { return LaunchAgentStopper::start(plist, uid); },
        .listing = [] { return OpenFileCheck::liveListing(); },
        .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}

std::optional<std::string> refusal(const std::vector<LaunchAgentJob>& jobs, const std::vector<fs::path>& folders,
                                   const Collaborators& collaborators) {
    return check(jobs, folders, collaborators).refusal;
}

Check check(const std::vector<LaunchAgentJob>& jobs, const std::vector<fs::path>& folders,
            const Collaborators& collaborators) {
    // Holds only jobs this call really stopped. A job with any outcome other than stopped or
    // failed is passed over and is not started later.
    std::vector<LaunchAgentJob> stopped;
    for (const auto& job : jobs) {
        const auto outcome = collaborators.stop(job.label);
        if (outcome.kind == LaunchAgentStopper::Outcome::Kind::stopped) {
            stopped.push_back(job);
        } else if (outcome.kind == LaunchAgentStopper::Outcome::Kind::failed) {
            // The first failure ends the check before any listing is taken. The failing job is not
            // in the list, so only the ones stopped before it are started again.
            return {restartingJobs(stopped,
                                   formatLocalized("Brisklet couldn't stop the background job %@: %@",
                                                   {job.label, outcome.message}),
                                   collaborators),
                    {}};
        }
    }

    // A set, so a spelling that two folders share is looked up once.
    std::set<std::string> spellings;
    for (const auto& folder : folders)
        for (auto& spelling : OpenFileCheck::spellings(folder)) spellings.insert(std::move(spelling));
    auto found = holders(spellings, collaborators);
    // A program that was just stopped may need a moment to let go.
    for (int pause = 0; !stopped.empty() && found && !found->empty() && pause < holderRechecks; ++pause) {
        // Eight pauses of 250 ms add up to two seconds of waiting at most. With no job stopped
        // there is nothing to wait for, so the first listing decides; a listing that fails also
        // ends the loop.
        collaborators.sleep(holderRecheckPause);
        found = holders(spellings, collaborators);
    }

    // This test must come before the next one, which dereferences the result.
    if (!found) return {restartingJobs(stopped, uncheckedRefusal(), collaborators), {}};
    if (!found->empty()) return {restartingJobs(stopped, holdersRefusal(*found), collaborators), {}};
    return {std::nullopt, std::move(stopped)};
}

std::string uncheckedRefusal() {
    return localized(
        "Brisklet couldn't check whether these tools are in use, so it left them alone. Try again in a moment.");
}

std::string restartingJobs(const std::vector<LaunchAgentJob>& jobs, const std::string& message,
                           const Collaborators& collaborators) {
    if (jobs.empty()) return message;
    std::vector<std::string> failed;
    // A job that won't start doesn't end the loop: the others still get their turn, and the
    // message names all that failed.
    for (const auto& job : jobs)
        if (!collaborators.start(job.plist)) failed.push_back(job.label);
    if (failed.empty()) return message + " " + localized("Brisklet started the background jobs it had stopped again.");
    const auto labels = formatList(failed);
    return message + " " +
           (failed.size() == 1
                ? formatLocalized("Brisklet couldn't start %@ again. It starts again when you next log in.", {labels})
                : formatLocalized("Brisklet couldn't start %@ again. They start again when you next log in.",
                                  {labels}));
}

}  // namespace vantorel::CommandLineToolRemovalSafeguard
