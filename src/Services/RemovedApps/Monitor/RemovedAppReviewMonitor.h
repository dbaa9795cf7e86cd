#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "Models/UninstallPlans.h"
#include "Services/RemovedApps/Monitor/ReviewHost.h"
#include "Services/RemovedApps/Monitor/WatchChannel.h"
#include "Services/RemovedApps/Monitor/WatcherHealth.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/RemovedAppReviewPresence.h"
#include "Services/RemovedApps/WatchAgentService.h"
#include "Services/ShellServices/ShellServices.h"

namespace vantorel {

class FlowTimers;

// Offers a review of an app's leftovers when the user deletes the app
// outside the uninstaller. The watch agent notices the removal and hands it
// over; this monitor keeps the agent registered and checks that it really
// runs (the health the user is shown), drains the handed-off records into a
// queue, prepares one review at a time once onboarding, Full Disk Access and
// a free screen allow, follows the sheet and the cleanup it starts, withdraws
// apps that come back, and closes the window or quits again after a launch
// made only for a review.
//
// Main thread only. Its flows (the probe, the agent work, the drain, the
// preparation) hold the monitor weakly and end quietly once it is gone.
class RemovedAppReviewMonitor final : public QObject, public RemovedAppMonitor {
    Q_OBJECT
    // The review switch as a screen binds it.
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    enum class Phase { idle, preparing, reviewing, cleaning };

    // The main window as the monitor handles it.
    struct Window {
        std::function<bool()> isOnScreen;
        std::function<void()> reveal;
        std::function<void()> closeWithoutQuitting;
        std::function<void()> hideApplication;
        std::function<void()> terminate;
        std::function<bool()> showsMenuBarIcon;
    };

    // A watch of the application folders that reports the lower-cased
    // identifiers of every app they hold after each change.
    class PresenceWatch {
    public:
        virtual ~PresenceWatch() = default;
    };
    using PresenceWatchFactory = std::function<std::unique_ptr<PresenceWatch>(
        std::vector<std::filesystem::path> roots, std::function<void(std::set<std::string>)> onChange)>;

    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<WatchAgentService> agentService;
        std::shared_ptr<WatchChannel> channel;
        std::shared_ptr<FlowTimers> timers;
        std::filesystem::path ownAgentExecutable;
        // False under a test host: nothing registers, posts or probes.
        bool managesLiveAgent = false;
        RemovedAppPresence::Places places;
        Window window;
        // Where the user approves background items; nothing on this desktop.
        std::function<void()> openLoginItemsSettings;
        PresenceWatchFactory presenceWatch;
    };

    static constexpr int probeAttempts = 15;
    static constexpr double probeInterval = 3.0;
    static constexpr double windowWaitThrottle = 1.0;

    // The application's collaborators around the given window.
    static Dependencies live(Window window);

    explicit RemovedAppReviewMonitor(Dependencies dependencies, QObject* parent = nullptr);
    ~RemovedAppReviewMonitor() override;

    // ---- Supervision ----
    void attach(KestroStore& store) override;
    void attach(std::shared_ptr<ReviewHost> host);
    bool isEnabled() const override { return isEnabled_; }
    Q_INVOKABLE void setEnabled(bool enabled);
    void refreshAgentStatus();
    void restartWatcher();
    void fixWatcher();
    void openLoginItemsSettings();
    QCoro::Task<bool> isAgentRegistered();
    // Pings once and waits up to `seconds` for this bundle's agent to answer.
    QCoro::Task<bool> ownAgentAnswers(double seconds);
    // Turns reviews off and returns once the agent is unregistered.
    QCoro::Task<> turnOffForUninstall();
    void stopWatchingWhileOff() override;

    WatcherHealth watcherHealth() const { return watcherHealth_; }
    bool isRestartingWatcher() const { return isRestartingWatcher_; }

    // ---- Reviews ----
    void drainPendingRemovals() override;
    void userOpenedWindow() override;
    bool quitsWhenDone() const override { return quitsWhenDone_; }
    // Apps this application removes itself get no review from the agent.
    void noteRemovalByKestro(const std::vector<std::filesystem::path>& bundles);

    Phase phase() const { return phase_; }
    std::vector<std::string> queuedAppIDs() const;
    std::optional<std::string> currentAppID() const;
    bool quitsOnceCleanEnds() const { return quitsOnceCleanEnds_; }
    bool openedWindowForReview() const { return openedWindowForReview_; }
    bool isDraining() const { return isDraining_; }
    bool isPresenceWatching() const { return presenceWatch_ != nullptr; }

signals:
    void watcherHealthChanged();
    void isRestartingWatcherChanged();
    void isEnabledChanged();
    void agentWorkFinished();

private:
    struct Pending {
        InstalledApp app;
        std::optional<std::uint64_t> fileNumber;
    };

    // Supervision.
    void runAgentWork(std::function<QCoro::Task<>()> work);
    static QCoro::Task<> runAgentWorkChain(QPointer<RemovedAppReviewMonitor> self);
    QCoro::Task<> reconcileAgentRegistration();
    QCoro::Task<std::optional<std::string>> unregisterOffMain();
    void unregisterAgent();
    void announceAgentOwner();
    void agentAnswered(const QString& path);
    void probeAgent();
    static QCoro::Task<> probe(QPointer<RemovedAppReviewMonitor> self, std::shared_ptr<FlowTimers> timers,
                               std::stop_token stop);
    void cancelProbe();
    void updateHealth();
    void setWatcherHealth(WatcherHealth health);
    void setIsRestartingWatcher(bool restarting);
    QCoro::Task<WatchAgentStatus> readAgentStatus();
    void applyAgentStatus();

    // Reviews.
    static QCoro::Task<> drain(QPointer<RemovedAppReviewMonitor> self);
    void enqueue(const RemovedAppHandoff::Record& record);
    void processQueue();
    bool hasAccessAfterRefresh();
    static QCoro::Task<> prepare(QPointer<RemovedAppReviewMonitor> self, Pending entry);
    bool isCurrent(const Pending& entry) const;
    void present(RemovedAppLeftoverPlan plan);
    void reviewSheetClosed();
    void cleanupSummaryClosed();
    void quitIfHeldForClean();
    void finishReview(bool keepingRecord);
    void waitForWindow();
    void windowWaiterFired();
    void stopWaitingForWindow();
    void showWindowForAccess();
    void closeWindowIfOpenedForReview();
    void discardRecord(const std::string& path);
    void onNextTurn(std::function<void()> work);
    void observeHost();
    void onboardingChanged();

    // Apps that come back.
    bool isPresenceWatchNeeded() const;
    void updatePresenceWatch();
    void withdrawReturnedApps(std::set<std::string> installedBundleIDs);

    Dependencies dependencies_;
    std::shared_ptr<ReviewHost> host_;
    std::vector<QMetaObject::Connection> hostConnections_;
    int onboardingObserver_ = -1;

    bool isEnabled_ = false;
    WatcherHealth watcherHealth_ = WatcherHealth::off;
    bool isRestartingWatcher_ = false;
    bool lastRegistrationFailed_ = false;
    // What the service manager last said of the agent (read off the main thread).
    WatchAgentStatus knownAgentStatus_ = WatchAgentStatus::notRegistered;
    std::optional<bool> agentAnswered_;
    bool answeredDuringProbe_ = false;
    std::optional<std::stop_source> probeStop_;
    std::deque<std::function<QCoro::Task<>()>> agentWork_;
    bool isAgentWorkRunning_ = false;

    std::deque<Pending> queue_;
    Phase phase_ = Phase::idle;
    std::optional<Pending> current_;
    bool openedWindowForReview_ = false;
    bool quitsWhenDone_ = false;
    bool quitsOnceCleanEnds_ = false;
    bool revealedForBlockedReview_ = false;
    QMetaObject::Connection windowWaiter_;
    bool windowWaitScheduled_ = false;
    std::optional<double> lastWindowWaitFire_;
    bool isDraining_ = false;
    bool needsAnotherDrain_ = false;

    // The store's last values, so a repeated value is no change.
    bool hadPlan_ = false;
    bool hadSummary_ = false;
    bool wasDeleting_ = false;
    bool hadAccess_ = false;
    bool wasLookDeeperPresented_ = false;
    bool hadCompletedOnboarding_ = false;

    std::unique_ptr<PresenceWatch> presenceWatch_;
    bool isStartingPresenceWatch_ = false;
};

}  // namespace vantorel
