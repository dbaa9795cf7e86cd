#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>
#include <span>
#include <vector>

namespace vantorel::theme {

// The pure curves and poses behind the interface's animations, as functions
// of time. The QML singleton `Motion` (Views/Kit/Motion.h) hands them to the
// views together with the reduce-motion switch.

// ---- Springs -------------------------------------------------------------
// A spring is given as its response (seconds of one undamped period) and its
// damping fraction (1 = critically damped). Views play it as an eased number
// animation: the settle time as duration and the spring's own progress as the
// easing function.

struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;
    bool operator==(const Spring&) const = default;
};

// Progress from 0 towards 1 of a spring released at rest, `t` seconds in.
double springProgress(const Spring& spring, double t);

// Seconds until the spring stays within 0.1 % of its target.
double springSettleDuration(const Spring& spring);

// The spring as an easing function over its settle duration: 0 at 0, exactly
// 1 at 1, overshooting in between when underdamped. Easing curves take plain
// function pointers, so each distinct spring is given one of a fixed set of
// functions; equal springs share one. Once all are taken, a new spring gets
// the function of the closest spring already given out.
using EasingFunction = double (*)(double);
EasingFunction springEasingFunction(const Spring& spring);

// ---- Scan ring -------------------------------------------------------------

// Angle in degrees of the scan ring's arc `seconds` into its timeline: one
// eased turn every 1.1 s, starting at twelve o'clock (-90); fixed at -90
// while motion is reduced.
double scanRingAngle(double seconds, bool reduceMotion);

// ---- Sweeping broom ----------------------------------------------------------
// A broom sweeping three glints along a floor line, drawn on a 64 by 34
// canvas. The pose is a function of the clock so two brooms move in step.

inline constexpr double sweepingCanvasWidth = 64;
inline constexpr double sweepingCanvasHeight = 34;

struct SweepingPose {
    double swing = 0;         // -1...1, one period every 1.6 s; 0 while still
    double broomAngle = 22;   // degrees about the broom's top centre
    double broomX = 0;        // points, plus 3 points up
    double glintOpacity = 1;  // of the three glints
    double glintX = 0;        // points, plus 6 points down
    bool operator==(const SweepingPose&) const = default;
};
SweepingPose sweepingPose(double seconds, bool reduceMotion);

// The canvas scale that fits the given area, bound by whichever side is
// shorter relative to the canvas.
double sweepingScale(double width, double height);

// ---- Shimmer -------------------------------------------------------------------

// Horizontal shift of the skeleton shimmer's band (as wide as the content)
// at `phase` 0...1: from one width left of the content to one width right.
constexpr double shimmerBandOffset(double phase, double width) {
    return phase * 2 * width - width;
}

// Horizontal shift of the highlight band that runs through a text, one
// crossing every 1.6 s.
double textShimmerBandOffset(double seconds, double bandWidth, double contentWidth);

// ---- Result rows arriving --------------------------------------------------------

struct RowAppearance {
    double blurRadius = 0;
    double opacity = 1;
    double yOffset = 0;
    double scale = 1;  // anchored at the top centre
    bool operator==(const RowAppearance&) const = default;
};

// Where an arriving result row begins its entrance: blurred, invisible,
// shifted down 12 points and scaled to 98.5 %, easing into place.
inline constexpr RowAppearance rowInsertionStart{8, 0, 12, 0.985};
inline constexpr RowAppearance rowInsertionEnd{};

// ---- Completion marks --------------------------------------------------------

// The checkmark's corner points inside `rect`: left end, bottom, right end.
std::array<QPointF, 3> checkmarkPoints(const QRectF& rect);

// The first `fraction` (0...1) of the path through `points` by length; empty
// when nothing of it is drawn.
QList<QPointF> trimmedPolyline(std::span<const QPointF> points, double fraction);

enum class ConfettiKind { dot, sparkle };

struct ConfettiParticle {
    int id;
    ConfettiKind kind;
    double xOffset;
    double rise;  // negative is upwards
    double size;
    double opacity;
    double endScale;
    double delay;  // seconds
};

// The burst's fixed particles; no randomness, so every burst looks the same.
std::span<const ConfettiParticle> confettiParticles();

inline constexpr double confettiFlightSeconds = 1.35;
inline constexpr double confettiLaunchHeight = 72;  // above the bottom edge

// Centre of a particle in a burst of `size`, at rest or at the end of flight.
QPointF confettiCenter(const ConfettiParticle& particle, const QSizeF& size, bool flown);

}  // namespace vantorel::theme
