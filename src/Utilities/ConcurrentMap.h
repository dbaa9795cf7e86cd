#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace vantorel::ConcurrentMap {

// Applies `transform` to every item, at most `width` at a time, and returns
// the results in the order of the items. The calling thread is one of the
// workers and the call blocks until every item is done, so it is for
// background threads only. Items are handed out one at a time: a slow item
// does not hold back the others, and the result order never depends on
// timing. `transform` is called from several threads at once and must not
// throw. A width below 1 counts as 1; with one worker everything runs on the
// calling thread, in order.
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
