#pragma once

#include <QMetaObject>
#include <memory>
#include <mutex>

namespace vantorel {

// How work on another thread hands its results to a main-thread object that
// may be gone by then. The object owns the relay through a shared pointer and
// detaches it in its destructor; the worker keeps its own copy and posts
// calls, which run on the object's thread while it exists and are dropped
// once it is detached (a call still queued goes with the object).
template <class Target>
class MainThreadRelay {
public:
    explicit MainThreadRelay(Target* target) : target_(target) {}

    template <class Call>
    void post(Call call) {
        std::lock_guard guard(lock_);
        if (!target_) return;
        QMetaObject::invokeMethod(
            target_, [target = target_, call = std::move(call)]() mutable { call(*target); }, Qt::QueuedConnection);
    }

    void detach() {
        std::lock_guard guard(lock_);
        target_ = nullptr;
    }

private:
    std::mutex lock_;
    Target* target_;
};

}  // namespace vantorel
