// Publishing a large junk scan: 100,000 found events (10,000 rows of 10
// folders each, every folder already measured) pass through the general
// run's coalescing buffer and are merged into the store in batches, as the
// run does when events arrive faster than the flush interval. Prints the
// main-thread time (the thread's CPU time) of the longest single flush and the total, beside the
// same figures for re-deriving every staged row from scratch (grouping,
// de-duplication, the deletion policy and the published view over the whole
// list, without the store), taken at every 25th flush and checked to give
// the same rows.
//
//   bench_publish_rows [rows]
//
// The rows lie in a temporary Mac-style home, installed as the process's
// roots and removed at the end.

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fmt/format.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Scan/ScanCoalesceBuffers.h"
#include "Services/Scan/ScanRowMerging.h"
#include "Services/Store/KestroStore.h"
#include "BenchStore.h"
#include "BenchTiming.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

int rows = 10'000;
constexpr int foldersPerRow = 10;

struct Figures {
    double longest = 0;
    double total = 0;
    int flushes = 0;
    std::size_t shownRows = 0;
    std::vector<double> times;

    // The time below which the given share of flushes stayed.
    double percentile(double share) const {
        if (times.empty()) return 0;
        auto sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * sorted.size()))];
    }
};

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

// Feeds the events through one buffer; `flush` merges each batch of 100 and
// answers the milliseconds the measured part of that flush took.
template <typename Flush>
int feed(const std::vector<CacheItem>& events, Flush flush) {
    int flushes = 0;
    CacheScanCoalesceBuffers buffers;
    for (const auto& event : events) {
        buffers.ingestFound(event);
        if (buffers.timing.decide(buffers.eventCount(), 0).kind != FlushTiming::Kind::flushNow) continue;
        flush(buffers.takeSnapshot(), ++flushes);
    }
    return flushes;
}

void record(Figures& figures, double spent, std::size_t shownRows) {
    figures.longest = std::max(figures.longest, spent);
    figures.times.push_back(spent);
    figures.total += spent;
    ++figures.flushes;
    figures.shownRows = shownRows;
}

void print(const char* name, const Figures& figures) {
    std::printf(
        "%-34s longest flush %9.2f ms   99%% under %8.2f ms   median %8.2f ms   total %10.1f ms   %d flushes   "
        "%zu rows shown\n",
        name, figures.longest, figures.percentile(0.99), figures.percentile(0.5), figures.total, figures.flushes,
        figures.shownRows);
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
    // The store builds what its rules read on a worker as it starts, long
    // before a user's first scan sends it a batch: waited for by the count
    // of busy workers.
    while (QThreadPool::globalInstance()->activeThreadCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Re-deriving every staged row at every flush takes minutes at this
    // size, so the from-scratch figure is taken at every 25th flush, from the
    // very rows the store has staged at that point, and checked against what
    // the store's own merge staged.
    Figures incremental;
    Figures scratch;
    bool sameRows = true;
    const int flushes = feed(events, [&](const CacheScanCoalesceBuffers::Snapshot& batch, int flush) {
        std::optional<std::pair<std::vector<CacheItem>, std::vector<CacheItem>>> reference;
        if (flush % 25 == 0) {
            auto staged = store.unpublished().stagedGeneralCacheItems.rows();
            auto shown = store.cacheItems();
            std::set<std::string> pending;
            const auto start = bench::threadMilliseconds();
            staged = ScanRowMerging::mergeCacheBatch(std::move(staged), batch.found, batch.sizes, pending,
                                                     DeletionSafetyPolicy::filterCacheItems);
            shown = ScanRowMerging::publishedCacheItems(staged, shown);
            record(scratch, bench::threadMilliseconds() - start, shown.size());
            reference.emplace(std::move(staged), std::move(shown));
        }
        const auto start = bench::threadMilliseconds();
        store.flushCacheScanBuffers(batch.found, batch.sizes, false);
        record(incremental, bench::threadMilliseconds() - start, store.cacheItems().size());
        if (reference)
            sameRows = sameRows && reference->first == store.unpublished().stagedGeneralCacheItems.rows() &&
                       reference->second == store.cacheItems();
    });
    std::printf("%d events, %d rows of %d folders, batches of %zu\n", rows * foldersPerRow, rows, foldersPerRow,
                FlushTiming::flushThreshold);
    print("store flush (incremental merge)", incremental);
    print("re-derive all rows (every 25th)", scratch);
    std::printf("re-derived total over all %d flushes, estimated: %.1f ms\n", flushes,
                scratch.flushes ? scratch.total / scratch.flushes * flushes : 0.0);
    std::printf("same rows out at every sampled flush: %s\n", sameRows ? "yes" : "NO");
    std::printf("target: no flush over 8 ms at %d rows: %s\n", rows, incremental.longest <= 8 ? "met" : "missed");
    fs::remove_all(work);
    const double load = bench::printLoad("at the end");
    std::printf("publish_rows longest_flush_ms=%.2f p99_flush_ms=%.2f total_ms=%.1f same_rows=%s load=%.2f\n",
                incremental.longest, incremental.percentile(0.99), incremental.total, sameRows ? "yes" : "no", load);
    return sameRows ? 0 : 1;
}
