#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Utilities/ByteCount.h"

namespace vantorel::RemovalSizeLine {

// The total of a list for the size sentence: none for an empty list, so a
// sheet with nothing in a group says nothing about that group rather than
// "0 bytes".
template <typename Items, typename Size>
std::optional<std::int64_t> total(const Items& items, Size size) {
    if (items.empty()) return std::nullopt;
    std::int64_t sum = 0;
    for (const auto& item : items) sum = ByteCount::sum(sum, size(item));
    return sum;
}

// "Moving 1.2 GB to Trash, freeing 300 MB", "Moving 1.2 GB to Trash",
// "Freeing 300 MB"; with neither total, "Moving 0 bytes to Trash".
std::string text(std::optional<std::int64_t> toTrash, std::optional<std::int64_t> permanently);

}  // namespace vantorel::RemovalSizeLine
