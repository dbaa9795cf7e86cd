#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Services/Junk/InOrderOnThreads.h"

using namespace vantorel;
using namespace std::chrono_literals;

// Early indexes are the slowest to make, so later ones are made first; they
// still reach `take` in index order, each once, on the calling thread.
TEST(InOrderOnThreads, TakesEveryResultInIndexOrderOnTheCallingThread) {
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    for (const auto& c : {Case{0, 4}, Case{1, 4}, Case{7, 1}, Case{40, 4}, Case{40, 16}}) {
        SCOPED_TRACE(testing::Message() << c.count << " on " << c.threads);
        const auto caller = std::this_thread::get_id();
        std::vector<std::size_t> taken;
        std::atomic<int> makersOffTheCaller{0};
        const bool finished = inOrderOnThreads<std::size_t>(
            c.count, c.threads, {},
            [&](std::size_t index) {
                if (std::this_thread::get_id() != caller) ++makersOffTheCaller;
                if (index < 3) std::this_thread::sleep_for(20ms);
                return index * 10;
            },
            [&](std::size_t result) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                taken.push_back(result);
            });
        EXPECT_TRUE(finished);
        ASSERT_EQ(taken.size(), c.count);
        for (std::size_t index = 0; index < c.count; ++index) EXPECT_EQ(taken[index], index * 10);
        if (c.threads == 1) EXPECT_EQ(makersOffTheCaller, 0);
    }
}

TEST(InOrderOnThreads, AFailureIsThrownInItsTurnAfterTheResultsBeforeIt) {
    std::vector<int> taken;
    EXPECT_THROW(inOrderOnThreads<int>(
                     20, 4, {},
                     [](std::size_t index) {
                         if (index == 5) throw std::runtime_error("unreadable");
                         return static_cast<int>(index);
                     },
                     [&](int result) { taken.push_back(result); }),
                 std::runtime_error);
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(InOrderOnThreads, StopsTakingOnceStopped) {
    std::stop_source stop;
    std::vector<std::size_t> taken;
    const bool finished = inOrderOnThreads<std::size_t>(
        1'000, 4, stop.get_token(), [](std::size_t index) { return index; },
        [&](std::size_t result) {
            taken.push_back(result);
            if (result == 9) stop.request_stop();
        });
    EXPECT_FALSE(finished);
    ASSERT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken.back(), 9u);
}
