#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vantorel::fixtures {

// An allocator that counts, for each thread, the blocks it frees there: a
// test of who frees a shared buffer reads the counts instead of timing it.
// The counts are one record for every allocator of this kind; `reset`
// starts a test's count afresh.
struct FreesByThread {
    static void reset() {
        std::lock_guard guard(record().lock);
        record().frees.clear();
    }
    static int on(std::thread::id thread) {
        std::lock_guard guard(record().lock);
        const auto found = record().frees.find(thread);
        return found == record().frees.end() ? 0 : found->second;
    }
    static int total() {
        std::lock_guard guard(record().lock);
        int sum = 0;
        for (const auto& [thread, count] : record().frees) sum += count;
        return sum;
    }

    template <typename T>
    struct Allocator {
        using value_type = T;
        Allocator() = default;
        template <typename U>
        Allocator(const Allocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
        T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
        void deallocate(T* block, std::size_t count) {
            {
                std::lock_guard guard(record().lock);
                ++record().frees[std::this_thread::get_id()];
            }
            std::allocator<T>().deallocate(block, count);
        }
        friend bool operator==(const Allocator&, const Allocator&) = default;
    };

private:
    struct Record {
        std::mutex lock;
        std::map<std::thread::id, int> frees;
    };
    static Record& record() {
        static Record shared;
        return shared;
    }
};

}  // namespace vantorel::fixtures
