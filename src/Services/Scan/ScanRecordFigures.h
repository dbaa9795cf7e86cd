#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileRows.h"
#include "Models/ScanRecord.h"

// The figures a scan record carries, worked out from rows.
namespace vantorel::ScanRecordFigures {

// Count and bytes per kind of file, one entry per kind that occurs, in the
// kinds' declaration order.
std::vector<ScanRecord::LargeFileCategoryTotal> largeFileCategoryTotals(const LargeFileRows& files);

// Takes removed files out of a record's breakdown by kind: each lowers the
// first total of its kind, never below zero; kinds left empty go. The
// record's own bytes and count are the caller's.
void removeLargeFiles(ScanRecord& record, const std::vector<std::pair<int64_t, LargeFileCategory>>& removed);

}  // namespace vantorel::ScanRecordFigures
