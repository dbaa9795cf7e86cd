#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "Services/LastScan/LastScanSnapshot.h"

namespace vantorel {

// Takes one stretch of one section's rows: a snapshot holding just them,
// with the file's version and build and the section's save date. `order` is
// the stretch's place in the file (sections in member order, rows in list
// order), counted from 0 over every stretch.
using StretchConsumer = std::function<void(std::size_t order, LastScanSnapshot stretch)>;

// Reads a file as `decodeLastScanFile` does without ever holding every row
// at once: each section's rows are read in stretches on several threads, and
// each stretch goes to `consume` on the thread that read it, while others
// are still being read. A present section without rows comes as one stretch
// without rows. Returns the file's version and build, with no section; none
// when anything in the file is unreadable, and then whatever `consume` was
// given is to be thrown away.
std::optional<LastScanSnapshot> decodeLastScanFileInStretches(const std::filesystem::path& file,
                                                              const StretchConsumer& consume, bool* existed = nullptr);

}  // namespace vantorel
