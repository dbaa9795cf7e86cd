/*
 * Turns the leftovers of the fresh scan and the saved ones into the sorted sections the list
 * shows. makeLeftoversPlan() drops saved items that the scan lists again, sorts small keyed
 * records of the rest, deals them into sections and works out the select-all state. Entries name
 * an item by its index and list, so a plan only makes sense next to the inputs it was made from.
 * Name order comes from ranks prepared by leftoverNameRanks() or, without them, from collation
 * keys fetched during the sort.
 */
#include "LeftoversPlan.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_set>

#include "Utilities/Localization.h"
#include "Utilities/Reordering.h"
#include "Views/Kit/NameCollationKeys.h"

namespace vantorel::Uninstaller {

namespace {

// One listed leftover: the sort keys taken once, so the sort moves and
// compares small plain values.
struct LeftoverKeyed {
    int64_t size = 0;
    // Filled only for the two date sorts; otherwise each record has the same default.
    Date modified{};
    LeftoverEntry entry;
    // The section's rank, unrelated to `nameRank`, which is the place in name order and 0 when no
    // ranks are given.
    int rank = 0;
    int nameRank = 0;
    // Points into the input lists, which must not change while the records are in use.
    const UninstallItem* item = nullptr;
};

// The names' collation keys, kept between sorts: a name's key is made once.
kit::NameCollationKeys& leftoverNameKeys() {
    auto& names = kit::NameCollationKeys::forThisThread<true, false>();
    // Trimmed before a caller collects pointers to keys, not while it holds them.
    names.trim();
    return names;
}

const QCollatorSortKey& leftoverNameKey(kit::NameCollationKeys& names, const UninstallItem& item) {
    return names.of(localized(item.safetyInfo.headline.str()));
}

// The sorts are stable, so equal keys keep the order the records were added in: fresh items before
// saved ones.
void sortLeftovers(std::vector<LeftoverKeyed>& keyed, SortOption sort, const LeftoverNameRanks* ranks) {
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
        // letter case aside.
        if (ranks) {
            std::ranges::stable_sort(keyed, std::less{}, &LeftoverKeyed::nameRank);
            return;
        }
        auto& names = leftoverNameKeys();
        std::vector<const QCollatorSortKey*> keys;
        keys.reserve(keyed.size());
        for (const auto& row : keyed) keys.push_back(&leftoverNameKey(names, *row.item));
        // Sorts positions, not records: names C, A, B give 1, 2, 0. `keys` is matched to `keyed`
        // by position, so the records move only once the order is final.
        auto order = identityOrder(keyed.size());
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
        keyed = movedInOrder(keyed, order);
        return;
    }
    }
}

}  // namespace

// A missing or unknown stored value falls back to largest first.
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

// Ranks both lists together, so a rank from one can be compared with a rank from the other.
LeftoverNameRanks leftoverNameRanks(const std::vector<UninstallItem>& current,
                                    const std::vector<UninstallItem>& saved) {
    auto& names = leftoverNameKeys();
    std::vector<const QCollatorSortKey*> keys;
    keys.reserve(current.size() + saved.size());
    for (const auto* items : {&current, &saved})
        for (const auto& item : *items) keys.push_back(&leftoverNameKey(names, item));
    auto order = identityOrder(keys.size());
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
    std::vector<int> rankOf(keys.size());
    int rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Rises only when the name differs from the one before: A, A, B get 0, 0, 1. Equal ranks
        // let the later stable sort treat equal names as ties, and make a stable sort needless
        // here.
        if (k > 0 && keys[order[k - 1]]->compare(*keys[order[k]]) != 0) ++rank;
        rankOf[order[k]] = rank;
    }
    LeftoverNameRanks ranks;
    ranks.current.assign(rankOf.begin(), rankOf.begin() + static_cast<std::ptrdiff_t>(current.size()));
    ranks.saved.assign(rankOf.begin() + static_cast<std::ptrdiff_t>(current.size()), rankOf.end());
    return ranks;
}

LeftoversPlan makeLeftoversPlan(const LeftoversInputs& inputs) {
    LeftoversPlan plan;
    // A saved leftover is replaced once the fresh scan lists its plain path.
    if (!inputs.saved.empty()) {
        // The views borrow the path strings of `inputs.current`, so no path is copied.
        std::unordered_set<std::string_view> livePaths;
        livePaths.reserve(inputs.current.size());
        for (const auto& item : inputs.current) livePaths.insert(item.path.native());
        for (std::size_t k = 0; k < inputs.saved.size(); ++k)
            if (!livePaths.contains(inputs.saved[k].path.native())) plan.savedShown.push_back(static_cast<int>(k));
    }

    const bool byDate = inputs.sort == SortOption::dateNewest || inputs.sort == SortOption::dateOldest;
    // Ranks made for other lists than these are not used.
    const auto* ranks = inputs.nameRanks;
    // Only lengths are compared, which keeps the lookups below in range; lists of the same length
    // with other items need new ranks from the caller.
    if (ranks && (ranks->current.size() != inputs.current.size() || ranks->saved.size() != inputs.saved.size()))
        ranks = nullptr;
    std::vector<LeftoverKeyed> keyed;
    keyed.reserve(inputs.current.size() + plan.savedShown.size());
    const auto add = [&](const UninstallItem& item, int index, bool saved) {
        const auto at = static_cast<std::size_t>(index);
        // Filled by position, so this order has to follow the fields of LeftoverKeyed.
        keyed.push_back({item.sizeBytes,
                         byDate ? item.lastModified : Date{},
                         {index, saved},
                         leftoverSectionRank(item.matchReason),
                         ranks ? (saved ? ranks->saved : ranks->current)[at] : 0,
                         &item});
    };
    for (std::size_t k = 0; k < inputs.current.size(); ++k) add(inputs.current[k], static_cast<int>(k), false);
    for (const int k : plan.savedShown) add(inputs.saved[static_cast<std::size_t>(k)], k, true);
    sortLeftovers(keyed, inputs.sort, ranks);

    // Sections by rank; a stable pass keeps the chosen order within each.
    std::map<int, LeftoverSection> byRank;
    for (const auto& row : keyed) {
        // A section is created by its first row, so none is empty, and the map later yields them
        // by ascending rank.
        auto& section = byRank[row.rank];
        section.reason = row.item->matchReason;
        section.entries.push_back(row.entry);
    }
    plan.sections.reserve(byRank.size());
    for (auto& [rank, section] : byRank) plan.sections.push_back(std::move(section));

    std::size_t ticked = 0;
    // The tick list replaces an id lookup per item, but only when it is as long as the current
    // list. Saved items are not counted either way.
    if (inputs.currentTicks && inputs.currentTicks->size() == inputs.current.size())
        ticked = static_cast<std::size_t>(std::ranges::count(*inputs.currentTicks, true));
    else
        for (const auto& item : inputs.current) ticked += inputs.selectedIDs.contains(item.id()) ? 1 : 0;
    plan.canSelectAll = !inputs.current.empty();
    // Testing 0 first matters for an empty list, where 0 also equals the size and would read as
    // all. Of three items, 1 or 2 ticked is mixed.
    plan.selectAll = ticked == 0                       ? SelectAllTriState::none
                     : ticked == inputs.current.size() ? SelectAllTriState::all
                                                       : SelectAllTriState::mixed;
    return plan;
}

}  // namespace vantorel::Uninstaller
