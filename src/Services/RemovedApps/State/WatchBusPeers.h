#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>

// Who sent a watch signal. Any process on the session bus can send one, so
// the application and the agent act only on senders they can vouch for: a
// process of this user, and where a signal's effect depends on who sent it,
// a process running a given executable.
namespace vantorel::WatchBusPeers {

// The executable a process runs, as /proc names it (links resolved); none
// when it cannot be read.
std::optional<std::string> executableOfProcess(std::uint32_t pid);

// The sender of the message runs as the user of this process.
bool senderIsSameUser(const QDBusConnection& bus, const QDBusMessage& message);

// The sender runs as this user and its executable, resolved, is `executable`
// resolved.
bool senderRuns(const QDBusConnection& bus, const QDBusMessage& message, const std::string& executable);

}  // namespace vantorel::WatchBusPeers
