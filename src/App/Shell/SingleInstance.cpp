#include "App/Shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Log.h"
#include "Utilities/TestHost.h"

namespace vantorel {

namespace {

constexpr auto removedAppsURL = "vantorel://removed-apps";

bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    if (TestHost::isActive())
        return QString::fromStdString((TestHost::supportDirectory() / "instance.socket").string());
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/local.vantorel.app.socket");
}

bool SingleInstance::forwardToRunningInstance(const QStringList& entries, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact) + '\n';
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    if (!server_.listen(socketPath_)) {
        // A socket left by a process that ended: nobody answered, so it goes.
        QLocalServer::removeServer(socketPath_);
        if (!server_.listen(socketPath_)) {
            logf("instance", "cannot listen on {}: {}", socketPath_.toStdString(), server_.errorString().toStdString());
            return false;
        }
    }
    ::chmod(QFile::encodeName(socketPath_).constData(), 0600);
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            logf("instance", "refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guarded(socket);
        auto handled = std::make_shared<bool>(false);
        // Reads the one line a start sends; a message past the bound, or a
        // sender that goes away without a line, is dropped.
        auto readMessage = [this, guarded, handled] {
            if (!guarded || *handled) return;
            if (guarded->bytesAvailable() > maximumMessageBytes) {
                *handled = true;
                guarded->abort();
                return;
            }
            if (!guarded->canReadLine()) return;
            *handled = true;
            const QByteArray line = guarded->readLine(maximumMessageBytes);
            emit activated(acceptedEntries(line));
        };
        connect(socket, &QLocalSocket::readyRead, this, readMessage);
        connect(socket, &QLocalSocket::disconnected, this, [guarded, readMessage] {
            readMessage();
            if (guarded) guarded->deleteLater();
        });
        QMetaObject::invokeMethod(this, readMessage, Qt::QueuedConnection);
    }
}

QStringList SingleInstance::acceptedEntries(const QByteArray& message) {
    if (message.size() > maximumMessageBytes) return {};
    const auto document = QJsonDocument::fromJson(message.trimmed());
    if (!document.isArray()) return {};
    QStringList entries;
    for (const auto& value : document.array())
        if (value.isString()) entries << value.toString();
    return acceptedEntries(entries);
}

QStringList SingleInstance::acceptedEntries(const QStringList& entries) {
    QStringList accepted;
    for (const auto& entry : entries) {
        if (accepted.size() >= maximumEntries) break;
        if (entry == QLatin1String(removedAppsURL)) {
            accepted << entry;
        } else if (QDir::isAbsolutePath(entry) && QFileInfo::exists(entry)) {
            accepted << QDir::cleanPath(entry);
        }
    }
    return accepted;
}

}  // namespace vantorel
