#pragma once

#include <atomic>
#include <coroutine>

namespace vantorel {

// A suspended coroutine that several callbacks race to wake (an answer, a
// time-out, a stop request): the first `resume()` resumes it, from
// whichever thread calls, and every later call does nothing, so it is
// never resumed twice. Shared by the callbacks, typically through a
// shared_ptr that outlives the last of them.
//
// Cancellation itself needs no helper here: a std::stop_source raised by
// the task and a std::stop_token polled by the synchronous work is the
// thread-safe flag, and std::stop_callback carries a raise to a waiter.
class ResumeOnce {
public:
    explicit ResumeOnce(std::coroutine_handle<> waiting) : waiting_(waiting) {}
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    void resume() {
        if (resumed_.exchange(true, std::memory_order_acq_rel)) return;
        waiting_.resume();
    }
    bool hasResumed() const { return resumed_.load(std::memory_order_acquire); }

private:
    std::coroutine_handle<> waiting_;
    std::atomic<bool> resumed_{false};
};

}  // namespace vantorel
