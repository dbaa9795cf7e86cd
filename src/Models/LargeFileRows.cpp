#include "Models/LargeFileRows.h"

#include <algorithm>

namespace vantorel {

LargeFileRows::LargeFileRows(std::vector<LargeFile> rows) {
    reserve(rows.size());
    // A whole new list is soon followed by a scan's arrivals, merged where
    // the rows stand: with no room left, the first of them copied every row
    // into fresh memory (100,000 rows: 2.4 MB of page faults on the main
    // thread). An eighth more is room for many arrivals, untouched until used.
    slots_.reserve(rows.size() + rows.size() / 8);
    for (auto& row : rows) append(made(std::move(row)));
}

LargeFileRows::LargeFileRows(std::initializer_list<LargeFile> rows) {
    reserve(rows.size());
    for (const auto& row : rows) append(made(row));
}

bool operator==(const LargeFileRows& a, const LargeFileRows& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const LargeFileRows& a, const std::vector<LargeFile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace vantorel
