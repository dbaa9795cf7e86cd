#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace vantorel {

// One running instance per user: the first start listens on a local socket
// in the user's runtime folder; a later start hands it its URLs and paths
// and exits. Only the same user may talk to the socket, messages are
// bounded, and only the removed-apps URL and existing absolute paths pass.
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
    // Starts listening; false when the socket cannot be made.
    bool listen();

    // What a message may carry on: the exact removed-apps URL and absolute
    // paths that exist; everything else is dropped.
    static QStringList acceptedEntries(const QByteArray& message);
    static QStringList acceptedEntries(const QStringList& entries);

signals:
    // A later start arrived; `entries` are what it was opened with (none
    // when it was only started again).
    void activated(const QStringList& entries);

private:
    void acceptConnection();

    QString socketPath_;
    QLocalServer server_;
};

}  // namespace vantorel
