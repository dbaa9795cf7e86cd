/*
 * Reads and turns off the background parts by forwarding to stored callbacks from coroutines.
 * SelfUninstallOwners holds the callbacks, and controls() copies them into new control objects, so
 * an owner filled in later appears only in controls built after that. The uninstaller asks
 * isOn(false) while reading, then calls turnOff() and isOn(true) for a part; turnOff() returns no
 * verdict, so that second look decides. Only the watcher and the reminder answer a thorough look
 * differently. Waits suspend on AppTimers instead of blocking the thread.
 */
#include "Services/SelfUninstall/State/SelfUninstallParts.h"

#include <QtConcurrent/QtConcurrent>
#include <coroutine>
#include <qcoro/qcorofuture.h>

#include "Services/EntryPoints/State/FinderServicePreference.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/Notifications/State/NotificationCenter.h"

namespace vantorel {

namespace {

// Parks the coroutine until the timer callback resumes it. The timers are held by reference, so
// the caller must keep them alive until then.
struct TimerPause {
    AppTimers& timers;
    std::chrono::milliseconds delay;
    // A zero or negative delay does not suspend at all, so no timer is set.
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> waiting) {
        timers.after(delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> pauseFor(AppTimers& timers, std::chrono::milliseconds delay) {
    co_await TimerPause{timers, delay};
}

// ---- The removed-app watch -----------------------------------------------------------

QCoro::Task<bool> DeletedAppsWatcherPart::isOn(bool thorough) {
    // The quick answers come first: an enabled switch or a registered agent ends the look before
    // the wait of up to three seconds.
    if (owner_.isEnabled()) co_return true;
    auto asking = owner_.isAgentRegistered();
    if (co_await asking) co_return true;
    // An agent of this bundle that still answers is on, registered or not.
    if (thorough) co_return co_await owner_.ownAgentAnswers(agentAnswerSeconds);
    co_return false;
}

QCoro::Task<> DeletedAppsWatcherPart::turnOff() {
    co_await owner_.turnOffForUninstall();
}

// ---- The privileged helper -----------------------------------------------------------

AdminHelperPart::Owner AdminHelperPart::Owner::live() {
    return {
        .statusOffMain = []() -> QCoro::Task<HelperServiceStatus> {
            co_return co_await QtConcurrent::run([] { return PrivilegedMoveClient::shared().status(); });
        },
        .turnOffForUninstall = []() -> QCoro::Task<> {
            co_await PrivilegedHelperPreferenceStore::shared().turnOffForUninstall();
        },
    };
}

QCoro::Task<bool> AdminHelperPart::isOn(bool) {
    const auto status = co_await owner_.statusOffMain();
    // A status this version does not know counts as on: it may still run.
    co_return status != HelperServiceStatus::notRegistered&& status != HelperServiceStatus::notFound;
}

QCoro::Task<> AdminHelperPart::turnOff() {
    co_await owner_.turnOffForUninstall();
}

// ---- The file-manager action ---------------------------------------------------------

FinderServicePart::Preference FinderServicePart::Preference::live() {
    return {
        .isApplying = [] { return FinderServicePreference::shared().isApplying(); },
        .isEnabled = [] { return FinderServicePreference::shared().isEnabled(); },
        .refresh = [] { FinderServicePreference::shared().refresh(); },
        .setEnabled = [](bool enabled) { return FinderServicePreference::shared().setEnabled(enabled); },
    };
}

QCoro::Task<bool> FinderServicePart::isOn(bool) {
    // Refreshed before reading, because the look after turnOff() decides whether the step
    // succeeded.
    preference_.refresh();
    co_return preference_.isEnabled();
}

QCoro::Task<> FinderServicePart::turnOff() {
    // A change still being applied would swallow ours: let it finish first,
    // but never wait more than the polls allow.
    auto timers = timers_;
    // With 40 polls of 200 ms the pauses add up to about 8 seconds at most. Once nothing is being
    // applied, the remaining rounds pass without a pause. The request below is sent even when the
    // polls run out.
    for (int poll = 0; poll < applyingPolls; ++poll)
        if (preference_.isApplying()) co_await pauseFor(*timers, applyingPollInterval);
    co_await preference_.setEnabled(false);
}

// ---- The scheduled-cleanup notice ----------------------------------------------------

CleanupReminderPart::Center CleanupReminderPart::Center::live() {
    return {
        .pendingRequestIdentifiers = [] { return UserNotificationCenter::current().pendingRequestIdentifiers(); },
        .removePendingRequests =
            [](const QStringList& identifiers) {
                UserNotificationCenter::current().removePendingNotificationRequests(identifiers);
            },
    };
}

QCoro::Task<bool> CleanupReminderPart::isOn(bool thorough) {
    const int looks = thorough ? thoroughLooks : 1;
    // This copy lives in the coroutine and keeps the timers alive, since pauseFor() only holds a
    // reference.
    auto timers = timers_;
    // A missing notice ends the loop with false; only the last look may answer true. A thorough
    // call makes 5 looks with 4 pauses of 200 ms, about 800 ms in all, while a plain call looks
    // once and does not pause.
    for (int look = 1;; ++look) {
        if (!center_.pendingRequestIdentifiers().contains(QString::fromLatin1(reminderIdentifier))) co_return false;
        if (look == looks) co_return true;
        co_await pauseFor(*timers, lookInterval);
    }
}

QCoro::Task<> CleanupReminderPart::turnOff() {
    // Nothing is checked here; the repeated looks of isOn(true) give the removal time to show in
    // the pending list.
    center_.removePendingRequests({QString::fromLatin1(reminderIdentifier)});
    co_return;
}

// ---- The login item ------------------------------------------------------------------

QCoro::Task<bool> LoginItemPart::isOn(bool) {
    co_return owner_.isRegisteredOrAwaitingApproval();
}

QCoro::Task<> LoginItemPart::turnOff() {
    owner_.turnOffLaunchAtLogin();
    co_return;
}

// ---- The owners ----------------------------------------------------------------------

SelfUninstallOwners& SelfUninstallOwners::live() {
    // Built once, on the first call, and handed out by reference, so owners assigned later are
    // seen by every later caller.
    static SelfUninstallOwners owners{
        .watcher = std::nullopt,
        .helper = AdminHelperPart::Owner::live(),
        .finderService = FinderServicePart::Preference::live(),
        .reminder = CleanupReminderPart::Center::live(),
        .loginItem = std::nullopt,
    };
    return owners;
}

SelfUninstaller::PartControls SelfUninstallOwners::controls(std::shared_ptr<AppTimers> timers) const {
    SelfUninstaller::PartControls parts;
    // The order of these lines sets the order of the list. Each control gets its own copy of its
    // owner, while the two that poll share one timers object.
    if (watcher) parts.push_back(std::make_shared<DeletedAppsWatcherPart>(*watcher));
    if (helper) parts.push_back(std::make_shared<AdminHelperPart>(*helper));
    if (finderService) parts.push_back(std::make_shared<FinderServicePart>(*finderService, timers));
    if (reminder) parts.push_back(std::make_shared<CleanupReminderPart>(*reminder, timers));
    if (loginItem) parts.push_back(std::make_shared<LoginItemPart>(*loginItem));
    return parts;
}

}  // namespace vantorel
