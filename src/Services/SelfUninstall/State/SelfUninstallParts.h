#pragma once

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/HelperClient/HelperServiceManager.h"
#include "Services/SelfUninstall/State/SelfUninstaller.h"
#include "Utilities/State/AppTimers.h"

// The five live part controls. Each reaches the service that owns its part
// through a small set of calls, so a missing owner leaves the part out and
// tests drive the controls against fakes. All on the main thread.
namespace vantorel {

// The removed-app watch and its agent.
class DeletedAppsWatcherPart final : public SelfUninstallPartControl {
public:
    // How long a thorough look waits for an agent of this bundle to answer.
    static constexpr double agentAnswerSeconds = 3;

    struct Owner {
        std::function<bool()> isEnabled;
        std::function<QCoro::Task<bool>()> isAgentRegistered;
        std::function<QCoro::Task<bool>(double seconds)> ownAgentAnswers;
        std::function<QCoro::Task<>()> turnOffForUninstall;
    };

    explicit DeletedAppsWatcherPart(Owner owner) : owner_(std::move(owner)) {}
    SelfUninstallPart part() const override { return SelfUninstallPart::deletedAppsWatcher; }
    QCoro::Task<bool> isOn(bool thorough) override;
    QCoro::Task<> turnOff() override;

private:
    Owner owner_;
};

// The privileged helper daemon.
class AdminHelperPart final : public SelfUninstallPartControl {
public:
    struct Owner {
        // The daemon's service status, read away from the main thread.
        std::function<QCoro::Task<HelperServiceStatus>()> statusOffMain;
        // Returns once the unregistration has been attempted.
        std::function<QCoro::Task<>()> turnOffForUninstall;

        // The application's helper client and preference store.
        static Owner live();
    };

    explicit AdminHelperPart(Owner owner) : owner_(std::move(owner)) {}
    SelfUninstallPart part() const override { return SelfUninstallPart::adminHelper; }
    QCoro::Task<bool> isOn(bool thorough) override;
    QCoro::Task<> turnOff() override;

private:
    Owner owner_;
};

// The file manager's "Uninstall with Brisklet" action.
class FinderServicePart final : public SelfUninstallPartControl {
public:
    static constexpr int applyingPolls = 40;
    static constexpr std::chrono::milliseconds applyingPollInterval{200};

    // The calls of the action's preference.
    struct Preference {
        std::function<bool()> isApplying;
        std::function<bool()> isEnabled;
        std::function<void()> refresh;
        // Ignored while a change is still being applied.
        std::function<QCoro::Task<>(bool enabled)> setEnabled;

        // The file-manager action's own switch.
        static Preference live();
    };

    FinderServicePart(Preference preference, std::shared_ptr<AppTimers> timers)
        : preference_(std::move(preference)), timers_(std::move(timers)) {}
    SelfUninstallPart part() const override { return SelfUninstallPart::finderService; }
    QCoro::Task<bool> isOn(bool thorough) override;
    QCoro::Task<> turnOff() override;

private:
    Preference preference_;
    std::shared_ptr<AppTimers> timers_;
};

// The pending notification of the next scheduled cleanup.
class CleanupReminderPart final : public SelfUninstallPartControl {
public:
    static constexpr const char* reminderIdentifier = "local.vantorel.app.scheduled-clean";
    static constexpr int thoroughLooks = 5;
    static constexpr std::chrono::milliseconds lookInterval{200};

    struct Center {
        std::function<QStringList()> pendingRequestIdentifiers;
        std::function<void(const QStringList& identifiers)> removePendingRequests;

        // The application's notification centre.
        static Center live();
    };

    CleanupReminderPart(Center center, std::shared_ptr<AppTimers> timers)
        : center_(std::move(center)), timers_(std::move(timers)) {}
    SelfUninstallPart part() const override { return SelfUninstallPart::cleanupReminder; }
    // Thorough: on only while the notice is still pending at every look.
    QCoro::Task<bool> isOn(bool thorough) override;
    QCoro::Task<> turnOff() override;

private:
    Center center_;
    std::shared_ptr<AppTimers> timers_;
};

// The application's own login item.
class LoginItemPart final : public SelfUninstallPartControl {
public:
    struct Owner {
        std::function<bool()> isRegisteredOrAwaitingApproval;
        // Unregisters the item; its answer is not used, the next look decides.
        std::function<void()> turnOffLaunchAtLogin;
    };

    explicit LoginItemPart(Owner owner) : owner_(std::move(owner)) {}
    SelfUninstallPart part() const override { return SelfUninstallPart::loginItem; }
    QCoro::Task<bool> isOn(bool thorough) override;
    QCoro::Task<> turnOff() override;

private:
    Owner owner_;
};

// The owners of this process's parts. The watch and the login item belong
// to the application shell, which fills them in at start-up; a part whose
// owner is missing cannot be on and is left out.
struct SelfUninstallOwners {
    std::optional<DeletedAppsWatcherPart::Owner> watcher;
    std::optional<AdminHelperPart::Owner> helper;
    std::optional<FinderServicePart::Preference> finderService;
    std::optional<CleanupReminderPart::Center> reminder;
    std::optional<LoginItemPart::Owner> loginItem;

    // The application's owners (the helper, the file-manager action's switch
    // and the notification centre from the start).
    static SelfUninstallOwners& live();

    // A control for each part that has an owner, in part order.
    SelfUninstaller::PartControls controls(std::shared_ptr<AppTimers> timers) const;
};

// Suspends the calling flow on the timers for `delay`.
QCoro::Task<> pauseFor(AppTimers& timers, std::chrono::milliseconds delay);

}  // namespace vantorel
