/*
 * Calls the rules behind the onboarding screens with fixed inputs and compares the text or number
 * each returns. What a rule needs goes in as arguments, so no window, store or timer is set up.
 * The inputs sit mostly at edges: progress outside 0 to 1 or not a number, fades with tiny or
 * negative sizes, and byte counts just below and at the comparison limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Views/Onboarding/OnboardingRules.h"

namespace vantorel::Onboarding {
namespace {

namespace rules = OnboardingComponentRules;

TEST(OnboardingComponentRules, TheLoadingTitleCountsOneTwoThreeOneAndRestsAtOneWithReducedMotion) {
    int dots = 1;
    std::vector<std::string> shown;
    for (int second = 0; second < 4; ++second) {
        shown.push_back(rules::loadingTitleText("Running your first scan", dots, false));
        dots = rules::nextDotCount(dots);
    }
    // The title is built before the count moves on, so the dots run 1, 2, 3 and wrap to 1.
    EXPECT_EQ(shown, (std::vector<std::string>{"Running your first scan.", "Running your first scan..",
                                               "Running your first scan...", "Running your first scan."}));
    for (int count : {1, 2, 3})
        EXPECT_EQ(rules::loadingTitleText("Running your first scan", count, true), "Running your first scan.");
}

TEST(OnboardingComponentRules, TheProgressBarDrawsTheClampedFractionAndReadsWholePercents) {
    // The percent text cuts off instead of rounding: 0.456 reads 45 and 0.999 reads 99.
    // Not-a-number counts as no progress.
    struct Case {
        double progress;
        double drawn;
        std::string read;
    } const cases[] = {{0.456, 0.456, "45 percent"},
                       {1.3, 1.0, "100 percent"},
                       {-0.2, 0, "0 percent"},
                       {std::numeric_limits<double>::quiet_NaN(), 0, "0 percent"},
                       {0.999, 0.999, "99 percent"}};
    for (const auto& [progress, drawn, read] : cases) {
        EXPECT_DOUBLE_EQ(rules::progressFraction(progress), drawn) << progress;
        EXPECT_EQ(rules::progressPercentText(progress), read) << progress;
    }
}

TEST(OnboardingComponentRules, TheComparisonLineIsReadAsOneSentenceWithOrBetweenItsItems) {
    EXPECT_EQ(rules::comparisonAccessibleName({"A"}), "That's room for A");
    EXPECT_EQ(rules::comparisonAccessibleName({"A", "B", "C"}), "That's room for A or B or C");
}

TEST(OnboardingComponentRules, RowsFadeInEightyMillisecondsApartAndAtOnceWithReducedMotion) {
    EXPECT_EQ(rules::fadeInDelayMilliseconds(0, false), 0);
    EXPECT_EQ(rules::fadeInDelayMilliseconds(5, false) - rules::fadeInDelayMilliseconds(0, false), 400);
    for (int index : {0, 5, 9}) EXPECT_EQ(rules::fadeInDelayMilliseconds(index, true), 0);
}

TEST(OnboardingComponentRules, TheBottomFadesStopsFollowItsHeightAndClearance) {
    const auto stops = rules::fadeMaskStops(140, 24);
    // The second stop is clearance over height, 24 / 140 = 0.171. The later ones lie 35, 65, 85
    // and 100 percent into the rest, as in 0.171 + 0.829 * 0.35 = 0.461.
    const double expected[] = {0, 0.171, 0.461, 0.710, 0.876, 1};
    const double opacities[] = {1, 1, 0.8, 0.4, 0.1, 0};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_NEAR(stops[i].second, expected[i], 0.0006) << i;
        EXPECT_DOUBLE_EQ(stops[i].first, opacities[i]) << i;
    }
    // Here the second stop is held between 0 and 0.95: 500 / 200 = 2.5 becomes 0.95, and a
    // clearance of -5 becomes 0.
    struct Case {
        double height, clearance, start;
    } const small[] = {{1, 0.3, 0.3}, {0.5, 0.95, 0.95}, {1, 4, 0.95}, {200, 500, 0.95}, {100, -5, 0}};
    for (const auto& [height, clearance, start] : small)
        EXPECT_NEAR(rules::fadeMaskStops(height, clearance)[1].second, start, 1e-12) << height << " " << clearance;
}

TEST(OnboardingComponentRules, TheCelebrationsSentenceComparesFromFiveMebibytes) {
    EXPECT_EQ(rules::celebrationContextLine(0), "This computer has a little more breathing room.");
    EXPECT_EQ(rules::celebrationContextLine(-4), "This computer has a little more breathing room.");
    // One byte short of 5 * 1024 * 1024 = 5'242'880. The limit is binary, while the amounts shown
    // are decimal: 5'400'000 reads 5.4 MB.
    EXPECT_EQ(rules::celebrationContextLine(5'242'879), "This computer has a little more breathing room.");
    const auto compared = rules::celebrationContextLine(5'242'880);
    EXPECT_TRUE(compared.starts_with("That's room for ")) << compared;
    EXPECT_TRUE(compared.ends_with(".")) << compared;
    EXPECT_EQ(rules::celebrationAmountAccessibleName(5'400'000), "5.4 MB moved to trash, not yet reclaimed");
}

}  // namespace
}  // namespace vantorel::Onboarding
