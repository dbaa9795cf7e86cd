/*
 * Measures scans and words the timing label from two memories: the start of the running scan and
 * the length of the last complete one. The caller passes in the flags and the time, so nothing
 * here reads a clock.
 */
#include "ScanTiming.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::PageHeaders {
namespace {

double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::string durationText(double seconds) {
    // Rounding up turns 59.2 seconds into "1:00", and a negative value gives "0:00".
    const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    return fmt::format("{}:{:02d}", whole / 60, whole % 60);
}

void ScanTiming::appear(bool isScanning, Date now) {
    if (isScanning) startedAt_ = now;
}

void ScanTiming::scanningChanged(bool isScanning, bool isComplete, Date now) {
    if (isScanning) {
        startedAt_ = now;
        return;
    }
    // The start must be read before the reset below; without one there is no duration to save.
    if (isComplete && startedAt_) previousDuration_ = std::max(secondsBetween(*startedAt_, now), 0.0);
    startedAt_.reset();
}

std::string ScanTiming::text(bool isScanning, bool isComplete, Date now) const {
    if (isCounting(isScanning)) {
        const double elapsed = std::max(secondsBetween(*startedAt_, now), 0.0);
        // With 90 seconds saved, 30 elapsed gives "About 1:00 left"; from 90 on it reads "1:30
        // elapsed".
        if (previousDuration_ && elapsed < *previousDuration_)
            return formatLocalized("About %@ left", {durationText(*previousDuration_ - elapsed)});
        return formatLocalized("%@ elapsed", {durationText(elapsed)});
    }
    if (isComplete) return localized("100% complete");
    return {};
}

bool ScanTiming::showsCompletion(bool isScanning, bool isComplete) const {
    return !isCounting(isScanning) && isComplete;
}

}  // namespace vantorel::PageHeaders
