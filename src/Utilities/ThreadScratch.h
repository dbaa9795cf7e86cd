#pragma once

#include <cstddef>
#include <optional>
#include <utility>

// Working storage a thread keeps between calls. A call that builds something
// large from scratch takes over, cleared, what the thread's last call of the
// same kind left, instead of mapping and faulting in fresh pages each time
// (on some machines that costs more than the work); a call made while
// another holds it gets storage of its own. Storage beyond `keptBytes` is
// let go rather than kept.
//
// T needs `clear()` (keeping its storage) and `capacityBytes()`.
namespace vantorel {

template <typename T>
class ThreadScratch {
public:
    static constexpr std::size_t keptBytes = std::size_t{64} << 20;

    ThreadScratch() {
        auto& kept = spare();
        if (!kept) return;
        value_ = std::move(*kept);
        kept.reset();
        value_.clear();
    }
    // The thread keeps the larger of this storage and what it kept already.
    ~ThreadScratch() {
        auto& kept = spare();
        const std::size_t bytes = value_.capacityBytes();
        if (bytes <= keptBytes && (!kept || kept->capacityBytes() < bytes)) kept.emplace(std::move(value_));
    }
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    T& operator*() { return value_; }
    T* operator->() { return &value_; }

private:
    static std::optional<T>& spare() {
        thread_local std::optional<T> kept;
        return kept;
    }

    T value_;
};

}  // namespace vantorel
