#include "Services/RemovedApps/State/WatchBusPeers.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include "Services/RemovedApps/RemovedAppWatchPolicy.h"

namespace vantorel::WatchBusPeers {

std::optional<std::string> executableOfProcess(std::uint32_t pid) {
    char buffer[4096];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool senderIsSameUser(const QDBusConnection& bus, const QDBusMessage& message) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<uint> uid = bus.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == ::getuid();
}

bool senderRuns(const QDBusConnection& bus, const QDBusMessage& message, const std::string& executable) {
    if (!senderIsSameUser(bus, message)) return false;
    const QDBusReply<uint> pid = bus.interface()->servicePid(message.service());
    if (!pid.isValid()) return false;
    const auto senderExecutable = executableOfProcess(pid.value());
    return senderExecutable && *senderExecutable == RemovedAppWatchPolicy::resolvedPath(executable);
}

}  // namespace vantorel::WatchBusPeers
