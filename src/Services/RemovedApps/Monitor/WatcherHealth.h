#pragma once

#include <optional>
#include <string>

#include "Services/RemovedApps/WatchAgentService.h"

namespace vantorel {

// The background watcher's health as the user is told it.
enum class WatcherHealth { off, checking, running, needsApproval, notRunning, failedToStart };

namespace WatcherHealthTexts {

bool needsAttention(WatcherHealth health);
std::string problemTitle();
std::optional<std::string> shortMessage(WatcherHealth health);
std::optional<std::string> fixTitle(WatcherHealth health);

// The first rule that holds decides: off, then a pong, then pending
// approval, then a failed or missing registration, then not yet known.
WatcherHealth derive(bool isEnabled, WatchAgentStatus status, bool registrationFailed,
                     std::optional<bool> agentAnswered);

}  // namespace WatcherHealthTexts

}  // namespace vantorel
