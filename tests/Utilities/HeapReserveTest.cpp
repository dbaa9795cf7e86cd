/*
 * Measures HeapReserve::prefault in two ways: by the page faults that later writes still cause,
 * and by the filler bytes around a block that starts and ends inside a page. The fault test
 * compares a fresh block with a prefaulted one, so both must be untouched until then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "Utilities/HeapReserve.h"

namespace vantorel {
namespace {

long threadPageFaults() {
    // Counting for this thread only keeps the faults of other threads out of the difference.
    struct rusage usage {};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt : -1;
}

// One write to each page of the block; the page faults it took.
long faultsWriting(unsigned char* block, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const long before = threadPageFaults();
    // volatile keeps the compiler from dropping stores that nobody reads.
    for (std::size_t at = 0; at < bytes; at += page) reinterpret_cast<volatile unsigned char*>(block)[at] = 1;
    return threadPageFaults() - before;
}

TEST(HeapReserve, APrefaultedBlockTakesNoPageFaultWhereAFreshOneTakesOneAPage) {
    // Larger than any heap keeps spare: both blocks are fresh memory.
    constexpr std::size_t bytes = 48u * 1024 * 1024;
    auto* fresh = static_cast<unsigned char*>(std::malloc(bytes));
    auto* prefaulted = static_cast<unsigned char*>(std::malloc(bytes));
    ASSERT_TRUE(fresh && prefaulted);
    EXPECT_GT(faultsWriting(fresh, bytes), 0) << "the fault count this test reads moves";
    HeapReserve::prefault(prefaulted, bytes);
    EXPECT_EQ(faultsWriting(prefaulted, bytes), 0);
    std::free(fresh);
    std::free(prefaulted);
}

TEST(HeapReserve, ABlockInsidePagesIsWrittenToItsEdgesAndNoFurther) {
    constexpr std::size_t pages = 4 * 4096;
    auto* memory = static_cast<unsigned char*>(std::malloc(pages));
    ASSERT_TRUE(memory);
    std::fill(memory, memory + pages, 0xA5);
    // Starts and ends inside a page.
    unsigned char* block = memory + 7;
    // The block covers offsets 7 to 8248 of 16384, which leaves filler on both sides to check.
    const std::size_t bytes = 2 * 4096 + 50;
    HeapReserve::prefault(block, bytes);
    EXPECT_TRUE(std::all_of(memory, block, [](unsigned char byte) { return byte == 0xA5; }));
    EXPECT_TRUE(std::all_of(block + bytes, memory + pages, [](unsigned char byte) { return byte == 0xA5; }));
    // The filler is gone: prefault overwrites what it touches, so it must run before the block
    // holds data.
    EXPECT_EQ(block[0], 0) << "the first page, partly the block's, is written";
    // Nothing to write: no request.
    HeapReserve::prefault(nullptr, 4096);
    HeapReserve::prefault(memory, 0);
    EXPECT_EQ(memory[0], 0xA5);
    std::free(memory);
}

}  // namespace
}  // namespace vantorel
