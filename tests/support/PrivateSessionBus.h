#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace vantorel::fixtures {

// A D-Bus daemon of the test's own, so desktop services can be stood in for
// without touching the machine's session bus. It activates no services: a
// name nobody owns stays unowned.
class PrivateSessionBus {
public:
    // Who may connect: the user running the test, or any user (for tests
    // that speak to the bus as another user through setpriv).
    enum class Access { owner, anyUser };

    explicit PrivateSessionBus(Access access = Access::owner);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False when the daemon could not be started (dbus-daemon missing).
    bool isRunning() const { return running_; }
    // A new connection to the bus under a name unique in this process.
    QDBusConnection connect(const QString& connectionName);
    // The address a child process connects to ("unix:path=...").
    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connectionNames_;
    bool running_ = false;
};

// A desktop service on the private bus: it owns `service`, receives every
// call to `path` and answers each with what `answer` returns, or never when
// it returns none.
class FakeDesktopService {
public:
    using Answer = std::function<std::optional<QVariantList>(const QDBusMessage& call)>;

    FakeDesktopService(PrivateSessionBus& bus, const QString& service, const QString& path, Answer answer);
    ~FakeDesktopService();

    bool isRegistered() const { return registered_; }
    int calls() const;

private:
    class Object;
    QDBusConnection connection_;
    std::unique_ptr<Object> object_;
    QString service_;
    QString path_;
    bool registered_ = false;
};

// Runs the event loop until `done` holds or `limit` passes, and reports the
// longest turn it saw: the longest gap between two ticks of a fast timer, so
// any handler that blocks the loop shows up in it.
struct EventLoopRun {
    bool finished = false;
    std::chrono::milliseconds longestTurn{0};
    std::chrono::milliseconds longestTurnEndedAt{0};  // since the run began
};
EventLoopRun runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace vantorel::fixtures
