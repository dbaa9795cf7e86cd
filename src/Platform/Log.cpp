/*
 * Writes one tagged line per call to standard error, with callers taking turns on a mutex.
 */
#include "Platform/Log.h"

#include <cstdio>
#include <mutex>

namespace vantorel {

void logMessage(std::string_view subsystem, std::string_view category, std::string_view message) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    // Explicit lengths, because a string_view need not end in a NUL.
    std::fprintf(stderr, "Vantorel: [%.*s:%.*s] %.*s\n", static_cast<int>(subsystem.size()), subsystem.data(),
                 static_cast<int>(category.size()), category.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace vantorel
