/*
 * Paints the area between a square corner and the quarter circle inside it, using a brush that
 * continues the backdrop's own fill. The brush is worked out again after each animation step of
 * the window and kept in painted_; a repaint is requested only when it differs. Painting itself
 * just reads the radius and that stored brush.
 */
#include "Views/Overview/OverviewCardCorner.h"

#include <QJSValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlListReference>
#include <QQuickWindow>

namespace vantorel::overview {

OverviewCardCorner::OverviewCardCorner(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void OverviewCardCorner::setRadius(double radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void OverviewCardCorner::setBackdrop(QQuickItem* backdrop) {
    if (backdrop_ == backdrop) return;
    backdrop_ = backdrop;
    emit backdropChanged();
    followBackdrop();
}

QBrush OverviewCardCorner::backdropBrush() const {
    if (!backdrop_) return window() ? QBrush(window()->color()) : QBrush();
    // A Rectangle's gradient: its stops, along its height unless horizontal.
    auto* gradient = backdrop_->property("gradient").value<QJSValue>().toQObject();
    const QQmlListReference stops(gradient, "stops");
    if (gradient && stops.isValid() && stops.count() > 0) {
        const bool horizontal = gradient->property("orientation").toInt() == Qt::Horizontal;
        const QPointF end = horizontal ? QPointF(backdrop_->width(), 0) : QPointF(0, backdrop_->height());
        // Both ends are mapped into this item, so the gradient runs on unbroken: with an unrotated
        // corner 100 below the top of a backdrop 400 high, it spans y from -100 to 300.
        QLinearGradient paint(backdrop_->mapToItem(this, QPointF(0, 0)), backdrop_->mapToItem(this, end));
        for (qsizetype index = 0; index < stops.count(); ++index) {
            const QObject* stop = stops.at(index);
            paint.setColorAt(stop->property("position").toReal(), stop->property("color").value<QColor>());
        }
        return QBrush(paint);
    }
    return QBrush(backdrop_->property("color").value<QColor>());
}

void OverviewCardCorner::paint(QPainter* painter) {
    if (radius_ <= 0) return;
    QPainterPath corner;
    corner.addRect(QRectF(0, 0, radius_, radius_));
    QPainterPath inside;
    // The circle centred on (radius, radius) touches the top and left edges, so subtracting it
    // leaves only the sliver at the origin.
    inside.addEllipse(QPointF(radius_, radius_), radius_, radius_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(corner.subtracted(inside), painted_);
}

void OverviewCardCorner::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    // The old window's connection goes first, so an item moved to another window follows just the
    // new one, and one taken out of its window follows none.
    disconnect(frames_);
    // Every frame may have scrolled the card over its backdrop or changed
    // the backdrop's colours; a frame that changed neither costs a compare.
    if (value.window)
        frames_ = connect(value.window, &QQuickWindow::afterAnimating, this, &OverviewCardCorner::followBackdrop);
    followBackdrop();
}

void OverviewCardCorner::followBackdrop() {
    const QBrush now = backdropBrush();
    // This runs on every frame, so an equal brush must end here or the item would repaint
    // constantly.
    if (now == painted_) return;
    painted_ = now;
    update();
}

}  // namespace vantorel::overview
