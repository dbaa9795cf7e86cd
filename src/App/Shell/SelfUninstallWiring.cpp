/*
 * Fills the self-uninstall's owner slots with callbacks into the removed-app monitor and the login
 * item, so that it can query them and turn them off.
 */
#include "App/Shell/SelfUninstallWiring.h"

#include "App/Launch/StartupPreferences.h"
#include "App/Shell/StartupPreferenceStore.h"
#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"
#include "Services/SelfUninstall/State/SelfUninstallParts.h"

namespace vantorel {

void installSelfUninstallOwners(std::shared_ptr<RemovedAppReviewMonitor> monitor) {
    // A later call replaces both owners.
    auto& owners = SelfUninstallOwners::live();
    // The monitor lives as long as the process.
    owners.watcher = DeletedAppsWatcherPart::Owner{
        .isEnabled = [monitor] { return monitor->isEnabled(); },
        .isAgentRegistered = [monitor] { return monitor->isAgentRegistered(); },
        .ownAgentAnswers = [monitor](double seconds) { return monitor->ownAgentAnswers(seconds); },
        .turnOffForUninstall = [monitor] { return monitor->turnOffForUninstall(); },
    };
    // The state is read from the autostart item itself, while turning it off goes through the
    // preference store.
    owners.loginItem = LoginItemPart::Owner{
        .isRegisteredOrAwaitingApproval = [] { return AutostartLoginItem::live().isRegisteredOrAwaitingApproval(); },
        .turnOffLaunchAtLogin = [] { StartupPreferenceStore::shared().setLaunchesAtLogin(false); },
    };
}

}  // namespace vantorel
