/*
 * Drives a CelebrationController through live and finished deletion sessions and checks the values
 * it exposes for progress, outcome, retries and the support nudge. Two independent time sources
 * are set by hand: the shared clock, which a session uses to measure its duration, and the
 * timeline, on which the controller schedules its steps. A live test creates the session, attaches
 * the controller, feeds progress, completes the run and then advances the timeline, while a
 * finished session lands in its outcome on appear. Retries land in the fake services as recorded
 * requests, so a test first edits the session and then resolves the request to tell the
 * controller.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Services/Deletion/State/DeletionSession.h"
#include "support/ManualClock.h"
#include "Views/Celebration/CelebrationController.h"
#include "ui/CelebrationFixtures.h"

namespace vantorel {
namespace {

using fixtures::failure;
using fixtures::FakeCelebrationServices;
using fixtures::installLeftover;
using fixtures::ManualTimeline;
using Reason = CleanFailureReason;
using Celebration::HeaderKind;
using Celebration::PanelPlace;
using Status = HelperServiceStatus;

// Fixture holding the fakes that every controller of a test shares. Because timeline and services
// outlive a single controller, request counts add up across controllers, and a loop has to drain
// the timeline before its next round.
class CelebrationControllerTest : public ::testing::Test {
protected:
    // A live session measures its own duration on the shared clock.
    void SetUp() override {
        // The shared clock is process-wide, so the previous one is kept and put back in TearDown.
        // Otherwise later tests would run on this test's manual clock.
        savedClock = Clock::shared();
        Clock::setShared(clock);
    }
    void TearDown() override { Clock::setShared(savedClock); }

    // Builds a controller and makes it appear at once, so the timeline's current moment counts as
    // its time of appearance. A finished session has therefore already chosen its header, card and
    // footer when this returns.
    std::unique_ptr<CelebrationController> make(std::shared_ptr<DeletionSession> session, bool allowsNudge = true,
                                                std::set<std::string> retryFailed = {}) {
        CelebrationController::Options options;
        options.allowsSupportNudge = allowsNudge;
        options.retryFailedIDs = std::move(retryFailed);
        // The flag is read through the fixture each time the controller asks, so a test can set it
        // without rebuilding the options. The capture of this requires controllers to die before
        // the fixture, which holds because tests keep them as locals.
        options.reduceMotion = [this] { return reduceMotion; };
        auto controller = std::make_unique<CelebrationController>(session, options, services, timeline);
        controller->appear();
        return controller;
    }

    // The start time comes from the manual clock, so the session's own duration grows only when a
    // test advances that clock, not when it advances the timeline.
    std::shared_ptr<DeletionSession> live(std::int64_t totalBytes) {
        return std::make_shared<DeletionSession>(totalBytes, 3, clock->now());
    }
    // Sets only the byte count and leaves the rest of the snapshot at its defaults. The value is
    // the running total, not an increment: 250 followed by 5000 means 5000 bytes.
    static void moved(DeletionSession& session, std::int64_t bytes) {
        DeletionProgressBuffer::Snapshot snapshot;
        snapshot.bytesMovedToTrash = bytes;
        session.applyProgress(snapshot);
    }
    // Ends a live session that took `elapsed` seconds.
    void complete(DeletionSession& session, std::int64_t bytes, double elapsed, std::vector<CleanFailureItem> failed,
                  int moved) {
        // Only the clock moves here, by whole milliseconds (1.5 s becomes 1500 ms). The timeline
        // stays put, so a run of 4 s does not use up any of the count-up or the steps after it.
        clock->advance(std::chrono::milliseconds(static_cast<long long>(elapsed * 1000)));
        session.completeRun(bytes, elapsed, std::move(failed), moved, 0);
    }

    // Builds a session that is already over, with no live phase. The default of 5 seconds is above
    // the three-second limit for the bolt, so tests that want the bolt must pass a shorter time.
    static std::shared_ptr<DeletionSession> finished(std::int64_t bytes, int moved,
                                                     std::vector<CleanFailureItem> failed, double elapsed = 5) {
        return std::shared_ptr<DeletionSession>(
            DeletionSession::completed(bytes, elapsed, moved, 0, std::move(failed), std::nullopt));
    }

    // Duration in milliseconds that the controller publishes for a named part. A name that is not
    // in the map also reads as 0, so an expected 0 does not prove that the part is present.
    int animation(const CelebrationController& controller, const char* part) {
        return controller.animations().value(QString::fromLatin1(part)).toInt();
    }

    // Changing the manager alone is not enough: the refresh is what makes the store take over the
    // new status. Called after a controller exists, it can also set off work that was waiting for
    // the helper.
    void setHelper(Status status) {
        services->manager->current = status;
        services->helperStore->refresh();
    }

    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<const Clock> savedClock;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<FakeCelebrationServices> services = std::make_shared<FakeCelebrationServices>();
    bool reduceMotion = false;
};

// ---- Live progress and the completion sequence ------------------------------

TEST_F(CelebrationControllerTest, LiveProgressFollowsTheSessionUntilCompletionBegins) {
    auto session = live(1000);
    auto controller = make(session);
    moved(*session, 250);
    // 250 of 1000 expected bytes gives a fraction of 0.25.
    EXPECT_EQ(controller->displayedBytes(), 250);
    EXPECT_DOUBLE_EQ(controller->displayedFraction(), 0.25);
    EXPECT_EQ(animation(*controller, "figure"), 300);

    moved(*session, 5000);  // more than expected: the bar stays full, not beyond
    EXPECT_DOUBLE_EQ(controller->displayedFraction(), 1);

    // The final count replaces the last progress value even when it is lower, here 800 after 5000.
    // From then on the figure belongs to the completion sequence, so the late snapshot of 9000
    // must not disturb it.
    complete(*session, 800, 1, {}, 3);
    EXPECT_TRUE(controller->didBeginCompletion());
    EXPECT_EQ(controller->displayedBytes(), 800);
    moved(*session, 9000);
    EXPECT_EQ(controller->displayedBytes(), 800);
}

TEST_F(CelebrationControllerTest, SessionWithoutATotalKeepsTheBarEmptyUntilItCompletes) {
    // With a total of 0 there is no ratio to compute, so the bar stays at 0 whatever has been
    // moved. Completion fills it without needing a total.
    auto session = live(0);
    auto controller = make(session);
    moved(*session, 400);
    EXPECT_DOUBLE_EQ(controller->displayedFraction(), 0);
    complete(*session, 400, 1, {}, 1);
    EXPECT_DOUBLE_EQ(controller->displayedFraction(), 1);
}

TEST_F(CelebrationControllerTest, CountUpLastsUntilOnePointTwoSecondsAfterAppearingOrAQuarterSecond) {
    // The count-up takes what is left of 1.2 s since appearing, but at least 0.25 s. Completing
    // after 0.5 s leaves 700 ms, after 0 s the full 1200 ms, and at 1.2 s or later the minimum of
    // 250 ms applies.
    const struct {
        double completesAfter;
        int countUpMs;
    } cases[] = {{0.5, 700}, {0.0, 1200}, {1.2, 250}, {4.0, 250}};
    for (const auto& c : cases) {
        auto session = live(1000);
        auto controller = make(session);
        // Time since appearing is measured on the timeline. The one second passed to complete
        // belongs to the clock and has no effect on the count-up.
        timeline->advance(c.completesAfter);
        complete(*session, 1000, 1, {}, 1);
        EXPECT_EQ(animation(*controller, "figure"), c.countUpMs) << c.completesAfter;
        // Plays out the remaining steps while this round's controller still exists, so the shared
        // timeline carries nothing into the next round.
        timeline->advance(5);
    }
}

// Seconds after completion at which each change lands, for a cleanup that
// completes 0.5 s after the overlay appeared: count-up 0.7 s.
TEST_F(CelebrationControllerTest, CompletionWithAFigurePlaysEveryStepOnTime) {
    auto session = live(3000);
    auto controller = make(session);
    timeline->advance(0.5);
    complete(*session, 3000, 1.5, {}, 2);
    // The time tagline is there as soon as the run ends, while the progress group stays up until
    // the count-up is over.
    EXPECT_TRUE(controller->showsTimeTagline());
    EXPECT_TRUE(controller->progressGroupVisible());

    struct Step {
        double after;  // seconds since the previous step
        bool progressGroup, subtitleComplete, checkmark, lines, footer;
        int bolt;
    };
    // Added up, the changes land 0.7, 0.8, 0.95, 1.15 and 1.3 s after completion. The first row
    // stops one millisecond short of the count-up's end to show that the fade does not come early.
    // Each delay is relative to the row before it, so changing one shifts all later rows.
    const Step steps[] = {
        {0.699, true, false, false, false, false, 0},   //
        {0.001, false, false, false, false, false, 0},  // the progress fades at the end of the count-up
        {0.1, false, true, false, false, false, 0},     // removal wording
        {0.15, false, true, true, false, false, 0},     // checkmark
        {0.2, false, true, true, true, false, 1},       // completion lines, and the bolt of a fast clean
        {0.15, false, true, true, true, true, 1},       // header, results and footer
    };
    for (const auto& step : steps) {
        timeline->advance(step.after);
        SCOPED_TRACE(timeline->secondsNow());
        EXPECT_EQ(controller->progressGroupVisible(), step.progressGroup);
        EXPECT_EQ(controller->subtitleShowsComplete(), step.subtitleComplete);
        EXPECT_EQ(controller->checkmarkVisible(), step.checkmark);
        EXPECT_EQ(controller->completionLinesVisible(), step.lines);
        EXPECT_EQ(controller->footerVisible(), step.footer);
        EXPECT_EQ(controller->boltFlashToken(), step.bolt);
    }
    EXPECT_EQ(animation(*controller, "checkmarkStroke"), 600);
    EXPECT_DOUBLE_EQ(controller->checkmarkProgress(), 1);
    EXPECT_DOUBLE_EQ(controller->checkmarkScale(), 1);
    EXPECT_TRUE(controller->completionHeaderShown());
    EXPECT_EQ(controller->headerKind(), HeaderKind::figure);
    // Nothing may remain scheduled after the footer, which is the last step.
    EXPECT_TRUE(timeline->idle());
}

TEST_F(CelebrationControllerTest, OutcomeWithoutAFigureReplacesTheHeaderThenShowsTheFooter) {
    auto session = live(3000);
    auto controller = make(session);
    // Two seconds is past the 1.2 s window, so the count-up is the minimum of 0.25 s. The header
    // then changes at 0.35 s and the footer follows at 0.65 s after completion.
    timeline->advance(2);
    complete(*session, 0, 1, {failure("a", Reason::inUse)}, 0);
    EXPECT_FALSE(controller->showsTimeTagline());
    timeline->advance(0.25);  // count-up
    EXPECT_FALSE(controller->progressGroupVisible());
    // Stops one millisecond before the header change, so that the next advance pins its exact
    // moment.
    timeline->advance(0.099);
    EXPECT_FALSE(controller->completionHeaderShown());
    timeline->advance(0.001);
    EXPECT_TRUE(controller->completionHeaderShown());
    EXPECT_EQ(controller->headerKind(), HeaderKind::failed);
    EXPECT_FALSE(controller->footerVisible());
    timeline->advance(0.3);
    EXPECT_TRUE(controller->footerVisible());
    // Nothing was removed, so there is no checkmark, and no bolt either, although the run took
    // only one second and would be fast enough.
    EXPECT_FALSE(controller->checkmarkVisible());
    EXPECT_EQ(controller->boltFlashToken(), 0);
}

TEST_F(CelebrationControllerTest, OnlyACleanupUnderThreeSecondsFlashesTheBolt) {
    // The limit is strict: 2.9 s flashes the bolt and exactly 3.0 s does not.
    for (const double elapsed : {2.9, 3.0}) {
        auto session = live(1000);
        auto controller = make(session);
        complete(*session, 1000, elapsed, {}, 1);
        timeline->advance(5);
        EXPECT_EQ(controller->boltFlashToken(), elapsed < 3 ? 1 : 0) << elapsed;
    }
}

TEST_F(CelebrationControllerTest, ReduceMotionLandsEverythingInOneFade) {
    reduceMotion = true;
    auto session = live(3'000'000'000);
    auto controller = make(session);
    timeline->advance(0.5);
    // The size is above the confetti limit and there is no failure, so the missing confetti below
    // is due to reduced motion alone. One second is also fast enough for the bolt, which still
    // fires.
    complete(*session, 3'000'000'000, 1, {}, 2);
    EXPECT_EQ(animation(*controller, "figure"), 0);
    EXPECT_EQ(controller->displayedBytes(), 3'000'000'000);
    // The timeline is not advanced after completion: every state has to be final by the time
    // complete returns. The parts share one 350 ms fade in place of the staggered steps.
    EXPECT_FALSE(controller->progressGroupVisible());
    EXPECT_TRUE(controller->checkmarkVisible());
    EXPECT_TRUE(controller->completionLinesVisible());
    EXPECT_TRUE(controller->footerVisible());
    for (const char* part : {"progressGroup", "subtitle", "completionLines", "header", "footer"})
        EXPECT_EQ(animation(*controller, part), 350) << part;
    EXPECT_EQ(controller->boltFlashToken(), 1);
    EXPECT_FALSE(controller->showsConfetti());
    EXPECT_TRUE(timeline->idle());
}

TEST_F(CelebrationControllerTest, DisappearingStopsTheSequence) {
    auto session = live(1000);
    auto controller = make(session);
    complete(*session, 1000, 1, {}, 1);
    // Completing at the moment of appearance gives a count-up of 1.2 s. The checkmark is then due
    // at 1.45 s and the completion lines at 1.65 s, so 1.5 s stops between two steps with the
    // footer still to come at 1.8 s.
    timeline->advance(1.5);  // through the fade, the wording and the checkmark
    ASSERT_TRUE(controller->checkmarkVisible());
    controller->disappear();
    timeline->advance(5);
    EXPECT_FALSE(controller->footerVisible());
}

TEST_F(CelebrationControllerTest, ConfettiOnlyForACleanSweepOfTwoGibibytes) {
    struct Case {
        std::int64_t bytes;
        std::vector<CleanFailureItem> failures;
        bool expected;
    };
    // The limit is inclusive at 2^31 = 2,147,483,648 bytes, and one byte less gives no confetti.
    // The last case is far above it, so only the failure can hold the confetti back.
    const Case cases[] = {
        {2'147'483'648, {}, true},
        {2'147'483'647, {}, false},
        {5'000'000'000, {failure("a", Reason::inUse)}, false},
    };
    for (const auto& c : cases) {
        auto session = live(c.bytes);
        auto controller = make(session);
        complete(*session, c.bytes, 4, c.failures, 2);
        EXPECT_FALSE(controller->showsConfetti());  // not armed yet
        timeline->advance(5);
        EXPECT_EQ(controller->showsConfetti(), c.expected) << c.bytes;
    }
}

TEST_F(CelebrationControllerTest, FinishedSessionStartsInItsOutcome) {
    // Two failures are needed for the card: a single one is told by the header alone and would
    // leave the card without rows.
    auto session = finished(0, 0, {failure("a", Reason::inUse), failure("b", Reason::needsFullDiskAccess)});
    auto controller = make(session);
    EXPECT_TRUE(controller->footerVisible());
    EXPECT_FALSE(controller->progressGroupVisible());
    EXPECT_TRUE(controller->headerAnchoredToTop());
    EXPECT_EQ(controller->headerKind(), HeaderKind::failed);
    EXPECT_EQ(controller->failureCardRows().size(), 2u);
    EXPECT_FALSE(controller->failureCardShowsHeader());
    // A session that was over before the controller appeared has no count-up to wait for, so its
    // outcome stands at once and no step is scheduled.
    EXPECT_TRUE(timeline->idle());

    // Removing something in one second also brings the checkmark stroke and the bolt, both started
    // by appearing and not by a completion event.
    auto figure = finished(5000, 2, {}, 1);
    auto shown = make(figure);
    EXPECT_EQ(shown->displayedBytes(), 5000);
    EXPECT_DOUBLE_EQ(shown->checkmarkProgress(), 1);  // drawn on appear
    EXPECT_EQ(animation(*shown, "checkmarkStroke"), 600);
    EXPECT_EQ(shown->boltFlashToken(), 1);
}

// ---- Outcomes -------------------------------------------------------------------

TEST_F(CelebrationControllerTest, OutcomesChooseTheirHeaderCardAndFooter) {
    struct Case {
        const char* name;
        int removed;
        std::vector<CleanFailureItem> failures;
        HeaderKind kind;
        bool atTop;
        std::size_t cardRows;
        const char* action;
        const char* actionTitle;
        PanelPlace panel;
    };
    // A lone failure with nothing removed is covered by the header, so the card is empty and the
    // footer offers the fitting action, if there is one. Several failures fill the card and move
    // the header to the top; the footer then offers an action only if one fits them all, as with
    // three items in use. A failure that needs an administrator goes to the panel and not into the
    // card, which is why the last case has two failures but one row.
    const Case cases[] = {
        {"one in use",
         0,
         {failure("a", Reason::inUse, "Slack")},
         HeaderKind::failed,
         false,
         0,
         "retry",
         "Retry",
         PanelPlace::none},
        {"one full disk access",
         0,
         {failure("a", Reason::needsFullDiskAccess)},
         HeaderKind::failed,
         false,
         0,
         "openSettings",
         "Open Settings",
         PanelPlace::none},
        {"one protected",
         0,
         {failure("a", Reason::systemProtected)},
         HeaderKind::failed,
         false,
         0,
         "none",
         "",
         PanelPlace::none},
        {"in use and full disk access",
         0,
         {failure("a", Reason::inUse), failure("b", Reason::needsFullDiskAccess)},
         HeaderKind::failed,
         true,
         2,
         "none",
         "",
         PanelPlace::none},
        {"three in use",
         0,
         {failure("a", Reason::inUse), failure("b", Reason::inUse), failure("c", Reason::inUse)},
         HeaderKind::failed,
         true,
         3,
         "retryAll",
         "Retry 3 items",
         PanelPlace::none},
        {"already gone", 0, {}, HeaderKind::nothingLeft, false, 0, "none", "", PanelPlace::none},
        {"one administrator",
         0,
         {failure("a", Reason::needsAdministrator)},
         HeaderKind::administrator,
         false,
         0,
         "none",
         "",
         PanelPlace::header},
        {"some removed, one administrator",
         2,
         {failure("a", Reason::needsAdministrator)},
         HeaderKind::figure,
         false,
         0,
         "none",
         "",
         PanelPlace::footer},
        {"some removed, one in use and one administrator",
         2,
         {failure("a", Reason::needsAdministrator), failure("b", Reason::inUse)},
         HeaderKind::figure,
         true,
         1,
         "none",
         "",
         PanelPlace::results},
    };
    for (const auto& c : cases) {
        // Bytes follow from the removed count: 2 items give 200 bytes, and 0 items give 0 bytes,
        // which leads to an outcome without a figure.
        auto session = finished(c.removed * 100, c.removed, c.failures);
        auto controller = make(session);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->headerKind(), c.kind);
        EXPECT_EQ(controller->headerAnchoredToTop(), c.atTop);
        EXPECT_EQ(controller->failureCardRows().size(), c.cardRows);
        EXPECT_EQ(controller->footerActionKind().toStdString(), c.action);
        EXPECT_EQ(controller->footerActionTitle().toStdString(), c.actionTitle);
        EXPECT_EQ(controller->panelPlace(), c.panel);
    }
}

TEST_F(CelebrationControllerTest, FooterActionRunsWhatItSays) {
    // Each controller has a single failure, so its footer offers the action that fits that reason:
    // opening settings here and a retry below.
    auto settings = make(finished(0, 0, {failure("a", Reason::needsFullDiskAccess)}));
    settings->performFooterAction();
    EXPECT_EQ(services->fullDiskAccessOpenings, 1);

    auto retry = make(finished(0, 0, {failure("b", Reason::inUse)}));
    retry->performFooterAction();
    ASSERT_EQ(services->singleRetries.size(), 1u);
    EXPECT_EQ(services->singleRetries[0]->items[0].id, "b");
    EXPECT_TRUE(retry->isRetrying());
}

TEST_F(CelebrationControllerTest, TrashReminderOnlyWhileSomethingWentToTheTrash) {
    // While a run is still going its outcome is not known, so the space is reserved even before
    // anything has moved.
    auto cleaning = make(live(100));
    EXPECT_TRUE(cleaning->reservesTrashDisclaimerSpace());
    EXPECT_TRUE(make(finished(100, 1, {}))->reservesTrashDisclaimerSpace());
    // Bytes were freed, but the count of items moved to the trash is 0, so the reminder depends on
    // that count and not on the bytes.
    auto permanent = std::shared_ptr<DeletionSession>(DeletionSession::completed(100, 1, 0, 2, {}, std::nullopt));
    EXPECT_FALSE(make(permanent)->reservesTrashDisclaimerSpace());
}

// ---- Retries ----------------------------------------------------------------------

TEST_F(CelebrationControllerTest, RetryAllStartsOneRetryPerRetryableFailure) {
    // The protected item sits between the two others to show that it is skipped while the order of
    // the rest is kept.
    auto session = finished(
        0, 0, {failure("a", Reason::inUse), failure("p", Reason::systemProtected), failure("b", Reason::inUse)});
    auto controller = make(session);
    controller->retryAllFailures();
    ASSERT_EQ(services->singleRetries.size(), 2u);
    EXPECT_EQ(services->singleRetries[0]->items[0].id, "a");
    EXPECT_EQ(services->singleRetries[1]->items[0].id, "b");
    // Both ids stay in this set until their requests are resolved, which is what blocks the second
    // call below.
    EXPECT_EQ(controller->retryingFailureIDs(), (std::set<std::string>{"a", "b"}));

    controller->retryAllFailures();  // nothing starts twice while it runs
    EXPECT_EQ(services->singleRetries.size(), 2u);
}

TEST_F(CelebrationControllerTest, InstallerLeftoversAreRetriedTogetherOnce) {
    // The group retry of leftovers needs the helper to be on. With it off, no group request is
    // made at all.
    setHelper(Status::enabled);
    auto session = finished(
        0, 0,
        {installLeftover("one", Reason::inUse), failure("a", Reason::inUse), installLeftover("two", Reason::unknown)});
    auto controller = make(session);
    // The two leftovers share one group request of two items, while the ordinary failure gets a
    // request of its own.
    controller->retryAllFailures();
    ASSERT_EQ(services->groupRetries.size(), 1u);
    EXPECT_EQ(services->groupRetries[0]->items.size(), 2u);
    EXPECT_EQ(services->singleRetries.size(), 1u);
    // This leftover is already part of the running group, so asking for it alone must not start a
    // second one.
    controller->retryFailure(QStringLiteral("two"));
    EXPECT_EQ(services->groupRetries.size(), 1u);
}

TEST_F(CelebrationControllerTest, PlainRetryOfInstallerLeftoversNeverSwitchesTheHelperOn) {
    // The helper keeps its initial state, not registered. A plain retry then fails on the spot:
    // both leftovers are marked as failed without a request to resolve and without any attempt to
    // register the helper.
    auto session = finished(0, 0, {installLeftover("one", Reason::inUse), installLeftover("two", Reason::unknown)});
    auto controller = make(session);
    controller->retryAllFailures();
    controller->retryFailure(QStringLiteral("one"));
    EXPECT_TRUE(services->groupRetries.empty());
    EXPECT_EQ(services->manager->registerCalls, 0);
    EXPECT_EQ(services->helperStore->status(), Status::notRegistered);
    EXPECT_EQ(controller->retryFailedIDSet(), (std::set<std::string>{"one", "two"}));
}

TEST_F(CelebrationControllerTest, RetryThatChangedNothingIsMarkedUntilTheNextRetryStarts) {
    auto session = finished(0, 0, {failure("a", Reason::inUse, "Slack")});
    auto controller = make(session);
    controller->retryFailure(QStringLiteral("a"));
    // Resolving with no byte count reports that nothing was freed. The failure is still listed
    // with the same reason, so it is marked and the note about the failed attempt appears.
    services->singleRetries.back()->resolve(std::nullopt);
    EXPECT_TRUE(controller->retryFailedIDSet().contains("a"));
    EXPECT_FALSE(controller->isRetrying());
    EXPECT_EQ(controller->outcomeNote().toStdString(), "Tried again, still couldn't remove it.");

    // Starting a retry clears the earlier mark at once, before its result is known.
    controller->retryFailure(QStringLiteral("a"));
    EXPECT_FALSE(controller->retryFailedIDSet().contains("a"));
    // The session has to be changed before the request is resolved, because the controller judges
    // the result by what the session holds then. A new reason counts as a change, so no mark is
    // set.
    session->replaceFailure("a", {failure("a", Reason::unknown, "Slack")});  // the reason changed
    services->singleRetries.back()->resolve(std::nullopt);
    EXPECT_FALSE(controller->retryFailedIDSet().contains("a"));
}

TEST_F(CelebrationControllerTest, AdministratorAccountFailuresAreNeverMarked) {
    auto session = finished(0, 0, {failure("a", Reason::needsAdministratorAccount)});
    auto controller = make(session);
    controller->retryFailure(QStringLiteral("a"));
    // The same unchanged result would mark an item in use, but this reason is exempt, so the set
    // stays empty.
    services->singleRetries.back()->resolve(std::nullopt);
    EXPECT_TRUE(controller->retryFailedIDSet().empty());
}

TEST_F(CelebrationControllerTest, RetryThatFreesBytesRaisesTheFigure) {
    auto session = finished(5000, 2, {failure("a", Reason::inUse)});
    auto controller = make(session);
    controller->retryFailure(QStringLiteral("a"));
    // The session is updated first and the request resolved last, so the controller finds the new
    // total: 5000 + 1000 = 6000 bytes. With the only failure gone, the header also leaves the top.
    session->removeResolvedFailure("a", 1000);
    session->noteMovedToTrash(1);
    services->singleRetries.back()->resolve(1000);
    EXPECT_EQ(controller->displayedBytes(), 6000);
    EXPECT_FALSE(controller->headerAnchoredToTop());
}

TEST_F(CelebrationControllerTest, ResolvingTheLastFailureTurnsTheHeaderIntoTheFigure) {
    auto session = finished(0, 0, {failure("a", Reason::inUse)});
    auto controller = make(session);
    EXPECT_EQ(controller->headerKind(), HeaderKind::failed);
    controller->retryFailure(QStringLiteral("a"));
    // Noting the moved item turns an outcome with nothing removed into one with a figure. Both
    // session updates come before the request is resolved.
    session->noteMovedToTrash(1);
    session->removeResolvedFailure("a", 700);
    services->singleRetries.back()->resolve(700);
    EXPECT_EQ(controller->headerKind(), HeaderKind::figure);
    EXPECT_TRUE(controller->checkmarkVisible());
    EXPECT_EQ(controller->displayedBytes(), 700);
    EXPECT_FALSE(controller->headerAnchoredToTop());
}

TEST_F(CelebrationControllerTest, LiveNoneRemovedThatARetryResolvesDrawsTheCheckmarkAfterwards) {
    auto session = live(1000);
    auto controller = make(session);
    complete(*session, 0, 1, {failure("a", Reason::inUse)}, 0);
    // Lets the whole sequence for an outcome without a figure play out, so the checkmark has been
    // passed over and not merely delayed.
    timeline->advance(5);
    ASSERT_FALSE(controller->checkmarkVisible());
    controller->retryFailure(QStringLiteral("a"));
    session->noteMovedToTrash(1);
    session->removeResolvedFailure("a", 900);
    services->singleRetries.back()->resolve(900);
    // The timeline is not advanced after the retry, so the parts skipped earlier must all appear
    // at once instead of replaying their staggered steps.
    EXPECT_TRUE(controller->checkmarkVisible());
    EXPECT_TRUE(controller->completionLinesVisible());
    EXPECT_TRUE(controller->showsTimeTagline());
    EXPECT_TRUE(controller->subtitleShowsComplete());
    EXPECT_DOUBLE_EQ(controller->checkmarkProgress(), 1);
    EXPECT_EQ(animation(*controller, "checkmarkStroke"), 0);  // the stroke stands at once
    EXPECT_EQ(controller->headerKind(), HeaderKind::figure);
}

// ---- Administrator action -----------------------------------------------------------

TEST_F(CelebrationControllerTest, AdministratorActionWithTheHelperOffOnlyAsksForIt) {
    // Registering succeeds only as far as waiting for the user's approval, so the retries cannot
    // start yet.
    services->manager->afterRegistering = Status::requiresApproval;
    auto session = finished(
        0, 0, {failure("app", Reason::needsAdministrator), installLeftover("pkg", Reason::needsAdministrator)});
    auto controller = make(session);
    controller->handleAdministratorAction();
    // Without this turn of the event loop the registration would not have been requested and the
    // count below would still be 0.
    QCoreApplication::processEvents();  // the switch applies its wish on the next turn
    EXPECT_EQ(services->manager->registerCalls, 1);
    EXPECT_TRUE(services->singleRetries.empty());
    EXPECT_TRUE(services->groupRetries.empty());

    // The controller remembers that the action is waiting. Once the store reports the helper as
    // enabled, it starts both retries without a second click, the app singly and the leftover as a
    // group.
    setHelper(Status::enabled);  // the user approved it
    ASSERT_EQ(services->singleRetries.size(), 1u);
    EXPECT_EQ(services->singleRetries[0]->items[0].id, "app");
    ASSERT_EQ(services->groupRetries.size(), 1u);
    EXPECT_EQ(services->groupRetries[0]->items[0].id, "pkg");
    EXPECT_TRUE(controller->administratorWorking());
}

TEST_F(CelebrationControllerTest, AdministratorActionWhileApprovalIsPendingOpensTheApprovalStep) {
    // Registration has already been requested in this state, so the action leads to the approval
    // step instead of registering again, and no retry starts.
    setHelper(Status::requiresApproval);
    auto controller = make(finished(0, 0, {failure("app", Reason::needsAdministrator)}));
    controller->handleAdministratorAction();
    EXPECT_EQ(services->manager->approvalOpenings, 1);
    EXPECT_EQ(services->manager->registerCalls, 0);
    EXPECT_TRUE(services->singleRetries.empty());
}

TEST_F(CelebrationControllerTest, AdministratorActionWithTheHelperOnRetriesAtOnce) {
    // With the helper already on there is nothing to wait for, so the retry starts inside the call
    // and the event loop need not run.
    setHelper(Status::enabled);
    auto controller = make(finished(0, 0, {failure("app", Reason::needsAdministrator)}));
    controller->handleAdministratorAction();
    EXPECT_EQ(services->singleRetries.size(), 1u);
    EXPECT_EQ(services->manager->registerCalls, 0);
}

TEST_F(CelebrationControllerTest, RevealShowsTheItemInTheFileManager) {
    auto controller = make(finished(
        0, 0, {failure("app", Reason::needsAdministrator), failure("b", Reason::inUse, "b", DeletionRoute::cache())}));
    controller->revealAdministratorItemInFinder();
    controller->showFailureInFinder(QStringLiteral("b"));
    EXPECT_EQ(services->revealed, (std::vector<std::string>{"/Users/tester/app", "/Users/tester/b"}));
}

// ---- Support nudge ----------------------------------------------------------------------

TEST_F(CelebrationControllerTest, MilestoneCardForALifetimeOverOneHundredGigabytes) {
    // A lifetime of 120 GB has passed the 100 GB milestone. Showing the card also stores that
    // milestone, in gigabytes, and the card takes the place of the footer line.
    services->lifetimeBytes = 120'000'000'000;
    auto controller = make(finished(3'000'000'000, 4, {}));
    ASSERT_TRUE(controller->supportMilestoneBytes());
    EXPECT_EQ(*controller->supportMilestoneBytes(), 100'000'000'000);
    EXPECT_EQ(services->userDefaults.integer(SupportNudge::Keys::lastShownMilestoneGB), 100);
    EXPECT_FALSE(controller->supportFooterLine());
}

TEST_F(CelebrationControllerTest, NoNudgeAfterAFailureOrWhereItIsNotAllowed) {
    // The figures match those of the milestone test, so only the failure, or the switch passed to
    // make, can suppress the nudge. Neither case may store the milestone, which would use it up
    // without having shown it.
    services->lifetimeBytes = 120'000'000'000;
    auto failed = make(finished(3'000'000'000, 4, {failure("a", Reason::inUse)}));
    EXPECT_FALSE(failed->supportMilestoneBytes());
    EXPECT_FALSE(failed->supportFooterLine());
    auto onboarding = make(finished(3'000'000'000, 4, {}), false);
    EXPECT_FALSE(onboarding->supportMilestoneBytes());
    EXPECT_FALSE(onboarding->supportFooterLine());
    EXPECT_FALSE(services->userDefaults.object(SupportNudge::Keys::lastShownMilestoneGB));
}

TEST_F(CelebrationControllerTest, BigCleanupWithoutAMilestoneGetsTheFooterLink) {
    // A lifetime of 3 GB is below the 100 GB milestone, so the size of this one cleanup is what
    // earns the footer line.
    services->lifetimeBytes = 3'000'000'000;
    auto session = live(3'000'000'000);
    auto controller = make(session);
    complete(*session, 3'000'000'000, 4, {}, 4);
    EXPECT_FALSE(controller->supportFooterLine());  // decided when the footer appears
    timeline->advance(5);
    ASSERT_TRUE(controller->supportFooterLine());
    EXPECT_EQ(controller->supportFooterLine()->id, "free");
}

TEST_F(CelebrationControllerTest, OpeningTheLinkRecordsItFirst) {
    services->lifetimeBytes = 120'000'000'000;
    auto controller = make(finished(3'000'000'000, 4, {}));
    // Order matters here: the opening must be recorded before the link is handed over, and the
    // fake keeps a flag for that because counting the links alone would not reveal a swap.
    controller->openSupportLink();
    ASSERT_EQ(services->openedLinks.size(), 1u);
    EXPECT_TRUE(services->linkOpenedAfterRecording);
    EXPECT_TRUE(controller->supportLinkOpened());
}

TEST_F(CelebrationControllerTest, DoneOnlyOnceTheFooterIsShown) {
    auto session = live(100);
    auto controller = make(session);
    int doneCount = 0;
    QObject::connect(controller.get(), &CelebrationController::doneRequested, [&] { ++doneCount; });
    // A call before the footer is shown is dropped, not kept for later. If it were queued, the
    // count at the end would be 2.
    controller->done();
    EXPECT_EQ(doneCount, 0);
    complete(*session, 100, 1, {}, 1);
    timeline->advance(5);
    controller->done();
    EXPECT_EQ(doneCount, 1);
}

}  // namespace
}  // namespace vantorel
