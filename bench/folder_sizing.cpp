// Sizes 2,000 folders holding 200,000 files three ways on the same tree:
// FolderSizing::directorySizes (chunked du, at most four at once), one serial
// `du -sk` over the same folders, and `gdu` over their parent.
//
//   bench_folder_sizing [work-folder]
//
// The tree is built in a temporary folder (or below work-folder) and removed
// at the end. Each measurement runs three times, in turns, after one warm-up
// pass; the median is printed.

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

#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"
#include "BenchTiming.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int folderCount = 2000;
constexpr int filesPerFolder = 100;
constexpr int rounds = 3;

fs::path makeWorkFolder(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    std::string pattern = (base / "folder-sizing-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// The measured folders, nested a little as real caches are, with files of
// uneven sizes.
std::vector<fs::path> buildTree(const fs::path& root) {
    std::vector<fs::path> folders;
    folders.reserve(folderCount);
    std::string contents;
    for (int folder = 0; folder < folderCount; ++folder) {
        const auto path = root / fmt::format("group{}", folder % 20) / fmt::format("folder{}", folder);
        fs::create_directories(path / "sub");
        for (int file = 0; file < filesPerFolder; ++file) {
            contents.assign(static_cast<std::size_t>(((folder * 7 + file * 13) % 64 + 1) * 100), 'x');
            std::ofstream(path / (file % 4 == 0 ? "sub" : ".") / fmt::format("f{}", file), std::ios::binary)
                << contents;
        }
        folders.push_back(path);
    }
    return folders;
}

std::int64_t totalOf(const FolderSizing::Sizes& sizes) {
    std::int64_t total = 0;
    for (const auto& entry : sizes) total += entry.second;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const auto root = makeWorkFolder(argc, argv);
    std::printf("building %d folders with %d files in %s\n", folderCount, folderCount * filesPerFolder, root.c_str());
    std::vector<fs::path> folders;
    const double buildSeconds = secondsFor([&] { folders = buildTree(root); });
    std::printf("built in %.1f s; %u hardware threads\n", buildSeconds, std::thread::hardware_concurrency());

    std::vector<std::string> duArguments{"-sk", "--"};
    for (const auto& folder : folders) duArguments.push_back(folder.string());
    const std::vector<std::string> gduArguments{"-n", "-p", "-s", "--no-prefix", root.string()};

    FolderSizing::Sizes sizes;
    std::optional<ProcessRunner::Output> du;
    std::optional<ProcessRunner::Output> gdu;
    // The tree's data reaches the disk first and one pass warms the cache, so
    // no measurement pays for writing back or reading in; the three ways then
    // take turns so that drift hits all of them alike.
    ::sync();
    sizes = FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive);
    std::vector<double> oursTimes, duTimes, gduTimes;
    for (int round = 0; round < rounds; ++round) {
        oursTimes.push_back(
            secondsFor([&] { sizes = FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive); }));
        duTimes.push_back(secondsFor([&] { du = ProcessRunner::run("/usr/bin/du", duArguments, 600); }));
        gduTimes.push_back(secondsFor([&] { gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600); }));
    }
    const double ours = median(oursTimes);
    const double serialDu = median(duTimes);
    const double gduSeconds = median(gduTimes);

    std::int64_t duTotal = 0;
    if (du) {
        for (std::size_t start = 0; start < du->stdout.size();) {
            const auto end = du->stdout.find('\n', start);
            duTotal += std::atoll(du->stdout.c_str() + start) * 1024;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    std::printf("FolderSizing.directorySizes (adaptive, <=4 du): %.3f s  (%zu folders, %lld bytes)\n", ours,
                sizes.size(), static_cast<long long>(totalOf(sizes)));
    std::printf("serial du -sk over the same folders:           %.3f s  (%lld bytes)\n", serialDu,
                static_cast<long long>(duTotal));
    if (gdu && gdu->status == 0)
        std::printf("gdu -n -p -s over their parent:                %.3f s  (%s)\n", gduSeconds,
                    gdu->stdoutText().substr(0, gdu->stdoutText().find('\n')).c_str());
    else
        std::printf("gdu could not run\n");
    std::printf("ratio FolderSizing / serial du: %.2f\n", ours / serialDu);
    if (gdu && gdu->status == 0) std::printf("ratio FolderSizing / gdu:       %.2f\n", ours / gduSeconds);

    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}
