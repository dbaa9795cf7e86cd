#pragma once

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace vantorel {

// 0, 1, …, count - 1: the order that leaves a list as it stands, for a
// sort to rearrange.
inline std::vector<std::size_t> identityOrder(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

// `items` in `order` (places in `items`), each moved once, not copied;
// `items` is left holding moved-from values.
template <typename T>
std::vector<T> movedInOrder(std::vector<T>& items, const std::vector<std::size_t>& order) {
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (const auto k : order) sorted.push_back(std::move(items[k]));
    return sorted;
}

}  // namespace vantorel
