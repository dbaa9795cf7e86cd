/*
 * Keeps the clear actions in a function-local static list, built on first use, so even a cache
 * constructed during static initialization can register.
 */
#include "Utilities/MemoryCaches.h"

#include <vector>

namespace vantorel::MemoryCaches {
namespace {

std::vector<std::function<void()>>& actions() {
    static std::vector<std::function<void()>> registered;
    return registered;
}

}  // namespace

void addClearAction(std::function<void()> clear) {
    actions().push_back(std::move(clear));
}

void clearAll() {
    for (const auto& clear : actions()) clear();
}

}  // namespace vantorel::MemoryCaches
