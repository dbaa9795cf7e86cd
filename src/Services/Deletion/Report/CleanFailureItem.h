#pragma once

#include <cstdint>
#include <string>

#include "Services/Deletion/Report/CleanFailureReason.h"
#include "Services/Deletion/Report/DeletionItems.h"
#include "Services/Deletion/Report/DeletionRoute.h"

namespace vantorel {

// One failure as the user sees it on a failure card; identified by `id`,
// which retries use to find it again.
struct CleanFailureItem {
    std::string id;
    std::string path;
    std::string displayName;
    CleanFailureReason reason = CleanFailureReason::unknown;
    std::int64_t sizeBytes = 0;  // 0 when unknown
    DeletionRoute route;
    // Why, in the words of what refused it (an outside tool's own account),
    // where the reason's sentence alone would not say; usually empty.
    std::string detail;
    // For a refused permission, the folder that refused it when it is not
    // the item's parent; empty otherwise.
    std::string refusedBy;

    // The sentence the user reads: the detail when there is one, else the
    // reason's sentence for this path.
    std::string explanation() const;

    // Every field copied, the id included.
    static CleanFailureItem fromFailed(const FailedDeletionItem& failed);
    // A skip shown as a failure: reason `safetySkipped`, size 0; the skip's
    // own sentence is not carried.
    static CleanFailureItem fromSkipped(const SkippedDeletionItem& skipped);

    // A locked uninstall whose failure the user can finish in the file
    // manager ("Remove in Finder instead").
    bool offersFinderRemoval() const;
    // An entry of the system upgrade's staged install data; retries send it
    // to the installer-leftover removal instead.
    bool isMacOSInstallLeftover() const;
    // The same item (id included) with another reason.
    CleanFailureItem replacingReason(CleanFailureReason newReason) const;

    bool operator==(const CleanFailureItem&) const = default;
};

}  // namespace vantorel
