/*
 * Works out the radar's geometry and beam in free functions and paints them in a QML item. The two
 * motion setters and the item's changes of scene or visibility lead to `updateAnimation`, which
 * runs the frame timer only while the beam turns on screen. Each tick just asks for a repaint, and
 * `paint` reads the angle anew from the clock, so late or dropped frames don't slow the beam. The
 * blips are not painted here: QML gets them as a list derived from the item's size, symbols and
 * app paths.
 */
#include "ScanRadar.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantorel::kit {

namespace {

QColor scanRadarTint(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A circle of diameter `diameter` about `centre`, its 1-point line inside
// the outline.
void strokeScanRadarRing(QPainter& painter, QPointF centre, double diameter, const QColor& color) {
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half its width comes off: a diameter of 100 gives a radius of
    // 49.5, and the line ends at 50.
    const double radius = diameter / 2 - 0.5;
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

RadarSquare radarSquare(double width, double height) {
    // A negative size counts as 0. For 300 by 200 the side is 200, x is 50 and y is 0.
    const double side = std::max(0.0, std::min(width, height));
    return {side, (width - side) / 2, (height - side) / 2};
}

std::vector<RadarBlip> radarBlips(int symbolCount, int iconCount, double side) {
    std::vector<RadarBlip> blips;
    const double radius = 0.31 * side;
    for (int index = 0; index < symbolCount; ++index) {
        // The quarter turn taken off puts the first blip on top: of four, index 0 sits at -90
        // degrees and index 1 at 0, on the right. Without symbols the loop never runs, so nothing
        // is divided by zero.
        const double angle = 2 * std::numbers::pi * index / symbolCount - std::numbers::pi / 2;
        RadarBlip blip;
        blip.offset = {radius * std::cos(angle), radius * std::sin(angle)};
        blip.side = 0.19 * side;
        blip.symbol = index;
        // Icons beyond the number of symbols get no blip of their own.
        if (index < iconCount) blip.icon = index;
        blips.push_back(blip);
    }
    return blips;
}

double beamAngle(double seconds, bool isScanning, bool reduceMotion) {
    if (!isScanning || reduceMotion) return beamRestAngle;
    // Only the part within the current turn counts: 3.5 s leaves 0.7 s, a quarter of 2.8, which
    // gives 90 degrees.
    return std::fmod(seconds, beamTurnSeconds) / beamTurnSeconds * 360;
}

std::vector<std::pair<double, double>> beamConicalStops() {
    // Clockwise: clear to 0.72, faint at 0.82, bright at 0.995, full at 1.
    const std::pair<double, double> clockwise[] = {{0, 0}, {0.72, 0}, {0.82, 0.08}, {0.995, 0.68}, {1, 1}};
    std::vector<std::pair<double, double>> stops;
    // Mirroring reverses the order, hence the sort below: the full edge moves from 1 to 0, 0.995
    // becomes 0.005, and the clear part runs from 0.28 to 1.
    for (const auto& [position, opacity] : clockwise) stops.emplace_back(1 - position, opacity);
    std::ranges::sort(stops);
    return stops;
}

ScanRadarDiskItem::ScanRadarDiskItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    frames_.setInterval(radarFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] {
        update();
        emit angleChanged();
    });
    clock_.start();
}

void ScanRadarDiskItem::setIsScanning(bool scanning) {
    if (isScanning_ == scanning) return;
    // Read before the flag changes, to compare afterwards: with reduced motion, a starting scan
    // leaves `animating` false and no signal is due.
    const bool turned = animating();
    isScanning_ = scanning;
    emit isScanningChanged();
    if (turned != animating()) emit animatingChanged();
    updateAnimation();
}

void ScanRadarDiskItem::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    const bool turned = animating();
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
    if (turned != animating()) emit animatingChanged();
    updateAnimation();
}

void ScanRadarDiskItem::setSweepColor(const QColor& color) {
    if (sweepColor_ == color) return;
    sweepColor_ = color;
    emit sweepColorChanged();
    update();
}

void ScanRadarDiskItem::setSymbols(const QStringList& symbols) {
    if (symbols_ == symbols) return;
    symbols_ = symbols;
    emit symbolsChanged();
    // The painted layers don't depend on the symbols, so no repaint is asked for.
    emit blipsChanged();
}

void ScanRadarDiskItem::setAppPaths(const QStringList& paths) {
    if (appPaths_ == paths) return;
    appPaths_ = paths;
    emit appPathsChanged();
    emit blipsChanged();
}

QVariantList ScanRadarDiskItem::blips() const {
    const auto square = radarSquare(width(), height());
    QVariantList list;
    for (const auto& blip :
         radarBlips(static_cast<int>(symbols_.size()), static_cast<int>(appPaths_.size()), square.side)) {
        const auto centre = square.centre() + blip.offset;
        list << QVariantMap{{QStringLiteral("x"), centre.x() - blip.side / 2},
                            {QStringLiteral("y"), centre.y() - blip.side / 2},
                            {QStringLiteral("side"), blip.side},
                            {QStringLiteral("symbol"), symbols_.value(blip.symbol)},
                            {QStringLiteral("icon"), blip.icon ? appPaths_.value(*blip.icon) : QString()}};
    }
    return list;
}

double ScanRadarDiskItem::angle() const {
    // The clock runs from construction and is not restarted, so a new scan's beam begins wherever
    // the clock stands, not at the resting angle.
    return beamAngle(static_cast<double>(clock_.elapsed()) / 1000.0, isScanning_, reduceMotion_);
}

void ScanRadarDiskItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the blips, since their coordinates are relative to the item.
    if (newGeometry.size() != oldGeometry.size()) emit blipsChanged();
}

void ScanRadarDiskItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // The new window is null when the item leaves its scene; the follower then just drops the
    // former one.
    if (change == ItemSceneChange) windowVisibility_.follow(value.window, this, [this] { updateAnimation(); });
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateAnimation();
}

void ScanRadarDiskItem::updateAnimation() {
    // A hidden radar (the Overview keeps one while no scan runs) costs no
    // frames.
    const bool redraws = animating() && kit::isOnScreen(*this);
    // Acts only when the state flips, so a running timer is not restarted and no needless signals
    // go out.
    if (redraws != frames_.isActive()) {
        if (redraws)
            frames_.start();
        else
            frames_.stop();
        emit redrawingChanged();
        // After a stop no tick announces the angle, which may just have gone back to rest.
        emit angleChanged();
    }
    // Needed even when the timer stops: the beam must be painted once more at its resting angle.
    update();
}

void ScanRadarDiskItem::paint(QPainter* painter) {
    const auto square = radarSquare(width(), height());
    if (square.side <= 0) return;
    const double side = square.side;
    const QPointF centre = square.centre();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // The disk: a deep red fading to near black at the edge.
    QRadialGradient disk(centre, side / 2);
    disk.setColorAt(0, QColor::fromRgbF(0.68f, 0.12f, 0.21f));
    disk.setColorAt(1, QColor::fromRgbF(0.28f, 0.025f, 0.075f));
    painter->setBrush(disk);
    painter->drawEllipse(centre, side / 2, side / 2);

    for (const double fraction : {0.32, 0.61, 0.9})
        strokeScanRadarRing(*painter, centre, fraction * side, scanRadarTint(Qt::white, 0.2));

    // The beam, clipped to the disk.
    QConicalGradient beam(centre, -angle());
    for (const auto& [position, opacity] : beamConicalStops())
        beam.setColorAt(position, scanRadarTint(sweepColor_, opacity));
    // Saved so that the clip holds for the beam alone and is gone before the dot and the rim.
    painter->save();
    QPainterPath clip;
    clip.addEllipse(centre, side / 2, side / 2);
    painter->setClipPath(clip);
    painter->setPen(Qt::NoPen);
    painter->setBrush(beam);
    painter->drawEllipse(centre, side / 2, side / 2);
    painter->restore();

    painter->setPen(Qt::NoPen);
    painter->setBrush(sweepColor_);
    painter->drawEllipse(centre, 3.0, 3.0);

    // Comes last so that the rim lies over the beam.
    strokeScanRadarRing(*painter, centre, side, scanRadarTint(Qt::white, 0.3));
}

}  // namespace vantorel::kit
