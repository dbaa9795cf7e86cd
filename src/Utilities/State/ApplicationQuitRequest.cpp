/*
 * Looks through the names on the bus for those owned by a process id and calls the quit action on
 * each in turn until one answers without error.
 */
#include "Utilities/State/ApplicationQuitRequest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantList>
#include <QVariantMap>

namespace vantorel::ApplicationQuitRequest {

QString objectPath(const QString& busName) {
    QString path = QStringLiteral("/") + busName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

bool request(std::int32_t pid, const QDBusConnection& bus, int timeoutMs) {
    if (pid <= 0 || !bus.isConnected() || !bus.interface()) return false;
    const auto names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) return false;
    for (const auto& name : names.value()) {
        // Unique names (":1.42") export no application interface.
        if (name.startsWith(QLatin1Char(':'))) continue;
        const auto owner = bus.interface()->servicePid(name);
        if (!owner.isValid() || static_cast<std::int32_t>(owner.value()) != pid) continue;
        auto call = QDBusMessage::createMethodCall(
            name, objectPath(name), QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
        // ActivateAction takes the action name, its parameters and platform data; the last two are
        // empty here but must be sent to match the signature.
        call << QStringLiteral("quit") << QVariantList{} << QVariantMap{};
        const auto reply = bus.call(call, QDBus::Block, timeoutMs);
        // An error or a time-out moves on to the next name, so the wait can reach `timeoutMs` for
        // each name the process owns.
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    return false;
}

}  // namespace vantorel::ApplicationQuitRequest
