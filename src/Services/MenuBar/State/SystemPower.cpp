/*
 * Turns two system-bus services into the wake signal and the power-saving flag. The constructor
 * subscribes to both and asks once for the current profile; after that, change signals keep the
 * cached profile up to date, so reading the flag never waits on the bus. live() hands out one
 * shared instance.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include "Services/MenuBar/State/MenuStore.h"

namespace vantorel {

namespace {

const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

class DesktopPower final : public SystemPower {
    Q_OBJECT

public:
    explicit DesktopPower(QDBusConnection bus) : bus_(std::move(bus)) {
        // Without a bus nothing is subscribed, so no wake is ever signalled and power saving stays
        // false.
        if (!bus_.isConnected()) return;
        bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
        bus_.connect(profilesService, profilesPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        // The change signal covers only later switches, so the starting profile has to be fetched.
        // The call is asynchronous, and an error reply leaves activeProfile_ as it is.
        auto call =
            QDBusMessage::createMethodCall(profilesService, profilesPath, propertiesInterface, QStringLiteral("Get"));
        call << profilesService << QStringLiteral("ActiveProfile");
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            const QDBusMessage reply = done->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                activeProfile_ = reply.arguments().first().value<QDBusVariant>().variant().toString();
            done->deleteLater();
        });
    }

    bool isLowPowerModeEnabled() const override { return activeProfile_ == QLatin1String("power-saver"); }

private slots:
    // logind sends this twice per sleep: true just before it and false after resuming. Only the
    // second is a wake.
    void onPrepareForSleep(bool starting) {
        if (!starting) emit didWake();
    }
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        // The first argument names the interface whose properties changed, not the one that
        // carries the signal.
        if (interface != profilesService) return;
        if (auto found = changed.find(QStringLiteral("ActiveProfile")); found != changed.end())
            activeProfile_ = found->toString();
    }

private:
    QDBusConnection bus_;
    QString activeProfile_;
};

}  // namespace

std::shared_ptr<SystemPower> SystemPower::live() {
    static const auto shared = std::make_shared<DesktopPower>(QDBusConnection::systemBus());
    return shared;
}

}  // namespace vantorel

#include "SystemPower.moc"
