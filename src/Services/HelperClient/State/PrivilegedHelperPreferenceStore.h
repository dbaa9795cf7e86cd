#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/HelperClient/HelperServiceManager.h"

namespace vantorel {

class PrivilegedMoveClient;

// What the preference store asks of the helper's registration, on the main
// thread. The application's manager drives the helper client; tests give
// their own.
class PrivilegedHelperManager {
public:
    virtual ~PrivilegedHelperManager() = default;
    virtual HelperServiceStatus status() = 0;
    // Turns the helper on and answers the status it ended in.
    virtual HelperServiceStatus registerDaemon() = 0;
    virtual void unregisterDaemon() = 0;
    // Shows where the administrator approves the helper.
    virtual void openApprovalSettings() = 0;
    // Turns the helper off away from the main thread and tells `done` on
    // it; this default does it at once.
    virtual void unregister(std::function<void(bool removed)> done) {
        unregisterDaemon();
        done(true);
    }
    // Reads the status away from the main thread and tells `done` on it;
    // this default reads it at once.
    virtual void statusOffMain(std::function<void(HelperServiceStatus)> done) { done(status()); }
    // Turns the helper on away from the main thread and tells `done`, on
    // it, the status it ended in; this default does it at once.
    virtual void registerOffMain(std::function<void(HelperServiceStatus)> done) { done(registerDaemon()); }
    // Tells `observer`, on the main thread, each reconciliation's finding of
    // whether the enabled helper is silent.
    virtual void observeUnresponsive(std::function<void(bool)> observer) { (void)observer; }
};

// The manager over the application's helper client: blocking calls of the
// client that may wait for an administrator run on a worker thread.
class ClientHelperManager final : public PrivilegedHelperManager {
public:
    explicit ClientHelperManager(PrivilegedMoveClient& client) : client_(client) {}
    HelperServiceStatus status() override;
    HelperServiceStatus registerDaemon() override;
    void unregisterDaemon() override;
    void openApprovalSettings() override;
    void unregister(std::function<void(bool)> done) override;
    void statusOffMain(std::function<void(HelperServiceStatus)> done) override;
    void registerOffMain(std::function<void(HelperServiceStatus)> done) override;
    void observeUnresponsive(std::function<void(bool)> observer) override;

private:
    PrivilegedMoveClient& client_;
};

// The user-facing switch of the privileged helper: the screens observe its
// status and turn it on or off. Keeps nothing on disk: the service manager's
// registration is the only record. Main thread only.
//
// Wishes are applied one after another, in call order, from the next turn
// of the event loop on; a wish that a newer one has overtaken by its turn is
// skipped, so a quick on-off-on touches the service manager only for the
// wishes that still stand.
class PrivilegedHelperPreferenceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY statusChanged)
    Q_PROPERTY(bool needsApproval READ needsApproval NOTIFY statusChanged)
    Q_PROPERTY(bool isUnresponsive READ isUnresponsive NOTIFY isUnresponsiveChanged)
    Q_PROPERTY(bool lastRegistrationFailed READ lastRegistrationFailed NOTIFY lastRegistrationFailedChanged)

public:
    // Runs `work` on the main thread after the delay, unless `context` is
    // gone by then. The application's uses the event loop's timers.
    using Schedule = std::function<void(std::chrono::milliseconds, QObject* context, std::function<void()> work)>;

    static constexpr std::chrono::milliseconds approvalPollInterval{500};
    static constexpr int mostApprovalPolls = 600;

    explicit PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager,
                                             QObject* parent = nullptr);
    PrivilegedHelperPreferenceStore(std::shared_ptr<PrivilegedHelperManager> manager, Schedule schedule,
                                    QObject* parent = nullptr);

    // The application's one store, created on first use on the main thread.
    static PrivilegedHelperPreferenceStore& shared();

    HelperServiceStatus status() const { return status_; }
    int statusValue() const { return static_cast<int>(status_); }
    bool isEnabled() const { return status_ == HelperServiceStatus::enabled; }
    bool needsApproval() const { return status_ == HelperServiceStatus::requiresApproval; }
    bool isUnresponsive() const { return isUnresponsive_; }
    bool lastRegistrationFailed() const { return lastRegistrationFailed_; }

    // Publishes a fresh status when it differs from the published one.
    void apply(HelperServiceStatus status);
    // Records the wish and starts applying it; returns at once.
    Q_INVOKABLE void setEnabled(bool on);
    // Reads the manager's current status away from the main thread and
    // applies it when it answers (at once with a manager that reads at once).
    Q_INVOKABLE void refresh();
    // Opens the administrator's approval while the helper waits for it.
    Q_INVOKABLE void openApprovalSettings();
    // Turns the helper off and returns once every wish up to this one has
    // been applied, so the helper is unregistered (or a newer wish took over).
    QCoro::Task<> turnOffForUninstall();
    // Follows the helper client's finding that the enabled helper is silent.
    void setUnresponsive(bool unresponsive);

    // Whether the approval monitor still polls (for tests and diagnostics).
    bool isMonitoringApproval() const { return monitoring_; }

signals:
    void statusChanged();
    void isUnresponsiveChanged();
    void lastRegistrationFailedChanged();
    // Every queued wish has been applied.
    void wishesApplied();

private:
    bool hasPendingWishes() const { return applying_ || applyScheduled_ || !wishes_.empty(); }
    void scheduleApply();
    void applyWishes();
    void registerNow();
    // What the registration ended in: the approval watched for, or the
    // failure shown.
    void registered(HelperServiceStatus result);
    void monitorPendingApproval();
    void cancelMonitor();
    void pollApproval(unsigned generation);
    void setLastRegistrationFailed(bool failed);

    std::shared_ptr<PrivilegedHelperManager> manager_;
    Schedule schedule_;
    HelperServiceStatus status_;
    bool isUnresponsive_ = false;
    bool lastRegistrationFailed_ = false;
    std::optional<bool> desiredEnabled_;
    std::deque<bool> wishes_;
    bool applyScheduled_ = false;
    bool applying_ = false;
    // The monitor's run; a cancelled run finds its number outdated.
    unsigned monitorGeneration_ = 0;
    int approvalPolls_ = 0;
    bool monitoring_ = false;
    // The newest refresh; an older one's answer is dropped.
    unsigned refreshGeneration_ = 0;
};

}  // namespace vantorel
