// Publishing a large junk scan: 100,000 found events (10,000 rows of 10
// folders each, every folder already measured) pass through the general
// run's coalescing buffer and are merged into the store in batches, as the
// run does when events arrive faster than the flush interval. Prints the
// main-thread time of the longest single flush and the total, beside the
// same figures for re-deriving every staged row from scratch at each flush
// (grouping, de-duplication, the deletion policy and the published view
// over the whole list, without the store).
//
//   bench_publish_rows [rows]
//
// The rows lie in a temporary Mac-style home, installed as the process's
// roots and removed at the end.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Scan/ScanCoalesceBuffers.h"
#include "Services/Scan/ScanRowMerging.h"
#include "Services/Store/KestroStore.h"
#include "BenchStore.h"

using namespace vantorel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

int rows = 10'000;
constexpr int foldersPerRow = 10;

struct Figures {
    double longest = 0;
    double total = 0;
    int flushes = 0;
    std::size_t shownRows = 0;
};

double milliseconds(SteadyClock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::vector<CacheItem> foundEvents(const fs::path& caches) {
    std::vector<CacheItem> events;
    events.reserve(rows * foldersPerRow);
    const SafetyInfo safe{SafetyLevel::safe, "Bench cache", "Rebuilt on demand.", "", {}};
    for (int row = 0; row < rows; ++row)
        for (int folder = 0; folder < foldersPerRow; ++folder) {
            const auto path = caches / fmt::format("bench.row{}", row) / fmt::format("part{}", folder);
            events.emplace_back(fmt::format("bench.row{}", row),
                                std::vector{CacheLocation{path, int64_t{1000} * (row * foldersPerRow + folder + 1),
                                                          Date{}, path.filename().string()}},
                                "Bench row", false, safe);
        }
    return events;
}

// Feeds the events through one buffer; `flush` merges each batch of 100.
template <typename Flush>
Figures feed(const std::vector<CacheItem>& events, Flush flush) {
    Figures figures;
    CacheScanCoalesceBuffers buffers;
    for (const auto& event : events) {
        buffers.ingestFound(event);
        if (buffers.timing.decide(buffers.eventCount(), 0).kind != FlushTiming::Kind::flushNow) continue;
        auto batch = buffers.takeSnapshot();
        const auto start = SteadyClock::now();
        figures.shownRows = flush(batch);
        const auto spent = milliseconds(SteadyClock::now() - start);
        figures.longest = std::max(figures.longest, spent);
        figures.total += spent;
        ++figures.flushes;
    }
    return figures;
}

void print(const char* name, const Figures& figures) {
    std::printf("%-34s longest flush %9.2f ms   total %10.1f ms   %d flushes   %zu rows shown\n", name,
                figures.longest, figures.total, figures.flushes, figures.shownRows);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc > 1) rows = std::max(1, std::atoi(argv[1]));
    const auto work = fs::temp_directory_path() / fmt::format("vantorel-publish-rows-{}", ::getpid());
    const auto home = work / "Users" / "bench";
    fs::create_directories(home / "Library" / "Caches");
    PlatformRoots::setCurrent(PlatformRoots::underFolder(work, home));
    const auto events = foundEvents(home / "Library" / "Caches");

    KestroStore store(bench::storeDependencies());

    const auto store_ = feed(events, [&](const CacheScanCoalesceBuffers::Snapshot& batch) {
        store.flushCacheScanBuffers(batch.found, batch.sizes, false);
        return store.cacheItems().size();
    });
    std::printf("%d events, %d rows of %d folders, batches of %zu\n", rows * foldersPerRow, rows, foldersPerRow,
                FlushTiming::flushThreshold);
    print("store flush (merge and publish)", store_);

    std::vector<CacheItem> staged;
    std::vector<CacheItem> shown;
    std::set<std::string> pending;
    const auto scratch = feed(events, [&](const CacheScanCoalesceBuffers::Snapshot& batch) {
        staged = ScanRowMerging::mergeCacheBatch(std::move(staged), batch.found, batch.sizes, pending,
                                                 DeletionSafetyPolicy::filterCacheItems);
        shown = ScanRowMerging::publishedCacheItems(staged, shown);
        return shown.size();
    });

    print("re-derive all staged rows alone", scratch);
    std::printf("target: no flush over 16 ms at %d rows: %s\n", rows, store_.longest <= 16 ? "met" : "missed");
    fs::remove_all(work);
    return 0;
}
