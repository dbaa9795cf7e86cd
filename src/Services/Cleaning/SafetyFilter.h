#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Models/SafetyInfo.h"

namespace vantorel {

// The safety filter of the junk result lists, stored by its raw value under
// `filter.<list>`. A finding whose safety is not known matches no filter.
enum class SafetyFilter { all, safe, checkFirst };

// The colour family a selected filter chip is drawn in.
enum class FilterChipTier { neutral, safe, checkFirst };

constexpr FilterChipTier chipTier(SafetyFilter filter) {
    switch (filter) {
    case SafetyFilter::all:
        return FilterChipTier::neutral;
    case SafetyFilter::safe:
        return FilterChipTier::safe;
    case SafetyFilter::checkFirst:
        return FilterChipTier::checkFirst;
    }
    return FilterChipTier::neutral;
}

namespace SafetyFilters {

inline constexpr std::array<SafetyFilter, 3> allCases{SafetyFilter::all, SafetyFilter::safe, SafetyFilter::checkFirst};

std::string_view rawValue(SafetyFilter filter);
// None for any other text, letter case included.
std::optional<SafetyFilter> fromRawValue(std::string_view raw);

bool matches(SafetyFilter filter, const SafetyInfo& info);

std::string displayName(SafetyFilter filter);
std::string tooltipHint(SafetyFilter filter);
// The chip's symbol, filled while the chip is selected.
std::string_view chipSymbolName(SafetyFilter filter, bool isSelected);
// "1", "2" or "3": pressed with the Option and Command keys (Ctrl+Alt here).
char shortcutDigit(SafetyFilter filter);

}  // namespace SafetyFilters
}  // namespace vantorel
