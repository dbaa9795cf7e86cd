#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "Utilities/State/AppTimers.h"

namespace vantorel::fixtures {

// Timers that fire only when the test advances them, in due order.
class ManualTimers final : public AppTimers {
public:
    AppTimerHandle after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto handle = std::make_shared<AppTimer>();
        pending_.push_back({now_ + delay, sequence_++, handle, std::move(fire)});
        return handle;
    }

    // Moves time on by `by`, firing every timer that falls due on the way;
    // timers armed while firing fire too when they fall due within it.
    void advance(std::chrono::milliseconds by) {
        const auto end = now_ + by;
        while (true) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == pending_.end() || next->due > end) break;
            Entry entry = std::move(*next);
            pending_.erase(next);
            now_ = entry.due;
            if (!entry.handle->isCancelled()) entry.fire();
        }
        now_ = end;
    }

    // Timers armed and neither fired nor cancelled.
    int liveCount() const {
        return static_cast<int>(
            std::count_if(pending_.begin(), pending_.end(), [](const Entry& e) { return !e.handle->isCancelled(); }));
    }
    // Delays of the live timers, from now.
    std::vector<std::chrono::milliseconds> liveDelays() const {
        std::vector<std::chrono::milliseconds> delays;
        for (const auto& entry : pending_)
            if (!entry.handle->isCancelled()) delays.push_back(entry.due - now_);
        return delays;
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        long sequence;
        AppTimerHandle handle;
        std::function<void()> fire;
    };
    std::vector<Entry> pending_;
    std::chrono::milliseconds now_{0};
    long sequence_ = 0;
};

}  // namespace vantorel::fixtures
