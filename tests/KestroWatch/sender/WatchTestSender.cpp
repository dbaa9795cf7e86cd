// Sends one watch-agent signal on a bus and stays connected until it is
// killed, so the agent can still ask the bus who sent it.
//   watch_test_sender <bus address> <member> <string argument>
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) return 2;
    auto bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("sender"));
    if (!bus.isConnected()) return 3;
    auto signal = QDBusMessage::createSignal(QStringLiteral("/local/vantorel/watch"),
                                             QStringLiteral("local.vantorel.watch"), QString::fromLocal8Bit(argv[2]));
    signal << QString::fromLocal8Bit(argv[3]);
    if (!bus.send(signal)) return 4;
    // A round trip to the bus: the signal has left once it returns.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    std::puts("sent");
    std::fflush(stdout);
    return application.exec();
}
