#pragma once

#include <vector>

#include "Models/CacheItem.h"

namespace vantorel {

// Turns the scan's findings into rows: findings that share a definition key
// become one row with all their folders, one selection, the most cautious
// reinstall and git state and the most cautious safety verdict; findings
// without a key pass through. Rows come largest first.
namespace DefinitionCacheGrouper {

std::vector<CacheItem> group(const std::vector<CacheItem>& items);

}  // namespace DefinitionCacheGrouper

}  // namespace vantorel
