#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Services/Memory/MemoryFigures.h"
#include "Services/Memory/QuittableApps.h"
#include "Utilities/State/MainThreadRelay.h"

namespace vantorel {

// The state of the memory page: the machine's memory figures, the running
// apps that can be asked to quit, and the emptying of this application's own
// in-memory caches. It frees no memory of other programs and stores nothing.
// The list follows the apps' exits by itself; the figures change only on a
// refresh. Main thread only.
class MemoryToolsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(bool hasPendingQuit READ hasPendingQuit NOTIFY changed)
    Q_PROPERTY(QString pendingQuitName READ pendingQuitName NOTIFY changed)

public:
    // What the model reads and asks of the system; tests replace any of it.
    struct Environment {
        std::function<MemoryFigures()> readFigures;
        std::function<std::vector<ProcessTable::Entry>()> userProcesses;
        std::function<QuittableApps::Session()> session;
        // Asks the app to quit as if the user quit it; blocks, so it runs off
        // the main thread. True when the request was delivered.
        std::function<bool(std::int32_t pid)> requestQuit;
        // Calls `exited` on the main thread once the process has ended; the
        // watch ends with the returned object.
        std::function<std::unique_ptr<QObject>(std::int32_t pid, std::function<void()> exited)> watchExit;
        std::function<void()> clearCaches;
    };
    static Environment liveEnvironment();

    explicit MemoryToolsModel(Environment environment = liveEnvironment(), QObject* parent = nullptr);
    ~MemoryToolsModel() override;

    const MemoryFigures& figures() const { return figures_; }
    const std::vector<QuittableApps::App>& apps() const { return apps_; }
    // True until the first read of the app list has answered.
    bool isReadingApps() const { return !hasReadApps_; }
    const std::optional<QuittableApps::App>& pendingQuit() const { return pendingQuit_; }
    bool hasPendingQuit() const { return pendingQuit_.has_value(); }
    QString pendingQuitName() const;
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    bool hasMessage() const { return message_.has_value(); }

    // A figure's value as shown; counts past the largest signed 64-bit value
    // show as that value.
    static QString byteText(std::uint64_t bytes);

    // Reads the figures again, and the app list on a worker thread (asking
    // the session bus who is an application may take a while); the list
    // changes when that read ends, unless a later one has begun. The
    // message stays.
    Q_INVOKABLE void refresh();
    // Opens the quit confirmation for a listed app.
    Q_INVOKABLE void askToQuit(int pid);
    // The confirmation closed without a request.
    Q_INVOKABLE void cancelQuit();
    // "Request Quit": asks the pending app to quit; the status line tells
    // whether the request was delivered. The list changes when it exits.
    Q_INVOKABLE void confirmQuit();
    // Empties this application's in-memory caches, then refreshes.
    Q_INVOKABLE void clearCache();

signals:
    void changed();

private:
    void followExits();

    Environment environment_;
    MemoryFigures figures_;
    std::vector<QuittableApps::App> apps_;
    std::optional<QuittableApps::App> pendingQuit_;
    std::optional<QString> message_;
    std::map<std::int32_t, std::unique_ptr<QObject>> exitWatches_;
    std::shared_ptr<MainThreadRelay<MemoryToolsModel>> relay_;
    int listReads_ = 0;
    bool hasReadApps_ = false;
};

}  // namespace vantorel
