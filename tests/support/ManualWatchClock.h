#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Services/RemovedApps/State/WatchClock.h"

namespace vantorel::fixtures {

// A watch clock that only moves when the test moves it. Timers due by then
// run inside `advance`, in due order (ties in the order they were set), on
// the calling thread, each at its own due time.
class ManualWatchClock final : public WatchClock {
public:
    Duration now() const override { return now_; }

    void after(Duration delay, QObject* context, std::function<void()> action) override {
        timers_.push_back({now_ + delay, sequence_++, context, std::move(action)});
    }

    void advance(Duration by) {
        const auto end = now_ + by;
        while (true) {
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == timers_.end() || next->due > end) break;
            auto timer = std::move(*next);
            timers_.erase(next);
            now_ = std::max(now_, timer.due);
            if (timer.context) timer.action();
        }
        now_ = end;
    }

    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Timer {
        Duration due;
        std::uint64_t sequence;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    Duration now_{std::chrono::hours(1)};
    std::uint64_t sequence_ = 0;
    std::vector<Timer> timers_;
};

}  // namespace vantorel::fixtures
