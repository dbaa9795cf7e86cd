#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Utilities/ConcurrentMap.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// Waits for the latch, but never forever: false when it did not open in time.
bool openedWithin(std::latch& latch, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (!latch.try_wait()) {
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<int> numbers(int count) {
    std::vector<int> items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = i;
    return items;
}

}  // namespace

TEST(ConcurrentMap, EmptyListGivesEmptyResultForAnyWidth) {
    for (const int width : {-1, 0, 1, 8}) {
        int calls = 0;
        const auto results = ConcurrentMap::values(std::vector<int>{}, width, [&](int) { return ++calls; });
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(calls, 0);
    }
}

TEST(ConcurrentMap, WidthOfOneOrLessRunsInOrderOnTheCallingThread) {
    for (const int width : {-3, 0, 1}) {
        std::vector<int> order;
        std::set<std::thread::id> threads;
        const auto results = ConcurrentMap::values(numbers(5), width, [&](int item) {
            order.push_back(item);
            threads.insert(std::this_thread::get_id());
            return std::to_string(item * 10);
        });
        EXPECT_EQ(results, (std::vector<std::string>{"0", "10", "20", "30", "40"}));
        EXPECT_EQ(order, numbers(5));
        EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    }
}

TEST(ConcurrentMap, RunsOneWorkerPerItemWhenWiderThanTheListAndTheCallerIsOne) {
    // Each transform waits until all three run at once: only three workers
    // at the same time let it pass.
    std::latch allRunning(3);
    std::mutex lock;
    std::set<std::thread::id> threads;
    const auto results = ConcurrentMap::values(numbers(3), 8, [&](int item) {
        allRunning.count_down();
        const bool together = openedWithin(allRunning, 2000ms);
        std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
        return together ? item : -1;
    });
    EXPECT_EQ(results, numbers(3));
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_TRUE(threads.contains(std::this_thread::get_id()));
}

TEST(ConcurrentMap, NeverRunsMoreThanTheWidthAtOnce) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto results = ConcurrentMap::values(numbers(40), 3, [&](int item) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --running;
        return item;
    });
    EXPECT_EQ(results, numbers(40));
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2);
}

TEST(ConcurrentMap, SlowFirstItemDoesNotHoldBackTheOthersAndOrderIsKept) {
    std::latch othersDone(99);
    const auto results = ConcurrentMap::values(numbers(100), 4, [&](int item) {
        if (item == 0) return openedWithin(othersDone, 3000ms) ? 1000 : -1;
        othersDone.count_down();
        return item * 2;
    });
    ASSERT_EQ(results.size(), 100u);
    EXPECT_EQ(results[0], 1000);
    for (int i = 1; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i * 2);
}
