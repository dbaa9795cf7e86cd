/*
 * Checks how a number of entries is cut into grid lines of four cells, where the tray of an open
 * entry goes between them, and which group is open after a press.
 */
#include <gtest/gtest.h>

#include "Views/Uninstaller/AppGridLines.h"

namespace vantorel::Uninstaller {
namespace {

using GridKind = AppGridLine::Kind;

TEST(AppGridLinesTest, LinesOfFourWithEmptyCellsAndTheTrayUnderTheOpenSuitesLine) {
    struct LinesCase {
        const char* what;
        std::size_t entries;
        // An index into the entries, not a line number: 5 falls in the line holding 4 to 7.
        std::optional<std::size_t> open;
        std::size_t members;
        // Each line gives its kind, the index of its first item, the cells filled and the cells
        // left empty; the last two add up to four. Tray indexes start again from 0, as they count
        // the open entry's members.
        std::vector<AppGridLine> lines;
    };
    const LinesCase cases[] = {
        {"nine entries",
         9,
         std::nullopt,
         0,
         {{GridKind::tiles, 0, 4, 0}, {GridKind::tiles, 4, 4, 0}, {GridKind::tiles, 8, 1, 3}}},
        {"five members open in the second line",
         9,
         5,
         5,
         {{GridKind::tiles, 0, 4, 0},
          {GridKind::tiles, 4, 4, 0},
          {GridKind::tray, 0, 4, 0},
          {GridKind::tray, 4, 1, 3},
          {GridKind::tiles, 8, 1, 3}}},
        {"two members open in the last line",
         5,
         4,
         2,
         {{GridKind::tiles, 0, 4, 0}, {GridKind::tiles, 4, 1, 3}, {GridKind::tray, 0, 2, 2}}},
        {"an open entry no longer listed", 3, 7, 4, {{GridKind::tiles, 0, 3, 1}}},
        {"nothing listed", 0, std::nullopt, 0, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(appGridLines(test.entries, test.open, test.members), test.lines) << test.what;
}

TEST(AppGridLinesTest, OneSuiteIsOpenAtATimeAndASecondPressClosesIt) {
    EXPECT_EQ(toggledOpenGridGroup(std::nullopt, "A"), "A");
    EXPECT_EQ(toggledOpenGridGroup("A", "B"), "B");
    EXPECT_EQ(toggledOpenGridGroup("B", "B"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::Uninstaller
