#pragma once

#include <cstdint>
#include <limits>

namespace vantorel::ByteCount {

// Sizes are whole bytes from 0 to 2^53: beyond that no disk holds them, and
// a figure that large (or a negative one) read from somewhere is not a size.
// 2^53 is also the largest whole number a double, and so the views, carry
// exactly.
inline constexpr std::int64_t largest = std::int64_t{1} << 53;

constexpr bool isSize(std::int64_t bytes) {
    return bytes >= 0 && bytes <= largest;
}

// Adds two sizes, staying at the largest 64-bit figure instead of overflowing
// (and at the smallest, for figures that are differences).
constexpr std::int64_t sum(std::int64_t a, std::int64_t b) {
    std::int64_t total = 0;
    if (!__builtin_add_overflow(a, b, &total)) return total;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace vantorel::ByteCount
