// Moves files to a trash on the same volume through the file deleter, and
// the same files with `gio trash`, on identical copies in the same run:
//   1. 10,000 small files, each an item of the cleanup (sizes known from the
//      scan, as the store passes them);
//   2. one folder of 50,000 files, its size known;
//   3. the same folder chosen without a size, so the deleter measures it
//      before it moves; beside it the floor of that measuring, a bare
//      parallel walk (FloorWalk.h) of the same folder, and a copy with its
//      size known (the move measures what it credits all the same). This
//      case runs three times on fresh copies, and prints the medians and
//      each move's ratio to the floor.
//
//   bench_trash_moves [work-folder]
//
// Everything happens in a temporary folder (or below work-folder): a fixture
// home for the deleter, another for gio (HOME and XDG_DATA_HOME point there),
// so neither touches the real Trash. The folder is removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Services/Deletion/FileDeleter.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"
#include "BenchTiming.h"
#include "DuFigures.h"
#include "FloorWalk.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int smallFileCount = 10'000;
constexpr int folderFileCount = 50'000;
constexpr int gioBatch = 2'000;
constexpr int unsizedRounds = 3;

void writeFile(const fs::path& file, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    out << std::string(bytes, 'x');
}

std::vector<fs::path> makeSmallFiles(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> files;
    files.reserve(smallFileCount);
    for (int i = 0; i < smallFileCount; ++i) {
        files.push_back(folder / fmt::format("file-{:05}.cache", i));
        writeFile(files.back(), 512);
    }
    return files;
}

fs::path makeBigFolder(const fs::path& folder) {
    for (int i = 0; i < folderFileCount; ++i) {
        const auto sub = folder / fmt::format("d{:03}", i / 500);
        if (i % 500 == 0) fs::create_directories(sub);
        writeFile(sub / fmt::format("f{:05}", i), 256);
    }
    return folder;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `gio trash` over the items, in batches that fit a command line, with its
// home and data folders in the fixture.
bool gioTrash(const std::vector<fs::path>& items, const fs::path& gioHome) {
    ProcessRunner::Environment environment{
        {"HOME", gioHome.string()}, {"XDG_DATA_HOME", (gioHome / ".local/share").string()}, {"PATH", "/usr/bin:/bin"}};
    for (std::size_t start = 0; start < items.size(); start += gioBatch) {
        std::vector<std::string> arguments{"trash"};
        for (std::size_t i = start; i < std::min(items.size(), start + gioBatch); ++i)
            arguments.push_back(items[i].string());
        const auto output = ProcessRunner::run("/usr/bin/gio", arguments, 600, environment);
        if (!output || !output->succeeded()) {
            std::fprintf(stderr, "gio trash failed: %s\n", output ? output->stderrText().c_str() : "not started");
            return false;
        }
    }
    return true;
}

std::size_t countIn(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

struct Figure {
    std::string workload;
    double deleter = 0;
    double gio = 0;
    double floor = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = bench::makeWorkFolder(argc, argv, "trash-moves-bench");
    const fs::path home = work / "Users/bench";
    const fs::path gioHome = work / "gio-home";
    fs::create_directories(home);
    fs::create_directories(gioHome);
    PlatformRoots::setCurrent(PlatformRoots::underFolder(work, home));
    const FileDeleter deleter(home);
    const fs::path caches = home / "Library/Caches";
    std::vector<Figure> figures;
    bool complete = true;

    DeletionReport report;
    auto runDeleter = [&](const std::vector<fs::path>& items, const FileDeleter::SizeMap& sizes) {
        const double elapsed = seconds([&] { report = deleter.deleteItems(items, {}, sizes); });
        if (report.deletedItems.size() != items.size()) {
            std::fprintf(stderr, "deleter moved %zu of %zu items (%zu skipped, %zu failed)\n",
                         report.deletedItems.size(), items.size(), report.skippedItems.size(),
                         report.failedItems.size());
            complete = false;
        }
        return elapsed;
    };

    {
        const auto ours = makeSmallFiles(caches / "com.bench.small");
        const auto theirs = makeSmallFiles(gioHome / "small");
        FileDeleter::SizeMap sizes;
        for (const auto& file : ours) sizes[standardizedPath(file)] = 4096;
        Figure figure{"10,000 small files"};
        figure.deleter = runDeleter(ours, sizes);
        figure.gio = seconds([&] { complete &= gioTrash(theirs, gioHome); });
        figures.push_back(figure);
    }
    {
        const auto ours = makeBigFolder(caches / "com.bench.big");
        const auto theirs = makeBigFolder(gioHome / "big");
        FileDeleter::SizeMap sizes;
        sizes[standardizedPath(ours)] = std::int64_t{folderFileCount} * 4096;
        Figure figure{"one folder of 50,000 files"};
        figure.deleter = runDeleter({ours}, sizes);
        figure.gio = seconds([&] { complete &= gioTrash({theirs}, gioHome); });
        figures.push_back(figure);
    }
    std::int64_t duSize = -1;
    std::int64_t floorSize = -1;
    std::vector<double> deleterTimes, knownTimes, gioTimes, floorTimes;
    for (int round = 0; round < unsizedRounds; ++round) {
        const auto name = fmt::format("unsized{}", round);
        const auto ours = makeBigFolder(caches / ("com.bench." + name));
        const auto known = makeBigFolder(caches / fmt::format("com.bench.known{}", round));
        const auto theirs = makeBigFolder(gioHome / name);
        duSize = bench::totalOf(bench::duSizes(ProcessRunner::run("/usr/bin/du", bench::duArguments({ours}), 600)));
        floorTimes.push_back(seconds([&] { floorSize = bench::floorWalk({ours}); }));
        // The same folder with its size known from the scan, moved beside
        // the same floor: the move still measures what it credits.
        FileDeleter::SizeMap knownSizes;
        knownSizes[standardizedPath(known)] = std::int64_t{folderFileCount} * 4096;
        knownTimes.push_back(runDeleter({known}, knownSizes));
        deleterTimes.push_back(runDeleter({ours}, {}));
        gioTimes.push_back(seconds([&] { complete &= gioTrash({theirs}, gioHome); }));
    }
    figures.push_back(Figure{"the same, size unknown (measured first)", bench::median(deleterTimes),
                             bench::median(gioTimes), bench::median(floorTimes)});
    const std::int64_t reported = report.bytesMovedToTrash;

    const std::size_t ourTrash = countIn(home / ".local/share/Trash/files");
    const std::size_t gioTrashCount = countIn(gioHome / ".local/share/Trash/files");
    // The deleter also moved one known-size copy a round, which gio has no twin of.
    const std::size_t ourShared = ourTrash - std::min<std::size_t>(ourTrash, unsizedRounds);
    std::printf("items in the trash: deleter %zu (%d of them sized copies), gio %zu\n", ourTrash, unsizedRounds,
                gioTrashCount);
    std::printf("size unknown: the report says %lld bytes, du -sk said %lld, the floor walk %lld (%s)\n",
                static_cast<long long>(reported), static_cast<long long>(duSize), static_cast<long long>(floorSize),
                reported == duSize ? "equal" : "DIFFERENT");
    std::printf("%-42s %12s %12s %8s\n", "workload", "deleter (s)", "gio trash (s)", "ratio");
    for (const auto& figure : figures)
        std::printf("%-42s %12.3f %12.3f %8.2f\n", figure.workload.c_str(), figure.deleter, figure.gio,
                    figure.deleter / figure.gio);
    const auto& unsized = figures.back();
    const double unknownRatio = unsized.deleter / unsized.gio;
    std::printf("ratio size unknown / gio trash: %.2f (target <= 2.00: %s)\n", unknownRatio,
                unknownRatio <= 2 ? "met" : "missed");
    std::printf("floor of the measuring alone: %.3f s, %.2f of gio trash's whole move\n", unsized.floor,
                unsized.floor / unsized.gio);

    std::error_code error;
    fs::remove_all(work, error);
    const double load = bench::printLoad("at the end");
    const double knownMove = bench::median(knownTimes);
    std::printf("one folder moved, median of %d: size known %.3f s, size unknown %.3f s, floor of measuring %.3f s\n",
                unsizedRounds, knownMove, unsized.deleter, unsized.floor);
    std::printf(
        "trash_moves ratio_gio=%.2f ratio_gio_small=%.2f ratio_gio_sized=%.2f floor_ms=%.1f floor_ratio_gio=%.2f "
        "floor_ratio_known=%.2f floor_ratio_unknown=%.2f load=%.2f\n",
        unknownRatio, figures[0].deleter / figures[0].gio, figures[1].deleter / figures[1].gio, 1000 * unsized.floor,
        unsized.floor / unsized.gio, knownMove / unsized.floor, unsized.deleter / unsized.floor, load);
    return complete && ourShared == gioTrashCount && reported == duSize ? 0 : 1;
}
