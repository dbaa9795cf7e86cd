/*
 * Checks the controls through which the uninstall looks at and turns off the watcher, the helper,
 * the reminder, the Finder service and the login item. Each control works through callables
 * supplied by its owner, so the tests replace the system with lambdas over local variables and
 * then read what was asked and changed. The flag of isOn chooses between a quick look and a
 * thorough one, which may take longer. Where a control waits, the test starts the task, runs the
 * manual timers down and only then reads the result.
 */
#include "Services/SelfUninstall/State/SelfUninstallParts.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "SelfUninstallFakes.h"

using namespace vantorel;
using namespace vantorel::fixtures;
using namespace std::chrono_literals;

namespace {

// Wraps a known value in a task that finishes without suspending, for callables that must return a
// coroutine.
QCoro::Task<bool> answer(bool value) {
    co_return value;
}

QCoro::Task<> nothing() {
    co_return;
}

TEST(SelfUninstallParts, TheWatcherIsOnWhileAnythingOfItStillRuns) {
    struct Case {
        const char* name;
        bool enabled;
        bool registered;
        bool agentAnswers;
        bool quick;
        bool thorough;
    };
    // The third row is where the two looks differ: with reviewing off and no registration, only
    // the thorough look finds the agent that still answers.
    for (const auto& c : std::initializer_list<Case>{
             {"reviewing on", true, false, false, true, true},
             {"agent registered", false, true, false, true, true},
             {"only an agent still answering", false, false, true, false, true},
             {"nothing left", false, false, false, false, false},
         }) {
        // Stays 0 until the agent is asked. The check after the quick look therefore shows that
        // this look does not spend time waiting for an answer.
        double askedWithin = 0;
        int turnOffs = 0;
        DeletedAppsWatcherPart part({
            .isEnabled = [&] { return c.enabled; },
            .isAgentRegistered = [&] { return answer(c.registered); },
            .ownAgentAnswers =
                [&](double seconds) {
                    askedWithin = seconds;
                    return answer(c.agentAnswers);
                },
            .turnOffForUninstall =
                [&] {
                    ++turnOffs;
                    return nothing();
                },
        });
        EXPECT_EQ(QCoro::waitFor(part.isOn(false)), c.quick) << c.name;
        EXPECT_EQ(askedWithin, 0) << c.name;
        EXPECT_EQ(QCoro::waitFor(part.isOn(true)), c.thorough) << c.name;
        QCoro::waitFor(part.turnOff());
        EXPECT_EQ(turnOffs, 1);
    }
}

TEST(SelfUninstallParts, TheHelperIsOffOnlyWhenNotRegisteredOrNotFound) {
    struct Case {
        HelperServiceStatus status;
        bool on;
    };
    // The value 9 matches none of the statuses named here and still counts as on, so an unfamiliar
    // status is not mistaken for a helper that is gone.
    for (const auto& c : std::initializer_list<Case>{
             {HelperServiceStatus::enabled, true},
             {HelperServiceStatus::requiresApproval, true},
             {static_cast<HelperServiceStatus>(9), true},
             {HelperServiceStatus::notRegistered, false},
             {HelperServiceStatus::notFound, false},
         }) {
        AdminHelperPart part({
            .statusOffMain = [&]() -> QCoro::Task<HelperServiceStatus> { co_return c.status; },
            .turnOffForUninstall = [] { return nothing(); },
        });
        EXPECT_EQ(QCoro::waitFor(part.isOn(true)), c.on) << static_cast<int>(c.status);
    }
}

TEST(SelfUninstallParts, TheReminderIsOnOnlyWhilePendingAtEveryThoroughLook) {
    struct Case {
        const char* name;
        int pendingLooks;  // the notice is pending at this many looks, then gone
        bool thorough;
        bool on;
        std::chrono::milliseconds waited;
    };
    // Looks are 200 ms apart and the first comes at once. Five looks have four gaps, which makes
    // 800 ms; a notice gone at the third look ends the wait after two gaps, or 400 ms. A single
    // missing look is enough to call the reminder off.
    for (const auto& c : std::initializer_list<Case>{
             {"pending at all five looks", 99, true, true, 800ms},
             {"gone at the third look", 2, true, false, 400ms},
             {"missing at first", 0, true, false, 0ms},
             {"a quick look", 99, false, true, 0ms},
         }) {
        SCOPED_TRACE(c.name);
        auto timers = std::make_shared<ManualTimers>();
        int looks = 0;
        QStringList removed;
        CleanupReminderPart part(
            {
                .pendingRequestIdentifiers =
                    [&] {
                        // A foreign request is pending at each look, so an answer based on the
                        // list merely being non-empty would fail the "gone" rows.
                        return ++looks <= c.pendingLooks ? QStringList{"other", "local.vantorel.app.scheduled-clean"}
                                                         : QStringList{"other"};
                    },
                .removePendingRequests = [&](const QStringList& identifiers) { removed = identifiers; },
            },
            timers);
        // The task runs up to its first wait as soon as it is called, so a timer is already armed
        // when runDown starts. Running the timers first would find none.
        auto look = part.isOn(c.thorough);
        const auto waited = runDown(*timers, 200ms);
        // Stops the test if the task is still waiting, because waitFor would then hang: nothing
        // advances the manual timers any more.
        ASSERT_TRUE(look.isReady());
        EXPECT_EQ(QCoro::waitFor(look), c.on);
        EXPECT_EQ(waited, c.waited);

        QCoro::waitFor(part.turnOff());
        // Only the reminder's own identifier is removed; the request called "other" is left to its
        // owner.
        EXPECT_EQ(removed, QStringList{"local.vantorel.app.scheduled-clean"});
    }
}

TEST(SelfUninstallParts, TheFinderServiceWaitsForAChangeInProgressAtMostEightSeconds) {
    struct Case {
        const char* name;
        int applyingPolls;
        std::chrono::milliseconds waited;
    };
    // With 3 polls the fourth look finds the change finished, after three waits of 200 ms. A
    // change that never ends is given 40 such waits, or 8000 ms, and then the control goes ahead
    // anyway.
    for (const auto& c : std::initializer_list<Case>{
             {"no change in progress", 0, 0ms},
             {"a change ending after three polls", 3, 600ms},
             {"a change that never ends", 1000, 8000ms},
         }) {
        SCOPED_TRACE(c.name);
        auto timers = std::make_shared<ManualTimers>();
        int polls = 0;
        bool enabled = true;
        std::vector<bool> wishes;
        FinderServicePart part({
                                   .isApplying = [&] { return ++polls <= c.applyingPolls; },
                                   .isEnabled = [&] { return enabled; },
                                   .refresh = [] {},
                                   .setEnabled =
                                       [&](bool on) {
                                           wishes.push_back(on);
                                           enabled = on;
                                           return nothing();
                                       },
                               },
                               timers);
        // A look must not ask whether a change is in progress: it would use up one of the counted
        // polls and shorten the wait measured below.
        EXPECT_TRUE(QCoro::waitFor(part.isOn(false)));
        auto turnOff = part.turnOff();
        const auto waited = runDown(*timers, 200ms);
        ASSERT_TRUE(turnOff.isReady());
        EXPECT_EQ(waited, c.waited);
        // Exactly one request to switch off, even when the time ran out while the change was still
        // going on.
        EXPECT_EQ(wishes, std::vector<bool>{false});
        EXPECT_FALSE(QCoro::waitFor(part.isOn(true)));
    }
}

TEST(SelfUninstallParts, TheLoginItemFollowsItsRegistration) {
    bool registered = true;
    LoginItemPart part({
        .isRegisteredOrAwaitingApproval = [&] { return registered; },
        .turnOffLaunchAtLogin = [&] { registered = false; },
    });
    EXPECT_TRUE(QCoro::waitFor(part.isOn(false)));
    QCoro::waitFor(part.turnOff());
    // The registration is read anew at each look, so the result of turnOff shows without building
    // a new control.
    EXPECT_FALSE(QCoro::waitFor(part.isOn(true)));
}

TEST(SelfUninstallParts, OnlyPartsWithAnOwnerGetAControlInPartOrder) {
    // Two owners are missing and get no control. The Finder service and the login item are off but
    // still get one, since having an owner decides this and not the present state.
    SelfUninstallOwners owners{
        .watcher = std::nullopt,
        .helper = AdminHelperPart::Owner{
            .statusOffMain = []() -> QCoro::Task<HelperServiceStatus> { co_return HelperServiceStatus::enabled; },
            .turnOffForUninstall = [] { return nothing(); }},
        .finderService = FinderServicePart::Preference{
            .isApplying = [] { return false; },
            .isEnabled = [] { return false; },
            .refresh = [] {},
            .setEnabled = [](bool) -> QCoro::Task<> { co_return; },
        },
        .reminder = std::nullopt,
        .loginItem =
            LoginItemPart::Owner{.isRegisteredOrAwaitingApproval = [] { return false; }, .turnOffLaunchAtLogin = [] {}},
    };
    std::vector<SelfUninstallPart> parts;
    for (const auto& control : owners.controls(std::make_shared<ManualTimers>())) parts.push_back(control->part());
    EXPECT_EQ(parts, (std::vector<SelfUninstallPart>{SelfUninstallPart::adminHelper, SelfUninstallPart::finderService,
                                                     SelfUninstallPart::loginItem}));
}

}  // namespace
