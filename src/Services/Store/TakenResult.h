#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <coroutine>
#include <type_traits>
#include <utility>

namespace vantorel {

// co_await: the result of work running on a pool thread, moved out of its
// future once the work has finished.
//
// A future keeps its result until the last copy of the future goes, and
// awaiting the future itself hands back a copy of it. The original was then
// freed by whoever let go of the future last: most often the watcher that
// resumed the waiting code, deleted later on the main thread. A result of
// many thousands of rows (or a pointer the waiting code meant to let go of
// on a pool thread) was freed there, holding the window for as long as that
// took. Taken out, nothing of the result is left behind in the future.
template <typename T>
class TakenResult {
    // Moving the result out must not fall back to copying it.
    static_assert(std::is_nothrow_move_constructible_v<T>, "a result taken out of its future is moved, never copied");

public:
    explicit TakenResult(QFuture<T> future) : future_(std::move(future)) {}

    bool await_ready() const { return future_.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(future_);
    }
    T await_resume() { return future_.takeResult(); }

private:
    QFuture<T> future_;
};

// The result of `future`, taken out of it once it has finished.
template <typename T>
TakenResult<T> takenResult(QFuture<T> future) {
    return TakenResult<T>(std::move(future));
}

}  // namespace vantorel
