#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "Services/RemovedApps/State/BusSenderGate.h"
#include "Platform/Clock.h"
#include "Services/RemovedApps/State/ApplicationsFolderWatcher.h"
#include "Services/RemovedApps/State/WatchClock.h"

namespace vantorel {

class MountTableWatcher;

// The watch agent, shipped in the bundle and run per user, keeps an eye on
// the app folders even while the application is closed. An app moved to
// the Trash or deleted makes it leave a record and start the application to
// review what the app left behind. It replies to the application's pings,
// yields when the application adopts a different agent copy, and notices
// its own executable being replaced or deleted. No window and no log: when
// something fails, it simply does nothing.
//
// Used from the main thread.
class WatchAgent final : public QObject {
    Q_OBJECT

public:
    // Everything the agent reaches outside itself.
    struct Environment {
        std::optional<std::string> ownPath;  // the agent's executable, links resolved
        std::filesystem::path handoffRoot;
        std::function<std::vector<std::filesystem::path>()> roots;
        std::function<bool(const InstalledApp&)> otherCopyExists;
        std::function<void(const std::filesystem::path& app)> openApplication;
        std::function<bool(const std::filesystem::path& app)> newCopyIsComplete;
        std::function<void(int status)> exit;
        std::function<Date()> now;
        std::shared_ptr<WatchClock> clock;
        ApplicationsFolderWatcher::Options watcherOptions;
        std::optional<QDBusConnection> bus;  // none without a session bus
        // Who a connection on the bus is; none: the bus is asked.
        BusSenderGate::LookUp lookUpSender;
        BusSenderGate::Limits senderLimits;
        std::filesystem::path mountTable;  // empty: drive changes are not watched
    };
    static Environment live();
    // Asks the bus who a unique name is, in one round trip with a short limit.
    static BusSenderGate::LookUp busSenderLookUp(QDBusConnection bus);

    static constexpr auto selfCheckInterval = std::chrono::seconds(10);
    static constexpr auto followingRetryDelay = std::chrono::seconds(30);
    static constexpr int replacementGiveUpChecks = 30;

    explicit WatchAgent(Environment environment, QObject* parent = nullptr);
    ~WatchAgent() override;

    // What the program does before its run loop: listen for the owner, and
    // unless it runs from a Trash, watch, check its executable and follow
    // changes of the application folders.
    void begin();

    // What the signals, timers and the watcher call; public so the
    // application's supervision can be exercised without a bus.
    void ownerAnnounced(const std::optional<std::string>& announcedPath);
    void answerPing();
    void checkExecutable();
    void appFoldersMayHaveChanged();
    void handle(const ApplicationsFolderWatcher::Departure& departure);
    std::optional<std::filesystem::path> containingApp() const;

    const ApplicationsFolderWatcher* watcher() const { return watcher_.get(); }
    const BusSenderGate& senders() const { return senders_; }

private Q_SLOTS:
    void ownerSignal(const QDBusMessage& message);
    void pingSignal(const QDBusMessage& message);
    void appFoldersChangedSignal(const QDBusMessage& message);
    void nameOwnerChangedSignal(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void listenForOwner();
    void startWatching();
    void stopWatching();
    void watchOwnExecutable();
    void scheduleSelfCheck();
    void listenForAppFolderChanges();
    std::optional<BusSenderIdentity> admittedSender(const QDBusMessage& message);

    Environment environment_;
    BusSenderGate senders_;
    std::unique_ptr<ApplicationsFolderWatcher> watcher_;
    std::unique_ptr<MountTableWatcher> mountWatcher_;
    std::optional<std::uint64_t> launchedFileNumber_;
    std::optional<std::uint64_t> lastFileNumber_;
    int replacedChecks_ = 0;
    std::vector<std::string> watchedRoots_;
};

// Raises the soft limit of open files towards 8192 (the agent holds one
// handle per indexed bundle); failures keep the default.
void raiseOpenFileLimit();
// The running executable with links resolved; none when it cannot be read.
std::optional<std::string> ownExecutablePath();

}  // namespace vantorel
