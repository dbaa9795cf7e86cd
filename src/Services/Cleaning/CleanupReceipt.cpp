/*
 * Turns a finished deletion report into the few figures a receipt shows, and those figures into
 * localized lines. The factory first decides whether a receipt is due at all, then counts the
 * report's items and passes the numbers to the constructor. The lines are built later from the
 * stored numbers alone, so a receipt no longer needs its report once it exists.
 */
#include "Services/Cleaning/CleanupReceipt.h"

#include <algorithm>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/Uuid.h"

namespace vantorel {

// The defaulted comparison covers the fresh id too, so a copy equals its source, but two receipts
// built from the same figures do not equal each other.
CleanupReceipt::CleanupReceipt(int movedCount, std::optional<std::int64_t> movedBytes, std::int64_t removedBytes,
                               int failedCount, int skippedCount)
    : id(makeUuidString()),
      movedCount(movedCount),
      movedBytes(movedBytes),
      removedBytes(removedBytes),
      failedCount(failedCount),
      skippedCount(skippedCount) {}

std::optional<CleanupReceipt> CleanupReceipt::forReport(const std::optional<DeletionReport>& report,
                                                        const Context& context) {
    // The test for a missing report has to come before its items are read. A report that holds
    // only failures or skips ends here too.
    if (!context.isLifecycleActive || !report || report->deletedItems.empty()) return std::nullopt;
    // A confirmed cleanup and the overview's safe cleanup show their own
    // summary; the onboarding celebration takes precedence over both.
    if (context.hasManualDeletionSession || context.hasInteractiveSafeCleanupSession) return std::nullopt;
    // Tests presence, not the amount, so a celebration of 0 bytes also holds the receipt back.
    if (context.onboardingCelebrationMovedToTrashBytes) return std::nullopt;
    // Items removed directly are not counted here. With three deleted items, two of them in the
    // Trash, the count is 2 and the third shows only through the bytes removed directly.
    const auto moved = std::count_if(report->deletedItems.begin(), report->deletedItems.end(),
                                     [](const DeletedItem& item) { return item.movedToTrash; });
    const auto skipped = std::count_if(report->skippedItems.begin(), report->skippedItems.end(),
                                       [](const SkippedDeletionItem& item) { return item.isUserVisible; });
    return CleanupReceipt(static_cast<int>(moved), report->bytesMovedToTrash, report->bytesRemovedDirectly,
                          static_cast<int>(report->failedItems.size()), static_cast<int>(skipped));
}

std::vector<CleanupReceipt::Line> CleanupReceipt::lines() const {
    // The order of the pushes is the order on the sheet. Three items moved with a known total and
    // one failure give the kinds movedBytes, movedCount, failed.
    std::vector<Line> lines;
    if (movedCount >= 1 && movedBytes)
        lines.push_back({Line::Kind::movedBytes, formatLocalized("%@ moved to Trash", {formatBytes(*movedBytes)})});
    if (movedCount >= 1)
        lines.push_back({Line::Kind::movedCount,
                         movedCount == 1
                             ? localized("1 item moved to Trash")
                             : formatLocalized("%lld items moved to Trash", {static_cast<long long>(movedCount)})});
    if (removedBytes >= 1)
        lines.push_back({Line::Kind::removed, formatLocalized("%@ removed directly", {formatBytes(removedBytes)})});
    if (failedCount >= 1)
        lines.push_back({Line::Kind::failed, failedCount == 1
                                                 ? localized("1 item could not be moved")
                                                 : formatLocalized("%lld items could not be moved",
                                                                   {static_cast<long long>(failedCount)})});
    if (skippedCount >= 1)
        lines.push_back({Line::Kind::skipped, formatLocalized("%lld skipped", {static_cast<long long>(skippedCount)})});
    return lines;
}

std::string CleanupReceipt::heading() {
    return localized("Cleanup complete");
}

}  // namespace vantorel
