#include "Utilities/TimeTagline.h"

#include <cmath>
#include <limits>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::TimeTagline {

std::string timeText(double seconds) {
    // A duration that is not a number reads as the shortest one rather than
    // reaching an undefined conversion below.
    if (!(seconds >= 1)) return formatLocalized("%.1f seconds", {std::max(std::isnan(seconds) ? 0.0 : seconds, 0.1)});
    constexpr double largest = static_cast<double>(std::numeric_limits<long long>::max() / 2);
    const long long whole = std::llround(std::min(seconds, largest));
    if (whole > 59) return formatLocalized("%lldm %llds", {whole / 60, whole % 60});
    if (whole == 1) return localized("1 second");
    return formatLocalized("%lld seconds", {whole});
}

}  // namespace vantorel::TimeTagline
