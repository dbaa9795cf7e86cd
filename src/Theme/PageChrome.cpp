/*
 * Turns a scroll offset into a progress clamped to 0...1, and reports a new value only when it
 * differs from the current one by more than 0.01.
 */
#include "Theme/PageChrome.h"

#include <algorithm>
#include <cmath>

namespace vantorel::theme::PageChrome {

double scrollEdgeProgress(double offset) {
    return std::clamp(offset / scrollEdgeRunway, 0.0, 1.0);
}

std::optional<double> nextScrollEdgeProgress(double current, double offset) {
    const double progress = scrollEdgeProgress(offset);
    if (std::abs(progress - current) <= 0.01) return std::nullopt;
    return progress;
}

}  // namespace vantorel::theme::PageChrome
