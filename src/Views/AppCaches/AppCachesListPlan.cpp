#include "AppCachesListPlan.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "Utilities/Localization.h"
#include "Views/Kit/NameCollationKeys.h"
#include "Views/PageHeaders/SubtitleCounts.h"

namespace vantorel::AppCaches {

namespace {

// One listed finding: the sort keys taken once, so the sort moves and
// compares small plain values; the entry (with its id) is made only for the
// sorted result.
struct Keyed {
    int64_t size = 0;
    Date modified{};
    const CacheItem* item = nullptr;
    int index = 0;
    bool saved = false;
};

using ChipCounts = std::array<int, SafetyFilters::allCases.size()>;

void countOnChips(const CacheItem& item, ChipCounts& counts) {
    for (std::size_t k = 0; k < SafetyFilters::allCases.size(); ++k)
        if (SafetyFilters::matches(SafetyFilters::allCases[k], item.safetyInfo)) ++counts[k];
}

void sortEntries(std::vector<Keyed>& keyed, SortOption sort) {
    switch (sort) {
    case SortOption::sizeDesc:
        std::ranges::stable_sort(keyed, std::greater{}, &Keyed::size);
        return;
    case SortOption::sizeAsc:
        std::ranges::stable_sort(keyed, std::less{}, &Keyed::size);
        return;
    case SortOption::dateNewest:
        std::ranges::stable_sort(keyed, std::greater{}, &Keyed::modified);
        return;
    case SortOption::dateOldest:
        std::ranges::stable_sort(keyed, std::less{}, &Keyed::modified);
        return;
    case SortOption::nameAZ: {
        // Names are folded first, so letter case never decides, even where
        // the locale's collation does not know it.
        auto& names = kit::NameCollationKeys::forThisThread<true, false>();
        names.trim();
        std::vector<const QCollatorSortKey*> keys;
        keys.reserve(keyed.size());
        for (const auto& row : keyed) keys.push_back(&names.of(row.item->appName));
        std::vector<std::size_t> order(keyed.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
        std::vector<Keyed> sorted;
        sorted.reserve(keyed.size());
        for (const auto k : order) sorted.push_back(keyed[k]);
        keyed = std::move(sorted);
        return;
    }
    }
}

}  // namespace

int ListPlan::chipCount(SafetyFilter filter) const {
    const auto it = chipCounts.find(filter);
    return it == chipCounts.end() ? 0 : it->second;
}

ListPlan makeListPlan(const PlanInputs& inputs) {
    ListPlan plan;
    if (inputs.items.empty() && inputs.savedItems.empty()) return plan;

    std::vector<Keyed> keyed;
    keyed.reserve(inputs.items.size() + inputs.savedItems.size());
    const bool byDate = inputs.sort == SortOption::dateNewest || inputs.sort == SortOption::dateOldest;
    auto add = [&](const CacheItem& item, int index, bool saved) {
        keyed.push_back({item.sizeBytes(), byDate ? item.lastModified() : Date{}, &item, index, saved});
    };
    ChipCounts counts{};

    for (int index = 0; index < static_cast<int>(inputs.items.size()); ++index) {
        const auto& item = inputs.items[index];
        countOnChips(item, counts);
        if (!SafetyFilters::matches(inputs.filter, item.safetyInfo)) continue;
        if (inputs.isHiddenBySafeCleanup && inputs.isHiddenBySafeCleanup(item)) continue;
        add(item, index, false);
    }

    if (!inputs.savedItems.empty()) {
        std::unordered_set<std::string_view> liveIDs;
        liveIDs.reserve(inputs.items.size());
        for (const auto& item : inputs.items) liveIDs.insert(item.id());
        for (int index = 0; index < static_cast<int>(inputs.savedItems.size()); ++index) {
            const auto& item = inputs.savedItems[index];
            if (liveIDs.contains(item.id())) continue;
            countOnChips(item, counts);
            if (SafetyFilters::matches(inputs.filter, item.safetyInfo)) add(item, index, true);
        }
    }
    // A filter that counts nothing has no key.
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 0) plan.chipCounts.emplace(SafetyFilters::allCases[k], counts[k]);

    sortEntries(keyed, inputs.sort);
    plan.sortedEntries.reserve(keyed.size());
    plan.sortedVisibleIndices.reserve(keyed.size());
    for (const auto& row : keyed) {
        if (!row.saved) plan.sortedVisibleIndices.push_back(row.index);
        plan.sortedEntries.push_back({row.item->id(), row.index, row.saved});
    }
    return plan;
}

std::vector<ScanRowMenuEntry> contextMenuEntries(std::function<void()> excludeFromScans,
                                                 const std::vector<ScanRowLocation>& locations) {
    std::vector<ScanRowMenuEntry> entries;
    if (excludeFromScans)
        entries.push_back(ScanRowMenuEntry::action(localized("Exclude from scans"), excludeFromScans));
    auto reveal = FinderReveal::menuEntries(locations);
    if (!entries.empty() && !reveal.empty()) entries.push_back(ScanRowMenuEntry::separator());
    std::ranges::move(reveal, std::back_inserter(entries));
    return entries;
}

SafetyFilter storedSafetyFilter(const std::optional<std::string>& stored) {
    // The page header reads the same text; one reading keeps chips and subtitle alike.
    return PageHeaders::parsedSafetyFilter(stored);
}

SortOption storedSortOption(const std::optional<std::string>& stored) {
    if (!stored) return SortOption::sizeDesc;
    return SortOptions::fromRawValue(*stored).value_or(SortOption::sizeDesc);
}

}  // namespace vantorel::AppCaches
