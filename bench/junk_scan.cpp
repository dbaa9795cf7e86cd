// A full junk scan of a Mac-style home holding 5,000 cache folders with
// 500,000 files, and of a Linux home of 200,000 files (thumbnails, both
// halves of Chromium's profile, pip, 300 Electron-style apps in the config
// home beside their settings, and 1,000 cache-home entries no program is
// known by, which the scan passes over), each beside one serial `du -sk`
// over the folders the scan reports and `gdu` over the home, on the same
// tree in the same run.
//
//   bench_junk_scan [work-folder [mac|linux|both [scans]]]
//
// With a count of scans the home is built and scanned that many times, with
// the time of each scan printed and nothing else measured: a run to profile.
// With a negative count only the finding runs, every size answered at once.
//
// Each home is built in a temporary folder (or below work-folder), installed
// as the process's roots, measured and removed before the next is built. The
// scan is timed from its start until its stream is drained, sizes included.
// After one warm-up pass the scan and the floor walk run nine times, in
// turns, du and gdu three times between them; the median of each is printed.
// The scan's share of the floor scatters by a tenth between single runs on a
// shared machine: nine turns of both keep its median steady.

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
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Services/Junk/CacheScanner.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"
#include "BenchMachine.h"
#include "BenchTiming.h"
#include "DuFigures.h"
#include "FloorWalk.h"
#include "support/FixtureTree.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int filesPerFolder = 100;
constexpr int rounds = 3;       // du and gdu
constexpr int floorRounds = 9;  // the scan and the floor walk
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

// Small files of uneven sizes, `count` of them in `folder`.
void fillFlat(const fs::path& folder, int seed, int count, const char* prefix = "f") {
    fs::create_directories(folder);
    std::string contents;
    for (int file = 0; file < count; ++file) {
        contents.assign(static_cast<std::size_t>(((seed * 7 + file * 13) % 16 + 1) * 100), 'x');
        std::ofstream(folder / fmt::format("{}{}", prefix, file), std::ios::binary) << contents;
    }
}

// `count` files spread over subfolders of at most 100, as pip and the
// thumbnail cache keep theirs.
void fillSpread(const fs::path& folder, int seed, int count) {
    for (int start = 0; start < count; start += 100)
        fillFlat(folder / fmt::format("{:02x}", start / 100), seed + start, std::min(100, count - start));
}

constexpr int linuxElectronApps = 300;
constexpr int linuxUnnamedEntries = 1'000;

// The Linux home: 200,000 files in the places the programs keep them here.
void buildLinuxHome(const PlatformRoots& roots) {
    const auto& cache = roots.cacheHome;
    const auto& config = roots.configHome;
    // 40,000 thumbnails, flat in their two sizes, as the freedesktop cache keeps them.
    fillFlat(cache / "thumbnails/normal", 1, 20'000, "t");
    fillFlat(cache / "thumbnails/large", 2, 20'000, "t");
    // Chromium: the cache half in the cache home, the config half beside the profile.
    const auto chromium = config / "chromium";
    fs::create_directories(chromium / "Default");
    std::ofstream(chromium / "Local State") << "{}";
    for (const char* kept : {"Default/Cookies", "Default/History", "Default/Login Data", "Default/Preferences"})
        std::ofstream(chromium / kept) << "kept";
    fillFlat(cache / "chromium/Default/Cache/Cache_Data", 3, 8'000);
    fillFlat(cache / "chromium/Default/Code Cache/js", 4, 4'000);
    fillFlat(chromium / "Default/GPUCache", 5, 3'000);
    fillFlat(chromium / "Default/DawnGraphiteCache", 6, 2'000);
    fillFlat(chromium / "Default/DawnWebGPUCache", 7, 1'000);
    fillFlat(chromium / "component_crx_cache", 8, 2'000);
    // pip: responses and built wheels.
    fillSpread(cache / "pip/http-v2", 9, 15'000);
    fillSpread(cache / "pip/wheels", 10, 5'000);
    // Electron-style apps: their caches beside their settings.
    for (int app = 0; app < linuxElectronApps; ++app) {
        const auto folder = config / fmt::format("Bench App {:03}", app);
        fs::create_directories(folder);
        std::ofstream(folder / "Local State") << "{}";
        std::ofstream(folder / "Preferences") << "{}";
        std::ofstream(folder / "settings.json") << "{}";
        fillFlat(folder / "Cache/Cache_Data", app, 150);
        fillFlat(folder / "Code Cache/js", app + 1, 100);
        fillFlat(folder / "GPUCache", app + 2, 84);
    }
    // Entries of the cache home no program is known by.
    for (int entry = 0; entry < linuxUnnamedEntries; ++entry)
        fillFlat(cache / fmt::format("unnamed-tool-{:04}", entry), entry, 20);
}

struct ScanFigures {
    std::size_t found = 0;
    std::size_t sized = 0;
    std::int64_t bytes = 0;
    // Seconds from the start: the first and the last finding, the first and
    // the last size.
    double firstFound = 0;
    double lastFound = 0;
    double firstSize = 0;
    double lastSize = 0;
};

// What the reader was sent, kept until the scan's time is taken: the
// application's store keeps every finding it is sent, so freeing them is no
// part of a scan. Let go between scans (`forgetReceived`), outside their time.
std::vector<CacheScanEvent> received;

void forgetReceived() {
    received.clear();
    received.shrink_to_fit();
    received.reserve(16'384);
}

// Every location the last scan announced, read from what it sent once its
// time is taken: the application's store copies no location's text either.
std::vector<fs::path> receivedLocations() {
    std::vector<fs::path> locations;
    for (const auto& event : received)
        if (const auto* found = std::get_if<CacheScanEvents::Found>(&event))
            for (const auto& location : found->item.locations()) locations.emplace_back(location.path.native());
    return locations;
}

ScanFigures fullJunkScan() {
    const auto scanner = CacheScanner::make();
    auto stream = scanner->scanGeneralStream(ScanAccess::full);
    ScanFigures figures;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (auto event = stream.next()) {
        if (const auto* found = std::get_if<CacheScanEvents::Found>(&*event)) {
            figures.lastFound = since();
            if (figures.found++ == 0) figures.firstFound = figures.lastFound;
        } else {
            figures.lastSize = since();
            if (figures.sized++ == 0) figures.firstSize = figures.lastSize;
            figures.bytes += std::get<CacheScanEvents::SizeResolved>(*event).sizeBytes;
        }
        received.push_back(std::move(*event));
    }
    return figures;
}

// One home measured: the scan, du over `folders` (the scan's own locations
// when empty), gdu over the home and the floor walk over the same folders
// as du. Answers the scan's share of gdu's time and of the floor's.
struct HomeRatios {
    double gdu = -1;
    double floor = -1;
};

// The process's processor seconds so far, all threads together: in the
// program's own code and in the system's.
struct Processor {
    double user = 0;
    double system = 0;
    long switches = 0;  // voluntary and involuntary context switches
    Processor operator-(const Processor& earlier) const {
        return {user - earlier.user, system - earlier.system, switches - earlier.switches};
    }
    double total() const { return user + system; }
};

Processor processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

// Only scans, `count` of them, each followed by the floor walk over what it
// found; each one's wall and processor times printed.
void scanOnly(const char* name, int count) {
    for (int scan = 0; scan < count; ++scan) {
        ScanFigures figures;
        forgetReceived();
        Processor processor = processorSeconds();
        const double seconds = secondsFor([&] { figures = fullJunkScan(); });
        processor = processorSeconds() - processor;
        const auto locations = receivedLocations();
        forgetReceived();
        Processor floorProcessor = processorSeconds();
        const double floorSeconds = secondsFor([&] { bench::floorWalk(locations); });
        floorProcessor = processorSeconds() - floorProcessor;
        Processor walkProcessor = processorSeconds();
        const double walkSeconds =
            secondsFor([&] { FolderSizing::directorySizes(locations, FolderSizing::Split::adaptive); });
        walkProcessor = processorSeconds() - walkProcessor;
        // The scan once more with every size answered at once: what finding
        // the locations costs beside measuring them. The size answered is
        // large enough that no folder is opened to see whether it is empty.
        Processor findProcessor = processorSeconds();
        const double findSeconds = secondsFor([&] {
            const FolderSizing::ReplacedMeasurement nothingMeasured([](const std::vector<std::string>& paths, bool) {
                FolderSizing::Sizes sizes;
                for (const auto& path : paths) sizes.emplace(path, 1 << 20);
                return sizes;
            });
            fullJunkScan();
        });
        findProcessor = processorSeconds() - findProcessor;
        forgetReceived();
        std::printf(
            "%s: scan %.3f s (cpu %.2f s: user %.2f, system %.2f): first finding at %.3f s, last finding at %.3f s, "
            "first size at %.3f s, last size at %.3f s (%zu found); floor %.3f s (cpu %.2f s: user %.2f, system "
            "%.2f); sizing alone %.3f s (cpu %.2f s: user %.2f, system %.2f); context switches: scan %ld, floor %ld, "
            "sizing alone %ld; finding alone %.3f s (cpu %.2f s: user %.2f, system %.2f)\n",
            name, seconds, processor.total(), processor.user, processor.system, figures.firstFound, figures.lastFound,
            figures.firstSize, figures.lastSize, figures.found, floorSeconds, floorProcessor.total(),
            floorProcessor.user, floorProcessor.system, walkSeconds, walkProcessor.total(), walkProcessor.user,
            walkProcessor.system, processor.switches, floorProcessor.switches, walkProcessor.switches, findSeconds,
            findProcessor.total(), findProcessor.user, findProcessor.system);
    }
}

// Only the finding, `count` times: every size is answered at once, so a
// profile of this run shows what finding the locations costs.
void findOnly(const char* name, int count) {
    const FolderSizing::ReplacedMeasurement nothingMeasured([](const std::vector<std::string>& paths, bool) {
        FolderSizing::Sizes sizes;
        for (const auto& path : paths) sizes.emplace(path, 1 << 20);
        return sizes;
    });
    std::vector<double> walls;
    std::vector<double> processors;
    for (int scan = 0; scan < count; ++scan) {
        ScanFigures figures;
        forgetReceived();
        Processor processor = processorSeconds();
        const double seconds = secondsFor([&] { figures = fullJunkScan(); });
        processor = processorSeconds() - processor;
        walls.push_back(seconds);
        processors.push_back(processor.total());
        std::printf(
            "%s: finding alone %.3f s (cpu %.3f s: user %.3f, system %.3f), last finding at %.3f s (%zu found)\n", name,
            seconds, processor.total(), processor.user, processor.system, figures.lastFound, figures.found);
    }
    std::printf("%s: finding alone, median of %d: %.4f s (cpu %.4f s)\n", name, count, median(walls),
                median(processors));
}

HomeRatios measureHome(const char* name, const fs::path& home, std::vector<fs::path> folders) {
    // Written data reaches the disk and one scan warms the caches first, so
    // no measurement pays for writing back or reading in; the three then take
    // turns so that drift hits all of them alike.
    ::sync();
    forgetReceived();
    ScanFigures scan = fullJunkScan();
    if (folders.empty()) folders = receivedLocations();
    const auto duArguments = bench::duArguments(folders);
    const std::vector<std::string> gduArguments{"-n", "-p", "-s", "--no-prefix", home.string()};
    std::optional<ProcessRunner::Output> du;
    std::optional<ProcessRunner::Output> gdu;
    std::vector<double> scanTimes, duTimes, gduTimes, floorTimes;
    std::vector<ScanFigures> scans;
    std::int64_t floorBytes = 0;
    for (int round = 0; round < floorRounds; ++round) {
        scan = {};
        forgetReceived();
        scanTimes.push_back(secondsFor([&] { scan = fullJunkScan(); }));
        if (round < rounds) {
            scans.push_back(scan);
            duTimes.push_back(secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
            gduTimes.push_back(secondsFor([&] { gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600); }));
        }
        forgetReceived();
        floorTimes.push_back(secondsFor([&] { floorBytes = bench::floorWalk(folders); }));
    }
    std::vector<double> roundRatios;
    for (std::size_t round = 0; round < scanTimes.size(); ++round)
        roundRatios.push_back(scanTimes[round] / floorTimes[round]);
    std::sort(roundRatios.begin(), roundRatios.end());
    const double floorSeconds = median(floorTimes);
    const double ours = median(scanTimes);
    const double serialDu = median(duTimes);
    const double gduSeconds = median(gduTimes);

    std::printf("%s: full junk scan (found, then sizes, <=4 runs): %.3f s  (%zu found, %zu sized, %lld bytes)\n", name,
                ours, scan.found, scan.sized, static_cast<long long>(scan.bytes));
    for (const auto& run : scans)
        std::printf(
            "%s:   one scan: first finding at %.3f s, last finding at %.3f s, first size at %.3f s, last size at %.3f "
            "s\n",
            name, run.firstFound, run.lastFound, run.firstSize, run.lastSize);
    std::printf("%s: serial du -sk over the %zu folders:        %.3f s  (%lld bytes)\n", name, folders.size(), serialDu,
                static_cast<long long>(bench::totalOf(bench::duSizes(du))));
    const bool gduRan = gdu && gdu->status == 0;
    if (gduRan)
        std::printf("%s: gdu -n -p -s over the home:                 %.3f s  (%s)\n", name, gduSeconds,
                    gdu->stdoutText().substr(0, gdu->stdoutText().find('\n')).c_str());
    else
        std::printf("%s: gdu could not run\n", name);
    std::printf("%s: floor walk over the same folders as du:     %.3f s  (%lld bytes)\n", name, floorSeconds,
                static_cast<long long>(floorBytes));
    std::printf("%s: ratio junk scan / serial du: %.2f\n", name, ours / serialDu);
    std::printf("%s: ratio junk scan / floor:     %.2f (target <= 1.05: %s; single rounds %.2f to %.2f)\n", name,
                ours / floorSeconds, ours / floorSeconds <= 1.05 ? "met" : "missed", roundRatios.front(),
                roundRatios.back());
    HomeRatios ratios{-1, ours / floorSeconds};
    if (!gduRan) return ratios;
    std::printf("%s: ratio junk scan / gdu:       %.2f (target <= %.2f: %s)\n", name, ours / gduSeconds, target,
                ours / gduSeconds <= target ? "met" : "missed");
    ratios.gdu = ours / gduSeconds;
    return ratios;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 2 ? argv[2] : "both";
    const int scansOnly = argc > 3 ? std::atoi(argv[3]) : 0;
    bench::printLoad("at the start");
    HomeRatios macRatio;
    HomeRatios linuxRatio;
    if (which != "linux") {
        const auto [work, home] = bench::makeMachine(argc, argv, "junk-scan-bench");
        std::printf("building a home with %d cache folders holding %d files in %s\n",
                    userCacheFolders + 2 * chromiumApps + containerFolders + logFolders,
                    (userCacheFolders + 2 * chromiumApps + containerFolders + logFolders) * filesPerFolder,
                    work.c_str());
        std::vector<fs::path> folders;
        const double buildSeconds = secondsFor([&] { folders = buildHome(home, PlatformRoots::current()); });
        std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());
        if (scansOnly < 0)
            findOnly("mac", -scansOnly);
        else if (scansOnly > 0)
            scanOnly("mac", scansOnly);
        else
            macRatio = measureHome("mac", home, folders);
        std::error_code error;
        fs::remove_all(work, error);
    }
    if (which != "mac") {
        const auto [work, home] = bench::makeMachine(argc, argv, "junk-scan-linux-bench");
        std::printf("building a Linux home of 200,000 files in %s\n", work.c_str());
        const double buildSeconds = secondsFor([&] { buildLinuxHome(PlatformRoots::current()); });
        std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());
        if (scansOnly < 0)
            findOnly("linux", -scansOnly);
        else if (scansOnly > 0)
            scanOnly("linux", scansOnly);
        else
            linuxRatio = measureHome("linux", home, {});
        std::error_code error;
        fs::remove_all(work, error);
    }
    const double load = bench::printLoad("at the end");
    std::printf("junk_scan ratio_gdu=%.2f ratio_floor=%.2f ratio_gdu_linux=%.2f ratio_floor_linux=%.2f load=%.2f\n",
                macRatio.gdu, macRatio.floor, linuxRatio.gdu, linuxRatio.floor, load);
    return 0;
}
