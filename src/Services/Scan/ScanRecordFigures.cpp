/*
 * Builds a scan record's totals per file category from the large-file rows, and lowers them again
 * when files are removed.
 */
#include "Services/Scan/ScanRecordFigures.h"

#include <algorithm>

namespace vantorel::ScanRecordFigures {

std::vector<ScanRecord::LargeFileCategoryTotal> largeFileCategoryTotals(const LargeFileRows& files) {
    std::vector<ScanRecord::LargeFileCategoryTotal> totals;
    for (std::size_t at = 0; at < allLargeFileCategories.size(); ++at) {
        // Read by position, so categoryTotals() must follow the order of allLargeFileCategories.
        const auto& kept = files.categoryTotals()[at];
        if (kept.count == 0) continue;
        ScanRecord::LargeFileCategoryTotal total;
        total.category = std::string(rawValue(allLargeFileCategories[at]));
        total.count = kept.count;
        total.bytes = kept.bytes;
        totals.push_back(std::move(total));
    }
    return totals;
}

void removeLargeFiles(ScanRecord& record, const std::vector<std::pair<int64_t, LargeFileCategory>>& removed) {
    if (!record.largeFileCategories) return;
    auto& totals = *record.largeFileCategories;
    for (const auto& [bytes, category] : removed) {
        auto total = std::find_if(totals.begin(), totals.end(), [&category = category](const auto& entry) {
            return entry.category == rawValue(category);
        });
        if (total == totals.end()) continue;
        // A total of 2 files and 300 bytes, less one file of 120, becomes 1 file and 180 bytes.
        total->count = std::max<int64_t>(0, total->count - 1);
        total->bytes = std::max<int64_t>(0, total->bytes - bytes);
    }
    // The count alone decides: an entry at zero files goes even if bytes remain in it.
    std::erase_if(totals, [](const auto& entry) { return entry.count <= 0; });
}

}  // namespace vantorel::ScanRecordFigures
