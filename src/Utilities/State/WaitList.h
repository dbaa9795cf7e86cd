#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace vantorel {

// Coroutines waiting for one event: each `co_await list.wait()` suspends
// until `resumeAll()`, which resumes every waiter at once, in the order they
// arrived, before it returns.
class WaitList {
public:
    struct Awaiter {
        WaitList& list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { list.waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{*this}; }
    void resumeAll() {
        for (auto waiter : std::exchange(waiters_, {})) waiter.resume();
    }
    int count() const { return static_cast<int>(waiters_.size()); }

private:
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace vantorel
