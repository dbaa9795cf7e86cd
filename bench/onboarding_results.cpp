// The first run's reveal and results over a large scan: 20,000 cache items
// with two folders each, 2,000 developer-tool folders and 5,000 project
// artefacts. Timed on the main thread's CPU clock, median and longest of 30
// runs: one poll of the reveal (the first twelve findings; right after a
// publication, every poll and landing until the fresh findings are in hand)
// and one drawing of the results (the snapshot, five texts; right after a
// publication, every redraw until the fresh figures are shown), each right
// after a publication of the lists and while nothing has changed, and, as the
// honest baseline in the same run, the safe-cleanup candidates computed
// afresh, which both are made from.
//
//   bench_onboarding_results [work-folder]
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
    double first = 0;
    double longestAfterFirst = 0;  // the first run pays what a process pays once
};

// `before` runs ahead of each timed run, outside the timing.
template <typename Work>
OnboardingBenchFigure onboardingBenchTimed(Work work, const std::function<void()>& before = {}) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (before) before();
        const double start = threadMilliseconds();
        work();
        times.push_back(threadMilliseconds() - start);
    }
    return {median(times), *std::max_element(times.begin(), times.end()), times.front(),
            *std::max_element(times.begin() + 1, times.end())};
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

    // The baseline: the candidates computed afresh, as a cleanup computes
    // them when it starts. Its first run is the first after a scan, when the
    // deletion policy has not yet answered for any folder; the later runs
    // reuse those answers, as the application does until the next scan.
    std::size_t candidateCount = 0;
    const auto baseline =
        onboardingBenchTimed([&] { candidateCount = store.manualSafeCleanupCandidates(true).size(); });
    // Right after a publication the kept reads are out of date. The cache
    // items stand for any publication of the lists: the largest list, and
    // the one a scan publishes most as it measures sizes. Publishing them is
    // not part of the read.
    const auto publish = [&] { store.setCacheItems(items); };
    std::size_t findingCount = 0;
    // The reveal's poll over a list this large hands the candidates to a
    // worker thread. Timed is every bit of main-thread work that follows a
    // publication until a poll returns the fresh findings: the poll that
    // hands the lists over, the landing of the worker's figures, and the
    // polls in between, five a second on a timer as the reveal polls. The
    // main thread waits in its event loop meanwhile, as the application's
    // does; each turn of it that wakes the thread counts too.
    std::vector<double> landingSeconds;
    // The event loop and its timers are made once, as the reveal's timer is
    // made once in the application: timed are their turns, not their making.
    QEventLoop waitLoop;
    QTimer pollTimer;
    pollTimer.setInterval(200);
    QTimer guardTimer;
    guardTimer.setSingleShot(true);
    guardTimer.setInterval(60'000);
    const std::function<void()>* polling = nullptr;
    const auto quitWhenCurrent = [&] {
        if (store.areKeptSafeCleanupReadsCurrent()) waitLoop.quit();
    };
    QObject::connect(&store, &KestroStore::keptSafeCleanupReadsLanded, &waitLoop, quitWhenCurrent);
    QObject::connect(&pollTimer, &QTimer::timeout, &waitLoop, [&] {
        if (polling) (*polling)();
        quitWhenCurrent();
    });
    QObject::connect(&guardTimer, &QTimer::timeout, &waitLoop, &QEventLoop::quit);
    // Turns the event loop until the kept reads are current (a minute at
    // most), with `poll` every 200 ms if given.
    const auto waitUntilCurrent = [&](const std::function<void()>& poll) {
        if (store.areKeptSafeCleanupReadsCurrent()) return;
        polling = poll ? &poll : nullptr;
        if (polling) pollTimer.start();
        guardTimer.start();
        waitLoop.exec();
        pollTimer.stop();
        guardTimer.stop();
        polling = nullptr;
    };
    // The store's own share of a run: its polls alone, without the turns
    // of the event loop between them.
    double pollCallsMs = 0;
    std::vector<double> pollCallsPerRun;
    const std::function<void()> revealPoll = [&] {
        const double start = threadMilliseconds();
        findingCount = store.onboardingScanFindingsForReveal(12)->size();
        pollCallsMs += threadMilliseconds() - start;
    };
    const auto revealPollUntilFresh = [&] {
        const auto began = std::chrono::steady_clock::now();
        pollCallsMs = 0;
        revealPoll();
        waitUntilCurrent(revealPoll);
        revealPoll();
        pollCallsPerRun.push_back(pollCallsMs);
        landingSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    };
    const auto pollCold = onboardingBenchTimed(revealPollUntilFresh, publish);
    const double pollCallsMaxMs = *std::max_element(pollCallsPerRun.begin(), pollCallsPerRun.end());
    const double landingMedianMs = median(landingSeconds) * 1e3;
    // The same read computed in place, as it is for a small list.
    const auto pollInPlace =
        onboardingBenchTimed([&] { findingCount = store.onboardingScanFindings(12).size(); }, publish);
    // The reveal's later polls, five a second, while nothing has changed.
    const auto poll = onboardingBenchTimed([&] { findingCount = store.onboardingScanFindingsForReveal(12)->size(); });
    // The first publication of a new scan: the deletion policy has yet to
    // answer for any folder, and the worker asks it.
    std::vector<double> firstAfterScan;
    for (int run = 0; run < 3; ++run) {
        ++store.unpublished().scanGeneration;
        publish();
        const double start = threadMilliseconds();
        revealPollUntilFresh();
        firstAfterScan.push_back(threadMilliseconds() - start);
    }
    // The results step reads the snapshot once per text it shows, when a
    // list is published and when a worker's figures land. Over a list this
    // large the read hands the candidates to a worker thread and shows the
    // latest figures until the fresh ones land. Timed is every bit of
    // main-thread work that follows a publication until the results show
    // the fresh figures: the redraw the publication causes, the landing and
    // the redraw it causes, with the event loop turning meanwhile.
    std::size_t categoryCount = 0;
    constexpr int textsPerRedraw = 5;
    const auto redrawResults = [&] {
        for (int text = 0; text < textsPerRedraw; ++text)
            categoryCount = store.onboardingResultsSnapshotForResults().categories.size();
    };
    QObject::connect(&store, &KestroStore::keptSafeCleanupReadsLanded, &store, redrawResults);
    std::vector<double> redrawLandingSeconds;
    const auto redrawUntilFresh = [&] {
        const auto began = std::chrono::steady_clock::now();
        redrawResults();
        waitUntilCurrent({});
        redrawLandingSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    };
    const auto redrawCold = onboardingBenchTimed(redrawUntilFresh, publish);
    const double redrawLandingMedianMs = median(redrawLandingSeconds) * 1e3;
    // One text's read computed in place, as it is for a small list.
    const auto redrawInPlace =
        onboardingBenchTimed([&] { categoryCount = store.onboardingResultsSnapshot().categories.size(); }, publish);
    const auto redraw = onboardingBenchTimed(redrawResults);
    // The grouping alone, over candidates in hand.
    const auto candidates = store.manualSafeCleanupCandidates(true);
    const auto grouping = onboardingBenchTimed([&] { (void)store.onboardingResultsSnapshot(candidates); });

    std::printf("%zu candidates, %zu findings in a poll, %zu categories\n", candidateCount, findingCount,
                categoryCount);
    const auto line = [](const char* what, const OnboardingBenchFigure& figure) {
        std::printf("%-60s median %9.3f ms   longest %9.3f ms\n", what, figure.median, figure.longest);
    };
    line("safe-cleanup candidates afresh (baseline)", baseline);
    std::printf("%-60s        %9.3f ms\n", "  its first run, the first after a scan", baseline.first);
    line("reveal poll after a publication, main thread until fresh", pollCold);
    std::printf("%-60s        %9.3f ms   later longest %9.3f ms\n", "  its first run", pollCold.first,
                pollCold.longestAfterFirst);
    std::printf("%-60s median %9.3f ms\n", "  wall time until the fresh findings landed", landingMedianMs);
    std::printf("%-60s longest %8.3f ms\n", "  the store's polls alone, without the turns between", pollCallsMaxMs);
    std::printf("%-60s median %9.3f ms   longest %9.3f ms\n", "  the same after a new scan's publication",
                median(firstAfterScan), *std::max_element(firstAfterScan.begin(), firstAfterScan.end()));
    line("the same read computed in place (small lists)", pollInPlace);
    line("poll, nothing changed", poll);
    line("redraw after a publication, main thread until fresh", redrawCold);
    std::printf("%-60s        %9.3f ms   later longest %9.3f ms\n", "  its first run", redrawCold.first,
                redrawCold.longestAfterFirst);
    std::printf("%-60s median %9.3f ms\n", "  wall time until the fresh figures landed", redrawLandingMedianMs);
    line("one text's read computed in place (small lists)", redrawInPlace);
    line("redraw (five texts), nothing changed", redraw);
    line("grouping of candidates in hand", grouping);
    const auto met = [&](const OnboardingBenchFigure& figure) {
        return figure.median <= 2 * baseline.median && figure.longest < 8;
    };
    std::printf(
        "targets (at most 2x the baseline and under 8 ms): poll after a publication %s, poll %s, redraw after a "
        "publication %s, redraw %s\n",
        met(pollCold) ? "met" : "missed", met(poll) ? "met" : "missed", met(redrawCold) ? "met" : "missed",
        met(redraw) ? "met" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    std::printf(
        "onboarding_results poll_ms=%.3f poll_cold_ms=%.3f redraw_ms=%.3f redraw_cold_ms=%.3f baseline_ms=%.3f "
        "ratio_poll=%.3f ratio_poll_cold=%.2f ratio_redraw=%.3f ratio_redraw_cold=%.2f poll_max_ms=%.3f "
        "poll_cold_max_ms=%.3f redraw_max_ms=%.3f redraw_cold_max_ms=%.3f baseline_max_ms=%.3f "
        "baseline_first_ms=%.3f poll_cold_wall_ms=%.3f poll_first_after_scan_ms=%.3f poll_in_place_ms=%.3f "
        "redraw_cold_wall_ms=%.3f redraw_in_place_ms=%.3f poll_cold_first_ms=%.3f poll_cold_max_later_ms=%.3f "
        "redraw_cold_first_ms=%.3f redraw_cold_max_later_ms=%.3f poll_cold_calls_max_ms=%.3f "
        "poll_first_after_scan_max_ms=%.3f load=%.2f\n",
        poll.median, pollCold.median, redraw.median, redrawCold.median, baseline.median, poll.median / baseline.median,
        pollCold.median / baseline.median, redraw.median / baseline.median, redrawCold.median / baseline.median,
        poll.longest, pollCold.longest, redraw.longest, redrawCold.longest, baseline.longest, baseline.first,
        landingMedianMs, median(firstAfterScan), pollInPlace.median, redrawLandingMedianMs, redrawInPlace.median,
        pollCold.first, pollCold.longestAfterFirst, redrawCold.first, redrawCold.longestAfterFirst, pollCallsMaxMs,
        *std::max_element(firstAfterScan.begin(), firstAfterScan.end()), load);
    return 0;
}
