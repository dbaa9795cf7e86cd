/*
 * Drives the onboarding flow without a window, from welcome through first scan and results to look
 * deeper or the main app. Each test fills the store, calls the flow as the screens would, moves
 * the manual clock, then reads the step, the texts, the stored defaults and what the scripted
 * deleter recorded. The flow works on the store and passes its exit to the hand-over object, which
 * fades over to the main app and marks onboarding complete. The defaults and the store outlive a
 * rebuild of the flow, which is how resuming a pending step is tested.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/CleaningFixture.h"
#include "Services/Store/ScanTestSupport.h"
#include "Views/Onboarding/OnboardingFlowModel.h"

namespace vantorel::Onboarding {
namespace {

using Step = OnboardingFlowModel::Step;
using Tab = KestroStore::Tab;

// The flow over a store whose cleanups run against a scripted deleter, on
// hand-moved time; the first scan is the test's.
class OnboardingFlowTest : public testing::CleaningTest {
protected:
    void SetUp() override { build(); }

    // Makes a new flow and hand-over over the same store and defaults, so a second call stands for
    // a relaunch. The flow is dropped before the hand-over because it was given a plain pointer to
    // it.
    void build() {
        flow.reset();
        handOver.reset();
        // Only the first call makes the store. Cache items, access and defaults set by a test
        // therefore survive a rebuild.
        if (!store) {
            auto made = cleaningDependencies();
            made.gitChecker = std::make_shared<testing::FixedGitChecker>(GitWorktreeStatus::clean);
            store = makeStore(std::move(made));
            store->setHasFullDiskAccess(true);
        }
        handOver = std::make_unique<OnboardingHandOver>();
        handOver->setTimers(timers);
        handOver->setStore(store.get());
        flow = std::make_unique<OnboardingFlowModel>();
        flow->setTimers(timers);
        // The scan ends as soon as it is asked for and only counts the request. What the flow
        // finds is whatever the test put in the store.
        flow->setScanAll([this]() -> QCoro::Task<> {
            ++scans;
            co_return;
        });
        flow->setHandOver(handOver.get());
        flow->setStore(store.get());
    }

    // Full Disk Access refused, as the store's own probes answer too.
    void withoutAccess() {
        access.granted->store(false);
        store->setHasFullDiskAccess(false);
    }

    // The git status is set on the item itself to the same answer the fixed checker gives, so the
    // item counts as a candidate for the safe cleanup.
    CacheItem safeCache(const std::string& name, int64_t bytes) const {
        auto item = pathItem(caches(name), bytes);
        item.gitStatus = GitWorktreeStatus::clean;
        return item;
    }

    // Lets queued events and zero-delay timers run in turn while the manual clock stands still.
    // One may start the other, hence several rounds; a chain longer than ten would be left
    // unfinished.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            timers->advance(0);
        }
    }

    // Welcome, first scan and its reveal, on to the results.
    void reachResults() {
        // No screen exists here, so the test itself reports that the first scan appeared. A failed
        // assertion in this helper returns only from the helper, not from the calling test.
        flow->getStarted();
        flow->firstScanAppeared();
        ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow->reveal()->sourceScanFinished(); }));
        // Steps of 0.55 s match the pause between two reveals. Forty of them give 22 s of manual
        // time, a bound that keeps a stuck flow from looping forever.
        for (int i = 0; i < 40 && flow->step() != Step::results; ++i) timers->advance(0.55);
        ASSERT_EQ(flow->step(), Step::results);
    }

    bool cleanupFinished() {
        // Not deleting is also true before a run has begun, so a recorded call is required as
        // well. After an earlier recorded run that second half no longer tells the two apart.
        return testing::pumpUntil(*timers, [&] { return !store->isDeleting() && !deleter->recorded().empty(); });
    }

    const UserDefaults& stored() const { return *defaults; }

    std::shared_ptr<testing::ManualFlowTimers> timers = std::make_shared<testing::ManualFlowTimers>();
    // Members are destroyed in reverse order: the flow first, then the hand-over, then the store
    // both point to.
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<OnboardingHandOver> handOver;
    std::unique_ptr<OnboardingFlowModel> flow;
    int scans = 0;
};

TEST_F(OnboardingFlowTest, CombinedProgressJoinsTheStoresBusyStateWithTheReveal) {
    // An idle store gives 0.35 and a busy one 0.35 * 0.65 = 0.2275; the reveal adds 0.65 of its
    // own progress, so 0.108 while idle gives 0.35 + 0.0702 = 0.4202. A reveal at 1.0 fills the
    // bar even while the store is busy.
    struct Case {
        double simulated;
        bool busy;
        double expected;
    } const cases[] = {
        {0, true, 0.2275}, {0, false, 0.35}, {0.108, false, 0.4202}, {1.0, true, 1.0}, {1.0, false, 1.0}};
    for (const auto& [simulated, busy, expected] : cases)
        EXPECT_NEAR(OnboardingFlowModel::combinedProgress(simulated, busy), expected, 1e-9) << simulated << busy;
    // The drop is the same at any reveal progress below the end: 0.35 - 0.2275 = 0.1225.
    EXPECT_NEAR(OnboardingFlowModel::combinedProgress(0.3, false) - OnboardingFlowModel::combinedProgress(0.3, true),
                0.1225, 1e-9)
        << "going busy again drops the bar";
}

TEST_F(OnboardingFlowTest, AnEmptyScanCompletesTwoSecondsAfterItBeganAndOnlyOnce) {
    flow->getStarted();
    ASSERT_EQ(flow->step(), Step::firstScan);
    const double began = timers->now();
    // Watching starts after the move from welcome, so the single change counted at the end is the
    // one to the results.
    QSignalSpy steps(flow.get(), &OnboardingFlowModel::stepChanged);
    flow->firstScanAppeared();
    flow->firstScanAppeared();  // shown again: no second scan
    settle();
    EXPECT_EQ(scans, 1);
    timers->advance(0.5);
    EXPECT_EQ(flow->step(), Step::firstScan);
    // The clock stands at 0.5 + 1.49 = 1.99 s here and at 2.01 s after the next step. An empty
    // list has nothing to reveal, so the two-second minimum alone holds the screen.
    timers->advance(1.49);
    EXPECT_EQ(flow->step(), Step::firstScan) << "not before two seconds";
    timers->advance(0.02);
    EXPECT_EQ(flow->step(), Step::results);
    EXPECT_NEAR(timers->now() - began, 2.01, 1e-9);
    // Five more seconds would let a leftover timer complete the scan a second time.
    timers->advance(5);
    EXPECT_EQ(steps.count(), 1);
}

TEST_F(OnboardingFlowTest, ALongRevealCompletesAsItEndsAndEnrichmentHoldsTheEndBack) {
    store->setCacheItems({safeCache("a", 1000), safeCache("b", 2000), safeCache("c", 3000)});
    // The flag stands for work that still refines the found items. The reveal may show all its
    // rows meanwhile but must not report its end.
    store->setIsEnrichingGeneral(true);
    flow->getStarted();
    flow->firstScanAppeared();
    settle();
    timers->advance(10);
    EXPECT_EQ(flow->reveal()->revealedItems().size(), 3u);
    EXPECT_EQ(flow->step(), Step::firstScan) << "enrichment still running";
    EXPECT_EQ(flow->itemsFoundLabel(), "Items found, 3");
    store->setIsEnrichingGeneral(false);
    // One poll interval is enough: ten seconds have passed, so the two-second minimum adds no
    // further wait.
    timers->advance(0.2);
    EXPECT_EQ(flow->step(), Step::results) << "a reveal that ends after two seconds completes at once";
}

TEST_F(OnboardingFlowTest, OverALargeListTheRevealEndsOnlyOnceTheWorkersFiguresAreCurrent) {
    // Every list counts as large: the reveal's polls hand the candidates to
    // a worker thread, whose figures land between polls.
    store->unpublished().keptReadsInBackgroundFrom = 1;
    store->setCacheItems({safeCache("a", 1000), safeCache("b", 2000)});
    flow->getStarted();
    flow->firstScanAppeared();
    // Sampled in the same turn that first sees the results step. Read after the loop, the figures
    // could have become current later and hidden a reveal that ended too soon.
    bool currentAtTheEnd = false;
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] {
        timers->advance(0.2);
        if (flow->step() != Step::results) return false;
        currentAtTheEnd = store->areKeptSafeCleanupReadsCurrent();
        return true;
    }));
    EXPECT_TRUE(currentAtTheEnd);
    EXPECT_EQ(flow->reveal()->revealedItems().size(), 2u);
    EXPECT_EQ(flow->resultsTotalText(), "3 KB");
    // A publication on the results step: the figures of the last
    // computation stay until the worker's land, then the results are told
    // to read again and show the new total.
    QSignalSpy redraws(flow.get(), &OnboardingFlowModel::resultsChanged);
    store->setCacheItems({safeCache("a", 1000), safeCache("b", 2000), safeCache("c", 5'400'000)});
    EXPECT_EQ(flow->primaryTitle(), "Move 3 KB to Trash") << "no main-thread computation for the redraw";
    // Counted after the new list was published, so a redraw caused by the publication itself
    // cannot pass for the one that follows the worker's figures.
    const int beforeTheLanding = redraws.count();
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return store->areKeptSafeCleanupReadsCurrent(); }));
    EXPECT_GT(redraws.count(), beforeTheLanding);
    EXPECT_EQ(flow->primaryTitle(), "Move 5.4 MB to Trash");
}

TEST_F(OnboardingFlowTest, OverALargeListThePressMovesOnlyWhatTheFiguresShownSayForTheListsAsTheyAre) {
    store->unpublished().keptReadsInBackgroundFrom = 1;
    const std::vector<CacheItem> found{safeCache("a", 3'400'000), safeCache("b", 2'000'000)};
    store->setCacheItems(found);
    flow->getStarted();
    flow->firstScanAppeared();
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] {
        timers->advance(0.2);
        return flow->step() == Step::results;
    }));
    ASSERT_TRUE(store->areKeptSafeCleanupReadsCurrent());
    ASSERT_EQ(flow->primaryTitle(), "Move 5.4 MB to Trash");

    // A folder found after the figures were shown: the press that still
    // reads "5.4 MB" moves nothing and shows the figures as they are.
    auto more = found;
    more.push_back(safeCache("c", 1'000'000));
    store->setCacheItems(more);
    // These two assertions set up the case: the title still shows the old sum, 3.4 + 2.0 = 5.4 MB,
    // while the list already holds 6.4 MB.
    ASSERT_EQ(flow->primaryTitle(), "Move 5.4 MB to Trash");
    ASSERT_FALSE(store->areKeptSafeCleanupReadsCurrent());
    QSignalSpy redraws(flow.get(), &OnboardingFlowModel::resultsChanged);
    // The shown amount is what the user agreed to. As it no longer fits the list, the press turns
    // into a refresh, and the title reads 6.4 MB by the time the call returns, without waiting for
    // the worker.
    flow->startResultsCleanup();
    EXPECT_FALSE(flow->isResultsCleaning());
    EXPECT_GE(redraws.count(), 1);
    EXPECT_EQ(flow->primaryTitle(), "Move 6.4 MB to Trash");
    settle();
    EXPECT_TRUE(deleter->recorded().empty());

    // A publication that changes no figure: the press moves at once.
    store->setCacheItems(more);
    ASSERT_FALSE(store->areKeptSafeCleanupReadsCurrent());
    flow->startResultsCleanup();
    EXPECT_TRUE(flow->isResultsCleaning());
    ASSERT_TRUE(cleanupFinished());
    ASSERT_EQ(deleter->recorded().size(), 1u);
    // The three folders go to the deleter in one call.
    EXPECT_EQ(deleter->recorded()[0].urls.size(), 3u);
    EXPECT_EQ(flow->resultsTotalText(), "6.4 MB");
}

TEST_F(OnboardingFlowTest, LeavingTheFirstScanStopsTheRevealAndNeverCompletes) {
    store->setCacheItems({safeCache("a", 1000), safeCache("b", 2000)});
    flow->getStarted();
    flow->firstScanAppeared();
    settle();
    flow->firstScanDisappeared();
    timers->advance(10);
    // The first finding comes out at once during the settling. The ten seconds would have been
    // enough for the second and for the end, so one row and an unchanged step show that the run
    // was stopped.
    EXPECT_EQ(flow->reveal()->revealedItems().size(), 1u);
    EXPECT_EQ(flow->step(), Step::firstScan);
}

TEST_F(OnboardingFlowTest, TheFooterTitleFollowsTheTotalAndContinueBelowOneByteMovesNothing) {
    EXPECT_EQ(flow->primaryTitle(), "Continue");
    store->setCacheItems({safeCache("a", 5'400'000)});
    EXPECT_EQ(flow->primaryTitle(), "Move 5.4 MB to Trash");

    // A candidate of zero bytes: the list is not empty, but its total is. The press is decided by
    // the total and goes straight to the exit.
    store->setCacheItems({safeCache("zero", 0)});
    reachResults();
    EXPECT_EQ(flow->primaryTitle(), "Continue");
    flow->startResultsCleanup();
    EXPECT_TRUE(deleter->recorded().empty()) << "\"Continue\" must not move files to the Trash";
    EXPECT_TRUE(handOver->isExitingToHome());
    // The fade to the main app lasts 0.45 s, and onboarding counts as complete only after it.
    timers->advance(0.45);
    EXPECT_TRUE(handOver->hasCompletedOnboarding());
    EXPECT_TRUE(stored().boolean("hasCompletedOnboarding"));
    EXPECT_FALSE(stored().boolean("onboarding.pendingCelebration"));
}

TEST_F(OnboardingFlowTest, NoCandidatesWithoutAccessLeadsToLookDeeperWithTheHomeExit) {
    withoutAccess();
    reachResults();
    flow->startResultsCleanup();
    EXPECT_EQ(flow->step(), Step::lookDeeper);
    EXPECT_EQ(flow->lookDeeperExit(), OnboardingFlowModel::LookDeeperExit::home);
    EXPECT_FALSE(flow->didCleanBeforeLookDeeper());
    // The pending flag and the exit are stored on entering the step, so that a relaunch can return
    // to it with the same way out.
    EXPECT_TRUE(stored().boolean("onboarding.pendingDeeperScan"));
    EXPECT_EQ(stored().stringValue("onboarding.lookDeeperExit"), "home");
    EXPECT_FALSE(handOver->isExitingToHome());
}

TEST_F(OnboardingFlowTest, TheResultsCleanupFreezesItsFiguresShowsTheOverlayAndDoneLeadsHome) {
    store->setCacheItems({safeCache("a", 3'400'000), safeCache("b", 2'000'000)});
    reachResults();
    // 3.4 MB and 2.0 MB. From the press on, this total comes from a snapshot, because the store's
    // own list empties as the files go.
    EXPECT_EQ(flow->resultsTotalText(), "5.4 MB");
    flow->startResultsCleanup();
    EXPECT_TRUE(flow->isResultsCleaning());
    EXPECT_EQ(flow->primaryTitle(), "Moving to Trash...");
    flow->startResultsCleanup();  // a second press is ignored
    ASSERT_TRUE(cleanupFinished());
    // The end of the deletion and the celebration are separate events, so the second is waited for
    // on its own.
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow->celebration() != nullptr; }));
    EXPECT_EQ(deleter->recorded().size(), 1u);
    EXPECT_EQ(deleter->recorded()[0].urls.size(), 2u);
    EXPECT_EQ(flow->resultsTotalText(), "5.4 MB") << "frozen while the rows leave";
    EXPECT_EQ(flow->celebration()->doneTitle(), "Done");
    ASSERT_TRUE(store->interactiveSafeCleanupSession());
    EXPECT_FALSE(store->interactiveSafeCleanupSession()->isLiveRun()) << "no live session during the run";

    flow->completeResultsCleanupCelebration();
    EXPECT_TRUE(handOver->isExitingToHome());
    EXPECT_TRUE(store->interactiveSafeCleanupSession()) << "the overlay stays while the flow fades";
    // 0.44 + 0.01 s reaches the 0.45 s fade. Completion, the end of the exit and the removal of
    // the cleanup session come together at that moment, not before.
    timers->advance(0.44);
    EXPECT_FALSE(handOver->hasCompletedOnboarding());
    timers->advance(0.01);
    EXPECT_TRUE(handOver->hasCompletedOnboarding());
    EXPECT_FALSE(handOver->isExitingToHome());
    EXPECT_FALSE(store->interactiveSafeCleanupSession());
    EXPECT_TRUE(stored().boolean("hasCompletedOnboarding"));
    EXPECT_FALSE(stored().boolean("onboarding.pendingDeeperScan"));
}

TEST_F(OnboardingFlowTest, WithoutAccessTheOverlaysContinueLeadsToLookDeeperRememberingTheCleanup) {
    withoutAccess();
    store->setCacheItems({safeCache("a", 3'400'000)});
    reachResults();
    flow->startResultsCleanup();
    ASSERT_TRUE(cleanupFinished());
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow->celebration() != nullptr; }));
    // The button reads "Done" when it leads home and "Continue" when look deeper comes next.
    EXPECT_EQ(flow->celebration()->doneTitle(), "Continue");
    flow->completeResultsCleanupCelebration();
    EXPECT_EQ(flow->step(), Step::lookDeeper);
    // The flow stays on screen here, so there is no fade to cover and the session ends at once.
    EXPECT_FALSE(store->interactiveSafeCleanupSession());
    EXPECT_EQ(stored().stringValue("onboarding.lookDeeperExit"), "home");
    EXPECT_TRUE(stored().boolean("onboarding.didCleanBeforeLookDeeper"));
    EXPECT_TRUE(stored().boolean("onboarding.pendingDeeperScan"));
}

TEST_F(OnboardingFlowTest, ARefusedOrFailedCleanupReturnsToIdleResults) {
    store->setCacheItems({safeCache("a", 3'400'000)});
    reachResults();
    // An empty result stands for a cleanup that was refused. It comes back within the call, so the
    // flow must be idle again without any waiting.
    flow->setSafeCleanup([](KestroStore::Candidates, bool) { return std::nullopt; });
    flow->startResultsCleanup();
    EXPECT_FALSE(flow->isResultsCleaning());
    EXPECT_FALSE(flow->resultsSnapshot());

    // An empty function brings back the store's own cleanup, which is why the deleter's failure
    // then shows up as the store's error message.
    flow->setSafeCleanup({});
    deleter->throws = true;
    flow->startResultsCleanup();
    // Unlike the refusal, this failure arrives after the run has started, so the idle state has to
    // be waited for.
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return !flow->isResultsCleaning(); }));
    EXPECT_TRUE(store->errorMessage());
    EXPECT_FALSE(flow->resultsSnapshot()) << "the snapshot is dropped";
    EXPECT_FALSE(flow->celebration()) << "no overlay";
    EXPECT_FALSE(store->interactiveSafeCleanupSession());
    EXPECT_EQ(flow->step(), Step::results);
    deleter->throws = false;
    flow->startResultsCleanup();
    EXPECT_TRUE(flow->isResultsCleaning()) << "pressable again";
    ASSERT_TRUE(testing::pumpUntil(*timers, [&] { return flow->celebration() != nullptr; }));
}

TEST_F(OnboardingFlowTest, TheReviewExitWithAccessPendsTheCelebrationOnAppCachesShowingAll) {
    store->setCacheItems({safeCache("a", 3'400'000)});
    reachResults();
    flow->exitToReviewPath();
    // The pending celebration, the filter and the tab are set when the exit begins, before the
    // fade, so the main app already opens on the right list.
    EXPECT_TRUE(stored().boolean("onboarding.pendingCelebration"));
    EXPECT_EQ(stored().stringValue("filter.appCaches"), "all");
    EXPECT_EQ(store->selectedTab(), Tab::appCaches);
    EXPECT_TRUE(handOver->isExitingToHome());
    timers->advance(0.45);
    EXPECT_TRUE(handOver->hasCompletedOnboarding());
    EXPECT_TRUE(stored().boolean("onboarding.pendingCelebration")) << "the exit keeps it pending";
}

TEST_F(OnboardingFlowTest, TheReviewExitWithoutAccessGoesThroughLookDeeperAndNotNowDoesTheSame) {
    withoutAccess();
    reachResults();
    flow->exitToReviewPath();
    EXPECT_EQ(flow->step(), Step::lookDeeper);
    EXPECT_EQ(stored().stringValue("onboarding.lookDeeperExit"), "review");
    // Leaves by the stored exit, here "review", with the same effects as a direct exit to that
    // path.
    flow->exitAfterLookDeeper();
    EXPECT_TRUE(stored().boolean("onboarding.pendingCelebration"));
    EXPECT_EQ(stored().stringValue("filter.appCaches"), "all");
    EXPECT_EQ(store->selectedTab(), Tab::appCaches);
    EXPECT_FALSE(stored().boolean("onboarding.pendingDeeperScan"));
    // Looks the key up as an object because a missing key and an empty text are different things:
    // these entries must be gone.
    EXPECT_FALSE(stored().object("onboarding.lookDeeperExit"));
    EXPECT_FALSE(stored().object("onboarding.didCleanBeforeLookDeeper"));
}

TEST_F(OnboardingFlowTest, APendingDeeperScanResumesOnLookDeeperWithItsStoredChoices) {
    struct Case {
        std::optional<std::string> exit;
        bool didClean;
        OnboardingFlowModel::LookDeeperExit expected;
    } const cases[] = {{"review", true, OnboardingFlowModel::LookDeeperExit::review},
                       {"home", false, OnboardingFlowModel::LookDeeperExit::home},
                       {"sideways", true, OnboardingFlowModel::LookDeeperExit::home},
                       {std::nullopt, false, OnboardingFlowModel::LookDeeperExit::home}};
    for (const auto& [exit, didClean, expected] : cases) {
        defaults->set("onboarding.pendingDeeperScan", true);
        if (exit)
            defaults->set("onboarding.lookDeeperExit", *exit);
        else
            defaults->remove("onboarding.lookDeeperExit");
        defaults->set("onboarding.didCleanBeforeLookDeeper", didClean);
        // The flow picks up its stored step while being built, so each case writes the defaults
        // first and then rebuilds.
        build();
        EXPECT_EQ(flow->step(), Step::lookDeeper) << exit.value_or("none");
        EXPECT_EQ(flow->lookDeeperExit(), expected) << exit.value_or("none");
        EXPECT_EQ(flow->didCleanBeforeLookDeeper(), didClean);
    }
    defaults->set("onboarding.pendingDeeperScan", false);
    build();
    EXPECT_EQ(flow->step(), Step::welcome);
}

TEST_F(OnboardingFlowTest, TheHandOverRevealsTheContentAfterADelayAndReduceMotionDoesItAllAtOnce) {
    EXPECT_FALSE(handOver->showsMainAppContent());
    handOver->setIsExitingToHome(true);
    EXPECT_TRUE(handOver->showsMainAppContent()) << "mounted";
    EXPECT_FALSE(handOver->showsMainApp()) << "unseen";
    // The content is mounted at once but becomes visible after 0.12 s: 0.119 is still too early,
    // 0.121 is past it.
    timers->advance(0.119);
    EXPECT_FALSE(handOver->showsMainApp());
    timers->advance(0.002);
    EXPECT_TRUE(handOver->showsMainApp());
    handOver->setIsExitingToHome(false);
    EXPECT_FALSE(handOver->showsMainAppContent()) << "an abandoned exit hides the content again";

    // A late delay after the completion changes nothing.
    handOver->setIsExitingToHome(true);
    // Completes before the 0.12 s are over. Once onboarding is complete the app stays visible,
    // even though the exit flag goes back and the delay runs out later.
    handOver->completeOnboarding();
    handOver->setIsExitingToHome(false);
    timers->advance(1);
    EXPECT_TRUE(handOver->showsMainApp());
    EXPECT_TRUE(handOver->hasCompletedOnboarding());

    // The rebuild reads the defaults again, so the completion left by the first half has to be
    // cleared.
    defaults->set("hasCompletedOnboarding", false);
    build();
    // The flow and the hand-over each keep this setting, so both are told. With it the exit
    // finishes inside the call, and no time is advanced before the checks.
    flow->setReduceMotion(true);
    handOver->setReduceMotion(true);
    flow->exitToReviewPath();
    EXPECT_TRUE(handOver->hasCompletedOnboarding()) << "in the same turn";
    EXPECT_FALSE(handOver->isExitingToHome());
}

}  // namespace
}  // namespace vantorel::Onboarding
