#pragma once

#include <functional>

namespace vantorel {

// The application's own in-memory caches (icons, thumbnails) that the memory
// page empties on request. Each cache registers how to clear itself when it
// is created, so the page needs to know none of them. Main thread only.
namespace MemoryCaches {

void addClearAction(std::function<void()> clear);
// Runs every registered action, oldest first.
void clearAll();

}  // namespace MemoryCaches
}  // namespace vantorel
