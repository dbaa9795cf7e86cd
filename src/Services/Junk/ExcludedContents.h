#pragma once

#include <cstdint>
#include <filesystem>

#include "Services/Verdicts/ScanExclusions.h"

namespace vantorel::ExcludedContents {

// The bytes of what the user excluded inside a finding (each outermost
// excluded path measured once), so the finding's size leaves them out: the
// cleanup leaves them in place. 0 when nothing excluded lies inside.
std::int64_t bytesInside(const std::filesystem::path& finding, const ScanExclusions& exclusions);

// A finding's measured size without its excluded contents, never below 0.
std::int64_t sizeWithoutExcluded(const std::filesystem::path& finding, std::int64_t measured,
                                 const ScanExclusions& exclusions);

}  // namespace vantorel::ExcludedContents
