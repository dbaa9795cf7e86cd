// What the main thread does when the user's changes reach the disk and the
// saved rows, over a store restored from a last scan of 100,000 rows (70,000
// cache items, 20,000 developer tools, 2,000 projects of five artefacts), as
// the application restores it at launch, with the process's background
// writer on, as the application has it:
//   1. the user excludes a folder from scans (the exclusions file is
//      written, the rows under it leave the lists);
//   2. a cleanup's report takes 1,000 cache items out of the store, the
//      saved rows among them;
//   3. the small files a user's action writes: the cleanup ledger's first
//      line of a year, the login entry turned on and off, and the removed
//      app noted for the watch agent.
// Each is run five times; the figure is the longest stretch the main thread
// could not answer (a 1 ms timer on it measures the gaps between its ticks)
// from the change until its work has landed (an exclusion's rows are judged
// on a worker and taken out when the verdict lands) and 200 ms more have
// passed, and beside it the same on the thread's CPU clock. Each run checks
// that the excluded folder's ten rows left and the removed rows with them.
//
//   bench_main_thread_writes [work-folder]
//
// MAIN_THREAD_WRITES_ONLY=removal times only the removals (for a profiler).
//
// The last line:
//   main_thread_writes main_max_ms=<worst of all> exclude_main_max_ms=<n> remove_main_max_ms=<n>
//                      exclude_cpu_ms=<n> remove_cpu_ms=<n> exclude_landed_ms=<slowest verdict>
//                      small_files_ms=<n> rows_right=<0|1> load=<1-minute load>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "MainThreadWatch.h"
#include "App/Launch/StartupPreferences.h"
#include "Platform/BackgroundFileWriter.h"
#include "Services/Deletion/Report/DeletionReport.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/Store/KestroStore.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/StandardizedPath.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int cacheItemCount = 70'000;
constexpr int toolCount = 20'000;
constexpr int projectCount = 2'000;
constexpr int artifactsPerProject = 5;
constexpr int removedCount = 1'000;
constexpr int runs = 5;

SafetyInfo safety(int n) {
    return {SafetyLevel::safe, fmt::format("Cache of Example App {}", n % 97),
            "These files hold temporary data the app rebuilds the next time it needs them.", "", std::nullopt};
}

std::vector<CacheItem> cacheItems(const fs::path& home) {
    const Date modified = Date{} + std::chrono::hours(24 * 365 * 54);
    std::vector<CacheItem> items;
    items.reserve(cacheItemCount);
    for (int i = 0; i < cacheItemCount; ++i) {
        const auto folder = home / fmt::format("Library/Caches/com.example.app{}/Cache Data {}", i / 10, i);
        items.emplace_back(std::nullopt, CacheLocation{folder, 1'000'000 + i, modified, folder.filename()},
                           fmt::format("Example App {}", i / 10), false, safety(i));
    }
    return items;
}

std::vector<DevTool> devTools(const fs::path& home) {
    const Date modified = Date{} + std::chrono::hours(24 * 365 * 54);
    std::vector<DevTool> tools;
    tools.reserve(toolCount);
    for (int i = 0; i < toolCount; ++i) {
        const auto folder = home / fmt::format(".cache/tool-{}/versions/{}", i / 4, i);
        tools.push_back(DevTool::make(fmt::format("tool-{}", i), fmt::format("Tool {}", i), {folder}, 5'000 + i,
                                      {{folder.string(), 5'000 + i}}, modified, false, true, safety(i),
                                      ReinstallSafetyStatus::reinstallable));
    }
    return tools;
}

std::vector<ProjectGroup> projects(const fs::path& home) {
    std::vector<ProjectGroup> groups;
    for (int p = 0; p < projectCount; ++p) {
        ProjectGroup group{
            fmt::format("project-{}", p), home / fmt::format("Code/project-{}", p), {ProjectType::node}, {}};
        for (int a = 0; a < artifactsPerProject; ++a) {
            ProjectCacheArtifact artifact;
            artifact.kind = DeletableArtifactKind::nodeModules;
            artifact.path = group.rootPath / fmt::format("packages/part-{}/node_modules", a);
            artifact.projectRoot = group.rootPath;
            artifact.sizeBytes = 70'000'000 + a;
            artifact.safetyInfo = safety(p + a);
            group.artifacts.push_back(std::move(artifact));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

struct Stretch {
    double wall = 0;
    double cpu = 0;
};

// The longest stretches of the main thread from `change` until `landed`
// holds and 200 ms more have passed, and how long the landing took.
Stretch longestStretch(
    const std::function<void()>& change, const std::function<bool()>& landed = [] { return true; },
    double* landedMs = nullptr) {
    bench::MainThreadWatch watch;
    bench::MainThreadWatch cpuWatch(bench::threadMilliseconds);
    watch.start();
    cpuWatch.start();
    bool changed = false;
    QTimer::singleShot(0, [&] {
        change();
        changed = true;
    });
    QElapsedTimer since;
    since.start();
    while (!changed || !landed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (landedMs) *landedMs = static_cast<double>(since.nsecsElapsed()) / 1e6;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {watch.stopMilliseconds(), cpuWatch.stopMilliseconds()};
}

// The worst stretch of the small files written on a user's action, each
// case run `runs` times; the disk is left to catch up between runs.
double smallFileWrites(const bench::Machine& machine) {
    std::vector<double> worst{0};
    const auto measure = [&](const char* name, const std::function<void(int)>& change) {
        for (int run = 0; run < runs; ++run) {
            const auto stretch = longestStretch([&] { change(run); });
            BackgroundFileWriter::shared()->waitUntilIdle();
            std::printf("%s, run %d: %.2f ms (%.2f ms CPU)\n", name, run + 1, stretch.wall, stretch.cpu);
            worst.push_back(stretch.wall);
        }
    };
    // A fresh ledger each run: the year's first line makes its file.
    std::vector<std::unique_ptr<CleanupLedgerStore>> ledgers;
    measure("ledger's first line of a year", [&](int run) {
        auto environment = CleanupLedger::defaultEnvironment();
        environment.directory = machine.work / fmt::format("ledger-{}", run);
        ledgers.push_back(std::make_unique<CleanupLedgerStore>(environment));
        DeletionReport report;
        report.timestamp = Clock::shared()->now();
        DeletedItem item;
        item.path = (machine.home / "Library/Caches/com.example.app1").string();
        item.sizeBytes = 1'000'000;
        report.deletedItems.push_back(item);
        report.bytesMovedToTrash = item.sizeBytes;
        ledgers.back()->record(report, fmt::format("00000000-0000-4000-8000-{:012d}", run), CleanupTrigger::manual,
                               CleanupSource::clean);
    });
    for (auto& ledger : ledgers) ledger->waitUntilWritten();
    AutostartLoginItem loginItem(machine.work / "config/autostart/local.vantorel.app.desktop", {"/opt/Vantorel"});
    measure("login entry on and off", [&](int) {
        loginItem.registerItem();
        loginItem.unregisterItem();
    });
    measure("removed app noted for the agent", [&](int run) {
        RemovedAppHandoff::ignoreBundles(machine.work / "handoff",
                                         {machine.home / fmt::format("Applications/App {}.app", run)},
                                         Clock::shared()->now());
    });
    return *std::ranges::max_element(worst);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = bench::makeMachine(argc, argv, "vantorel-main-thread-writes");
    BackgroundFileWriter::enableForThisProcess();
    bench::printLoad("at the start");
    const auto file = machine.work / "support" / "last-scan.json";
    const std::string build = "bench";
    const auto caches = cacheItems(machine.home);
    {
        auto dependencies = bench::storeDependencies();
        dependencies.lastScanStore = std::make_shared<LastScanStore>(file, build, machine.home);
        KestroStore store(std::move(dependencies));
        store.setCacheItems(caches);
        store.setDevTools(devTools(machine.home));
        store.setProjectGroups(projects(machine.home));
        const std::set<LastScanSection> sections{LastScanSection::appCaches, LastScanSection::devTools,
                                                 LastScanSection::projects};
        store.unpublished().lastScanSavable = sections;
        store.unpublished().lastScanDirty = sections;
        store.writeLastScanNow();
        store.lastScanStore()->flush();
    }

    auto dependencies = bench::storeDependencies();
    dependencies.lastScanStore = std::make_shared<LastScanStore>(file, build, machine.home);
    KestroStore store(std::move(dependencies));
    QCoro::waitFor(store.loadLastScan());
    const auto& saved = store.lastScanRows();
    std::size_t savedRows = saved.cacheItems.size() + saved.devTools.size();
    for (const auto& group : saved.projectGroups) savedRows += group.artifacts.size();
    std::printf("%zu saved rows restored\n", savedRows);
    // The user's exclusions so far.
    for (int k = 0; k < 40; ++k)
        ExcludedPathsStore::write(machine.home / fmt::format("Excluded/{}", k), "Excluded", Clock::shared()->now());
    BackgroundFileWriter::shared()->waitUntilIdle();

    const char* only = std::getenv("MAIN_THREAD_WRITES_ONLY");
    const bool excluding = !only || std::string(only) != "removal";
    std::vector<double> exclude{0}, excludeCpu{0}, landing{0}, removal, removalCpu;
    bool rowsRight = true;
    const auto savedCacheItems = [&] { return store.lastScanRows().cacheItems.size(); };
    const auto pruned = [&] { return !store.unpublished().isPruningExclusions; };
    for (int run = 0; run < runs; ++run) {
        // A folder of ten saved cache items excluded.
        const auto folder = machine.home / fmt::format("Library/Caches/com.example.app{}", 6'999 - run);
        const auto before = savedCacheItems();
        double landed = 0;
        const auto stretch =
            excluding ? longestStretch([&] { store.excludeFoldersFromScans({folder}); }, pruned, &landed) : Stretch{};
        exclude.push_back(stretch.wall);
        excludeCpu.push_back(stretch.cpu);
        landing.push_back(landed);
        if (excluding && savedCacheItems() != before - 10) {
            std::printf("run %d: the excluded folder left %zu rows, not 10\n", run + 1, before - savedCacheItems());
            rowsRight = false;
        }
        BackgroundFileWriter::shared()->waitUntilIdle();

        // 1,000 cache items cleaned, spread over the saved rows.
        std::unordered_set<std::string> gone;
        for (int k = 0; k < removedCount; ++k) {
            const int item = (run * removedCount + k) * (cacheItemCount / (runs * removedCount));
            gone.insert(standardizedPath(caches[static_cast<std::size_t>(item)].locations()[0].path));
        }
        // Rows an earlier exclusion took are not there to remove.
        std::size_t present = 0;
        for (const auto& item : store.lastScanRows().cacheItems)
            if (gone.contains(item.standardizedPaths()[0])) ++present;
        const auto beforeRemoval = savedCacheItems();
        const auto removed =
            longestStretch([&] { store.removeScanRows(KestroStore::GoneTest::atStandardizedPaths(std::move(gone))); },
                           [] { return true; }, nullptr);
        removal.push_back(removed.wall);
        removalCpu.push_back(removed.cpu);
        if (savedCacheItems() != beforeRemoval - present) {
            std::printf("run %d: the removal took %zu rows, not %zu\n", run + 1, beforeRemoval - savedCacheItems(),
                        present);
            rowsRight = false;
        }
        std::printf(
            "run %d: exclusion %.2f ms (%.2f ms CPU, landed after %.0f ms), removal of %d rows %.2f ms (%.2f ms "
            "CPU), %zu saved cache items left\n",
            run + 1, stretch.wall, stretch.cpu, landed, removedCount, removed.wall, removed.cpu, savedCacheItems());
        std::fflush(stdout);
    }
    const auto worst = [](const std::vector<double>& figures) { return *std::ranges::max_element(figures); };
    const double smallFiles = excluding ? smallFileWrites(machine) : 0;
    const double mainMax = std::max({worst(exclude), worst(removal), smallFiles});
    std::printf(
        "targets: the main thread's longest stretch at most 8 ms for each: exclusion %.2f ms, removal "
        "%.2f ms: %s\n",
        worst(exclude), worst(removal), mainMax <= 8 && rowsRight ? "met" : "missed");
    const double load = bench::printLoad("at the end");
    std::error_code ignored;
    fs::remove_all(machine.work, ignored);
    std::printf(
        "main_thread_writes main_max_ms=%.2f exclude_main_max_ms=%.2f remove_main_max_ms=%.2f exclude_cpu_ms=%.2f "
        "remove_cpu_ms=%.2f exclude_landed_ms=%.0f small_files_ms=%.2f rows_right=%d load=%.2f\n",
        mainMax, worst(exclude), worst(removal), worst(excludeCpu), worst(removalCpu), worst(landing), smallFiles,
        rowsRight ? 1 : 0, load);
    return rowsRight ? 0 : 1;
}
