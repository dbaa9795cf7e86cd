#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QQuickPaintedItem>
#include <QStaticText>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>

#include "Views/EverythingElse/EverythingElseMapState.h"
#include "Views/EverythingElse/EverythingElsePageModel.h"
#include "Views/EverythingElse/EverythingElseTileModel.h"

namespace vantorel::everythingElse {

// One entry of a tile's context menu.
struct TileMenuEntry {
    enum class Kind { showInFinder, copyPath, advice, divider, exclude };
    Kind kind = Kind::divider;
    QString title;
    bool operator==(const TileMenuEntry&) const = default;
};

// Folder tiles only: reveal, copy, the advice's action when it has one,
// then the exclusion behind a divider.
std::vector<TileMenuEntry> tileMenu(const EverythingElseItem& item,
                                    const std::optional<EverythingElseFolderHint>& hint);

// The map of the Everything-else page, every tile drawn in one paint: the
// fills by bucket and shade, the dimming, the remainder, the highlight
// border and the labels, laid out once per layout. The layout is computed
// only when the breakdown (the store's shared value) or the size changes,
// so progress never lays the map out again. Pointer, panel and menu reach
// it from the undrawn items over the tiles.
class EverythingElseMap : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::everythingElse::EverythingElsePageModel* page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(vantorel::everythingElse::EverythingElseTileModel* tiles READ tiles CONSTANT)
    // Each group of properties has its own signal, so the pointer moving
    // over the map re-evaluates the hover label's bindings only.
    Q_PROPERTY(bool isUnderGlass READ isUnderGlass NOTIFY glassChanged)
    Q_PROPERTY(bool showsPrompt READ showsPrompt NOTIFY glassChanged)
    Q_PROPERTY(QRectF promptRect READ promptRect NOTIFY glassChanged)
    Q_PROPERTY(bool showsHoverLabel READ showsHoverLabel NOTIFY hoverChanged)
    // The pointer is over a tile that opens a panel.
    Q_PROPERTY(bool hoverOpensPanel READ hoverOpensPanel NOTIFY hoverChanged)
    Q_PROPERTY(QString hoverTitle READ hoverTitle NOTIFY hoverChanged)
    Q_PROPERTY(QString hoverSize READ hoverSize NOTIFY hoverChanged)
    Q_PROPERTY(QPointF hoverLabelCentre READ hoverLabelCentre NOTIFY hoverChanged)
    Q_PROPERTY(QSizeF hoverLabelSize READ hoverLabelSize WRITE setHoverLabelSize NOTIFY hoverChanged)
    Q_PROPERTY(QString openedID READ openedID NOTIFY openedChanged)
    Q_PROPERTY(QRectF openedRect READ openedRect NOTIFY openedChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
    // A frame holding tiles has been drawn: what only a pointer or a key
    // shows is made after it, never before the first frame.
    Q_PROPERTY(bool isDrawn READ isDrawn NOTIFY isDrawnChanged)

public:
    explicit EverythingElseMap(QQuickItem* parent = nullptr);

    EverythingElsePageModel* page() const { return page_; }
    void setPage(EverythingElsePageModel* page);
    EverythingElseTileModel* tiles() { return &tiles_; }
    const EverythingElseMapState& state() const { return state_; }

    bool isUnderGlass() const { return state_.isUnderGlass(); }
    bool showsPrompt() const;
    QRectF promptRect() const;
    bool showsHoverLabel() const;
    bool hoverOpensPanel() const;
    QString hoverTitle() const;
    QString hoverSize() const;
    QPointF hoverLabelCentre() const;
    QSizeF hoverLabelSize() const { return labelSize_; }
    void setHoverLabelSize(QSizeF size);
    QString openedID() const;
    QRectF openedRect() const;
    int paintCount() const { return paintCount_; }
    bool isDrawn() const { return isDrawn_; }
    int layoutCount() const { return layoutCount_; }
    // The item of a tile as the map shows it: a roll-up holds the folders
    // folded into it for want of room, not only those below the floor.
    std::optional<EverythingElseItem> tileItem(const QString& id) const { return item(id); }

    Q_INVOKABLE void hoverAt(double x, double y);
    Q_INVOKABLE void hoverExit();
    Q_INVOKABLE void openTile(const QString& id);
    Q_INVOKABLE void setTileOpen(const QString& id, bool isOpen);
    // {title, kind ("action" or "divider")} of the tile's menu.
    Q_INVOKABLE QVariantList menuEntries(const QString& id) const;
    Q_INVOKABLE void triggerMenuEntry(const QString& id, int index);
    // Where the panel of a tile at `tile` (the map's coordinates) stands,
    // in the map's coordinates, inside a window of this size:
    // {x, y, isAbove}.
    Q_INVOKABLE QVariantMap panelPlacement(const QRectF& tile, double panelWidth, double panelHeight,
                                           double windowWidth, double windowHeight) const;
    // The row in `tiles` that an arrow key, Home or End moves the keyboard
    // focus to from tile `id`; -1 for none or another key.
    Q_INVOKABLE int focusTarget(const QString& id, int key) const;
    Q_INVOKABLE int tileIndex(const QString& id) const;
    // The row in `tiles` of the tile at the point (the map's coordinates)
    // when it opens a panel; -1 otherwise.
    Q_INVOKABLE int panelTileIndexAt(double x, double y) const;
    Q_INVOKABLE QString tileIDAt(int index) const;
    Q_INVOKABLE bool tileHasMenuAt(int index) const;
    // Draws a line in each text style the map, its glass and its panel
    // use, out of sight: their fonts are loaded, shaped and their glyphs
    // cached for the process, so a first show does not pay for it.
    Q_INVOKABLE static void prepareTextStyles();

    // The clock the settle and the lift run on, in seconds; tests drive it.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    // Runs what has come due on the clock now.
    void advance();

    void paint(QPainter* painter) override;
    // Draws the tiles as they stand at `time` on the clock: only those that
    // meet `dirty` (the map's coordinates) when it is given, and the
    // borders of the hovered and open tiles when asked (the software scene
    // graph draws those in nodes of their own).
    void paintTiles(QPainter* painter, double time, const QRegion* dirty, bool withHighlight);
    // The time the frame being drawn shows.
    double frameTime() const { return frameTime_; }
    // What the last paint drew, in the map's coordinates.
    const QRegion& lastPainted() const { return lastPainted_; }

signals:
    void pageChanged();
    void glassChanged();
    void hoverChanged();
    void openedChanged();
    // The tiles shown are another layout's.
    void tilesChanged();
    void painted();
    void isDrawnChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // With the software scene graph on this thread, the tiles are painted
    // straight into the window's surface; otherwise through the painted
    // item's own texture.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void pageDidChange();
    void relayout();
    void publish();
    void updateTicking();
    bool isComplete() const;
    const EverythingElseMapLayout::Tile* shownTile(const std::string& id) const;
    std::optional<EverythingElseItem> item(const QString& id) const;
    double now() const { return clock_(); }
    // The tiles' contents changed: the whole map is drawn again.
    void redrawTiles();
    // Only the tile's border changed.
    void redrawTile(const std::optional<std::string>& id);
    void buildLooks();

    // What a tile of the shown layout looks like, made once per layout:
    // its fill, its label's colour and its texts laid out.
    struct TileLook {
        std::string id;
        EverythingElseBucket bucket{};
        // System Data, drawn as a faint remainder until the breakdown is whole.
        bool isPending = false;
        QColor fill;
        QColor textColor;
        TileText text = TileText::none;
        QStaticText title;
        QStaticText size;
        double titleHeight = 0;
        // How the title was laid out: its room and lines, and whether it
        // fits on one line (then the room does not change it).
        double textWidth = 0;
        int lines = 1;
        bool fitsOneLine = false;
    };

    QPointer<EverythingElsePageModel> page_;
    EverythingElseTileModel tiles_;
    EverythingElseMapState state_;
    std::shared_ptr<const EverythingElseBreakdown> breakdown_;
    std::optional<EverythingElsePhase> phase_;
    std::optional<EverythingElseMapLayout> fresh_;
    std::vector<TileLook> looks_;  // in the shown layout's order
    std::optional<EverythingElseMapLayout> looksFor_;
    bool looksDark_ = false;
    QColor pendingRemainderFill_;
    bool tilesDirty_ = true;
    double frameTime_ = 0;
    QRegion lastPainted_;
    QSizeF labelSize_;
    QElapsedTimer elapsed_;
    std::function<double()> clock_;
    QTimer ticker_;
    int paintCount_ = 0;
    int layoutCount_ = 0;
    bool isDrawn_ = false;
    bool isDrawnQueued_ = false;
};

}  // namespace vantorel::everythingElse
