/*
 * Turns the leftovers found for a removed app into the list its review offers. Each item is
 * dropped or copied with a fresh tick, so the selection it came in with doesn't matter.
 */
#include "Services/Apps/RemovedAppReviewFiltering.h"

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::RemovedAppReviewFiltering {

std::vector<UninstallItem> reviewItems(const std::vector<UninstallItem>& items, const InstalledApp& owner,
                                       const std::vector<InstalledApp>& survivors, const AppGroupClaims& appGroupClaims,
                                       const std::filesystem::path& home, const AppDotFolderCatalog& catalog) {
    const auto homePath = standardizedPath(home);
    std::vector<UninstallItem> offered;
    for (const auto& item : items) {
        // Skipped before any claim is looked up, so the bundle is left out whoever claims it.
        if (item.category == UninstallCategory::bundle) continue;
        if (AppUninstallScanPolicy::claimant(item.path, item.category, owner.id(), survivors, appGroupClaims, catalog))
            continue;
        auto kept = item;
        const bool strongTie = item.matchReason == MatchReason::appBundle ||
                               item.matchReason == MatchReason::bundleID || item.matchReason == MatchReason::groupID;
        // Both paths are standardized so they compare in the same form. An item outside home, or
        // one with a weaker match reason, is still offered but starts unticked.
        kept.isSelected = strongTie && PathContainment::isInside(standardizedPath(item.path), homePath);
        offered.push_back(std::move(kept));
    }
    return offered;
}

}  // namespace vantorel::RemovedAppReviewFiltering
