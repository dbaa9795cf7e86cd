/*
 * Gives QML the theme's motion curves as plain numbers, maps, point lists and easing curves. Time,
 * phase or progress comes in as an argument and nothing is stored, so the caller drives the
 * animation and the same input can be asked again. The reduced-motion switch lives in the shared
 * Appearance object; this class reads it on demand and forwards its change signal.
 */
#include "Views/Kit/Motion.h"

#include <QRectF>
#include <QSizeF>

#include <cmath>

#include "Theme/Appearance.h"
#include "Theme/MotionCurves.h"

namespace vantorel::kit {

Motion::Motion(QObject* parent) : QObject(parent) {
    connect(&theme::Appearance::shared(), &theme::Appearance::reduceMotionChanged, this, &Motion::reducedChanged);
}

bool Motion::reduced() const {
    return theme::Appearance::shared().reduceMotion();
}

int Motion::springDuration(double response, double dampingFraction) const {
    // The theme works in seconds, QML durations in whole milliseconds: 0.4504 s becomes 450.
    return int(std::lround(theme::springSettleDuration({response, dampingFraction}) * 1000));
}

QEasingCurve Motion::springEasing(double response, double dampingFraction) const {
    QEasingCurve curve;
    // QEasingCurve takes a plain function pointer here, which carries no parameters of its own, so
    // the theme has to supply a function already tied to this response and damping. Pair the curve
    // with springDuration for the same two values, or shape and length will belong to different
    // springs.
    curve.setCustomType(theme::springEasingFunction({response, dampingFraction}));
    return curve;
}

double Motion::scanRingAngle(double seconds) const {
    // The switch is read in C++, where QML doesn't track it, so a binding on this call
    // re-evaluates for `seconds` but not for a change of `reduced` alone.
    return theme::scanRingAngle(seconds, reduced());
}

QVariantMap Motion::sweepingPose(double seconds) const {
    const auto pose = theme::sweepingPose(seconds, reduced());
    return {{QStringLiteral("swing"), pose.swing},
            {QStringLiteral("broomAngle"), pose.broomAngle},
            {QStringLiteral("broomX"), pose.broomX},
            {QStringLiteral("glintOpacity"), pose.glintOpacity},
            {QStringLiteral("glintX"), pose.glintX}};
}

double Motion::sweepingScale(double width, double height) const {
    return theme::sweepingScale(width, height);
}

double Motion::shimmerBandOffset(double phase, double width) const {
    return theme::shimmerBandOffset(phase, width);
}

double Motion::textShimmerBandOffset(double seconds, double bandWidth, double contentWidth) const {
    return theme::textShimmerBandOffset(seconds, bandWidth, contentWidth);
}

QVariantMap Motion::rowAppearance(bool settled) const {
    const auto& state = settled ? theme::rowInsertionEnd : theme::rowInsertionStart;
    return {{QStringLiteral("blurRadius"), state.blurRadius},
            {QStringLiteral("opacity"), state.opacity},
            {QStringLiteral("yOffset"), state.yOffset},
            {QStringLiteral("scale"), state.scale}};
}

QVariantList Motion::checkmarkPath(double width, double height, double progress) const {
    // The frame starts at 0,0, so the points are relative to the caller's own top left corner.
    const auto corners = theme::checkmarkPoints(QRectF(0, 0, width, height));
    QVariantList points;
    for (const QPointF& point : theme::trimmedPolyline(corners, progress)) points << point;
    return points;
}

QVariantList Motion::confettiParticles() const {
    QVariantList particles;
    // A particle's position in this list is the index confettiCenter expects, since both walk the
    // same theme sequence; reordering the list in QML would break that match.
    for (const auto& particle : theme::confettiParticles()) {
        particles << QVariantMap{
            {QStringLiteral("id"), particle.id},
            {QStringLiteral("kind"),
             particle.kind == theme::ConfettiKind::dot ? QStringLiteral("dot") : QStringLiteral("sparkle")},
            {QStringLiteral("size"), particle.size},
            {QStringLiteral("opacity"), particle.opacity},
            {QStringLiteral("endScale"), particle.endScale},
            {QStringLiteral("delay"), particle.delay}};
    }
    return particles;
}

QPointF Motion::confettiCenter(int index, double width, double height, bool flown) const {
    const auto particles = theme::confettiParticles();
    // An index outside the burst gives the point 0,0. The negative test comes first because the
    // cast to an unsigned type would turn -1 into a huge number.
    if (index < 0 || std::size_t(index) >= particles.size()) return {};
    return theme::confettiCenter(particles[std::size_t(index)], {width, height}, flown);
}

}  // namespace vantorel::kit
