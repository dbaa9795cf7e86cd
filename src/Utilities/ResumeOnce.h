#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantorel {

namespace detail {
template <typename T>
struct OnceCompletion {
    using type = std::function<void(T)>;
};
template <>
struct OnceCompletion<void> {
    using type = std::function<void()>;
};
}  // namespace detail

// Delivers a result exactly once when several callbacks race to deliver it (a
// reply, a time-out, a connection failure): the first call hands its value
// to the wrapped completion, every later call is dropped. Share it by
// std::shared_ptr between the racing callbacks; any thread may call it. The
// completion runs on the delivering thread, outside the lock.
template <typename T = void>
class ResumeOnce {
public:
    using Completion = typename detail::OnceCompletion<T>::type;

    explicit ResumeOnce(Completion completion) : completion_(std::move(completion)) {}
    // Delivers into the promise, so a waiting thread can block on its future.
    explicit ResumeOnce(std::promise<T> promise) : ResumeOnce(fromPromise(std::move(promise))) {}

    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    // True when this call delivered; false when a result was delivered before.
    template <typename U = T>
    requires(!std::is_void_v<U>) bool resume(U value) {
        auto completion = take();
        if (!completion) return false;
        if (*completion) (*completion)(std::move(value));
        return true;
    }

    template <typename U = T>
    requires std::is_void_v<U>
    bool resume() {
        auto completion = take();
        if (!completion) return false;
        if (*completion) (*completion)();
        return true;
    }

    bool hasResumed() const {
        std::lock_guard guard(lock_);
        return !completion_;
    }

private:
    std::optional<Completion> take() {
        std::lock_guard guard(lock_);
        return std::exchange(completion_, std::nullopt);
    }

    static Completion fromPromise(std::promise<T> promise) {
        auto shared = std::make_shared<std::promise<T>>(std::move(promise));
        if constexpr (std::is_void_v<T>) {
            return [shared] { shared->set_value(); };
        } else {
            return [shared](T value) { shared->set_value(std::move(value)); };
        }
    }

    mutable std::mutex lock_;
    std::optional<Completion> completion_;
};

}  // namespace vantorel
