/*
 * Checks that a ThreadScratch hands its storage, emptied, to the next one on the same thread, and
 * that nested uses, other threads and oversized storage do not share in this. Block scopes matter
 * here, as storage is passed on when a scratch is destroyed.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Utilities/ThreadScratch.h"

namespace vantorel {
namespace {

struct Numbers {
    std::vector<int> values;
    // Clearing a vector keeps its capacity, which leaves storage to hand on.
    void clear() { values.clear(); }
    size_t capacityBytes() const { return values.capacity() * sizeof(int); }
};

TEST(ThreadScratch, TheNextUseOnTheThreadTakesOverTheStorageCleared) {
    const int* storage = nullptr;
    {
        ThreadScratch<Numbers> first;
        first->values.assign(1000, 7);
        storage = first->values.data();
    }
    {
        ThreadScratch<Numbers> second;
        EXPECT_TRUE(second->values.empty());
        EXPECT_GE(second->values.capacity(), 1000u);
        EXPECT_EQ(second->values.data(), storage);

        // Held meanwhile: a nested use and another thread's use start empty,
        // and the nested one, going first, does not displace the larger.
        ThreadScratch<Numbers> nested;
        EXPECT_EQ(nested->values.capacity(), 0u);
        nested->values.push_back(1);
        std::thread([] {
            ThreadScratch<Numbers> elsewhere;
            EXPECT_EQ(elsewhere->values.capacity(), 0u);
        }).join();
    }
    ThreadScratch<Numbers> third;
    EXPECT_EQ(third->values.data(), storage);
}

TEST(ThreadScratch, StorageBeyondWhatIsKeptIsLetGo) {
    {
        ThreadScratch<Numbers> large;
        // One int more than fits: the division rounds down, and adding 1 always takes the size
        // past keptBytes.
        large->values.reserve(ThreadScratch<Numbers>::keptBytes / sizeof(int) + 1);
    }
    ThreadScratch<Numbers> next;
    EXPECT_EQ(next->values.capacity(), 0u);
}

}  // namespace
}  // namespace vantorel
