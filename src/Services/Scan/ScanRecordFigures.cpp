#include "Services/Scan/ScanRecordFigures.h"

#include <algorithm>
#include <map>

namespace vantorel::ScanRecordFigures {

std::vector<ScanRecord::LargeFileCategoryTotal> largeFileCategoryTotals(const LargeFileRows& files) {
    std::map<LargeFileCategory, ScanRecord::LargeFileCategoryTotal> byKind;
    for (const auto& file : files) {
        auto& total = byKind[file.category];
        total.count += 1;
        total.bytes += file.sizeBytes;
    }
    std::vector<ScanRecord::LargeFileCategoryTotal> totals;
    for (auto category : allLargeFileCategories) {
        auto found = byKind.find(category);
        if (found == byKind.end()) continue;
        found->second.category = std::string(rawValue(category));
        totals.push_back(found->second);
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
        total->count = std::max<int64_t>(0, total->count - 1);
        total->bytes = std::max<int64_t>(0, total->bytes - bytes);
    }
    std::erase_if(totals, [](const auto& entry) { return entry.count <= 0; });
}

}  // namespace vantorel::ScanRecordFigures
