#pragma once

// D-Bus services of a test's own desktop, served on a private session bus
// from a thread of their own, so they answer while the test waits on the
// application. Each service is one object at one path under one well-known
// name, on a connection of its own, answering every call with a function.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "support/PrivateSessionBus.h"

namespace vantorel::e2e {

class ServedBusObjects {
public:
    // Runs on the serving thread: what it reads or records, it guards.
    using Answer = std::function<QVariantList(const QDBusMessage&)>;
    struct Service {
        QString connectionName;
        QString path;
        QString name;
        Answer answer;
    };

    ServedBusObjects(fixtures::PrivateSessionBus& bus, std::vector<Service> services)
        : bus_(bus), services_(std::move(services)) {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_, [this] { open(); }, Qt::BlockingQueuedConnection);
    }
    ~ServedBusObjects() {
        QMetaObject::invokeMethod(
            &context_, [this] { close(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ServedBusObjects(const ServedBusObjects&) = delete;
    ServedBusObjects& operator=(const ServedBusObjects&) = delete;

    // Every service holds its path and its name.
    bool isRegistered() const { return registered_; }
    // Sends a message (a signal, say) from the connection of the service at
    // `index`, as that service would.
    bool send(std::size_t index, const QDBusMessage& message) const {
        return index < served_.size() && served_[index].connection->send(message);
    }

private:
    class Object final : public QDBusVirtualObject {
    public:
        explicit Object(const Answer& answer) : answer_(answer) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            connection.send(message.createReply(answer_(message)));
            return true;
        }

    private:
        const Answer& answer_;
    };
    struct Served {
        std::unique_ptr<QDBusConnection> connection;
        std::unique_ptr<Object> object;
    };

    void open() {
        bool registered = true;
        for (const auto& service : services_) {
            Served served{std::make_unique<QDBusConnection>(bus_.connect(service.connectionName)),
                          std::make_unique<Object>(service.answer)};
            registered = served.connection->registerVirtualObject(service.path, served.object.get()) &&
                         served.connection->registerService(service.name) && registered;
            served_.push_back(std::move(served));
        }
        registered_ = registered;
    }
    void close() {
        for (std::size_t at = 0; at < served_.size(); ++at)
            served_[at].connection->unregisterObject(services_[at].path);
        served_.clear();
        context_.moveToThread(QCoreApplication::instance()->thread());
    }

    fixtures::PrivateSessionBus& bus_;
    const std::vector<Service> services_;
    QThread thread_;
    QObject context_;
    std::vector<Served> served_;
    std::atomic<bool> registered_ = false;
};

// What a desktop's notification server answers besides its notices: it
// reports clicks on them ("actions"), and names itself.
inline QVariantList notificationServerBasics(const QDBusMessage& call) {
    if (call.member() == QLatin1String("GetCapabilities")) return {QStringList{QStringLiteral("actions")}};
    if (call.member() == QLatin1String("GetServerInformation"))
        return {QStringLiteral("fake"), QStringLiteral("test"), QStringLiteral("1"), QStringLiteral("1.2")};
    return {};
}

}  // namespace vantorel::e2e
