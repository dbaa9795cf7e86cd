// Publishing a long large-file scan: the walk hands the store 100,000 rows
// (and, in the same run, 50,000) as fast as the store reads them, in the
// batches it reads; the store merges them into its sorted list and
// publishes as it goes. Prints the main thread's CPU time for the whole
// scan, its longest stretch without returning to the event loop, and the
// growth from half the rows to all of them, beside the floor: one stable
// sort of all rows at the end, with nothing shown meanwhile.
//
//   bench_large_file_publish [rows]
//
// The rows name files of a temporary home that are never made: the store
// reads only what the walk reports.

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fmt/format.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Services/Store/KestroStore.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "MainThreadWatch.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

std::vector<LargeFile> walkRows(const fs::path& home, int count) {
    static const char* const folders[] = {"Movies", "Downloads", "Documents", "Pictures", "Music", "Desktop"};
    static const char* const extensions[] = {".mov", ".iso", ".pdf", ".png", ".mp3", ".zip", ".dmg"};
    std::vector<LargeFile> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        LargeFile::Fields fields;
        fields.path =
            home / folders[i % 6] / fmt::format("folder{}", i / 500) / fmt::format("file{}{}", i, extensions[i % 7]);
        // Sizes in a scattered order with many ties, as a real walk meets them.
        fields.sizeBytes = int64_t{5'000'000} + int64_t{(i * 7919) % 4096} * 100'000;
        rows.push_back(LargeFile::make(std::move(fields)));
    }
    return rows;
}

struct ScanFigures {
    double mainMs = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
    std::size_t shown = 0;
    qint64 publications = 0;
};

ScanFigures scanOnce(const fs::path& home, int count) {
    // Shared with the walk's thread, which makes each row there as the real
    // walk does; nothing is copied on the main thread before the rows arrive.
    const auto rows = std::make_shared<const std::vector<LargeFile>>(walkRows(home, count));
    auto dependencies = bench::storeDependencies();
    dependencies.scanSources->largeFiles = [rows](int64_t, int) {
        return EventStream<LargeFileScanEvent>::make([rows](EventStream<LargeFileScanEvent>::Sink& sink) {
            for (const auto& row : *rows)
                if (!sink.send(LargeFileScanEvents::File{row})) return;
        });
    };
    dependencies.scanSources->aiModels = [](int64_t, int, ScanAccess, AIModelScanPass) {
        return EventStream<LargeFile>::empty();
    };
    dependencies.findDuplicates = [](const std::vector<LargeFile>&, std::stop_token) {
        return DuplicateIndex::empty();
    };
    KestroStore store(std::move(dependencies));
    const auto revision = store.largeFilesRevision();
    bench::MainThreadWatch watch;
    // The main thread's own work per stretch, apart from waiting for a core.
    bench::MainThreadWatch cpuWatch(bench::threadMilliseconds);
    watch.start();
    cpuWatch.start();
    const double start = bench::threadMilliseconds();
    auto scan = store.scanLargeFiles();
    while (!scan.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ScanFigures figures;
    figures.mainMs = bench::threadMilliseconds() - start;
    figures.longestMs = watch.stopMilliseconds();
    figures.longestCpuMs = cpuWatch.stopMilliseconds();
    figures.shown = store.largeFiles().size();
    figures.publications = store.largeFilesRevision() - revision;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100'000;
    const auto work = fs::temp_directory_path() / fmt::format("vantorel-large-file-publish-{}", ::getpid());
    const auto home = work / "Users" / "bench";
    fs::create_directories(home);
    PlatformRoots::setCurrent(PlatformRoots::underFolder(work, home));

    scanOnce(home, rows / 10);  // warm-up
    const auto half = scanOnce(home, rows / 2);
    const auto full = scanOnce(home, rows);

    auto floorRows = walkRows(home, rows);
    const double floorStart = bench::threadMilliseconds();
    std::stable_sort(floorRows.begin(), floorRows.end(),
                     [](const LargeFile& a, const LargeFile& b) { return a.sizeBytes > b.sizeBytes; });
    const double floorMs = bench::threadMilliseconds() - floorStart;

    const auto print = [](int count, const ScanFigures& figures) {
        std::printf(
            "%7d rows: main thread %9.1f ms, longest stretch %7.1f ms (main-thread CPU %6.1f ms), %lld "
            "publications, %zu rows shown\n",
            count, figures.mainMs, figures.longestMs, figures.longestCpuMs,
            static_cast<long long>(figures.publications), figures.shown);
    };
    print(rows / 2, half);
    print(rows, full);
    std::printf("floor, one stable sort of %d rows at the end: %.1f ms\n", rows, floorMs);
    std::error_code error;
    fs::remove_all(work, error);
    const double growth = half.mainMs > 0 ? full.mainMs / half.mainMs : 0;
    const double load = bench::printLoad("at the end");
    std::printf(
        "large_file_publish main_ms=%.1f main_max_ms=%.1f main_cpu_max_ms=%.1f growth=%.2f floor_ms=%.1f load=%.2f\n",
        full.mainMs, std::max(half.longestMs, full.longestMs), std::max(half.longestCpuMs, full.longestCpuMs), growth,
        floorMs, load);
    return full.shown == static_cast<std::size_t>(rows) ? 0 : 1;
}
