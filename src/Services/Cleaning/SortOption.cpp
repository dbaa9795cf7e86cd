/*
 * Translates a sort option to its stored text and localized names, and stored text back to an
 * option, through one constant table. It does no sorting itself.
 */
#include "Services/Cleaning/SortOption.h"

#include <algorithm>

#include "Utilities/Localization.h"

namespace vantorel::SortOptions {

namespace {

struct Row {
    SortOption option;
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view shortDisplayName;
};

// Keep the rows in enumerator order: row() takes the enumerator's value as an index without
// checking it, so swapping two rows would swap their names and stored texts.
constexpr std::array<Row, 5> kRows{{
    {SortOption::sizeDesc, "sizeDesc", "Size (largest first)", "Largest"},
    {SortOption::sizeAsc, "sizeAsc", "Size (smallest first)", "Smallest"},
    {SortOption::dateNewest, "dateNewest", "Date modified (newest first)", "Newest"},
    {SortOption::dateOldest, "dateOldest", "Date modified (oldest first)", "Oldest"},
    {SortOption::nameAZ, "nameAZ", "Name (A to Z)", "Name"},
}};

const Row& row(SortOption option) {
    return kRows[static_cast<std::size_t>(option)];
}

}  // namespace

std::string_view rawValue(SortOption option) {
    return row(option).rawValue;
}

std::optional<SortOption> fromRawValue(std::string_view raw) {
    const auto it = std::ranges::find(kRows, raw, &Row::rawValue);
    // Unknown text gives none, which leaves the choice of a default to the caller.
    if (it == kRows.end()) return std::nullopt;
    return it->option;
}

std::string displayName(SortOption option) {
    return localized(row(option).displayName);
}

std::string shortDisplayName(SortOption option) {
    return localized(row(option).shortDisplayName);
}

}  // namespace vantorel::SortOptions
