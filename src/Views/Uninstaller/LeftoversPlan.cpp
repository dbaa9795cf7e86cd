#include "LeftoversPlan.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_set>

#include "Utilities/Localization.h"
#include "Views/Kit/NameCollationKeys.h"

namespace vantorel::Uninstaller {

namespace {

// One listed leftover: the sort keys taken once, so the sort moves and
// compares small plain values.
struct LeftoverKeyed {
    int64_t size = 0;
    Date modified{};
    LeftoverEntry entry;
    int rank = 0;
    const UninstallItem* item = nullptr;
};

void sortLeftovers(std::vector<LeftoverKeyed>& keyed, SortOption sort) {
    switch (sort) {
    case SortOption::sizeDesc:
        std::ranges::stable_sort(keyed, std::greater{}, &LeftoverKeyed::size);
        return;
    case SortOption::sizeAsc:
        std::ranges::stable_sort(keyed, std::less{}, &LeftoverKeyed::size);
        return;
    case SortOption::dateNewest:
        std::ranges::stable_sort(keyed, std::greater{}, &LeftoverKeyed::modified);
        return;
    case SortOption::dateOldest:
        std::ranges::stable_sort(keyed, std::less{}, &LeftoverKeyed::modified);
        return;
    case SortOption::nameAZ: {
        // By the name the row shows, as the user's language orders it,
        // letter case aside. A name's key is made once and kept, so a later
        // change of order compares keys only.
        auto& names = kit::NameCollationKeys::forThisThread<true, false>();
        names.trim();
        std::vector<const QCollatorSortKey*> keys;
        keys.reserve(keyed.size());
        for (const auto& row : keyed) keys.push_back(&names.of(localized(row.item->safetyInfo.headline.str())));
        std::vector<std::size_t> order(keyed.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
        std::vector<LeftoverKeyed> sorted;
        sorted.reserve(keyed.size());
        for (const auto k : order) sorted.push_back(keyed[k]);
        keyed = std::move(sorted);
        return;
    }
    }
}

}  // namespace

SortOption leftoversSortOption(const std::optional<std::string>& stored) {
    if (!stored) return SortOption::sizeDesc;
    return SortOptions::fromRawValue(*stored).value_or(SortOption::sizeDesc);
}

std::vector<std::string> leftoverIDs(const std::vector<UninstallItem>& current) {
    std::vector<std::string> ids;
    ids.reserve(current.size());
    for (const auto& item : current) ids.push_back(item.id());
    return ids;
}

LeftoversPlan makeLeftoversPlan(const LeftoversInputs& inputs) {
    LeftoversPlan plan;
    // A saved leftover is replaced once the fresh scan lists its plain path.
    if (!inputs.saved.empty()) {
        std::unordered_set<std::string_view> livePaths;
        livePaths.reserve(inputs.current.size());
        for (const auto& item : inputs.current) livePaths.insert(item.path.native());
        for (std::size_t k = 0; k < inputs.saved.size(); ++k)
            if (!livePaths.contains(inputs.saved[k].path.native())) plan.savedShown.push_back(static_cast<int>(k));
    }

    const bool byDate = inputs.sort == SortOption::dateNewest || inputs.sort == SortOption::dateOldest;
    std::vector<LeftoverKeyed> keyed;
    keyed.reserve(inputs.current.size() + plan.savedShown.size());
    const auto add = [&](const UninstallItem& item, int index, bool saved) {
        keyed.push_back({item.sizeBytes,
                         byDate ? item.lastModified : Date{},
                         {index, saved},
                         leftoverSectionRank(item.matchReason),
                         &item});
    };
    for (std::size_t k = 0; k < inputs.current.size(); ++k) add(inputs.current[k], static_cast<int>(k), false);
    for (const int k : plan.savedShown) add(inputs.saved[static_cast<std::size_t>(k)], k, true);
    sortLeftovers(keyed, inputs.sort);

    // Sections by rank; a stable pass keeps the chosen order within each.
    std::map<int, LeftoverSection> byRank;
    for (const auto& row : keyed) {
        auto& section = byRank[row.rank];
        section.reason = row.item->matchReason;
        section.entries.push_back(row.entry);
    }
    plan.sections.reserve(byRank.size());
    for (auto& [rank, section] : byRank) plan.sections.push_back(std::move(section));

    std::size_t ticked = 0;
    if (inputs.currentTicks && inputs.currentTicks->size() == inputs.current.size())
        ticked = static_cast<std::size_t>(std::ranges::count(*inputs.currentTicks, true));
    else
        for (const auto& item : inputs.current) ticked += inputs.selectedIDs.contains(item.id()) ? 1 : 0;
    plan.canSelectAll = !inputs.current.empty();
    plan.selectAll = ticked == 0                       ? SelectAllTriState::none
                     : ticked == inputs.current.size() ? SelectAllTriState::all
                                                       : SelectAllTriState::mixed;
    return plan;
}

}  // namespace vantorel::Uninstaller
