#pragma once

#include "Services/Cleaning/CleaningValues.h"

namespace vantorel::fixtures {

// A cleanup's summary with only these fields set.
inline ScheduledCleaningSummary summaryOf(int deletedCount, int64_t bytes, bool skipped = false, bool failed = false) {
    ScheduledCleaningSummary summary;
    summary.deletedCount = deletedCount;
    summary.bytesMovedToTrash = bytes;
    summary.movedToTrashCount = deletedCount;
    summary.skippedForAnotherClean = skipped;
    summary.failed = failed;
    return summary;
}

}  // namespace vantorel::fixtures
