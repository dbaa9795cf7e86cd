// Leftovers of removed apps, two measurements beside find over the same tree
// in the same run:
// - the content age of one folder of 500,000 files, none changed since the
//   cutoff, beside `find DIR -newermt <cutoff>`;
// - an orphan scan of five Library folders of 20,000 entries each (100,000
//   entries, 20,000 of them folders of removed apps, the rest owned by
//   installed apps), sizes included, beside
//   `find <the five folders> -newermt <cutoff>`.
//
//   bench_orphan_scan [work-folder]
//
// The age must be `untouchedSince` the newest file and the scan must offer
// exactly the planted orphans. Each measurement runs five times in turns
// after one warm-up pass; the median is printed. Target: content age / find
// <= 1.5.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Services/Apps/OrphanLeftoverScanner.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Policy = OrphanLeftoverScanPolicy;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int rounds = 5;
constexpr int ageFiles = 500'000;
constexpr int entriesPerRoot = 20'000;
constexpr int orphansPerRoot = 4'000;
constexpr int installedApps = 100;

// A file or folder dated `when`.
void setDate(const fs::path& path, Date when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec time{seconds.count(), 0};
    const timespec times[2] = {time, time};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void touch(const fs::path& file, Date when) {
    const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    const timespec time{seconds.count(), 0};
    const timespec times[2] = {time, time};
    ::futimens(descriptor, times);
    ::close(descriptor);
}

// An entry of the root: a folder holding one file, or a file for the
// cookie jars of HTTPStorages.
void plant(const fs::path& entry, bool asFolder, Date when) {
    if (!asFolder) {
        touch(entry, when);
        return;
    }
    fs::create_directories(entry);
    touch(entry / "data", when);
    setDate(entry, when);
}

// What a root names the entry of an app identifier.
std::string entryName(UninstallCategory category, const std::string& identifier) {
    switch (category) {
    case UninstallCategory::groupContainers:
        return "ABCDE12345." + identifier;
    case UninstallCategory::savedState:
        return identifier + ".savedState";
    default:
        return identifier;
    }
}

// Every root gets 4,000 orphans of removed apps and 16,000 entries of
// installed apps; the orphans' paths are returned.
std::set<std::string> buildLibrary(const fs::path& home, Date old) {
    std::set<std::string> orphans;
    for (const auto& root : Policy::orphanRoots(home)) {
        fs::create_directories(root.url);
        const bool folders = root.category != UninstallCategory::caches;
        for (int i = 0; i < entriesPerRoot; ++i) {
            const bool orphan = i < orphansPerRoot;
            const auto identifier = orphan ? fmt::format("com.gone.app{}", i)
                                           : fmt::format("com.bench.installed{}.item{}", i % installedApps, i);
            const auto entry = root.url / entryName(root.category, identifier);
            plant(entry, folders, old);
            if (orphan) orphans.insert(entry.string());
        }
        setDate(root.url, old);
    }
    return orphans;
}

Policy::InstalledAppIndex benchIndex() {
    Policy::InstalledAppIndex index;
    for (int i = 0; i < installedApps; ++i) {
        index.diskBundleIDs.insert(fmt::format("com.bench.installed{}", i));
        index.diskAppNames.insert(fmt::format("bench app {}", i));
    }
    index.onDiskAppCount = installedApps;
    index.evidence.userAppSignaturesRead = installedApps;
    index.evidence.teamIDs.insert("ZZZZZ99999");
    return index;
}

std::string findNewer(const std::vector<fs::path>& roots, Date cutoff) {
    std::string command = "find";
    for (const auto& root : roots) command += " '" + root.string() + "'";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count();
    return command + fmt::format(" -newermt @{}", seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "orphan-scan-bench");
    const auto& platform = PlatformRoots::current();
    const AppFolders::Places places{home, platform.volumes, work / "handoff"};
    const Date now = std::chrono::floor<std::chrono::seconds>(Clock::shared()->now());
    const Date old = now - std::chrono::hours(24 * 40);
    const Date cutoff = Policy::staleCutoff(30, now);

    const auto aged = work / "aged";
    std::printf("building a folder of %d files and a Library of %d entries in %s\n", ageFiles, 5 * entriesPerRoot,
                work.c_str());
    std::set<std::string> planted;
    const double buildSeconds = secondsFor([&] {
        fs::create_directories(aged);
        for (int i = 0; i < ageFiles; ++i) touch(aged / fmt::format("file{}", i), old - std::chrono::seconds(i % 977));
        setDate(aged, old - std::chrono::hours(1));
        planted = buildLibrary(home, old);
    });
    std::printf("built in %.1f s\n", buildSeconds);

    Policy::ContentAge age;
    const auto ageOnce = [&] { age = Policy::contentAge(aged, cutoff, Policy::contentAgeEntryLimit); };
    const auto findAge = findNewer({aged}, cutoff);
    const auto findAgeOnce = [&] { ProcessRunner::run("/bin/sh", {"-c", findAge + " > /dev/null"}, 600); };

    std::vector<fs::path> roots;
    for (const auto& root : Policy::orphanRoots(home)) roots.push_back(root.url);
    const auto index = benchIndex();
    std::set<std::string> offered;
    const auto scanOnce = [&] {
        offered.clear();
        OrphanLeftoverScanner::run(
            places, 30, index, LeftoverOwnerLedger{}, AppDotFolderCatalog{}, [](const fs::path&) { return false; },
            [&](UninstallItem item) {
                offered.insert(item.path.string());
                return true;
            },
            {});
    };
    const auto findScan = findNewer(roots, cutoff);
    const auto findScanOnce = [&] { ProcessRunner::run("/bin/sh", {"-c", findScan + " > /dev/null"}, 600); };

    ::sync();
    ageOnce();
    findAgeOnce();
    scanOnce();
    findScanOnce();
    const auto newer = ProcessRunner::run("/bin/sh", {"-c", findAge + " | wc -l"}, 600);
    std::vector<double> ageTimes, findAgeTimes, scanTimes, findScanTimes;
    for (int round = 0; round < rounds; ++round) {
        ageTimes.push_back(secondsFor(ageOnce));
        findAgeTimes.push_back(secondsFor(findAgeOnce));
        scanTimes.push_back(secondsFor(scanOnce));
        findScanTimes.push_back(secondsFor(findScanOnce));
    }

    const bool ageRight = age == Policy::ContentAge::untouched(old);
    const bool scanRight = offered == planted;
    std::printf("content age %s, find lists %s items newer than the cutoff\n",
                ageRight ? "is untouched since the newest file" : "is WRONG",
                newer ? fmt::format("{}", std::stoll(newer->stdout)).c_str() : "?");
    std::printf("the scan offers %zu items: %s\n", offered.size(), scanRight ? "the planted orphans" : "WRONG");
    const double ageSeconds = median(ageTimes);
    const double findAgeSeconds = median(findAgeTimes);
    const double scanSeconds = median(scanTimes);
    const double findScanSeconds = median(findScanTimes);
    std::printf("orphan scan of %d entries (sizes included): %.4f s\n", 5 * entriesPerRoot, scanSeconds);
    std::printf("find <5 roots> -newermt <cutoff>: %.4f s\n", findScanSeconds);
    std::printf("ratio scan / find: %.2f\n", scanSeconds / findScanSeconds);
    std::printf("content age of %d files: %.4f s\n", ageFiles, ageSeconds);
    std::printf("find DIR -newermt <cutoff>: %.4f s\n", findAgeSeconds);
    std::printf("ratio contentAge / find: %.2f (target <= 1.5)\n", ageSeconds / findAgeSeconds);
    std::error_code error;
    fs::remove_all(work, error);
    return ageRight && scanRight ? 0 : 1;
}
