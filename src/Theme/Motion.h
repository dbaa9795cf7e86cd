#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>
#include <span>
#include <vector>

namespace vantorel::theme {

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
