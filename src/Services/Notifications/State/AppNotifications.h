#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "Services/Notifications/State/NotificationCenter.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/TestHost.h"

namespace vantorel {

// The notices of a scheduled cleanup, each a fresh entry shortly after the
// cleanup ends. Nothing is posted under a test host.
class ScheduledCleanupNotices {
public:
    ScheduledCleanupNotices(UserNotificationCenter& center, TestHost::Environment environment)
        : center_(center), environment_(std::move(environment)) {}

    // Asked right before every scan-result notice and every re-arm.
    QCoro::Task<bool> requestAuthorizationIfNeeded();

    QCoro::Task<> notifyScheduledCleanFinished(int64_t bytesMovedToTrash, int deletedCount);
    QCoro::Task<> notifyNothingEligible();
    QCoro::Task<> notifyScheduledCleanFailed();

    static QString finishedTitle();
    static QString finishedBody(int64_t bytesMovedToTrash, int deletedCount);
    static QString nothingEligibleBody();
    static QString failedTitle();
    static QString failedBody();

private:
    QCoro::Task<> deliver(QString title, QString body);

    UserNotificationCenter& center_;
    TestHost::Environment environment_;
};

// The notices of the menu-bar panel: a scan's result, with a button that
// cleans the safe files when there is something to clean, and the
// confirmation of a clean. Posted only when notifications are allowed.
class MenuScanNotifier {
public:
    static constexpr const char* resultCategoryIdentifier = "kestro.menuScan.result";
    static constexpr const char* cleanActionIdentifier = "kestro.menuScan.clean";

    MenuScanNotifier(UserNotificationCenter& center, TestHost::Environment environment)
        : center_(center), environment_(std::move(environment)) {}

    // Registers the result category with its clean action, replacing every
    // category registered before.
    void configure();
    QCoro::Task<> notifyScanResult(int64_t readyBytes);
    QCoro::Task<> notifyCleaned(int64_t bytesMovedToTrash);

    static QString scanResultTitle();
    static QString scanResultBody(int64_t readyBytes);
    static QString cleanedTitle(int64_t bytesMovedToTrash);
    static QString cleanedBody();

private:
    QCoro::Task<> deliver(QString title, QString body, QString category);

    UserNotificationCenter& center_;
    TestHost::Environment environment_;
};

// The application's handler of notification answers: the clean action of a
// scan-result notice runs the clean action, a plain click the click action;
// any other answer runs nothing.
class DesktopNotifications final : public ScanResultNotifications {
public:
    DesktopNotifications(UserNotificationCenter& center, TestHost::Environment environment)
        : center_(center), menuScan_(center, std::move(environment)) {}

    void installPresentationDelegate() override;
    void configure() override { menuScan_.configure(); }

private:
    UserNotificationCenter& center_;
    MenuScanNotifier menuScan_;
};

}  // namespace vantorel
