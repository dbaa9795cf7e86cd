#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace vantorel::theme {

// What the desktop says about appearance. The application reads it through
// the freedesktop settings portal; tests give their own answers.
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;

    // True for a dark preference, false for light, none when the desktop has
    // no preference or cannot be asked.
    virtual std::optional<bool> prefersDark() = 0;
    // Whether the desktop animates its interface; none when it does not say.
    virtual std::optional<bool> animationsEnabled() = 0;
    // Called on the main thread after the desktop changed either setting.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, 0 (no
// preference) and anything unreadable give none. Accepts the value wrapped in
// D-Bus variants, as the portal's Read answers it.
std::optional<bool> prefersDarkFromPortal(const QVariant& value);
// A Boolean setting, unwrapped from its D-Bus variants; none when it is not one.
std::optional<bool> booleanFromPortal(const QVariant& value);

// org.freedesktop.portal.Settings on the session bus. Both settings are
// asked for once, without waiting, when it is made, and kept up to date from
// the portal's change signal: until the first answer arrives (or when the
// portal is missing or hung) they read as none, so the first frame never
// waits for the desktop. An answer that arrives later counts as a change.
class PortalDesktopSettings final : public QObject, public DesktopSettings {
    Q_OBJECT
public:
    explicit PortalDesktopSettings(QObject* parent = nullptr);
    // On another bus than the session's; tests use a private one.
    explicit PortalDesktopSettings(QDBusConnection bus, QObject* parent = nullptr);

    std::optional<bool> prefersDark() override;
    std::optional<bool> animationsEnabled() override;
    void setChangeHandler(std::function<void()> handler) override;

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void readLater(const QString& nameSpace, const QString& key);
    // True when the setting is one of the two kept here.
    bool store(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    std::optional<bool> prefersDark_;
    std::optional<bool> animationsEnabled_;
    std::function<void()> handler_;
};

}  // namespace vantorel::theme
