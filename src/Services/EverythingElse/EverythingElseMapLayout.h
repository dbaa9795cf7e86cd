#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Services/EverythingElse/EverythingElseSection.h"
#include "Services/EverythingElse/TreemapLayout.h"

namespace vantorel {

struct MapSize {
    double width = 0;
    double height = 0;
    bool operator==(const MapSize&) const = default;
};

// The nested tiles of the disk map for one breakdown and one map size: a
// rectangle per group, and inside it one per row of the group. A pure value
// the map builds on every render and animates between.
struct EverythingElseMapLayout {
    struct Tile {
        EverythingElseItem item;
        TreemapRect rect;  // whole points, origin top left
        int shade = 0;     // position in its group, capped at 4

        std::string id() const { return item.id(); }
        bool operator==(const Tile&) const = default;
    };

    std::vector<Tile> tiles;  // drawing and hit-testing order
    MapSize size;

    EverythingElseMapLayout() = default;
    EverythingElseMapLayout(const std::optional<EverythingElseBreakdown>& breakdown, MapSize size);
    EverythingElseMapLayout(const EverythingElseBreakdown* breakdown, MapSize size);

    // Each edge rounded to the nearest whole point, halves away from zero.
    static TreemapRect onPixelGrid(const TreemapRect& rect);

    bool operator==(const EverythingElseMapLayout&) const = default;
};

// A place on the map: a whole group or one tile by its id.
struct EverythingElseMapSelection {
    std::variant<EverythingElseGroup, std::string> place;
    bool operator==(const EverythingElseMapSelection&) const = default;
};

}  // namespace vantorel
