#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace vantorel {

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
        {
            std::lock_guard guard(lock);
            slots[index] = std::move(made);
        }
        madeOne.notify_all();
    };
    std::vector<std::jthread> helpers;
    for (unsigned helper = 1; helper < threads && helper < count; ++helper)
        helpers.emplace_back([&] {
            while (const auto index = claimNext()) makeOne(*index);
        });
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
            madeOne.wait(guard, stop, [&] { return slots[taken].ready; });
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
