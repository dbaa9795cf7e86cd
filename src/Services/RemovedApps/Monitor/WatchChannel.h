#pragma once

#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "Services/RemovedApps/State/BusSenderGate.h"

namespace vantorel {

// The application's end of the signals it exchanges with the watch agent.
class WatchChannel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Names this bundle's agent as the one that should run.
    virtual void announceOwner(const std::string& agentPath) = 0;
    virtual void ping() = 0;

signals:
    // An agent answered with its executable's path.
    void pong(const QString& agentPath);
};

// The channel on the session bus. A pong counts only when its sender is a
// process of this user that runs this bundle's agent: anyone on the bus can
// send one, and a forged answer would report a watcher that does not run.
// Who sent it is learnt through a sender gate, so a flood of pongs costs the
// window neither a bus round trip each nor more than a few reads a second.
class BusWatchChannel final : public WatchChannel {
    Q_OBJECT

public:
    // No bus connection: nothing is sent or heard. `lookUpSender` defaults
    // to asking the bus.
    BusWatchChannel(std::optional<QDBusConnection> bus, std::string ownAgentExecutable, QObject* parent = nullptr,
                    BusSenderGate::LookUp lookUpSender = {});

    const BusSenderGate& senders() const { return senders_; }

    void announceOwner(const std::string& agentPath) override;
    void ping() override;

private Q_SLOTS:
    void pongSignal(const QDBusMessage& message);
    void nameOwnerChangedSignal(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void send(const char* member, const QString& argument);

    std::optional<QDBusConnection> bus_;
    std::string ownAgentExecutable_;
    BusSenderGate senders_;
};

}  // namespace vantorel
