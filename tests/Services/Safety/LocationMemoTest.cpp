/*
 * Checks a memo of yes-or-no answers by path. It drops everything at once when it is full or when
 * the generation number changes.
 */
#include <gtest/gtest.h>

#include "Services/Safety/LocationMemo.h"

using namespace vantorel;

TEST(LocationMemo, HoldsTwentyThousandAnswersAndEmptiesBeforeTheNext) {
    LocationMemo memo(20'000);
    memo.store("/first", true, 1);
    for (int i = 1; i < 20'000; ++i) memo.store("/p" + std::to_string(i), i % 2 == 0, 1);
    EXPECT_EQ(memo.size(), 20'000u);
    EXPECT_EQ(memo.find("/first", 1), true);
    EXPECT_EQ(memo.find("/p3", 1), false);

    // The memo is at its limit of 20,000, so this store clears it first and leaves one entry.
    memo.store("/one-more", false, 1);
    EXPECT_EQ(memo.size(), 1u);
    EXPECT_EQ(memo.find("/first", 1), std::nullopt);
    EXPECT_EQ(memo.find("/one-more", 1), false);
}

TEST(LocationMemo, AnotherGenerationForgetsEarlierAnswers) {
    LocationMemo memo(10);
    memo.store("/a", true, 1);
    EXPECT_EQ(memo.find("/a", 2), std::nullopt);
    memo.store("/b", false, 2);
    // Going back to generation 1 does not bring /a back.
    EXPECT_EQ(memo.find("/a", 1), std::nullopt);
    EXPECT_EQ(memo.find("/b", 2), false);
    EXPECT_EQ(memo.size(), 1u);
}
