// A full junk scan of a Mac-style home holding 5,000 cache folders with
// 500,000 files, beside one serial `du -sk` over the same folders and `gdu`
// over the home, on the same tree in the same run.
//
//   bench_junk_scan [work-folder]
//
// The home is built in a temporary folder (or below work-folder), installed
// as the process's roots, and removed at the end. The scan is timed from
// its start until its stream is drained, sizes included. Each measurement
// runs three times, in turns, after one warm-up pass; the median is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Services/Junk/CacheScanner.h"
#include "Utilities/ProcessRunner.h"
#include "BenchMachine.h"
#include "BenchTiming.h"
#include "DuFigures.h"
#include "support/FixtureTree.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int filesPerFolder = 100;
constexpr int rounds = 3;
constexpr double target = 0.7;

// Where the 5,000 folders lie: the phases a real home keeps most junk in.
constexpr int userCacheFolders = 3500;
constexpr int chromiumApps = 250;  // two caches each
constexpr int containerFolders = 500;
constexpr int logFolders = 500;

// One cache folder with files of uneven sizes, a quarter of them one level
// down (`sub`), or all of them there, as Chromium keeps its caches.
void fillFolder(const fs::path& folder, int seed, const char* sub = "sub", bool allInSub = false) {
    fs::create_directories(folder / sub);
    std::string contents;
    for (int file = 0; file < filesPerFolder; ++file) {
        contents.assign(static_cast<std::size_t>(((seed * 7 + file * 13) % 16 + 1) * 100), 'x');
        const bool down = allInSub || file % 4 == 0;
        std::ofstream(folder / (down ? sub : ".") / fmt::format("f{}", file), std::ios::binary) << contents;
    }
}

std::vector<fs::path> buildHome(const fs::path& home, const PlatformRoots& roots) {
    fixtures::makeMacStyleFolders(fixtures::FixtureTree(home), roots);
    std::vector<fs::path> folders;
    for (int i = 0; i < userCacheFolders; ++i)
        folders.push_back(home / fmt::format("Library/Caches/com.bench.app{:04}", i));
    for (int i = 0; i < chromiumApps; ++i) {
        const auto app = home / fmt::format("Library/Application Support/Bench App {:03}", i);
        fs::create_directories(app);
        std::ofstream(app / "Local State") << "{}";
        fillFolder(app / "Cache", i, "Cache_Data", true);
        fillFolder(app / "Code Cache", i, "js", true);
    }
    for (int i = 0; i < containerFolders; ++i)
        folders.push_back(home / fmt::format("Library/Containers/com.bench.sandbox{:03}/Data/Library/Caches/data", i));
    for (int i = 0; i < logFolders; ++i) folders.push_back(home / fmt::format("Library/Logs/bench-log-{:03}", i));
    for (std::size_t i = 0; i < folders.size(); ++i) fillFolder(folders[i], static_cast<int>(i));
    for (int i = 0; i < chromiumApps; ++i) {
        const auto app = home / fmt::format("Library/Application Support/Bench App {:03}", i);
        folders.push_back(app / "Cache");
        folders.push_back(app / "Code Cache");
    }
    return folders;
}

struct ScanFigures {
    std::size_t found = 0;
    std::size_t sized = 0;
    std::int64_t bytes = 0;
};

ScanFigures fullJunkScan() {
    const auto scanner = CacheScanner::make();
    auto stream = scanner->scanGeneralStream(ScanAccess::full);
    ScanFigures figures;
    while (auto event = stream.next()) {
        if (std::holds_alternative<CacheScanEvents::Found>(*event)) {
            ++figures.found;
        } else {
            ++figures.sized;
            figures.bytes += std::get<CacheScanEvents::SizeResolved>(*event).sizeBytes;
        }
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "junk-scan-bench");

    std::printf("building a home with %d cache folders holding %d files in %s\n",
                userCacheFolders + 2 * chromiumApps + containerFolders + logFolders,
                (userCacheFolders + 2 * chromiumApps + containerFolders + logFolders) * filesPerFolder, work.c_str());
    std::vector<fs::path> folders;
    const double buildSeconds = secondsFor([&] { folders = buildHome(home, PlatformRoots::current()); });
    std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());

    const auto duArguments = bench::duArguments(folders);
    const std::vector<std::string> gduArguments{"-n", "-p", "-s", "--no-prefix", home.string()};

    // Written data reaches the disk and one scan warms the caches first, so
    // no measurement pays for writing back or reading in; the three then take
    // turns so that drift hits all of them alike.
    ::sync();
    ScanFigures scan = fullJunkScan();
    std::optional<ProcessRunner::Output> du;
    std::optional<ProcessRunner::Output> gdu;
    std::vector<double> scanTimes, duTimes, gduTimes;
    for (int round = 0; round < rounds; ++round) {
        scanTimes.push_back(secondsFor([&] { scan = fullJunkScan(); }));
        duTimes.push_back(secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
        gduTimes.push_back(secondsFor([&] { gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600); }));
    }
    const double ours = median(scanTimes);
    const double serialDu = median(duTimes);
    const double gduSeconds = median(gduTimes);

    std::printf("full junk scan (found, then sizes, <=4 runs): %.3f s  (%zu found, %zu sized, %lld bytes)\n", ours,
                scan.found, scan.sized, static_cast<long long>(scan.bytes));
    std::printf("serial du -sk over the same folders:          %.3f s  (%lld bytes)\n", serialDu,
                static_cast<long long>(bench::totalOf(bench::duSizes(du))));
    const bool gduRan = gdu && gdu->status == 0;
    if (gduRan)
        std::printf("gdu -n -p -s over the home:                   %.3f s  (%s)\n", gduSeconds,
                    gdu->stdoutText().substr(0, gdu->stdoutText().find('\n')).c_str());
    else
        std::printf("gdu could not run\n");
    std::printf("ratio junk scan / serial du: %.2f\n", ours / serialDu);
    if (gduRan)
        std::printf("ratio junk scan / gdu:       %.2f (target <= %.2f: %s)\n", ours / gduSeconds, target,
                    ours / gduSeconds <= target ? "met" : "missed");

    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
