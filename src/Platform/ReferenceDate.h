#pragma once

#include <optional>

#include "Platform/Clock.h"

namespace vantorel {

// Stored dates count seconds, with a fraction, from 2001-01-01 00:00:00 UTC
// (Unix time minus 978307200); earlier dates are negative.
double secondsSinceReferenceDate(Date date);
// None when the value is not finite or lies beyond what a date can hold
// (about 292 years either side of 1970).
std::optional<Date> dateFromReferenceSeconds(double seconds);

}  // namespace vantorel
