#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "Models/LargeFile.h"
#include "Models/ScanQueue.h"
#include "Models/ScanRecord.h"

namespace vantorel {

// How far a category of the storage overview has come.
enum class OverviewCategoryPhase { needsAccess, scanning, waiting, ready, notScanned };

// Everything the overview's breakdown is built from; an equal key means the
// memoized breakdown still holds. The live rows stand in it only through
// the store's revision of the category inputs.
struct OverviewBreakdownKey {
    int inputsRevision = 0;
    int64_t totalBytes = 0;
    int64_t freeBytes = 0;
    std::array<OverviewCategoryPhase, allOverviewCategories.size()> phases{};
    std::map<OverviewCategory, ScanRecord> records;
    LargeFileFilterSnapshot largeFileFilter;

    bool operator==(const OverviewBreakdownKey&) const = default;
};

}  // namespace vantorel
