/*
 * Runs coroutine flows and lets them sleep on cancellable timers. `startFlow` returns a handle
 * that `runFlow` shares until the body ends. A sleep resumes through one shared `ResumeOnce`,
 * whichever comes first, its timer or a stop request.
 */
#include "Services/Store/ScanFlows.h"

#include <QTimer>
#include <cmath>

#include "Platform/Clock.h"

namespace vantorel {

namespace {

class LiveFlowTimers final : public FlowTimers {
public:
    double now() const override { return monotonicSeconds(); }
    FlowTimerHandle after(double seconds, std::function<void()> fire) override {
        auto handle = std::make_shared<FlowTimer>();
        // Rounded up so no sleep is cut short: 0.0015 s waits 2 ms.
        const auto milliseconds = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                           [handle, fire = std::move(fire)] {
                               if (!handle->isCancelled()) fire();
                           });
        return handle;
    }
};

QCoro::Task<> runFlow(RunningFlowHandle flow, std::function<QCoro::Task<>(RunningFlow&)> body) {
    // `body` stays in this frame until its task ends, so a lambda's captures outlive the coroutine
    // using them.
    auto task = body(*flow);
    co_await task;
    flow->finish();
}

}  // namespace

std::shared_ptr<FlowTimers> FlowTimers::live() {
    return std::make_shared<LiveFlowTimers>();
}

RunningFlowHandle startFlow(std::function<QCoro::Task<>(RunningFlow&)> body) {
    auto flow = std::make_shared<RunningFlow>();
    runFlow(flow, std::move(body));
    return flow;
}

void FlowSleep::await_suspend(std::coroutine_handle<> waiting) {
    auto once = std::make_shared<ResumeOnce>(waiting);
    timer_ = timers_.after(seconds_, [once] { once->resume(); });
    if (!stop_.stop_possible()) return;
    auto& timers = timers_;
    auto& stopTimer = stopTimer_;
    // A stop already requested runs this callback during construction; the zero-second timer keeps
    // the coroutine from resuming inside it.
    wake_ = std::make_shared<std::stop_callback<std::function<void()>>>(
        stop_, std::function<void()>(
                   [&timers, &stopTimer, once] { stopTimer = timers.after(0, [once] { once->resume(); }); }));
}

}  // namespace vantorel
