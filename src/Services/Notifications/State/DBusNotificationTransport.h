#pragma once

#include <map>

#include <QDBusConnection>
#include <QDBusMessage>

#include "Services/Notifications/State/NotificationCenter.h"

namespace vantorel {

// The desktop's notification server ("org.freedesktop.Notifications") on a
// bus. Anyone on the session bus can emit the server's signals, so an answer
// counts only when it comes from the very connection that accepted the
// notice, for a notice posted here and not yet closed.
class DBusNotificationTransport final : public NotificationTransport {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";

    explicit DBusNotificationTransport(QDBusConnection connection,
                                       QString desktopEntry = QStringLiteral("local.vantorel.app"),
                                       QObject* parent = nullptr);

    QCoro::Task<std::optional<QStringList>> capabilities() override;
    QCoro::Task<std::optional<uint>> post(Notice notice) override;
    void close(uint id) override;

private slots:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);

private:
    // The unique bus name that accepted each open notice.
    bool isFromOwner(const QDBusMessage& message, uint id) const;

    QDBusConnection connection_;
    QString desktopEntry_;
    std::map<uint, QString> owners_;
};

}  // namespace vantorel
