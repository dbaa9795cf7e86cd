#include "Views/EverythingElse/EverythingElsePanelPlacement.h"

#include <algorithm>

namespace vantorel::everythingElse {

namespace {

// `start` moved so that [start, start + length] lies within [low, high];
// the low edge wins when it cannot.
double panelPlacementInside(double start, double length, double low, double high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

PanelPlacement placePanel(const TreemapRect& tile, MapSize panel, MapSize window) {
    PanelPlacement placement;
    const double top = panelWindowMargin;
    const double bottom = window.height - panelWindowMargin;
    const double below = tile.maxY() + panelGap;
    const double above = tile.y - panelGap - panel.height;
    if (below + panel.height <= bottom) {
        placement.y = below;
    } else if (above >= top) {
        placement.y = above;
        placement.isAbove = true;
    } else {
        // Neither side holds it: the roomier one, then pushed inside.
        placement.isAbove = tile.y - top > bottom - tile.maxY();
        placement.y = panelPlacementInside(placement.isAbove ? above : below, panel.height, top, bottom);
    }
    const double centred = tile.x + tile.width / 2 - panel.width / 2;
    placement.x = panelPlacementInside(centred, panel.width, panelWindowMargin, window.width - panelWindowMargin);
    return placement;
}

}  // namespace vantorel::everythingElse
