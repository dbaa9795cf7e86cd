// The last scan of a large store, saved and restored:
//   1. a store holding 100,000 rows (60,000 cache items, 20,000 developer
//      tools, 3,000 projects of five artefacts, 2,000 leftovers) with safety
//      texts of real length is saved to its file;
//   2. a fresh store loads that file, as the application does at launch;
//   3. `jq -c .` reads and writes the same file, in the same run.
//
//   bench_last_scan [work-folder]
//
// Prints the time the snapshot takes to make (the file store's queue makes
// it), the main-thread time of handing the write over (the lists as they stand),
// the time the file store's queue needs for the save, the time until a fresh
// store has published the restored rows, and the longest stretch the main
// thread was busy during the load (a 1 ms timer measures the gaps between its
// ticks; `main_cpu_max_ms` is the same on the thread's CPU clock, the work it
// did apart from time a loaded machine kept it waiting). A long file's first screenful is published before the whole;
// `first_ms` is the time until the first rows are. `restore_cpu_ms` is the
// CPU time every thread of the process spent on the restore, and
// `restore_faults` the pages it touched for the first time (most of that
// time on a virtual machine): figures that depend less on what else runs
// than the wall time does. The last line:
//   last_scan restore_ms=<n> first_ms=<n> main_max_ms=<n> main_cpu_max_ms=<n> handover_ms=<n> ratio_jq=<restore / jq>
//             restore_cpu_ms=<n> restore_faults=<n> load=<1-minute load>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>
#include <sys/resource.h>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "MainThreadWatch.h"
#include "Services/Store/KestroStore.h"

using namespace vantorel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int cacheItemCount = 60'000;
constexpr int toolCount = 20'000;
constexpr int projectCount = 3'000;
constexpr int artifactsPerProject = 5;
constexpr int leftoverCount = 2'000;

SafetyInfo realSafety(int n) {
    return {n % 3 == 0 ? SafetyLevel::medium : SafetyLevel::safe, fmt::format("Cache of Example App {}", n % 97),
            "These files hold temporary data that Example App downloaded or computed to open faster. The app "
            "rebuilds them the next time it needs them, so removing them frees space without losing anything of "
            "yours. The first launch afterwards may take a little longer while the cache fills again.",
            "Nothing to do: open the app and it downloads what it needs again.", std::nullopt};
}

struct Rows {
    std::vector<CacheItem> caches;
    std::vector<DevTool> tools;
    std::vector<ProjectGroup> projects;
    std::vector<UninstallItem> leftovers;
};

// The CPU time of every thread of the process so far, in milliseconds, and
// the page faults it took that needed no reading.
struct ProcessUsage {
    double milliseconds = 0;
    long faults = 0;

    static ProcessUsage now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
        };
        return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt};
    }
};

Rows makeRows(const fs::path& home) {
    Rows rows;
    const Date modified = Date{} + std::chrono::hours(24 * 365 * 54);
    rows.caches.reserve(cacheItemCount);
    for (int i = 0; i < cacheItemCount; ++i) {
        const auto folder = home / fmt::format("Library/Caches/com.example.app{}/Cache Data {}", i / 10, i);
        rows.caches.emplace_back(std::nullopt, CacheLocation{folder, 1'000'000 + i, modified, folder.filename()},
                                 fmt::format("Example App {}", i / 10), false, realSafety(i));
    }
    rows.tools.reserve(toolCount);
    for (int i = 0; i < toolCount; ++i) {
        const auto folder = home / fmt::format(".cache/tool-{}/versions/{}", i / 4, i);
        rows.tools.push_back(DevTool::make(fmt::format("tool-{}", i), fmt::format("Tool {}", i), {folder}, 5'000 + i,
                                           {{folder.string(), 5'000 + i}}, modified, false, true, realSafety(i),
                                           ReinstallSafetyStatus::reinstallable));
    }
    rows.projects.reserve(projectCount);
    for (int p = 0; p < projectCount; ++p) {
        ProjectGroup group{fmt::format("project-{}", p),
                           home / fmt::format("Code/project-{}", p),
                           {ProjectType::node, ProjectType::rust},
                           {}};
        for (int a = 0; a < artifactsPerProject; ++a) {
            ProjectCacheArtifact artifact;
            artifact.kind = a % 2 ? DeletableArtifactKind::target : DeletableArtifactKind::nodeModules;
            artifact.path = group.rootPath / fmt::format("packages/part-{}/node_modules", a);
            artifact.projectRoot = group.rootPath;
            artifact.sizeBytes = 70'000'000 + a;
            artifact.lastModified = modified;
            artifact.safetyInfo = realSafety(p + a);
            artifact.reinstallSafety = ReinstallSafetyStatus::reinstallable;
            artifact.gitStatus = GitWorktreeStatus::clean;
            group.artifacts.push_back(std::move(artifact));
        }
        rows.projects.push_back(std::move(group));
    }
    rows.leftovers.reserve(leftoverCount);
    for (int i = 0; i < leftoverCount; ++i) {
        UninstallItem item;
        item.path = home / fmt::format("Library/Application Support/Gone App {}", i);
        item.sizeBytes = 2'000 + i;
        item.category = UninstallCategory::applicationSupport;
        item.safetyInfo = realSafety(i);
        item.matchReason = MatchReason::bundleID;
        item.lastModified = modified;
        item.ownerBundleIDs = {fmt::format("com.example.gone{}", i)};
        rows.leftovers.push_back(std::move(item));
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const auto machine = bench::makeMachine(argc, argv, "last-scan", "home");
    const auto& work = machine.work;
    QCoreApplication app(argc, argv);
    const auto& home = machine.home;
    const auto file = work / "support" / "last-scan.json";
    const auto rows = makeRows(home);
    const std::string build = "bench";

    double snapshotMs = 0;
    double handOverMs = 0;
    double queueMs = 0;
    {
        auto dependencies = bench::storeDependencies();
        dependencies.lastScanStore = std::make_shared<LastScanStore>(file, build, home);
        KestroStore store(std::move(dependencies));
        store.setCacheItems(rows.caches);
        store.setDevTools(rows.tools);
        store.setProjectGroups(rows.projects);
        store.setOrphanLeftovers(rows.leftovers);
        const std::set<LastScanSection> sections{LastScanSection::appCaches, LastScanSection::devTools,
                                                 LastScanSection::projects, LastScanSection::leftovers};
        store.unpublished().lastScanSavable = sections;
        store.unpublished().lastScanDirty = sections;

        const double before = bench::threadMilliseconds();
        const auto snapshot = store.makeLastScanSnapshot(sections);
        snapshotMs = bench::threadMilliseconds() - before;

        handOverMs = bench::secondsFor([&] { store.writeLastScanNow(); }) * 1e3;
        queueMs = bench::secondsFor([&] { store.lastScanStore()->flush(); }) * 1e3;
    }
    const auto fileBytes = fs::file_size(file);

    double restoreMs = 0;
    double firstMs = 0;
    double mainMaxMs = 0;
    double mainCpuMaxMs = 0;
    ProcessUsage restoreUsage;
    std::size_t restoredRows = 0;
    {
        auto dependencies = bench::storeDependencies();
        dependencies.lastScanStore = std::make_shared<LastScanStore>(file, build, home);
        KestroStore store(std::move(dependencies));
        bench::MainThreadWatch watch;
        bench::MainThreadWatch cpuWatch(bench::threadMilliseconds);
        watch.start();
        cpuWatch.start();
        const auto usageBefore = ProcessUsage::now();
        const auto start = SteadyClock::now();
        QObject::connect(&store, &KestroStore::lastScanRowsChanged, [&] {
            if (firstMs == 0) firstMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        });
        QCoro::waitFor(store.loadLastScan());
        restoreMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        const auto usageAfter = ProcessUsage::now();
        restoreUsage = {usageAfter.milliseconds - usageBefore.milliseconds, usageAfter.faults - usageBefore.faults};
        mainMaxMs = watch.stopMilliseconds();
        mainCpuMaxMs = cpuWatch.stopMilliseconds();
        const auto& restored = store.lastScanRows();
        restoredRows = restored.cacheItems.size() + restored.devTools.size() + restored.orphanLeftovers.size();
        for (const auto& group : restored.projectGroups) restoredRows += group.artifacts.size();
    }

    const auto jqCommand = fmt::format("jq -c . '{}' > /dev/null", file.string());
    int jqStatus = 0;
    const double jqMs = bench::secondsFor([&] { jqStatus = std::system(jqCommand.c_str()); }) * 1e3;

    std::printf("file: %.1f MB, rows restored: %zu of %d\n", static_cast<double>(fileBytes) / 1e6, restoredRows,
                cacheItemCount + toolCount + projectCount * artifactsPerProject + leftoverCount);
    std::printf("makeLastScanSnapshot: %.1f ms (made on the file store's queue)\n", snapshotMs);
    std::printf("write hand-over (main thread): %.1f ms, save on the queue: %.1f ms\n", handOverMs, queueMs);
    std::printf("restore until the first rows are published: %.1f ms\n", firstMs);
    std::printf("restore until lastScanRows published: %.1f ms (target < 300)\n", restoreMs);
    std::printf("longest main-thread stretch during the restore: %.1f ms, %.1f ms of it on the thread's CPU clock\n",
                mainMaxMs, mainCpuMaxMs);
    std::printf("restore CPU time on every thread: %.0f ms, %ld pages touched first\n", restoreUsage.milliseconds,
                restoreUsage.faults);
    if (jqStatus != 0)
        std::printf("jq -c .: failed (status %d)\n", jqStatus);
    else
        std::printf("jq -c .: %.1f ms\n", jqMs);
    const double load = bench::printLoad("after the run");
    std::printf(
        "last_scan restore_ms=%.0f first_ms=%.0f main_max_ms=%.0f main_cpu_max_ms=%.1f handover_ms=%.1f ratio_jq=%.2f "
        "restore_cpu_ms=%.0f "
        "restore_faults=%ld load=%.2f\n",
        restoreMs, firstMs, mainMaxMs, mainCpuMaxMs, handOverMs, jqStatus == 0 ? restoreMs / jqMs : 0.0,
        restoreUsage.milliseconds, restoreUsage.faults, load);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
