#pragma once

#include <optional>
#include <string>
#include <vector>

// Squarified treemaps: each weighted item gets a rectangle whose area is
// proportional to its weight, rows filled while their worst aspect ratio
// does not get worse. Pure values, no state.
namespace vantorel {

struct TreemapRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    TreemapRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }

    bool operator==(const TreemapRect&) const = default;
};

struct TreemapItem {
    std::string id;
    double weight = 0;
    bool operator==(const TreemapItem&) const = default;
};

struct TreemapTile {
    std::string id;
    TreemapRect rect;
    double weight = 0;  // as passed in, not scaled
    bool operator==(const TreemapTile&) const = default;
};

struct TreemapPlan {
    std::vector<TreemapTile> tiles;
    int smallerCount = 0;  // items below the floor
    double smallerWeight = 0;
    int hiddenCount = 0;             // tiles dropped as too small to draw
    std::vector<std::string> order;  // pass back as the next plan's previous order
    bool operator==(const TreemapPlan&) const = default;
};

namespace TreemapLayout {

inline constexpr const char* smallerID = "treemap.smaller";

// The items with a positive weight laid out in the order given.
std::vector<TreemapTile> squarify(const std::vector<TreemapItem>& items, const TreemapRect& rect);

// Items below `floorWeight` merged into one tile, the rest ordered by
// weight or by `previousOrder`, squarified; tiles under 3 points on a side
// dropped (the merged tile always stays).
TreemapPlan plan(const std::vector<TreemapItem>& items, const TreemapRect& rect, double floorWeight,
                 const std::optional<std::vector<std::string>>& previousOrder = std::nullopt);

double worstAspect(const std::vector<TreemapItem>& row, double side, double scale);

}  // namespace TreemapLayout

}  // namespace vantorel
