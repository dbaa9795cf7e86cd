// The disk map on a generated Mac-style home of 1,000,000 files in 60,000
// folders: the measurer's whole run to a breakdown (no system share), beside
// `gdu -n -p -x` on the same home in the same run, with the total checked
// against `du -skx` (give or take the roots' own folder entries) and the
// peak memory growth per file; then the treemap plan and the map layout of
// 100,000 items, and the breakdown after 10,000 and 100,000 overview items
// and folders.
//
//   bench_disk_map [work-folder]
//
// The home is generated below work-folder (else the temporary folder) and
// removed at the end. The in-memory steps are timed by the thread's own CPU
// time, the median of nine runs: the first runs of each map the memory that
// the later ones reuse, as the map's repeated layouts and breakdowns do.

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Services/EverythingElse/EverythingElseBreakdown.h"
#include "Services/EverythingElse/EverythingElseMapLayout.h"
#include "Services/EverythingElse/EverythingElseMeasurer.h"
#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int childrenPerRoot = 100;
constexpr int subfoldersPerChild = 29;
constexpr int rounds = 3;
constexpr int inMemoryRounds = 9;

const std::vector<std::string> populatedRoots{"Library/Caches",
                                              "Library/Application Support",
                                              "Library/Containers",
                                              "Library/Group Containers",
                                              "Library/Developer",
                                              "Library/Logs",
                                              "Library/Preferences",
                                              "Library/Mail",
                                              "Library/Messages",
                                              "Documents",
                                              "Desktop",
                                              "Downloads",
                                              "Movies",
                                              "Music",
                                              "Pictures",
                                              "Pictures/Photos Library.photoslibrary",
                                              "Code",
                                              ".npm",
                                              ".cargo",
                                              "Games"};

// 20 roots of 100 folders, each holding 29 more: 60,000 folders. Two in
// three folders get 17 files, the rest 16 (1,000,000 files); every tenth
// file holds 100 bytes, the others are empty.
long long buildHome(const fs::path& home) {
    const std::string contents(100, 'x');
    long long files = 0;
    long long folderIndex = 0;
    for (const auto& root : populatedRoots) {
        for (int child = 0; child < childrenPerRoot; ++child) {
            const auto childFolder = home / root / fmt::format("c{}", child);
            for (int sub = -1; sub < subfoldersPerChild; ++sub) {
                const auto folder = sub < 0 ? childFolder : childFolder / fmt::format("s{}", sub);
                fs::create_directories(folder);
                const int count = folderIndex++ % 3 == 2 ? 16 : 17;
                for (int file = 0; file < count; ++file) {
                    const auto path = folder / fmt::format("f{}", file);
                    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (descriptor < 0) continue;
                    if (++files % 10 == 0 && ::write(descriptor, contents.data(), contents.size()) < 0)
                        std::perror("write");
                    ::close(descriptor);
                }
            }
        }
    }
    return files;
}

long long procStatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::atoll(line.c_str() + std::string_view(field).size());
    return 0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int64_t allocated(const fs::path& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_blocks) * 512 : 0;
}

EverythingElseMeasurement measure(const fs::path& home, const fs::path& users) {
    const EverythingElseMeasurer measurer({{}, {}});
    auto stream =
        measurer.measureStream(ScanAccess::full, home, std::vector<fs::path>{}, std::vector<fs::path>{}, users, false);
    EverythingElseMeasurement measurement(ScanAccess::full);
    while (auto event = stream.next()) measurement.apply(*event);
    measurement.isComplete = true;
    return measurement;
}

double cpuMilliseconds(const std::function<void()>& work) {
    const double start = bench::threadMilliseconds();
    work();
    return bench::threadMilliseconds() - start;
}

// A measurement of `count` folders of at least a gigabyte in the eight
// measured groups, and as many overview items beside them.
std::pair<EverythingElseMeasurement, std::vector<OverviewSizedItem>> synthetic(int count) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const auto& groups = EverythingElseGroups::measured();
    std::vector<std::vector<OverviewSizedItem>> folders(groups.size());
    for (int i = 0; i < count; ++i)
        folders[i % groups.size()].emplace_back(fmt::format("/Users/b/g{}/f{:06}", i % groups.size(), i),
                                                1'000'000'000 + int64_t(i) * 1'000);
    for (size_t g = 0; g < groups.size(); ++g)
        measurement.measuredRoots.emplace_back(
            EverythingElseMeasureRoot{
                groups[g], fmt::format("/Users/b/g{}", g), EverythingElseMeasureRoot::Kind::children, false, {}},
            std::move(folders[g]), 0);
    measurement.isComplete = true;
    std::vector<OverviewSizedItem> claimed;
    claimed.reserve(count);
    for (int i = 0; i < count; ++i)
        claimed.emplace_back(fmt::format("/Users/b/Library/Caches/app{:06}", i), 1'000'000 + i);
    return {std::move(measurement), std::move(claimed)};
}

double breakdownMilliseconds(int count) {
    const auto [measurement, claimed] = synthetic(count);
    std::vector<double> times;
    for (int round = 0; round < inMemoryRounds; ++round)
        times.push_back(cpuMilliseconds([&] {
            const EverythingElseBreakdown breakdown(measurement, claimed, int64_t(1) << 60, std::nullopt, false);
            if (breakdown.groups.size() != 8) std::abort();
        }));
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const auto machine = bench::makeMachine(argc, argv, "disk-map-bench");
    const auto& home = machine.home;
    const auto users = home.parent_path();
    std::printf("building a home of 1,000,000 files in 60,000 folders in %s\n", home.c_str());
    long long files = 0;
    const double buildSeconds = bench::secondsFor([&] { files = buildHome(home); });
    std::printf("built %lld files in %.1f s\n", files, buildSeconds);
    ::sync();

    // du's pass warms the cache for both runs that follow.
    const auto du = ProcessRunner::run("/usr/bin/du", {"-skx", home.string()}, 600);
    const int64_t duBytes = du && du->status == 0 ? std::atoll(du->stdoutText().c_str()) * 1024 : -1;
    const std::vector<std::string> gduArguments{"-n", "-p", "-x", home.string()};

    std::vector<double> oursTimes, gduTimes;
    std::optional<EverythingElseMeasurement> measurement;
    std::optional<EverythingElseBreakdown> breakdown;
    long long peakGrowth = 0;
    bool gduRan = true;
    for (int round = 0; round < rounds; ++round) {
        const long long before = procStatusKilobytes("VmRSS:");
        resetPeakMemory();
        oursTimes.push_back(bench::secondsFor([&] {
            measurement = measure(home, users);
            breakdown.emplace(*measurement, std::vector<OverviewSizedItem>{}, int64_t(1) << 60, std::nullopt, false);
        }));
        peakGrowth = std::max(peakGrowth, (procStatusKilobytes("VmHWM:") - before) * 1024);
        gduTimes.push_back(bench::secondsFor([&] {
            const auto gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600);
            gduRan = gduRan && gdu && gdu->status == 0;
        }));
    }
    const double ours = bench::median(oursTimes);
    const double gdu = bench::median(gduTimes);

    // Each root's own folder entry, and those of the folders between the
    // home and it, are outside every measured folder.
    std::set<fs::path> ownEntries;
    for (const auto& root : measurement->plannedRoots)
        for (fs::path folder = root.url; folder.string().starts_with(home.string()); folder = folder.parent_path()) {
            ownEntries.insert(folder);
            if (folder == home) break;
        }
    int64_t slack = 0;
    for (const auto& folder : ownEntries) slack += allocated(folder);
    const int64_t measured = breakdown->measuredBytes();
    const bool bytesMatch = duBytes >= 0 && std::llabs(duBytes - measured) <= slack;
    const long long bytesPerFile = files > 0 ? peakGrowth / files : 0;

    std::printf("measurer to breakdown: %.3f s  (%lld bytes in %zu listed folders)\n", ours,
                static_cast<long long>(measured), [&] {
                    size_t count = 0;
                    for (const auto& [group, entry] : breakdown->groups)
                        count += entry.folders.size() + entry.smallerFolderCount;
                    return count;
                }());
    std::printf("gdu -n -p -x:          %.3f s%s\n", gdu, gduRan ? "" : "  (gdu failed)");
    std::printf("du -skx:               %lld bytes; roots' own entries %lld bytes\n", static_cast<long long>(duBytes),
                static_cast<long long>(slack));
    std::printf("peak memory growth:    %lld bytes (%lld per file)\n", peakGrowth, bytesPerFile);

    // Layout of 100,000 items.
    std::vector<TreemapItem> items;
    items.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) items.push_back({fmt::format("item{}", i), double(1 + (i * 7919) % 100'000)});
    std::vector<double> planTimes;
    for (int round = 0; round < inMemoryRounds; ++round)
        planTimes.push_back(cpuMilliseconds([&] {
            const auto plan = TreemapLayout::plan(items, {0, 0, 980, 460}, 10);
            if (plan.order.empty()) std::abort();
        }));
    const auto [mapMeasurement, mapClaimed] = synthetic(100'000);
    const EverythingElseBreakdown mapBreakdown(mapMeasurement, {}, int64_t(1) << 60, std::nullopt, false);
    std::vector<double> mapTimes;
    for (int round = 0; round < inMemoryRounds; ++round)
        mapTimes.push_back(cpuMilliseconds([&] {
            const EverythingElseMapLayout layout(mapBreakdown, {980, 460});
            if (layout.tiles.empty()) std::abort();
        }));
    const double planMs = bench::median(planTimes);
    const double mapMs = bench::median(mapTimes);
    const double breakdown10k = breakdownMilliseconds(10'000);
    const double breakdown100k = breakdownMilliseconds(100'000);
    std::printf("TreemapLayout.plan of 100,000 items:           %.2f ms\n", planMs);
    std::printf("map layout of 100,000 folders at 980 x 460:    %.2f ms\n", mapMs);
    std::printf("breakdown after 10,000 items and folders:      %.2f ms\n", breakdown10k);
    std::printf("breakdown after 100,000 items and folders:     %.2f ms\n", breakdown100k);

    std::error_code error;
    fs::remove_all(machine.work, error);
    std::printf(
        "ratio_gdu=%.2f bytes_match=%s bytes_per_file=%lld plan_ms=%.2f map_ms=%.2f breakdown_ms_10k=%.2f "
        "breakdown_growth=%.2f\n",
        ours / gdu, bytesMatch ? "yes" : "no", bytesPerFile, planMs, mapMs, breakdown10k, breakdown100k / breakdown10k);
    return 0;
}
