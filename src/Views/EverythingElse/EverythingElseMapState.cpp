/*
 * Works out which layout the map shows and where each tile stands at a given time, while the owner
 * supplies the clock and does the drawing. A new layout settles from the present positions, is
 * taken over without movement, or is held back until the pointer and the open panel have gone.
 * Positions are blended from two sets of rectangles, from_ and to_, by the time since
 * settleStart_. Due changes wait for advance, so the owner has to keep calling it.
 */
#include "Views/EverythingElse/EverythingElseMapState.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>
#include <set>

namespace vantorel::everythingElse {

namespace {

constexpr double mapSliverTest = 1;
constexpr double mapLabelOffset = 12;
constexpr double mapLabelMargin = 2;
// Has to equal the id of the remainder's tile: settle looks it up as the place new tiles grow
// from, and neighbour skips it while the map is unfinished.
constexpr const char* mapRemainderID = "system.systemData";

bool isBusyPhase(EverythingElsePhase phase) {
    return phase == EverythingElsePhase::waiting || phase == EverythingElsePhase::measuring;
}

std::set<std::string> mapTileIDs(const EverythingElseMapLayout& layout) {
    std::set<std::string> ids;
    for (const auto& tile : layout.tiles) ids.insert(tile.id());
    return ids;
}

TreemapRect mapInterpolated(const TreemapRect& a, const TreemapRect& b, double p) {
    return {a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * p, a.width + (b.width - a.width) * p,
            a.height + (b.height - a.height) * p};
}

}  // namespace

EverythingElseMapState::Rects EverythingElseMapState::targets(const Layout& layout) {
    Rects rects;
    for (const auto& tile : layout.tiles) rects.emplace(tile.id(), tile.rect);
    return rects;
}

bool EverythingElseMapState::changesTiles(const Layout& from, const Layout& to) {
    return mapTileIDs(from) != mapTileIDs(to);
}

// Far edges are compared as well as near ones, so small changes add up: x moved by 1.5 and width
// grown by 1.5 puts the right edge 3 away, over the tolerance of 2. The early return also
// guarantees that at() finds every id.
bool EverythingElseMapState::movesATile(const Layout& from, const Layout& to) {
    if (changesTiles(from, to)) return true;
    const auto before = targets(from);
    for (const auto& tile : to.tiles) {
        const auto& old = before.at(tile.id());
        const auto& now = tile.rect;
        for (const double delta : {old.x - now.x, old.y - now.y, old.maxX() - now.maxX(), old.maxY() - now.maxY()})
            if (std::abs(delta) > moveTolerance) return true;
    }
    return false;
}

// Where a tile that was not drawn before starts its settle: the part of its final rectangle that
// the source covers or, without a usable overlap, a line on the edge facing the source. With no
// source it starts in its final place.
TreemapRect EverythingElseMapState::origin(const TreemapRect& rect, const std::optional<TreemapRect>& source) {
    if (!source) return rect;
    const double left = std::max(rect.x, source->x);
    const double top = std::max(rect.y, source->y);
    const double right = std::min(rect.maxX(), source->maxX());
    const double bottom = std::min(rect.maxY(), source->maxY());
    if (right - left > mapSliverTest && bottom - top > mapSliverTest) return {left, top, right - left, bottom - top};
    const double dx = (source->x + source->width / 2) - (rect.x + rect.width / 2);
    const double dy = (source->y + source->height / 2) - (rect.y + rect.height / 2);
    // The axis with the larger centre distance picks the edge. A tile at x 0, width 100, with the
    // source's centre 200 to the right and level with its own, starts as {100, y, 0, height} and
    // widens leftwards.
    if (std::abs(dx) >= std::abs(dy)) return {dx >= 0 ? rect.maxX() : rect.x, rect.y, 0, rect.height};
    return {rect.x, dy >= 0 ? rect.maxY() : rect.y, rect.width, 0};
}

std::optional<std::string> EverythingElseMapState::selection(MapPoint point, const Layout& layout) {
    for (const auto& tile : layout.tiles) {
        const auto& r = tile.rect;
        // Near edges belong to the tile and far ones do not, so a shared edge has one owner: with
        // tiles over 0 to 50 and 50 to 100, x = 50 picks the second.
        if (point.x >= r.x && point.x < r.maxX() && point.y >= r.y && point.y < r.maxY()) return tile.id();
    }
    return std::nullopt;
}

// The label goes above and right of the pointer, or below when there is no room above. An 80 by 20
// label for a pointer at (100, 100) in an area 160 wide gets y = 100 - 12 - 10 = 78; x would be
// 152 but is capped at 160 - 40 - 2 = 118.
MapPoint EverythingElseMapState::labelPosition(MapPoint p, MapSize s, MapSize area) {
    const double halfW = s.width / 2;
    const double halfH = s.height / 2;
    const double above = p.y - mapLabelOffset - halfH;
    const double y = halfH + mapLabelMargin <= above
                         ? above
                         : std::min(p.y + mapLabelOffset + halfH, area.height - halfH - mapLabelMargin);
    const double lo = halfW + mapLabelMargin;
    const double hi = std::max(lo, area.width - halfW - mapLabelMargin);
    const double x = std::min(hi, std::max(lo, p.x + mapLabelOffset + halfW));
    return {x, y};
}

std::optional<std::string> EverythingElseMapState::neighbour(const Layout& layout, const std::string& from,
                                                             MapDirection direction, bool isComplete) {
    const auto current = std::ranges::find_if(layout.tiles, [&](const auto& tile) { return tile.id() == from; });
    if (current == layout.tiles.end()) return std::nullopt;
    // Flipped and turned so that the search always runs rightwards: `along`
    // is the distance in the direction, `across` the other axis.
    struct Span {
        double start, end, lowAcross, highAcross;
    };
    // Left and up negate and swap the edges. Going left from a tile over 100 to 150, the span is
    // -150 to -100; a tile over 0 to 90 then starts at -90, which gives a gap of 10.
    const auto span = [direction](const TreemapRect& r) -> Span {
        switch (direction) {
        case MapDirection::right:
            return {r.x, r.maxX(), r.y, r.maxY()};
        case MapDirection::left:
            return {-r.maxX(), -r.x, r.y, r.maxY()};
        case MapDirection::down:
            return {r.y, r.maxY(), r.x, r.maxX()};
        case MapDirection::up:
            return {-r.maxY(), -r.y, r.x, r.maxX()};
        }
        return {};
    };
    // Tiles stand a hair apart or share an edge after snapping.
    constexpr double edgeSlack = 0.5;
    const Span here = span(current->rect);
    const double hereCentre = (here.lowAcross + here.highAcross) / 2;
    struct Score {
        bool overlaps;
        double first, second;
    };
    std::optional<std::string> best;
    std::optional<Score> bestScore;
    for (const auto& tile : layout.tiles) {
        if (&tile == &*current) continue;
        if (!isComplete && tile.id() == mapRemainderID) continue;
        const Span there = span(tile.rect);
        if (there.start < here.end - edgeSlack) continue;
        const double gap = std::max(0.0, there.start - here.end);
        const double overlap = std::min(here.highAcross, there.highAcross) - std::max(here.lowAcross, there.lowAcross);
        const double centreDistance = std::abs((there.lowAcross + there.highAcross) / 2 - hereCentre);
        const double apart = std::max(0.0, -overlap);
        const Score score =
            overlap > 0 ? Score{true, gap, centreDistance} : Score{false, gap + 2 * apart, centreDistance};
        // An overlapping tile beats one that does not overlap, whatever the gaps. On a full tie
        // the strict comparison keeps the tile that comes first in the layout.
        const bool better =
            !bestScore || (score.overlaps != bestScore->overlaps
                               ? score.overlaps
                               : std::pair(score.first, score.second) < std::pair(bestScore->first, bestScore->second));
        if (better) {
            best = tile.id();
            bestScore = score;
        }
    }
    return best;
}

TileText EverythingElseMapState::textFor(const TreemapRect& rect) {
    if (rect.width >= 60 && rect.height >= 32) return TileText::titleAndSize;
    if (rect.width >= 48 && rect.height >= 18) return TileText::title;
    return TileText::none;
}

// Clamping holds a late frame at the end position, so a settle that advance has not closed yet
// does not overshoot.
double EverythingElseMapState::settleProgress(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.7, 0), QPointF(0.3, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

bool EverythingElseMapState::isUnderGlass() const {
    return isBusyPhase(phase_) || holdsGlass_;
}

// A first show has nothing to move from, so from_ and to_ are equal and no settle runs. No lift is
// scheduled here; glass held for a busy phase goes through a later phase or layout change.
void EverythingElseMapState::appear(const Layout& fresh, EverythingElsePhase phase, double /*now*/) {
    phase_ = phase;
    shown_ = fresh;
    heldBack_.reset();
    from_ = to_ = targets(fresh);
    settleStart_.reset();
    holdsGlass_ = isBusyPhase(phase);
    liftDueAt_.reset();
    dropMissingOpened();
}

void EverythingElseMapState::layoutDidChange(const Layout& fresh, EverythingElsePhase storePhase,
                                             bool measurementComplete, double now) {
    // Only a finished map of unchanged size with no glass over it spares the tiles under the
    // pointer; otherwise a new layout settles right away.
    const bool settled = shown_ && storePhase == EverythingElsePhase::ready && measurementComplete && !holdsGlass_ &&
                         fresh.size == shown_->size;
    if (settled) {
        // A settled map never shows stale tiles beside fresh figures: a new
        // or gone tile settles at once; tiles that would slide under the
        // pointer or an open panel wait until both have gone.
        if (changesTiles(*shown_, fresh)) {
            heldBack_.reset();
            settle(fresh, now);
        } else if (movesATile(*shown_, fresh)) {
            heldBack_ = fresh;
            advance(now);
        } else {
            heldBack_.reset();
            adopt(fresh);
        }
        return;
    }
    heldBack_.reset();
    settle(fresh, now);
    // Each layout that arrives under the glass in the ready phase restarts the wait: ones at 10.0
    // and 11.0 seconds lift it at 12.5.
    if (storePhase == EverythingElsePhase::ready && holdsGlass_) scheduleLift(now);
}

void EverythingElseMapState::phaseDidChange(EverythingElsePhase phase, double now) {
    phase_ = phase;
    if (isBusyPhase(phase)) {
        liftDueAt_.reset();
        holdsGlass_ = true;
    } else if (phase == EverythingElsePhase::ready) {
        // The glass outlasts the measurement by liftDelay, so a layout arriving together with this
        // phase can finish its 0.7 second settle beneath it.
        scheduleLift(now);
    } else {
        liftDueAt_.reset();
        holdsGlass_ = false;
    }
}

bool EverythingElseMapState::advance(double now) {
    bool changed = false;
    if (liftDueAt_ && now >= *liftDueAt_) {
        liftDueAt_.reset();
        holdsGlass_ = false;
        changed = true;
    }
    if (settleStart_ && now >= *settleStart_ + settleDuration) {
        from_ = to_;
        settleStart_.reset();
        changed = true;
    }
    if (heldBack_ && !pointerInside_ && !opened_) {
        const auto layout = *heldBack_;
        heldBack_.reset();
        settle(layout, now);
        changed = true;
    }
    return changed;
}

// Moves the map to a new layout from wherever the tiles stand now, which may be midway through an
// earlier settle.
void EverythingElseMapState::settle(const Layout& layout, double now) {
    shown_ = layout;
    auto targetRects = targets(layout);
    dropMissingOpened();
    if (hovered_ && !targetRects.contains(*hovered_)) hovered_.reset();
    // With reduced motion the tiles jump; clearing settleStart_ also ends a settle that was
    // running.
    if (reduceMotion_) {
        from_ = to_ = std::move(targetRects);
        settleStart_.reset();
        return;
    }
    // Has to be read before from_, to_ and settleStart_ are overwritten, since it is worked out
    // from them.
    auto current = drawnAt(now);
    std::optional<TreemapRect> source;
    if (const auto found = current.find(mapRemainderID); found != current.end()) source = found->second;
    Rects start;
    for (const auto& tile : layout.tiles) {
        const auto id = tile.id();
        const auto found = current.find(id);
        start.emplace(id, found != current.end() ? found->second : origin(tile.rect, source));
    }
    from_ = std::move(start);
    to_ = std::move(targetRects);
    settleStart_ = now;
}

// For changes too small to count as movement: the tiles take their new places and figures without
// a settle, and one already running ends here.
void EverythingElseMapState::adopt(const Layout& layout) {
    shown_ = layout;
    from_ = to_ = targets(layout);
    settleStart_.reset();
    dropMissingOpened();
}

void EverythingElseMapState::scheduleLift(double now) {
    liftDueAt_ = now + liftDelay;
}

void EverythingElseMapState::dropMissingOpened() {
    // A panel whose tile is gone would otherwise reopen by itself when the
    // tile came back.
    if (!opened_) return;
    if (!shown_ || !mapTileIDs(*shown_).contains(*opened_)) opened_.reset();
}

// drawnRect applies the same rule to a single tile. The two have to agree, or a new settle would
// start away from where the tiles were last drawn.
EverythingElseMapState::Rects EverythingElseMapState::drawnAt(double now) const {
    if (!settleStart_) return to_;
    Rects rects;
    const double p = settleProgress((now - *settleStart_) / settleDuration);
    for (const auto& [id, target] : to_) {
        const auto found = from_.find(id);
        rects.emplace(id, found == from_.end() ? target : mapInterpolated(found->second, target, p));
    }
    return rects;
}

std::optional<TreemapRect> EverythingElseMapState::drawnRect(const std::string& id, double now) const {
    const auto found = to_.find(id);
    if (found == to_.end()) return std::nullopt;
    if (!settleStart_) return found->second;
    const auto start = from_.find(id);
    if (start == from_.end()) return found->second;
    return mapInterpolated(start->second, found->second, settleProgress((now - *settleStart_) / settleDuration));
}

// Tiles are looked up by their final rectangles, so during a settle the pointer picks the tile
// that will stand there. pointerInside_ is set even between tiles, which keeps a held-back layout
// waiting.
bool EverythingElseMapState::hover(std::optional<MapPoint> point) {
    pointerInside_ = point.has_value();
    std::optional<std::string> next;
    if (point) {
        hoverPoint_ = *point;
        if (shown_) next = selection(*point, *shown_);
    }
    if (next == hovered_) return false;
    hovered_ = std::move(next);
    return true;
}

// The id is not checked against the shown layout; an unknown one is dropped when the next layout
// is taken up.
void EverythingElseMapState::open(const std::string& id) {
    opened_ = id;
}

void EverythingElseMapState::setOpen(const std::string& id, bool isOpen) {
    if (isOpen)
        opened_ = id;
    else if (opened_ == id)
        opened_.reset();
}

}  // namespace vantorel::everythingElse
