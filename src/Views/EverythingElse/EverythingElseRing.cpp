/*
 * Draws a circular progress arc that glides toward reported figures instead of jumping to them.
 * The setters meet in `figuresDidChange`, which carries the motion on from the clock's present and
 * starts the frame timer. Its ticks ask for repaints until `isAtRest` holds, and `paint` works out
 * the arc for the moment it runs. Under reduced motion the timer stays off and the clamped
 * fraction is drawn directly.
 */
#include "Views/EverythingElse/EverythingElseRing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Theme/Appearance.h"
#include "Theme/Palette.h"

namespace vantorel::everythingElse {

namespace {

// 1000 / 34 is about 29.4 ticks a second; 33 would already pass 30.
constexpr int ringFrameMs = 34;
constexpr double ringLineWidth = 3;

QColor ringTextPrimary(double alpha) {
    const auto scheme = theme::Appearance::shared().isDark() ? theme::ColorScheme::dark : theme::ColorScheme::light;
    QColor color = theme::resolve(*theme::paletteColor("textPrimary"), scheme);
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

EverythingElseRing::EverythingElseRing(QQuickItem* parent) : QQuickPaintedItem(parent) {
    elapsed_.start();
    clock_ = [this] { return double(elapsed_.nsecsElapsed()) / 1e9; };
    setImplicitSize(24, 24);
    setAntialiasing(true);
    frames_.setInterval(ringFrameMs);
    // The arc's rest is judged here, on the item's own thread: painting may
    // run on the render thread, which must never touch the timer.
    connect(&frames_, &QTimer::timeout, this, [this] {
        update();
        if (isAtRest()) frames_.stop();
    });
    connect(&theme::Appearance::shared(), &theme::Appearance::reduceMotionChanged, this,
            &EverythingElseRing::figuresDidChange);
    // Comes last because it reads `clock_` and may start `frames_`, so both must be set up by now.
    figuresDidChange();
}

void EverythingElseRing::setFraction(double fraction) {
    if (fraction_ == fraction) return;
    fraction_ = fraction;
    figuresDidChange();
}

void EverythingElseRing::setCeiling(double ceiling) {
    if (ceiling_ == ceiling) return;
    ceiling_ = ceiling;
    figuresDidChange();
}

void EverythingElseRing::figuresDidChange() {
    const double now = clock_();
    if (!started_) {
        motion_ = RingMotion::start(fraction_, ceiling_, now);
        started_ = true;
    } else {
        motion_ = motion_.continuing(fraction_, ceiling_, now);
    }
    // Follows the reported fraction, not the arc, so the tick can appear while the arc is still
    // catching up.
    tickDrawn_ = fraction_ >= 1;
    const bool reduced = theme::Appearance::shared().reduceMotion();
    if (reduced)
        frames_.stop();
    else if (!frames_.isActive())
        frames_.start();
    emit figuresChanged();
    update();
}

double EverythingElseRing::shownValue() const {
    if (theme::Appearance::shared().reduceMotion()) return std::clamp(fraction_, 0.0, 1.0);
    return std::clamp(motion_.value(clock_()), 0.0, 1.0);
}

void EverythingElseRing::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const double scale = std::min(width(), height()) / 24;
    painter->scale(scale, scale);
    // Inset by half the pen, so the stroke's outer edge stays inside the 24-unit square.
    const QRectF circle(ringLineWidth / 2, ringLineWidth / 2, 24 - ringLineWidth, 24 - ringLineWidth);
    painter->setPen(QPen(ringTextPrimary(0.14), ringLineWidth));
    painter->drawEllipse(circle);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive: 0.25 spans
    // -1440, a quarter turn clockwise.
    const double value = shownValue();
    QPen arc(ringTextPrimary(1), ringLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(arc);
    // From twelve o'clock, clockwise.
    if (value > 0) painter->drawArc(circle, 90 * 16, -int(value * 360 * 16));
    if (tickDrawn_) {
        QPainterPath tick;
        tick.moveTo(7.5, 12.5);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(16.5, 9.0);
        painter->drawPath(tick);
    }
}

// The goal is capped at 1 because `shownValue` is; a higher goal would otherwise never count as
// reached and the timer would keep running.
bool EverythingElseRing::isAtRest() const {
    return std::abs(shownValue() - std::min(1.0, motion_.goal)) < 1e-3;
}

}  // namespace vantorel::everythingElse
