/*
 * Turns two damped springs into easing curves and durations for QML. springPosition solves a
 * spring in closed form, springSettlingSeconds scans that for the time it needs, and the templates
 * bind each spring at compile time, so its curve and duration share one settling time. An
 * animation has to use both of a pair, or the spring plays at the wrong speed.
 */
#include "AppGroupMotion.h"

#include <cmath>
#include <numbers>

namespace vantorel::Uninstaller {

namespace {

template <const AppSpring& spring>
double appSpringSettling() {
    // The scan takes about 5000 steps, so each spring runs it once, on first use.
    static const double seconds = springSettlingSeconds(spring);
    return seconds;
}

// A spring over the progress of its animation, ending exactly at 1. An
// easing curve takes a plain function, so each spring has its own.
template <const AppSpring& spring>
qreal appSpringProgress(qreal progress) {
    // At its settling time a spring is only within the tolerance of 1, so the end is pinned.
    if (progress >= 1) return 1;
    return springPosition(spring, progress * appSpringSettling<spring>());
}

template <const AppSpring& spring>
QEasingCurve appSpringEasing() {
    QEasingCurve curve;
    curve.setCustomType(appSpringProgress<spring>);
    return curve;
}

template <const AppSpring& spring>
int appSpringDuration() {
    return static_cast<int>(std::lround(appSpringSettling<spring>() * 1000));
}

}  // namespace

double springPosition(AppSpring spring, double seconds) {
    if (seconds <= 0) return 0;
    const double natural = 2 * std::numbers::pi / spring.response;
    const double zeta = spring.dampingFraction;
    // Below critical damping the spring overshoots: fanSpreadSpring peaks near 1.04 after about
    // 0.23 seconds.
    if (zeta < 1) {
        const double damped = natural * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * natural * seconds);
        return 1 - decay * (std::cos(damped * seconds) + zeta * natural / damped * std::sin(damped * seconds));
    }
    // Needs its own formula, since both others would divide by zero here.
    if (zeta == 1) return 1 - std::exp(-natural * seconds) * (1 + natural * seconds);
    const double root = std::sqrt(zeta * zeta - 1);
    const double fast = -natural * (zeta + root);
    const double slow = -natural * (zeta - root);
    return 1 + (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (slow - fast);
}

double springSettlingSeconds(AppSpring spring, double tolerance) {
    // The last millisecond, within a few seconds, still outside the band.
    constexpr double step = 0.001;
    double last = 0;
    // Doesn't stop on first entering the band, as an overshooting spring can leave it again. One
    // still outside at the end of the scan counts as about 5 seconds.
    for (double t = step; t < 5; t += step)
        if (std::abs(springPosition(spring, t) - 1) > tolerance) last = t;
    return last + step;
}

AppGroupMotion::AppGroupMotion(QObject* parent) : QObject(parent) {}

QEasingCurve AppGroupMotion::fanSpreadEasing() const {
    return appSpringEasing<fanSpreadSpring>();
}

int AppGroupMotion::fanSpreadDuration() const {
    return appSpringDuration<fanSpreadSpring>();
}

QEasingCurve AppGroupMotion::groupExpandEasing() const {
    return appSpringEasing<groupExpandSpring>();
}

int AppGroupMotion::groupExpandDuration() const {
    return appSpringDuration<groupExpandSpring>();
}

}  // namespace vantorel::Uninstaller
