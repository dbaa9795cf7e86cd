#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Clock.h"

namespace vantorel {

// Stored dates: ISO 8601 in UTC with whole seconds and "Z"
// ("2026-12-13T07:11:01Z").
std::string isoDateString(Date date);
// Parses that form; fractional seconds and numeric offsets are accepted too.
std::optional<Date> parseIsoDate(std::string_view text);

}  // namespace vantorel
