#pragma once

#include "Services/EverythingElse/EverythingElseMapLayout.h"
#include "Services/EverythingElse/TreemapLayout.h"

namespace vantorel::everythingElse {

// Where an opened tile's panel stands, in the window's coordinates.
struct PanelPlacement {
    double x = 0;
    double y = 0;
    bool isAbove = false;
    bool operator==(const PanelPlacement&) const = default;
};

inline constexpr double panelWidth = 380;
// Between the tile's edge and the panel.
inline constexpr double panelGap = 6;
// The least distance between the panel and the window's edges.
inline constexpr double panelWindowMargin = 8;

// The panel hangs below the tile, centred on it. When it does not fit
// below, it stands above; when it fits on neither side, it takes the side
// with more room. It is then pushed inside the window: sideways to keep
// its right, then its left edge in; up and down to keep its bottom, then
// its top edge in, so a panel taller than the window shows its top. The
// tile is in window coordinates and may lie partly outside the window (a
// scrolled page).
PanelPlacement placePanel(const TreemapRect& tile, MapSize panel, MapSize window);

}  // namespace vantorel::everythingElse
