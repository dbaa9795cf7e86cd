/*
 * Converts between dates and fractional seconds by shifting the epoch, so Unix time 978307200
 * becomes 0.
 */
#include "Platform/ReferenceDate.h"

#include <chrono>
#include <cmath>

namespace vantorel {
namespace {
constexpr std::chrono::seconds referenceEpoch{978'307'200};
}

double secondsSinceReferenceDate(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch() - referenceEpoch).count();
}

std::optional<Date> dateFromReferenceSeconds(double seconds) {
    // Must precede the cast, since converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e9) return std::nullopt;
    const auto since = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    return Date(referenceEpoch + since);
}

}  // namespace vantorel
