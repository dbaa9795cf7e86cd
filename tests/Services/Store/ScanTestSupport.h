#pragma once

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Services/Store/ScanFlows.h"
#include "Utilities/EventStream.h"

namespace vantorel::testing {

// Timers that only fire when the test moves time on.
class ManualFlowTimers final : public FlowTimers {
public:
    double now() const override { return now_; }
    FlowTimerHandle after(double seconds, std::function<void()> fire) override {
        auto handle = std::make_shared<FlowTimer>();
        pending_.emplace(std::pair{now_ + std::max(0.0, seconds), next_++}, Entry{handle, std::move(fire)});
        return handle;
    }
    // Fires every timer due within `seconds`, in due order, then sets the time.
    void advance(double seconds) {
        const double target = now_ + seconds;
        while (!pending_.empty() && pending_.begin()->first.first <= target + 1e-12) {
            auto node = pending_.extract(pending_.begin());
            now_ = std::max(now_, node.key().first);
            if (!node.mapped().handle->isCancelled()) node.mapped().fire();
        }
        now_ = target;
    }
    // Timers armed and neither fired nor cancelled.
    int liveCount() const {
        return static_cast<int>(std::count_if(pending_.begin(), pending_.end(),
                                              [](const auto& entry) { return !entry.second.handle->isCancelled(); }));
    }

private:
    struct Entry {
        FlowTimerHandle handle;
        std::function<void()> fire;
    };
    double now_ = 1000.0;
    long next_ = 0;
    std::map<std::pair<double, long>, Entry> pending_;
};

// A stream the test feeds event by event and ends when it chooses.
template <typename Event>
class Feed : public std::enable_shared_from_this<Feed<Event>> {
public:
    void push(std::vector<Event> events) {
        {
            std::lock_guard guard(lock_);
            for (auto& event : events) queue_.push_back(std::move(event));
            pushed_ += events.size();
        }
        changed_.notify_all();
    }
    void close() {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    std::size_t sent() const { return sent_.load(); }
    std::size_t pushed() const {
        std::lock_guard guard(lock_);
        return pushed_;
    }

    EventStream<Event> stream() {
        return EventStream<Event>::make([self = this->shared_from_this()](typename EventStream<Event>::Sink& sink) {
            while (true) {
                std::unique_lock guard(self->lock_);
                self->changed_.wait(guard, sink.stopToken(), [&] { return !self->queue_.empty() || self->closed_; });
                if (sink.isCancelled()) return;
                if (self->queue_.empty()) return;
                auto event = std::move(self->queue_.front());
                self->queue_.pop_front();
                guard.unlock();
                sink.send(std::move(event));
                ++self->sent_;
            }
        });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<Event> queue_;
    std::size_t pushed_ = 0;
    bool closed_ = false;
    std::atomic<std::size_t> sent_{0};
};

// Runs the main thread's events (and zero-delay timers) until the predicate
// holds; false when it did not within thirty seconds (a loaded machine runs sanitized tests slowly).
inline bool pumpUntil(ManualFlowTimers& timers, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            timers.advance(0);
        }
        if (done()) return true;
        QThread::msleep(1);
    }
    return false;
}

// Lets every event the feed has sent reach its consumer on the main thread.
template <typename Event>
bool deliver(ManualFlowTimers& timers, const Feed<Event>& feed) {
    const bool sent = pumpUntil(timers, [&] { return feed.sent() == feed.pushed(); });
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        timers.advance(0);
    }
    return sent;
}

}  // namespace vantorel::testing
