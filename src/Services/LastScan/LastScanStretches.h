#pragma once

#include <cstddef>
#include <filesystem>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "Services/LastScan/LastScanSnapshot.h"

namespace vantorel {

// Takes one stretch of one section's rows: a snapshot holding just them,
// with the file's version and build and the section's save date. `order`
// sorts the stretches into place (sections in member order, rows in list
// order); it is not a count.
using StretchConsumer = std::function<void(std::size_t order, LastScanSnapshot stretch)>;

// The rows of every section the snapshot holds.
std::size_t savedRowCount(const LastScanSnapshot& snapshot);

// Whether the stretch of this `order` is the first of its section.
bool opensSection(std::size_t order);

// What the first pass found, known before the last stretches are read: the
// `order` of every stretch, sorted, and the number of rows of each present
// section.
struct StretchPlan {
    std::vector<std::size_t> orders;
    std::array<std::optional<std::size_t>, allLastScanSections.size()> rowCounts{};
};
using PlanConsumer = std::function<void(const StretchPlan& plan)>;

// Reads a file as `decodeLastScanFile` does without ever holding every row
// at once: each section's rows are read in stretches on several threads,
// starting while the rest of the file is still being outlined, and each
// stretch goes to `consume` on the thread that read it, while others are
// still being read. A present section without rows comes as one stretch
// without rows. Returns the file's version and build, with no section; none
// when anything in the file is unreadable, and then whatever `consume` was
// given is to be thrown away. `plan`, when given, hears of the whole file's
// stretches once the first pass is through (on its thread, while stretches
// are being consumed), and not at all when that pass fails.
std::optional<LastScanSnapshot> decodeLastScanFileInStretches(const std::filesystem::path& file,
                                                              const StretchConsumer& consume,
                                                              const PlanConsumer& plan = {}, bool* existed = nullptr);

}  // namespace vantorel
