/*
 * Checks that `inOrderOnThreads` makes results on several threads yet hands them over in index
 * order on the thread that called it. Each test passes a make callback, which may run on any
 * thread, and a take callback, which fills a plain vector for the checks afterwards. The later
 * tests cover a throwing maker, a stop request, helping threads over repeated calls, and calls
 * that overlap or nest.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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
    // A count of 0 takes nothing and still finishes, a count of 1 leaves nothing to share out, and
    // 16 threads for 40 results lets many makers run at once.
    for (const auto& c : {Case{0, 4}, Case{1, 4}, Case{7, 1}, Case{40, 4}, Case{40, 16}}) {
        SCOPED_TRACE(testing::Message() << c.count << " on " << c.threads);
        const auto caller = std::this_thread::get_id();
        std::vector<std::size_t> taken;
        // Makers run at the same time, so their counter is atomic; `taken` needs no lock because
        // only the calling thread appends to it.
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
        // With one thread allowed, the caller has to make all the results itself.
        if (c.threads == 1) EXPECT_EQ(makersOffTheCaller, 0);
    }
}

TEST(InOrderOnThreads, AFailureIsThrownInItsTurnAfterTheResultsBeforeIt) {
    std::vector<int> taken;
    EXPECT_THROW(inOrderOnThreads<int>(
                     20, 4, {},
                     [](std::size_t index) {
                         // Indexes after 5 may already be made when this throws, but the exception
                         // has to wait until 0 to 4 are taken and then leave the call on the
                         // caller's side.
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
            // The stop comes from inside `take`, so results 0 to 9 are in and nothing after them
            // may follow, even if other threads have already made more.
            if (result == 9) stop.request_stop();
        });
    EXPECT_FALSE(finished);
    ASSERT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken.back(), 9u);
}

// The helping threads are kept between calls: a later call is helped too,
// not left to its caller alone.
TEST(InOrderOnThreads, EveryCallIsHelpedByOtherThreads) {
    for (int call = 0; call < 3; ++call) {
        std::mutex lock;
        std::condition_variable entered;
        std::set<std::thread::id> makers;
        inOrderOnThreads<int>(
            4, 4, {},
            [&](std::size_t) {
                std::unique_lock guard(lock);
                makers.insert(std::this_thread::get_id());
                entered.notify_all();
                // Waiting releases the lock, so a second maker can enter and add its id. The
                // two-second limit makes an unhelped call fail the check below instead of hanging.
                entered.wait_for(guard, 2s, [&] { return makers.size() >= 2; });
                return 0;
            },
            [](int) {});
        EXPECT_GE(makers.size(), 2u) << "call " << call;
    }
}

// Several scans weigh their folders at once, and a result may need a call of
// its own: every call still takes all of its results, in order.
TEST(InOrderOnThreads, CallsAtOnceAndCallsWithinAResultEachTakeTheirOwnInOrder) {
    constexpr std::size_t count = 60;
    // Sized before the threads start, so the outer vector never moves and each caller appends only
    // to its own element.
    std::vector<std::vector<std::size_t>> taken(8);
    std::vector<std::thread> callers;
    for (std::size_t caller = 0; caller < taken.size(); ++caller)
        callers.emplace_back([&, caller] {
            inOrderOnThreads<std::size_t>(
                count, 4, {},
                [&](std::size_t index) {
                    // The caller's number keeps results apart: caller 3 makes 3012 for index 12,
                    // and 60 results never reach the next thousand.
                    if (index % 10 != 0) return index + caller * 1000;
                    // The inner call's results, added up in its own order.
                    std::size_t sum = 0;
                    inOrderOnThreads<std::size_t>(
                        5, 3, {}, [](std::size_t inner) { return inner; }, [&](std::size_t part) { sum += part; });
                    // The inner results 0 to 4 add up to 10; any other sum shifts this result by a
                    // million, which the comparison at the end catches.
                    return index + caller * 1000 + (sum == 10 ? 0 : 1'000'000);
                },
                [&](std::size_t result) { taken[caller].push_back(result); });
        });
    // All callers must be done before `taken` is read from this thread.
    for (auto& caller : callers) caller.join();
    for (std::size_t caller = 0; caller < taken.size(); ++caller) {
        ASSERT_EQ(taken[caller].size(), count) << caller;
        for (std::size_t index = 0; index < count; ++index)
            EXPECT_EQ(taken[caller][index], index + caller * 1000) << caller;
    }
}
