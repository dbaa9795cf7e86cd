/*
 * Draws storage as a treemap of tiles and answers hover, open, menu and arrow-key requests about
 * them. A page change or a resize builds a fresh layout and hands it to the map state, which
 * decides when it comes in and where a tile is drawn while the map settles. Queries, rows and
 * painting therefore read the state's shown layout and not the fresh one. A timer moves the state
 * on while something is pending and stops otherwise. Painting has two routes, nodes drawn by the
 * software scene graph's painter and the painted item's texture, and both end in paintTiles().
 * Rows are applied first and marked as hovered or open afterwards.
 */
#include "Views/EverythingElse/EverythingElseMap.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QThread>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <unordered_map>

#include "Theme/Appearance.h"
#include "Theme/ControlMetrics.h"
#include "Theme/Palette.h"
#include "Theme/SymbolCatalog.h"
#include "Theme/Typography.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElsePanelPlacement.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

namespace {

constexpr double mapCornerRadius = 6;
// Opacity of the tiles outside the highlighted bucket.
constexpr double mapDimmedOpacity = 0.3;
// How much HSV value a tile's fill loses per shade: shade 3 darkens a value of 0.80 to 0.65.
constexpr double mapShadeStep = 0.05;
constexpr double mapRemainderOpacity = 0.14;
constexpr double mapBorderWidth = 2;
// The start prompt needs a remainder at least this wide and, below, this high: 220 by 119 shows
// none.
constexpr double mapPromptWidth = 220;
constexpr double mapPromptHeight = 120;
// About 62 ticks a second while the timer runs.
constexpr int mapTickMs = 16;
// The id that picks the remainder tile out of the layout, for the prompt and for the pass that
// paints it beneath the others.
constexpr const char* mapSystemDataID = "system.systemData";

// Looks the scheme up at the time of the call, so a stored result is stale once light and dark
// change; buildLooks() remembers the scheme for that reason.
QColor mapPaletteColor(const QString& name, double alpha = 1) {
    const auto scheme = theme::Appearance::shared().isDark() ? theme::ColorScheme::dark : theme::ColorScheme::light;
    // Bucket fills and their labels are chart colours; the rest plain ones.
    auto found = theme::chartColor(name.toStdString());
    if (!found) found = theme::paletteColor(name.toStdString());
    // A name neither table knows gives grey, and the alpha passed in replaces whatever alpha the
    // theme's colour had.
    QColor color = found ? theme::resolve(*found, scheme) : QColor(Qt::gray);
    color.setAlphaF(float(alpha));
    return color;
}

QRectF mapQRect(const TreemapRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// An unknown style name falls back to a default text style, so the caller gets a font either way.
QFont mapFont(std::string_view name, bool numbers = false) {
    auto style = theme::textStyle(name).value_or(theme::TextStyle{});
    return theme::font(numbers ? style.numbers() : style);
}

// The software scene graph's painter, readied for one of the map's nodes:
// clipped to what the frame repaints (in the window's coordinates, so set
// before the node's transform), then the node's transform and opacity.
// Restored by the caller.
QPainter* mapNodePainter(QQuickWindow* window, const QSGRenderNode& node, const QSGRenderNode::RenderState* state) {
    if (!window) return nullptr;
    auto* painter =
        static_cast<QPainter*>(window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
    // Nothing has been saved on either null return, so a caller that gets null must leave without
    // calling restore().
    if (!painter) return nullptr;
    painter->save();
    if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::IntersectClip);
    painter->setTransform(node.matrix()->toTransform(), true);
    painter->setOpacity(node.inheritedOpacity());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    return painter;
}

// Leaves its pen, brush and opacity set on the painter; a caller that goes on drawing has to set
// its own again.
void mapDrawHighlight(QPainter* painter, const QRectF& rect, const QColor& color) {
    // A stroke is centred on its path, so the path moves in by half the border: with a width of 2,
    // a 100 by 50 tile is outlined at 98 by 48 and the border stays inside the tile.
    const QRectF inner =
        rect.adjusted(mapBorderWidth / 2, mapBorderWidth / 2, -mapBorderWidth / 2, -mapBorderWidth / 2);
    // A border on a dimmed tile is still drawn at full strength.
    painter->setOpacity(1);
    painter->setPen(QPen(color, mapBorderWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(inner, mapCornerRadius - 1, mapCornerRadius - 1);
}

// The tiles painted by the software scene graph's own painter, into the
// window's surface: no texture of the map's size to fill, copy and blit on
// the first frame. Only what the frame repaints is drawn: the whole map
// when its tiles changed, else the stretch a highlight left or took.
class MapTilesNode final : public QSGRenderNode {
public:
    explicit MapTilesNode(EverythingElseMap* map) : map_(map) {}

    // Called from updatePaintNode() each frame that takes the direct route. Leaving early keeps
    // the node unmarked, so a frame in which just a border moved does not repaint the whole map.
    void sync(QSizeF size, QColor fill, bool tilesChanged) {
        const QRectF rect(QPointF(), size);
        if (!tilesChanged && rect == rect_ && fill == fill_) return;
        rect_ = rect;
        fill_ = fill;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        auto* painter = mapNodePainter(map_->window(), *this, state);
        if (!painter) return;
        // Keeps the promise of BoundedRectRendering that nothing is drawn outside rect().
        painter->setClipRect(rect_, Qt::IntersectClip);
        if (fill_.alpha() > 0) {
            // An opaque backdrop overwrites the pixels without blending, a translucent one has to
            // blend with what lies below, and a fully transparent one is skipped above.
            painter->setCompositionMode(fill_.alpha() == 255 ? QPainter::CompositionMode_Source
                                                             : QPainter::CompositionMode_SourceOver);
            painter->fillRect(rect_, fill_);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        std::optional<QRegion> dirty;
        // The clip comes in window coordinates and tiles are compared in the map's own, so it goes
        // through the inverse transform: with the map at x 200, a clip starting at x 250 starts at
        // 50 here. Without a clip the pointer passed on is null, which means paint everything.
        if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty())
            dirty = matrix()->toTransform().inverted().map(*clip);
        // Borders are left out because the highlight nodes draw them above this one, and the time
        // is the frame's, so tiles and borders agree while the map settles.
        map_->paintTiles(painter, map_->frameTime(), dirty ? &*dirty : nullptr, false);
        painter->restore();
    }
    // render() saves the painter and restores it, so there is no state to report.
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override {
        // Opaque may be claimed just when the backdrop fills the rectangle with alpha 255, since
        // the gaps and rounded corners between tiles show the backdrop.
        return fill_.alpha() == 255 ? RenderingFlags(BoundedRectRendering | OpaqueRendering)
                                    : RenderingFlags(BoundedRectRendering);
    }
    QRectF rect() const override { return rect_; }

private:
    EverythingElseMap* map_;
    QRectF rect_;
    QColor fill_;
};

// The border of the hovered or the open tile, over the tiles: moving it
// repaints the tiles only where it was and where it goes.
class MapHighlightNode final : public QSGRenderNode {
public:
    explicit MapHighlightNode(QQuickWindow* window) : window_(window) {}

    // No tile becomes an empty rectangle, which render() skips. Geometry is marked along with the
    // material because rect() itself changes when the border moves.
    void sync(const std::optional<QRectF>& tile, QColor color) {
        const QRectF rect = tile.value_or(QRectF());
        if (rect == rect_ && color == color_) return;
        rect_ = rect;
        color_ = color;
        markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        if (rect_.isEmpty()) return;
        auto* painter = mapNodePainter(window_, *this, state);
        if (!painter) return;
        mapDrawHighlight(painter, rect_, color_);
        painter->restore();
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return rect_; }

private:
    QQuickWindow* window_;
    QRectF rect_;
    QColor color_;
};

// The map's nodes in the software scene graph: the tiles, then the hovered
// tile's border and the open tile's above them.
class MapSoftwareRoot final : public QSGNode {
public:
    // The order of the children is the painting order. They are owned by this node, so deleting
    // the root deletes them and the three pointers must not be kept beyond it.
    explicit MapSoftwareRoot(EverythingElseMap* map)
        : tiles(new MapTilesNode(map)),
          hovered(new MapHighlightNode(map->window())),
          opened(new MapHighlightNode(map->window())) {
        for (QSGNode* node : std::initializer_list<QSGNode*>{tiles, hovered, opened}) appendChildNode(node);
    }
    MapTilesNode* tiles;
    MapHighlightNode* hovered;
    MapHighlightNode* opened;
};

}  // namespace

// An item that is not a folder has no menu. The position in this list is what triggerMenuEntry()
// receives, and the divider counts: "Exclude from scans" is at 3 without an advice entry and at 4
// with one. A new entry moves those after it.
std::vector<TileMenuEntry> tileMenu(const EverythingElseItem& item,
                                    const std::optional<EverythingElseFolderHint>& hint) {
    if (!std::holds_alternative<EverythingElseItem::Folder>(item.kind)) return {};
    using Kind = TileMenuEntry::Kind;
    const auto text = [](std::string_view key) { return QString::fromStdString(localized(key)); };
    std::vector<TileMenuEntry> entries{{Kind::showInFinder, text("Show in Finder")},
                                       {Kind::copyPath, text("Copy Path")}};
    if (hint && hint->action) entries.push_back({Kind::advice, EverythingElseStyle::actionTitle(*hint->action)});
    entries.push_back({Kind::divider, {}});
    entries.push_back({Kind::exclude, text("Exclude from scans")});
    return entries;
}

// Sets up the clock, the theme connections and the timer, which stays stopped until
// updateTicking() finds something pending.
EverythingElseMap::EverythingElseMap(QQuickItem* parent) : QQuickPaintedItem(parent), tiles_(this) {
    elapsed_.start();
    // Seconds as a fraction, counted from construction: 1,500,000,000 nanoseconds read as 1.5. The
    // state's times are all taken from now(), so they can be compared with one another.
    clock_ = [this] { return double(elapsed_.nsecsElapsed()) / 1e9; };
    state_.setReduceMotion(theme::Appearance::shared().reduceMotion());
    connect(&theme::Appearance::shared(), &theme::Appearance::reduceMotionChanged, this,
            [this] { state_.setReduceMotion(theme::Appearance::shared().reduceMotion()); });
    // The redraw is enough: buildLooks() sees that the scheme differs from the one it last built
    // for and makes the colours anew.
    connect(&theme::Appearance::shared(), &theme::Appearance::isDarkChanged, this, [this] { redrawTiles(); });
    ticker_.setInterval(mapTickMs);
    connect(&ticker_, &QTimer::timeout, this, &EverythingElseMap::advance);
    setAntialiasing(true);
    // Given an opaque backdrop (the card's colour), the drawing covers what
    // lies below it: the scene graph copies it without blending and paints
    // nothing beneath it.
    connect(this, &QQuickPaintedItem::fillColorChanged, this,
            [this] { setOpaquePainting(fillColor().alpha() == 255); });
}

// The old page's connections go before the new ones are made, so a page no longer shown cannot
// move the map. Setting null keeps the tiles as they are, since pageDidChange() returns at once
// without a page.
void EverythingElseMap::setPage(EverythingElsePageModel* page) {
    if (page_ == page) return;
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    if (page_) {
        connect(page_, &EverythingElsePageModel::changed, this, &EverythingElseMap::pageDidChange);
        // A highlight changes opacities alone, so no layout is needed.
        connect(page_, &EverythingElsePageModel::highlightedBucketChanged, this, [this] { redrawTiles(); });
    }
    emit pageChanged();
    pageDidChange();
}

// Answers for the breakdown the map holds, and is false while there is none.
bool EverythingElseMap::isComplete() const {
    return breakdown_ && breakdown_->isComplete;
}

// Works in two stages. Until phase_ is set the map has not appeared, and each call tries to make
// it appear; from then on a call passes on the new phase, the new breakdown or both. Several early
// returns leave phase_ unset on purpose, so that a later call tries again.
void EverythingElseMap::pageDidChange() {
    if (!page_) return;
    const auto breakdown = page_->breakdown();
    const auto phase = page_->phaseValue();
    // Compared before the exchange below, which overwrites the value it is compared with.
    const bool breakdownChanged = breakdown != breakdown_;
    releaseBreakdown(std::exchange(breakdown_, breakdown));
    if (!phase_) {
        // Without a size there is nothing to lay out; geometryChange() calls again once there is
        // one.
        if (width() <= 0 || height() <= 0) return;
        // A measured map appears once its breakdown lands, with its tiles
        // in place, never as a bare remainder that they then grow out of.
        if (!breakdown_ && page_->isPreparing() && !page_->isBusy()) return;
        phase_ = phase;
        // The breakdown may still be null here, as before a first measurement, and the layout is
        // built all the same.
        fresh_ = EverythingElseMapLayout(breakdown_.get(), {width(), height()});
        ++layoutCount_;
        state_.appear(*fresh_, phase, now());
        tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
        emit tilesChanged();
        redrawTiles();
        publish();
        return;
    }
    // The state learns of the phase before relayout() may hand it a new layout.
    if (phase != *phase_) {
        phase_ = phase;
        state_.phaseDidChange(phase, now());
    }
    if (breakdownChanged) {
        // May return without drawing when the new breakdown gives an equal layout, hence the
        // separate redraw after it.
        relayout();
        // The same tiles may stand for a finished measurement now, which
        // draws the remainder otherwise.
        redrawTiles();
    }
    publish();
}

void EverythingElseMap::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A move without a resize leaves the layout as it is.
    if (newGeometry.size() == oldGeometry.size()) return;
    // A map that has not appeared yet may have been waiting for its size, so it tries to appear
    // instead of laying out again.
    if (!phase_)
        pageDidChange();
    else
        relayout();
}

// Chooses between the map's own nodes and the painted item's texture for each frame, and swaps the
// node tree when the choice changes.
QSGNode* EverythingElseMap::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    // The software scene graph renders on this thread (the map is painted
    // while its state holds still) unless a threaded loop was asked for.
    const bool direct = window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software &&
                        QThread::currentThread() == thread();
    // Tells the map's own root from a node the base class made; both arrive through the same
    // pointer, and a null one stays null.
    auto* root = dynamic_cast<MapSoftwareRoot*>(oldNode);
    if (!direct) {
        if (root) {
            // The base class takes the old node to be one of its own, so the map's root is deleted
            // and null passed on in its place.
            delete root;
            oldNode = nullptr;
        }
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    }
    if (width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    if (!root) {
        // What is left here is null or the base class's node, and deleting null does nothing.
        delete oldNode;
        root = new MapSoftwareRoot(this);
        // New nodes have drawn nothing yet, so the next sync has to count the tiles as changed.
        tilesDirty_ = true;
    }
    // One time for the whole frame: the tiles and their borders are drawn
    // at the same point of a settle.
    frameTime_ = now();
    // The flag is read and cleared in one step, so one request for a redraw costs one full
    // repaint.
    root->tiles->sync(size(), fillColor(), std::exchange(tilesDirty_, false));
    const QColor border = mapPaletteColor(QStringLiteral("textPrimary"));
    // Gives the rectangle at this frame's time and not the laid-out one, so a border travels with
    // its tile during a settle. No id, or an id the state does not draw, gives no border.
    const auto drawn = [&](const std::optional<std::string>& id) -> std::optional<QRectF> {
        const auto rect = id ? state_.drawnRect(*id, frameTime_) : std::nullopt;
        return rect ? std::optional(mapQRect(*rect)) : std::nullopt;
    };
    // A tile both hovered and open has one border.
    root->hovered->sync(state_.hovered() != state_.opened() ? drawn(state_.hovered()) : std::nullopt, border);
    root->opened->sync(drawn(state_.opened()), border);
    return root;
}

// update() alone asks for a frame; the flag is what makes the tiles node repaint in it.
void EverythingElseMap::redrawTiles() {
    tilesDirty_ = true;
    update();
}

void EverythingElseMap::redrawTile(const std::optional<std::string>& id) {
    // The software scene graph moves the border's own node; the painted
    // item's texture repaints the tile.
    if (const auto* tile = id ? shownTile(*id) : nullptr) update(mapQRect(tile->rect).toAlignedRect());
}

// Builds a layout for the present breakdown and size and offers it to the state.
void EverythingElseMap::relayout() {
    if (!phase_ || width() <= 0 || height() <= 0) return;
    EverythingElseMapLayout fresh(breakdown_.get(), {width(), height()});
    // An equal layout stops here, so it neither counts as a new one nor disturbs a settle under
    // way.
    if (fresh_ && fresh == *fresh_) return;
    fresh_ = std::move(fresh);
    ++layoutCount_;
    bool complete = false;
    // The store's own phase and completeness are preferred; without a store the map's last phase
    // stands in and the measurement counts as unfinished.
    auto storePhase = *phase_;
    if (page_ && page_->store()) {
        storePhase = page_->store()->everythingElsePhase();
        const auto& measurement = page_->store()->everythingElseMeasurement();
        complete = measurement && measurement->isComplete;
    }
    state_.layoutDidChange(*fresh_, storePhase, complete, now());
    // The state may hold the fresh layout back, so the rows follow what is shown after the call,
    // which can still be the layout before.
    if (state_.shown()) tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
    tiles_.mark(state_.hovered(), state_.opened());
    emit tilesChanged();
    redrawTiles();
    publish();
}

// Emits without comparing with earlier values, so listeners may be told of values that did not
// change.
void EverythingElseMap::publish() {
    updateTicking();
    emit glassChanged();
    emit hoverChanged();
    emit openedChanged();
}

// The timer runs while tiles settle, a lift is due or a layout is held back, so an idle map is not
// woken.
void EverythingElseMap::updateTicking() {
    const bool due = state_.isSettling(now()) || state_.liftDueAt() || state_.heldBack();
    // A running timer is not started again: that would restart its interval, and calls closer
    // together than 16 ms could keep putting the tick off.
    if (due && !ticker_.isActive())
        ticker_.start();
    else if (!due)
        ticker_.stop();
}

// One step of the map's time, taken by the timer and also directly when a hover or a panel ends,
// so that a layout waiting for it need not wait for the next tick.
void EverythingElseMap::advance() {
    // Read before the state moves on: on the step that ends a settle it is still true, and the
    // tiles get a last redraw at their final places.
    const bool wasSettling = state_.isSettling(now());
    const bool changed = state_.advance(now());
    if (changed && state_.shown()) {
        tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
        tiles_.mark(state_.hovered(), state_.opened());
        emit tilesChanged();
    }
    if (wasSettling || changed) redrawTiles();
    // Nothing new to announce otherwise, but the timer may have become unnecessary, and this is
    // where it stops.
    if (changed)
        publish();
    else
        updateTicking();
}

// The pointer reaches into the shown layout and dangles once the state replaces it, so use it
// before anything that may advance or lay out the map.
const EverythingElseMapLayout::Tile* EverythingElseMap::shownTile(const std::string& id) const {
    if (!state_.shown()) return nullptr;
    for (const auto& tile : state_.shown()->tiles)
        if (tile.id() == id) return &tile;
    return nullptr;
}

// Returns a copy, which a caller may keep while the layout changes.
std::optional<EverythingElseItem> EverythingElseMap::item(const QString& id) const {
    const auto* tile = shownTile(id.toStdString());
    return tile ? std::optional(tile->item) : std::nullopt;
}

bool EverythingElseMap::showsPrompt() const {
    if (!page_ || page_->phaseValue() != EverythingElsePhase::notMeasured || isComplete()) return false;
    const auto* remainder = shownTile(mapSystemDataID);
    return remainder && remainder->rect.width >= mapPromptWidth && remainder->rect.height >= mapPromptHeight;
}

QRectF EverythingElseMap::promptRect() const {
    const auto* remainder = shownTile(mapSystemDataID);
    return remainder ? mapQRect(remainder->rect) : QRectF();
}

// The floating label stands in for text the tile has no room for, so a tile that shows both title
// and size needs none. The open tile has none either.
bool EverythingElseMap::showsHoverLabel() const {
    if (!isComplete() || !state_.hovered() || state_.opened() == state_.hovered()) return false;
    const auto* tile = shownTile(*state_.hovered());
    return tile && EverythingElseMapState::textFor(tile->rect) != TileText::titleAndSize;
}

QString EverythingElseMap::hoverTitle() const {
    const auto* tile = state_.hovered() ? shownTile(*state_.hovered()) : nullptr;
    return tile ? EverythingElseStyle::title(tile->item) : QString();
}

QString EverythingElseMap::hoverSize() const {
    const auto* tile = state_.hovered() ? shownTile(*state_.hovered()) : nullptr;
    return tile ? QString::fromStdString(formatStorageBytes(tile->item.bytes)) : QString();
}

// The label is placed by its centre, which depends on its own size; setHoverLabelSize() therefore
// announces a hover change, so that the position is read again.
QPointF EverythingElseMap::hoverLabelCentre() const {
    const auto centre = EverythingElseMapState::labelPosition(
        state_.hoverPoint(), {labelSize_.width(), labelSize_.height()}, {width(), height()});
    return {centre.x, centre.y};
}

void EverythingElseMap::setHoverLabelSize(QSizeF size) {
    // A label not laid out yet keeps the last size it had.
    if (size.isEmpty() || size == labelSize_) return;
    labelSize_ = size;
    emit hoverChanged();
}

QString EverythingElseMap::openedID() const {
    return state_.opened() ? QString::fromStdString(*state_.opened()) : QString();
}

QRectF EverythingElseMap::openedRect() const {
    const auto* tile = state_.opened() ? shownTile(*state_.opened()) : nullptr;
    return tile ? mapQRect(tile->rect) : QRectF();
}

// The tiles are touched just when the hovered tile changes, the old and the new one being redrawn.
// The signal goes out on each move, because the label follows the pointer within a tile too.
void EverythingElseMap::hoverAt(double x, double y) {
    const auto before = state_.hovered();
    if (state_.hover(MapPoint{x, y})) {
        tiles_.mark(state_.hovered(), state_.opened());
        for (const auto& id : {before, state_.hovered()}) redrawTile(id);
    }
    emit hoverChanged();
}

void EverythingElseMap::hoverExit() {
    const auto before = state_.hovered();
    state_.hover(std::nullopt);
    tiles_.mark(state_.hovered(), state_.opened());
    redrawTile(before);
    // Runs one step at once, so that whatever the state put off during the hover can come in
    // without waiting for a tick.
    advance();
    emit hoverChanged();
}

void EverythingElseMap::openTile(const QString& id) {
    // An id from an earlier layout is ignored; setTileOpen() itself makes no such check.
    if (!shownTile(id.toStdString())) return;
    setTileOpen(id, true);
}

void EverythingElseMap::setTileOpen(const QString& id, bool isOpen) {
    const auto before = state_.opened();
    state_.setOpen(id.toStdString(), isOpen);
    // When the state keeps the same open tile, nothing is redrawn and no signal goes out.
    if (before == state_.opened()) return;
    tiles_.mark(state_.hovered(), state_.opened());
    for (const auto& changed : {before, state_.opened()}) redrawTile(changed);
    // A layout held back for the panel may come in now.
    advance();
    emit openedChanged();
    emit hoverChanged();
}

// Gives the entries in tileMenu()'s order, with their kinds reduced to action or divider; the
// caller hands back a position, which triggerMenuEntry() turns into the kind again. An unknown id
// gives an empty list.
QVariantList EverythingElseMap::menuEntries(const QString& id) const {
    QVariantList list;
    const auto found = item(id);
    if (!found) return list;
    std::optional<EverythingElseFolderHint> hint;
    if (const auto* folder = std::get_if<EverythingElseItem::Folder>(&found->kind); folder && page_ && page_->store())
        hint = page_->store()->everythingElseFolderHint(folder->folder);
    for (const auto& entry : tileMenu(*found, hint))
        list.append(QVariantMap{
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("kind"),
             entry.kind == TileMenuEntry::Kind::divider ? QStringLiteral("divider") : QStringLiteral("action")}});
    return list;
}

void EverythingElseMap::triggerMenuEntry(const QString& id, int index) {
    // A copy, so the folder pointer taken from it below stays valid even if the store's action
    // replaces the shown layout.
    const auto found = item(id);
    if (!found || !page_ || !page_->store()) return;
    const auto* folder = std::get_if<EverythingElseItem::Folder>(&found->kind);
    if (!folder) return;
    auto* store = page_->store();
    const auto hint = store->everythingElseFolderHint(folder->folder);
    const auto entries = tileMenu(*found, hint);
    // The index comes from outside and is checked against the list built just now.
    if (index < 0 || index >= int(entries.size())) return;
    switch (entries[size_t(index)].kind) {
    case TileMenuEntry::Kind::showInFinder:
        FinderReveal::show(folder->folder.url());
        break;
    case TileMenuEntry::Kind::copyPath:
        FinderReveal::copyPaths({folder->folder.url()});
        break;
    case TileMenuEntry::Kind::advice:
        if (hint && hint->action) store->performEverythingElseHint(*hint->action);
        break;
    case TileMenuEntry::Kind::exclude:
        store->hideFromEverythingElse(folder->folder);
        break;
    case TileMenuEntry::Kind::divider:
        break;
    }
}

// The panel is fitted within the window, so the tile goes to scene coordinates and the result
// comes back to the map's. With the map at (200, 100), a tile at (10, 20) is placed as (210, 120);
// a panel put at (210, 180) is returned as (10, 80).
QVariantMap EverythingElseMap::panelPlacement(const QRectF& tileRect, double panelWidth, double panelHeight,
                                              double windowWidth, double windowHeight) const {
    const QRectF tile = mapRectToScene(tileRect);
    const auto placed = placePanel({tile.x(), tile.y(), tile.width(), tile.height()}, {panelWidth, panelHeight},
                                   {windowWidth, windowHeight});
    const QPointF local = mapFromScene(QPointF(placed.x, placed.y));
    return {{QStringLiteral("x"), local.x()},
            {QStringLiteral("y"), local.y()},
            {QStringLiteral("isAbove"), placed.isAbove}};
}

bool EverythingElseMap::hoverOpensPanel() const {
    if (!state_.hovered()) return false;
    const int index = tileIndex(QString::fromStdString(*state_.hovered()));
    return index >= 0 && tiles_.rows()[size_t(index)].opensPanel;
}

// Gives a row index, or -1 when nothing is shown, the point picks no tile, or its tile opens no
// panel.
int EverythingElseMap::panelTileIndexAt(double x, double y) const {
    if (!state_.shown()) return -1;
    const auto id = EverythingElseMapState::selection(MapPoint{x, y}, *state_.shown());
    if (!id) return -1;
    const int index = tileIndex(QString::fromStdString(*id));
    return index >= 0 && tiles_.rows()[size_t(index)].opensPanel ? index : -1;
}

QString EverythingElseMap::tileIDAt(int index) const {
    const auto& rows = tiles_.rows();
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].id : QString();
}

bool EverythingElseMap::tileHasMenuAt(int index) const {
    const auto& rows = tiles_.rows();
    return index >= 0 && index < int(rows.size()) && rows[size_t(index)].hasMenu;
}

// The position among the rows, not in the layout. The result is -1 for an id without a row, so
// test it before indexing.
int EverythingElseMap::tileIndex(const QString& id) const {
    const auto& rows = tiles_.rows();
    const auto found = std::ranges::find_if(rows, [&](const TileRow& row) { return row.id == id; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

// Home and End go by row order and stop at tiles that open a panel; the arrows go by where the
// tiles lie. Other keys, and arrows with no neighbour, give -1.
int EverythingElseMap::focusTarget(const QString& id, int key) const {
    const auto& shown = state_.shown();
    if (!shown) return -1;
    const auto& rows = tiles_.rows();
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        const auto takesFocus = [](const TileRow& row) { return row.opensPanel; };
        if (key == Qt::Key_Home) {
            const auto first = std::ranges::find_if(rows, takesFocus);
            return first == rows.end() ? -1 : int(first - rows.begin());
        }
        const auto last = std::ranges::find_if(rows.rbegin(), rows.rend(), takesFocus);
        // Turns a reverse position into a forward index: among 5 rows with the last match at index
        // 3, rend is 4 steps away, and 4 - 1 is 3.
        return last == rows.rend() ? -1 : int(rows.rend() - last) - 1;
    }
    std::optional<MapDirection> direction;
    switch (key) {
    case Qt::Key_Left:
        direction = MapDirection::left;
        break;
    case Qt::Key_Right:
        direction = MapDirection::right;
        break;
    case Qt::Key_Up:
        direction = MapDirection::up;
        break;
    case Qt::Key_Down:
        direction = MapDirection::down;
        break;
    default:
        return -1;
    }
    const auto next = EverythingElseMapState::neighbour(*shown, id.toStdString(), *direction, isComplete());
    return next ? tileIndex(QString::fromStdString(*next)) : -1;
}

// Draws sample text in the styles below to an image that is then dropped. What remains is Qt's
// loaded fonts and cached glyphs, so the first real drawing has less to do. A style left out of
// the list still works, but is prepared when first drawn.
void EverythingElseMap::prepareTextStyles() {
    // The styles of the tiles' labels, the glass, the start prompt and the
    // panel, and the figures' numbers.
    static constexpr std::array<std::pair<std::string_view, bool>, 10> styles{{{"metadataEmphasis", false},
                                                                               {"metadata", true},
                                                                               {"metadata", false},
                                                                               {"callout", false},
                                                                               {"rowTitle", false},
                                                                               {"headline", false},
                                                                               {"headline", true},
                                                                               {"sectionTitle", false},
                                                                               {"pageTitle", true},
                                                                               {"micro", false}}};
    // The icons of the panel, its buttons and the locked line, at the
    // sizes they are drawn at.
    static constexpr std::array<std::string_view, 5> icons{"folder", "chevron.right", "lock", "info.circle",
                                                           "ellipsis"};
    const QString sample = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?%&()[]/'\"-\u2014\u2026\u00b7~");
    std::vector<std::pair<QFont, QString>> lines;
    for (const auto& [name, numbers] : styles) lines.emplace_back(mapFont(name, numbers), sample);
    // The panel's bucket line puts its name in bold.
    QFont bold = mapFont("callout");
    bold.setBold(true);
    lines.emplace_back(bold, sample);
    lines.emplace_back(theme::font(theme::buttonMetrics(theme::ButtonSize::small, {}).labelStyle), sample);
    QString glyphs;
    for (const auto icon : icons) glyphs += theme::SymbolCatalog::glyph(icon);
    for (const int pixels : {10, 13, 14, 16}) {
        QFont symbols(theme::SymbolCatalog::fontFamily());
        symbols.setPixelSize(pixels);
        lines.emplace_back(symbols, glyphs);
    }
    // The lines are drawn over one another at one baseline, since the pixels are never looked at.
    QImage image(1400, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const auto& [font, text] : lines) {
        painter.setFont(font);
        painter.drawText(QPointF(0, 24), text);
    }
}

// Prepares per tile what painting needs but time does not change: colours, laid-out text and its
// height. The result has one entry per shown tile in the same order, and paintTiles() relies on
// that when it indexes both alike.
void EverythingElseMap::buildLooks() {
    const bool dark = theme::Appearance::shared().isDark();
    // Painting calls this each time, so an unchanged layout in an unchanged scheme returns at
    // once.
    if (looksFor_ && state_.shown() && *looksFor_ == *state_.shown() && looksDark_ == dark) return;
    // Texts laid out for the layout before are taken over where they read
    // the same: after one folder more or fewer most tiles only move.
    std::vector<TileLook> previous = std::exchange(looks_, {});
    std::unordered_map<std::string_view, const TileLook*> before;
    for (const auto& look : previous) before.emplace(look.id, &look);
    looksFor_ = state_.shown();
    looksDark_ = dark;
    if (!state_.shown()) return;
    const QFont titleFont = mapFont("metadataEmphasis");
    const QFont sizeFont = mapFont("metadata", true);
    const QFontMetricsF titleMetrics(titleFont);
    pendingRemainderFill_ = mapPaletteColor(QStringLiteral("textSecondary"), mapRemainderOpacity);
    looks_.reserve(state_.shown()->tiles.size());
    for (const auto& tile : state_.shown()->tiles) {
        TileLook look;
        look.id = tile.id();
        look.isPending = tile.item.group == EverythingElseGroup::systemData;
        look.bucket = EverythingElseGroups::bucket(tile.item.group);
        const QColor base = mapPaletteColor(EverythingElseStyle::colorName(look.bucket));
        // The value stops at 0 for deep shades, and alpha is 1, so dimming is left to the
        // painter's opacity.
        look.fill = QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(),
                                     std::max(0.0f, base.valueF() - float(mapShadeStep * tile.shade)), 1.0f);
        look.textColor = mapPaletteColor(EverythingElseStyle::labelColorName(look.bucket));
        look.text = EverythingElseMapState::textFor(tile.rect);
        if (look.text != TileText::none) {
            const QString title = EverythingElseStyle::title(tile.item);
            look.lines = EverythingElseMapState::titleLines(tile.rect);
            // Leaves 6 at either side, as paintTiles() does: a tile 100 wide has 88 for text, and
            // one narrower than 12 has none.
            look.textWidth = std::max(0.0, tile.rect.width - 12);
            // A pixel to spare, so that rounding never decides a wrap.
            look.fitsOneLine = titleMetrics.horizontalAdvance(title) + 1 <= look.textWidth;
            const auto found = before.find(look.id);
            const TileLook* old = found != before.end() ? found->second : nullptr;
            // A laid-out title is taken over if its text and line count match and its wrapping
            // cannot differ: either the width is the same or the title fits on one line in both. A
            // title 60 wide survives a change from 88 to 120, while a wrapped one is laid out
            // again. Colour plays no part, as the pen is set when painting.
            const bool sameTitle = old && old->text != TileText::none && old->lines == look.lines &&
                                   (old->textWidth == look.textWidth || (old->fitsOneLine && look.fitsOneLine)) &&
                                   old->title.text() == title;
            if (sameTitle) {
                look.title = old->title;
                look.titleHeight = old->titleHeight;
            } else {
                look.title.setText(title);
                look.title.setTextFormat(Qt::PlainText);
                look.title.setTextWidth(look.textWidth);
                look.title.prepare(QTransform(), titleFont);
                // The text may wrap to more lines than the tile allows. The height stops at the
                // allowed ones, and paintTiles() clips to it: with a spacing of 14 and 2 lines, a
                // text 42 high counts as 28.
                look.titleHeight = std::min(look.title.size().height(), titleMetrics.lineSpacing() * look.lines);
            }
            if (look.text == TileText::titleAndSize) {
                const QString size = QString::fromStdString(formatStorageBytes(tile.item.bytes));
                // The tile's width does not matter here, since the size is given no text width and
                // so never wraps.
                if (old && old->text == TileText::titleAndSize && old->size.text() == size) {
                    look.size = old->size;
                } else {
                    look.size.setText(size);
                    look.size.setTextFormat(Qt::PlainText);
                    look.size.prepare(QTransform(), sizeFont);
                }
            }
        }
        looks_.push_back(std::move(look));
    }
}

void EverythingElseMap::paint(QPainter* painter) {
    // The painted item's texture: a partial update is the clip it sets.
    std::optional<QRegion> dirty;
    if (painter->hasClipping()) dirty = painter->clipRegion();
    paintTiles(painter, now(), dirty ? &*dirty : nullptr, true);
}

// Paints the tiles as they stand at the given time. A null region means the whole map. The two
// routes differ in the last argument: the texture needs the borders drawn in, while the software
// nodes have their own.
void EverythingElseMap::paintTiles(QPainter* painter, double time, const QRegion* dirty, bool withHighlight) {
    ++paintCount_;
    lastPainted_ = dirty ? *dirty : QRegion(boundingRect().toAlignedRect());
    const auto& shown = state_.shown();
    if (!shown) return;
    // Must come before the loop, which reads looks_ by the shown layout's index.
    buildLooks();
    const bool complete = isComplete();
    const auto highlighted = page_ ? page_->highlightedBucketValue() : std::nullopt;
    // These must be the fonts buildLooks() prepared the texts with; a static text drawn in another
    // font is laid out again.
    const QFont titleFont = mapFont("metadataEmphasis");
    const QFont sizeFont = mapFont("metadata", true);
    const QColor border = withHighlight ? mapPaletteColor(QStringLiteral("textPrimary")) : QColor();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // System Data lies below every other tile.
    for (const bool remainderPass : {true, false}) {
        for (size_t index = 0; index < shown->tiles.size(); ++index) {
            const auto& look = looks_[index];
            // The first pass takes just the remainder and the second all the rest, so each tile is
            // drawn at most once.
            if ((look.id == mapSystemDataID) != remainderPass) continue;
            const auto drawn = state_.drawnRect(look.id, time);
            if (!drawn || drawn->width <= 0 || drawn->height <= 0) continue;
            const QRectF rect = mapQRect(*drawn);
            // A partial repaint draws only the tiles it meets.
            if (dirty && !dirty->intersects(rect.toAlignedRect())) continue;
            // Until the measurement is complete the remainder is a plain translucent tile, with no
            // text, border or dimming. Afterwards it is drawn like the other tiles.
            if (look.isPending && !complete) {
                painter->setOpacity(1);
                painter->setBrush(pendingRemainderFill_);
                painter->drawRoundedRect(rect, mapCornerRadius, mapCornerRadius);
                continue;
            }
            painter->setOpacity(highlighted && look.bucket != *highlighted ? mapDimmedOpacity : 1);
            painter->setBrush(look.fill);
            painter->drawRoundedRect(rect, mapCornerRadius, mapCornerRadius);
            if (look.text != TileText::none) {
                const bool showsSize = look.text == TileText::titleAndSize;
                // Tiles with room for the title alone get a tighter margin at the top.
                const double inset = showsSize ? 6 : 2;
                // The text starts past the rounded corners, so a rectangle
                // clips it as the tile's outline would.
                const double textLeft = rect.x() + 6;
                // Taken from the rectangle as drawn, so the clip follows a tile that is still
                // settling while its title keeps the wrapping of the final width.
                const double textWidth = std::max(0.0, rect.width() - 12);
                painter->save();
                painter->setPen(look.textColor);
                painter->setFont(titleFont);
                painter->setClipRect(QRectF(textLeft, rect.y() + inset, textWidth, look.titleHeight),
                                     Qt::IntersectClip);
                painter->drawStaticText(QPointF(textLeft, rect.y() + inset), look.title);
                painter->restore();
                if (showsSize) {
                    painter->save();
                    painter->setPen(look.textColor);
                    painter->setFont(sizeFont);
                    // Multiplied, so that a size on a dimmed tile is dimmed too: 0.3 becomes
                    // 0.225.
                    painter->setOpacity(painter->opacity() * 0.75);
                    painter->setClipRect(rect, Qt::IntersectClip);
                    painter->drawStaticText(QPointF(textLeft, rect.y() + inset + look.titleHeight + 2), look.size);
                    painter->restore();
                }
            }
            if (withHighlight && state_.isHighlighted(look.id)) {
                mapDrawHighlight(painter, rect, border);
                // The border leaves its pen set, and the next tile would be outlined with it.
                painter->setPen(Qt::NoPen);
            }
        }
    }
    painter->setOpacity(1);
    // Said once the frame that holds the tiles is done (painting may run
    // on the render thread).
    if (!isDrawnQueued_ && !shown->tiles.empty()) {
        isDrawnQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                isDrawn_ = true;
                emit isDrawnChanged();
            },
            Qt::QueuedConnection);
    }
    // Sent after each paint that had a layout to show; the return further up, without one, skips
    // it.
    emit painted();
}

}  // namespace vantorel::everythingElse
