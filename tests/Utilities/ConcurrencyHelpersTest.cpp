/*
 * Checks two helpers for concurrent work: a map that spreads a transform over a limited number of
 * workers, and a guard that resumes a waiting coroutine once. The map tests watch thread ids,
 * latches and counters from inside the transform, then compare the results with the input order.
 * The guard test suspends a small coroutine, lets eight threads race to resume it, and destroys
 * its frame by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/ConcurrentMap.h"
#include "Utilities/ResumeOnce.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// Waits for the latch, but never forever: false when it did not open in time.
bool openedWithin(std::latch& latch, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    // std::latch has no wait with a time limit, hence the polling. try_wait may also return false
    // by chance when the latch is open, which the next round makes good.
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
        // No lock guards these containers, since the transform is expected to run on this thread
        // alone.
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
        // Taken after the wait. Held from the start of the transform, it would let in one worker
        // at a time and the latch could not open before the time limit.
        std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
        // -1 is no item of the list, so a wait that timed out shows in the comparison of results.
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
        // Raises the maximum without a lock. A failed exchange reloads `seen`: with now 3 and seen
        // 1, if another worker stores 2 first, the loop sees 2 and tries again; had it stored 3,
        // the loop would end.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --running;
        return item;
    });
    EXPECT_EQ(results, numbers(40));
    EXPECT_LE(most.load(), 3);
    // Whether all three workers overlap depends on scheduling, so two at once is enough here.
    EXPECT_GE(most.load(), 2);
}

TEST(ConcurrentMap, SlowFirstItemDoesNotHoldBackTheOthersAndOrderIsKept) {
    // 99 is every item but the first. Item 0 keeps one worker busy until the others are done, so a
    // split that queued items behind it would run into the time limit and give -1.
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

namespace {

// A coroutine that counts how often it ran past its one suspension.
struct CountedWait {
    struct promise_type {
        CountedWait get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // The body starts inside the call, so waitOnce returns after it has reached its co_await.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Stopping at the end keeps the frame alive, which lets the test ask done() and obliges it
        // to call destroy().
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Awaiter that makes the guard from the suspended coroutine's handle and leaves it in the caller's
// pointer, from where the test can resume it.
struct HandOut {
    std::shared_ptr<ResumeOnce>& once;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { once = std::make_shared<ResumeOnce>(waiting); }
    void await_resume() const noexcept {}
};

// Both references are kept in the coroutine frame, so the caller's variables must live until the
// coroutine has run to its end.
CountedWait waitOnce(std::shared_ptr<ResumeOnce>& once, std::atomic<int>& ranOn) {
    co_await HandOut{once};
    ++ranOn;
}

}  // namespace

// An answer, a time-out and a stop request racing from several threads
// wake the waiter once; every later offer is dropped.
TEST(ResumeOnce, ManyRacingResumptionsWakeTheWaiterExactlyOnce) {
    for (int round = 0; round < 50; ++round) {
        std::shared_ptr<ResumeOnce> once;
        std::atomic<int> ranOn{0};
        auto waiting = waitOnce(once, ranOn);
        ASSERT_TRUE(once);
        EXPECT_FALSE(once->hasResumed());
        EXPECT_EQ(ranOn.load(), 0);
        std::latch start(8);
        std::vector<std::thread> racers;
        for (int k = 0; k < 8; ++k)
            racers.emplace_back([&] {
                // Holds each racer until all eight have arrived, so that the calls to resume fall
                // close together.
                start.arrive_and_wait();
                once->resume();
            });
        for (auto& racer : racers) racer.join();
        EXPECT_EQ(ranOn.load(), 1) << "round " << round;
        EXPECT_TRUE(once->hasResumed());
        EXPECT_TRUE(waiting.handle.done());
        // The coroutine now stands at its final suspension, where resuming its handle again would
        // be undefined behaviour; the guard has to drop this call.
        once->resume();
        EXPECT_EQ(ranOn.load(), 1);
        waiting.handle.destroy();
    }
}
