#include "Models/LargeFileRows.h"

#include <algorithm>

namespace vantorel {

LargeFileRows::LargeFileRows(std::vector<LargeFile> rows) {
    reserve(rows.size());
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
