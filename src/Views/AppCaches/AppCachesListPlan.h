#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/CacheItem.h"
#include "Services/Cleaning/SafetyFilter.h"
#include "Services/Cleaning/SortOption.h"
#include "Utilities/FinderReveal.h"

namespace vantorel::AppCaches {

// One row of the application-caches list: a live finding, or one saved by
// the last scan that no live finding has replaced yet. The row's id is its
// finding's: a plan of a hundred thousand rows copies no text.
struct Entry {
    // Position in the live findings, or in the saved ones.
    int index = 0;
    bool isFromLastScan = false;

    bool operator==(const Entry&) const = default;
};

// What one drawing of the list works from. A filter that counts nothing
// has no chip count.
struct ListPlan {
    std::vector<int> sortedVisibleIndices;
    std::vector<Entry> sortedEntries;
    std::map<SafetyFilter, int> chipCounts;

    bool isEmpty() const { return sortedEntries.empty(); }
    int chipCount(SafetyFilter filter) const;
    bool operator==(const ListPlan&) const = default;
};

struct PlanInputs {
    const std::vector<CacheItem>& items;
    const std::vector<CacheItem>& savedItems;
    // The filter in effect: the stored one, or "safe" during a visit.
    SafetyFilter filter = SafetyFilter::safe;
    SortOption sort = SortOption::sizeDesc;
    // Live rows a running safe cleanup already shows as removed; they still
    // count on their chips.
    std::function<bool(const CacheItem&)> isHiddenBySafeCleanup;
};

// One pass over the live findings, one over the saved ones, one stable sort
// of both together (live rows before saved rows of equal rank).
ListPlan makeListPlan(const PlanInputs& inputs);

// The stored filter: a missing key reads as "safe", a text that is no raw
// value as "all".
SafetyFilter storedSafetyFilter(const std::optional<std::string>& stored);
// The stored sort order; a missing or unreadable text sorts largest first.
SortOption storedSortOption(const std::optional<std::string>& stored);

// A result row's context menu: "Exclude from scans" when the row offers
// it, a separator only between that and the file manager's entries, then
// the reveal and copy entries of its locations.
std::vector<ScanRowMenuEntry> contextMenuEntries(std::function<void()> excludeFromScans,
                                                 const std::vector<ScanRowLocation>& locations);

inline constexpr std::string_view filterKey = "filter.appCaches";
inline constexpr std::string_view sortKey = "sort.appCaches";

}  // namespace vantorel::AppCaches
