/*
 * Exchanges small signals with the watch agent over D-Bus: the owner announcement and the ping go
 * out, pongs come in. An incoming pong is first checked for its shape, then its sender's identity
 * is obtained through the gate, and it is emitted only if that sender runs the expected agent
 * executable. Bus names that disappear are dropped from the gate. Without a connected bus at
 * construction no subscription is made.
 */
#include "Services/RemovedApps/Monitor/WatchChannel.h"

#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/State/WatchBusPeers.h"

namespace vantorel {

namespace Handoff = RemovedAppHandoff;

namespace {

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Without a bus the lookup still exists but identifies nobody, so the gate has a callable in
// either case. With one, the lambda keeps its own copy of the connection handle.
BusSenderGate::LookUp watchChannelSenderLookUp(const std::optional<QDBusConnection>& bus) {
    if (!bus) return [](const std::string&) -> std::optional<BusSenderIdentity> { return std::nullopt; };
    return [bus = *bus](const std::string& name) { return WatchBusPeers::senderCredentials(bus, name); };
}

}  // namespace

BusWatchChannel::BusWatchChannel(std::optional<QDBusConnection> bus, std::string ownAgentExecutable, QObject* parent,
                                 BusSenderGate::LookUp lookUpSender)
    : WatchChannel(parent),
      bus_(std::move(bus)),
      ownAgentExecutable_(std::move(ownAgentExecutable)),
      senders_(lookUpSender ? std::move(lookUpSender) : watchChannelSenderLookUp(bus_),
               [] { return std::chrono::steady_clock::now().time_since_epoch(); }) {
    if (!bus_ || !bus_->isConnected()) return;
    // The empty service name subscribes to this signal from any sender, so pongSignal has to do
    // the filtering itself.
    bus_->connect({}, text(Handoff::objectPath), text(Handoff::interfaceName), text(Handoff::pongMember), this,
                  SLOT(pongSignal(QDBusMessage)));
    bus_->connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChangedSignal(QString, QString, QString)));
}

// The member name is read up to its terminating null. Each signal carries exactly one string,
// which for a ping is empty.
void BusWatchChannel::send(const char* member, const QString& argument) {
    if (!bus_ || !bus_->isConnected()) return;
    auto signal = QDBusMessage::createSignal(text(Handoff::objectPath), text(Handoff::interfaceName),
                                             QString::fromLatin1(member));
    signal << argument;
    bus_->send(signal);
}

void BusWatchChannel::announceOwner(const std::string& agentPath) {
    send(Handoff::ownerMember.data(), QString::fromStdString(agentPath));
}

void BusWatchChannel::ping() {
    send(Handoff::pingMember.data(), QString());
}

void BusWatchChannel::pongSignal(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    // Malformed messages are turned away before the gate is asked, so they cost no sender lookup.
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString) return;
    const auto sender = senders_.admit(message.service().toStdString());
    if (!sender || !WatchBusPeers::senderRuns(*sender, ownAgentExecutable_)) return;
    emit pong(arguments.first().toString());
}

void BusWatchChannel::nameOwnerChangedSignal(const QString& name, const QString&, const QString& newOwner) {
    // Unique bus names start with a colon, and an empty new owner means that connection has left
    // the bus. Well-known names changing hands are skipped here.
    if (name.startsWith(QLatin1Char(':')) && newOwner.isEmpty()) senders_.forget(name.toStdString());
}

}  // namespace vantorel
