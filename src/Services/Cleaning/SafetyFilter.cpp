/*
 * Answers questions about a safety filter, such as its stored text, labels, symbols and shortcut
 * digit, from one constant table, and decides which findings a filter lets through. Lookups by
 * filter index the table directly; the lookup by stored text searches it.
 */
#include "Services/Cleaning/SafetyFilter.h"

#include <algorithm>

#include "Utilities/Localization.h"

namespace vantorel::SafetyFilters {

namespace {

struct Row {
    SafetyFilter filter;
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view tooltipHint;
    std::string_view symbol;
    std::string_view selectedSymbol;
    char digit;
};

// Rows must stand in the order of the enumerators, because row() uses the enumerator's value as
// the index: checkFirst is 2 and reads the third row.
constexpr std::array<Row, 3> kRows{{
    {SafetyFilter::all, "all", "All", "Show all items (Ctrl+Alt+1)", "square.grid.2x2", "square.grid.2x2.fill", '1'},
    {SafetyFilter::safe, "safe", "Safe to Clean", "Show safe items (Ctrl+Alt+2)", "checkmark.circle",
     "checkmark.circle.fill", '2'},
    {SafetyFilter::checkFirst, "checkFirst", "Check First", "Show check-first items (Ctrl+Alt+3)",
     "questionmark.circle", "questionmark.circle.fill", '3'},
}};

const Row& row(SafetyFilter filter) {
    return kRows[static_cast<std::size_t>(filter)];
}

}  // namespace

std::string_view rawValue(SafetyFilter filter) {
    return row(filter).rawValue;
}

std::optional<SafetyFilter> fromRawValue(std::string_view raw) {
    const auto it = std::ranges::find(kRows, raw, &Row::rawValue);
    if (it == kRows.end()) return std::nullopt;
    return it->filter;
}

bool matches(SafetyFilter filter, const SafetyInfo& info) {
    // Each known level is refused by just one filter: a safe finding passes all and safe, a medium
    // one passes all and checkFirst.
    switch (info.level) {
    case SafetyLevel::unknown:
        return false;
    case SafetyLevel::safe:
        return filter != SafetyFilter::checkFirst;
    case SafetyLevel::medium:
        return filter != SafetyFilter::safe;
    }
    return false;
}

std::string displayName(SafetyFilter filter) {
    return localized(row(filter).displayName);
}

std::string tooltipHint(SafetyFilter filter) {
    return localized(row(filter).tooltipHint);
}

std::string_view chipSymbolName(SafetyFilter filter, bool isSelected) {
    return isSelected ? row(filter).selectedSymbol : row(filter).symbol;
}

char shortcutDigit(SafetyFilter filter) {
    return row(filter).digit;
}

}  // namespace vantorel::SafetyFilters
