#include "ProtectionDecorations.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ProtectionGeometry.h"

namespace vantorel::protection {

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A circle of diameter `diameter` about `centre`, its 1-point line inside
// the outline.
void strokeRadarRing(QPainter& painter, QPointF centre, double diameter, const QColor& color) {
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = diameter / 2 - 0.5;
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

ScanRadarItem::ScanRadarItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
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

void ScanRadarItem::setIsScanning(bool scanning) {
    if (isScanning_ == scanning) return;
    isScanning_ = scanning;
    emit isScanningChanged();
    updateAnimation();
}

void ScanRadarItem::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
    updateAnimation();
}

void ScanRadarItem::setSweepColor(const QColor& color) {
    if (sweepColor_ == color) return;
    sweepColor_ = color;
    emit sweepColorChanged();
    update();
}

void ScanRadarItem::setSymbols(const QStringList& symbols) {
    if (symbols_ == symbols) return;
    symbols_ = symbols;
    emit symbolsChanged();
    emit blipsChanged();
}

void ScanRadarItem::setAppPaths(const QStringList& paths) {
    if (appPaths_ == paths) return;
    appPaths_ = paths;
    emit appPathsChanged();
    emit blipsChanged();
}

QVariantList ScanRadarItem::blips() const {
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

double ScanRadarItem::angle() const {
    return beamAngle(static_cast<double>(clock_.elapsed()) / 1000.0, isScanning_, reduceMotion_);
}

void ScanRadarItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) emit blipsChanged();
}

void ScanRadarItem::updateAnimation() {
    const bool turns = isScanning_ && !reduceMotion_;
    if (turns == frames_.isActive()) {
        update();
        return;
    }
    if (turns)
        frames_.start();
    else
        frames_.stop();
    emit animatingChanged();
    emit angleChanged();
    update();
}

void ScanRadarItem::paint(QPainter* painter) {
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
        strokeRadarRing(*painter, centre, fraction * side, withAlpha(Qt::white, 0.2));

    // The beam, clipped to the disk.
    QConicalGradient beam(centre, -angle());
    for (const auto& [position, opacity] : beamConicalStops())
        beam.setColorAt(position, withAlpha(sweepColor_, opacity));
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

    strokeRadarRing(*painter, centre, side, withAlpha(Qt::white, 0.3));
}

ProtectionBackgroundItem::ProtectionBackgroundItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    frames_.setInterval(backgroundFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
    clock_.start();
}

int ProtectionBackgroundItem::frameInterval() const {
    return backgroundFrameMs;
}

void ProtectionBackgroundItem::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
    updateAnimation();
}

void ProtectionBackgroundItem::setIsDark(bool dark) {
    if (isDark_ == dark) return;
    isDark_ = dark;
    emit isDarkChanged();
    update();
}

void ProtectionBackgroundItem::setSurface(const QColor& color) {
    if (surface_ == color) return;
    surface_ = color;
    emit surfaceChanged();
    update();
}

void ProtectionBackgroundItem::setPink(const QColor& color) {
    if (pink_ == color) return;
    pink_ = color;
    emit pinkChanged();
    update();
}

void ProtectionBackgroundItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateAnimation();
}

void ProtectionBackgroundItem::updateAnimation() {
    const bool moves = !reduceMotion_ && isVisible() && window();
    if (moves != frames_.isActive()) {
        if (moves)
            frames_.start();
        else
            frames_.stop();
        emit animatingChanged();
    }
    update();
}

void ProtectionBackgroundItem::paint(QPainter* painter) {
    ++paintCount_;
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(QRectF(0, 0, w, h), surface_);
    if (const auto wash = pinkWash(isDark_)) {
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, withAlpha(pink_, wash->first));
        gradient.setColorAt(1, withAlpha(pink_, wash->second));
        painter->fillRect(QRectF(0, 0, w, h), gradient);
    }
    const auto shape = crawler(static_cast<double>(clock_.elapsed()) / 1000.0, w, h, reduceMotion_);
    const QColor ink = withAlpha(pink_, 0.4);
    QPainterPath legs;
    for (const auto& leg : shape.legs) {
        legs.moveTo(leg[0]);
        for (std::size_t at = 1; at < leg.size(); ++at) legs.lineTo(leg[at]);
    }
    QPen pen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(legs);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawEllipse(shape.body);
    painter->drawEllipse(shape.head);
    emit painted();
}

}  // namespace vantorel::protection
