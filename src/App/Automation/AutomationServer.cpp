#include "App/Automation/AutomationServer.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "Platform/Log.h"
#include "Platform/SocketPath.h"

// QtGui's own entry for synthesised key input (what Qt Test uses): the
// shortcut map first, then the focus item.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorepeat = false, ushort count = 1);

namespace vantorel {

namespace {

// The clock of the input this server makes up, in milliseconds.
const QElapsedTimer& eventClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

void log(const std::string& text) {
    logf("automation", "{}", text);
}

// Visits every item below `item`, depth first, until `visit` answers true.
bool visitItems(QQuickItem* item, const std::function<bool(QQuickItem*)>& visit) {
    if (!item) return false;
    if (visit(item)) return true;
    for (QQuickItem* child : item->childItems())
        if (visitItems(child, visit)) return true;
    return false;
}

// Shown on screen: visible all the way up, not fully transparent, and of
// some size.
bool isShown(const QQuickItem* item) {
    for (auto* up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() <= 0.0) return false;
    return item->width() > 0 && item->height() > 0;
}

std::optional<int> keyNamed(const QString& name) {
    static const struct {
        const char* name;
        int key;
    } keys[] = {{"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
                {"Space", Qt::Key_Space},   {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down}};
    for (const auto& key : keys)
        if (name == QLatin1String(key.name)) return key.key;
    // A single printable character, as in a chord ("Ctrl+Q", "Ctrl+,"):
    // Qt's key codes for these are their upper-case ASCII codes.
    if (name.size() == 1 && name[0].unicode() > 0x20 && name[0].unicode() < 0x7f) return name[0].toUpper().unicode();
    return std::nullopt;
}

// "Ctrl+Q": the modifiers before the last "+", then the key.
struct AutomationChord {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};
std::optional<AutomationChord> chordNamed(const QString& name) {
    AutomationChord chord;
    QStringList parts = name.split(QLatin1Char('+'));
    const QString last = parts.takeLast();
    for (const auto& part : parts) {
        if (part == QLatin1String("Ctrl"))
            chord.modifiers |= Qt::ControlModifier;
        else if (part == QLatin1String("Shift"))
            chord.modifiers |= Qt::ShiftModifier;
        else if (part == QLatin1String("Alt"))
            chord.modifiers |= Qt::AltModifier;
        else
            return std::nullopt;
    }
    const auto key = keyNamed(last);
    if (!key) return std::nullopt;
    chord.key = *key;
    return chord;
}

// The words an item shows or speaks: its own text properties and the
// names its accessibility attachment gives it (a drawn map speaks its
// tiles' names only there).
QStringList wordsOf(const QQuickItem* item) {
    QStringList words;
    const auto add = [&](const QVariant& value) {
        if (value.typeId() != QMetaType::QString) return;
        const auto text = value.toString().trimmed();
        if (!text.isEmpty()) words.append(text);
    };
    for (const char* property : {"text", "placeholderText", "title", "primaryLabel"}) add(item->property(property));
    for (const QObject* attached : item->children())
        if (qstrcmp(attached->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            for (const char* property : {"name", "description"}) add(attached->property(property));
    return words;
}

QJsonObject failure(const QString& error) {
    return {{"ok", false}, {"error", error}};
}

// The steady clock in milliseconds: the clock another process on this
// machine reads too, so a driver can set a frame against its own input.
double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool isOrInherits(const QMetaObject* meta, const char* className) {
    for (; meta; meta = meta->superClass())
        if (std::strcmp(meta->className(), className) == 0) return true;
    return false;
}

// Whatever below `root` animates by the clock and runs now (animations,
// frame animations, busy indicators), each as its class and the nearest
// object name above it: what a window that keeps drawing is asked first.
QJsonArray runningAnimations(QQuickItem* root) {
    QJsonArray running;
    QSet<const QObject*> seen;
    const std::function<void(QObject*, const QString&)> visit = [&](QObject* object, const QString& named) {
        if (!object || seen.contains(object)) return;
        seen.insert(object);
        const QString here = object->objectName().isEmpty() ? named : object->objectName();
        const auto* meta = object->metaObject();
        const bool animates = isOrInherits(meta, "QQuickAbstractAnimation") ||
                              isOrInherits(meta, "QQuickFrameAnimation") || isOrInherits(meta, "QQuickBusyIndicator");
        if (animates && object->property("running").toBool())
            running.append(QString::fromLatin1(meta->className()) + QLatin1String(" in ") + here);
        for (QObject* child : object->children()) visit(child, here);
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems()) visit(child, here);
    };
    visit(root, QString());
    return running;
}

}  // namespace

// What one window has drawn. The render loop may swap frames on a thread of
// its own, so what it writes is atomic. The watched name is written on the
// main thread before `watching` is set, and read while the main thread waits
// for the scene to be handed over, so never while it changes.
struct AutomationServer::FrameLog {
    QPointer<QQuickWindow> window;
    double startedMs = steadyMs();
    std::atomic<qint64> frames{0};
    std::atomic<double> lastSwapMs{0};
    QString watched;
    std::atomic<bool> watching{false};
    std::atomic<bool> showsWatched{false};
    std::atomic<double> firstShownMs{-1};
};

std::shared_ptr<AutomationServer::FrameLog> AutomationServer::frameLog(QQuickWindow* shown) {
    std::erase_if(frameLogs_, [](const auto& log) { return log->window.isNull(); });
    for (const auto& log : frameLogs_)
        if (log->window == shown) return log;
    auto log = std::make_shared<FrameLog>();
    log->window = shown;
    // The scene about to be handed over shows the watched item: the frame
    // drawn from it is the first to show it.
    connect(
        shown, &QQuickWindow::beforeSynchronizing, shown,
        [log, shown] {
            if (log->watching && log->firstShownMs < 0 && findItem(log->watched, true, shown)) log->showsWatched = true;
        },
        Qt::DirectConnection);
    connect(
        shown, &QQuickWindow::frameSwapped, shown,
        [log] {
            const double now = steadyMs();
            ++log->frames;
            log->lastSwapMs = now;
            if (log->showsWatched.exchange(false) && log->firstShownMs < 0) log->firstShownMs = now;
        },
        Qt::DirectConnection);
    frameLogs_.push_back(log);
    return log;
}

std::optional<std::string> AutomationServer::refusalForSocketPath(const std::string& socketPath) {
    const std::filesystem::path path(socketPath);
    if (!path.is_absolute() || !path.has_filename()) return "the socket path is not an absolute file path";
    return SocketPath::refusalForPrivateFolder(path.parent_path(), ::geteuid());
}

std::optional<std::string> AutomationServer::refusalForClamavDatabase(const std::string& folder) {
    const std::filesystem::path path(folder);
    if (!path.is_absolute()) return "the signature folder is not an absolute path";
    // The folder is judged as a socket's folder would be: a file inside it.
    return refusalForSocketPath((path.lexically_normal() / "signatures").string());
}

std::optional<std::string> AutomationServer::clamavDatabaseFromEnvironment() {
    const char* named = std::getenv(clamavDatabaseKey);
    if (!named || !*named) return std::nullopt;
    if (auto refusal = refusalForClamavDatabase(named)) {
        log(std::string("not using the signatures in ") + named + ": " + *refusal);
        return std::nullopt;
    }
    return std::string(named);
}

void AutomationServer::startFromEnvironment() {
    const char* named = std::getenv(environmentKey);
    if (!named || !*named) return;
    if (auto refusal = refusalForSocketPath(named)) {
        log(std::string("not listening on ") + named + ": " + *refusal);
        return;
    }
    const auto chosen = SocketPath::forListening(named, ::geteuid(), SocketPath::Reach::owner);
    if (const auto* refusal = std::get_if<std::string>(&chosen)) {
        log(std::string("not listening: ") + *refusal);
        return;
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(QFile::decodeName(std::get<std::filesystem::path>(chosen).c_str()))) {
        log("cannot listen: " + server_.errorString().toStdString());
        return;
    }
    connect(&server_, &QLocalServer::newConnection, this, &AutomationServer::accept);
}

void AutomationServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        struct ucred peer {};
        socklen_t length = sizeof(peer);
        const auto descriptor = static_cast<int>(socket->socketDescriptor());
        if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            log("dropped a peer of another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (openConnections_ >= maximumConnections) {
            log("dropped a connection past the limit");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        // Never more than one request line is buffered.
        socket->setReadBufferSize(maximumLineBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void AutomationServer::readFrom(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState) return;
    const auto answer = [socket](const QJsonObject& reply) {
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    };
    while (socket->canReadLine()) {
        const auto line = socket->readLine();
        const auto document = QJsonDocument::fromJson(line);
        answer(document.isObject() ? handle(document.object()) : failure(QStringLiteral("not a JSON object")));
    }
    if (socket->bytesAvailable() > maximumLineBytes) {
        answer(failure(QStringLiteral("request line too long")));
        socket->disconnectFromServer();
    }
}

QQuickWindow* AutomationServer::window(const QString& name) {
    // Without a name, the main window by the name the shell gives it ("kestro.main-1"):
    // never the tray's panel or a dropdown that happens to be listed first.
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(candidate);
        if (!quick || !quick->isVisible()) continue;
        if (name.isEmpty() ? quick->objectName().startsWith(QLatin1String("kestro.main-"))
                           : quick->objectName() == name)
            return quick;
    }
    return nullptr;
}

QQuickItem* AutomationServer::findItem(const QString& name, bool visibleOnly, QQuickWindow* shown) {
    if (!shown) return nullptr;
    QQuickItem* found = nullptr;
    visitItems(shown->contentItem(), [&](QQuickItem* item) {
        if (item->objectName() != name) return false;
        if (visibleOnly && !isShown(item)) return false;
        found = item;
        return true;
    });
    return found;
}

QJsonObject AutomationServer::handle(const QJsonObject& request) {
    const auto op = request.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("stalls")) {
        // Asked with no window too: a test reads them before it quits.
        QJsonArray stalls;
        if (auto* application = WatchedApplication::current())
            for (const auto& stall : application->watchdog().stalls())
                stalls.append(QJsonObject{{"during", QString::fromStdString(stall.during)},
                                          {"waitedMs", static_cast<qint64>(stall.waited.count())},
                                          {"lastedMs", static_cast<qint64>(stall.lasted.count())}});
        return {{"ok", true}, {"stalls", stalls}};
    }
    QQuickWindow* shown = window(request.value(QStringLiteral("window")).toString());
    if (!shown) return failure(QStringLiteral("no window"));
    // Counted from the first request on: a driver reads differences.
    frameLog(shown);
    const auto itemNamed = [shown](const QString& name, bool visibleOnly) {
        return findItem(name, visibleOnly, shown);
    };

    if (op == QLatin1String("find")) {
        QQuickItem* item = itemNamed(request.value(QStringLiteral("name")).toString(), true);
        if (!item) item = itemNamed(request.value(QStringLiteral("name")).toString(), false);
        if (!item) return {{"ok", true}, {"found", false}};
        QJsonObject answer{{"ok", true}, {"found", true}, {"visible", isShown(item)}, {"enabled", item->isEnabled()}};
        // Where it is drawn and how opaque, as a person would see it.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        double opacity = 1;
        for (auto* level = item; level; level = level->parentItem()) opacity *= level->opacity();
        answer.insert(QStringLiteral("x"), scene.x());
        answer.insert(QStringLiteral("y"), scene.y());
        answer.insert(QStringLiteral("width"), scene.width());
        answer.insert(QStringLiteral("height"), scene.height());
        answer.insert(QStringLiteral("opacity"), opacity);
        for (const char* property :
             {"text", "checked", "checkState", "count", "primaryLabel", "formattedSize", "isSelected", "level"}) {
            const auto value = item->property(property);
            if (value.isValid()) answer.insert(QLatin1String(property), QJsonValue::fromVariant(value));
        }
        return answer;
    }
    if (op == QLatin1String("list")) {
        const auto prefix = request.value(QStringLiteral("prefix")).toString();
        QJsonArray names;
        visitItems(shown->contentItem(), [&](QQuickItem* item) {
            if (item->objectName().startsWith(prefix) && isShown(item)) names.append(item->objectName());
            return false;
        });
        return {{"ok", true}, {"names", names}};
    }
    if (op == QLatin1String("texts")) {
        QJsonArray texts;
        visitItems(shown->contentItem(), [&](QQuickItem* item) {
            if (!isShown(item)) return false;
            for (const auto& words : wordsOf(item))
                texts.append(QJsonObject{{"name", item->objectName()}, {"text", words}});
            return false;
        });
        return {{"ok", true}, {"texts", texts}};
    }
    if (op == QLatin1String("click")) {
        const auto name = request.value(QStringLiteral("name")).toString();
        QQuickItem* item = itemNamed(name, true);
        if (!item) return failure(QStringLiteral("no visible item named ") + name);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = shown->mapToGlobal(centre.toPoint());
        for (auto type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const auto button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const auto buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, centre, centre, global, button, buttons, Qt::NoModifier,
                              QPointingDevice::primaryPointingDevice());
            // Stamped as the window system stamps it: Qt notes a press's
            // point and time on the pointer from the stamp. Unstamped after a
            // stamped wheel turn, the pointer kept the wheel's, and tap
            // handlers dropped the click.
            event.setTimestamp(static_cast<quint64>(eventClock().elapsed()));
            QCoreApplication::sendEvent(shown, &event);
        }
        return {{"ok", true}};
    }
    if (op == QLatin1String("scroll")) {
        // A wheel turned over the named item: reaches what a click cannot,
        // items below the visible part of a scrolling page.
        const auto name = request.value(QStringLiteral("name")).toString();
        QQuickItem* item = itemNamed(name, true);
        if (!item) return failure(QStringLiteral("no visible item named ") + name);
        const int notches = request.value(QStringLiteral("notches")).toInt();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = shown->mapToGlobal(centre.toPoint());
        // A mouse wheel's notches, without the pixel distances only a
        // touchpad reports (and with them its scroll phases).
        QWheelEvent event(centre, global, QPoint(), QPoint(0, -notches * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                          QPointingDevice::primaryPointingDevice());
        // Stamped as the window system stamps it: a view turns the wheel
        // into a flick by the time between events, and unstamped ones stop it.
        event.setTimestamp(static_cast<quint64>(eventClock().elapsed()));
        QCoreApplication::sendEvent(shown, &event);
        return {{"ok", true}};
    }
    if (op == QLatin1String("key")) {
        const QString name = request.value(QStringLiteral("key")).toString();
        const auto chord = chordNamed(name);
        if (!chord) return failure(QStringLiteral("unknown key"));
        const int key = chord->key;
        // A window that is not active has no item with active focus, and
        // would drop the key: a person's window is active before they type.
        // Activation arrives through the event queue, so wait for it.
        if (!shown->isActive()) {
            shown->requestActivate();
            const QDeadlineTimer deadline(std::chrono::seconds(5));
            while (!shown->isActive() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Through the window system's path, shortcut map included, as a
        // person's key press arrives.
        // A printable character types itself, as a person's key press does.
        const QString text = chord->modifiers != Qt::NoModifier ? QString()
                             : name.size() == 1                 ? name
                             : key == Qt::Key_Return            ? QStringLiteral("\r")
                             : key == Qt::Key_Escape            ? QStringLiteral("\x1b")
                             : key == Qt::Key_Space             ? QStringLiteral(" ")
                             : key == Qt::Key_Tab               ? QStringLiteral("\t")
                                                                : QString();
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
            qt_handleKeyEvent(shown, type, key, chord->modifiers, text);
        return {{"ok", true}};
    }
    if (op == QLatin1String("frames")) {
        const auto log = frameLog(shown);
        const double last = log->frames > 0 ? log->lastSwapMs.load() : log->startedMs;
        QJsonObject answer{{"ok", true},
                           {"frames", static_cast<qint64>(log->frames)},
                           {"quietMs", steadyMs() - last},
                           {"minimized", shown->visibility() == QWindow::Minimized}};
        // The walk over every item takes the main thread a millisecond or
        // more: a driver polling for a frame while the window builds one
        // leaves it out, or its own polls would delay what it measures.
        if (request.value(QStringLiteral("animations")).toBool(true))
            answer.insert(QStringLiteral("animations"), runningAnimations(shown->contentItem()));
        if (log->firstShownMs >= 0) answer.insert(QStringLiteral("shownAtMs"), log->firstShownMs.load());
        return answer;
    }
    if (op == QLatin1String("watchFrame")) {
        const auto log = frameLog(shown);
        log->watching = false;
        log->showsWatched = false;
        log->firstShownMs = -1;
        log->watched = request.value(QStringLiteral("name")).toString();
        log->watching = !log->watched.isEmpty();
        return {{"ok", true}};
    }
    if (op == QLatin1String("minimize") || op == QLatin1String("restore")) {
        // As the desktop does for its buttons: the window's state changes,
        // and the application sees it as it would a person's.
        const auto states = shown->windowStates();
        shown->setWindowStates(op == QLatin1String("minimize") ? states | Qt::WindowMinimized
                                                               : states & ~Qt::WindowMinimized);
        return {{"ok", true}};
    }
    if (op == QLatin1String("close")) {
        // The window's close button: the desktop asks the window to close,
        // and the application decides what follows, as for a person's click.
        QCloseEvent event;
        QCoreApplication::sendEvent(shown, &event);
        return {{"ok", true}};
    }
    if (op == QLatin1String("screenshot")) {
        const auto path = request.value(QStringLiteral("path")).toString();
        // Encoding, and the image plug-ins' first load, happen on a thread of
        // their own: the window keeps drawing while the file is written.
        const QImage image = shown->grabWindow();
        QEventLoop written;
        bool saved = false;
        std::thread writer([&] {
            saved = image.save(path);
            QMetaObject::invokeMethod(&written, &QEventLoop::quit, Qt::QueuedConnection);
        });
        written.exec();
        writer.join();
        if (!saved) return failure(QStringLiteral("cannot save ") + path);
        return {{"ok", true}};
    }
    return failure(QStringLiteral("unknown op"));
}

}  // namespace vantorel
