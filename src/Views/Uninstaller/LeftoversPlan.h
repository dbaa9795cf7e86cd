#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/UninstallPlans.h"
#include "Services/Cleaning/SafeFirstSelectAll.h"
#include "Services/Cleaning/SortOption.h"

namespace vantorel::Uninstaller {

// The user default holding the leftovers list's sort order.
inline constexpr const char* leftoversSortKey = "sort.leftovers";

// A missing or unknown stored order sorts largest first.
SortOption leftoversSortOption(const std::optional<std::string>& stored);

// One leftover of the list: a current one (an index into the store's
// leftovers) or one saved by the last scan (an index into the saved ones).
struct LeftoverEntry {
    int index = 0;
    bool isFromLastScan = false;

    bool operator==(const LeftoverEntry&) const = default;
};

// The leftovers tied to an app for one reason, in the chosen order.
struct LeftoverSection {
    MatchReason reason = MatchReason::appName;
    std::vector<LeftoverEntry> entries;

    bool operator==(const LeftoverSection&) const = default;
};

// One drawing of the leftovers section, worked out from the store's lists.
struct LeftoversPlan {
    // Saved leftovers whose plain path no current leftover has, in saved order.
    std::vector<int> savedShown;
    // By section rank; sections without leftovers are left out.
    std::vector<LeftoverSection> sections;
    // Over the current leftovers only: saved ones can never be ticked.
    SelectAllTriState selectAll = SelectAllTriState::none;
    bool canSelectAll = false;

    bool isEmpty() const { return sections.empty(); }
    bool operator==(const LeftoversPlan&) const = default;
};

// The A to Z place of each leftover by the name its row shows, equal
// names sharing one: the current leftovers' first, then the saved ones'.
// Collating twenty-five thousand names takes longer than a change of order
// may, so a list's ranks are made once, when the list changes.
struct LeftoverNameRanks {
    std::vector<int> current;
    std::vector<int> saved;

    bool operator==(const LeftoverNameRanks&) const = default;
};
LeftoverNameRanks leftoverNameRanks(const std::vector<UninstallItem>& current, const std::vector<UninstallItem>& saved);

struct LeftoversInputs {
    const std::vector<UninstallItem>& current;
    const std::vector<UninstallItem>& saved;
    const std::set<std::string>& selectedIDs;
    SortOption sort = SortOption::sizeDesc;
    // Each current leftover's tick, where the caller keeps them (one per
    // current leftover): a change of order then looks up no identity.
    // Without it, ticks come from `selectedIDs`.
    const std::vector<bool>* currentTicks = nullptr;
    // Each leftover's place in the A to Z order, current ones then every
    // saved one, as `leftoverNameRanks` gives them for these lists: the A
    // to Z order then sorts plain numbers. Without them, names are collated.
    const LeftoverNameRanks* nameRanks = nullptr;
};

LeftoversPlan makeLeftoversPlan(const LeftoversInputs& inputs);

// What "Select All" does from `state`: tick every current leftover, or,
// from all, untick them.
inline bool leftoversSelectAllTicks(SelectAllTriState state) {
    return state != SelectAllTriState::all;
}
std::vector<std::string> leftoverIDs(const std::vector<UninstallItem>& current);

}  // namespace vantorel::Uninstaller
