// Sizes 2,000 folders holding 200,000 files four ways on the same tree:
// FolderSizing::directorySizes (chunked runs, at most four at once), one
// serial `du -sk` over the same folders, `gdu` over their parent, and the
// bare floor walk (FloorWalk.h) over the same folders; and checks that every
// size equals du's.
//
//   bench_folder_sizing [work-folder]
//
// The tree is built in a temporary folder (or below work-folder) and removed
// at the end. Each measurement runs three times, in turns, after one warm-up
// pass; the median is printed.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"
#include "BenchTiming.h"
#include "FloorWalk.h"
#include "DuFigures.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 3;
constexpr double target = 0.6;

}  // namespace

int main(int argc, char** argv) {
    const auto root = bench::makeWorkFolder(argc, argv, "folder-sizing-bench");
    std::printf("building 2000 folders with 200000 files in %s\n", root.c_str());
    std::vector<fs::path> folders;
    const double buildSeconds = bench::secondsFor([&] { folders = bench::buildSizingTree(root); });
    std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());

    const auto duArguments = bench::duArguments(folders);
    const std::vector<std::string> gduArguments{"-n", "-p", "-s", "--no-prefix", root.string()};

    FolderSizing::Sizes sizes;
    std::optional<ProcessRunner::Output> du;
    std::optional<ProcessRunner::Output> gdu;
    // The tree's data reaches the disk first and one pass warms the cache, so
    // no measurement pays for writing back or reading in; the three ways then
    // take turns so that drift hits all of them alike.
    ::sync();
    sizes = FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive);
    std::vector<double> oursTimes, duTimes, gduTimes, floorTimes;
    std::int64_t floorBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        oursTimes.push_back(
            bench::secondsFor([&] { sizes = FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive); }));
        duTimes.push_back(bench::secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
        gduTimes.push_back(bench::secondsFor([&] { gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600); }));
        floorTimes.push_back(bench::secondsFor([&] { floorBytes = bench::floorWalk(folders); }));
    }
    const double ours = bench::median(oursTimes);
    const double serialDu = bench::median(duTimes);
    const double gduSeconds = bench::median(gduTimes);
    const double floorSeconds = bench::median(floorTimes);
    const auto duSizes = bench::duSizes(du);
    const auto differences = bench::differencesFromDu(sizes, duSizes);

    std::printf("FolderSizing.directorySizes (adaptive, <=4 runs): %.3f s  (%zu folders, %lld bytes)\n", ours,
                sizes.size(), static_cast<long long>(bench::totalOf(sizes)));
    std::printf("serial du -sk over the same folders:             %.3f s  (%zu folders, %lld bytes)\n", serialDu,
                duSizes.size(), static_cast<long long>(bench::totalOf(duSizes)));
    const bool gduRan = gdu && gdu->status == 0;
    if (gduRan)
        std::printf("gdu -n -p -s over their parent:                  %.3f s  (%s)\n", gduSeconds,
                    gdu->stdoutText().substr(0, gdu->stdoutText().find('\n')).c_str());
    else
        std::printf("gdu could not run\n");
    std::printf("floor walk (getdents64 + statx, 8 threads):      %.3f s  (%lld bytes)\n", floorSeconds,
                static_cast<long long>(floorBytes));
    std::printf("sizes equal to du's: %s (%zu differ)\n", differences == 0 ? "yes" : "NO", differences);
    std::printf("ratio FolderSizing / serial du: %.2f\n", ours / serialDu);
    if (gduRan)
        std::printf("ratio FolderSizing / gdu:       %.2f (target <= %.2f: %s)\n", ours / gduSeconds, target,
                    ours / gduSeconds <= target ? "met" : "missed");
    std::printf("ratio FolderSizing / floor:     %.2f (target <= 1.30: %s)\n", ours / floorSeconds,
                ours / floorSeconds <= 1.3 ? "met" : "missed");

    std::error_code error;
    fs::remove_all(root, error);
    const double load = bench::printLoad("at the end");
    std::printf("folder_sizing ours_s=%.3f floor_s=%.3f gdu_s=%.3f ratio_gdu=%.2f ratio_floor=%.2f load=%.2f\n", ours,
                floorSeconds, gduSeconds, gduRan ? ours / gduSeconds : -1.0, ours / floorSeconds, load);
    return differences == 0 ? 0 : 1;
}
