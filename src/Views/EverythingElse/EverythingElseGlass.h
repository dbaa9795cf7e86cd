#pragma once

#include <QString>
#include <optional>

#include "Models/EverythingElse.h"
#include "Models/ScanQueue.h"

namespace vantorel::everythingElse {

// What the capsule on the glass says and which indicator it shows.
struct GlassContent {
    QString title;
    QString subtitle;  // empty: no second line
    bool showsRing = false;
    double fraction = 0;
    double ceiling = 0;

    bool operator==(const GlassContent&) const = default;
};

GlassContent glassContent(EverythingElsePhase phase, const EverythingElseMeasurement* measurement,
                          std::optional<ScanStep> runningStep);

// The ring's arc between the measurer's reports: it follows a report
// quickly, creeps towards what the current folder's end would reach while
// nothing is reported, and never runs backwards. Times are seconds on one
// monotonic clock.
struct RingMotion {
    double base = 0;
    double since = -1e9;
    double real = 0;
    double goal = 0;

    // The margin keeps a creeping arc short of what only a report may reach.
    static constexpr double creepMargin = 0.015;

    double value(double at) const;
    static RingMotion start(double fraction, double ceiling, double now);
    RingMotion continuing(double fraction, double ceiling, double now) const;

    bool operator==(const RingMotion&) const = default;
};

}  // namespace vantorel::everythingElse
