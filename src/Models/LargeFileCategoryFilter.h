#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"

// The rules of the Large Files chips and search: the chip really in force
// (a chip with nothing to show falls back to "all"), the visible rows, and
// the duplicate sets under the duplicates chip. Pure functions of their
// arguments; indices are positions in the rows given.
namespace vantorel::LargeFileCategoryFilter {

inline constexpr std::string_view all = "all";
inline constexpr std::string_view duplicates = "duplicates";
inline constexpr std::string_view icloud = "icloud";

// One duplicate set as the duplicates chip shows it: the indices of its
// copies that are among the rows, in the set's order.
// Only the set's id and the size of one copy are kept from the set: a tab
// copies and sorts thousands of sections.
struct Section {
    std::string groupID;
    int64_t copySizeBytes = 0;
    std::vector<int> memberIndices;

    int displayedCopyCount() const { return static_cast<int>(memberIndices.size()); }
    int displayedReclaimableCount() const { return displayedCopyCount() > 0 ? displayedCopyCount() - 1 : 0; }
    int64_t displayedReclaimableBytes() const { return copySizeBytes * displayedReclaimableCount(); }

    bool operator==(const Section&) const = default;
};

bool isICloudActive(std::string_view rawValue, const LargeFileRows& files);
bool isDuplicatesActive(std::string_view rawValue, const DuplicateIndex& index);
std::string activeRawValue(std::string_view rawValue, const LargeFileRows& files, const DuplicateIndex& index);
// The sets with at least two copies among the rows, in the index's order;
// with a query, only the sets of which one copy matches it, shown whole.
std::vector<Section> duplicateSections(const LargeFileRows& files, std::string_view query, const DuplicateIndex& index);
// Under an active duplicates chip the sections' copies, set after set;
// otherwise the rows of the chip in force that match the query, in order.
std::vector<int> visibleIndices(const LargeFileRows& files, std::string_view rawValue, std::string_view query,
                                const DuplicateIndex& index);

}  // namespace vantorel::LargeFileCategoryFilter
