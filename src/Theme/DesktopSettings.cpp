#include "Theme/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    if (plain.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return plain.toBool();
}

PortalDesktopSettings::PortalDesktopSettings(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

std::optional<bool> PortalDesktopSettings::prefersDark() {
    return prefersDarkFromPortal(read(kAppearance, kColorScheme));
}

std::optional<bool> PortalDesktopSettings::animationsEnabled() {
    return booleanFromPortal(read(kGnomeInterface, kEnableAnimations));
}

void PortalDesktopSettings::setChangeHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void PortalDesktopSettings::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant&) {
    const bool relevant =
        (nameSpace == kAppearance && key == kColorScheme) || (nameSpace == kGnomeInterface && key == kEnableAnimations);
    if (relevant && handler_) handler_();
}

QVariant PortalDesktopSettings::read(const QString& nameSpace, const QString& key) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first();
}

}  // namespace vantorel::theme
