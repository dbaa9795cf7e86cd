#include "AppCachesListPlan.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <unordered_set>

#include "Utilities/Localization.h"

namespace vantorel::AppCaches {

namespace {

// The sort key of one entry, taken once so the sort compares plain values.
struct Keyed {
    Entry entry;
    int64_t size = 0;
    Date modified{};
    QString name;
};

void countOnChips(const CacheItem& item, std::map<SafetyFilter, int>& counts) {
    for (const auto filter : SafetyFilters::allCases)
        if (SafetyFilters::matches(filter, item.safetyInfo)) ++counts[filter];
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
        // Collation keys are built once per row; comparing them is a plain
        // byte comparison. Names are folded first, so letter case never
        // decides, even where the locale's collation does not know it.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(keyed.size());
        for (const auto& row : keyed) keys.push_back(collator.sortKey(row.name.toCaseFolded()));
        std::vector<std::size_t> order(keyed.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<Keyed> sorted;
        sorted.reserve(keyed.size());
        for (const auto k : order) sorted.push_back(std::move(keyed[k]));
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
    const bool byName = inputs.sort == SortOption::nameAZ;
    const bool byDate = inputs.sort == SortOption::dateNewest || inputs.sort == SortOption::dateOldest;
    auto add = [&](const CacheItem& item, int index, bool saved) {
        Keyed row{{item.id(), index, saved}, item.sizeBytes(), {}, {}};
        if (byDate) row.modified = item.lastModified();
        if (byName) row.name = QString::fromStdString(item.appName);
        keyed.push_back(std::move(row));
    };

    for (int index = 0; index < static_cast<int>(inputs.items.size()); ++index) {
        const auto& item = inputs.items[index];
        countOnChips(item, plan.chipCounts);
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
            countOnChips(item, plan.chipCounts);
            if (SafetyFilters::matches(inputs.filter, item.safetyInfo)) add(item, index, true);
        }
    }

    sortEntries(keyed, inputs.sort);
    plan.sortedEntries.reserve(keyed.size());
    for (auto& row : keyed) {
        if (!row.entry.isFromLastScan) plan.sortedVisibleIndices.push_back(row.entry.index);
        plan.sortedEntries.push_back(std::move(row.entry));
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
    if (!stored) return SafetyFilter::safe;
    return SafetyFilters::fromRawValue(*stored).value_or(SafetyFilter::all);
}

SortOption storedSortOption(const std::optional<std::string>& stored) {
    if (!stored) return SortOption::sizeDesc;
    return SortOptions::fromRawValue(*stored).value_or(SortOption::sizeDesc);
}

}  // namespace vantorel::AppCaches
