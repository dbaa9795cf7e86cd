#pragma once

// A desktop of the test's own for the application's tray: an X server, and
// a panel host on a private session bus that the tray icon registers with.
// The tray panel is then driven as a person drives it: a click on the icon,
// clicks on the panel's rows.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "EndToEndSupport.h"
#include "ServedBusObjects.h"
#include "support/PrivateSessionBus.h"

namespace vantorel::e2e {

// A panel host's side of the desktop: the status-notifier watcher, which
// records the items that register, and the notification service, which
// counts notices.
class FakeTrayDesktop {
public:
    explicit FakeTrayDesktop(fixtures::PrivateSessionBus& bus)
        : served_(bus, {{QStringLiteral("tray-watcher"), QStringLiteral("/StatusNotifierWatcher"),
                         QStringLiteral("org.kde.StatusNotifierWatcher"),
                         [this](const QDBusMessage& call) { return watcher(call); }},
                        {QStringLiteral("tray-notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                         QStringLiteral("org.freedesktop.Notifications"),
                         [this](const QDBusMessage& call) { return notifications(call); }}}) {}

    bool isRegistered() const { return served_.isRegistered(); }
    int notices() const { return notices_; }
    QStringList items() const {
        std::lock_guard guard(lock_);
        return items_;
    }

private:
    QVariantList watcher(const QDBusMessage& call) {
        if (call.member() == QLatin1String("RegisterStatusNotifierItem") && !call.arguments().isEmpty()) {
            std::lock_guard guard(lock_);
            items_ << call.arguments().first().toString();
            return {};
        }
        if (call.member() == QLatin1String("Get")) return {QVariant::fromValue(QDBusVariant(true))};
        if (call.member() == QLatin1String("Introspect"))
            return {
                QStringLiteral("<node><interface name=\"org.kde.StatusNotifierWatcher\">"
                               "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
                               "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                               "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                               "</interface></node>")};
        return {};
    }
    QVariantList notifications(const QDBusMessage& call) {
        if (call.member() == QLatin1String("Notify")) return {static_cast<uint>(++notices_)};
        return notificationServerBasics(call);
    }

    std::atomic<int> notices_ = 0;
    mutable std::mutex lock_;
    QStringList items_;
    // Last: it answers from its thread until it is gone, reading the above.
    ServedBusObjects served_;
};

// An X server of the test's own; the application's tray needs a real
// platform, which the offscreen one is not.
class PrivateDisplay {
public:
    PrivateDisplay() {
        server_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(10'000)) return;
        AppDriver::waitFor([&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; },
                           std::chrono::seconds(20));
        const auto number = server_.readLine().trimmed();
        if (!number.isEmpty()) display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5'000)) server_.kill();
    }
    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// The whole desktop a tray case needs, made at once.
struct TraySession {
    fixtures::PrivateSessionBus bus;
    PrivateDisplay display;
    std::optional<FakeTrayDesktop> desktop;

    TraySession() {
        if (bus.isRunning()) desktop.emplace(bus);
    }
    // What this machine lacks for it; empty when nothing.
    std::string missing() const {
        if (!bus.isRunning()) return "no D-Bus daemon on this machine";
        if (display.display().isEmpty()) return "no X server (Xvfb) on this machine";
        return {};
    }
    // The application's environment on this desktop: its bus, the X
    // server, no Wayland.
    void putOn(QProcessEnvironment& environment) const {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.display());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
};

// The tray panel of a running application: clicks on its icon as the panel
// host sends them, and the panel window's items read and clicked by name.
class TrayPanel {
public:
    TrayPanel(AppDriver& app, TraySession& session) : app_(app), bus_(session.bus), desktop_(*session.desktop) {}

    QJsonObject request(QJsonObject message) {
        message.insert(QStringLiteral("window"), QStringLiteral("menuBarPanel"));
        return app_.request(message).value_or(QJsonObject{});
    }
    QString text(const QString& name) {
        return request({{"op", "find"}, {"name", name}}).value(QStringLiteral("text")).toString();
    }
    bool shows(const QString& name) {
        const auto found = request({{"op", "find"}, {"name", name}});
        return found.value(QStringLiteral("found")).toBool() && found.value(QStringLiteral("visible")).toBool();
    }
    bool enabled(const QString& name) {
        return request({{"op", "find"}, {"name", name}}).value(QStringLiteral("enabled")).toBool();
    }
    bool click(const QString& name) {
        return request({{"op", "click"}, {"name", name}}).value(QStringLiteral("ok")).toBool();
    }
    bool screenshot(const QString& file) {
        return request({{"op", "screenshot"},
                        {"path", QString::fromStdString((app_.screenshots() / file.toStdString()).string())}})
            .value(QStringLiteral("ok"))
            .toBool();
    }
    // What a panel host sends on a click on the icon.
    bool activateIcon() {
        if (desktop_.items().isEmpty()) return false;
        auto caller = bus_.connect(QStringLiteral("panel-host"));
        auto call =
            QDBusMessage::createMethodCall(desktop_.items().front(), QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        call << 640 << 10;
        return caller.call(call, QDBus::Block, 10'000).type() == QDBusMessage::ReplyMessage;
    }
    // Opens the panel with a click on the icon. On a heavily loaded machine
    // the panel can lose the activation it asked for as it opens, and
    // closes; a second click is what a person would do.
    bool open() {
        if (!activateIcon()) return false;
        if (AppDriver::waitFor([&] { return shows(QStringLiteral("menuBar.status")); }, std::chrono::seconds(20)))
            return true;
        std::fprintf(stderr, "the panel was not open after the first click; clicking again\n");
        return activateIcon() &&
               AppDriver::waitFor([&] { return shows(QStringLiteral("menuBar.status")); }, std::chrono::seconds(20));
    }

private:
    AppDriver& app_;
    fixtures::PrivateSessionBus& bus_;
    FakeTrayDesktop& desktop_;
};

}  // namespace vantorel::e2e
