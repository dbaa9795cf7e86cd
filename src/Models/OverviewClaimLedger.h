#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Models/OverviewBreakdown.h"

namespace vantorel {

// The claims behind a breakdown that is built again for every publication
// of a scan, kept from one build to the next. A scan mostly adds rows to a
// category's lists: the items it adds are claimed on top of the claims
// kept, where that grants what claiming everything again in category order
// would, so a build costs what the publication added, not what the lists
// hold. Anything else claims everything again. Either way the result is
// the breakdown built from scratch.
class OverviewClaimLedger {
public:
    static constexpr size_t categoryCount = allOverviewCategories.size();
    // How a live category's items differ from those of the last build:
    // the places [begin, end) of the items added among them, in order, the
    // others unchanged, in their order; none when more than
    // that may have changed.
    using Added = std::optional<std::vector<std::pair<size_t, size_t>>>;
    // For each category, by its place in `allOverviewCategories`.
    using Changes = std::array<Added, categoryCount>;

    OverviewBreakdown build(int64_t totalBytes, int64_t freeBytes,
                            const std::map<OverviewCategory, OverviewCategorySource>& sources, const Changes& changes);
    // The next build claims everything.
    void forget() { kept_ = false; }
    // How many builds claimed everything.
    int wholeClaims() const { return wholeClaims_; }

private:
    // Claims only the items added since the last build; false when the
    // claims kept cannot stand for the sources, or an added path lies
    // above, at or below a path that is claimed after it in category order.
    // Claims made before a false answer are dropped by the whole claim that
    // follows.
    bool claimAdded(const std::map<OverviewCategory, OverviewCategorySource>& sources, const Changes& changes);
    void claimWhole(const std::map<OverviewCategory, OverviewCategorySource>& sources);
    // The item's grant if nothing claimed so far lies above, at or below
    // its path (beneath it, nothing that was granted bytes), so that it
    // grants the same as it would have before all those claims; else none,
    // and nothing claimed.
    static std::optional<int64_t> claimApart(ClaimedPaths& claimed, const OverviewSizedItem& item);

    ClaimedPaths claimed_;
    // Per category: the live items claimed (none when it was not live), what
    // they were granted, and what they list at their own sizes.
    std::array<std::optional<size_t>, categoryCount> claimedCount_{};
    std::array<int64_t, categoryCount> granted_{};
    std::array<int64_t, categoryCount> listed_{};
    bool kept_ = false;
    int wholeClaims_ = 0;
};

}  // namespace vantorel
