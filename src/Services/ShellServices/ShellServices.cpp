/*
 * Gives the shell's services their base behaviour and gathers them into one set. Most bases finish
 * at once without work, so the shell can call any of them before live ones are put in place. The
 * real decisions here are whether a launch counts as a review launch, which URLs mean removed
 * apps, and whether activation may clean.
 */
#include "Services/ShellServices/ShellServices.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "Platform/UserDefaults.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

// Only the first call counts: a later one returns before it touches the pending scan, even if its
// `scansAtLaunch` differs, and emits nothing.
void MenuViewModel::attach(KestroStore&, bool scansAtLaunch) {
    if (isAttached_) return;
    isAttached_ = true;
    isLaunchScanPending_ = !scansAtLaunch;
    emit attachedChanged();
}

QCoro::Task<> ScheduledCleaningRegistrar::applyScheduleFromPrefs() {
    co_return;
}

QCoro::Task<> ScheduledCleaningRegistrar::runGracefulActivationSweepIfPastDue(std::chrono::system_clock::time_point) {
    co_return;
}

// Previews count as off only when the variable is exactly "1"; a missing variable or "0" still
// lets activation clean.
bool ScheduledCleaningRegistrar::cleansOnActivation(const TestHost::Environment& environment) {
    if (TestHost::isActive(environment)) return false;
    auto preview = environment.find("XCODE_RUNNING_FOR_PREVIEWS");
    return preview == environment.end() || preview->second != "1";
}

bool RemovedAppMonitor::launchedForReview(const UserDefaults& defaults) {
    return defaults.boolean(launchedForReviewKey);
}

// Both flags are needed, so a review launch before onboarding is finished still shows a window.
bool RemovedAppMonitor::startsWindowless(const UserDefaults& defaults) {
    return launchedForReview(defaults) && defaults.boolean("hasCompletedOnboarding");
}

// Without defaults the switch reads as off, which sends an opened removed-apps URL to
// `stopWatchingWhileOff()`.
bool RemovedAppMonitor::isEnabled() const {
    return defaults_ && defaults_->boolean(offerLeftoverReviewKey);
}

bool RemovedAppMonitor::isRemovedAppsURL(const QString& text) {
    // The scheme is compared on the raw text, so "Vantorel:" is refused, although `QUrl` would
    // lower its case. An index of -1 or 0 means there is no scheme.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || text.left(colon) != QLatin1String("vantorel")) return false;
    const QUrl url(text);
    if (!url.isValid()) return false;
    QString target = url.host();
    if (target.isEmpty()) {
        target = url.path();
        while (target.startsWith(QLatin1Char('/'))) target.remove(0, 1);
        while (target.endsWith(QLatin1Char('/'))) target.chop(1);
    }
    return target == QLatin1String("removed-apps");
}

void RemovedAppMonitor::handleOpenURL(const QString& url) {
    if (!isRemovedAppsURL(url)) return;
    if (isEnabled())
        drainPendingRemovals();
    else
        stopWatchingWhileOff();
}

QCoro::Task<> LastScanPersistence::loadLastScan(KestroStore&) {
    co_return;
}

QCoro::Task<bool> HelperReconciliation::reconcileVersion() {
    // The probes and a repair may take many seconds: never on the main thread.
    co_return co_await QtConcurrent::run([] { return PrivilegedMoveClient::shared().reconcileVersion(); });
}

ShellServices ShellServices::standIns(std::shared_ptr<UserDefaults> defaults) {
    return {
        .notifications = std::make_shared<ScanResultNotifications>(),
        .scheduledCleaning = std::make_shared<ScheduledCleaningRegistrar>(),
        .removedAppMonitor = std::make_shared<RemovedAppMonitor>(std::move(defaults)),
        .driveWatching = std::make_shared<AppFolderDriveWatching>(),
        .appShortcuts = std::make_shared<AppShortcuts>(),
        .finderService = std::make_shared<FinderUninstallService>(),
        .externalUninstall = std::make_shared<ExternalUninstallHandler>(),
        .lastScan = std::make_shared<LastScanPersistence>(),
        .selfUninstall = std::make_shared<SelfUninstallState>(),
        .helperReconciliation = std::make_shared<HelperReconciliation>(),
    };
}

ShellServices& ShellServices::shared() {
    // Made on the first call and returned by reference, so a service replaced through it is seen
    // by later callers.
    static ShellServices services = standIns(standardUserDefaults());
    return services;
}

}  // namespace vantorel
