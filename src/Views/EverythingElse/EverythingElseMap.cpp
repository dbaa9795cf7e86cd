#include "Views/EverythingElse/EverythingElseMap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QThread>
#include <QVariantMap>
#include <algorithm>

#include "Theme/Appearance.h"
#include "Theme/Palette.h"
#include "Theme/Typography.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElsePanelPlacement.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

namespace {

constexpr double mapCornerRadius = 6;
constexpr double mapDimmedOpacity = 0.3;
constexpr double mapShadeStep = 0.05;
constexpr double mapRemainderOpacity = 0.14;
constexpr double mapBorderWidth = 2;
constexpr double mapPromptWidth = 220;
constexpr double mapPromptHeight = 120;
constexpr int mapTickMs = 16;
constexpr const char* mapSystemDataID = "system.systemData";

QColor mapPaletteColor(const QString& name, double alpha = 1) {
    const auto scheme = theme::Appearance::shared().isDark() ? theme::ColorScheme::dark : theme::ColorScheme::light;
    // Bucket fills and their labels are chart colours; the rest plain ones.
    auto found = theme::chartColor(name.toStdString());
    if (!found) found = theme::paletteColor(name.toStdString());
    QColor color = found ? theme::resolve(*found, scheme) : QColor(Qt::gray);
    color.setAlphaF(float(alpha));
    return color;
}

QRectF mapQRect(const TreemapRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

QFont mapFont(std::string_view name, bool numbers = false) {
    auto style = theme::textStyle(name).value_or(theme::TextStyle{});
    return theme::font(numbers ? style.numbers() : style);
}

// The map painted by the software scene graph's own painter, into the
// window's surface: no texture of the map's size to fill, copy and blit on
// the first frame. The node repaints the whole map when it is marked dirty.
class MapSoftwareNode final : public QSGRenderNode {
public:
    explicit MapSoftwareNode(EverythingElseMap* map) : map_(map) {}

    void sync(QSizeF size, QColor fill) {
        rect_ = QRectF(QPointF(), size);
        fill_ = fill;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        auto* window = map_->window();
        if (!window) return;
        auto* painter = static_cast<QPainter*>(
            window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
        if (!painter) return;
        painter->save();
        // The clip is in the window's coordinates, set before the item's
        // transform.
        if (const QRegion* clip = state->clipRegion(); clip && !clip->isEmpty())
            painter->setClipRegion(*clip, Qt::IntersectClip);
        painter->setTransform(matrix()->toTransform(), true);
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter->setClipRect(rect_, Qt::IntersectClip);
        if (fill_.alpha() > 0) {
            painter->setCompositionMode(fill_.alpha() == 255 ? QPainter::CompositionMode_Source
                                                             : QPainter::CompositionMode_SourceOver);
            painter->fillRect(rect_, fill_);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        map_->paint(painter);
        painter->restore();
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override {
        return fill_.alpha() == 255 ? RenderingFlags(BoundedRectRendering | OpaqueRendering)
                                    : RenderingFlags(BoundedRectRendering);
    }
    QRectF rect() const override { return rect_; }

private:
    EverythingElseMap* map_;
    QRectF rect_;
    QColor fill_;
};

}  // namespace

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

EverythingElseMap::EverythingElseMap(QQuickItem* parent) : QQuickPaintedItem(parent), tiles_(this) {
    elapsed_.start();
    clock_ = [this] { return double(elapsed_.nsecsElapsed()) / 1e9; };
    state_.setReduceMotion(theme::Appearance::shared().reduceMotion());
    connect(&theme::Appearance::shared(), &theme::Appearance::reduceMotionChanged, this,
            [this] { state_.setReduceMotion(theme::Appearance::shared().reduceMotion()); });
    connect(&theme::Appearance::shared(), &theme::Appearance::isDarkChanged, this, [this] { update(); });
    ticker_.setInterval(mapTickMs);
    connect(&ticker_, &QTimer::timeout, this, &EverythingElseMap::advance);
    setAntialiasing(true);
    // Given an opaque backdrop (the card's colour), the drawing covers what
    // lies below it: the scene graph copies it without blending and paints
    // nothing beneath it.
    connect(this, &QQuickPaintedItem::fillColorChanged, this,
            [this] { setOpaquePainting(fillColor().alpha() == 255); });
}

void EverythingElseMap::setPage(EverythingElsePageModel* page) {
    if (page_ == page) return;
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    if (page_) {
        connect(page_, &EverythingElsePageModel::changed, this, &EverythingElseMap::pageDidChange);
        connect(page_, &EverythingElsePageModel::highlightedBucketChanged, this, [this] { update(); });
    }
    emit pageChanged();
    pageDidChange();
}

bool EverythingElseMap::isComplete() const {
    return breakdown_ && breakdown_->isComplete;
}

void EverythingElseMap::pageDidChange() {
    if (!page_) return;
    const auto breakdown = page_->breakdown();
    const auto phase = page_->phaseValue();
    const bool breakdownChanged = breakdown != breakdown_;
    releaseBreakdown(std::exchange(breakdown_, breakdown));
    if (!phase_) {
        if (width() <= 0 || height() <= 0) return;
        // A measured map appears once its breakdown lands, with its tiles
        // in place, never as a bare remainder that they then grow out of.
        if (!breakdown_ && page_->isPreparing() && !page_->isBusy()) return;
        phase_ = phase;
        fresh_ = EverythingElseMapLayout(breakdown_.get(), {width(), height()});
        ++layoutCount_;
        state_.appear(*fresh_, phase, now());
        tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
        emit tilesChanged();
        update();
        publish();
        return;
    }
    if (phase != *phase_) {
        phase_ = phase;
        state_.phaseDidChange(phase, now());
    }
    if (breakdownChanged) relayout();
    publish();
}

void EverythingElseMap::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    if (!phase_)
        pageDidChange();
    else
        relayout();
}

QSGNode* EverythingElseMap::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    // The software scene graph renders on this thread (the map is painted
    // while its state holds still) unless a threaded loop was asked for.
    const bool direct = window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software &&
                        QThread::currentThread() == thread();
    auto* softwareNode = dynamic_cast<MapSoftwareNode*>(oldNode);
    if (!direct) {
        if (softwareNode) {
            delete softwareNode;
            oldNode = nullptr;
        }
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    }
    if (width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    if (!softwareNode) {
        delete oldNode;
        softwareNode = new MapSoftwareNode(this);
    }
    softwareNode->sync(size(), fillColor());
    return softwareNode;
}

void EverythingElseMap::relayout() {
    if (!phase_ || width() <= 0 || height() <= 0) return;
    EverythingElseMapLayout fresh(breakdown_.get(), {width(), height()});
    if (fresh_ && fresh == *fresh_) return;
    fresh_ = std::move(fresh);
    ++layoutCount_;
    bool complete = false;
    auto storePhase = *phase_;
    if (page_ && page_->store()) {
        storePhase = page_->store()->everythingElsePhase();
        const auto& measurement = page_->store()->everythingElseMeasurement();
        complete = measurement && measurement->isComplete;
    }
    state_.layoutDidChange(*fresh_, storePhase, complete, now());
    if (state_.shown()) tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
    tiles_.mark(state_.hovered(), state_.opened());
    emit tilesChanged();
    update();
    publish();
}

void EverythingElseMap::publish() {
    updateTicking();
    emit glassChanged();
    emit hoverChanged();
    emit openedChanged();
}

void EverythingElseMap::updateTicking() {
    const bool due = state_.isSettling(now()) || state_.liftDueAt() || state_.heldBack();
    if (due && !ticker_.isActive())
        ticker_.start();
    else if (!due)
        ticker_.stop();
}

void EverythingElseMap::advance() {
    const bool wasSettling = state_.isSettling(now());
    const bool changed = state_.advance(now());
    if (changed && state_.shown()) {
        tiles_.apply(EverythingElseTileModel::rowsFor(*state_.shown(), isComplete()));
        tiles_.mark(state_.hovered(), state_.opened());
        emit tilesChanged();
    }
    if (wasSettling || changed) update();
    if (changed)
        publish();
    else
        updateTicking();
}

const EverythingElseMapLayout::Tile* EverythingElseMap::shownTile(const std::string& id) const {
    if (!state_.shown()) return nullptr;
    for (const auto& tile : state_.shown()->tiles)
        if (tile.id() == id) return &tile;
    return nullptr;
}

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

void EverythingElseMap::hoverAt(double x, double y) {
    const auto before = state_.hovered();
    if (state_.hover(MapPoint{x, y})) {
        tiles_.mark(state_.hovered(), state_.opened());
        for (const auto& id : {before, state_.hovered()})
            if (const auto* tile = id ? shownTile(*id) : nullptr) update(mapQRect(tile->rect).toAlignedRect());
    }
    emit hoverChanged();
}

void EverythingElseMap::hoverExit() {
    const auto before = state_.hovered();
    state_.hover(std::nullopt);
    tiles_.mark(state_.hovered(), state_.opened());
    if (const auto* tile = before ? shownTile(*before) : nullptr) update(mapQRect(tile->rect).toAlignedRect());
    advance();
    emit hoverChanged();
}

void EverythingElseMap::openTile(const QString& id) {
    if (!shownTile(id.toStdString())) return;
    setTileOpen(id, true);
}

void EverythingElseMap::setTileOpen(const QString& id, bool isOpen) {
    const auto before = state_.opened();
    state_.setOpen(id.toStdString(), isOpen);
    if (before == state_.opened()) return;
    tiles_.mark(state_.hovered(), state_.opened());
    for (const auto& changed : {before, state_.opened()})
        if (const auto* tile = changed ? shownTile(*changed) : nullptr) update(mapQRect(tile->rect).toAlignedRect());
    // A layout held back for the panel may come in now.
    advance();
    emit openedChanged();
    emit hoverChanged();
}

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
    const auto found = item(id);
    if (!found || !page_ || !page_->store()) return;
    const auto* folder = std::get_if<EverythingElseItem::Folder>(&found->kind);
    if (!folder) return;
    auto* store = page_->store();
    const auto hint = store->everythingElseFolderHint(folder->folder);
    const auto entries = tileMenu(*found, hint);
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

int EverythingElseMap::tileIndex(const QString& id) const {
    const auto& rows = tiles_.rows();
    const auto found = std::ranges::find_if(rows, [&](const TileRow& row) { return row.id == id; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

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

void EverythingElseMap::buildLabels() {
    if (labelsFor_ && state_.shown() && *labelsFor_ == *state_.shown()) return;
    labels_.clear();
    labelsFor_ = state_.shown();
    if (!state_.shown()) return;
    const QFont titleFont = mapFont("metadataEmphasis");
    const QFont sizeFont = mapFont("metadata", true);
    const QFontMetricsF titleMetrics(titleFont);
    for (const auto& tile : state_.shown()->tiles) {
        TileLabel label;
        label.text = EverythingElseMapState::textFor(tile.rect);
        if (label.text == TileText::none) continue;
        const double textWidth = std::max(0.0, tile.rect.width - 12);
        const int lines = EverythingElseMapState::titleLines(tile.rect);
        label.title.setText(EverythingElseStyle::title(tile.item));
        label.title.setTextFormat(Qt::PlainText);
        label.title.setTextWidth(textWidth);
        label.title.prepare(QTransform(), titleFont);
        label.titleHeight = std::min(label.title.size().height(), titleMetrics.lineSpacing() * lines);
        if (label.text == TileText::titleAndSize) {
            label.size.setText(QString::fromStdString(formatStorageBytes(tile.item.bytes)));
            label.size.setTextFormat(Qt::PlainText);
            label.size.prepare(QTransform(), sizeFont);
        }
        labels_.emplace(tile.id(), std::move(label));
    }
}

void EverythingElseMap::paint(QPainter* painter) {
    ++paintCount_;
    const auto& shown = state_.shown();
    if (!shown) return;
    buildLabels();
    const double t = now();
    const bool complete = isComplete();
    const auto highlighted = page_ ? page_->highlightedBucketValue() : std::nullopt;
    const QFont titleFont = mapFont("metadataEmphasis");
    const QFont sizeFont = mapFont("metadata", true);
    painter->setRenderHint(QPainter::Antialiasing);
    // A highlight repaints the changed tiles' rectangles only: tiles wholly
    // outside them are not drawn at all.
    const std::optional<QRectF> dirty =
        painter->hasClipping() ? std::optional(painter->clipBoundingRect()) : std::nullopt;
    // System Data lies below every other tile.
    for (const bool remainderPass : {true, false}) {
        for (const auto& tile : shown->tiles) {
            const auto id = tile.id();
            if ((id == mapSystemDataID) != remainderPass) continue;
            const auto drawn = state_.drawnRect(id, t);
            if (!drawn || drawn->width <= 0 || drawn->height <= 0) continue;
            const QRectF rect = mapQRect(*drawn);
            if (dirty && !dirty->intersects(rect)) continue;
            QPainterPath shape;
            shape.addRoundedRect(rect, mapCornerRadius, mapCornerRadius);
            if (tile.item.group == EverythingElseGroup::systemData && !complete) {
                painter->setOpacity(1);
                painter->fillPath(shape, mapPaletteColor(QStringLiteral("textSecondary"), mapRemainderOpacity));
                continue;
            }
            const auto bucket = EverythingElseGroups::bucket(tile.item.group);
            QColor fill = mapPaletteColor(EverythingElseStyle::colorName(bucket));
            fill = QColor::fromHsvF(fill.hsvHueF(), fill.hsvSaturationF(),
                                    std::max(0.0f, fill.valueF() - float(mapShadeStep * tile.shade)), 1.0f);
            painter->setOpacity(highlighted && bucket != *highlighted ? mapDimmedOpacity : 1);
            painter->fillPath(shape, fill);
            if (const auto label = labels_.find(id); label != labels_.end()) {
                const bool showsSize = label->second.text == TileText::titleAndSize;
                const double inset = showsSize ? 6 : 2;
                painter->save();
                painter->setClipPath(shape);
                const QColor textColor = mapPaletteColor(EverythingElseStyle::labelColorName(bucket));
                painter->setPen(textColor);
                painter->setFont(titleFont);
                painter->save();
                painter->setClipRect(
                    QRectF(rect.x() + 6, rect.y() + inset, std::max(0.0, rect.width() - 12), label->second.titleHeight),
                    Qt::IntersectClip);
                painter->drawStaticText(QPointF(rect.x() + 6, rect.y() + inset), label->second.title);
                painter->restore();
                if (showsSize) {
                    painter->setFont(sizeFont);
                    painter->setOpacity(painter->opacity() * 0.75);
                    painter->drawStaticText(QPointF(rect.x() + 6, rect.y() + inset + label->second.titleHeight + 2),
                                            label->second.size);
                }
                painter->restore();
            }
            if (state_.isHighlighted(id)) {
                QPainterPath border;
                const QRectF inner =
                    rect.adjusted(mapBorderWidth / 2, mapBorderWidth / 2, -mapBorderWidth / 2, -mapBorderWidth / 2);
                border.addRoundedRect(inner, mapCornerRadius - 1, mapCornerRadius - 1);
                painter->setOpacity(1);
                painter->strokePath(border, QPen(mapPaletteColor(QStringLiteral("textPrimary")), mapBorderWidth));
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
    emit painted();
}

}  // namespace vantorel::everythingElse
