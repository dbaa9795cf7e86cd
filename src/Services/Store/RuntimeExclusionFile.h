#pragma once

#include "Services/Store/KestroStore.h"

namespace vantorel {

// Points the store's runtime exclusions at their file in the support
// folder: read at construction and after each change, written on each
// exclusion, so an excluded runtime stays out of scans after a restart.
void useRuntimeExclusionFile(KestroStore::Dependencies& dependencies);

}  // namespace vantorel
