/*
 * Lets a later start hand what it was opened with to the instance already listening on a local
 * socket. A request is one line of compact JSON: an array for entries to open, an object for an
 * uninstall or an action. The sending side blocks until it has an answer or gives up; the
 * listening side runs on the event loop and turns each line into a signal or a call to the intent
 * handler. Plain requests get a fixed acknowledgement, actions a JSON reply.
 */
#include "App/Shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Log.h"
#include "Platform/SocketPath.h"
#include "Utilities/TestHost.h"

namespace vantorel {

namespace {

constexpr auto removedAppsURL = "vantorel://removed-apps";

// Where a start finds the instance: empty when the socket's short-path folder
// cannot be trusted, so nothing there is told what this start was opened with.
QString reachablePath(const QString& socketPath) {
    const auto chosen =
        SocketPath::forConnecting(QFile::encodeName(socketPath).toStdString(), ::getuid(), SocketPath::Reach::owner);
    // The result holds either the path to use or the reason it was refused, which goes to the log.
    if (const auto* path = std::get_if<std::filesystem::path>(&chosen)) return QFile::decodeName(path->c_str());
    logf("instance", "{}", std::get<std::string>(chosen));
    return {};
}

bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
    // as another user.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent, std::chrono::milliseconds lineTimeout)
    : QObject(parent), socketPath_(std::move(socketPath)), lineTimeout_(lineTimeout) {
    // Set here because the option takes effect when the server starts to listen.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    if (TestHost::isActive())
        return QString::fromStdString((TestHost::supportDirectory() / "instance.socket").string());
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value is ignored like an empty one, as it would make the socket depend on the
    // working directory.
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/local.vantorel.app.socket");
}

SingleInstance::Delivery SingleInstance::send(const QByteArray& message, int timeoutMs,
                                              int acknowledgementTimeoutMs) const {
    // Up to the connection a failure means noInstance; after it, anything but the exact
    // acknowledgement means unacknowledged, so the caller can tell an absent instance from a
    // silent one.
    const QString path = reachablePath(socketPath_);
    if (path.isEmpty()) return Delivery::noInstance;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return Delivery::noInstance;
    socket.write(message + '\n');
    socket.flush();
    // Being connected proves nothing: the kernel queues connections the
    // instance may drop unread (a flood of them, or a hung instance). Only
    // its answer does.
    const QByteArray expected = QByteArray(acknowledgement) + '\n';
    QByteArray answer;
    QDeadlineTimer deadline(acknowledgementTimeoutMs);
    // Reads no more than the expected length and stops early at a newline, so a shorter wrong
    // answer does not use up the timeout.
    while (answer.size() < expected.size() && !answer.contains('\n')) {
        // One deadline covers all rounds: with 1000 ms given and 300 spent, the next wait lasts at
        // most 700.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        answer += socket.read(expected.size() - answer.size());
    }
    socket.disconnectFromServer();
    return answer == expected ? Delivery::delivered : Delivery::unacknowledged;
}

SingleInstance::Delivery SingleInstance::forwardToRunningInstance(const QStringList& entries, int timeoutMs,
                                                                  int acknowledgementTimeoutMs) const {
    // Compact JSON escapes line breaks inside strings, so the newline that send() appends is the
    // only one and marks the end.
    return send(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact), timeoutMs,
                acknowledgementTimeoutMs);
}

SingleInstance::Delivery SingleInstance::forwardUninstall(const QStringList& paths, int timeoutMs,
                                                          int acknowledgementTimeoutMs) const {
    // Being an object, not an array, is what sets this apart from entries to open in
    // handleMessage().
    const QJsonObject message{{QStringLiteral("uninstall"), QJsonArray::fromStringList(paths)}};
    return send(QJsonDocument(message).toJson(QJsonDocument::Compact), timeoutMs, acknowledgementTimeoutMs);
}

std::optional<IntentReply> SingleInstance::forwardIntent(const IntentInvocation& invocation, int timeoutMs) const {
    const QString path = reachablePath(socketPath_);
    // Nothing is returned only when no instance was reached. Once connected, every failure becomes
    // a reply, so the caller does not take a lost request for one never sent.
    if (path.isEmpty()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return std::nullopt;
    // The socket's own buffer holds no more than a reply may be.
    socket.setReadBufferSize(maximumMessageBytes + 1);
    socket.write(QJsonDocument(IntentCommand::encode(invocation)).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    // A clean may take minutes: the reply is awaited until it comes or the
    // instance goes, but never read past the bound.
    QByteArray line;
    for (;;) {
        // One byte beyond the bound leaves room for the newline. With a bound of 100, a reply of
        // 100 bytes and its newline fits, while 101 bytes without a newline are oversized.
        line += socket.read(maximumMessageBytes + 1 - line.size());
        if (const auto end = line.indexOf('\n'); end >= 0) {
            line.truncate(end);
            break;
        }
        if (line.size() > maximumMessageBytes) return IntentCommand::oversizedReply(maximumMessageBytes);
        // The second look at bytesAvailable() matters when the instance answers and closes at
        // once: the wait may fail while the last bytes are still to be read.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(-1) && socket.bytesAvailable() == 0)
            return IntentCommand::vanishedReply();
    }
    const auto document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return IntentCommand::unreadableReply();
    return IntentCommand::decodeReply(document.object()).value_or(IntentCommand::unreadableReply());
}

bool SingleInstance::listen() {
    // The folder must exist before a socket can be bound in it.
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    const auto chosen =
        SocketPath::forListening(QFile::encodeName(socketPath_).toStdString(), ::getuid(), SocketPath::Reach::owner);
    if (const auto* refusal = std::get_if<std::string>(&chosen)) {
        listenError_ = QString::fromStdString(*refusal);
        logf("instance", "cannot listen: {}", *refusal);
        return false;
    }
    const QString path = QFile::decodeName(std::get<std::filesystem::path>(chosen).c_str());
    if (!server_.listen(path)) {
        // A socket left by a process that ended: nobody answered, so it goes.
        QLocalServer::removeServer(path);
        // The second attempt is the last. Its error is kept in listenError_, like the refusal
        // above.
        if (!server_.listen(path)) {
            listenError_ = QStringLiteral("cannot listen on %1: %2").arg(path, server_.errorString());
            logf("instance", "{}", listenError_.toStdString());
            return false;
        }
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return true;
}

void SingleInstance::acceptConnection() {
    // One newConnection may stand for several waiting sockets, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            logf("instance", "refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (openConnections_ >= maximumConnections) {
            logf("instance", "dropped a connection: {} are open", openConnections_);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        // Counted down when the socket is destroyed, not when it disconnects, so one still
        // awaiting deletion keeps its place under the limit.
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        socket->setReadBufferSize(maximumMessageBytes + 1);
        QPointer<QLocalSocket> guarded(socket);
        // Shared by the callbacks below: whichever comes first, a full line, an oversized message
        // or the timeout, settles the connection, and the others then do nothing.
        auto handled = std::make_shared<bool>(false);
        const auto drop = [guarded, handled] {
            *handled = true;
            if (!guarded) return;
            guarded->abort();
            guarded->deleteLater();
        };
        // Reads the one line a start sends; a message past the bound, or a
        // sender that goes away without a line, is dropped.
        auto readMessage = [this, guarded, handled, drop] {
            if (!guarded || *handled) return;
            if (guarded->canReadLine()) {
                *handled = true;
                handleMessage(guarded->readLine(maximumMessageBytes + 1), guarded);
            } else if (guarded->bytesAvailable() > maximumMessageBytes) {
                drop();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readMessage);
        connect(socket, &QLocalSocket::disconnected, this, [guarded, readMessage] {
            // A sender may write its line and leave at once, so what is buffered is read before
            // the socket is deleted.
            readMessage();
            if (guarded) guarded->deleteLater();
        });
        // Counted from the connection, not from its last byte: a trickle of
        // bytes does not keep it open.
        QTimer::singleShot(lineTimeout_, socket, [handled, drop] {
            // Limits only the wait for the line. Once that is taken, an action may run longer than
            // the timeout and still reply.
            if (!*handled) drop();
        });
        // Bytes that came before readyRead was connected may raise no further signal, so one read
        // is queued in any case.
        QMetaObject::invokeMethod(this, readMessage, Qt::QueuedConnection);
    }
}

void SingleInstance::handleMessage(const QByteArray& line, QLocalSocket* socket) {
    QPointer<QLocalSocket> guarded(socket);
    // Any other start is told its request was taken, which is all it
    // waits for; only an action is answered with more.
    const auto close = [guarded] {
        if (!guarded) return;
        guarded->write(QByteArray(acknowledgement) + '\n');
        guarded->flush();
        guarded->disconnectFromServer();
    };
    const auto document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject()) {
        // Acknowledged before the signal, so the sender does not wait for whatever the slots do. A
        // line that is not valid JSON comes this way too and activates with no entries.
        close();
        emit activated(acceptedEntries(line));
        return;
    }
    const QJsonObject message = document.object();
    if (message.contains(QStringLiteral("uninstall"))) {
        close();
        QStringList paths;
        // This filter also keeps out the removed-apps URL, which acceptedEntries() would let
        // through but is no path to uninstall.
        for (const auto& value : message.value(QStringLiteral("uninstall")).toArray())
            if (value.isString() && QDir::isAbsolutePath(value.toString())) paths << value.toString();
        emit uninstallRequested(acceptedEntries(paths));
        return;
    }
    auto reply = [guarded](const IntentReply& answer) {
        // The handler may answer much later, when the socket is deleted or the sender has left;
        // the answer is then dropped.
        if (!guarded || guarded->state() != QLocalSocket::ConnectedState) return;
        guarded->write(QJsonDocument(IntentCommand::encode(answer)).toJson(QJsonDocument::Compact) + '\n');
        guarded->flush();
        guarded->disconnectFromServer();
    };
    const auto invocation = IntentCommand::decodeInvocation(message);
    // A request that cannot be decoded and one that arrives with no handler set get the same
    // reply, so the sender is not left waiting.
    if (!invocation || !intentHandler_) {
        reply(IntentCommand::unknownRequest());
        return;
    }
    intentHandler_(*invocation, std::move(reply));
}

QStringList SingleInstance::acceptedEntries(const QByteArray& message) {
    if (message.size() > maximumMessageBytes) return {};
    const auto document = QJsonDocument::fromJson(message.trimmed());
    // Anything but an array gives an empty list, and elements that are not strings are skipped.
    if (!document.isArray()) return {};
    QStringList entries;
    for (const auto& value : document.array())
        if (value.isString()) entries << value.toString();
    return acceptedEntries(entries);
}

QStringList SingleInstance::acceptedEntries(const QStringList& entries) {
    QStringList accepted;
    for (const auto& entry : entries) {
        // The limit counts accepted entries, not those looked at: with a limit of 2, a missing
        // path followed by /a, /b and /c gives /a and /b. Order and duplicates are kept.
        if (accepted.size() >= maximumEntries) break;
        // Compared and passed on as it stands, since cleanPath() would shorten its double slash.
        if (entry == QLatin1String(removedAppsURL)) {
            accepted << entry;
        } else if (QDir::isAbsolutePath(entry) && QFileInfo::exists(entry)) {
            // Tidies the path, so /opt/x/../y/ becomes /opt/y.
            accepted << QDir::cleanPath(entry);
        }
    }
    return accepted;
}

}  // namespace vantorel
