#pragma once

#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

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
class BusWatchChannel final : public WatchChannel {
    Q_OBJECT

public:
    // No bus connection: nothing is sent or heard.
    BusWatchChannel(std::optional<QDBusConnection> bus, std::string ownAgentExecutable, QObject* parent = nullptr);

    void announceOwner(const std::string& agentPath) override;
    void ping() override;

private Q_SLOTS:
    void pongSignal(const QDBusMessage& message);

private:
    void send(const char* member, const QString& argument);

    std::optional<QDBusConnection> bus_;
    std::string ownAgentExecutable_;
};

}  // namespace vantorel
