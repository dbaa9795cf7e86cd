#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace vantorel::ConcurrentMap {

// Maps `transform` over the items with no more than `width` running at
// once and gives the results back in input order. The caller works too and
// waits for the last item, which makes this a tool for worker threads, not
// the main one. Workers take the next item when free, so one slow item
// never stalls the rest, and the output order is fixed whatever the timing.
// `transform` runs concurrently and must not throw. A `width` under 1 means
// 1, which runs every item on the caller, in order.
template <typename T, typename Transform>
auto values(const std::vector<T>& items, int width, Transform transform)
    -> std::vector<std::invoke_result_t<Transform&, const T&>> {
    using Result = std::invoke_result_t<Transform&, const T&>;
    const std::size_t count = items.size();
    const std::size_t workers = std::min(count, static_cast<std::size_t>(std::max(width, 1)));
    std::vector<Result> results;
    results.reserve(count);
    if (workers < 2) {
        for (const auto& item : items) results.push_back(transform(item));
        return results;
    }
    // Each slot is written by the one worker that took its index and read
    // only after every worker has been joined.
    std::vector<std::optional<Result>> slots(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t index = next++; index < count; index = next++) slots[index].emplace(transform(items[index]));
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
        work();
    }
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace vantorel::ConcurrentMap
