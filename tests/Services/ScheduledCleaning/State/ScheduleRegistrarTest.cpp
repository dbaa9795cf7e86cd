/*
 * Checks when a scheduled clean falls due, what an activation sweep does about it and which notice
 * stays pending. The fixture joins real preferences and a real notification centre to a hand-moved
 * clock, hand-moved timers and a recording transport, and replaces the clean itself with a
 * counter. A test usually sets the last sweep with sweptAgo(), builds a registrar, then emits
 * becameActive or awaits the sweep directly. Results are read from the number of cleans, the dates
 * in the defaults and the delays of the live timers.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "Platform/ReferenceDate.h"
#include "Services/ScheduledCleaning/State/ScheduleRegistrar.h"
#include "support/CleaningSummary.h"
#include "support/ManualClock.h"
#include "support/ManualTimers.h"
#include "support/RecordingNotificationTransport.h"
#include "Utilities/State/WaitList.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Registrar = ScheduleRegistrar;
constexpr auto day = std::chrono::hours(24);

using fixtures::summaryOf;

// Runs the callback once the task has finished. The task starts as soon as it is created and this
// coroutine runs up to its first suspension, so a test can hold several unfinished sweeps side by
// side and see when each one completes. Keep the returned task until then.
QCoro::Task<> andThen(QCoro::Task<> task, std::function<void()> done) {
    co_await std::move(task);
    done();
}

class ScheduleRegistrarTest : public ::testing::Test {
protected:
    // Sweeps are held back until onboarding is done, so the flag is set for all tests here and
    // cleared again by the one that checks this rule.
    ScheduleRegistrarTest() { defaults->set(Registrar::onboardingKey, true); }

    // The overrides stand in for the store: cleaning goes to clean() and the busy check reads
    // storeIsBusy. The lambdas capture the fixture, so a test can change its flags after the
    // registrar exists. Activation is already observed on return, so emitting becameActive is
    // enough to try a sweep.
    std::unique_ptr<Registrar> makeRegistrar() {
        Registrar::Overrides overrides;
        overrides.performClean = [this] { return clean(); };
        overrides.isReviewingOrCleaning = [this] { return storeIsBusy; };
        auto registrar = std::make_unique<Registrar>(Registrar::Parts{.prefs = &prefs,
                                                                      .defaults = defaults,
                                                                      .center = &center,
                                                                      .clock = clock,
                                                                      .bindStore = {},
                                                                      .activation = &activation,
                                                                      .overrides = overrides});
        registrar->observeAppActivation([this] { return quitsOnItsOwn; });
        return registrar;
    }

    // Counts on entry, before the gate, so cleans is the number of sweeps started rather than
    // finished. The summary is read after the gate opens, so nextSummary may still be changed
    // while a clean is held.
    QCoro::Task<ScheduledCleaningSummary> clean() {
        ++cleans;
        if (holdsClean) co_await gate.wait();
        ScheduledCleaningSummary summary = nextSummary;
        co_return summary;
    }

    // A schedule switched on long ago whose last sweep was `ago`.
    void sweptAgo(ScheduledCleaningFrequency frequency, std::chrono::system_clock::duration ago) {
        prefs.setFrequency(frequency);
        prefs.setIsEnabled(true);
        // Switching on has just stamped the start time with the current time. It is removed so
        // that the last sweep alone anchors the schedule; a weekly sweep 8 days ago then gives a
        // due date of yesterday.
        defaults->remove(ScheduledCleaningPreferenceStore::enabledAtKey);
        defaults->setDate(Registrar::lastGraceSweepKey, clock->now() - ago);
    }

    // Returns the delays of the live timers, which show when the pending notice will fire. On the
    // way it checks that no more than one request is pending, since re-arming must replace the old
    // notice and not add to it.
    std::vector<std::chrono::milliseconds> dueNoticeTriggers() {
        EXPECT_LE(center.pendingRequestIdentifiers().size(), 1);
        return timers->liveDelays();
    }

    // Members are initialised in the order they are declared, so defaults and clock must stay
    // above prefs, and transport and timers above center.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    ScheduledCleaningPreferenceStore prefs{defaults, clock};
    std::shared_ptr<fixtures::RecordingNotificationTransport> transport =
        std::make_shared<fixtures::RecordingNotificationTransport>();
    std::shared_ptr<fixtures::ManualTimers> timers = std::make_shared<fixtures::ManualTimers>();
    UserNotificationCenter center{transport, timers};
    AppActivation activation;
    // Holds clean() suspended while holdsClean is set, until a test calls resumeAll().
    WaitList gate;
    bool holdsClean = false;
    bool storeIsBusy = false;
    bool quitsOnItsOwn = false;
    int cleans = 0;
    ScheduledCleaningSummary nextSummary = summaryOf(4, 9000);
};

TEST_F(ScheduleRegistrarTest, AnOverdueWeeklyScheduleIsAnnouncedInAMinuteAndCleansOnActivation) {
    sweptAgo(ScheduledCleaningFrequency::weekly, 8 * day);
    auto registrar = makeRegistrar();
    // The last sweep 8 days ago plus 7 days is one day in the past.
    EXPECT_EQ(registrar->dueDate(clock->now()), clock->now() - day);
    QCoro::waitFor(registrar->applyScheduleFromPrefs());
    EXPECT_EQ(center.pendingRequestIdentifiers(), QStringList{Registrar::dueNoticeIdentifier});
    // An overdue schedule has no future date to announce, so its notice is set one minute ahead.
    EXPECT_EQ(dueNoticeTriggers(), std::vector<std::chrono::milliseconds>{60s});

    timers->advance(60s);
    ASSERT_EQ(transport->posted.size(), 1u);
    EXPECT_EQ(transport->posted[0].title, "Scheduled cleanup due");

    emit activation.becameActive();
    EXPECT_EQ(cleans, 1);
    // The clean counts as a sweep at the present time, which moves the due date, and with it the
    // notice, a full 7 days ahead.
    EXPECT_EQ(dueNoticeTriggers(), std::vector<std::chrono::milliseconds>{7 * day}) << "the next one is announced";
}

TEST_F(ScheduleRegistrarTest, ANotYetDueScheduleIsAnnouncedForItsDateAndCleansNothing) {
    sweptAgo(ScheduledCleaningFrequency::monthly, 10 * day);
    auto registrar = makeRegistrar();
    // A month is 30 days, of which 10 have passed, so 20 remain.
    EXPECT_EQ(registrar->dueDate(clock->now()), clock->now() + 20 * day);
    QCoro::waitFor(registrar->applyScheduleFromPrefs());
    EXPECT_EQ(dueNoticeTriggers(), std::vector<std::chrono::milliseconds>{20 * day});
    emit activation.becameActive();
    EXPECT_EQ(cleans, 0);
}

TEST_F(ScheduleRegistrarTest, TheShellAsksForTheDueDateOnlyWhileTheScheduleIsOn) {
    sweptAgo(ScheduledCleaningFrequency::monthly, 10 * day);
    auto registrar = makeRegistrar();
    // The call goes through the base class, as the shell makes it. The override answers while the
    // schedule is on, and the plain base class, checked last, has no date to give.
    ScheduledCleaningRegistrar& shell = *registrar;
    EXPECT_EQ(shell.nextScheduledDueDate(clock->now()), clock->now() + 20 * day);
    prefs.setIsEnabled(false);
    EXPECT_EQ(shell.nextScheduledDueDate(clock->now()), std::nullopt);
    EXPECT_EQ(ScheduledCleaningRegistrar().nextScheduledDueDate(clock->now()), std::nullopt);
}

TEST_F(ScheduleRegistrarTest, AFailureHoldsTheNextAttemptOffForAnHour) {
    // At 100 days a weekly schedule is long overdue, so the recent failure is what holds the first
    // attempt back.
    sweptAgo(ScheduledCleaningFrequency::weekly, 100 * day);
    auto registrar = makeRegistrar();
    defaults->setDate(Registrar::lastFailedAttemptKey, clock->now() - 20min);
    emit activation.becameActive();
    EXPECT_EQ(cleans, 0);
    // The two ages lie on either side of the hour: 20 minutes still blocks, 61 minutes no longer
    // does.
    defaults->setDate(Registrar::lastFailedAttemptKey, clock->now() - 61min);
    emit activation.becameActive();
    EXPECT_EQ(cleans, 1);
}

TEST_F(ScheduleRegistrarTest, TheDueMomentItselfCountsAsDue) {
    // The due date is exactly now: 7 days ago plus 7 days. One second earlier must not clean and
    // the moment itself must, so the comparison includes equality.
    sweptAgo(ScheduledCleaningFrequency::weekly, 7 * day);
    auto registrar = makeRegistrar();
    QCoro::waitFor(registrar->runGracefulActivationSweepIfPastDue(clock->now() - 1s));
    EXPECT_EQ(cleans, 0);
    QCoro::waitFor(registrar->runGracefulActivationSweepIfPastDue(clock->now()));
    EXPECT_EQ(cleans, 1);
}

TEST_F(ScheduleRegistrarTest, ASecondCallerDuringASweepWaitsForItAndCleansNothing) {
    sweptAgo(ScheduledCleaningFrequency::weekly, 8 * day);
    auto registrar = makeRegistrar();
    holdsClean = true;
    bool firstDone = false;
    bool secondDone = false;
    // The first sweep starts at once and stops at the gate inside clean(). The second call and the
    // activation after it both arrive while that sweep is running, so the count stays at 1.
    auto first = andThen(registrar->runGracefulActivationSweepIfPastDue(clock->now()), [&] { firstDone = true; });
    auto second = andThen(registrar->runGracefulActivationSweepIfPastDue(clock->now()), [&] { secondDone = true; });
    emit activation.becameActive();
    EXPECT_EQ(cleans, 1);
    EXPECT_FALSE(secondDone);
    // Opening the gate finishes the held clean and resumes both waiting callers before resumeAll()
    // returns, so no event loop is needed ahead of the checks.
    gate.resumeAll();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(cleans, 1);
}

TEST_F(ScheduleRegistrarTest, OnlyASuccessRecordsItsSweepAndReArms) {
    struct Case {
        const char* name;
        ScheduledCleaningSummary summary;
        bool recordsSuccess;
        bool recordsFailure;
    };
    // The arguments of summaryOf are the deleted count, the bytes, and the skipped and failed
    // flags.
    const std::vector<Case> cases = {
        {"skipped", summaryOf(0, 0, true), false, false},
        {"failed", summaryOf(0, 0, false, true), false, true},
        {"cleaned", summaryOf(3, 12345), true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one set of defaults, so the last sweep, failure date, outcome and
        // pending notice are all reset here; otherwise one case would be judged by what another
        // left behind.
        sweptAgo(ScheduledCleaningFrequency::weekly, 8 * day);
        const auto lastSweep = defaults->dateValue(Registrar::lastGraceSweepKey);
        // Two days is well beyond the one-hour hold, so this failure does not block the sweep. It
        // is there to show whether the stored date is kept, replaced or removed.
        const Date oldFailure = clock->now() - 2 * day;
        defaults->setDate(Registrar::lastFailedAttemptKey, oldFailure);
        defaults->remove(Registrar::lastOutcomeKey);
        center.removePendingNotificationRequests({Registrar::dueNoticeIdentifier});
        auto registrar = makeRegistrar();
        nextSummary = testCase.summary;
        clock->advance(1min);
        const Date now = clock->now();

        QCoro::waitFor(registrar->runGracefulActivationSweepIfPastDue(now));
        EXPECT_EQ(defaults->dateValue(Registrar::lastGraceSweepKey), testCase.recordsSuccess ? now : lastSweep);
        // A success removes the failure date, a failure overwrites it with the time of the sweep
        // and a skipped sweep leaves the old one alone.
        EXPECT_EQ(defaults->dateValue(Registrar::lastFailedAttemptKey), testCase.recordsSuccess ? std::nullopt
                                                                        : testCase.recordsFailure
                                                                            ? std::optional(now)
                                                                            : std::optional(oldFailure));
        EXPECT_EQ(center.pendingRequestIdentifiers().size(), testCase.recordsSuccess ? 1 : 0);
        EXPECT_EQ(defaults->object(Registrar::lastOutcomeKey).has_value(), testCase.recordsSuccess);
        if (!testCase.recordsSuccess) continue;

        const LastScheduledCleanOutcome expected{.date = now, .bytesMovedToTrash = 12345, .deletedCount = 3};
        EXPECT_EQ(registrar->lastOutcome(), expected);
        // The outcome is stored as JSON text with its date in seconds since the reference date.
        // Other key names would break the loading of outcomes already stored.
        const auto stored = nlohmann::json::parse(*defaults->stringValue(Registrar::lastOutcomeKey));
        EXPECT_EQ(stored,
                  (nlohmann::json{
                      {"date", secondsSinceReferenceDate(now)}, {"bytesMovedToTrash", 12345}, {"deletedCount", 3}}));
        // A new registrar has nothing but the defaults to read from, so this covers the way back
        // from the stored text.
        EXPECT_EQ(makeRegistrar()->lastOutcome(), expected) << "the outcome loads again";
    }
}

TEST_F(ScheduleRegistrarTest, AStoredOutcomeLoadsFromItsOlderFormAndAnIncompleteOneDoesNot) {
    // The older form names the byte count freedBytes; its 77 must arrive in bytesMovedToTrash.
    defaults->set(Registrar::lastOutcomeKey, R"({"date": 100.0, "deletedCount": 2, "freedBytes": 77})");
    const auto older = makeRegistrar()->lastOutcome();
    ASSERT_TRUE(older);
    EXPECT_EQ(older->bytesMovedToTrash, 77);
    EXPECT_EQ(older->date, *dateFromReferenceSeconds(100.0));

    // In turn these lack the deleted count, the date and the byte count under either name, and the
    // last does not parse. Each must give no outcome rather than one filled with zeros.
    for (const char* broken : {R"({"date": 100.0, "freedBytes": 77})", R"({"deletedCount": 2, "freedBytes": 7})",
                               R"({"date": 1.0, "deletedCount": 2})", "not json"}) {
        defaults->set(Registrar::lastOutcomeKey, broken);
        EXPECT_FALSE(makeRegistrar()->lastOutcome()) << broken;
    }
}

TEST_F(ScheduleRegistrarTest, AScheduleSwitchedOnFallsDueOneIntervalLater) {
    prefs.setFrequency(ScheduledCleaningFrequency::weekly);
    const Date switchedOn = clock->now();
    prefs.setIsEnabled(true);
    auto registrar = makeRegistrar();
    clock->advance(3 * day);
    // With no earlier sweep the switch-on time is the anchor, so after 3 days the due date is
    // still the seventh day and has not slid along with the clock.
    EXPECT_EQ(registrar->dueDate(clock->now()), switchedOn + 7 * day);
    emit activation.becameActive();
    EXPECT_EQ(cleans, 0);
    // 3 + 4 days reach the due moment exactly, which already counts as due.
    clock->advance(4 * day);
    emit activation.becameActive();
    EXPECT_EQ(cleans, 1);
}

TEST_F(ScheduleRegistrarTest, AStartInTheFutureIsPulledBackToNow) {
    prefs.setIsEnabled(true);
    prefs.restartSchedule(clock->now() + 2 * day);
    auto registrar = makeRegistrar();
    const Date now = clock->now();
    // A start 2 days ahead would put the due date off by as much. Asking for the anchor also
    // writes the corrected start back to the preferences, as the next check shows.
    EXPECT_EQ(registrar->scheduleAnchor(now), now);
    EXPECT_EQ(prefs.enabledAt(), now);
}

TEST_F(ScheduleRegistrarTest, NoSweepBeforeOnboardingWhileQuittingBusyOrSwitchedOff) {
    sweptAgo(ScheduledCleaningFrequency::weekly, 8 * day);
    auto registrar = makeRegistrar();
    // The schedule is a day overdue, so each activation below would clean if its one obstacle were
    // not there. Each obstacle is lifted before the next is set, so that they are tested
    // separately.
    defaults->set(Registrar::onboardingKey, false);
    emit activation.becameActive();
    defaults->set(Registrar::onboardingKey, true);
    quitsOnItsOwn = true;
    emit activation.becameActive();
    quitsOnItsOwn = false;
    storeIsBusy = true;
    emit activation.becameActive();
    storeIsBusy = false;
    prefs.setIsEnabled(false);
    emit activation.becameActive();
    EXPECT_EQ(cleans, 0);
}

TEST_F(ScheduleRegistrarTest, ChangingThePreferencesReArmsAndSwitchingOffWithdrawsTheNotice) {
    sweptAgo(ScheduledCleaningFrequency::monthly, 10 * day);
    auto registrar = makeRegistrar();
    registrar->observePrefsChanges();
    // The second call must not observe twice: one change still has to leave exactly one live
    // timer.
    registrar->observePrefsChanges();
    prefs.setFrequency(ScheduledCleaningFrequency::quarterly);
    // Quarterly is 90 days, less the 10 already passed.
    EXPECT_EQ(dueNoticeTriggers(), std::vector<std::chrono::milliseconds>{80 * day});
    prefs.setIsEnabled(false);
    EXPECT_TRUE(center.pendingRequestIdentifiers().isEmpty());
    // Withdrawing the notice must stop its timer too, or it could still fire after the schedule is
    // off.
    EXPECT_EQ(timers->liveCount(), 0);
}

TEST_F(ScheduleRegistrarTest, WithoutAStoreOrAReplacementNothingIsCleaned) {
    sweptAgo(ScheduledCleaningFrequency::weekly, 8 * day);
    // With neither overrides nor an attached store, a due sweep has nothing to run. It must not
    // record a sweep date, or the schedule would count as done for a week.
    Registrar registrar({.prefs = &prefs,
                         .defaults = defaults,
                         .center = &center,
                         .clock = clock,
                         .bindStore = {},
                         .activation = {},
                         .overrides = {}});
    QCoro::waitFor(registrar.runGracefulActivationSweepIfPastDue(clock->now()));
    EXPECT_FALSE(defaults->dateValue(Registrar::lastGraceSweepKey) == clock->now());

    int storeCleans = 0;
    bool storeExists = true;
    registrar.attach(Registrar::StoreAccess{
        .exists = [&] { return storeExists; },
        .performScheduledClean = [&](ScheduledCleaningPreferenceStore&) -> QCoro::Task<ScheduledCleaningSummary> {
            ++storeCleans;
            co_return ScheduledCleaningSummary{};
        },
        .isReviewingOrCleaning = [] { return false; },
    });
    // An attached store may no longer exist, so the registrar asks before each use. The sweep is
    // passed over and stays due, which is why the same call cleans once the store is back.
    storeExists = false;
    QCoro::waitFor(registrar.runGracefulActivationSweepIfPastDue(clock->now()));
    EXPECT_EQ(storeCleans, 0);
    storeExists = true;
    QCoro::waitFor(registrar.runGracefulActivationSweepIfPastDue(clock->now()));
    EXPECT_EQ(storeCleans, 1);
}

}  // namespace
}  // namespace vantorel
