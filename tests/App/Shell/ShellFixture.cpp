/*
 * Builds the doubles the shell tests share: services that write their calls to a log instead of
 * acting on them, and a store that starts no work. The services of one bundle write to the same
 * log, so a single list shows the order of calls across them. A test passes the bundle to the
 * shell, lets queued Qt work run through processUntil, and then reads the log.
 */
#include "ShellFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>

namespace vantorel::testing {

namespace {

// Like the other doubles here, it uses its log without a null check, so it must be created through
// loggingServices, which sets the log before handing it out.
struct LoggingNotifications final : ScanResultNotifications {
    std::shared_ptr<ServiceLog> log;
    void installPresentationDelegate() override { log->calls.push_back("notifications.installDelegate"); }
    void configure() override { log->calls.push_back("notifications.configure"); }
};

struct LoggingScheduledCleaning final : ScheduledCleaningRegistrar {
    std::shared_ptr<ServiceLog> log;
    void attach(KestroStore&) override { log->calls.push_back("schedule.attach"); }
    // The co_return makes this a coroutine, as the Task return type needs. QCoro starts a Task
    // eagerly, so the line is logged at the call, not when the result is awaited.
    QCoro::Task<> applyScheduleFromPrefs() override {
        log->calls.push_back("schedule.apply");
        co_return;
    }
    void observePrefsChanges() override { log->calls.push_back("schedule.observePrefs"); }
    // The callback is dropped and never called; just the registration shows in the log.
    void observeAppActivation(std::function<bool()>) override { log->calls.push_back("schedule.observeActivation"); }
    // The time is ignored, so the entry records that a sweep was asked for, not that one was due.
    QCoro::Task<> runGracefulActivationSweepIfPastDue(std::chrono::system_clock::time_point) override {
        log->calls.push_back("schedule.sweepIfPastDue");
        co_return;
    }
};

// Inherits the base constructor, which takes the defaults; that is why loggingServices builds this
// double by hand and not through logging().
struct LoggingRemovedAppMonitor final : RemovedAppMonitor {
    std::shared_ptr<ServiceLog> log;
    using RemovedAppMonitor::RemovedAppMonitor;
    void attach(KestroStore&) override { log->calls.push_back("removedApps.attach"); }
    void drainPendingRemovals() override { log->calls.push_back("removedApps.drain"); }
    // The entry says discard, unlike the method's name, so look for that word in the log.
    void stopWatchingWhileOff() override { log->calls.push_back("removedApps.discard"); }
    void userOpenedWindow() override { log->calls.push_back("removedApps.userOpenedWindow"); }
};

struct LoggingDrives final : AppFolderDriveWatching {
    std::shared_ptr<ServiceLog> log;
    void startWatchingAppFolderDrives(KestroStore&) override { log->calls.push_back("drives.watch"); }
};

struct LoggingShortcuts final : AppShortcuts {
    std::shared_ptr<ServiceLog> log;
    void updateAppShortcutParameters() override { log->calls.push_back("shortcuts.update"); }
};

struct LoggingFinder final : FinderUninstallService {
    std::shared_ptr<ServiceLog> log;
    void install() override { log->calls.push_back("finder.install"); }
    void refreshRegistrationIfNeeded(UserDefaults&) override { log->calls.push_back("finder.refresh"); }
};

struct LoggingUninstall final : ExternalUninstallHandler {
    std::shared_ptr<ServiceLog> log;
    void handle(const std::vector<std::filesystem::path>& applications) override {
        std::string line = "uninstall(";
        // Logs file names alone, so temporary folders do not show: /x/A.app and /y/B.app give
        // "uninstall(A.app;B.app;)", and an empty list gives "uninstall()".
        for (const auto& app : applications) line += app.filename().string() + ";";
        log->calls.push_back(line + ")");
    }
};

struct LoggingLastScan final : LastScanPersistence {
    std::shared_ptr<ServiceLog> log;
    QCoro::Task<> loadLastScan(KestroStore&) override {
        log->calls.push_back("lastScan.load");
        co_return;
    }
    void flushLastScanWrites(KestroStore&) override { log->calls.push_back("lastScan.flush"); }
};

struct LoggingSelfUninstall final : SelfUninstallState {
    std::shared_ptr<ServiceLog> log;
    // A test sets this to choose the answer below; asking for it leaves no entry in the log.
    bool clears = false;
    bool clearsDefaultsOnQuit() const override { return clears; }
    void finishQuit() override { log->calls.push_back("selfUninstall.finishQuit"); }
};

struct LoggingHelper final : HelperReconciliation {
    std::shared_ptr<ServiceLog> log;
    QCoro::Task<bool> reconcileVersion() override {
        log->calls.push_back("helper.reconcile");
        co_return true;
    }
};

// Works for doubles that have a default constructor and a log member.
template <typename Service>
std::shared_ptr<Service> logging(const std::shared_ptr<ServiceLog>& log) {
    auto service = std::make_shared<Service>();
    service->log = log;
    return service;
}

}  // namespace

ShellServices loggingServices(std::shared_ptr<ServiceLog> log, std::shared_ptr<UserDefaults> defaults) {
    auto monitor = std::make_shared<LoggingRemovedAppMonitor>(std::move(defaults));
    monitor->log = log;
    return {
        .notifications = logging<LoggingNotifications>(log),
        .scheduledCleaning = logging<LoggingScheduledCleaning>(log),
        .removedAppMonitor = monitor,
        .driveWatching = logging<LoggingDrives>(log),
        .appShortcuts = logging<LoggingShortcuts>(log),
        .finderService = logging<LoggingFinder>(log),
        .externalUninstall = logging<LoggingUninstall>(log),
        .lastScan = logging<LoggingLastScan>(log),
        .selfUninstall = logging<LoggingSelfUninstall>(log),
        .helperReconciliation = logging<LoggingHelper>(log),
    };
}

std::unique_ptr<KestroStore> makeQuietStore(std::shared_ptr<UserDefaults> defaults) {
    KestroStore::Dependencies dependencies;
    dependencies.defaults = std::move(defaults);
    auto sources = ScanSources::live();
    // Replaces the live permission check with a fixed yes, so results do not depend on what this
    // machine has granted.
    sources.fullDiskAccess = [] { return true; };
    dependencies.scanSources = sources;
    return std::make_unique<KestroStore>(std::move(dependencies));
}

// The condition is tested before the first pass, so one that already holds returns without running
// any events. It is evaluated once more at the end, which counts work done in the last pass, so it
// must be repeatable and free of side effects.
bool processUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace vantorel::testing
