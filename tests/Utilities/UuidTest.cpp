/*
 * Checks that generated identifiers are version 4 UUIDs, stay distinct when several threads draw
 * them at once, and that only the hyphenated text form is recognised.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/Uuid.h"

using namespace vantorel;

namespace {

bool isVersion4(const std::string& text) {
    const char variant = text[19];
    // In 123E4567-E89B-42D3-A456-426614174000, index 14 is the version digit 4 and index 19 the
    // variant A. Only capital letters pass as the variant, so this also expects upper-case output
    // there.
    return isUuidString(text) && text[14] == '4' &&
           (variant == '8' || variant == '9' || variant == 'A' || variant == 'B');
}

}  // namespace

TEST(Uuid, IdentifiersDrawnOnManyThreadsAtOnceAreDistinctVersion4Texts) {
    constexpr int threadCount = 8;
    constexpr int perThread = 12'500;
    // Sized before the threads start, so the references they hold stay valid and each fills its
    // own vector without a lock.
    std::vector<std::vector<std::string>> drawn(threadCount);
    {
        // A jthread joins when destroyed, so the end of this block guarantees that all drawing is
        // done before the results are read.
        std::vector<std::jthread> threads;
        for (auto& mine : drawn)
            threads.emplace_back([&mine] {
                mine.reserve(perThread);
                for (int i = 0; i < perThread; ++i) mine.push_back(makeUuidString());
            });
    }
    std::set<std::string> distinct;
    for (const auto& mine : drawn)
        for (const auto& text : mine) {
            ASSERT_TRUE(isVersion4(text)) << text;
            distinct.insert(text);
        }
    // The set drops duplicates, so a single repeat would leave fewer than 8 × 12,500 = 100,000.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(threadCount * perThread));
}

TEST(Uuid, RecognisesOnlyTheStandardTextForm) {
    const std::pair<const char*, bool> cases[] = {
        {"123E4567-E89B-42D3-A456-426614174000", true},   {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567E89B42D3A456426614174000", false},      {"123E4567-E89B-42D3-A456-42661417400", false},
        {"123E4567-E89B-42D3-A456-4266141740000", false}, {"123E4567_E89B-42D3-A456-426614174000", false},
        {"G23E4567-E89B-42D3-A456-426614174000", false},  {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isUuidString(text), expected) << text;
}
