// Sizes 2,000 folders holding 200,000 files one call each, as the developer
// and project scans size their rows (FolderSizing::directoryByteSizeIfMeasurable
// per folder, one after another), beside one batched `du -sk` over the same
// folders; and checks that every size equals du's.
//
//   bench_per_folder_sizing [work-folder]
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
#include <unordered_map>
#include <vector>

#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"
#include "BenchTiming.h"
#include "DuFigures.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 3;
constexpr double target = 1.0;

std::unordered_map<std::string, std::int64_t> sizeOneByOne(const std::vector<fs::path>& folders) {
    std::unordered_map<std::string, std::int64_t> sizes;
    for (const auto& folder : folders)
        if (const auto bytes = FolderSizing::directoryByteSizeIfMeasurable(folder)) sizes[folder.string()] = *bytes;
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    const auto root = bench::makeWorkFolder(argc, argv, "per-folder-sizing-bench");
    std::printf("building 2000 folders with 200000 files in %s\n", root.c_str());
    std::vector<fs::path> folders;
    const double buildSeconds = bench::secondsFor([&] { folders = bench::buildSizingTree(root); });
    std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());

    const auto duArguments = bench::duArguments(folders);
    std::unordered_map<std::string, std::int64_t> sizes;
    std::optional<ProcessRunner::Output> du;
    ::sync();
    sizes = sizeOneByOne(folders);
    std::vector<double> oursTimes, duTimes;
    for (int round = 0; round < rounds; ++round) {
        oursTimes.push_back(bench::secondsFor([&] { sizes = sizeOneByOne(folders); }));
        duTimes.push_back(bench::secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
    }
    const double ours = bench::median(oursTimes);
    const double batchedDu = bench::median(duTimes);
    const auto duSizes = bench::duSizes(du);
    const auto differences = bench::differencesFromDu(sizes, duSizes);

    std::printf("2000 calls of one folder each:        %.3f s  (%zu folders, %lld bytes)\n", ours, sizes.size(),
                static_cast<long long>(bench::totalOf(sizes)));
    std::printf("one du -sk over the same 2000 folders: %.3f s  (%zu folders, %lld bytes)\n", batchedDu, duSizes.size(),
                static_cast<long long>(bench::totalOf(duSizes)));
    std::printf("sizes equal to du's: %s (%zu differ)\n", differences == 0 ? "yes" : "NO", differences);
    std::printf("ratio one call per folder / batched du: %.2f (target <= %.2f: %s)\n", ours / batchedDu, target,
                ours / batchedDu <= target ? "met" : "missed");

    std::error_code error;
    fs::remove_all(root, error);
    return differences == 0 ? 0 : 1;
}
