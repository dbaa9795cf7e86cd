#include "Services/Deletion/Report/DeletionReport.h"

#include <algorithm>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/Uuid.h"

namespace vantorel {

int DeletionReport::movedToTrashCount() const {
    return static_cast<int>(
        std::count_if(deletedItems.begin(), deletedItems.end(), [](const auto& item) { return item.movedToTrash; }));
}

std::optional<std::string> DeletionReport::alreadyGoneNote() const {
    const auto count = static_cast<long long>(alreadyGonePaths.size());
    if (count == 0) return std::nullopt;
    if (count == 1) return localized("1 item was already gone, so nothing of it was moved or counted.");
    return formatLocalized("%lld items were already gone, so nothing of them was moved or counted.", {count});
}

std::optional<std::int64_t> DeletionReport::bytesReclaimedOnVolume() const {
    if (!capacityBefore || !capacityAfter) return std::nullopt;
    return capacityAfter->availableBytes - capacityBefore->availableBytes;
}

std::optional<std::int64_t> DeletionReport::reportableBytesReclaimedOnVolume() const {
    const auto reclaimed = bytesReclaimedOnVolume();
    if (!reclaimed || *reclaimed < reportableGainFloor) return std::nullopt;
    return reclaimed;
}

bool DeletionReport::movedNothingAndFailed() const {
    return deletedItems.empty() && !failedItems.empty();
}

std::vector<CleanFailureItem> DeletionReport::userVisibleFailures() const {
    std::vector<CleanFailureItem> failures;
    for (const auto& failed : failedItems) failures.push_back(CleanFailureItem::fromFailed(failed));
    for (const auto& skipped : skippedItems)
        if (skipped.isUserVisible) failures.push_back(CleanFailureItem::fromSkipped(skipped));
    return failures;
}

DeletionReport DeletionReport::addingFailures(const std::vector<CleanFailureItem>& items) const {
    if (items.empty()) return *this;
    DeletionReport report = *this;
    report.id = makeUuidString();
    for (const auto& item : items)
        report.failedItems.push_back(FailedDeletionItem::make(item.path, item.displayName, item.reason, item.sizeBytes,
                                                              item.route, item.refusedBy));
    return report;
}

}  // namespace vantorel
