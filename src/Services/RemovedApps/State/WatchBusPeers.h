#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>

#include "Services/RemovedApps/State/BusSenderGate.h"

// Who sent a watch signal. Any process on the session bus can send one, so
// the application and the agent act only on senders they can vouch for: a
// process of this user, and where a signal's effect depends on who sent it,
// a process running a given executable.
namespace vantorel::WatchBusPeers {

// The executable a process runs, as /proc names it (links resolved); none
// when it cannot be read.
std::optional<std::string> executableOfProcess(std::uint32_t pid);

// The user and process behind a unique name, in one round trip with a
// short limit: the caller waits, so it asks through a `BusSenderGate`.
std::optional<BusSenderIdentity> senderCredentials(const QDBusConnection& bus, const std::string& uniqueName);

// The sender, as the gate names it, runs as this user and its executable,
// resolved, is `executable` resolved.
bool senderRuns(const BusSenderIdentity& sender, const std::string& executable);

}  // namespace vantorel::WatchBusPeers
