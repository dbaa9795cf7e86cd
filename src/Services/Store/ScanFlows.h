#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <atomic>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Services/Store/FlowTask.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Utilities/EventStream.h"
#include "Utilities/ResumeOnce.h"

// What the store's scan flows are built from: timers they can be given (so
// tests move time by hand), flows whose end can be awaited, a sleep that a
// cancellation wakes, and the main-thread wait for a stream's next events.
namespace vantorel {

// One scheduled callback; cancelling it means it never runs.
class FlowTimer {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};
using FlowTimerHandle = std::shared_ptr<FlowTimer>;

// Main-thread timers over a monotonic clock that keeps counting in sleep.
class FlowTimers {
public:
    virtual ~FlowTimers() = default;
    // Monotonic seconds.
    virtual double now() const = 0;
    // Runs `fire` on the main thread once `seconds` have passed, unless the
    // handle is cancelled first. Never runs it before returning.
    virtual FlowTimerHandle after(double seconds, std::function<void()> fire) = 0;

    // Qt timers over the boot-time clock.
    static std::shared_ptr<FlowTimers> live();
};

// A flow the store started, whose end others can await.
class RunningFlow : public FlowTask {
public:
    bool isDone() const { return done_; }
    // Runs `then` when the flow ends (at once when it has ended).
    void whenDone(std::function<void()> then) {
        if (done_)
            then();
        else
            waiters_.push_back(std::move(then));
    }
    void finish() {
        done_ = true;
        auto waiters = std::move(waiters_);
        for (auto& waiter : waiters) waiter();
    }

private:
    bool done_ = false;
    std::vector<std::function<void()>> waiters_;
};
using RunningFlowHandle = std::shared_ptr<RunningFlow>;

// Starts `body` as a flow of its own; it runs until its first wait before
// this returns. The body gets the flow, whose stop token is its cancellation.
RunningFlowHandle startFlow(std::function<QCoro::Task<>(RunningFlow&)> body);

// The handles the scan flows keep in the store are all started by
// `startFlow`; this gives back the awaitable flow behind one.
inline RunningFlowHandle runningFlow(const FlowTaskHandle& handle) {
    return std::static_pointer_cast<RunningFlow>(handle);
}

// co_await: resumes when the flow has ended.
struct FlowEnd {
    RunningFlowHandle flow;
    bool await_ready() const noexcept { return !flow || flow->isDone(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        flow->whenDone([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// co_await: resumes after `seconds`, or soon after `stop` is requested (on a
// later turn of the main thread, never inside the request itself).
class FlowSleep {
public:
    FlowSleep(FlowTimers& timers, double seconds, std::stop_token stop = {})
        : timers_(timers), seconds_(seconds), stop_(std::move(stop)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() noexcept {
        wake_.reset();
        if (timer_) timer_->cancel();
    }

private:
    FlowTimers& timers_;
    double seconds_;
    std::stop_token stop_;
    FlowTimerHandle timer_;
    FlowTimerHandle stopTimer_;
    std::shared_ptr<std::stop_callback<std::function<void()>>> wake_;
};

// co_await: the events waiting on a stream, at least one and at most
// `limit`, or none once it has ended or once `stop` is requested: a
// cancelled consumer must not wait for a producer that may stay silent for
// minutes. The producer's notice and the stop request are carried to the
// main thread.
template <typename Event>
class NextEvents {
public:
    explicit NextEvents(EventStream<Event>& stream, std::stop_token stop = {},
                        std::size_t limit = std::numeric_limits<std::size_t>::max())
        : stream_(stream), stop_(std::move(stop)), limit_(limit) {}
    bool await_ready() {
        if (stop_.stop_requested()) return true;
        events_ = stream_.takeAvailable(limit_);
        return !events_.empty() || stream_.isFinished();
    }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto once = std::make_shared<ResumeOnce>(waiting);
        auto resumeOnMainThread = [once] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [once] { once->resume(); }, Qt::QueuedConnection);
        };
        stream_.setOnAvailable(resumeOnMainThread);
        if (stop_.stop_possible())
            wake_ = std::make_shared<std::stop_callback<std::function<void()>>>(
                stop_, std::function<void()>(resumeOnMainThread));
    }
    std::vector<Event> await_resume() {
        wake_.reset();
        stream_.setOnAvailable(nullptr);
        if (stop_.stop_requested()) return {};
        if (events_.empty()) events_ = stream_.takeAvailable(limit_);
        return std::move(events_);
    }

private:
    EventStream<Event>& stream_;
    std::stop_token stop_;
    std::size_t limit_;
    std::vector<Event> events_;
    std::shared_ptr<std::stop_callback<std::function<void()>>> wake_;
};

// A stream's producer may be finishing a measurement when its consumer
// stops; its end is waited for on a pool thread, never on the main thread.
template <typename Event>
void releaseInBackground(EventStream<Event>& stream) {
    stream.cancel();
    releaseOnPool(std::make_shared<EventStream<Event>>(std::move(stream)));
}

// How a stream's consumption ended: the stream ran out, the consumer
// stopped early, or the owner went away while it waited.
enum class StreamEnd { ended, stopped, ownerGone };

// Hands each event of the stream to `handle` in order, while `live()` holds
// before each one and `owner` (a weak pointer) is still there.
template <typename Event, typename Owner, typename Live, typename Handle>
QCoro::Task<StreamEnd> consumeStream(EventStream<Event>& stream, Owner owner, Live& live, Handle& handle,
                                     std::stop_token stop = {}) {
    while (true) {
        NextEvents<Event> next(stream, stop);
        auto events = co_await next;
        if (!owner) co_return StreamEnd::ownerGone;
        if (stop.stop_requested()) co_return StreamEnd::stopped;
        if (events.empty()) co_return StreamEnd::ended;
        for (auto& event : events) {
            if (!live()) co_return StreamEnd::stopped;
            handle(event);
        }
    }
}

}  // namespace vantorel
