/*
 * Works out the texts of the progress display and the movement of its ring. glassContent() maps a
 * phase and measurement to titles plus a fraction and a ceiling, and RingMotion turns two such
 * numbers into a curve over time. A motion begins with start(), is sampled with value() and is
 * replaced through continuing() when new numbers arrive. No clock is read here, so the times
 * passed in must share one scale.
 */
#include "Views/EverythingElse/EverythingElseGlass.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

namespace {

QString glassText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString glassFormat(std::string_view key, const std::string& name) {
    return QString::fromStdString(formatLocalized(key, {name}));
}

}  // namespace

GlassContent glassContent(EverythingElsePhase phase, const EverythingElseMeasurement* measurement,
                          std::optional<ScanStep> runningStep) {
    GlassContent content;
    const auto current = measurement ? measurement->currentRoot() : std::nullopt;
    switch (phase) {
    case EverythingElsePhase::notMeasured:
        break;
    case EverythingElsePhase::waiting:
        // No running step, or this very step, means there is nothing else to wait for.
        content.title = !runningStep || *runningStep == ScanStep::everythingElse
                            ? glassText("Starting…")
                            : glassFormat("Waiting for %@", displayName(*runningStep));
        content.subtitle = runningStep == ScanStep::cachesAndDevTools
                               ? glassText("Everything else is what they leave unsorted.")
                               : glassText("Scans run one at a time.");
        break;
    case EverythingElsePhase::measuring:
        // Measuring without a current root reads as finishing up.
        if (current) {
            content.title = glassFormat("Measuring %@", EverythingElseStyle::name(current->group).toStdString());
            content.subtitle = QString::fromStdString(displayDirectoryPath(current->url));
        } else {
            content.title = glassText("Measuring…");
            content.subtitle = glassText("Finishing up");
        }
        break;
    case EverythingElsePhase::ready:
        content.title = glassText("Done");
        break;
    }
    const bool showsProgress = phase == EverythingElsePhase::measuring || phase == EverythingElsePhase::ready;
    // The ring needs planned roots to have a share to show; it stays through the ready phase.
    if (showsProgress && measurement && !measurement->plannedRoots.empty()) {
        content.showsRing = true;
        content.fraction = measurement->walkFraction();
        content.ceiling = measurement->walkCeiling();
    }
    return content;
}

// Takes the larger of a quick catch-up to the real fraction and a slow creep to the goal. With
// base 0.2, real 0.5 and goal 0.6, at t = 0.4 the catch-up leads with about 0.39; at t = 12 it has
// levelled off near 0.5 and the creep leads with about 0.55. A real fraction below the base holds
// the ring still instead of pulling it back.
double RingMotion::value(double at) const {
    const double t = std::max(0.0, at - since);
    const double tau = real >= 1 ? 0.12 : 0.4;
    const double caught = std::max(base, base + (real - base) * (1 - std::exp(-t / tau)));
    const double crept = base + (goal - base) * (1 - std::exp(-t / 6));
    return std::min(1.0, std::max(caught, crept));
}

// Base and real are equal, so only the creep moves the ring at first.
RingMotion RingMotion::start(double fraction, double ceiling, double now) {
    return {fraction, now, fraction, std::max(fraction, ceiling - creepMargin)};
}

// The new base is the value shown at this moment, so the ring goes on without a jump.
RingMotion RingMotion::continuing(double fraction, double ceiling, double now) const {
    const double goal = fraction >= 1 ? 1.0 : std::max(fraction, ceiling - creepMargin);
    return {value(now), now, fraction, goal};
}

}  // namespace vantorel::everythingElse
