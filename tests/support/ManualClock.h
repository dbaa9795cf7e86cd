/*
 * Keeps a settable time behind a mutex, so one thread can move it while others read it; set may
 * also go backwards, and advance reads and adds under one lock.
 */
#pragma once

#include <chrono>
#include <mutex>

#include "Platform/Clock.h"

namespace vantorel::fixtures {

// A clock that only moves when the test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{std::chrono::seconds{1'800'000'000}}) : now_(start) {}

    Date now() const override {
        std::lock_guard lock(lock_);
        return now_;
    }
    void set(Date date) {
        std::lock_guard lock(lock_);
        now_ = date;
    }
    void advance(std::chrono::system_clock::duration by) {
        std::lock_guard lock(lock_);
        now_ += by;
    }

private:
    // Mutable because now is const and still has to lock.
    mutable std::mutex lock_;
    Date now_;
};

}  // namespace vantorel::fixtures
