/*
 * Follows one value made on the global thread pool: started, pending, taken once and then gone. A
 * second start while the first is pending must not run its function.
 */
#include <gtest/gtest.h>

#include <QThreadPool>
#include <thread>

#include "Services/Store/MadeOnPool.h"

namespace vantorel {
namespace {

TEST(MadeOnPool, AValueIsTakenOnceWhenMadeAndASecondStartWaitsForIt) {
    MadeOnPool<std::vector<int>> made;
    EXPECT_FALSE(made.takeIfReady());
    std::atomic<int> starts = 0;
    std::atomic<bool> release = false;
    made.start([&] {
        ++starts;
        while (!release) std::this_thread::yield();
        return touchedVector<int>(1'000);
    });
    // Not ready yet: nothing is taken, and a second start is not begun.
    made.start([&] {
        ++starts;
        return std::vector<int>();
    });
    EXPECT_TRUE(made.isPending());
    EXPECT_FALSE(made.takeIfReady());
    // The first function spins until this is set, so the checks above run before a value can
    // exist.
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    const auto value = made.takeIfReady();
    ASSERT_TRUE(value);
    // The vector comes with room for 1,000 elements but holds none.
    EXPECT_TRUE(value->empty());
    EXPECT_GE(value->capacity(), 1'000u);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(made.isPending());
    EXPECT_FALSE(made.takeIfReady());
}

}  // namespace
}  // namespace vantorel
