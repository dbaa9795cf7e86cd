#include "Services/Store/AppEnvironment.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/HomebrewCaskCatalog.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/EntryPoints/State/ServicesMenuRegistration.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/MenuBar/State/MenuBarModel.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Services/SelfUninstall/State/SelfUninstallQuitting.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/LiveGitStatusService.h"
#include "Services/Store/RuntimeExclusionFile.h"
#include "Services/Store/StoreBindings.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/State/ApplicationQuitRequest.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel {

namespace {

// Everything the live store is built with and wired to, in one place;
// tests build their stores from fakes instead.
KestroStore* makeLiveStore() {
    KestroStore::Dependencies dependencies;
    dependencies.defaults = standardUserDefaults();
    dependencies.fileDeleter = std::make_shared<FileDeleter>(PlatformRoots::current().home);
    dependencies.gitChecker = std::make_shared<LiveGitStatusService>();
    dependencies.lastScanStore = LastScanStore::makeDefault(TestHost::processEnvironment());
    useRuntimeExclusionFile(dependencies);
    dependencies.cleaning.notifier = scheduledCleanupNotifierOver(
        std::make_shared<ScheduledCleanupNotices>(UserNotificationCenter::current(), TestHost::processEnvironment()));
    dependencies.helperIsEnabled = [] { return PrivilegedHelperPreferenceStore::shared().isEnabled(); };
    dependencies.enableHelper = [] { PrivilegedHelperPreferenceStore::shared().setEnabled(true); };
    dependencies.appLauncher = [](const std::filesystem::path& app) {
        DesktopLauncher::shared()->openUrl(QUrl::fromLocalFile(QString::fromStdString(app.string())));
    };
    dependencies.homebrewPrefixes = HomebrewCaskCatalog::defaultPrefixes();
    // The work is named before it is awaited: g++ 12 frees a closure's
    // captures twice when the closure is a temporary inside a co_await
    // expression, which crashed the first package-manager removal there.
    dependencies.homebrewCleanup = [](HomebrewCask cask) -> QCoro::Task<> {
        // Up to two minutes of `brew`, off the main thread; its outcome is not looked at.
        auto cleaning = QtConcurrent::run([cask = std::move(cask), home = PlatformRoots::current().home] {
            HomebrewCaskCatalog::cleanup(cask, home);
        });
        co_await cleaning;
    };
    dependencies.packageManagerUninstall =
        [](PackageManagerTool tool) -> QCoro::Task<PackageManagerUninstaller::Outcome> {
        auto uninstalling =
            QtConcurrent::run([tool = std::move(tool)] { return PackageManagerUninstaller::uninstall(tool); });
        co_return co_await uninstalling;
    };
    // The agent skips the apps this application removes itself, and a copy
    // elsewhere keeps an uninstalled app's data: the removed-app rules decide
    // both, as they do for the monitor and the agent.
    dependencies.noteRemovalByKestro = [](const std::vector<std::filesystem::path>& bundles) {
        RemovedAppHandoff::ignoreBundles(AppSupportFolder::handoffRoot(), bundles, Clock::shared()->now());
    };
    dependencies.otherCopyExists = [](const InstalledApp& app) { return RemovedAppWatchPolicy::otherCopyExists(app); };
    RunningApps::setQuitRequest([](int32_t pid) { return ApplicationQuitRequest::request(pid); });
    dependencies.appScanner = std::make_shared<AppUninstallScanner>(
        AppFolders::Places::live(), AppDotFolderCatalog::shared(), HomebrewCaskCatalog::defaultPrefixes());
    // The registry of installed applications sees what the uninstaller
    // sees: drives and added folders too, so no app's data looks orphaned.
    AppRegistry::setBundleLister([] { return AppUninstallScanner::registryBundles(AppFolders::Places::live()); });
    // The model holds the store weakly: it may outlive the sheet's store.
    dependencies.makeSelfUninstaller = [](KestroStore& store) {
        QPointer<KestroStore> weak(&store);
        return SelfUninstaller::live([weak](bool running) {
            if (weak) weak->selfUninstallRunningChanged(running);
        });
    };
    return new KestroStore(std::move(dependencies));
}

// The shell starts the load at launch and flushes at termination; the
// store does both itself.
class StoreLastScan final : public LastScanPersistence {
public:
    QCoro::Task<> loadLastScan(KestroStore& store) override { co_await store.loadLastScan(); }
    void flushLastScanWrites(KestroStore& store) override { store.flushLastScanWrites(); }
};

}  // namespace

// Never deleted: these live as long as the process, and nothing may run
// their teardown off the main thread at exit.

KestroStore& AppEnvironment::store() {
    static KestroStore* const shared = [] {
        auto* store = makeLiveStore();
        // What comes back from the Trash reaches the lists as every other
        // change of the disk does.
        QObject::connect(&TrashStore::shared(), &TrashStore::itemsRestored, store, [store](const QStringList& origins) {
            DiskChange change;
            for (const auto& origin : origins) change.arrived.insert(origin.toStdString());
            store->applyDiskChange(change);
        });
        return store;
    }();
    return *shared;
}

DiskSummaryStore& AppEnvironment::diskStore() {
    static DiskSummaryStore* const shared = new DiskSummaryStore();
    return *shared;
}

TrashStore& AppEnvironment::trashStore() {
    return TrashStore::shared();
}

MenuViewModel& AppEnvironment::menuModel() {
    static MenuViewModel* const shared = new MenuBarModel({
        .bindStore = &menuStoreOver,
        .notifier =
            std::make_shared<MenuScanNotifier>(UserNotificationCenter::current(), TestHost::processEnvironment()),
        .timers = AppTimers::live(),
        .power = SystemPower::live(),
        .clock = Clock::shared(),
    });
    return *shared;
}

ShellServices& AppEnvironment::shellServices() {
    static ShellServices& shared = []() -> ShellServices& {
        auto& services = ShellServices::shared();
        services.lastScan = std::make_shared<StoreLastScan>();
        services.selfUninstall = std::make_shared<LiveSelfUninstallState>();
        // Reads the handler when a request comes, so a later handler serves it.
        services.finderService = std::make_shared<FinderUninstallProvider>(
            [&services](const std::vector<std::filesystem::path>& apps) { services.externalUninstall->handle(apps); });
        services.notifications =
            std::make_shared<DesktopNotifications>(UserNotificationCenter::current(), TestHost::processEnvironment());
        services.scheduledCleaning = std::make_shared<ScheduleRegistrar>(ScheduleRegistrar::Parts{
            .prefs = &ScheduledCleaningPreferenceStore::shared(),
            .defaults = standardUserDefaults(),
            .center = &UserNotificationCenter::current(),
            .clock = Clock::shared(),
            .bindStore = &scheduleAccessOver,
            .activation = &AppActivation::live(),
            .overrides = {},
        });
        return services;
    }();
    return shared;
}

}  // namespace vantorel
