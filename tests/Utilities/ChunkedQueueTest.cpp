#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Utilities/ChunkedQueue.h"
#include "support/FreesByThread.h"

using namespace vantorel;

namespace {

// Counts the values alive, so a value destroyed twice or never shows.
struct Counted {
    static inline int alive = 0;
    std::string text;
    explicit Counted(std::string value) : text(std::move(value)) { ++alive; }
    Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++alive; }
    Counted& operator=(Counted&&) = delete;
    ~Counted() { --alive; }
};

}  // namespace

// Pushes and pops in runs of the given lengths (pushes at even places, pops
// at odd ones) against a plain deque, across chunk ends and the queue
// running empty in the middle of a chunk and at its end.
TEST(ChunkedQueue, KeepsFirstInFirstOutAcrossChunksForAnyRunOfPushesAndPops) {
    const std::vector<std::vector<int>> patterns = {
        {4, 4},                      // never leaves the first chunk
        {4, 4, 4, 2},                // empties mid-chunk, then refills from its start
        {4, 2, 3, 5},                // the last value of a chunk empties the queue
        {300, 100, 50, 250},         // many chunks, spares taken back
        {1000, 999, 500, 200, 301},  // more chunks used up than are kept spare
    };
    for (const auto& pattern : patterns) {
        ChunkedQueue<std::string, 4> queue;
        std::deque<std::string> expected;
        int next = 0;
        for (std::size_t run = 0; run < pattern.size(); ++run) {
            for (int i = 0; i < pattern[run]; ++i) {
                if (run % 2 == 0) {
                    queue.push_back(std::to_string(next));
                    expected.push_back(std::to_string(next++));
                    continue;
                }
                ASSERT_FALSE(queue.empty());
                EXPECT_EQ(queue.front(), expected.front());
                queue.pop_front();
                expected.pop_front();
            }
            ASSERT_EQ(queue.size(), expected.size()) << "run " << run;
        }
        while (!expected.empty()) {
            EXPECT_EQ(queue.front(), expected.front());
            queue.pop_front();
            expected.pop_front();
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(ChunkedQueue, DestroysEveryValueOnceWhetherTakenClearedOrLeft) {
    {
        ChunkedQueue<Counted, 4> queue;
        for (int i = 0; i < 10; ++i) queue.push_back(Counted(std::to_string(i)));
        EXPECT_EQ(Counted::alive, 10);
        for (int i = 0; i < 6; ++i) queue.pop_front();
        EXPECT_EQ(Counted::alive, 4);
        queue.clear();
        EXPECT_EQ(Counted::alive, 0);
        for (int i = 0; i < 7; ++i) queue.push_back(Counted(std::to_string(i)));
        EXPECT_EQ(queue.front().text, "0");
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Taking values frees no chunk, however many it empties: the producer frees
// what is kept beyond a few spares, on its own thread, through the surplus.
TEST(ChunkedQueue, TakingFreesNoChunkAndTheSurplusIsFreedByWhoeverHoldsIt) {
    using fixtures::FreesByThread;
    FreesByThread::reset();
    {
        ChunkedQueue<int, 4, FreesByThread::Allocator<std::byte>> queue;
        for (int i = 0; i < 400; ++i) queue.push_back(i);
        for (int i = 0; i < 400; ++i) queue.pop_front();
        EXPECT_EQ(FreesByThread::total(), 0) << "a take freed a chunk";
        {
            auto surplus = queue.takeSurplus();
            EXPECT_FALSE(surplus.empty());
            EXPECT_EQ(FreesByThread::total(), 0) << "freed before the surplus was let go";
        }
        // 100 chunks were used up; a handful stay spare for the producer.
        EXPECT_GE(FreesByThread::total(), 90);
        const int freedBySurplus = FreesByThread::total();
        EXPECT_TRUE(queue.takeSurplus().empty());
        // The spares kept are used again before any chunk is allocated.
        for (int i = 0; i < 20; ++i) queue.push_back(i);
        for (int i = 0; i < 20; ++i) queue.pop_front();
        EXPECT_TRUE(queue.takeSurplus().empty());
        EXPECT_EQ(FreesByThread::total(), freedBySurplus);
    }
}
