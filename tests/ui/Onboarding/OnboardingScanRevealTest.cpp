/*
 * Tests the controller that shows scan findings one at a time, on a manual clock. A run asks its
 * provider for the current findings, reveals one, pauses 0.55 s and asks again; with nothing left
 * to show it polls every 0.2 s until the scan is over, then fills the bar and reports once. The
 * fixture feeds it from plain fields that a test may change between polls, and a model tester
 * watches the row model throughout. Starting again or cancelling ends the earlier run without a
 * report.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "Services/Store/ScanTestSupport.h"
#include "Views/Onboarding/OnboardingScanReveal.h"

namespace vantorel::Onboarding {
namespace {

OnboardingScanFinding revealFinding(const std::string& id, const std::string& size = "1 KB") {
    return {id, "Title " + id, size, std::string("folder.fill")};
}

std::vector<std::string> revealedIds(const OnboardingScanRevealController& reveal) {
    std::vector<std::string> ids;
    for (const auto& finding : reveal.revealedItems()) ids.push_back(finding.id);
    return ids;
}

class OnboardingScanRevealTest : public ::testing::Test {
protected:
    void SetUp() override { reveal.setTimers(timers); }

    void start() {
        // The provider copies the field on each call, so a change to it reaches the next poll but
        // not a list already handed out. Each report is noted as seconds since the fixture was
        // made.
        reveal.startReveal([this] { return std::make_shared<const std::vector<OnboardingScanFinding>>(provided); },
                           [this] { return finished; }, [this] { readyAt.push_back(timers->now() - t0); });
    }

    std::shared_ptr<testing::ManualFlowTimers> timers = std::make_shared<testing::ManualFlowTimers>();
    OnboardingScanRevealController reveal;
    // Declared after the controller because it takes the controller's model. In fatal mode an
    // inconsistent row change aborts the test run at the change itself.
    QAbstractItemModelTester tester{reveal.revealedItemsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<OnboardingScanFinding> provided;
    bool finished = false;
    std::vector<double> readyAt;
    // Its initial value reads the clock, so it must stay below the timers.
    const double t0 = timers->now();
};

TEST_F(OnboardingScanRevealTest, ProgressClosesTwelvePercentOfTheWayToNinetyTenthsPerReveal) {
    struct Case {
        int reveals;
        // Each reveal adds 12 percent of the distance left to 0.9: the first gives 0.9 * 0.12 =
        // 0.108, and after n reveals the bar stands at 0.9 * (1 - 0.88^n), which is 0.425 for
        // five.
        double expected;
    } const cases[] = {{1, 0.108}, {5, 0.425}, {12, 0.706}};
    for (const auto& [reveals, expected] : cases) {
        double progress = 0;
        for (int i = 0; i < reveals; ++i) progress = OnboardingScanRevealController::progress(progress);
        EXPECT_NEAR(progress, expected, 0.0006) << reveals;
    }
    double progress = 0;
    for (int i = 0; i < 1000; ++i) progress = OnboardingScanRevealController::progress(progress);
    EXPECT_LT(progress, 0.9);
}

TEST_F(OnboardingScanRevealTest, TwelveFindingsAreRevealedEveryFiftyFiveHundredthsThenTheEndFillsTheBar) {
    for (int i = 0; i < 12; ++i) provided.push_back(revealFinding("f" + std::to_string(i)));
    finished = true;
    start();
    EXPECT_TRUE(reveal.revealedItems().empty()) << "nothing before the first turn";
    std::vector<double> revealedAt;
    std::size_t seen = 0;
    // Samples every 0.01 s for about 7 s, enough for the last reveal at 11 * 0.55 = 6.05 s and the
    // end one pause later at 6.6 s. The tolerance of 0.011 allows for one sampling step.
    for (int step = 0; step <= 700; ++step) {
        if (reveal.revealedItems().size() > seen) {
            seen = reveal.revealedItems().size();
            revealedAt.push_back(timers->now() - t0);
        }
        timers->advance(0.01);
    }
    ASSERT_EQ(revealedAt.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(revealedAt[i], 0.55 * static_cast<double>(i), 0.011) << i;
    ASSERT_EQ(readyAt.size(), 1u);
    EXPECT_NEAR(readyAt[0], 6.6, 0.011);
    EXPECT_DOUBLE_EQ(reveal.simulatedProgress(), 1.0);
}

TEST_F(OnboardingScanRevealTest, TheEndWaitsForTheScanAtTheNextPollThatFindsItOver) {
    provided = {revealFinding("a")};
    start();
    timers->advance(0);
    timers->advance(3.0);
    EXPECT_TRUE(readyAt.empty());
    EXPECT_NEAR(reveal.simulatedProgress(), 0.108, 1e-9) << "only the end sets 1.0";
    finished = true;
    timers->advance(0.3);
    ASSERT_EQ(readyAt.size(), 1u);
    // Polls every 0.2 s after the pause that followed the reveal at 0.
    EXPECT_NEAR(readyAt[0], 3.15, 1e-9);
    timers->advance(5);
    EXPECT_EQ(readyAt.size(), 1u) << "told once";
}

TEST_F(OnboardingScanRevealTest, AnEmptyProviderEndsWithNoRows) {
    start();
    timers->advance(1.0);
    EXPECT_TRUE(readyAt.empty());
    EXPECT_DOUBLE_EQ(reveal.simulatedProgress(), 0);
    // An empty answer alone does not end the run; the scan must also be over, and the next poll
    // sees that.
    finished = true;
    timers->advance(0.2);
    EXPECT_EQ(readyAt.size(), 1u);
    EXPECT_TRUE(reveal.revealedItems().empty());
    EXPECT_DOUBLE_EQ(reveal.simulatedProgress(), 1.0);
}

TEST_F(OnboardingScanRevealTest, RowsKeepTheValueTheyHadWhenRevealedAndComeInFirstSeenOrder) {
    provided = {revealFinding("a", "1 KB"), revealFinding("b", "2 KB")};
    start();
    timers->advance(0);
    ASSERT_EQ(revealedIds(reveal), std::vector<std::string>{"a"});
    // Before b's reveal its size changes; after a's, a's does; a new finding
    // listed first still comes after b; a finding gone from the answer
    // stays buffered.
    provided = {revealFinding("c"), revealFinding("a", "9 KB"), revealFinding("b", "3 KB")};
    timers->advance(0.55);
    // The findings c and b were taken in at the poll before, so c is still revealed although the
    // provider no longer lists it.
    provided = {revealFinding("a", "9 KB")};
    timers->advance(0.55);
    timers->advance(0.55);
    EXPECT_EQ(revealedIds(reveal), (std::vector<std::string>{"a", "b", "c"}));
    // A revealed row keeps its old size of 1 KB, while b was still waiting when its size became 3
    // KB.
    EXPECT_EQ(reveal.revealedItems()[0].formattedSize, "1 KB");
    EXPECT_EQ(reveal.revealedItems()[1].formattedSize, "3 KB");
    EXPECT_EQ(reveal.revealedItemsModel()->rowCount(), 3);
}

TEST_F(OnboardingScanRevealTest, ANewStartSilencesTheOldRunAndStartsEmpty) {
    provided = {revealFinding("a"), revealFinding("b")};
    finished = true;
    start();
    timers->advance(0);
    ASSERT_EQ(reveal.revealedItems().size(), 1u);
    int secondReady = 0;
    // The second run starts during the first one's pause, with its own provider and report. The
    // first run's scan is already over, so it would have reported had it gone on.
    reveal.startReveal([] { return std::make_shared<const std::vector<OnboardingScanFinding>>(); }, [] { return true; },
                       [&] { ++secondReady; });
    EXPECT_TRUE(reveal.revealedItems().empty());
    EXPECT_DOUBLE_EQ(reveal.simulatedProgress(), 0);
    EXPECT_FALSE(reveal.sourceScanFinished());
    timers->advance(5);
    EXPECT_TRUE(readyAt.empty()) << "the old run never reports";
    EXPECT_EQ(secondReady, 1);
    EXPECT_TRUE(reveal.revealedItems().empty());
}

TEST_F(OnboardingScanRevealTest, CancelDuringAPauseStopsAnyFurtherReveal) {
    provided = {revealFinding("a"), revealFinding("b")};
    finished = true;
    start();
    // Stops inside the pause, before the second finding is due at 0.55 s and the end at 1.1 s.
    timers->advance(0.3);
    reveal.cancel();
    timers->advance(5);
    EXPECT_EQ(revealedIds(reveal), std::vector<std::string>{"a"});
    EXPECT_TRUE(readyAt.empty());
    EXPECT_FALSE(reveal.isRevealing());
}

}  // namespace
}  // namespace vantorel::Onboarding
