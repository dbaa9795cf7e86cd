#pragma once

#include <coroutine>
#include <memory>
#include <utility>

#include <QObject>
#include <QPointer>

namespace vantorel {

// `co_await nextEmission(sender, &Sender::signal)` suspends until the signal's
// next emission. The waiter resumes from the event loop, never inside the
// emitter. Emissions queued behind the first find the wait spent and do
// nothing, so a waiter whose frame is gone by then is never touched. A
// sender destroyed first never resumes the waiter.
template <typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal) : sender_(sender), signal_(signal) {}

    bool await_ready() const noexcept { return sender_.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto wait = std::make_shared<Wait>();
        wait->waiter = waiter;
        wait->connection = QObject::connect(
            sender_.data(), signal_, sender_.data(),
            [wait] {
                if (std::exchange(wait->spent, true)) return;
                QObject::disconnect(wait->connection);
                wait->waiter.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    struct Wait {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        bool spent = false;
    };

    QPointer<Sender> sender_;
    Signal signal_;
};

template <typename Sender, typename Signal>
NextEmission<Sender, Signal> nextEmission(Sender* sender, Signal signal) {
    return {sender, signal};
}

}  // namespace vantorel
