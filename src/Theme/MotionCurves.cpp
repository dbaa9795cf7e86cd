/*
 * Turns times and sizes into the numbers an animation draws: spring progress, ring angles, poses,
 * band shifts and path points. Only springEasingFunction keeps state, a table of springs behind a
 * mutex that lives as long as the process. It returns a pointer to a function bound to one table
 * slot; that function reads its spring back, scales progress by springSettleDuration and evaluates
 * springProgress.
 */
#include "Theme/MotionCurves.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace vantorel::theme {
namespace {

constexpr double kSettleTolerance = 0.001;

constexpr std::array kParticles = std::to_array<ConfettiParticle>({
    {0, ConfettiKind::dot, -150, -142, 6, 0.72, 1.2, 0},
    {1, ConfettiKind::sparkle, -108, -190, 12, 0.78, 0.9, 0.06},
    {2, ConfettiKind::dot, -64, -126, 5, 0.66, 1.1, 0.12},
    {3, ConfettiKind::dot, -24, -218, 7, 0.75, 1.0, 0.02},
    {4, ConfettiKind::sparkle, 18, -168, 10, 0.82, 0.95, 0.1},
    {5, ConfettiKind::dot, 58, -230, 5, 0.7, 1.15, 0.16},
    {6, ConfettiKind::dot, 104, -136, 6, 0.64, 1.2, 0.04},
    {7, ConfettiKind::sparkle, 148, -200, 11, 0.76, 0.9, 0.14},
    {8, ConfettiKind::dot, 194, -156, 4, 0.6, 1.1, 0.08},
});

// Angular frequency in radians per second; the default response of 0.5 gives about 12.57. The
// floor of 1 ms keeps a zero or negative response from breaking the division.
double omega(const Spring& spring) {
    return 2 * std::numbers::pi / std::max(spring.response, 1e-3);
}

}  // namespace

double springProgress(const Spring& spring, double t) {
    if (t <= 0) return 0;
    const double w = omega(spring);
    const double zeta = std::max(spring.dampingFraction, 0.0);
    if (zeta < 1) {
        const double wd = w * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * w * t) * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t));
    }
    // Critically (or over-) damped springs never overshoot.
    return 1 - std::exp(-w * t) * (1 + w * t);
}

double springSettleDuration(const Spring& spring) {
    const double w = omega(spring);
    // Above 1 the clamp agrees with springProgress, which plays an overdamped spring as a critical
    // one. The floor of 0.05 keeps the duration finite at zero damping.
    const double zeta = std::clamp(spring.dampingFraction, 0.05, 1.0);
    // Solves for the time at which the envelope equals the tolerance; the default spring (0.5,
    // 0.825) settles in about 0.72 s.
    if (zeta < 1) {
        // The oscillation's envelope is e^(-zeta w t) / sqrt(1 - zeta^2).
        return std::log(1 / (kSettleTolerance * std::sqrt(1 - zeta * zeta))) / (zeta * w);
    }
    // The critical curve has no elementary inverse, so time advances in 1 ms steps. The curve only
    // rises, so the first hit is final: about 0.735 s for a response of 0.5.
    double t = 0;
    while (1 - springProgress(spring, t) > kSettleTolerance) t += 0.001;
    return t;
}

namespace {

constexpr std::size_t kEasingSlots = 32;

struct EasingSlots {
    std::mutex mutex;
    std::array<Spring, kEasingSlots> springs{};
    std::size_t used = 0;
};

EasingSlots& easingSlots() {
    static EasingSlots table;
    return table;
}

template <std::size_t Slot>
double slotEasing(double progress) {
    // Read without the lock: a slot is filled before its function is handed out and is not written
    // again.
    const Spring spring = easingSlots().springs[Slot];
    // At the settle time the curve is only near its target, so the end is pinned to 1.
    if (progress >= 1) return 1;
    return springProgress(spring, progress * springSettleDuration(spring));
}

template <std::size_t... Slots>
constexpr std::array<EasingFunction, sizeof...(Slots)> slotFunctions(std::index_sequence<Slots...>) {
    return {&slotEasing<Slots>...};
}

constexpr auto kSlotFunctions = slotFunctions(std::make_index_sequence<kEasingSlots>());

}  // namespace

EasingFunction springEasingFunction(const Spring& spring) {
    EasingSlots& table = easingSlots();
    std::lock_guard lock(table.mutex);
    for (std::size_t i = 0; i < table.used; ++i) {
        if (table.springs[i] == spring) return kSlotFunctions[i];
    }
    if (table.used < kEasingSlots) {
        table.springs[table.used] = spring;
        return kSlotFunctions[table.used++];
    }
    auto distance = [&](const Spring& other) {
        return std::hypot(other.response - spring.response, other.dampingFraction - spring.dampingFraction);
    };
    // The table is full at this point, so searching the whole array cannot pick an unused default
    // entry.
    const auto closest = std::ranges::min_element(table.springs, {}, distance);
    return kSlotFunctions[std::size_t(closest - table.springs.begin())];
}

double scanRingAngle(double seconds, bool reduceMotion) {
    if (reduceMotion) return -90;
    // The second fmod brings negative seconds into the cycle as well: -0.275 becomes 0.825, so t
    // is 0.75.
    const double t = std::fmod(std::fmod(seconds, 1.1) + 1.1, 1.1) / 1.1;
    const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2) / 2;
    // The linear 35 % keeps the ring moving at the ends of a turn, where the eased part has zero
    // speed. At t = 0.25 the angle is -29.25.
    return (0.35 * t + 0.65 * eased) * 360 - 90;
}

std::array<QPointF, 3> checkmarkPoints(const QRectF& r) {
    return {QPointF(r.x() + 0.18 * r.width(), r.y() + 0.56 * r.height()),
            QPointF(r.x() + 0.42 * r.width(), r.y() + 0.78 * r.height()),
            QPointF(r.x() + 0.84 * r.width(), r.y() + 0.26 * r.height())};
}

QList<QPointF> trimmedPolyline(std::span<const QPointF> points, double fraction) {
    if (points.size() < 2 || fraction <= 0) return {};
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    double remaining = std::min(fraction, 1.0) * total;
    QList<QPointF> result{points[0]};
    for (std::size_t i = 1; i < points.size() && remaining > 0; ++i) {
        const QPointF from = points[i - 1], to = points[i];
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        // A segment that fits only in part ends in an interpolated point; remaining then drops
        // below zero, which stops the loop.
        if (length <= remaining) {
            result << to;
        } else {
            result << from + (to - from) * (remaining / length);
        }
        remaining -= length;
    }
    return result;
}

std::span<const ConfettiParticle> confettiParticles() {
    return kParticles;
}

QPointF confettiCenter(const ConfettiParticle& particle, const QSizeF& size, bool flown) {
    return {size.width() / 2 + particle.xOffset, size.height() - confettiLaunchHeight + (flown ? particle.rise : 0)};
}

SweepingPose sweepingPose(double seconds, bool reduceMotion) {
    const double swing = reduceMotion ? 0 : std::sin(2 * std::numbers::pi * (std::fmod(seconds, 1.6) / 1.6));
    // At 0.4 s swing is 1: angle 54, broom at 19, glints at -7 and fully opaque. Reduced motion
    // yields the struct's default pose.
    return {swing, 32 * swing + 22, 19 * swing, reduceMotion ? 1 : std::abs(swing) * 0.6 + 0.4, -7 * swing};
}

double sweepingScale(double width, double height) {
    return std::min(height / sweepingCanvasHeight, width / sweepingCanvasWidth);
}

double textShimmerBandOffset(double seconds, double bandWidth, double contentWidth) {
    // With a band of 40 and content of 200, the shift starts at -40 and reaches 80 at 0.8 s.
    const double phase = std::fmod(seconds, 1.6) / 1.6;
    return phase * (bandWidth + contentWidth) - bandWidth;
}

}  // namespace vantorel::theme
