/*
 * Turns what is known about the watch agent into one health value, and that value into the texts a
 * screen shows. derive picks the health from the switch, the registration status, the last
 * registration's outcome and the agent's answer. The other functions map a health to its warning
 * and button title. They keep no state apart from the cached problem title.
 */
#include "Services/RemovedApps/Monitor/WatcherHealth.h"

#include "Utilities/Localization.h"

namespace vantorel::WatcherHealthTexts {

// Holds for exactly the states that have a short message and a fix title below, so a new problem
// state must be added in all three places.
bool needsAttention(WatcherHealth health) {
    return health == WatcherHealth::needsApproval || health == WatcherHealth::notRunning ||
           health == WatcherHealth::failedToStart;
}

std::string problemTitle() {
    // Localized on the first call and kept for the life of the process.
    static const std::string title = localized("Deleted-app reviews paused");
    return title;
}

std::optional<std::string> shortMessage(WatcherHealth health) {
    switch (health) {
    case WatcherHealth::needsApproval:
        return localized("macOS is blocking Brisklet's background watcher, so deleted apps go unnoticed.");
    case WatcherHealth::notRunning:
        return localized("The background watcher isn't running, so deleted apps go unnoticed.");
    case WatcherHealth::failedToStart:
        return localized("The background watcher couldn't start, so deleted apps go unnoticed.");
    default:
        return std::nullopt;
    }
}

std::optional<std::string> fixTitle(WatcherHealth health) {
    switch (health) {
    case WatcherHealth::needsApproval:
        return localized("Open System Settings");
    case WatcherHealth::notRunning:
        return localized("Restart Watcher");
    case WatcherHealth::failedToStart:
        return localized("Try Again");
    default:
        return std::nullopt;
    }
}

WatcherHealth derive(bool isEnabled, WatchAgentStatus status, bool registrationFailed,
                     std::optional<bool> agentAnswered) {
    if (!isEnabled) return WatcherHealth::off;
    // An answer outweighs the status: with requiresApproval and an answer of true the result is
    // running, while the same status with false or no answer gives needsApproval. An empty
    // optional does not equal true.
    if (agentAnswered == true) return WatcherHealth::running;
    if (status == WatchAgentStatus::requiresApproval) return WatcherHealth::needsApproval;
    if (registrationFailed || status == WatchAgentStatus::notRegistered || status == WatchAgentStatus::notFound)
        return WatcherHealth::failedToStart;
    // Empty means no verdict yet, false means the agent did not answer. Only the latter reaches
    // notRunning.
    if (!agentAnswered) return WatcherHealth::checking;
    return WatcherHealth::notRunning;
}

}  // namespace vantorel::WatcherHealthTexts
