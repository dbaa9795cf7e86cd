/*
 * Finds out which process sent a bus signal and whether it is acceptable. `senderCredentials` asks
 * the bus for user and process, and `senderRuns` checks them against this user and an executable's
 * path.
 */
#include "Services/RemovedApps/State/WatchBusPeers.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

#include "Services/RemovedApps/RemovedAppWatchPolicy.h"

namespace vantorel::WatchBusPeers {

std::optional<std::string> executableOfProcess(std::uint32_t pid) {
    char buffer[4096];
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // `readlink` cuts a long path short without an error, so a result that fills the buffer is
    // refused. It adds no terminator either, hence the explicit length.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<BusSenderIdentity> senderCredentials(const QDBusConnection& bus, const std::string& uniqueName) {
    if (!bus.isConnected()) return std::nullopt;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionCredentials"));
    call << QString::fromStdString(uniqueName);
    // Blocks the calling thread for up to 1000 ms.
    const auto reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const auto credentials = qdbus_cast<QVariantMap>(reply.arguments().first());
    const auto number = [&](const char* key) -> std::optional<std::uint32_t> {
        auto value = credentials.value(QLatin1String(key));
        // A value may come wrapped in a D-Bus variant, so it is unwrapped before its type is
        // tested. A missing key gives an invalid value, which that test refuses.
        if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        if (value.typeId() != QMetaType::UInt) return std::nullopt;
        return value.toUInt();
    };
    const auto uid = number("UnixUserID");
    const auto pid = number("ProcessID");
    if (!uid || !pid) return std::nullopt;
    return BusSenderIdentity{*uid, *pid};
}

bool senderRuns(const BusSenderIdentity& sender, const std::string& executable) {
    if (sender.uid != ::getuid()) return false;
    const auto senderExecutable = executableOfProcess(sender.pid);
    // An unreadable link counts as no match.
    return senderExecutable && *senderExecutable == RemovedAppWatchPolicy::resolvedPath(executable);
}

}  // namespace vantorel::WatchBusPeers
