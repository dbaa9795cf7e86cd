#include <gtest/gtest.h>

#include "Theme/PageChrome.h"

namespace vantorel::theme {
namespace {

TEST(PageChrome, HeaderReservesMoreRoomWithASubtitleLine) {
    EXPECT_EQ(PageChrome::headerReserve(true), 76);
    EXPECT_EQ(PageChrome::headerReserve(false), 56);
}

TEST(PageChrome, SelectAllRowLinesUpWithTheHeaderTitleAndLeavesRoomBeforeTheList) {
    EXPECT_EQ(PageChrome::selectAllRowPadding.leading, PageChrome::sectionHeaderPadding.leading);
    EXPECT_EQ(PageChrome::selectAllRowPadding, (PageChrome::Insets{8, 24, 12, 24}));
    EXPECT_EQ(PageChrome::sectionHeaderPadding, (PageChrome::Insets{20, 24, 12, 24}));
}

TEST(PageChrome, ScrollEdgeBandFadesInOverTheFirstTwelvePoints) {
    struct Case {
        double offset;
        double opacity;
    };
    const Case cases[] = {{0, 0}, {6, 0.275}, {12, 0.55}, {40, 0.55}, {-30, 0}, {3, 0.1375}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_NEAR(PageChrome::scrollEdgeOpacity(PageChrome::scrollEdgeProgress(c.offset)), c.opacity, 1e-9);
    }
}

TEST(PageChrome, ScrollEdgeIgnoresChangesOfAHundredthOrLess) {
    struct Case {
        double current;
        double offset;
        std::optional<double> next;
    };
    const Case cases[] = {
        {0.5, 6.06, std::nullopt},  // 0.505
        {0.5, 6.11, std::nullopt},  // 0.509
        {0.5, 6.3, 0.525},         {0, 0, std::nullopt}, {1, -5, 0.0}, {0.2, 30, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto next = PageChrome::nextScrollEdgeProgress(c.current, c.offset);
        ASSERT_EQ(next.has_value(), c.next.has_value());
        if (next) {
            EXPECT_NEAR(*next, *c.next, 1e-9);
        }
    }
}

}  // namespace
}  // namespace vantorel::theme
