/*
 * Connects the removed-app monitor and the shared shell services to the running application. The
 * monitor gets its view of the main window as a set of callbacks, and the services get the
 * monitor, the external uninstall handler and the shortcuts. Both are set up once, on first use,
 * and the services' set-up creates the monitor if nothing has yet.
 */
#include "App/Shell/RemovedAppMonitorWiring.h"

#include <QGuiApplication>
#include <QWindow>

#include "App/Launch/StartupPreferences.h"
#include "App/Shell/AppWindowPresenter.h"
#include "App/Shell/EntryPointsWiring.h"
#include "App/Shell/SelfUninstallWiring.h"
#include "App/Shell/WindowServices.h"
#include "Platform/UserDefaults.h"
#include "Services/EntryPoints/State/ExternalUninstallRequests.h"
#include "Services/EntryPoints/State/ShortcutsActions.h"
#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"
#include "Services/ShellServices/ShellServices.h"
#include "Services/Store/AppEnvironment.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

QWindow* mainWindow() {
    return MainWindowLocator::appWindow(QGuiApplication::topLevelWindows());
}

RemovedAppReviewMonitor::Window liveWindow() {
    // The callbacks look the window up on each call instead of keeping a pointer, so they hold
    // when the window is closed or replaced.
    return {
        .isOnScreen =
            [] {
                auto* window = mainWindow();
                // A minimised window counts as on screen, even if it is not visible.
                return window && (window->isVisible() || window->windowStates().testFlag(Qt::WindowMinimized));
            },
        .reveal = [] { AppWindowPresenter::reveal(); },
        .closeWithoutQuitting =
            [] {
                // The window's address serves as its WindowId, so it is taken only from a window
                // just found.
                if (auto* window = mainWindow())
                    LiveWindows::shared().quitter.closeWithoutQuitting(reinterpret_cast<WindowId>(window));
            },
        .hideApplication =
            [] {
                // Hides every visible top-level window, not just the main one.
                for (auto* window : QGuiApplication::topLevelWindows())
                    if (window->isVisible()) window->hide();
            },
        .terminate =
            [] {
                // Without a termination handler in place this does nothing.
                if (auto& handler = LiveWindows::terminationHandler()) handler();
            },
        .showsMenuBarIcon = [] { return StartupPreferences::persistedShowsMenuBarIcon(*standardUserDefaults()); },
    };
}

// The actions' app parameters, refreshed at start-up and after each scan of
// the installed apps.
class DesktopAppShortcuts final : public AppShortcuts {
public:
    void updateAppShortcutParameters() override { KestroAppShortcuts::refreshAppList(); }
};

}  // namespace

std::shared_ptr<RemovedAppReviewMonitor> liveRemovedAppMonitor() {
    // Never deleted: it lives as long as the process, and its teardown must
    // not run after the application object is gone.
    static const std::shared_ptr<RemovedAppReviewMonitor> shared = [] {
        // The empty deleter keeps the object alive even when the last shared pointer goes at exit.
        std::shared_ptr<RemovedAppReviewMonitor> monitor(
            new RemovedAppReviewMonitor(RemovedAppReviewMonitor::live(liveWindow())), [](RemovedAppReviewMonitor*) {});
        // Each activation reads the agent's status again and probes it.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(application, &QGuiApplication::applicationStateChanged, monitor.get(),
                             [monitor = monitor.get()](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive) monitor->refreshAgentStatus();
                             });
        return monitor;
    }();
    return shared;
}

ShellServices& applicationShellServices() {
    static ShellServices& services = []() -> ShellServices& {
        // Fills the environment's own object in place, so code that already holds a reference to
        // it sees the parts as well.
        auto& shared = AppEnvironment::shellServices();
        shared.removedAppMonitor = liveRemovedAppMonitor();
        shared.externalUninstall = liveExternalUninstall();
        shared.appShortcuts = std::make_shared<DesktopAppShortcuts>();
        installSelfUninstallOwners(liveRemovedAppMonitor());
        return shared;
    }();
    return services;
}

}  // namespace vantorel
