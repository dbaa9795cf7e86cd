/*
 * Paints the protection page's background and decides when it redraws by itself. While the item
 * may move, a timer asks for an update on each tick, and the paint call turns the clock's elapsed
 * time into the crawler's pose, so no pose is kept between frames. Changes of reduce motion, scene
 * and visibility meet in one function that starts or stops the timer, while a new colour or
 * appearance just asks for one repaint.
 */
#include "ProtectionDecorations.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ProtectionGeometry.h"

namespace vantorel::protection {

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

ProtectionBackgroundItem::ProtectionBackgroundItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // The interval works out as 1000 / 24 + 1 = 42 ms, about 23.8 frames a second; without the
    // added 1 the whole-number division would give 41 ms and pass 24.
    frames_.setInterval(backgroundFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
    // Started once and not paused with the timer, so after a pause the crawler appears where it
    // would have been by then.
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
    // The follower must move to the new window, because visibility can also change without any
    // change to this item.
    if (change == ItemSceneChange) windowVisibility_.follow(value.window, this, [this] { updateAnimation(); });
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateAnimation();
}

void ProtectionBackgroundItem::updateAnimation() {
    const bool moves = !reduceMotion_ && kit::isOnScreen(*this);
    // Acts only on a real switch, so animatingChanged is not sent for nothing and a running timer
    // does not begin its interval again.
    if (moves != frames_.isActive()) {
        if (moves)
            frames_.start();
        else
            frames_.stop();
        emit animatingChanged();
    }
    // Needed also when the timer has just stopped: this last repaint puts the crawler in its
    // resting place under reduce motion.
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
    // The legs share one path, so they are stroked in one go with the translucent ink. Body and
    // head are filled separately, so where they overlap the tint is stronger: 0.4 + 0.6 * 0.4 =
    // 0.64.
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
