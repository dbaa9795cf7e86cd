#include "Utilities/HeapReserve.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vantorel::HeapReserve {

namespace {

constexpr int largestHeapBlock = 32 * 1024 * 1024;
constexpr int keptAtTop = 64 * 1024 * 1024;

}  // namespace

void configureProcess() {
    ::mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    ::mallopt(M_TRIM_THRESHOLD, keptAtTop);
}

void prefault(void* block, std::size_t bytes) {
    if (!block || bytes == 0) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = begin + bytes;
    // The kernel maps the whole pages in one request where it takes one; a
    // write to each page still follows, since under a hypervisor that
    // shadows the page tables a page is only cheap to reach once this
    // process has touched it. What the block holds is the caller's to fill.
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    for (std::uintptr_t at = begin; at < end; at = (at & ~(page - 1)) + page)
        *reinterpret_cast<volatile unsigned char*>(at) = 0;
}

}  // namespace vantorel::HeapReserve
