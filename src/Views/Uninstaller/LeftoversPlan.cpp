#include "LeftoversPlan.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <map>
#include <unordered_set>

#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

namespace {

struct LeftoverKeyed {
    LeftoverEntry entry;
    const UninstallItem* item = nullptr;
};

void sortLeftovers(std::vector<LeftoverKeyed>& keyed, SortOption sort) {
    switch (sort) {
    case SortOption::sizeDesc:
        std::ranges::stable_sort(keyed, [](const LeftoverKeyed& a, const LeftoverKeyed& b) {
            return a.item->sizeBytes > b.item->sizeBytes;
        });
        return;
    case SortOption::sizeAsc:
        std::ranges::stable_sort(keyed, [](const LeftoverKeyed& a, const LeftoverKeyed& b) {
            return a.item->sizeBytes < b.item->sizeBytes;
        });
        return;
    case SortOption::dateNewest:
        std::ranges::stable_sort(keyed, [](const LeftoverKeyed& a, const LeftoverKeyed& b) {
            return a.item->lastModified > b.item->lastModified;
        });
        return;
    case SortOption::dateOldest:
        std::ranges::stable_sort(keyed, [](const LeftoverKeyed& a, const LeftoverKeyed& b) {
            return a.item->lastModified < b.item->lastModified;
        });
        return;
    case SortOption::nameAZ: {
        // By the name the row shows, as the user's language orders it,
        // letter case aside; one key per leftover, not one per comparison.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(keyed.size());
        for (const auto& row : keyed)
            keys.push_back(collator.sortKey(
                QString::fromStdString(localized(row.item->safetyInfo.headline.str())).toCaseFolded()));
        std::vector<std::size_t> order(keyed.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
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
        std::unordered_set<std::string> livePaths;
        livePaths.reserve(inputs.current.size());
        for (const auto& item : inputs.current) livePaths.insert(item.path.string());
        for (std::size_t k = 0; k < inputs.saved.size(); ++k)
            if (!livePaths.contains(inputs.saved[k].path.string())) plan.savedShown.push_back(static_cast<int>(k));
    }

    std::vector<LeftoverKeyed> keyed;
    keyed.reserve(inputs.current.size() + plan.savedShown.size());
    for (std::size_t k = 0; k < inputs.current.size(); ++k)
        keyed.push_back({{static_cast<int>(k), false}, &inputs.current[k]});
    for (const int k : plan.savedShown) keyed.push_back({{k, true}, &inputs.saved[static_cast<std::size_t>(k)]});
    sortLeftovers(keyed, inputs.sort);

    std::map<int, LeftoverSection> byRank;
    for (const auto& row : keyed) {
        auto& section = byRank[leftoverSectionRank(row.item->matchReason)];
        section.reason = row.item->matchReason;
        section.entries.push_back(row.entry);
    }
    plan.sections.reserve(byRank.size());
    for (auto& [rank, section] : byRank) plan.sections.push_back(std::move(section));

    std::size_t ticked = 0;
    for (const auto& item : inputs.current) ticked += inputs.selectedIDs.contains(item.id()) ? 1 : 0;
    plan.canSelectAll = !inputs.current.empty();
    plan.selectAll = ticked == 0                       ? SelectAllTriState::none
                     : ticked == inputs.current.size() ? SelectAllTriState::all
                                                       : SelectAllTriState::mixed;
    return plan;
}

}  // namespace vantorel::Uninstaller
