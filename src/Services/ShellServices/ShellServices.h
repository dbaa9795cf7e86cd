#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Utilities/TestHost.h"

namespace vantorel {

class KestroStore;
class UserDefaults;

// ---- Menu bar ---------------------------------------------------------------

// The menu-bar model as the shell wires it; the base only keeps whether it
// was attached and whether its launch scan waits.
class MenuViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAttached READ isAttached NOTIFY attachedChanged)

public:
    using QObject::QObject;

    // Once per model: follows the store; the launch scan starts at once, or
    // waits when `scansAtLaunch` is false (a windowless review launch).
    virtual void attach(KestroStore& store, bool scansAtLaunch);
    // The clean action of a scan-result notification.
    virtual void performCleanFromNotification() {}

    bool isAttached() const { return isAttached_; }
    bool isLaunchScanPending() const { return isLaunchScanPending_; }

signals:
    void attachedChanged();

private:
    bool isAttached_ = false;
    bool isLaunchScanPending_ = false;
};

// ---- Notifications ----------------------------------------------------------

// Scan-result notifications and the handler of every notification response.
class ScanResultNotifications {
public:
    virtual ~ScanResultNotifications() = default;
    // Makes the application the handler of notification responses.
    virtual void installPresentationDelegate() {}
    // Registers the scan-result category with its clean action.
    virtual void configure() {}
    // What the clean action of a notification runs.
    virtual void setCleanAction(std::function<void()> action) { cleanAction_ = std::move(action); }
    const std::function<void()>& cleanAction() const { return cleanAction_; }
    // What a plain click on a notice runs: no desktop here brings the
    // application forward by itself on it.
    void setNoticeClickAction(std::function<void()> action) { noticeClickAction_ = std::move(action); }
    const std::function<void()>& noticeClickAction() const { return noticeClickAction_; }

private:
    std::function<void()> cleanAction_;
    std::function<void()> noticeClickAction_;
};

// ---- Scheduled cleaning -----------------------------------------------------

class ScheduledCleaningRegistrar {
public:
    virtual ~ScheduledCleaningRegistrar() = default;
    virtual void attach(KestroStore&) {}
    // Applies the schedule of the preferences; started after the wiring.
    virtual QCoro::Task<> applyScheduleFromPrefs();
    virtual void observePrefsChanges() {}
    // On each activation after onboarding, runs an overdue cleanup unless the
    // application is about to quit on its own.
    virtual void observeAppActivation(std::function<bool()> quitsOnItsOwn) { (void)quitsOnItsOwn; }
    // Runs a scheduled cleanup that is past due to its end before the
    // window's own start-up goes on; the base returns at once.
    virtual QCoro::Task<> runGracefulActivationSweepIfPastDue(std::chrono::system_clock::time_point referenceDate);
    // When the next scheduled clean falls due, while scheduled cleaning is
    // on; the base schedules nothing.
    virtual std::optional<std::chrono::system_clock::time_point> nextScheduledDueDate(
        std::chrono::system_clock::time_point referenceDate) {
        (void)referenceDate;
        return std::nullopt;
    }
    // Never under a test host.
    static bool cleansOnActivation(const TestHost::Environment& environment);
};

// ---- Removed-app monitoring -------------------------------------------------

// What the shell asks of the removed-app monitor. This base reviews
// nothing; the application runs the review monitor of the removed-apps area.
class RemovedAppMonitor {
public:
    static constexpr const char* launchedForReviewKey = "removedApps.launchedForReview";
    static constexpr const char* offerLeftoverReviewKey = "removedApps.offerLeftoverReview";

    explicit RemovedAppMonitor(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}
    virtual ~RemovedAppMonitor() = default;

    // The watch agent started the application for a review
    // ("-removedApps.launchedForReview YES").
    static bool launchedForReview(const UserDefaults& defaults);
    // Such a launch after onboarding shows no window.
    static bool startsWindowless(const UserDefaults& defaults);

    virtual void attach(KestroStore&) {}
    // The review switch.
    virtual bool isEnabled() const;
    virtual void drainPendingRemovals() {}
    virtual void stopWatchingWhileOff() {}
    // The user wants the window: a review launch no longer quits by itself.
    virtual void userOpenedWindow() {}
    virtual bool quitsWhenDone() const { return false; }
    // A URL the application was opened with: the removed-apps URL drains the
    // handed-off removals while reviews are on, and while they are off
    // stops everything the agent left behind. Other URLs are ignored.
    virtual void handleOpenURL(const QString& url);
    // "vantorel://removed-apps", also written without a host and with
    // slashes around the path.
    static bool isRemovedAppsURL(const QString& text);

private:
    std::shared_ptr<UserDefaults> defaults_;
};

// ---- Application folders on drives --------------------------------------------

class AppFolderDriveWatching {
public:
    virtual ~AppFolderDriveWatching() = default;
    virtual void startWatchingAppFolderDrives(KestroStore&) {}
};

// ---- System entry points ------------------------------------------------------

class AppShortcuts {
public:
    virtual ~AppShortcuts() = default;
    virtual void updateAppShortcutParameters() {}
};

// The "Uninstall with Brisklet" file-manager action and its registration.
class FinderUninstallService {
public:
    virtual ~FinderUninstallService() = default;
    virtual void install() {}
    virtual void refreshRegistrationIfNeeded(UserDefaults&) {}
};

// Applications opened with the application become one uninstall request; a
// newer request supersedes an older one.
class ExternalUninstallHandler {
public:
    virtual ~ExternalUninstallHandler() = default;
    virtual void handle(const std::vector<std::filesystem::path>& applications) { (void)applications; }
};

// ---- Last-scan persistence ------------------------------------------------------

class LastScanPersistence {
public:
    virtual ~LastScanPersistence() = default;
    virtual QCoro::Task<> loadLastScan(KestroStore&);
    virtual void flushLastScanWrites(KestroStore&) {}
};

// ---- Self-uninstall -------------------------------------------------------------

class SelfUninstallState {
public:
    virtual ~SelfUninstallState() = default;
    // A self-uninstall marked the user defaults for removal at quit.
    virtual bool clearsDefaultsOnQuit() const { return false; }
    virtual void finishQuit() {}
};

// ---- Privileged helper ----------------------------------------------------------

class HelperReconciliation {
public:
    virtual ~HelperReconciliation() = default;
    // Asks the application's helper client, on a worker thread, for the
    // helper's version; it reloads a stale or silent one where this copy
    // may. True when the helper is ready.
    virtual QCoro::Task<bool> reconcileVersion();
};

// One of each service above, as the shell calls them. The application sets
// its live ones over these when its environment is made; tests build their
// own.
struct ShellServices {
    std::shared_ptr<ScanResultNotifications> notifications;
    std::shared_ptr<ScheduledCleaningRegistrar> scheduledCleaning;
    std::shared_ptr<RemovedAppMonitor> removedAppMonitor;
    std::shared_ptr<AppFolderDriveWatching> driveWatching;
    std::shared_ptr<AppShortcuts> appShortcuts;
    std::shared_ptr<FinderUninstallService> finderService;
    std::shared_ptr<ExternalUninstallHandler> externalUninstall;
    std::shared_ptr<LastScanPersistence> lastScan;
    std::shared_ptr<SelfUninstallState> selfUninstall;
    std::shared_ptr<HelperReconciliation> helperReconciliation;

    // Every service at its base, which does nothing, over the given defaults.
    static ShellServices standIns(std::shared_ptr<UserDefaults> defaults);
    // The application's services, over the standard user defaults: the
    // bases until the application's environment sets its live services.
    static ShellServices& shared();
};

}  // namespace vantorel
