#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QLocalSocket;

#include "Services/EntryPoints/State/IntentCommand.h"

namespace vantorel {

// One running instance per user: the first start listens on a local socket
// in the user's runtime folder; a later start hands it its URLs and paths,
// its apps to uninstall or its action, and exits (after printing an
// action's answer). Only the same user may talk to the socket, messages are
// bounded both ways, and only the removed-apps URL, existing absolute paths
// and known actions pass. A start that holds a connection without sending
// its line is dropped after a while, and only so many connections are held
// at once, so idle peers cannot pile up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumMessageBytes = 64 * 1024;
    static constexpr int maximumEntries = 64;
    // A start sends its line at once; one that has not within this time is
    // not a start.
    static constexpr std::chrono::milliseconds defaultLineTimeout{5000};
    // Starts come one at a time; a few at once is a burst, more is a flood.
    static constexpr int maximumConnections = 16;

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr,
                            std::chrono::milliseconds lineTimeout = defaultLineTimeout);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/local.vantorel.app.socket"; a per-run folder under a
    // test host.
    static QString defaultSocketPath();

    // How handing a start's request to a running instance went: it took the
    // request and said so; nothing listens (this start becomes the
    // instance); or something listens but never said it took the request
    // (it dropped the connection, or went silent), which the start must
    // report rather than take for delivered.
    enum class Delivery { delivered, noInstance, unacknowledged };
    // The line an instance answers once it has taken a start's request.
    static constexpr const char* acknowledgement = "{\"ok\":true}";
    // How long a start waits for that line once connected.
    static constexpr int defaultAcknowledgementTimeoutMs = 5000;

    // Hands `entries` to a running instance.
    Delivery forwardToRunningInstance(const QStringList& entries, int timeoutMs = 1000,
                                      int acknowledgementTimeoutMs = defaultAcknowledgementTimeoutMs) const;
    // Hands apps to uninstall to a running instance.
    Delivery forwardUninstall(const QStringList& paths, int timeoutMs = 1000,
                              int acknowledgementTimeoutMs = defaultAcknowledgementTimeoutMs) const;
    // Runs an action in the running instance and waits, without a time
    // limit, for its reply. None when no instance answers. A reply that
    // cannot be read (the instance went away first, or sent something
    // malformed or longer than `maximumMessageBytes`) becomes a failure
    // reply that says so; no more than the bound is ever held.
    std::optional<IntentReply> forwardIntent(const IntentInvocation& invocation, int timeoutMs = 1000) const;
    // Starts listening; false when the socket cannot be made, and then
    // `listenError` says why. A path too long for a socket's address is
    // listened on at its short path, where later starts look for it too.
    bool listen();
    QString listenError() const { return listenError_; }
    // The connections held now, from their acceptance until they close.
    int openConnections() const { return openConnections_; }

    // What a message may carry on: the exact removed-apps URL and absolute
    // paths that exist; everything else is dropped.
    static QStringList acceptedEntries(const QByteArray& message);
    static QStringList acceptedEntries(const QStringList& entries);

    // Runs an action a later start asked for; the reply goes back to it.
    using IntentHandler = std::function<void(IntentInvocation, std::function<void(const IntentReply&)> reply)>;
    void setIntentHandler(IntentHandler handler) { intentHandler_ = std::move(handler); }

signals:
    // A later start arrived; `entries` are what it was opened with (none
    // when it was only started again).
    void activated(const QStringList& entries);
    // A later start asked to uninstall these apps (existing absolute paths;
    // possibly none, which is answered too).
    void uninstallRequested(const QStringList& paths);

private:
    void acceptConnection();
    void handleMessage(const QByteArray& line, QLocalSocket* socket);
    Delivery send(const QByteArray& message, int timeoutMs, int acknowledgementTimeoutMs) const;

    QString socketPath_;
    QString listenError_;
    std::chrono::milliseconds lineTimeout_;
    // Before the server: its sockets, deleted with it, still count down.
    int openConnections_ = 0;
    QLocalServer server_;
    IntentHandler intentHandler_;
};

}  // namespace vantorel
