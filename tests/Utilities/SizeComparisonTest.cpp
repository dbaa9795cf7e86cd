/*
 * Checks how a byte count becomes an everyday comparison such as a number of screenshots or
 * laptops. The catalog divides the count by an anchor's size to get a multiplier, scores the
 * candidates, keeps those near the best score and picks one of them in a repeatable way. The
 * scores quoted in the tests match log10(multiplier / 2), so a count of two fits best: log10(3.64
 * / 2) is 0.26. The tests fix the edges of the range, the choice between candidates and the
 * wording of the labels.
 */
#include <gtest/gtest.h>

#include <set>

#include "Utilities/SizeComparisonCatalog.h"

using namespace vantorel;
namespace Catalog = SizeComparisonCatalog;

namespace {
// Returns the first anchor with the symbol and throws if there is none, so a changed symbol fails
// the test clearly instead of comparing the wrong anchor.
const Catalog::Anchor& anchorWithSymbol(std::string_view symbol) {
    for (const auto& anchor : Catalog::anchors())
        if (anchor.symbol == symbol) return anchor;
    throw std::logic_error("no such anchor");
}
}  // namespace

TEST(SizeComparisonCatalog, ItemsAtTheEdges) {
    struct Case {
        std::int64_t bytes;
        std::optional<OnboardingSizeComparisonItem> item;
    };
    // 5,242,880 is 5 MiB, the smallest size that gets an item; one byte less gives none. Both
    // labels fit a screenshot of 2 MiB: 5 / 2 is 2.5, rounded down to 2, and 100 / 2 is 50.
    const Case cases[] = {
        {-1, std::nullopt},
        {5'242'879, std::nullopt},
        {5'242'880, OnboardingSizeComparisonItem{"camera.viewfinder", "2 more screenshots"}},
        // Only the screenshot anchor reaches a multiplier of 1 below 500 MiB.
        {104'857'600, OnboardingSizeComparisonItem{"camera.viewfinder", "50 more screenshots"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::item(c.bytes), c.item) << c.bytes;
}

TEST(SizeComparisonCatalog, OnlyCandidatesNearTheBestScoreAreKept) {
    // A terabyte: MacBook Air x3.6 scores 0.26, GTA V x8.9 0.65, so only the
    // first is within 0.3 of the best; the answer is the same every time.
    const std::int64_t terabyte = 1'000'000'000'000;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Catalog::item(terabyte),
                  (OnboardingSizeComparisonItem{"laptopcomputer", "3 full base MacBook Airs"}));
}

TEST(SizeComparisonCatalog, NearbyCountsSpreadOverTiedCandidates) {
    // 24 GiB is twice the macOS update and twice Xcode (score 0); Photoshop
    // x4.8 scores 0.38 and is left out.
    const std::int64_t bytes = 25'769'803'776;
    std::set<std::string> labels;
    // A few bytes more hardly change the multiplier, but they may change which tied candidate is
    // picked. Sixteen neighbouring counts must produce both labels, while the same count must
    // repeat its answer.
    for (std::int64_t offset = 0; offset < 16; ++offset) {
        const auto item = Catalog::item(bytes + offset);
        ASSERT_TRUE(item);
        EXPECT_EQ(Catalog::item(bytes + offset), item);
        labels.insert(item->displayLabel);
        EXPECT_EQ(item->id(), item->symbol + item->displayLabel);
    }
    EXPECT_EQ(labels, (std::set<std::string>{"2 macOS updates", "2 copies of Xcode"}));
}

TEST(SizeComparisonCatalog, HugeCountsFallOutsideEveryAnchor) {
    // 20,000 base MacBook Airs is the largest comparison offered.
    EXPECT_TRUE(Catalog::item(274'877'906'944LL * 20'000));
    // The factor is 256 GiB, so this multiplier is 20,001, one past the largest allowed, and no
    // item is given.
    EXPECT_FALSE(Catalog::item(274'877'906'944LL * 20'001));
}

TEST(SizeComparisonCatalog, LabelsRoundTheCountDown) {
    const auto& chrome = anchorWithSymbol("globe");
    const auto& photoshop = anchorWithSymbol("paintbrush.fill");
    struct Case {
        const Catalog::Anchor* anchor;
        double multiplier;
        const char* label;
    };
    // The two anchors use different wordings: one counts copies, the other repeats its name. The
    // count is cut, not rounded, so 1.99 still reads as one, and 0.5 falls back to the plain
    // wording instead of zero. Counts from a thousand up get a separator.
    const Case cases[] = {
        {&chrome, 1.0, "a copy of Chrome"},
        {&chrome, 1.99, "a copy of Chrome"},
        {&chrome, 3.0, "3 copies of Chrome"},
        {&chrome, 1234.5, "1,234 copies of Chrome"},
        {&photoshop, 1.99, "Photoshop"},
        {&photoshop, 2.7, "Photoshop, twice over"},
        {&photoshop, 3.2, "Photoshop, 3 times over"},
        {&photoshop, 0.5, "Photoshop"},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::displayLabel(*c.anchor, c.multiplier), c.label) << c.multiplier;
}

TEST(OnboardingSizeComparison, WrapsTheOneItemOrNothing) {
    // Below the smallest size the result is an empty optional, not an empty list.
    EXPECT_FALSE(OnboardingSizeComparison::items(1'000));
    const auto items = OnboardingSizeComparison::items(5'242'880);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, std::vector<OnboardingSizeComparisonItem>{*Catalog::item(5'242'880)});
}
