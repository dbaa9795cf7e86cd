// A desktop application as the memory sheet finds one: it owns the bus name
// given as its argument, exports the freedesktop application interface at
// that name's object path, and ends when asked to quit through it.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QTimer>
#include <cstdio>

namespace {

// Takes the raw messages sent to its path, so the interface needs no adaptor class; introspect()
// only describes it to callers that ask.
class QuitFixtureApplication final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Application\">"
            "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
            "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.Application")) return false;
        // The reply goes out before any quitting starts, so the caller gets its answer even when
        // this call ends the process. Activate gets the same empty reply and does nothing more.
        connection.send(message.createReply());
        if (message.member() == QLatin1String("ActivateAction") && !message.arguments().isEmpty() &&
            message.arguments().first().toString() == QLatin1String("quit"))
            QTimer::singleShot(0, qApp, [] {
                std::puts("quit");
                // Stdout into a pipe is buffered, so without the flush a reader would wait for the
                // line.
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        return true;
    }
};

// "org.example.App" → "/org/example/App".
QString quitFixturePath(const QString& name) {
    QString path = QStringLiteral("/") + name;
    // Object paths allow no dashes: "org.example.my-app" becomes "/org/example/my_app".
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: quit-fixture <bus name>\n", stderr);
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    QuitFixtureApplication object;
    auto bus = QDBusConnection::sessionBus();
    // The object is registered before the name is taken, so whoever sees the name appear can
    // already call it.
    if (!bus.isConnected() || !bus.registerVirtualObject(quitFixturePath(name), &object) ||
        !bus.registerService(name)) {
        std::fputs("quit-fixture: cannot take its bus name\n", stderr);
        return 1;
    }
    // Printed only once the name is owned, so a reader of this line may send its call at once.
    std::puts("ready");
    std::fflush(stdout);
    const int code = app.exec();
    bus.unregisterService(name);
    bus.unregisterObject(quitFixturePath(name));
    return code;
}
