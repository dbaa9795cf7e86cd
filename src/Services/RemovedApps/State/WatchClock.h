#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace vantorel {

// The time the removed-app watcher and the watch agent wait on: a monotonic
// clock that keeps counting while the machine sleeps, and one-shot timers
// that run on the main thread. Tests install a clock they move by hand.
class WatchClock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~WatchClock() = default;
    virtual Duration now() const = 0;
    // Runs `action` on the main thread once `delay` has passed, unless
    // `context` was destroyed by then. Timers are never cancelled: whoever
    // schedules one checks on waking whether it is still wanted.
    virtual void after(Duration delay, QObject* context, std::function<void()> action) = 0;

    static std::shared_ptr<WatchClock> live();
};

}  // namespace vantorel
