/*
 * Checks where a panel is placed beside its tile with a table of tile, window and panel sizes,
 * each run through placePanel and compared with an exact position.
 */
#include <gtest/gtest.h>

#include "Views/EverythingElse/EverythingElsePanelPlacement.h"

namespace vantorel::everythingElse {
namespace {

// The expected value holds x, y and whether the panel lies above. In the first row x is the tile's
// centre less half the panel, 400 - 190 = 210, and y is 100 + 100 + 6 = 206.
struct PanelPlacementCase {
    const char* name;
    TreemapRect tile;
    MapSize window;
    MapSize panel;
    PanelPlacement expected;
};

// Window margins 8, gap to the tile 6.
const PanelPlacementCase panelPlacementCases[] = {
    {"below, centred on the tile", {300, 100, 200, 100}, {1100, 800}, {380, 300}, {210, 206, false}},
    {"fits below to the point", {300, 400, 200, 86}, {1100, 800}, {380, 300}, {210, 492, false}},
    {"one point short below flips above", {300, 401, 200, 86}, {1100, 800}, {380, 300}, {210, 95, true}},
    {"flips above near the bottom", {300, 600, 200, 100}, {1100, 800}, {380, 300}, {210, 294, true}},
    {"a tile scrolled past the bottom", {300, 900, 200, 100}, {1100, 800}, {380, 300}, {210, 594, true}},
    {"clamped at the left edge", {0, 100, 100, 50}, {1100, 800}, {380, 300}, {8, 156, false}},
    {"clamped at the right edge", {1000, 100, 100, 50}, {1100, 800}, {380, 300}, {712, 156, false}},
    {"no room either side, more below: clamped at the bottom",
     {300, 100, 200, 200},
     {1100, 500},
     {380, 300},
     {210, 192, false}},
    {"no room either side, more above: clamped at the top",
     {300, 200, 200, 200},
     {1100, 500},
     {380, 300},
     {210, 8, true}},
    {"taller than the window shows its top", {300, 50, 200, 50}, {1100, 250}, {380, 300}, {210, 8, false}},
    {"wider than the window keeps its left edge in", {100, 100, 100, 50}, {300, 800}, {380, 300}, {8, 156, false}},
};

// The second and third rows mark the flip: 492 + 300 = 792 just meets 800 - 8, and one point more
// goes above, at 401 - 6 - 300 = 95.
TEST(EverythingElsePanelPlacement, HangsBelowTheTileFlipsAboveAndStaysInsideTheWindow) {
    for (const auto& c : panelPlacementCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placePanel(c.tile, c.panel, c.window), c.expected);
    }
}

}  // namespace
}  // namespace vantorel::everythingElse
