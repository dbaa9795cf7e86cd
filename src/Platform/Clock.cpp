/*
 * Keeps one process-wide clock behind a lock, so threads may fetch and replace it concurrently,
 * and reads elapsed time separately from the kernel.
 */
#include "Platform/Clock.h"

#include <atomic>
#include <mutex>
#include <time.h>

namespace vantorel {
namespace {
std::mutex clockLock;
std::shared_ptr<const Clock>& sharedClock() {
    static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

std::shared_ptr<const Clock> Clock::shared() {
    std::lock_guard lock(clockLock);
    return sharedClock();
}

void Clock::setShared(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(clockLock);
    // Null brings back a fresh system clock, so shared() has a clock to return.
    sharedClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace vantorel
