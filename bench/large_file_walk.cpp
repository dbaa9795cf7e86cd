// Walks a home of 300,000 small files in 30,000 plain folders under the six
// large-file scan roots, with 2,000 files above 64 KiB, two ways on the same
// tree: the large-file scanner and `find <roots> -type f -size +65536c`; and
// checks that both name the same files. Also the scanner's peak memory
// growth per walked entry.
//
//   bench_large_file_walk [work-folder]
//
// The tree is built in a temporary folder and removed at the end; below a
// work-folder it is kept, and a later run on the same folder reuses it. Each
// way runs three times, in turns, after one warm-up pass; the median is
// printed.

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "Services/LargeFiles/Scan/LargeFileScanner.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 3;
constexpr int folderCount = 30'000;
constexpr int smallFiles = 300'000;
constexpr int largeFiles = 2'000;
constexpr int64_t threshold = 65'537;  // find's "+65536c": more than 64 KiB

void writeFile(const fs::path& path, size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static const std::string data(128 * 1024, 'x');
    ::write(fd, data.data(), bytes);
    ::close(fd);
}

// Folders two levels deep under each root (1,000 groups of five), ten small
// files each, and one large file in every fifteenth folder.
std::vector<fs::path> buildTree(const fs::path& home) {
    const auto roots = LargeFileScanPolicy::scanRoots(home);
    for (int folder = 0; folder < folderCount; ++folder) {
        const auto& root = roots[static_cast<size_t>(folder) % roots.size()];
        const fs::path path = root / ("group" + std::to_string(folder / 30)) / ("folder" + std::to_string(folder));
        fs::create_directories(path);
        for (int file = 0; file < smallFiles / folderCount; ++file)
            writeFile(path / ("note" + std::to_string(file) + ".txt"), 200);
        if (folder % (folderCount / largeFiles) == 0) writeFile(path / "clip.mov", 80 * 1024);
    }
    return roots;
}

long long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stoll(line.substr(std::string(field).size()));
    return 0;
}

// Resets the peak resident size, so the next reading is this run's own.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::set<std::string> scan(const fs::path& home, const std::vector<fs::path>& roots) {
    LargeFileScanner::Options options;
    options.minBytes = threshold;
    options.roots = roots;
    options.home = home;
    options.exclusions = ScanExclusions{};
    options.isExcluded = [](const fs::path&) { return false; };
    options.installedApps = std::set<VirtualMachineApp>{};
    options.isAppRunning = [](const std::string&) { return false; };
    options.environment = AIModelScanPolicy::Environment{};
    auto stream = LargeFileScanner::scanEvents(std::move(options));
    std::vector<LargeFile> rows;
    while (auto event = stream.next())
        if (auto* file = std::get_if<LargeFileScanEvents::File>(&*event)) rows.push_back(*file->file);
    std::set<std::string> paths;
    for (const auto& row : rows) paths.insert(row.id);
    return paths;
}

std::set<std::string> find(const std::vector<fs::path>& roots) {
    std::vector<std::string> arguments;
    for (const auto& root : roots) arguments.push_back(root.string());
    arguments.insert(arguments.end(), {"-type", "f", "-size", "+65536c"});
    std::set<std::string> paths;
    const auto output = ProcessRunner::run("/usr/bin/find", arguments, 600);
    if (!output) return paths;
    size_t start = 0;
    const std::string& text = output->stdout;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        paths.insert(text.substr(start, end - start));
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool keeps = argc > 1;
    const std::string describe = std::to_string(folderCount) + " folders with " + std::to_string(smallFiles) +
                                 " small and " + std::to_string(largeFiles) + " large files";
    const fs::path base = bench::preparedTree(argc, argv, "large-file-walk-tree", "large-file-walk-bench", describe,
                                              [](const fs::path& folder) { buildTree(folder / "home"); });
    const fs::path home = base / "home";
    const std::vector<fs::path> roots = LargeFileScanPolicy::scanRoots(home);

    ::sync();
    std::set<std::string> ours = scan(home, roots), theirs = find(roots);
    std::vector<double> oursTimes, findTimes;
    long long peakGrowth = 0;
    for (int round = 0; round < rounds; ++round) {
        resetPeak();
        const long long before = statusKilobytes("VmRSS:");
        oursTimes.push_back(bench::secondsFor([&] { ours = scan(home, roots); }));
        peakGrowth = std::max(peakGrowth, statusKilobytes("VmHWM:") - before);
        findTimes.push_back(bench::secondsFor([&] { theirs = find(roots); }));
    }
    const double oursSeconds = bench::median(oursTimes);
    const double findSeconds = bench::median(findTimes);
    const long long entries = folderCount + folderCount / 30 + smallFiles + largeFiles;
    std::printf("scanner: %.3f s, %zu rows\n", oursSeconds, ours.size());
    std::printf("find:    %.3f s, %zu files\n", findSeconds, theirs.size());
    std::printf("peak memory growth: %lld KiB over %lld entries\n", peakGrowth, entries);
    if (!keeps) fs::remove_all(base);
    std::printf("walk ratio_find=%.2f rows_match=%s bytes_per_entry=%lld\n", oursSeconds / findSeconds,
                ours == theirs && ours.size() == static_cast<size_t>(largeFiles) ? "yes" : "no",
                std::max(0LL, peakGrowth) * 1024 / entries);
    return 0;
}
