#pragma once

#include <chrono>
#include <functional>
#include <memory>

// One-shot main-thread timers behind an interface, so the waits of the menu
// bar and the notification triggers move with a test's hand instead of the
// wall clock.
namespace vantorel {

// A scheduled callback; once cancelled it never runs.
class AppTimer {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};
using AppTimerHandle = std::shared_ptr<AppTimer>;

class AppTimers {
public:
    virtual ~AppTimers() = default;
    // Runs `fire` on the main thread once `delay` has passed, unless the
    // handle was cancelled first. Never runs it before returning.
    virtual AppTimerHandle after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // Qt's precise single-shot timers.
    static std::shared_ptr<AppTimers> live();
};

}  // namespace vantorel
