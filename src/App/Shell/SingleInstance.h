#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalSocket;

#include "Services/EntryPoints/State/IntentCommand.h"

namespace vantorel {

// One running instance per user: the first start listens on a local socket
// in the user's runtime folder; a later start hands it its URLs and paths,
// its apps to uninstall or its action, and exits (after printing an
// action's answer). Only the same user may talk to the socket, messages are
// bounded, and only the removed-apps URL, existing absolute paths and known
// actions pass.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumMessageBytes = 64 * 1024;
    static constexpr int maximumEntries = 64;

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/local.vantorel.app.socket"; a per-run folder under a
    // test host.
    static QString defaultSocketPath();

    // Hands `entries` to a running instance; false when none answers.
    bool forwardToRunningInstance(const QStringList& entries, int timeoutMs = 1000) const;
    // Hands apps to uninstall to a running instance; false when none answers.
    bool forwardUninstall(const QStringList& paths, int timeoutMs = 1000) const;
    // Runs an action in the running instance and waits, without a time
    // limit, for its reply. None when no instance answers; an empty object
    // when it went away before replying.
    std::optional<QJsonObject> forwardIntent(const IntentInvocation& invocation, int timeoutMs = 1000) const;
    // Starts listening; false when the socket cannot be made.
    bool listen();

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
    bool send(const QByteArray& message, int timeoutMs) const;

    QString socketPath_;
    QLocalServer server_;
    IntentHandler intentHandler_;
};

}  // namespace vantorel
