/*
 * Carries notices to the desktop's notification server over D-Bus and brings its signals back as
 * actionInvoked and closed. A successful post() records which connection accepted the notice under
 * its id; both signal slots check the sender against that record before emitting, and a close
 * signal removes it. Failures come back as nullopt rather than as errors.
 */
#include "Services/Notifications/State/DBusNotificationTransport.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include "Utilities/State/NextEmission.h"

namespace vantorel {

namespace {

// A server that hangs must not hold a notice up for long.
constexpr int callTimeoutMs = 5000;

// The connection and message are taken by value because the coroutine uses them after its caller
// may have moved on. A server silent for 5000 ms yields an error message as the reply, so callers
// must check its type.
QCoro::Task<QDBusMessage> replyTo(QDBusConnection connection, QDBusMessage call) {
    QDBusPendingCallWatcher watcher(connection.asyncCall(call, callTimeoutMs));
    if (!watcher.isFinished()) co_await nextEmission(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QDBusMessage serverCall(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(DBusNotificationTransport::service),
                                          QLatin1String(DBusNotificationTransport::path),
                                          QLatin1String(DBusNotificationTransport::interface), QLatin1String(method));
}

}  // namespace

// Both slots take the whole QDBusMessage, because the sender's name is not among the signal's own
// arguments.
DBusNotificationTransport::DBusNotificationTransport(QDBusConnection connection, QString desktopEntry, QObject* parent)
    : NotificationTransport(parent), connection_(std::move(connection)), desktopEntry_(std::move(desktopEntry)) {
    // Every sender is heard here and checked against the notice's owner,
    // rather than trusting the bus's name matching.
    connection_.connect(QString(), QLatin1String(path), QLatin1String(interface), QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(QDBusMessage)));
    connection_.connect(QString(), QLatin1String(path), QLatin1String(interface), QStringLiteral("NotificationClosed"),
                        this, SLOT(onNotificationClosed(QDBusMessage)));
}

QCoro::Task<std::optional<QStringList>> DBusNotificationTransport::capabilities() {
    if (!connection_.isConnected()) co_return std::nullopt;
    auto asking = replyTo(connection_, serverCall("GetCapabilities"));
    const QDBusMessage reply = co_await std::move(asking);
    // An empty capability list still counts as an answer and is returned as such; nullopt means
    // that no usable reply came.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    co_return reply.arguments().first().toStringList();
}

QCoro::Task<std::optional<uint>> DBusNotificationTransport::post(Notice notice) {
    if (!connection_.isConnected()) co_return std::nullopt;
    QDBusMessage call = serverCall("Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    // The order and types follow the Notify call: the explicit uint(0) asks for a new notice
    // instead of replacing one, and int(-1) leaves the display time to the server.
    call << QStringLiteral("Brisklet") << uint(0) << QString() << notice.title << notice.body << notice.actions << hints
         << int(-1);
    // The transport may be destroyed while the reply is awaited, so owners_ is touched only after
    // checking this pointer.
    QPointer self(this);
    auto posting = replyTo(connection_, call);
    const QDBusMessage reply = co_await std::move(posting);
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    bool ok = false;
    const uint id = reply.arguments().first().toUInt(&ok);
    if (!ok || id == 0) co_return std::nullopt;
    // The reply carries the server's unique bus name. A restarted server gets another name, so its
    // signals no longer match notices posted before.
    self->owners_[id] = reply.service();
    co_return id;
}

// The record stays until the server's close signal arrives, since onNotificationClosed needs it to
// accept that signal and emit closed.
void DBusNotificationTransport::close(uint id) {
    if (!owners_.contains(id)) return;
    QDBusMessage call = serverCall("CloseNotification");
    call << id;
    connection_.asyncCall(call, callTimeoutMs);
}

bool DBusNotificationTransport::isFromOwner(const QDBusMessage& message, uint id) const {
    auto owner = owners_.find(id);
    // An empty name is refused first; otherwise a record without an owner would match a message
    // without a sender.
    return owner != owners_.end() && !owner->second.isEmpty() && owner->second == message.service();
}

void DBusNotificationTransport::onActionInvoked(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2) return;
    const uint id = arguments[0].toUInt();
    if (!isFromOwner(message, id)) return;
    emit actionInvoked(id, arguments[1].toString());
}

void DBusNotificationTransport::onNotificationClosed(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.isEmpty()) return;
    const uint id = arguments[0].toUInt();
    if (!isFromOwner(message, id)) return;
    // Erased before the signal goes out, so listeners already see the notice as closed and a
    // repeated close signal is ignored.
    owners_.erase(id);
    emit closed(id);
}

}  // namespace vantorel
