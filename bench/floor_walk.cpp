// The floor walk (FloorWalk.h) over 2,000 folders holding 200,000 files,
// beside `du -sk` and `gdu` on the same tree: what any sizing on this
// machine cannot go below, and how far the well-known tools stand from it.
//
//   bench_floor_walk [work-folder]
//
// The tree is built in a temporary folder (or below work-folder) and removed
// at the end. Each way runs three times, in turns, after one warm-up pass;
// the median is printed.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Utilities/ProcessRunner.h"
#include "BenchTiming.h"
#include "DuFigures.h"
#include "FloorWalk.h"

using namespace vantorel;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const auto root = bench::makeWorkFolder(argc, argv, "floor-walk-bench");
    const auto folders = bench::buildSizingTree(root);
    const auto duArguments = bench::duArguments(folders);
    const std::vector<std::string> gduArguments{"-n", "-p", "-s", "--no-prefix", root.string()};
    ::sync();
    std::int64_t floorBytes = bench::floorWalk(folders);
    std::optional<ProcessRunner::Output> du;
    std::vector<double> floorTimes, duTimes, gduTimes;
    for (int round = 0; round < 3; ++round) {
        floorTimes.push_back(bench::secondsFor([&] { floorBytes = bench::floorWalk(folders); }));
        duTimes.push_back(bench::secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
        gduTimes.push_back(bench::secondsFor([&] { (void)ProcessRunner::run("/usr/bin/gdu", gduArguments, 600); }));
    }
    const double floorSeconds = bench::median(floorTimes);
    const double duSeconds = bench::median(duTimes);
    const double gduSeconds = bench::median(gduTimes);
    const auto duBytes = bench::totalOf(bench::duSizes(du));
    std::printf("floor walk (getdents64 + statx, 8 threads): %.3f s  (%lld bytes)\n", floorSeconds,
                static_cast<long long>(floorBytes));
    std::printf("serial du -sk over the same folders:        %.3f s  (%lld bytes, %s)\n", duSeconds,
                static_cast<long long>(duBytes), duBytes == floorBytes ? "equal" : "DIFFERENT");
    std::printf("gdu -n -p -s over their parent:             %.3f s\n", gduSeconds);
    std::error_code error;
    fs::remove_all(root, error);
    const double load = bench::printLoad("at the end");
    std::printf("floor_walk floor_s=%.3f du_s=%.3f gdu_s=%.3f ratio_gdu_floor=%.2f load=%.2f\n", floorSeconds,
                duSeconds, gduSeconds, gduSeconds / floorSeconds, load);
    return duBytes == floorBytes ? 0 : 1;
}
