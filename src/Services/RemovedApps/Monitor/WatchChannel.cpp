#include "Services/RemovedApps/Monitor/WatchChannel.h"

#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/State/WatchBusPeers.h"

namespace vantorel {

namespace Handoff = RemovedAppHandoff;

namespace {

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

}  // namespace

BusWatchChannel::BusWatchChannel(std::optional<QDBusConnection> bus, std::string ownAgentExecutable, QObject* parent)
    : WatchChannel(parent), bus_(std::move(bus)), ownAgentExecutable_(std::move(ownAgentExecutable)) {
    if (!bus_ || !bus_->isConnected()) return;
    bus_->connect({}, text(Handoff::objectPath), text(Handoff::interfaceName), text(Handoff::pongMember), this,
                  SLOT(pongSignal(QDBusMessage)));
}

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
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString) return;
    if (!bus_ || !WatchBusPeers::senderRuns(*bus_, message, ownAgentExecutable_)) return;
    emit pong(arguments.first().toString());
}

}  // namespace vantorel
