#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Models/EverythingElse.h"
#include "Services/EverythingElse/EverythingElseMapLayout.h"

namespace vantorel::everythingElse {

struct MapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MapPoint&) const = default;
};

// An arrow key's direction across the map.
enum class MapDirection { left, right, up, down };

// What a tile's own label shows, decided by its final rectangle.
enum class TileText { none, title, titleAndSize };

// The map's state between layouts: which layout it shows, where each tile
// is drawn while it settles, the glass over it and its lift, and the
// pointer's tile and the open one. No drawing and no timers: the owner
// feeds it the time (seconds on one monotonic clock) and draws what it
// says, so every rule here runs under a manual clock.
class EverythingElseMapState {
public:
    using Layout = EverythingElseMapLayout;
    using Rects = std::map<std::string, TreemapRect>;

    static constexpr double liftDelay = 1.5;
    static constexpr double settleDuration = 0.7;
    static constexpr double moveTolerance = 2;

    // ---- Pure rules ----
    static Rects targets(const Layout& layout);
    // Whether the change would visibly move a tile: a tile added or removed,
    // or an edge moved by more than the tolerance.
    static bool movesATile(const Layout& from, const Layout& to);
    static bool changesTiles(const Layout& from, const Layout& to);
    static TreemapRect origin(const TreemapRect& rect, const std::optional<TreemapRect>& source);
    // The id of the first tile whose final rectangle holds the point.
    static std::optional<std::string> selection(MapPoint point, const Layout& layout);
    // The hover label's centre beside the pointer, kept inside the area.
    static MapPoint labelPosition(MapPoint pointer, MapSize labelSize, MapSize area);
    static TileText textFor(const TreemapRect& rect);
    // The tile an arrow key moves the keyboard focus to from tile `from`:
    // one lying wholly past its edge in that direction. Tiles that share a
    // stretch across the direction come first, the nearest edge, then the
    // nearest centre across; without any, the least gap plus twice the
    // distance across. The remainder of an unfinished map (`isComplete`
    // false) takes no focus. None at the map's edge.
    static std::optional<std::string> neighbour(const Layout& layout, const std::string& from, MapDirection direction,
                                                bool isComplete);
    static int titleLines(const TreemapRect& rect) { return rect.height >= 56 ? 2 : 1; }
    // The bezier curve the tiles settle along, 0...1 → 0...1.
    static double settleProgress(double t);

    // ---- Reactions ----
    void appear(const Layout& fresh, EverythingElsePhase phase, double now);
    // The store's phase and whether its measurement is complete, read as
    // the layout arrives.
    void layoutDidChange(const Layout& fresh, EverythingElsePhase storePhase, bool measurementComplete, double now);
    void phaseDidChange(EverythingElsePhase phase, double now);
    // Runs what has come due: the lift, the end of a settle, a held-back
    // layout the pointer has made room for. True when anything changed.
    bool advance(double now);

    void setReduceMotion(bool reduced) { reduceMotion_ = reduced; }
    bool reduceMotion() const { return reduceMotion_; }

    // ---- Pointer and panel ----
    // True when the hovered tile changed.
    bool hover(std::optional<MapPoint> point);
    void open(const std::string& id);
    // A panel reporting its close; another tile's close leaves `opened` alone.
    void setOpen(const std::string& id, bool isOpen);
    bool isOpen(const std::string& id) const { return opened_ == id; }

    // ---- Reading ----
    const std::optional<Layout>& shown() const { return shown_; }
    const std::optional<Layout>& heldBack() const { return heldBack_; }
    const std::optional<std::string>& hovered() const { return hovered_; }
    const std::optional<std::string>& opened() const { return opened_; }
    MapPoint hoverPoint() const { return hoverPoint_; }
    bool holdsGlass() const { return holdsGlass_; }
    bool isUnderGlass() const;
    std::optional<double> liftDueAt() const { return liftDueAt_; }
    bool isSettling(double now) const { return settleStart_ && now < *settleStart_ + settleDuration; }
    std::optional<TreemapRect> drawnRect(const std::string& id, double now) const;
    bool isHighlighted(const std::string& id) const { return hovered_ == id || opened_ == id; }

private:
    void settle(const Layout& layout, double now);
    void adopt(const Layout& layout);
    void scheduleLift(double now);
    void dropMissingOpened();
    Rects drawnAt(double now) const;

    std::optional<Layout> shown_;
    std::optional<Layout> heldBack_;
    Rects from_;
    Rects to_;
    std::optional<double> settleStart_;
    EverythingElsePhase phase_ = EverythingElsePhase::notMeasured;
    bool holdsGlass_ = false;
    std::optional<double> liftDueAt_;
    std::optional<std::string> hovered_;
    std::optional<std::string> opened_;
    MapPoint hoverPoint_;
    bool pointerInside_ = false;
    bool reduceMotion_ = false;
};

}  // namespace vantorel::everythingElse
