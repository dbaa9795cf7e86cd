#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "Models/CacheItem.h"
#include "Platform/Clock.h"

namespace vantorel {

// The events of the general junk scan. Every `Found` of a scan comes before
// every `SizeResolved`; a size is only sent for a location announced earlier.
namespace CacheScanEvents {

// A new junk finding with one location, whose size is still 0.
struct Found {
    CacheItem item;
    bool operator==(const Found&) const = default;
};

// The measured size of one announced location. `path` is the location's
// standardized path, which is how consumers match it; `sizeBytes` is 0 when
// the measurement gave nothing, `lastModified` the distant past when the
// date could not be read.
struct SizeResolved {
    std::string path;
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool operator==(const SizeResolved&) const = default;
};

}  // namespace CacheScanEvents

using CacheScanEvent = std::variant<CacheScanEvents::Found, CacheScanEvents::SizeResolved>;

}  // namespace vantorel
