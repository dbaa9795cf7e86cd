/*
 * Caches two desktop preferences, dark colours and interface animation, read from the settings
 * portal over D-Bus. The constructor subscribes to changes and then sends two asynchronous reads;
 * replies and change signals both pass through store(), which decodes the value into its cached
 * optional, and the change handler runs after that. The getters return the cache without asking
 * the desktop, so a caller learns of a later answer through the handler.
 */
#include "Theme/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace vantorel::theme {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");
constexpr int kReadTimeoutMs = 500;

// Peels off one D-Bus variant per pass, four at most: a 1 wrapped twice takes two passes, and a
// bare value comes back unchanged.
QVariant unwrap(QVariant value) {
    // Read answers a variant holding the variant of the setting.
    for (int depth = 0;
         depth < 4 && value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

std::optional<bool> prefersDarkFromPortal(const QVariant& value) {
    const QVariant plain = unwrap(value);
    // The stored type is checked first because toLongLong() also converts text and Booleans; the
    // string "1" would otherwise count as a dark preference.
    switch (plain.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        break;
    default:
        return std::nullopt;
    }
    const qlonglong scheme = plain.toLongLong();
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

std::optional<bool> booleanFromPortal(const QVariant& value) {
    const QVariant plain = unwrap(value);
    // An exact type match, since toBool() would also turn numbers and strings into an answer.
    if (plain.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return plain.toBool();
}

PortalDesktopSettings::PortalDesktopSettings(QObject* parent)
    : PortalDesktopSettings(QDBusConnection::sessionBus(), parent) {}

PortalDesktopSettings::PortalDesktopSettings(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Without a bus both settings stay none and nothing ever calls the handler.
    if (!bus_.isConnected()) return;
    // From any sender: naming the portal's service would make Qt look up its
    // owner with a blocking call first.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    // The reads go out after the subscription, so a change made in between is still reported.
    readLater(kAppearance, kColorScheme);
    readLater(kGnomeInterface, kEnableAnimations);
}

std::optional<bool> PortalDesktopSettings::prefersDark() {
    return prefersDark_;
}

std::optional<bool> PortalDesktopSettings::animationsEnabled() {
    return animationsEnabled_;
}

void PortalDesktopSettings::setChangeHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void PortalDesktopSettings::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The value is stored before the handler runs, so the getters already give the new answer
    // inside it. Signals about other settings stop at store().
    if (store(nameSpace, key, QVariant::fromValue(value)) && handler_) handler_();
}

void PortalDesktopSettings::readLater(const QString& nameSpace, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* done) {
        // Scheduled before the early return below, so a failed read releases its watcher too.
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // An error, a timeout included, leaves the cached value as it was and does not call the
        // handler.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        if (store(nameSpace, key, reply.arguments().first()) && handler_) handler_();
    });
}

bool PortalDesktopSettings::store(const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace == kAppearance && key == kColorScheme) {
        // A value that cannot be decoded replaces an earlier answer with none, and still counts as
        // a change.
        prefersDark_ = prefersDarkFromPortal(value);
        return true;
    }
    if (nameSpace == kGnomeInterface && key == kEnableAnimations) {
        animationsEnabled_ = booleanFromPortal(value);
        return true;
    }
    return false;
}

}  // namespace vantorel::theme
