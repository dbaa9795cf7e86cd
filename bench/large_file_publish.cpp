// Publishing a long large-file scan: the walk hands the store 100,000 rows
// (and, in the same run, 50,000) in batches of 25, faster than the store
// reads them; the store merges them into its sorted list and publishes as
// it goes. Prints the main thread's CPU time for the whole scan (the median
// of nine, scans of half and of all the rows taken in turns), its longest
// stretch without returning to the event loop, and the growth from half the
// rows to all of them, beside the floor: one stable sort of all rows at the
// end, with nothing shown meanwhile. The longest stretch's CPU time leaves
// out what the loop's waits were charged (see `LoopWaitClock`), and is
// printed with it beside; beside both, the baseline: the same watches on
// an idle loop, for as long as the scans took, which tells what this
// machine charges a thread that does nothing.
//
//   bench_large_file_publish [rows]
//
// The rows name files of a temporary home that are never made: the store
// reads only what the walk reports.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include <fmt/format.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Services/Store/KestroStore.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "LoopWaitClock.h"
#include "MainThreadWatch.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t arrivalBatch = 25;
constexpr std::size_t waitingRows = 1000;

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
    // The spread of the scans summed up: their first and third quartiles.
    double lowMs = 0;
    double highMs = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
    double longestCpuWithWaitsMs = 0;
    std::size_t shown = 0;
    qint64 publications = 0;
};

using Batches = std::vector<std::vector<LargeFileScanEvent>>;

// The main thread's own work per stretch, apart from waiting for a core
// and from what its waits in the loop were charged; and the same with
// those waits.
struct CpuWatches {
    bench::MainThreadWatch own{bench::LoopWaitClock::milliseconds};
    bench::MainThreadWatch withWaits{bench::threadMilliseconds};
    void start() {
        own.start();
        withWaits.start();
    }
    // The longest stretch on each clock.
    std::pair<double, double> stopMilliseconds() { return {own.stopMilliseconds(), withWaits.stopMilliseconds()}; }
};

// The walk's batches, made on a thread of their own before the scan: off
// the main thread, as the walk makes its rows, so the store frees memory
// another thread made; but not in one burst during the scan, which no real
// walk makes and which kept the main thread waiting for that thread's
// allocator in some runs.
std::shared_ptr<Batches> walkBatches(const fs::path& home, int count) {
    auto batches = std::make_shared<Batches>();
    std::thread([&] {
        const auto rows = walkRows(home, count);
        for (std::size_t from = 0; from < rows.size(); from += arrivalBatch) {
            auto& batch = batches->emplace_back();
            for (auto at = from; at < std::min(rows.size(), from + arrivalBatch); ++at)
                batch.emplace_back(LargeFileScanEvents::File{rows[at]});
        }
    }).join();
    return batches;
}

ScanFigures scanOnce(const fs::path& home, int count) {
    const auto batches = walkBatches(home, count);
    auto dependencies = bench::storeDependencies();
    dependencies.scanSources->largeFiles = [batches](int64_t, int) {
        // The batches are sent as fast as the stream takes them, a thousand
        // rows waiting at most (what the store reads in one turn), so the
        // store finds a full turn's rows waiting in every run: sent as they
        // were made, the store woke for a few rows at a time in some runs and
        // for a thousand in others, and the figures measured that race more
        // than the store; sent all at once, they filled 30 MB of the
        // stream's memory in one burst that no real walk makes.
        return EventStream<LargeFileScanEvent>::make(
            [batches](EventStream<LargeFileScanEvent>::Sink& sink) {
                for (auto& batch : *batches)
                    if (!sink.sendAll(std::move(batch))) return;
            },
            waitingRows);
    };
    dependencies.scanSources->aiModels = [](int64_t, int, ScanAccess, AIModelScanPass) {
        return EventStream<LargeFile>::empty();
    };
    dependencies.findDuplicates = [](const std::vector<LargeFile>&, std::stop_token) {
        return DuplicateIndex::empty();
    };
    // What the last scan left to workers (its rows freed, its duplicate
    // check) ends before this one starts, as between two scans of a user.
    // Waited for by the count of busy workers: `waitForDone` also ends the
    // pool's threads, and a thread ending tidies its allocator's memory
    // while holding that memory's lock, for tens of milliseconds of the
    // next scan.
    while (QThreadPool::globalInstance()->activeThreadCount() > 0) std::this_thread::sleep_for(1ms);
    // So do the last store's answers from its workers and the objects it
    // left to the event loop to delete.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KestroStore store(std::move(dependencies));
    const auto revision = store.largeFilesRevision();
    bench::MainThreadWatch watch;
    CpuWatches cpuWatches;
    watch.start();
    cpuWatches.start();
    const double start = bench::threadMilliseconds();
    // The loop sleeps until its next event, as the window's does: a loop
    // that polled instead would count its own polling as the store's work.
    QCoro::waitFor(store.scanLargeFiles());
    ScanFigures figures;
    figures.mainMs = bench::threadMilliseconds() - start;
    figures.longestMs = watch.stopMilliseconds();
    std::tie(figures.longestCpuMs, figures.longestCpuWithWaitsMs) = cpuWatches.stopMilliseconds();
    figures.shown = store.largeFiles().size();
    figures.publications = store.largeFilesRevision() - revision;
    return figures;
}

// The figures of a few scans of the same rows: the main thread's time is
// their median (one scan slowed by a neighbour of this machine would decide
// the growth alone), the longest stretch the longest of any.
ScanFigures summary(const std::vector<ScanFigures>& scans) {
    auto figures = scans.front();
    std::vector<double> mainTimes;
    for (const auto& scan : scans) {
        mainTimes.push_back(scan.mainMs);
        figures.longestMs = std::max(figures.longestMs, scan.longestMs);
        figures.longestCpuMs = std::max(figures.longestCpuMs, scan.longestCpuMs);
        figures.longestCpuWithWaitsMs = std::max(figures.longestCpuWithWaitsMs, scan.longestCpuWithWaitsMs);
    }
    std::ranges::sort(mainTimes);
    figures.mainMs = mainTimes[mainTimes.size() / 2];
    figures.lowMs = mainTimes[mainTimes.size() / 4];
    figures.highMs = mainTimes[mainTimes.size() * 3 / 4];
    return figures;
}

struct IdleFigures {
    double longestCpuMs = 0;
    double longestCpuWithWaitsMs = 0;
};

// The same watches on a main thread that runs nothing but them, for
// `milliseconds`.
IdleFigures watchIdleLoop(int milliseconds) {
    CpuWatches cpuWatches;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    cpuWatches.start();
    loop.exec();
    IdleFigures figures;
    std::tie(figures.longestCpuMs, figures.longestCpuWithWaitsMs) = cpuWatches.stopMilliseconds();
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
    if (!bench::LoopWaitClock::install())
        std::printf("the event loop is not GLib's: the stretches' CPU time counts the loop's waits too\n");

    // The first scan of a process also pays for its memory's first touch
    // (on this kind of machine more than for the work itself); the growth
    // compares scans that find their memory there, but the longest stretch
    // counts the first scan's too.
    // Then scans of half the rows and of all of them, in turns, so that a
    // stretch where this machine runs slower weighs on both alike.
    const auto scansStarted = std::chrono::steady_clock::now();
    const auto first = scanOnce(home, rows);
    // Nine of each: the same scan's main-thread time varies by half from one
    // scan to the next on this kind of machine, and the median of five still
    // moved the growth by a tenth either way.
    constexpr int rounds = 9;
    std::vector<ScanFigures> halfScans, fullScans;
    for (int round = 0; round < rounds; ++round) {
        halfScans.push_back(scanOnce(home, rows / 2));
        fullScans.push_back(scanOnce(home, rows));
    }
    const auto half = summary(halfScans);
    const auto full = summary(fullScans);
    const auto scansLasted =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - scansStarted);
    const auto idle = watchIdleLoop(static_cast<int>(scansLasted.count()));

    auto floorRows = walkRows(home, rows);
    const double floorStart = bench::threadMilliseconds();
    std::stable_sort(floorRows.begin(), floorRows.end(),
                     [](const LargeFile& a, const LargeFile& b) { return a.sizeBytes > b.sizeBytes; });
    const double floorMs = bench::threadMilliseconds() - floorStart;

    const auto print = [](int count, const ScanFigures& figures) {
        std::printf(
            "%7d rows: main thread %9.1f ms, longest stretch %7.1f ms (main-thread CPU %6.1f ms, %6.1f ms with "
            "the loop's waits), %lld publications, %zu rows shown\n",
            count, figures.mainMs, figures.longestMs, figures.longestCpuMs, figures.longestCpuWithWaitsMs,
            static_cast<long long>(figures.publications), figures.shown);
    };
    std::printf("first scan of the process:\n");
    print(rows, first);
    std::printf("then, the median of %d scans each, in turns (quartiles in brackets):\n", rounds);
    print(rows / 2, half);
    std::printf("             [%.1f, %.1f ms]\n", half.lowMs, half.highMs);
    print(rows, full);
    std::printf("             [%.1f, %.1f ms]\n", full.lowMs, full.highMs);
    std::printf("floor, one stable sort of %d rows at the end: %.1f ms\n", rows, floorMs);
    std::printf(
        "baseline, an idle loop watched for %lld ms: longest stretch's CPU %.1f ms, %.1f ms with the loop's "
        "waits\n",
        static_cast<long long>(scansLasted.count()), idle.longestCpuMs, idle.longestCpuWithWaitsMs);
    std::error_code error;
    fs::remove_all(work, error);
    const double growth = half.mainMs > 0 ? full.mainMs / half.mainMs : 0;
    const double load = bench::printLoad("at the end");
    std::printf(
        "large_file_publish main_ms=%.1f main_max_ms=%.1f main_cpu_max_ms=%.1f main_cpu_max_with_waits_ms=%.1f "
        "growth=%.2f floor_ms=%.1f idle_cpu_max_ms=%.1f idle_cpu_max_with_waits_ms=%.1f load=%.2f\n",
        full.mainMs, std::max({first.longestMs, half.longestMs, full.longestMs}),
        std::max({first.longestCpuMs, half.longestCpuMs, full.longestCpuMs}),
        std::max({first.longestCpuWithWaitsMs, half.longestCpuWithWaitsMs, full.longestCpuWithWaitsMs}), growth,
        floorMs, idle.longestCpuMs, idle.longestCpuWithWaitsMs, load);
    return full.shown == static_cast<std::size_t>(rows) ? 0 : 1;
}
