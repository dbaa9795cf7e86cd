/*
 * Checks that the select-all row and the section header share a leading inset of 24 and differ
 * only in their first inset, 8 against 20.
 */
#include <gtest/gtest.h>

#include "Theme/PageChrome.h"

namespace vantorel::theme {
namespace {

TEST(PageChrome, SelectAllRowLinesUpWithTheHeaderTitleAndLeavesRoomBeforeTheList) {
    EXPECT_EQ(PageChrome::selectAllRowPadding.leading, PageChrome::sectionHeaderPadding.leading);
    EXPECT_EQ(PageChrome::selectAllRowPadding, (PageChrome::Insets{8, 24, 12, 24}));
    EXPECT_EQ(PageChrome::sectionHeaderPadding, (PageChrome::Insets{20, 24, 12, 24}));
}

}  // namespace
}  // namespace vantorel::theme
