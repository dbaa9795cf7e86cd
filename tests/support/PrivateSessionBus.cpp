/*
 * Starts a dbus-daemon as a child process on a socket in a temporary folder and hands out named
 * connections to it. A fake service takes one such connection, puts a virtual object on it and
 * then claims its bus name; calls reach the object, which counts them and asks the test's function
 * for the reply. The bus closes its connections by name when it goes, so a fake should be
 * destroyed before its bus. The event loop runner lets those calls be delivered while it measures
 * how long the loop was held up.
 */
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace vantorel::fixtures {
namespace {

// %1 takes the socket path and %2 the rule that admits other users, or nothing. EXTERNAL
// identifies a client by the user id the socket reports for it.
constexpr auto configTemplate = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">%2
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

// The bus's socket lives in /tmp, wherever the test's own temporary folder
// is: its path must stay short, and a bus other users may join must lie
// where every user can enter.
PrivateSessionBus::PrivateSessionBus(Access access) : folder_(QStringLiteral("/tmp/vantorel-bus-XXXXXX")) {
    // On this and the later early returns running_ stays false, which is how a failed start is
    // reported.
    if (!folder_.isValid()) return;
    const bool anyUser = access == Access::anyUser;
    if (anyUser)
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther);
    const QString socket = folder_.filePath(QStringLiteral("bus"));
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    // With no user rule the daemon admits just the user it runs as, so owner access needs no line
    // of its own.
    const auto userRule = anyUser ? QStringLiteral("\n    <allow user=\"*\"/>") : QString();
    file.write(QString::fromLatin1(configTemplate).arg(socket, userRule).toUtf8());
    // Closing flushes the buffered text, so the daemon reads a complete file.
    file.close();
    // The daemon prints its address only once it listens; a socket file
    // alone can exist a moment before connections are accepted.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    // --nofork keeps the daemon as the direct child, so state() and terminate() act on the real
    // process. The address goes to descriptor 1, the output read below.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000)) return;
    QElapsedTimer waited;
    waited.start();
    // Ends on a full line, on the daemon's exit or after about 10 seconds, so a daemon that dies
    // early costs no long wait.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && waited.elapsed() < 10000)
        daemon_.waitForReadyRead(100);
    if (!daemon_.canReadLine()) return;
    address_ = QStringLiteral("unix:path=") + socket;
    // A prefix is compared because the daemon appends its guid:
    // "unix:path=/tmp/vantorel-bus-ab12cd/bus,guid=..." still matches.
    running_ = QString::fromUtf8(daemon_.readLine()).startsWith(address_);
}

PrivateSessionBus::~PrivateSessionBus() {
    // Qt keeps named connections in a process-wide table, so they would outlast this object if not
    // removed here.
    for (const auto& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        // Returns at once if the daemon has already ended; after a kill it waits for the process
        // to be gone. folder_ is declared before daemon_, so the socket's folder is deleted last.
        daemon_.waitForFinished(3000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& connectionName) {
    connectionNames_.push_back(connectionName);
    return QDBusConnection::connectToBus(address_, connectionName);
}

class FakeDesktopService::Object final : public QDBusVirtualObject {
public:
    explicit Object(Answer answer) : answer_(std::move(answer)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        ++calls_;
        const auto arguments = answer_ ? answer_(message) : std::nullopt;
        // An empty list still sends a reply, one without arguments; only nullopt leaves the caller
        // waiting until its own timeout.
        if (arguments) connection.send(message.createReply(*arguments));
        // True even when no reply was sent: false would make Qt answer with an error, and the
        // silence under test would be lost.
        return true;
    }
    int calls() const { return calls_; }

private:
    Answer answer_;
    int calls_ = 0;
};

FakeDesktopService::FakeDesktopService(PrivateSessionBus& bus, const QString& service, const QString& path,
                                       Answer answer)
    : connection_(bus.connect(QStringLiteral("fake-") + service)),
      object_(std::make_unique<Object>(std::move(answer))),
      service_(service),
      path_(path) {
    // The object goes up before the name is claimed, so a client that sees the name owned also
    // finds the object. A failed step skips the rest.
    registered_ = connection_.isConnected() && connection_.registerVirtualObject(path_, object_.get()) &&
                  connection_.registerService(service_);
}

FakeDesktopService::~FakeDesktopService() {
    connection_.unregisterService(service_);
    connection_.unregisterObject(path_);
}

int FakeDesktopService::calls() const {
    return object_->calls();
}

EventLoopRun runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    EventLoopRun run;
    QEventLoop loop;
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    total.start();
    sinceTick.start();
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const std::chrono::milliseconds turn(sinceTick.restart());
        if (turn > run.longestTurn) {
            run.longestTurn = turn;
            run.longestTurnEndedAt = std::chrono::milliseconds(total.elapsed());
        }
        // Tested before the limit, so a condition met during a turn that overran still counts as
        // finished. With a limit of 100 ms and a handler blocking for 150, the next tick records a
        // turn of about 150 and asks done() first.
        if (done()) {
            run.finished = true;
            loop.quit();
        } else if (total.elapsed() > limit.count()) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return run;
}

}  // namespace vantorel::fixtures
