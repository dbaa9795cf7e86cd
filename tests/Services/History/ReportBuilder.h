/*
 * Chained calls fill a single DeletionReport, and build returns a copy of it, so a builder can be
 * extended and built again. Byte totals grow along with the deleted items, while skipped and
 * failed items leave them unchanged.
 */
#pragma once

#include <string>

#include "Platform/IsoDate.h"
#include "Services/Deletion/Report/DeletionReport.h"

namespace vantorel::fixtures {

// Deletion reports as the deleter would return them, built up in tests.
struct ReportBuilder {
    DeletionReport report;

    explicit ReportBuilder(const char* isoDate = "2026-03-04T05:06:07Z") {
        report.id = "REPORT";
        // The parsed date is dereferenced unchecked, so callers must pass a valid ISO date.
        report.timestamp = *parseIsoDate(isoDate);
    }
    // The size is added to the total matching movedToTrash, which keeps both totals equal to the
    // sums of their items.
    ReportBuilder& deleted(std::string path, std::int64_t bytes, bool movedToTrash = true,
                           std::optional<std::string> displayName = std::nullopt) {
        report.deletedItems.push_back(DeletedItem::make(std::move(path), bytes, std::move(displayName), movedToTrash));
        (movedToTrash ? report.bytesMovedToTrash : report.bytesRemovedDirectly) += bytes;
        return *this;
    }
    ReportBuilder& skipped(std::string path, std::string reason, bool visible) {
        report.skippedItems.push_back(SkippedDeletionItem::make(std::move(path), std::nullopt, std::move(reason),
                                                                visible, DeletionRoute::cache()));
        return *this;
    }
    ReportBuilder& failed(std::string path, std::int64_t bytes, CleanFailureReason reason) {
        report.failedItems.push_back(
            FailedDeletionItem::make(std::move(path), std::nullopt, reason, bytes, DeletionRoute::cache()));
        return *this;
    }
    // Free space starts at 100,000,000,000 and ends higher by the given bytes. With no value the
    // second reading stays empty, as if it had not been taken.
    ReportBuilder& gained(std::optional<std::int64_t> bytes) {
        report.capacityBefore = VolumeCapacity{1'000'000'000'000, 100'000'000'000};
        report.capacityAfter.reset();
        if (bytes) report.capacityAfter = VolumeCapacity{1'000'000'000'000, 100'000'000'000 + *bytes};
        return *this;
    }
    DeletionReport build() const { return report; }
};

}  // namespace vantorel::fixtures
