/*
 * Builds the same breakdown again and again while keeping the claims of the build before. Each
 * build first tries to claim just the added items on top of the kept register, and claims
 * everything afresh when that could give other grants than a whole claim in category order. The
 * register, the per-category sums and the item counts have to describe the same set of claims, and
 * `kept_` tells whether they do.
 */
#include "Models/OverviewClaimLedger.h"

#include <algorithm>

#include "Utilities/ByteCount.h"

namespace vantorel {

namespace {

const OverviewCategorySource* ledgerLiveSource(const std::map<OverviewCategory, OverviewCategorySource>& sources,
                                               OverviewCategory category) {
    // Missing and non-live sources both give null. The pointer leads into `sources` and lasts no
    // longer than the map's entry.
    const auto found = sources.find(category);
    return found == sources.end() || found->second.kind != OverviewCategorySource::Kind::live ? nullptr
                                                                                              : &found->second;
}

}  // namespace

OverviewBreakdown OverviewClaimLedger::build(int64_t totalBytes, int64_t freeBytes,
                                             const std::map<OverviewCategory, OverviewCategorySource>& sources,
                                             const Changes& changes) {
    // A failed attempt may have claimed some items already; `claimWhole` starts from a cleared
    // register, so none of that survives. Counts and ranges are checked, but the caller must make
    // sure that items outside the ranges are unchanged.
    if (!claimAdded(sources, changes)) claimWhole(sources);

    // The figures as the breakdown's own constructor sets them, from the
    // live grants kept here.
    OverviewBreakdown breakdown;
    breakdown.totalBytes = std::max<int64_t>(totalBytes, 0);
    breakdown.freeBytes = std::clamp<int64_t>(freeBytes, 0, breakdown.totalBytes);
    breakdown.usedBytes = breakdown.totalBytes - breakdown.freeBytes;
    // Tests whether a count is present, not whether it is above 0: a live category without items
    // still gets its entries.
    for (size_t i = 0; i < categoryCount; ++i)
        if (claimedCount_[i]) {
            breakdown.categoryBytes[allOverviewCategories[i]] = granted_[i];
            breakdown.listedBytes[allOverviewCategories[i]] = listed_[i];
        }
    // Worked out anew on each build, since the volume's figures and the recorded sizes can change
    // while the live items do not.
    int64_t left = std::max<int64_t>(0, breakdown.usedBytes - breakdown.sortedBytes());
    for (const auto category : allOverviewCategories) {
        const auto source = sources.find(category);
        if (source == sources.end() || source->second.kind != OverviewCategorySource::Kind::recorded) continue;
        const int64_t granted = std::min(std::max<int64_t>(source->second.recordedBytes, 0), left);
        breakdown.categoryBytes[category] = granted;
        left -= granted;
    }
    return breakdown;
}

void OverviewClaimLedger::claimWhole(const std::map<OverviewCategory, OverviewCategorySource>& sources) {
    claimed_.clear();
    size_t offered = 0;
    for (const auto category : allOverviewCategories)
        if (const auto* source = ledgerLiveSource(sources, category)) offered += source->items.size();
    claimed_.reserve(offered);
    for (size_t i = 0; i < categoryCount; ++i) {
        const auto* source = ledgerLiveSource(sources, allOverviewCategories[i]);
        // Reset for categories that are not live too, so no figures of an earlier build stay
        // behind.
        granted_[i] = 0;
        listed_[i] = 0;
        claimedCount_[i] = std::nullopt;
        if (!source) continue;
        const auto& items = source->items;
        int64_t granted = 0;
        claimed_.claimEach(
            items.size(), [&](size_t index) -> const OverviewSizedItem& { return items[index]; },
            [&](size_t, int64_t bytes) { granted = ByteCount::sum(granted, bytes); });
        granted_[i] = granted;
        for (const auto& item : items) listed_[i] = OverviewBreakdown::listedSum(listed_[i], item);
        claimedCount_[i] = items.size();
    }
    kept_ = true;
    ++wholeClaims_;
}

bool OverviewClaimLedger::claimAdded(const std::map<OverviewCategory, OverviewCategorySource>& sources,
                                     const Changes& changes) {
    if (!kept_) return false;
    std::array<const OverviewCategorySource*, categoryCount> live{};
    for (size_t i = 0; i < categoryCount; ++i) {
        live[i] = ledgerLiveSource(sources, allOverviewCategories[i]);
        // A category that became live or stopped being live changes the order of claims. The
        // checks in this loop all run before anything is modified.
        if ((live[i] != nullptr) != claimedCount_[i].has_value()) return false;
        if (!live[i]) continue;
        if (!changes[i]) return false;
        size_t added = 0;
        size_t end = 0;
        for (const auto& [from, to] : *changes[i]) {
            // Ranges are half-open and ascending: [2,4) then [4,5) passes, [2,4) then [3,5) does
            // not.
            if (from < end || to < from || to > live[i]->items.size()) return false;
            added += to - from;
            end = to;
        }
        // With 10 items claimed and 3 added there must be 13; a removed item breaks the sum, and
        // its claim cannot be taken back.
        if (live[i]->items.size() != *claimedCount_[i] + added) return false;
    }
    kept_ = false;  // until every added item is claimed
    for (size_t i = 0; i < categoryCount; ++i) {
        if (!live[i]) continue;
        const auto& items = live[i]->items;
        const auto& added = *changes[i];
        bool laterClaims = false;
        // Later categories still hold the counts of the build before, which are the claims already
        // in the register.
        for (size_t later = i + 1; later < categoryCount; ++later)
            laterClaims = laterClaims || (claimedCount_[later] && *claimedCount_[later] > 0);
        // Items added behind a claim that comes after them in category
        // order must keep apart from every claim; after the last claim they
        // are claimed as they come.
        size_t addedAfter = 0;
        for (const auto& [from, to] : added) addedAfter += to - from;
        for (const auto& [from, to] : added) {
            addedAfter -= to - from;
            // With 10 items and added ranges [2,3) and [8,10), 7 items follow the first range but
            // only 2 of them are new, so it lies behind older claims. Nothing follows the second.
            const bool behind = laterClaims || items.size() - to > addedAfter;
            for (size_t k = from; k < to; ++k) {
                const auto granted = behind ? claimApart(claimed_, items[k]) : claimed_.claim(items[k]);
                // Only a missing value means failure; a grant of 0 is a valid result.
                if (!granted) return false;
                granted_[i] = ByteCount::sum(granted_[i], *granted);
                listed_[i] = OverviewBreakdown::listedSum(listed_[i], items[k]);
            }
        }
        claimedCount_[i] = items.size();
    }
    kept_ = true;
    return true;
}

std::optional<int64_t> OverviewClaimLedger::claimApart(ClaimedPaths& claimed, const OverviewSizedItem& item) {
    // An empty path claims nothing wherever it comes; the root lies above
    // every path.
    if (!ClaimedPaths::isTabled(item.path)) return item.path == "/" ? std::nullopt : std::optional<int64_t>(0);
    if (claimed.rootClaimed_) return std::nullopt;
    const std::string_view path = item.path;
    auto& levels = claimed.levels_;
    ClaimedPaths::levelsOf(path, levels);
    const size_t count = levels.size();
    // Gives up where `claimLevels` would throw.
    if (claimed.nodes_.size() + count >= ClaimedPaths::noNode) return std::nullopt;
    claimed.makeRoomFor(count);
    uint32_t above = ClaimedPaths::noNode;
    const uint32_t own = claimed.find(path, levels.data(), count);
    if (own != ClaimedPaths::noNode) {
        // Claimed, or holding paths granted bytes that would have been
        // this item's.
        const auto& node = claimed.nodes_[own];
        // If "/a/b" holds 30 from a later category, a whole claim would give those bytes to a new
        // "/a" before it, so the kept grant would be wrong.
        if (ClaimedPaths::isClaimed(node) || node.value != 0) return std::nullopt;
        above = node.parent;
    } else {
        for (size_t known = count - 1; known > 0 && above == ClaimedPaths::noNode; --known)
            above = claimed.find(path, levels.data(), known);
    }
    for (; above != ClaimedPaths::noNode; above = claimed.nodes_[above].parent)
        if (ClaimedPaths::isClaimed(claimed.nodes_[above])) return std::nullopt;
    // No claim above and nothing granted beneath, so the item gets its full size.
    return claimed.claimLevels(item, levels);
}

}  // namespace vantorel
