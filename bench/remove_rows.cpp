// The main-thread cost of taking cleaned rows out of a large store:
//   1. one removal pass for 1,000 cleaned paths (600 cache locations, 200
//      developer-tool folders, 200 project artefacts), as a finished cleanup
//      reflects its report, over 10,000 cache items of three locations,
//      2,000 tools of two folders, 5,000 artefacts and 2,000 large files;
//   2. "retry all" over 500 failures, each removed by the retry and taken
//      out of the same store, one call after another.
//
//   bench_remove_rows
//
// No outside tool does this work, so there is no tool figure beside it. The
// deleter is a stand-in that answers at once; the history and the ledger
// are written to a temporary folder, removed at the end.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "Services/Store/KestroStore.h"
#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"

using namespace vantorel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int cacheItemCount = 10'000;
constexpr int toolCount = 2'000;
constexpr int artifactCount = 5'000;
constexpr int largeFileCount = 2'000;
constexpr int retryCount = 500;

class InstantDeleter final : public CleaningDeleter {
public:
    DeletionReport deleteItems(const std::vector<fs::path>&, const FileDeleter::NameMap&, const FileDeleter::SizeMap&,
                               const FileDeleter::NameMap&, const DeletionProgressHandler&) override {
        return {};
    }
    DeletionReport deleteUserSelectedFiles(const std::vector<fs::path>&, const FileDeleter::NameMap&,
                                           const FileDeleter::SizeMap&, const FileDeleter::PathSet&,
                                           const FileDeleter::PathSet&, const DeletionProgressHandler&) override {
        return {};
    }
    RetryOutcome retryDeleteItem(const fs::path&, const std::string&, int64_t, DeletionRoute,
                                 const std::optional<std::string>&) override {
        return {RetryOutcome::Kind::removed, 4'096, true, {}, {}, CleanFailureReason::unknown};
    }
};

SafetyInfo safeInfo() {
    return {SafetyLevel::safe, "Cache", "Rebuilt when needed", "", std::nullopt};
}

void fill(KestroStore& store, const fs::path& root) {
    std::vector<CacheItem> caches;
    for (int i = 0; i < cacheItemCount; ++i) {
        std::vector<CacheLocation> locations;
        for (int l = 0; l < 3; ++l)
            locations.push_back(
                {root / fmt::format("Library/Caches/app{}/part{}", i, l), 1'000, Date{}, fmt::format("app{}", i)});
        caches.emplace_back(fmt::format("def{}", i), std::move(locations), fmt::format("App {}", i), false, safeInfo(),
                            ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    }
    store.setCacheItems(std::move(caches));

    std::vector<DevTool> tools;
    for (int i = 0; i < toolCount; ++i) {
        std::vector<fs::path> paths{root / fmt::format("tools/t{}/a", i), root / fmt::format("tools/t{}/b", i)};
        std::map<std::string, int64_t> sizes{{paths[0].string(), 10}, {paths[1].string(), 20}};
        tools.push_back(DevTool::make(fmt::format("tool{}", i), "Tool", paths, 30, sizes, Date{}, false, true,
                                      safeInfo(), ReinstallSafetyStatus::notApplicable));
    }
    store.setDevTools(std::move(tools));

    std::vector<ProjectGroup> groups;
    for (int g = 0; g < artifactCount / 5; ++g) {
        ProjectGroup group{fmt::format("p{}", g), root / fmt::format("projects/p{}", g), {ProjectType::node}, {}};
        for (int a = 0; a < 5; ++a) {
            ProjectCacheArtifact artifact;
            artifact.path = group.rootPath / fmt::format("build{}", a);
            artifact.projectRoot = group.rootPath;
            artifact.sizeBytes = 500;
            artifact.safetyInfo = safeInfo();
            group.artifacts.push_back(artifact);
        }
        // As the developer scan makes its groups.
        group.hashArtifactPlaces();
        groups.push_back(std::move(group));
    }
    store.setProjectGroups(std::move(groups));

    std::vector<LargeFile> files;
    for (int i = 0; i < largeFileCount; ++i) {
        LargeFile file;
        file.path = root / fmt::format("big/file{}.mov", i);
        file.id = file.path.string();
        file.componentPaths = {file.path};
        file.sizeBytes = 1'000'000'000;
        files.push_back(std::move(file));
    }
    store.setLargeFiles(std::move(files));
}

double milliseconds(SteadyClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto machine = bench::makeMachine(argc, argv, "vantorel-remove-rows");
    const auto& work = machine.work;

    CleanupHistoryStore history(work / "cleanup_history.json");
    auto ledgerEnvironment = CleanupLedger::defaultEnvironment();
    ledgerEnvironment.directory = work / "ledger";
    CleanupLedgerStore ledger(ledgerEnvironment);
    auto dependencies = bench::storeDependencies();
    dependencies.cleaning.deleter = std::make_shared<InstantDeleter>();
    dependencies.cleaning.history = &history;
    dependencies.cleaning.ledger = &ledger;
    dependencies.cleaning.isExcluded = [](const fs::path&) { return false; };
    dependencies.cleaning.fileExists = [](const fs::path&) { return false; };
    dependencies.helperIsEnabled = [] { return true; };
    KestroStore store(std::move(dependencies));

    const fs::path root = "/bench/home";
    fill(store, root);

    // 1. One removal pass for 1,000 cleaned paths.
    DeletionReport report;
    report.id = "bench";
    for (int i = 0; i < 600; ++i)
        report.deletedItems.push_back(DeletedItem::make(
            (root / fmt::format("Library/Caches/app{}/part{}", i * 7, i % 3)).string(), 1'000, std::nullopt, true));
    for (int i = 0; i < 200; ++i)
        report.deletedItems.push_back(
            DeletedItem::make((root / fmt::format("tools/t{}/a", i * 3)).string(), 10, std::nullopt, true));
    for (int i = 0; i < 200; ++i)
        report.deletedItems.push_back(DeletedItem::make(
            (root / fmt::format("projects/p{}/build{}", i * 2, i % 5)).string(), 500, std::nullopt, true));
    // Main-thread time: the thread's own CPU time, so other work on the
    // machine does not count; a retry's hop to the pool and back is waited
    // for, not spent.
    const auto passStart = bench::threadMilliseconds();
    store.reflectDeletionReportInScanState(report);
    const auto passTime = bench::threadMilliseconds() - passStart;
    // The same walk when nothing matches.
    const auto idleStart = bench::threadMilliseconds();
    store.removeScanRows([](const fs::path&) { return false; });
    const auto idleTime = bench::threadMilliseconds() - idleStart;

    // 2. Retry all: 500 failures, each its own call.
    std::vector<CleanFailureItem> failures;
    for (int i = 0; i < retryCount; ++i)
        failures.push_back({fmt::format("f{}", i),
                            (root / fmt::format("Library/Caches/app{}/part2", 9'000 + i)).string(), "part2",
                            CleanFailureReason::inUse, 4'096, DeletionRoute::cache()});
    auto session = std::make_shared<DeletionSession>(0, retryCount, Date{});
    session->completeRun(0, 0, failures, 0, 0);
    std::vector<double> retryTimes;
    const auto retryStart = SteadyClock::now();
    for (const auto& failure : failures) {
        const auto start = bench::threadMilliseconds();
        QCoro::waitFor(store.retryCleanFailure(failure, session));
        retryTimes.push_back(bench::threadMilliseconds() - start);
    }
    const auto retryTotal = SteadyClock::now() - retryStart;
    std::sort(retryTimes.begin(), retryTimes.end());

    fmt::print("store: {} cache items x 3 locations, {} tools, {} artefacts, {} large files\n", cacheItemCount,
               toolCount, artifactCount, largeFileCount);
    fmt::print("removal pass, 1,000 cleaned paths in one call: {:.2f} ms main-thread time (target under 8 ms: {})\n",
               passTime, passTime < 8 ? "met" : "missed");
    fmt::print("the same pass when nothing matches: {:.2f} ms\n", idleTime);
    fmt::print(
        "retry all, {} failures: {:.1f} ms wall time in all; main-thread time per call: median {:.2f} ms, "
        "slowest {:.2f} ms\n",
        retryCount, milliseconds(retryTotal), retryTimes[retryTimes.size() / 2], retryTimes.back());
    fmt::print("failures left in the session: {}, cache items left: {}\n", session->failedItems().size(),
               store.cacheItems().size());
    const double load = bench::printLoad("at the end");
    // The ledger writes on its own thread: a file it is still writing
    // would stop the folder's removal.
    ledger.waitUntilWritten();
    fs::remove_all(work);
    fmt::print(
        "remove_rows pass_ms={:.2f} idle_pass_ms={:.2f} retry_median_ms={:.2f} retry_longest_ms={:.2f} load={:.2f}\n",
        passTime, idleTime, retryTimes[retryTimes.size() / 2], retryTimes.back(), load);
    return 0;
}
