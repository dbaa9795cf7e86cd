/*
 * Checks the treemap's view state, its geometry and keyboard rules, the tile menu and the progress
 * ring. The state tests drive one object by hand: appear gives it a first layout and phase,
 * layout, phase, hover and panel events follow, and advance moves time on, so deadlines and glides
 * are tested with plain seconds instead of real waiting. Many start from one shared three-tile
 * layout and alter a copy of it. The geometry tests call static functions that need no state
 * object. The last test uses a real second thread and a running event loop.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <thread>

#include "Views/EverythingElse/EverythingElseMap.h"
#include "Views/EverythingElse/EverythingElseMapState.h"
#include "Views/EverythingElse/EverythingElseRing.h"
#include "support/EventPump.h"

namespace vantorel::everythingElse {
namespace {

using Phase = EverythingElsePhase;
using State = EverythingElseMapState;
using Layout = EverythingElseMapLayout;

// The byte count goes into both the folder and the item around it, so the two sizes agree.
EverythingElseItem mapStateFolder(const std::string& path, int64_t bytes,
                                  EverythingElseGroup group = EverythingElseGroup::documents) {
    EverythingElseFolder folder;
    folder.path = path;
    folder.bytes = bytes;
    folder.group = group;
    return {group, EverythingElseItem::Folder{folder}, bytes};
}

// The id picks the kind of item: "system.systemData" becomes the System Data tile, and other ids
// become folders with the id as their path, which is how the tests look tiles up. Each tile weighs
// 100 bytes whatever its rectangle, so rectangles need not be in proportion.
Layout mapStateLayout(std::vector<std::pair<std::string, TreemapRect>> tiles, MapSize size = {500, 460}) {
    Layout layout;
    layout.size = size;
    for (const auto& [id, rect] : tiles) {
        Layout::Tile tile;
        if (id == "system.systemData")
            tile.item = {EverythingElseGroup::systemData, EverythingElseItem::System{}, 100};
        else
            tile.item = mapStateFolder(id, 100);
        tile.rect = rect;
        layout.tiles.push_back(tile);
    }
    return layout;
}

// System Data fills the left half of the 500 by 460 area; /a and /b split the right half at y =
// 230. Tests alter tiles by index in this order, so reordering them would change what is tested.
const Layout mapStateFirst =
    mapStateLayout({{"system.systemData", {0, 0, 250, 460}}, {"/a", {250, 0, 250, 230}}, {"/b", {250, 230, 250, 230}}});

TEST(EverythingElseMapGlass, AppearingWhileMeasuringShowsTheGlassAndReadyShowsNone) {
    State measuring;
    measuring.appear(mapStateFirst, Phase::measuring, 0);
    EXPECT_TRUE(measuring.isUnderGlass());
    State ready;
    ready.appear(mapStateFirst, Phase::ready, 0);
    EXPECT_FALSE(ready.isUnderGlass());
    // Without glass there is no deadline at all, rather than one already past.
    EXPECT_FALSE(ready.liftDueAt());
}

// Ready at 10 puts the lift at 11.5. The glass is still up at 11.4 and gone at exactly 11.5, so
// the deadline itself counts as due.
TEST(EverythingElseMapGlass, TheGlassLiftsOneAndAHalfSecondsAfterReady) {
    State state;
    state.appear(mapStateFirst, Phase::measuring, 0);
    state.phaseDidChange(Phase::ready, 10);
    state.advance(11.4);
    EXPECT_TRUE(state.isUnderGlass());
    state.advance(11.5);
    EXPECT_FALSE(state.isUnderGlass());
}

// The lift was due at 11.5. Measuring again at 11 clears it, so even time 20 finds the glass up; a
// surviving deadline would uncover a map that is still being measured.
TEST(EverythingElseMapGlass, MeasuringAgainWithinTheDelayCancelsTheLift) {
    State state;
    state.appear(mapStateFirst, Phase::measuring, 0);
    state.phaseDidChange(Phase::ready, 10);
    state.phaseDidChange(Phase::measuring, 11);
    state.advance(20);
    EXPECT_TRUE(state.isUnderGlass());
    EXPECT_FALSE(state.liftDueAt());
}

// The layout arriving at 11 restarts the delay, moving the lift from 11.5 to 12.5. Its tiles are
// shown at once, beneath the glass.
TEST(EverythingElseMapGlass, ALayoutWhileTheGlassIsHeldMovesTheLiftOn) {
    State state;
    state.appear(mapStateFirst, Phase::measuring, 0);
    state.phaseDidChange(Phase::ready, 10);
    auto next = mapStateFirst;
    next.tiles[1].rect.height = 200;
    state.layoutDidChange(next, Phase::ready, true, 11);
    EXPECT_EQ(state.shown(), next);
    state.advance(12);
    EXPECT_TRUE(state.isUnderGlass());
    state.advance(12.4);
    EXPECT_TRUE(state.isUnderGlass());
    state.advance(12.5);
    EXPECT_FALSE(state.isUnderGlass());
}

// A lift was pending for 11.5, but this phase waits for nothing: glass and deadline are both gone
// at 10.5.
TEST(EverythingElseMapGlass, NotMeasuredDropsTheGlassAtOnce) {
    State state;
    state.appear(mapStateFirst, Phase::measuring, 0);
    state.phaseDidChange(Phase::ready, 10);
    state.phaseDidChange(Phase::notMeasured, 10.5);
    EXPECT_FALSE(state.isUnderGlass());
    EXPECT_FALSE(state.liftDueAt());
}

// A new tile starts as the part of its final rectangle that lies over the remainder. In the first
// case both axes overlap from 50 to 100, giving 50 by 50. On an axis without overlap the length is
// 0 and the tile keeps its own coordinate, as with x = 150. Edges that merely touch, as at x =
// 100, also give 0.
TEST(EverythingElseMapGeometry, NewTilesGrowOutOfTheRemainderTile) {
    const TreemapRect remainder{0, 0, 100, 100};
    const std::pair<TreemapRect, TreemapRect> cases[] = {
        {{50, 50, 100, 100}, {50, 50, 50, 50}},
        {{150, 10, 50, 20}, {150, 10, 0, 20}},
        {{20, 150, 40, 40}, {20, 150, 40, 0}},
        {{100, 0, 50, 100}, {100, 0, 0, 100}},
    };
    for (const auto& [rect, start] : cases) EXPECT_EQ(State::origin(rect, remainder), start);
    // With no remainder tile there is nothing to grow from, so the start equals the final
    // rectangle.
    EXPECT_EQ(State::origin({20, 20, 10, 10}, std::nullopt), (TreemapRect{20, 20, 10, 10}));
}

// The cases sit on the thresholds: title and size need 60 by 32, a title alone 48 by 18, and one
// short side is enough to drop a level. The tiles 100 high get two title lines, a count reported
// even when the text is none.
TEST(EverythingElseMapGeometry, TheFinalRectangleDecidesTheTileText) {
    const std::tuple<TreemapRect, TileText, int> cases[] = {
        {{0, 0, 60, 32}, TileText::titleAndSize, 1}, {{0, 0, 59, 100}, TileText::title, 2},
        {{0, 0, 100, 31}, TileText::title, 1},       {{0, 0, 48, 18}, TileText::title, 1},
        {{0, 0, 47, 100}, TileText::none, 2},        {{0, 0, 100, 17}, TileText::none, 1},
    };
    for (const auto& [rect, text, lines] : cases) {
        EXPECT_EQ(State::textFor(rect), text) << rect.width << "x" << rect.height;
        EXPECT_EQ(State::titleLines(rect), lines);
    }
}

// The expected point is the label's centre, normally 12 points right of and above the pointer:
// (200, 300) gives 200 + 12 + 50 = 262 and 300 - 12 - 15 = 273. At y = 10 there is no room above,
// so it goes below: 10 + 12 + 15 = 37. At x = 490 the sum of 552 would leave the area, so the
// centre is held at 500 - 50 - 2 = 448.
TEST(EverythingElseMapGeometry, TheHoverLabelStaysBesideThePointerInsideTheArea) {
    const MapSize area{500, 460};
    const std::tuple<MapPoint, MapSize, MapPoint> cases[] = {
        {{10, 10}, {100, 30}, {72, 37}}, {{490, 200}, {100, 30}, {448, 173}}, {{200, 300}, {100, 30}, {262, 273}},
        {{10, 10}, {80, 30}, {62, 37}},  {{0, 0}, {80, 30}, {52, 27}},
    };
    for (const auto& [pointer, label, centre] : cases) {
        const auto at = State::labelPosition(pointer, label, area);
        EXPECT_EQ(at, centre) << pointer.x << "," << pointer.y;
    }
}

// Left and top edges belong to a tile, right and bottom ones do not, so x = 250 hits /a and not
// System Data as well. By the same rule x = 500, the area's outer edge, hits nothing.
TEST(EverythingElseMapGeometry, SelectionUsesFinalRectanglesWithTheirMaximumEdgesOutside) {
    EXPECT_EQ(State::selection({250, 0}, mapStateFirst), "/a");
    EXPECT_EQ(State::selection({249.9, 10}, mapStateFirst), "system.systemData");
    EXPECT_EQ(State::selection({300, 230}, mapStateFirst), "/b");
    EXPECT_EQ(State::selection({500, 10}, mapStateFirst), std::nullopt);
}

// A change of exactly 2 is still small. Losing a tile counts as a move even though the remaining
// rectangles are unchanged.
TEST(EverythingElseMapSettling, MovesCountOnlyBeyondTwoPointsAndAnyChangeOfTiles) {
    auto twoPoints = mapStateFirst;
    twoPoints.tiles[1].rect.width += 2;
    auto twoAndAHalf = mapStateFirst;
    twoAndAHalf.tiles[1].rect.width += 2.5;
    auto fewer = mapStateFirst;
    fewer.tiles.pop_back();
    EXPECT_FALSE(State::movesATile(mapStateFirst, twoPoints));
    EXPECT_TRUE(State::movesATile(mapStateFirst, twoAndAHalf));
    EXPECT_TRUE(State::movesATile(mapStateFirst, fewer));
}

// A settled map: ready, complete, glass down.
State mapSettledState() {
    State state;
    state.appear(mapStateFirst, Phase::ready, 0);
    return state;
}

TEST(EverythingElseMapSettling, ASettledMapAdoptsSmallMovesAtOnceWithoutAnimation) {
    auto state = mapSettledState();
    auto next = mapStateFirst;
    next.tiles[1].rect.width += 2;
    state.layoutDidChange(next, Phase::ready, true, 1);
    EXPECT_EQ(state.shown(), next);
    EXPECT_FALSE(state.isSettling(1));
    // The final rectangle is already drawn at the instant of the change, so no glide was started.
    EXPECT_EQ(state.drawnRect("/a", 1), next.tiles[1].rect);
}

// The pointer and the open panel would hold back a big move, but they do not hold back a change in
// the set of tiles.
TEST(EverythingElseMapSettling, ATileAddedOrRemovedSettlesAtOnceEvenWhenSettled) {
    auto state = mapSettledState();
    state.hover(MapPoint{300, 100});
    state.open("/a");
    auto fewer = mapStateFirst;
    fewer.tiles.pop_back();
    state.layoutDidChange(fewer, Phase::ready, true, 1);
    EXPECT_EQ(state.shown(), fewer);
    // The removed tile is not drawn at all, not even at the moment it goes.
    EXPECT_FALSE(state.drawnRect("/b", 1));
}

// The altered tiles still fill the right column: /a shrinks to 100 and /b takes the other 360.
// Both moves are far beyond 2 points, so the new layout is held while either the pointer or the
// panel is there.
TEST(EverythingElseMapSettling, BigMovesWaitUntilThePointerHasLeftAndNoPanelIsOpen) {
    auto state = mapSettledState();
    state.hover(MapPoint{300, 100});
    state.open("/a");
    auto moved = mapStateFirst;
    moved.tiles[1].rect.height = 100;
    moved.tiles[2].rect.y = 100;
    moved.tiles[2].rect.height = 360;
    state.layoutDidChange(moved, Phase::ready, true, 1);
    EXPECT_EQ(state.shown(), mapStateFirst);
    state.hover(std::nullopt);
    // Hover and setOpen are given no time, so it is the following advance that gets the chance to
    // adopt the held layout.
    state.advance(2);
    EXPECT_EQ(state.shown(), mapStateFirst) << "a panel is still open";
    state.setOpen("/a", false);
    state.advance(3);
    EXPECT_EQ(state.shown(), moved);
    EXPECT_TRUE(state.isSettling(3.1));
    // The glide starts when the layout is adopted, at 3, not when it arrived at 1, and lasts 0.7
    // seconds.
    state.advance(3.7);
    EXPECT_EQ(state.drawnRect("/b", 3.7), moved.tiles[2].rect);
}

TEST(EverythingElseMapSettling, TilesGlideAlongTheCurveAndNewOnesStartAtTheirOrigin) {
    State state;
    const auto start = mapStateLayout({{"system.systemData", {0, 0, 500, 460}}});
    state.appear(start, Phase::measuring, 0);
    state.layoutDidChange(mapStateFirst, Phase::measuring, false, 1);
    EXPECT_EQ(state.drawnRect("/a", 1), (TreemapRect{250, 0, 250, 230}))
        << "inside the remainder: starts as the overlap";
    // Half of the 0.7 seconds has passed, so the width is on its way from 500 to 250. Only the
    // bounds are checked here; the curve itself is checked through settleProgress below.
    const auto halfway = state.drawnRect("system.systemData", 1.35);
    ASSERT_TRUE(halfway);
    EXPECT_GT(halfway->width, 250);
    EXPECT_LT(halfway->width, 500);
    EXPECT_EQ(state.drawnRect("system.systemData", 1.7), mapStateFirst.tiles[0].rect);
    EXPECT_NEAR(State::settleProgress(0.5), 0.5, 0.01);
    EXPECT_LT(State::settleProgress(0.25), 0.25) << "slow at first";
}

// The same change as in the glide test, but with the final rectangles in place at time 1.
TEST(EverythingElseMapSettling, ReduceMotionPlacesTilesAtOnce) {
    State state;
    state.setReduceMotion(true);
    state.appear(mapStateLayout({{"system.systemData", {0, 0, 500, 460}}}), Phase::measuring, 0);
    state.layoutDidChange(mapStateFirst, Phase::measuring, false, 1);
    EXPECT_FALSE(state.isSettling(1));
    EXPECT_EQ(state.drawnRect("/b", 1), mapStateFirst.tiles[2].rect);
}

// A close names the tile it comes from, so a late one from /b cannot shut the panel that /a has
// since opened.
TEST(EverythingElseMapPanel, ACloseFromAnotherTileLeavesTheOpenOneAlone) {
    auto state = mapSettledState();
    state.open("/a");
    state.setOpen("/b", false);
    EXPECT_EQ(state.opened(), "/a");
    state.setOpen("/a", false);
    EXPECT_EQ(state.opened(), std::nullopt);
}

TEST(EverythingElseMapPanel, TheOpenTileIsForgottenWhenTheShownLayoutLosesIt) {
    auto state = mapSettledState();
    state.open("/b");
    auto fewer = mapStateFirst;
    fewer.tiles.pop_back();
    state.layoutDidChange(fewer, Phase::ready, true, 1);
    // Losing the tile clears the id itself instead of hiding the panel, which is why bringing /b
    // back at time 2 opens nothing.
    EXPECT_EQ(state.opened(), std::nullopt);
    state.layoutDidChange(mapStateFirst, Phase::ready, true, 2);
    EXPECT_EQ(state.opened(), std::nullopt) << "its panel must not reopen by itself";
}

// The result tells whether the hovered tile changed. Both points lie in /a, so the second call
// returns false, yet the stored point still moves on for the label to follow.
TEST(EverythingElseMapPanel, HoverIsWrittenOnlyWhenTheTileChanges) {
    auto state = mapSettledState();
    EXPECT_TRUE(state.hover(MapPoint{300, 10}));
    EXPECT_FALSE(state.hover(MapPoint{310, 20}));
    EXPECT_EQ(state.hoverPoint(), (MapPoint{310, 20}));
    EXPECT_TRUE(state.hover(std::nullopt));
    EXPECT_EQ(state.hovered(), std::nullopt);
}

TEST(EverythingElseMapKeyboard, ArrowsMoveToTheTileBesideSharingAStretchFirst) {
    // System Data on the left; A beside it; B over C on the right; D below.
    const Layout layout = mapStateLayout({{"system.systemData", {0, 0, 200, 460}},
                                          {"/a", {200, 0, 150, 230}},
                                          {"/b", {350, 0, 150, 100}},
                                          {"/c", {350, 100, 150, 130}},
                                          {"/d", {200, 230, 300, 230}}});
    using Direction = MapDirection;
    struct Case {
        const char* from;
        Direction direction;
        bool complete;
        std::optional<std::string> expected;
    };
    // From /a going right, /a's centre is at y = 115, /b's at 50 and /c's at 165, so /c wins by 50
    // to 65. From /d going up, /a and /c both touch it and both centres lie 75 points away in x,
    // so /a wins by coming first. An id that is not in the layout yields nothing.
    const Case cases[] = {
        {"/a", Direction::right, true, "/c"},  // both touch A; C's centre is nearer
        {"/a", Direction::down, true, "/d"},
        {"/d", Direction::up, true, "/a"},  // a tie in distance keeps layout order
        {"/b", Direction::down, true, "/c"},
        {"/c", Direction::left, true, "/a"},
        {"/a", Direction::left, true, "system.systemData"},
        {"/a", Direction::left, false, std::nullopt},  // the unfinished remainder takes no focus
        {"/b", Direction::right, true, std::nullopt},
        {"/b", Direction::up, true, std::nullopt},
        {"/gone", Direction::up, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(int(c.direction)));
        EXPECT_EQ(State::neighbour(layout, c.from, c.direction, c.complete), c.expected);
    }
    // Nothing shares a stretch: the least gap plus twice the distance across.
    const Layout scattered = mapStateLayout({{"/e", {0, 0, 50, 50}},
                                             {"/far", {400, 60, 50, 50}},
                                             {"/low", {100, 300, 50, 50}},
                                             {"/near", {100, 80, 50, 50}}});
    // Measuring across between centres, /near scores 50 + 2 * 80 = 210, /far 350 + 2 * 60 = 470
    // and /low 50 + 2 * 300 = 650.
    EXPECT_EQ(State::neighbour(scattered, "/e", Direction::right, true), "/near");
    // Here /far shares the stretch from 0 to 50 with /e, so it wins despite a gap of 350; the
    // score is not compared across the two groups.
    const Layout aligned =
        mapStateLayout({{"/e", {0, 0, 50, 50}}, {"/near", {100, 80, 50, 50}}, {"/far", {400, 0, 50, 50}}});
    EXPECT_EQ(State::neighbour(aligned, "/e", Direction::right, true), "/far")
        << "a tile in line beats a nearer one off it";
}

TEST(EverythingElseMapMenu, OnlyFolderTilesHaveAMenuWithTheAdviceBeforeTheDivider) {
    using Kind = TileMenuEntry::Kind;
    const EverythingElseItem smaller{EverythingElseGroup::documents, EverythingElseItem::Smaller{3, {}}, 10};
    EXPECT_TRUE(tileMenu(smaller, std::nullopt).empty());
    const auto folder = mapStateFolder("/home/me/Code/app", 10, EverythingElseGroup::developer);
    // Reduces a menu to its order of kinds, so that a reworded title does not fail the order
    // checks.
    const auto kinds = [](const std::vector<TileMenuEntry>& entries) {
        std::vector<Kind> list;
        for (const auto& entry : entries) list.push_back(entry.kind);
        return list;
    };
    EXPECT_EQ(kinds(tileMenu(folder, std::nullopt)),
              (std::vector{Kind::showInFinder, Kind::copyPath, Kind::divider, Kind::exclude}));
    const EverythingElseFolderHint hint{"Open it in the app.", EverythingElseFolderHint::ShowInDevTools{}};
    const auto withAdvice = tileMenu(folder, hint);
    EXPECT_EQ(kinds(withAdvice),
              (std::vector{Kind::showInFinder, Kind::copyPath, Kind::advice, Kind::divider, Kind::exclude}));
    EXPECT_EQ(withAdvice[0].title, "Show in File Manager");
    EXPECT_EQ(withAdvice[2].title, "Show in Developer Tools");
    EXPECT_EQ(withAdvice[4].title, "Exclude from scans");
    // Advice with text but no action adds no entry, leaving the same four as without a hint.
    const EverythingElseFolderHint adviceOnly{"Ask its owner.", std::nullopt};
    EXPECT_EQ(tileMenu(folder, adviceOnly).size(), 4u);
}

TEST(EverythingElseRingItem, TheTickFollowsTheFinalReportAndGoesAtOnceBelowIt) {
    EverythingElseRing ring;
    double now = 0;
    // The ring reads the time through this reference, so assigning to now is what moves its clock.
    ring.setClock([&] { return now; });
    ring.setFraction(0.4);
    ring.setCeiling(0.6);
    EXPECT_FALSE(ring.tickDrawn());
    now = 1;
    ring.setFraction(1.0);
    EXPECT_TRUE(ring.tickDrawn());
    now = 2;
    ring.setFraction(0.7);
    EXPECT_FALSE(ring.tickDrawn());
    EXPECT_GE(ring.motion().base, 0.7) << "the arc holds where it was drawn";
}

// The ring is painted on the render thread where the scene graph has one;
// only its own thread may stop its frame timer.
TEST(EverythingElseRingItem, PaintingOnAnotherThreadLeavesTheFrameTimerAloneAndTheTickStopsIt) {
    // Static because a handler passed as a plain function pointer cannot capture, and atomic
    // because messages may come from the painting thread. Qt prints a warning naming timers when
    // one is stopped from the wrong thread.
    static std::atomic<int> timerWarnings{0};
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QLatin1String("Timer"))) ++timerWarnings;
    });
    EverythingElseRing ring;
    double now = 0;
    ring.setClock([&] { return now; });
    ring.setFraction(1.0);
    ASSERT_TRUE(ring.isAnimating());
    // The arc's motion is over by this clock, but no events have been processed since, so the
    // timer is still running when painting begins.
    now = 10;
    ASSERT_TRUE(ring.isAtRest());
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    std::thread render([&] {
        QPainter painter(&image);
        ring.paint(&painter);
    });
    // Joining first means the paint has finished before the counter and the ring are read.
    render.join();
    EXPECT_EQ(timerWarnings.load(), 0);
    EXPECT_TRUE(ring.isAnimating()) << "painting never stops the timer";
    // The timer can fire only while events are processed, so the loop is pumped here until a frame
    // stops it.
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return !ring.isAnimating(); }))
        << "the next frame on the item's thread finds the arc at rest";
    EXPECT_EQ(timerWarnings.load(), 0);
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace vantorel::everythingElse
