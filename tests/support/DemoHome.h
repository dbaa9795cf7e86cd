#pragma once

#include <cstdint>
#include <filesystem>

#include "Platform/Clock.h"

namespace vantorel::fixtures::DemoHome {

// The home folder of the demo machine below `base`.
std::filesystem::path homeFolder(const std::filesystem::path& base);

struct Summary {
    int filesWritten = 0;     // files created or rewritten by this run
    int filesKept = 0;        // files already present with their size
    std::uint64_t bytes = 0;  // bytes of every demo file
};

// Creates, or completes, a sample Mac-style machine below `base`: app caches
// and logs, browser and Electron caches, sandboxed app caches, unfinished
// downloads, apps in Applications, a stale JavaScript project, large files
// and duplicates. Files already there with the right size are kept, so a
// second run is quick. Dates are set relative to `now`.
Summary build(const std::filesystem::path& base, Date now);

}  // namespace vantorel::fixtures::DemoHome
