/*
 * Checks how repeated readings of free space after a removal become a gain that may be claimed.
 * settle keeps reading until two neighbouring readings agree, then compares the last one with the
 * baseline. A failed reading, a missing baseline or running out of attempts gives unknown.
 * settledGain runs the same steps and returns just the claimable bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Services/Deletion/Report/VolumeCapacity.h"

using namespace vantorel;
using namespace vantorel::VolumeCapacityReader;

namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t baseline = 50'000 * MiB;

// Readings need not be equal to agree: 0 and 100 MiB are too far apart, 100 and 110 MiB are close
// enough, and the later one becomes the gain. Two agreeing readings of 20 MiB settle as well, but
// below the noise floor.
TEST(SettledGain, SettlesOnTwoAgreeingReadingsAndOnlyThen) {
    const struct {
        const char* name;
        std::optional<std::int64_t> since;
        std::vector<std::optional<std::int64_t>> gains;  // readings less the baseline
        int attempts;
        SettledGain expected;
        int reads;
    } cases[] = {
        {"grows then settles", baseline, {0, 100 * MiB, 110 * MiB}, 10, SettledGain::gained(110 * MiB), 3},
        {"a small gain repeats", baseline, {20 * MiB, 20 * MiB}, 10, SettledGain::belowNoiseFloor(), 2},
        {"space shrank", baseline, {-3 * MiB, -3 * MiB}, 10, SettledGain::belowNoiseFloor(), 2},
        {"never agrees", baseline, {0, 100 * MiB, 200 * MiB, 300 * MiB}, 4, SettledGain::unknown(), 4},
        {"one attempt never settles", baseline, {500 * MiB}, 1, SettledGain::unknown(), 1},
        {"a reading fails", baseline, {0, std::nullopt, 0}, 10, SettledGain::unknown(), 2},
        {"no baseline", std::nullopt, {0, 0}, 10, SettledGain::unknown(), 0},
    };
    for (const auto& c : cases) {
        int reads = 0;
        std::vector<Seconds> sleeps;
        const auto result = settle(
            c.since, c.attempts, Seconds(1),
            [&]() -> std::optional<std::int64_t> {
                // at() throws if settle reads more often than the row has readings, so an extra
                // poll cannot pass unnoticed.
                const auto gain = c.gains.at(static_cast<size_t>(reads++));
                if (!gain) return std::nullopt;
                return baseline + *gain;
            },
            [&](Seconds interval) { sleeps.push_back(interval); });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        // Waiting happens between readings only: three readings take two sleeps. With no reading
        // the difference would be -1, so it is clamped to 0.
        EXPECT_EQ(sleeps.size(), static_cast<size_t>(std::max(0, c.reads - 1))) << c.name;
    }
}

TEST(SettledGain, ClaimsOnlyAGain) {
    EXPECT_EQ(SettledGain::gained(3 * MiB).claimableBytes(), 3 * MiB);
    EXPECT_EQ(SettledGain::belowNoiseFloor().claimableBytes(), std::nullopt);
    EXPECT_EQ(SettledGain::unknown().claimableBytes(), std::nullopt);

    std::vector<std::int64_t> readings{baseline + 3'000 * MiB, baseline + 3'010 * MiB};
    size_t next = 0;
    const auto read = [&]() -> std::optional<std::int64_t> { return readings.at(next++); };
    // The two readings are 10 MiB apart and agree, so the second is claimed and a third would
    // throw.
    EXPECT_EQ(settledGain(baseline, 10, Seconds(1), read, [](Seconds) {}), 3'010 * MiB);
}

}  // namespace
