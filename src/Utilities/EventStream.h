#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Log.h"
#include "Utilities/ChunkedQueue.h"

namespace vantorel {

// A stream of events from a producer running on its own thread to one
// consumer. The consumer pulls with `next()` (blocking, empty at the end) or,
// on a thread that must not block (the main thread's adapter), takes what is
// waiting with `tryNext()`/`takeAvailable()` when `onAvailable` tells it
// something arrived. Cancelling or destroying the stream requests stop of the
// producer and, on destruction, joins it; events already sent are not
// withdrawn. Producers must honour their stop token (every wait of theirs
// through it) so that a dropped stream ends promptly. The memory that holds
// waiting events is allocated and freed on the producer's thread only
// (through `ChunkAllocator`), never by the consumer's takes.
template <typename Event, typename ChunkAllocator = std::allocator<std::byte>>
class EventStream {
    using Buffer = ChunkedQueue<Event, 64, ChunkAllocator>;
    struct State {
        std::mutex lock;
        std::condition_variable_any changed;
        Buffer buffer;
        std::size_t capacity = 0;  // 0: unbounded
        bool finished = false;     // the producer has returned
        bool cancelled = false;    // the consumer stopped listening
        std::function<void()> onAvailable;
        // The consumer is waiting for the lock: a producer sending in a
        // tight loop took it back each time before the woken consumer ran,
        // and kept the main thread waiting for as long as its burst lasted.
        std::atomic<bool> consumerWaiting = false;
    };

    // The consumer's hold of the lock; a producer lets a waiting consumer go
    // first.
    static std::unique_lock<std::mutex> lockForConsumer(State& state) {
        std::unique_lock guard(state.lock, std::try_to_lock);
        if (guard.owns_lock()) return guard;
        state.consumerWaiting.store(true, std::memory_order_relaxed);
        guard.lock();
        state.consumerWaiting.store(false, std::memory_order_relaxed);
        return guard;
    }

public:
    // The producer's end.
    class Sink {
    public:
        // Queues the event, waiting while a bounded buffer is full. False, and
        // the event dropped, once the stream was cancelled or dropped: the
        // producer should stop.
        bool send(Event event) {
            // Freed once the lock is let go, here on the producer's thread.
            typename Buffer::Surplus surplus;
            auto guard = lockForProducer();
            if (state_->capacity != 0) {
                state_->changed.wait(guard, stop_,
                                     [&] { return state_->cancelled || state_->buffer.size() < state_->capacity; });
            }
            if (state_->cancelled || stop_.stop_requested()) return false;
            const bool wasEmpty = state_->buffer.empty();
            state_->buffer.push_back(std::move(event));
            surplus = state_->buffer.takeSurplus();
            auto notice = wasEmpty ? state_->onAvailable : nullptr;
            guard.unlock();
            state_->changed.notify_all();
            if (notice) notice();
            return true;
        }

        // Queues `events` in order, as many `send`s would, but wakes the
        // consumer once for all of them. False, and what was not queued yet
        // dropped, once the stream was cancelled or dropped.
        bool sendAll(std::vector<Event> events) {
            // A bounded buffer takes them one at a time, as room comes.
            if (state_->capacity != 0) {
                for (auto& event : events)
                    if (!send(std::move(event))) return false;
                return true;
            }
            typename Buffer::Surplus surplus;
            auto guard = lockForProducer();
            if (state_->cancelled || stop_.stop_requested()) return false;
            if (events.empty()) return true;
            const bool wasEmpty = state_->buffer.empty();
            for (auto& event : events) state_->buffer.push_back(std::move(event));
            surplus = state_->buffer.takeSurplus();
            auto notice = wasEmpty ? state_->onAvailable : nullptr;
            guard.unlock();
            state_->changed.notify_all();
            if (notice) notice();
            return true;
        }

        // Stops when the consumer cancels or drops the stream.
        std::stop_token stopToken() const { return stop_; }
        bool isCancelled() const { return stop_.stop_requested(); }

    private:
        friend class EventStream;
        std::unique_lock<std::mutex> lockForProducer() {
            while (state_->consumerWaiting.load(std::memory_order_relaxed)) std::this_thread::yield();
            return std::unique_lock(state_->lock);
        }
        Sink(std::shared_ptr<State> state, std::stop_token stop) : state_(std::move(state)), stop_(std::move(stop)) {}
        std::shared_ptr<State> state_;
        std::stop_token stop_;
    };

    // Runs `producer(Sink&)` on a thread of its own; the stream ends when it
    // returns. With a `capacity`, `send` waits while that many events are
    // waiting to be read. An exception leaving the producer ends the stream.
    template <typename Producer>
    static EventStream make(Producer producer, std::size_t capacity = 0) {
        EventStream stream;
        stream.state_->capacity = capacity;
        stream.thread_ =
            std::jthread([state = stream.state_, producer = std::move(producer)](std::stop_token stop) mutable {
                Sink sink(state, std::move(stop));
                try {
                    producer(sink);
                } catch (const std::exception& error) {
                    logf("streams", "event producer failed: {}", error.what());
                } catch (...) {
                    logf("streams", "event producer failed");
                }
                finish(*state);
            });
        return stream;
    }

    // A stream that has already ended; assigned over a running one, it
    // ends that one and joins its producer.
    static EventStream empty() {
        EventStream stream;
        stream.state_->finished = true;
        return stream;
    }

    EventStream(EventStream&&) noexcept = default;
    EventStream& operator=(EventStream&& other) noexcept {
        if (this != &other) {
            shutDown();
            state_ = std::move(other.state_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    ~EventStream() { shutDown(); }

    // The next event, waiting for it; empty once the stream has ended, or
    // when it was cancelled and nothing is left to read.
    std::optional<Event> next() {
        if (!state_) return std::nullopt;
        std::unique_lock guard(state_->lock);
        state_->changed.wait(guard, [&] { return !state_->buffer.empty() || state_->finished || state_->cancelled; });
        return pop(guard);
    }

    // The next event if one is waiting; never blocks. Whether the stream has
    // ended is `isFinished()`.
    std::optional<Event> tryNext() {
        if (!state_) return std::nullopt;
        auto guard = lockForConsumer(*state_);
        return pop(guard);
    }

    // Up to `limit` waiting events, in order; never blocks.
    std::vector<Event> takeAvailable(std::size_t limit = std::numeric_limits<std::size_t>::max()) {
        std::vector<Event> events;
        if (!state_) return events;
        {
            const auto guard = lockForConsumer(*state_);
            events.reserve(std::min(limit, state_->buffer.size()));
            while (!state_->buffer.empty() && events.size() < limit) {
                events.push_back(std::move(state_->buffer.front()));
                state_->buffer.pop_front();
            }
        }
        state_->changed.notify_all();
        return events;
    }

    // True when nothing more will come: the producer has ended or the stream
    // was cancelled, and every waiting event has been read.
    bool isFinished() const {
        if (!state_) return true;
        const auto guard = lockForConsumer(*state_);
        return state_->buffer.empty() && (state_->finished || state_->cancelled);
    }

    // Called, on the producer's thread, when an event arrives while nothing
    // was waiting and once when the stream ends; called at once when something
    // is already waiting or the stream already ended. A consumer that takes
    // fewer than all waiting events comes back by itself. The callback must
    // stay valid until it is replaced or the stream is destroyed.
    void setOnAvailable(std::function<void()> onAvailable) {
        if (!state_) return;
        bool already;
        {
            const auto guard = lockForConsumer(*state_);
            state_->onAvailable = onAvailable;
            already = !state_->buffer.empty() || state_->finished;
        }
        if (already && onAvailable) onAvailable();
    }

    // Stops listening: the producer's stop is requested and its waits wake; a
    // consumer blocked in `next()` wakes. Events already sent stay readable.
    void cancel() {
        if (!state_) return;
        {
            std::lock_guard guard(state_->lock);
            state_->cancelled = true;
        }
        thread_.request_stop();
        state_->changed.notify_all();
    }

private:
    EventStream() : state_(std::make_shared<State>()) {}

    static void finish(State& state) {
        std::function<void()> notice;
        typename Buffer::Surplus surplus;
        {
            std::lock_guard guard(state.lock);
            state.finished = true;
            surplus = state.buffer.takeSurplus();
            notice = state.onAvailable;
        }
        state.changed.notify_all();
        if (notice) notice();
    }

    std::optional<Event> pop(std::unique_lock<std::mutex>& guard) {
        if (state_->buffer.empty()) return std::nullopt;
        std::optional<Event> event(std::move(state_->buffer.front()));
        state_->buffer.pop_front();
        guard.unlock();
        if (state_->capacity != 0) state_->changed.notify_all();
        return event;
    }

    void shutDown() {
        cancel();
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<State> state_;
    std::jthread thread_;
};

}  // namespace vantorel
