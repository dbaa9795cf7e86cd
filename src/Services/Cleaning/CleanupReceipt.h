#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Services/Deletion/Report/DeletionReport.h"

namespace vantorel {

// The figures of one finished cleanup, shown on the receipt sheet. Each
// receipt has its own id, so the sheet is shown once per receipt.
struct CleanupReceipt {
    std::string id;
    int movedCount = 0;
    std::optional<std::int64_t> movedBytes;  // none when the creator has no total
    std::int64_t removedBytes = 0;
    int failedCount = 0;
    int skippedCount = 0;

    CleanupReceipt(int movedCount, std::optional<std::int64_t> movedBytes, std::int64_t removedBytes = 0,
                   int failedCount = 0, int skippedCount = 0);

    // What else is on screen when a report arrives.
    struct Context {
        bool isLifecycleActive = true;
        bool hasManualDeletionSession = false;
        bool hasInteractiveSafeCleanupSession = false;
        std::optional<std::int64_t> onboardingCelebrationMovedToTrashBytes = std::nullopt;
    };
    // The receipt of a new report, or none: nothing was deleted, or a
    // summary or celebration already tells the user what happened.
    static std::optional<CleanupReceipt> forReport(const std::optional<DeletionReport>& report, const Context& context);

    // One line of the sheet below its heading.
    struct Line {
        enum class Kind { movedBytes, movedCount, removed, failed, skipped };
        Kind kind;
        std::string text;
        bool operator==(const Line&) const = default;
    };
    // Lines whose figure is absent or zero are left out.
    std::vector<Line> lines() const;
    static std::string heading();

    bool operator==(const CleanupReceipt&) const = default;
};

}  // namespace vantorel
