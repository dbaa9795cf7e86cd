#pragma once

#include <chrono>
#include <memory>

namespace vantorel {

using Date = std::chrono::system_clock::time_point;

// Wall-clock dates come from one injectable clock so tests control "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    // The process-wide clock (the system clock unless a test installed one).
    static std::shared_ptr<const Clock> shared();
    static void setShared(std::shared_ptr<const Clock> clock);
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
};

// Elapsed time on a monotonic clock that keeps counting while the machine
// sleeps (CLOCK_BOOTTIME), in seconds.
double monotonicSeconds();

// The "distant past" of dates that could not be read: the earliest whole
// second a nanosecond time point can hold (about 1677), since year 1 would
// overflow it.
inline constexpr Date distantPast() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::ceil<std::chrono::seconds>(Date::min()));
}

}  // namespace vantorel
