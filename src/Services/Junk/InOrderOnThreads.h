#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace vantorel {

namespace inorder {

// Threads kept for the helpers of every call below: a scan makes several
// calls, and a thread started for each one costs its start and, on its first
// allocations, a fresh allocation arena. A task waits only while every kept
// thread is busy and no more may start.
class HelperThreads {
public:
    static HelperThreads& shared() {
        // Never destroyed: its threads may still wait when the process ends.
        static auto* threads = new HelperThreads;
        return *threads;
    }

    void run(std::function<void()> task) {
        {
            std::lock_guard guard(lock_);
            tasks_.push_back(std::move(task));
            if (idle_ < tasks_.size() && started_ < maximumThreads) {
                ++started_;
                std::thread([this] { work(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    static constexpr std::size_t maximumThreads = 32;

    void work() {
        std::unique_lock guard(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(guard, [&] { return !tasks_.empty(); });
            --idle_;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            guard.unlock();
            task();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
    std::size_t started_ = 0;
};

// The helpers of one call. A helper that starts after the call closed them
// does nothing; closing waits for those already helping, so none touches the
// call's state once it returns.
class Helpers {
public:
    explicit Helpers(std::function<void()> help) : help_(std::move(help)), state_(std::make_shared<State>()) {}
    ~Helpers() { close(); }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    void start() {
        HelperThreads::shared().run([state = state_, help = &help_] {
            {
                std::lock_guard guard(state->lock);
                if (state->closed) return;
                ++state->helping;
            }
            (*help)();
            std::lock_guard guard(state->lock);
            if (--state->helping == 0) state->finished.notify_all();
        });
    }

    void close() {
        std::unique_lock guard(state_->lock);
        state_->closed = true;
        state_->finished.wait(guard, [&] { return state_->helping == 0; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable finished;
        std::size_t helping = 0;
        bool closed = false;
    };
    std::function<void()> help_;
    std::shared_ptr<State> state_;
};

}  // namespace inorder

// Makes one result per index on `threads` threads (the calling one among
// them) and hands every result to `take` on the calling thread, in index
// order, as soon as it and those before it are made. `make` must be safe to
// call on several threads at once; `take` is only called on the caller's
// thread. Once `stop` is requested nothing more is made or taken, and the
// call answers false. What `make` throws is thrown again here, in its turn.
template <typename Result, typename Make, typename Take>
bool inOrderOnThreads(std::size_t count, unsigned threads, std::stop_token stop, const Make& make, const Take& take) {
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool ready = false;
    };
    std::vector<Slot> slots(count);
    std::mutex lock;
    std::condition_variable_any madeOne;
    std::size_t next = 0;  // the next index to make, under `lock`
    // The index the caller sleeps for, under `lock`: only its result wakes
    // it, not each of the thousands made meanwhile.
    std::optional<std::size_t> awaited;
    const auto claimNext = [&]() -> std::optional<std::size_t> {
        std::lock_guard guard(lock);
        if (next == count || stop.stop_requested()) return std::nullopt;
        return next++;
    };
    const auto makeOne = [&](std::size_t index) {
        Slot made;
        try {
            made.result.emplace(make(index));
        } catch (...) {
            made.failure = std::current_exception();
        }
        made.ready = true;
        bool wakesCaller = false;
        {
            std::lock_guard guard(lock);
            slots[index] = std::move(made);
            wakesCaller = awaited == index;
        }
        if (wakesCaller) madeOne.notify_all();
    };
    inorder::Helpers helpers([&] {
        while (const auto index = claimNext()) makeOne(*index);
    });
    for (unsigned helper = 1; helper < threads && helper < count; ++helper) helpers.start();
    for (std::size_t taken = 0; taken < count; ++taken) {
        // The caller makes results too while the one it waits for is not made.
        for (;;) {
            {
                std::unique_lock guard(lock);
                if (slots[taken].ready || stop.stop_requested()) break;
            }
            if (const auto index = claimNext()) {
                makeOne(*index);
                continue;
            }
            std::unique_lock guard(lock);
            awaited = taken;
            madeOne.wait(guard, stop, [&] { return slots[taken].ready; });
            awaited.reset();
            break;
        }
        if (stop.stop_requested()) return false;
        Slot slot = std::move(slots[taken]);
        if (slot.failure) std::rethrow_exception(slot.failure);
        take(std::move(*slot.result));
    }
    return !stop.stop_requested();
}

}  // namespace vantorel
