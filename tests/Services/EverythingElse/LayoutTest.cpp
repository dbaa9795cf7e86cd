/*
 * Checks the path from sizes to drawn tiles. TreemapLayout divides a rectangle by weight, and its
 * plan adds a stable order, a merged tile for small weights and a minimum side.
 * EverythingElseSection turns a group of the breakdown into rows and folds tiny ones into a single
 * roll-up. EverythingElseMapLayout joins the two into tiles on whole points. Two of the tests
 * compare a fast way with a plain reference over random input from a fixed seed, so a change to
 * either way must keep the results equal down to the order of ties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Services/EverythingElse/EverythingElseMapLayout.h"

namespace vantorel {
namespace {

namespace E = EverythingElseMeasureEvents;
using Group = EverythingElseGroup;
using Item = EverythingElseItem;
using Kind = EverythingElseMeasureRoot::Kind;

// Reduces tiles to their identifiers in drawing order, so that a test can compare order without
// geometry.
std::vector<std::string> ids(const std::vector<TreemapTile>& tiles) {
    std::vector<std::string> result;
    for (const auto& tile : tiles) result.push_back(tile.id);
    return result;
}

// Gives the folder the same counted and measured size, as if nothing in it had been claimed.
Item folderItem(const std::string& path, int64_t bytes, Group group = Group::documents) {
    return {group, Item::Folder{{path, bytes, bytes, group}}, bytes};
}

// ---- Treemap ----------------------------------------------------------------

TEST(TreemapLayout, SquarifiesRowsAlongTheShorterSide) {
    // Equal weights share the 10,000 square points evenly, 5,000 each.
    EXPECT_EQ(TreemapLayout::squarify({{"a", 1}, {"b", 1}}, {0, 0, 100, 100}),
              (std::vector<TreemapTile>{{"a", {0, 0, 100, 50}, 1}, {"b", {0, 50, 100, 50}, 1}}));
    // A tall rectangle lays its first row along the top edge.
    const auto tall = TreemapLayout::squarify({{"a", 3}, {"b", 1}}, {0, 0, 10, 40});
    ASSERT_EQ(tall.size(), 2u);
    // Weight 4 fills 400 square points, so "a" gets 300: 10 wide and 30 high, an aspect of 3. With
    // "b" in the same row the tiles would be 40 high and 7.5 and 2.5 wide, an aspect of 16, so "b"
    // starts a new row.
    EXPECT_EQ(tall[0].rect, (TreemapRect{0, 0, 10, 30}));
    EXPECT_EQ(tall[1].rect, (TreemapRect{0, 30, 10, 10}));
    // Weights of zero or less have no area and give no tile.
    EXPECT_TRUE(TreemapLayout::squarify({{"a", 0}, {"b", -1}}, {0, 0, 10, 10}).empty());
    // An empty row is rated infinitely bad, so the first item always improves on it.
    EXPECT_EQ(TreemapLayout::worstAspect({}, 10, 1), std::numeric_limits<double>::infinity());
    // At 5,000 square points per unit of weight, two items on a side of 100 make a row 100 deep.
    // Each tile is 50 by 100, which is an aspect of 2.
    EXPECT_DOUBLE_EQ(TreemapLayout::worstAspect({{"a", 1}, {"b", 1}}, 100, 5000), 2);
}

TEST(TreemapLayout, PlanKeepsThePreviousOrderAndMergesWhatIsBelowTheFloor) {
    const std::vector<TreemapItem> items{{"a", 5}, {"b", 3}, {"c", 4}};
    // Without a previous order the heaviest comes first: 5, 4, 3.
    EXPECT_EQ(TreemapLayout::plan(items, {0, 0, 100, 100}, 0).order, (std::vector<std::string>{"a", "c", "b"}));
    // Items known from before keep their places even when the weights disagree, so tiles do not
    // jump about. The new "c" goes to the end although it outweighs "b".
    EXPECT_EQ(TreemapLayout::plan(items, {0, 0, 100, 100}, 0, std::vector<std::string>{"b", "a"}).order,
              (std::vector<std::string>{"b", "a", "c"}));

    const auto merged = TreemapLayout::plan({{"a", 1}, {"b", 2}, {"z", 0}}, {0, 0, 10, 10}, 5);
    // "a" and "b" are below the floor of 5 and merge to a weight of 3. "z" has no weight and is
    // not counted as merged.
    EXPECT_EQ(merged.smallerCount, 2);
    EXPECT_EQ(merged.smallerWeight, 3);
    // The merged tile has the whole rectangle to itself, though its weight of 3 is also below the
    // floor.
    EXPECT_EQ(ids(merged.tiles), std::vector<std::string>{TreemapLayout::smallerID});
    EXPECT_EQ(merged.tiles[0].rect, (TreemapRect{0, 0, 10, 10}));

    const auto flat = TreemapLayout::plan(items, {0, 0, 0, 100}, 0);
    // A rectangle without width draws nothing, and its items do not count as hidden. The order is
    // still reported, so it can serve as the previous order of a later plan.
    EXPECT_TRUE(flat.tiles.empty());
    EXPECT_EQ(flat.hiddenCount, 0);
    EXPECT_EQ(flat.order.size(), 3u);
    EXPECT_EQ(TreemapLayout::plan({}, {0, 0, 10, 10}, 1), TreemapPlan{});
}

TEST(TreemapLayout, PlanDropsTilesTooThinToDraw) {
    // In a 100 x 100 square, 2.9 % of the weight makes a 2.9-point strip.
    const auto plan = TreemapLayout::plan({{"big", 97.1}, {"thin", 2.9}}, {0, 0, 100, 100}, 0);
    // The strip is under the minimum side of 3 points, so it is left out and counted as hidden.
    // Its space is not given to "big".
    EXPECT_EQ(ids(plan.tiles), std::vector<std::string>{"big"});
    EXPECT_EQ(plan.hiddenCount, 1);
    // The merged tile stays however thin.
    const auto merged = TreemapLayout::plan({{"big", 97.1}, {"thin", 2.9}}, {0, 0, 100, 100}, 3);
    EXPECT_EQ(ids(merged.tiles), (std::vector<std::string>{"big", TreemapLayout::smallerID}));
}

// Long lists are sorted by the weights' bits rather than by comparing: the
// order is still heaviest first with ties as given, the weights below the
// floor merge last, and the tiles are those of the sorted list.
TEST(TreemapLayout, PlanOrdersALongListHeaviestFirstWithTiesAsGiven) {
    // The standard fixes the sequence of mt19937 for a given seed, and the remainders taken below
    // keep it the same everywhere, so a failure can be repeated.
    std::mt19937 random(7);
    const std::vector<double> shared{1, 2.5, 7, 1e12, 3e-7, 1e300, std::numeric_limits<double>::infinity()};
    std::vector<TreemapItem> items;
    for (int i = 0; i < 1500; ++i) {
        const auto pick = random() % 10;
        // Six in ten weights come from the short list, which makes many ties. Two in ten spread
        // from 2^-40 to just under 2^40. One in ten is zero or -1, with the zero as negative zero,
        // and one in ten is NaN.
        const double weight = pick < 6   ? shared[random() % shared.size()]
                              : pick < 8 ? std::ldexp(1.0 + (random() % 1000) / 1000.0, int(random() % 80) - 40)
                              : pick < 9 ? -1.0 * (random() % 2)
                                         : std::numeric_limits<double>::quiet_NaN();
        items.push_back({"i" + std::to_string(i), weight});
    }
    // The reference order. NaN fails the comparison with 0 and is dropped before the sort, which
    // has to be so: a comparator that meets NaN has no consistent order. The stable sort keeps
    // ties as given.
    const auto sortedAbove = [&](double floor) {
        std::vector<TreemapItem> kept;
        for (const auto& item : items)
            if (item.weight > 0 && item.weight >= floor) kept.push_back(item);
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.weight > b.weight; });
        return kept;
    };
    const auto idsOf = [](const std::vector<TreemapItem>& list) {
        std::vector<std::string> result;
        for (const auto& item : list) result.push_back(item.id);
        return result;
    };

    EXPECT_EQ(TreemapLayout::plan(items, {0, 0, 980, 460}, 0).order, idsOf(sortedAbove(0)));
    // 2.5 is one of the shared weights, so the floor is hit exactly, and a weight equal to it is
    // not merged. The merged entry comes last, whatever its weight.
    auto withFloor = idsOf(sortedAbove(2.5));
    withFloor.push_back(TreemapLayout::smallerID);
    EXPECT_EQ(TreemapLayout::plan(items, {0, 0, 980, 460}, 2.5).order, withFloor);

    // Finite weights only, so that the tiles have finite sides to compare.
    std::vector<TreemapItem> finite;
    // The limit also shuts out 1e300, which is finite. Zero and negative weights stay in, for the
    // plan to discard.
    for (const auto& item : items)
        if (std::isfinite(item.weight) && item.weight < 1e100) finite.push_back(item);
    items = finite;
    const auto plan = TreemapLayout::plan(items, {0, 0, 980, 460}, 0);
    std::vector<TreemapTile> drawn;
    int hidden = 0;
    // Rebuilds by hand what the plan should do: lay out the sorted list, then hide tiles with a
    // side under 3 points. Hiding comes after the layout, so the remaining tiles do not move.
    for (const auto& tile : TreemapLayout::squarify(sortedAbove(0), {0, 0, 980, 460})) {
        if (tile.rect.width >= 3 && tile.rect.height >= 3)
            drawn.push_back(tile);
        else
            ++hidden;
    }
    EXPECT_EQ(plan.tiles, drawn);
    EXPECT_EQ(plan.hiddenCount, hidden);
    // Keeps the comparison from passing on two empty lists.
    EXPECT_GT(drawn.size(), 1u);
}

// ---- Items ------------------------------------------------------------------

TEST(EverythingElseSection, ItemsShowFoldersRollUpsPlaceholdersAndFigures) {
    EverythingElseBreakdown breakdown;
    EverythingElseGroupBreakdown documents;
    documents.group = Group::documents;
    documents.bytes = 10;
    documents.folders = {{"/h/a", 6, 6, Group::documents}};
    documents.smallerFolderCount = 2;
    documents.smallerBytes = 4;
    breakdown.groups[Group::documents] = documents;
    EverythingElseGroupBreakdown mail;
    mail.group = Group::mailAndMessages;
    // The locked group has no folders and no bytes, yet it must still show up as one placeholder
    // row.
    mail.isLocked = true;
    breakdown.groups[Group::mailAndMessages] = mail;
    breakdown.everythingElseBytes = 20;

    const auto items = EverythingElseSection::items(Group::documents, breakdown);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id(), "/h/a");
    // The identifier is made from the kind of row and the group, so there can be one roll-up per
    // group.
    EXPECT_EQ(items[1].id(), "smaller.documents");
    const auto locked = EverythingElseSection::items(Group::mailAndMessages, breakdown);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].id(), "locked.mailAndMessages");
    // A Trash of unknown size is a placeholder; of 0 bytes it is nothing.
    EXPECT_TRUE(EverythingElseSection::items(Group::trash, breakdown).at(0).isLocked());
    breakdown.trashBytes = 0;
    EXPECT_TRUE(EverythingElseSection::items(Group::trash, breakdown).empty());
    // 20 bytes in all, less 10 for the documents and 0 for the Trash, leave 10.
    EXPECT_EQ(EverythingElseSection::items(Group::systemData, breakdown).at(0).bytes, 10);
    // This group was never put into the breakdown; the lookup gives no rows and does not fail.
    EXPECT_TRUE(EverythingElseSection::items(Group::otherApps, breakdown).empty());
}

TEST(EverythingElseSection, TinyRowsJoinTheRollUp) {
    // A roll-up of five folders that names just one of them, so count and list differ from the
    // start.
    Item existing{Group::documents, Item::Smaller{5, {{"/h/s", 3, 3, Group::documents}}}, 10};
    const auto rolled = EverythingElseSection::rollingUpTinyRows({folderItem("/h/big", 100),
                                                                  folderItem("/h/tiny1", 2),
                                                                  existing,
                                                                  folderItem("/h/tiny2", 2),
                                                                  {Group::documents, Item::Locked{}, 0}},
                                                                 Group::documents, 50);
    // The existing roll-up is taken into the new one, which moves to the end. The locked row has 0
    // bytes but is a placeholder and is never folded.
    ASSERT_EQ(rolled.size(), 3u);
    EXPECT_EQ(rolled[0].id(), "/h/big");
    EXPECT_TRUE(rolled[1].isLocked());
    const auto& smaller = std::get<Item::Smaller>(rolled[2].kind);
    // The count is 5 + 2 = 7 and the bytes 10 + 2 + 2 = 14. The list holds the folder it named
    // before and the two new ones.
    EXPECT_EQ(smaller.count, 7);
    EXPECT_EQ(rolled[2].bytes, 14);
    EXPECT_EQ(smaller.biggest.size(), 3u);

    // The largest row stays even below the threshold.
    const auto small =
        EverythingElseSection::rollingUpTinyRows({folderItem("/h/a", 5), folderItem("/h/b", 4)}, Group::documents, 50);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].id(), "/h/a");
    EXPECT_EQ(std::get<Item::Smaller>(small[1].kind).count, 1);
}

// The cheap road for a folder group gives exactly the general one's rows:
// ties between folders and with the roll-up, a roll-up larger than every
// folder, thresholds above everything and below nothing, many folded
// folders and few.
TEST(EverythingElseSection, FolderGroupsRollUpAsTheGeneralRoadDoes) {
    // One folder group and the area it is drawn in. The area sets the threshold: a row is folded
    // if its share comes to less than 2,880 square points.
    struct Case {
        std::vector<int64_t> folders;  // largest first
        int smallerCount;
        int64_t smallerBytes;
        std::vector<int64_t> smallerFolders;
        double area;
    };
    // The first two cases differ in area alone. With 114 bytes in all, 10,000 square points put
    // the threshold near 33 bytes and fold the two small folders; 1,000 put it near 328, above
    // every row, so only the largest stays by itself.
    std::vector<Case> cases{
        {{100, 2, 2}, 5, 10, {3}, 10'000},
        {{100, 2, 2}, 5, 10, {3}, 1'000},
        {{5, 4}, 0, 0, {}, 10'000'000},
        {{50, 50, 50, 40, 40, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 40, {9, 8, 8}, 5'000},
        {{50, 50, 50, 40, 40, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 40, {9, 8, 8}, 1e9},
        {{30, 20}, 12, 500, {9, 9, 8, 7, 6, 5, 4, 3}, 4'000},
        {{30}, 2, 5, {3, 2}, 3'000},
        {{7}, 0, 0, {}, 3'000},
        {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 1, 9, {9}, 2'000},
    };
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Case drawn;
        const int count = int(random() % 40) + 1;
        // Multiples of 100 from 100 to 3,000, so that up to 40 folders often tie.
        for (int i = 0; i < count; ++i) drawn.folders.push_back(int64_t(random() % 30) * 100 + 100);
        // Sorting through reverse iterators puts the largest first, the order the cheap road
        // requires.
        std::sort(drawn.folders.rbegin(), drawn.folders.rend());
        drawn.smallerCount = int(random() % 4);
        for (int i = 0; i < std::min(drawn.smallerCount, 8); ++i)
            drawn.smallerFolders.push_back(int64_t(random() % 99) + 1);
        std::sort(drawn.smallerFolders.rbegin(), drawn.smallerFolders.rend());
        // A roll-up without folders has no bytes either, which keeps the drawn group consistent.
        drawn.smallerBytes = drawn.smallerCount > 0 ? int64_t(random() % 5'000) + 100 : 0;
        // At least 2,880, so the threshold is at most the total of the rows.
        drawn.area = double(random() % 200'000) + 2'880;
        cases.push_back(drawn);
    }
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        EverythingElseBreakdown breakdown;
        EverythingElseGroupBreakdown entry;
        entry.group = Group::documents;
        for (size_t i = 0; i < c.folders.size(); ++i)
            entry.folders.push_back({"/h/f" + std::to_string(i), c.folders[i], c.folders[i], Group::documents});
        for (size_t i = 0; i < c.smallerFolders.size(); ++i)
            entry.smallerFolders.push_back(
                {"/h/s" + std::to_string(i), c.smallerFolders[i], c.smallerFolders[i], Group::documents});
        entry.smallerFolderCount = c.smallerCount;
        entry.smallerBytes = c.smallerBytes;
        for (const auto bytes : c.folders) entry.bytes += bytes;
        entry.bytes += c.smallerBytes;
        breakdown.groups[Group::documents] = entry;

        // The general road does not drop empty rows by itself, so they are taken out first.
        std::vector<Item> rows;
        for (auto& row : EverythingElseSection::items(Group::documents, breakdown))
            if (row.bytes > 0) rows.push_back(row);
        double total = 0;
        for (const auto& row : rows) total += static_cast<double>(row.bytes);
        // The threshold in bytes, from the same 2,880 square points and area that the cheap road
        // is given.
        const auto general = EverythingElseSection::rollingUpTinyRows(rows, Group::documents, total * 2880 / c.area);
        const auto cheap = EverythingElseSection::rolledUpFolderItems(Group::documents, breakdown, 2880, c.area);
        if (rows.size() < 2) {
            // With fewer than two rows there is nothing to fold, and the cheap road declines. The
            // case of one 7-byte folder ends here.
            EXPECT_FALSE(cheap.has_value()) << index;
            continue;
        }
        ASSERT_TRUE(cheap.has_value()) << index;
        EXPECT_EQ(*cheap, general) << index;
    }
    // Groups it does not take: figures, placeholders, folders out of order.
    EverythingElseBreakdown other;
    other.trashBytes = 10;
    EXPECT_FALSE(EverythingElseSection::rolledUpFolderItems(Group::trash, other, 2880, 1e4));
    EverythingElseGroupBreakdown unsorted;
    unsorted.group = Group::documents;
    // The smaller folder comes first, so the cheap road turns the group down and leaves it to the
    // general one.
    unsorted.folders = {{"/h/a", 1, 1, Group::documents}, {"/h/b", 2, 2, Group::documents}};
    other.groups[Group::documents] = unsorted;
    EXPECT_FALSE(EverythingElseSection::rolledUpFolderItems(Group::documents, other, 2880, 1e4));
}

// ---- The map ----------------------------------------------------------------

TEST(EverythingElseMapLayout, WithoutABreakdownOneSystemDataTileFillsTheArea) {
    const EverythingElseMapLayout layout(std::nullopt, {100, 50});
    ASSERT_EQ(layout.tiles.size(), 1u);
    EXPECT_EQ(layout.tiles[0].id(), "system.systemData");
    // The tile loses 2 points on each side of the area.
    EXPECT_EQ(layout.tiles[0].rect, (TreemapRect{2, 2, 96, 46}));
    // The edges are rounded, not the width: 10.5 goes to 11 and the right edge 20.4 to 20, so the
    // width is 9 and not 10.
    EXPECT_EQ(EverythingElseMapLayout::onPixelGrid({10.5, 0, 9.9, 1}).x, 11);
    // The inset gives x 11.5 and a right edge of 19.4, which round to 12 and 19. A rectangle too
    // low for the inset gets a negative height, which is not raised to 0.
    EXPECT_EQ(EverythingElseMapLayout::onPixelGrid(TreemapRect{10.5, 0, 9.9, 1}.insetBy(1, 1)),
              (TreemapRect{12, 1, 7, -1}));
}

TEST(EverythingElseMapLayout, AnUnfinishedRunShowsOnlyFinishedGroupsBesideTheRest) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const EverythingElseMeasureRoot code{Group::developer, "/h/Code", Kind::children, false, {}};
    const EverythingElseMeasureRoot docs{Group::documents, "/h/Docs", Kind::children, false, {}};
    // Both roots are planned but only the first is measured, so the documents group is still open
    // and must not get a tile.
    measurement.apply(E::Planned{{code, docs}});
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(code, {OverviewSizedItem("/h/Code/app", 4'000)}, 0)});
    measurement.macOSBytes = 1'000;
    // The floor of 100 bytes replaces the default of a gigabyte, which would roll up the
    // 4,000-byte folder.
    const EverythingElseBreakdown breakdown(measurement, {}, 10'000, 2'000, false, 100);
    const EverythingElseMapLayout layout(breakdown, {400, 300});
    std::vector<std::string> seen;
    for (const auto& tile : layout.tiles) seen.push_back(tile.id());
    EXPECT_EQ(seen, (std::vector<std::string>{"/h/Code/app", "system.systemData", "system.trash", "system.macOS"}));
    // 10,000 - 4,000 for the code - 2,000 for the Trash - 1,000 for macOS.
    EXPECT_EQ(layout.tiles[1].item.bytes, 3'000);
    for (const auto& tile : layout.tiles) {
        EXPECT_EQ(tile.rect.x, std::round(tile.rect.x));
        EXPECT_GE(tile.rect.x, 2);
        EXPECT_LE(tile.rect.maxX(), 398);
    }
}

TEST(EverythingElseMapLayout, RowsShadeByPositionAndTinyOnesRollUp) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const EverythingElseMeasureRoot docs{Group::documents, "/h/Docs", Kind::children, false, {}};
    std::vector<OverviewSizedItem> folders;
    for (int i = 0; i < 7; ++i) folders.emplace_back("/h/Docs/f" + std::to_string(i), 1'000'000);
    // Twenty crumbs of 20,000 bytes add 400,000 to the seven million, which uses up the budget
    // below and leaves no system data tile.
    for (int i = 0; i < 20; ++i) folders.emplace_back("/h/Docs/crumb" + std::to_string(i), 20'000);
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(docs, folders, 0)});
    measurement.isComplete = true;
    // With a floor of 1 byte the breakdown lists the crumbs one by one, so it is the map that
    // folds them. The Trash is unknown but adds no tile.
    const EverythingElseBreakdown breakdown(measurement, {}, 7'400'000, std::nullopt, false, 1);
    const EverythingElseMapLayout layout(breakdown, {500, 500});
    std::vector<int> shades;
    for (const auto& tile : layout.tiles) {
        EXPECT_EQ(tile.item.group, Group::documents);
        shades.push_back(tile.shade);
        EXPECT_FALSE(tile.id().starts_with("/h/Docs/crumb"));
    }
    // The shade follows the position and stops at 4, so the last three folders and the roll-up
    // share the shade of the fifth row.
    EXPECT_EQ(shades, (std::vector<int>{0, 1, 2, 3, 4, 4, 4, 4}));
    EXPECT_EQ(layout.tiles.back().id(), "smaller.documents");
    EXPECT_EQ(std::get<Item::Smaller>(layout.tiles.back().item.kind).count, 20);
}

TEST(EverythingElseMapLayout, RowsBelowTheAreaOf2880SquarePointsRollUp) {
    // A 100 x 100 group rectangle holding 10,000,000 bytes folds rows below
    // 2,880,000 bytes.
    for (const auto& [second, kept] : {std::pair{int64_t{2'880'000}, true}, std::pair{int64_t{2'879'999}, false}}) {
        EverythingElseMeasurement measurement(ScanAccess::full);
        const EverythingElseMeasureRoot docs{Group::documents, "/h/Docs", Kind::children, false, {}};
        // The rest, 120,000 or 120,001 bytes, is below the threshold both times. The total stays
        // at 10,000,000, so the threshold does not move between the two runs.
        const int64_t third = 10'000'000 - 7'000'000 - second;
        measurement.apply(E::Measured{EverythingElseMeasuredRoot(
            docs, {{"/h/Docs/a", 7'000'000}, {"/h/Docs/b", second}, {"/h/Docs/c", third}}, 0)});
        measurement.isComplete = true;
        const EverythingElseBreakdown breakdown(measurement, {}, 10'000'000, std::nullopt, false, 1);
        // One point on each side comes off, which leaves the 100 x 100 rectangle.
        const EverythingElseMapLayout layout(breakdown, {102, 102});
        std::vector<std::string> seen;
        for (const auto& tile : layout.tiles) seen.push_back(tile.id());
        // A row exactly at the threshold stays, so the roll-up holds just "c". One byte less and
        // "b" joins it.
        const auto expected = kept ? std::vector<std::string>{"/h/Docs/a", "/h/Docs/b", "smaller.documents"}
                                   : std::vector<std::string>{"/h/Docs/a", "smaller.documents"};
        EXPECT_EQ(seen, expected) << second;
    }
}

}  // namespace
}  // namespace vantorel
