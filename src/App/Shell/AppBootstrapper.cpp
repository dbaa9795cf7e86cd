/*
 * Connects the store, the menu model and the services to one another, once per bootstrapper. The
 * wiring comes from a function given at construction, and shared supplies the one with the live
 * objects. Attaching and observing happen directly and in order, while loading the last scan,
 * applying the schedule and reconciling the helper are left to a later run-loop turn. The
 * callbacks that outlive the launch hold shared pointers to services and guarded pointers to the
 * Qt objects.
 */
#include "App/Shell/AppBootstrapper.h"

#include <QPointer>

#include "App/Launch/FirstRunGate.h"
#include "App/Shell/RemovedAppMonitorWiring.h"
#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "Services/Store/AppEnvironment.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

// The shared pointer is taken by value so that the coroutine keeps the service alive while
// suspended; a reference could dangle once the calling lambda is gone. The store is a plain
// pointer and must outlive the load. QCoro tasks start at once and go on when the returned object
// is dropped, so the callers need not await them.
QCoro::Task<> loadLastScan(std::shared_ptr<LastScanPersistence> lastScan, KestroStore* store) {
    co_await lastScan->loadLastScan(*store);
}

QCoro::Task<> applySchedule(std::shared_ptr<ScheduledCleaningRegistrar> registrar) {
    co_await registrar->applyScheduleFromPrefs();
}

// Publishes only after the reconciliation has finished, so that the refreshed status can reflect
// its result.
QCoro::Task<> reconcileHelper(std::shared_ptr<HelperReconciliation> helper, std::function<void()> publishStatus) {
    co_await helper->reconcileVersion();
    publishStatus();
}

// The first-seen values are those the first-run gate stores, so the gate has to run before this
// for a new installation to have them. Both stay empty when nothing is stored.
CleanupLedgerLegacyRecord legacyRecord(const AppBootstrapper::Wiring& wiring) {
    return {
        .history = wiring.historyEntries(),
        .lifetimeMovedBytes = wiring.store->totalMovedToTrashBytes(),
        .firstSeenAt = wiring.defaults->dateValue(std::string(FirstRunGate::firstSeenAtKey)),
        .firstSeenVersion = wiring.defaults->stringValue(std::string(FirstRunGate::firstSeenVersionKey)),
        .appVersion = FirstRunGate::currentAppVersion(),
        .now = wiring.now(),
    };
}

// Drives that come and go change the application folders the store lists
// apps from.
class StoreDriveWatching final : public AppFolderDriveWatching {
public:
    void startWatchingAppFolderDrives(KestroStore& store) override { store.startWatchingAppFolderDrives(); }
};

}  // namespace

AppBootstrapper::AppBootstrapper(TestHost::Environment environment, std::function<Wiring()> makeWiring)
    : environment_(std::move(environment)), makeWiring_(std::move(makeWiring)) {}

AppBootstrapper& AppBootstrapper::shared() {
    static AppBootstrapper bootstrapper(TestHost::processEnvironment(), [] {
        Wiring wiring;
        wiring.store = &AppEnvironment::store();
        wiring.menuModel = &AppEnvironment::menuModel();
        wiring.defaults = standardUserDefaults();
        wiring.services = applicationShellServices();
        wiring.services.driveWatching = std::make_shared<StoreDriveWatching>();
        wiring.startWindowCloseQuitter = [] { LiveWindows::shared().quitter.start(); };
        wiring.historyEntries = [] { return CleanupHistoryStore::shared().archive().entries; };
        wiring.reconcileLedger = [](CleanupLedgerLegacyRecord record) {
            CleanupLedgerStore::shared().reconcile(std::move(record));
        };
        wiring.publishHelperStatus = [] { PrivilegedHelperPreferenceStore::shared().refresh(); };
        wiring.now = [] { return std::chrono::system_clock::now(); };
        return wiring;
    });
    return bootstrapper;
}

void AppBootstrapper::bootstrapOnce() {
    if (hasBootstrapped_) return;
    // Set before any work, so a call made during the launch does nothing. A launch refused by the
    // next check is not tried again either.
    hasBootstrapped_ = true;
    if (!runsAtLaunch(environment_)) return;

    // Made only past the check above, so a refused launch does not reach for the store or the
    // services through the wiring.
    Wiring wiring = makeWiring_();
    KestroStore* store = wiring.store;
    const auto& services = wiring.services;

    // Queued first but run later: the direct connections below are in place by the time the load
    // starts.
    onNextRunloopTurn([lastScan = services.lastScan, store] { loadLastScan(lastScan, store); });

    wiring.menuModel->attach(*store, !RemovedAppMonitor::startsWindowless(*wiring.defaults));
    services.notifications->configure();
    // The pointer turns null when the menu model is destroyed, so a clean action that arrives late
    // does nothing.
    QPointer<MenuViewModel> menuModel(wiring.menuModel);
    services.notifications->setCleanAction([menuModel] {
        if (menuModel) menuModel->performCleanFromNotification();
    });

    services.scheduledCleaning->attach(*store);
    onNextRunloopTurn([registrar = services.scheduledCleaning] { applySchedule(registrar); });
    services.scheduledCleaning->observePrefsChanges();
    // The monitor is passed as a function, so whether it quits when done is read when asked, not
    // fixed at launch.
    if (ScheduledCleaningRegistrar::cleansOnActivation(environment_))
        services.scheduledCleaning->observeAppActivation(
            [monitor = services.removedAppMonitor] { return monitor->quitsWhenDone(); });

    services.removedAppMonitor->attach(*store);
    services.driveWatching->startWatchingAppFolderDrives(*store);

    QPointer<KestroStore> guarded(store);
    // Reads the store's state at each call and covers both deletions and manual cleaning. Once the
    // store is destroyed the answer is false, so the guard reports no cleaning.
    CleaningQuitGuard::isCleaningActive() = [guarded] {
        return guarded && (guarded->isDeleting() || guarded->isManualCleaningInProgress());
    };
    wiring.startWindowCloseQuitter();

    // The record is gathered here from the history, the store and the defaults as they stand,
    // before the queued load of the last scan has run.
    wiring.reconcileLedger(legacyRecord(wiring));
    services.appShortcuts->updateAppShortcutParameters();
    // The uninstall action names installed apps: a new list refreshes it.
    QObject::connect(store, &KestroStore::isScanningInstalledAppsChanged, store,
                     [guarded, shortcuts = services.appShortcuts] {
                         // The signal also comes when a scan begins; only its end refreshes the
                         // shortcuts. The store is the context object too, so the connection ends
                         // with it.
                         if (guarded && !guarded->isScanningInstalledApps()) shortcuts->updateAppShortcutParameters();
                     });

    // The wiring is a local that is gone by the next turn, so the lambda copies the service
    // pointer and the publishing function out of it.
    onNextRunloopTurn([helper = services.helperReconciliation, publish = wiring.publishHelperStatus] {
        reconcileHelper(helper, publish);
    });
}

}  // namespace vantorel
