/*
 * Checks which 64-bit counts pass as a size, zero up to ByteCount::largest, and that sums are held
 * at the ends of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Utilities/ByteCount.h"

using namespace vantorel;

namespace {
constexpr auto most = std::numeric_limits<std::int64_t>::max();
constexpr auto least = std::numeric_limits<std::int64_t>::min();
}  // namespace

TEST(ByteCount, WhatIsASize) {
    const std::pair<std::int64_t, bool> cases[] = {
        {0, true},     {1, true},      {ByteCount::largest, true}, {ByteCount::largest + 1, false}, {-1, false},
        {most, false}, {least, false},
    };
    for (const auto& [bytes, isSize] : cases) EXPECT_EQ(ByteCount::isSize(bytes), isSize) << bytes;
}

TEST(ByteCount, SumsStopAtTheEndsInsteadOfOverflowing) {
    struct Case {
        std::int64_t a, b, sum;
    };
    // `most` is 2^63 - 1, so most / 2 + 1 is 2^62 and its double is one past the end, which must
    // give `most`. ByteCount::largest does not limit a sum: twice that value comes out whole.
    const Case cases[] = {
        {1, 2, 3},
        {most / 2 + 1, most / 2 + 1, most},
        {most, most, most},
        {most, -1, most - 1},
        {least, -1, least},
        {least + 5, -10, least},
        {ByteCount::largest, ByteCount::largest, 2 * ByteCount::largest},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCount::sum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(ByteCount::sum(c.b, c.a), c.sum) << c.b << " + " << c.a;
    }
}
