// The first run's reveal and results over a large scan: 20,000 cache items
// with two folders each, 2,000 developer-tool folders and 5,000 project
// artefacts. Timed on the main thread's CPU clock, median and longest of 30
// runs: one poll of the reveal (the first twelve findings), one drawing of
// the results (the snapshot of the candidates), and, as the honest baseline
// in the same run, the safe-cleanup candidates alone, which both are made
// from.
//
//   bench_onboarding_results [work-folder]
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Services/Store/KestroStore.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr int cacheItemCount = 20'000;
constexpr int toolCount = 1'000;  // two folders each
constexpr int groupCount = 1'250;
constexpr int artifactsPerGroup = 4;
constexpr int runs = 30;

SafetyLevel onboardingBenchLevel(std::mt19937_64& random) {
    const auto draw = random() % 10;
    return draw < 7 ? SafetyLevel::safe : draw < 9 ? SafetyLevel::medium : SafetyLevel::unknown;
}

struct OnboardingBenchFigure {
    double median = 0;
    double longest = 0;
};

template <typename Work>
OnboardingBenchFigure onboardingBenchTimed(Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double start = threadMilliseconds();
        work();
        times.push_back(threadMilliseconds() - start);
    }
    return {median(times), *std::max_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-onboarding-results");
    printLoad("at the start");
    std::mt19937_64 random(57);
    const auto caches = machine.home / "Library/Caches";
    const auto support = machine.home / "Library/Application Support";

    std::vector<CacheItem> items;
    items.reserve(cacheItemCount);
    for (int k = 0; k < cacheItemCount; ++k) {
        const auto key = "com.example.app" + std::to_string(k);
        std::vector<CacheLocation> locations{
            CacheLocation{caches / key, static_cast<int64_t>(random() % 2'000'000'000ULL), Date{}, key},
            CacheLocation{support / key / "Cache", static_cast<int64_t>(random() % 500'000'000ULL), Date{}, "Cache"}};
        items.emplace_back(key, std::move(locations), "App " + std::to_string(k), false,
                           SafetyInfo{onboardingBenchLevel(random), "App cache", "Rebuilt on demand.", "", {}},
                           ReinstallSafetyStatus::notApplicable,
                           random() % 20 ? GitWorktreeStatus::clean : GitWorktreeStatus::unknown);
    }
    std::vector<DevTool> tools;
    KestroStore::RepoStatusByPath statuses;
    for (int k = 0; k < toolCount; ++k) {
        const auto name = "tool" + std::to_string(k);
        std::vector<std::filesystem::path> paths{machine.home / ".cache" / name, machine.home / ".local/share" / name};
        for (const auto& path : paths) statuses[path.string()] = GitWorktreeStatus::clean;
        tools.push_back(DevTool::make(name, name, paths, static_cast<int64_t>(random() % 3'000'000'000ULL), {}, Date{},
                                      false, true,
                                      SafetyInfo{onboardingBenchLevel(random), name + " cache", "", "", {}},
                                      ReinstallSafetyStatus::notApplicable));
    }
    std::vector<ProjectGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        ProjectGroup group;
        group.displayName = "project" + std::to_string(g);
        group.rootPath = machine.home / "Projects" / group.displayName;
        for (int a = 0; a < artifactsPerGroup; ++a) {
            ProjectCacheArtifact artifact;
            artifact.path = group.rootPath / ("build" + std::to_string(a));
            artifact.projectRoot = group.rootPath;
            artifact.sizeBytes = static_cast<int64_t>(random() % 1'000'000'000ULL);
            artifact.safetyInfo = SafetyInfo{onboardingBenchLevel(random), "Build output", "", "", {}};
            artifact.reinstallSafety = ReinstallSafetyStatus::reinstallable;
            artifact.gitStatus = GitWorktreeStatus::clean;
            group.artifacts.push_back(std::move(artifact));
        }
        groups.push_back(std::move(group));
    }

    KestroStore store(storeDependencies());
    store.setHasFullDiskAccess(true);
    store.setCacheItems(items);
    store.setDevTools(tools);
    store.setDevToolRepoStatusByPath(statuses);
    store.setProjectGroups(groups);

    std::size_t candidateCount = 0;
    const auto baseline =
        onboardingBenchTimed([&] { candidateCount = store.manualSafeCleanupCandidates(true).size(); });
    std::size_t findingCount = 0;
    const auto poll = onboardingBenchTimed([&] { findingCount = store.onboardingScanFindings(12).size(); });
    const auto candidates = store.manualSafeCleanupCandidates(true);
    std::size_t categoryCount = 0;
    const auto redraw =
        onboardingBenchTimed([&] { categoryCount = store.onboardingResultsSnapshot(candidates).categories.size(); });
    // The results step reads the snapshot without candidates in hand: the
    // candidates and the snapshot together, once per text it shows.
    const auto whole = onboardingBenchTimed([&] { (void)store.onboardingResultsSnapshot(); });

    std::printf("%zu candidates, %zu findings in a poll, %zu categories\n", candidateCount, findingCount,
                categoryCount);
    std::printf("%-40s median %8.3f ms   longest %8.3f ms\n", "safe-cleanup candidates (baseline)", baseline.median,
                baseline.longest);
    std::printf("%-40s median %8.3f ms   longest %8.3f ms\n", "one poll: the first 12 findings", poll.median,
                poll.longest);
    std::printf("%-40s median %8.3f ms   longest %8.3f ms\n", "one redraw: the snapshot of candidates", redraw.median,
                redraw.longest);
    std::printf("%-40s median %8.3f ms   longest %8.3f ms\n", "candidates and snapshot together", whole.median,
                whole.longest);
    const double pollRatio = poll.median / baseline.median;
    const double redrawRatio = redraw.median / baseline.median;
    std::printf("targets: poll %.2f x baseline, %s; redraw %.2f x baseline, %s (each at most 2x and under 8 ms)\n",
                pollRatio, pollRatio <= 2 && poll.longest < 8 ? "met" : "missed", redrawRatio,
                redrawRatio <= 2 && redraw.longest < 8 ? "met" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    std::printf(
        "onboarding_results poll_ms=%.3f redraw_ms=%.3f baseline_ms=%.3f ratio_poll=%.2f ratio_redraw=%.2f "
        "poll_max_ms=%.3f redraw_max_ms=%.3f load=%.2f\n",
        poll.median, redraw.median, baseline.median, pollRatio, redrawRatio, poll.longest, redraw.longest, load);
    return 0;
}
