#include "Platform/Clock.h"

#include <atomic>
#include <cmath>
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
    sharedClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {
constexpr std::chrono::seconds referenceEpoch{978'307'200};
}

double secondsSinceReferenceDate(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch() - referenceEpoch).count();
}

std::optional<Date> dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e9) return std::nullopt;
    const auto since = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    return Date(referenceEpoch + since);
}

}  // namespace vantorel
