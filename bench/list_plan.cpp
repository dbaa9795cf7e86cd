// The application-caches list plan over 10,000 live and 10,000 saved rows,
// and over 50,000 of each: the plan with its chip counts for every filter
// and sort order, and one ticked box (the list model's update only), beside
// GNU sort ordering the same 20,000 rows written as text, in the same run.
// Times are CPU times, the main thread's and sort's own, so a busy machine
// does not decide them.
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Utilities/ProcessRunner.h"
#include "Views/AppCaches/AppCachesViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

std::vector<CacheItem> rows(const std::string& prefix, int count, std::mt19937_64& random) {
    static const SafetyLevel levels[] = {SafetyLevel::safe, SafetyLevel::medium, SafetyLevel::unknown};
    std::vector<CacheItem> items;
    items.reserve(count);
    for (int k = 0; k < count; ++k) {
        const auto name = prefix + std::to_string(k);
        const auto bytes = static_cast<int64_t>(random() % 10'000'000'000ULL);
        const Date modified = Date{} + std::chrono::seconds(random() % 1'000'000'000);
        items.emplace_back(name, CacheLocation{"/home/bench/Library/Caches/" + name, bytes, modified, name},
                           (k % 2 ? "app " : "App ") + name, false, SafetyInfo{levels[k % 3], "", "", "", {}});
    }
    return items;
}

struct PlanFigures {
    std::vector<double> times;  // per filter and order, in their order
    double longest = 0;
    double firstByName = 0;  // the first sort by name, which makes the names' keys
};

// The median of five plans for every filter and order.
PlanFigures planFigures(const std::vector<CacheItem>& live, const std::vector<CacheItem>& saved) {
    PlanFigures figures;
    for (const auto filter : SafetyFilters::allCases)
        for (const auto sort : SortOptions::allCases) {
            std::vector<double> times;
            for (int run = 0; run < 5; ++run) {
                const double start = threadMilliseconds();
                (void)AppCaches::makeListPlan({live, saved, filter, sort, {}});
                times.push_back(threadMilliseconds() - start);
            }
            const double ms = median(times);
            if (sort == SortOption::nameAZ) figures.firstByName = std::max(figures.firstByName, times.front());
            figures.times.push_back(ms);
            figures.longest = std::max(figures.longest, ms);
            std::printf("plan %zu rows %-10s %-10s %7.2f ms\n", live.size() + saved.size(),
                        std::string(SafetyFilters::rawValue(filter)).c_str(),
                        std::string(SortOptions::rawValue(sort)).c_str(), ms);
        }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-list-plan");
    printLoad("at the start");
    std::mt19937_64 random(42);
    auto live = rows("live", 10'000, random);
    auto saved = rows("saved", 10'000, random);

    // The plan alone, for every filter and sort order.
    const auto plans = planFigures(live, saved);
    std::vector<double> planTimes = plans.times;
    const double longestPlan = plans.longest;
    double longestLarge = 0;
    double firstByNameLarge = 0;
    {
        auto largeLive = rows("biglive", 50'000, random);
        auto largeSaved = rows("bigsaved", 50'000, random);
        const auto large = planFigures(largeLive, largeSaved);
        longestLarge = large.longest;
        firstByNameLarge = large.firstByName;
    }
    const double medianPlan = median(planTimes);

    // One ticked box through the store and the list model.
    KestroStore store(storeDependencies());
    store.defaults()->set("filter.appCaches", "all");
    LastScanRows lastScan;
    lastScan.cacheItems = saved;
    store.setLastScanRows(lastScan);
    store.setCacheItems(live);
    AppCaches::AppCachesViewModel model;
    model.setStore(&store);
    std::vector<double> ticks;
    for (int k = 0; k < 200; ++k) {
        const double start = threadMilliseconds();
        model.toggleRow(k * 37 % model.rows()->rowCount());
        ticks.push_back(threadMilliseconds() - start);
    }
    const double medianTick = median(ticks);
    const double longestTick = *std::max_element(ticks.begin(), ticks.end());

    // GNU sort over the same 20,000 rows as text.
    const auto file = machine.work / "rows.tsv";
    {
        std::ofstream out(file);
        for (const auto* items : {&live, &saved})
            for (const auto& item : *items) out << item.appName << '\t' << item.sizeBytes() << '\n';
    }
    // Sort's own CPU time, as the plan's is the main thread's: on a busy
    // machine wall time measures the machine, not the work. The wall time is
    // printed beside it.
    const auto sortRuns = timeToolRuns(5, [&] {
        (void)ProcessRunner::run("/usr/bin/sort", {"-t", "\t", "-k2,2nr", file.string()}, 60);
    });
    const auto& sortTimes = sortRuns.cpu;
    const auto& sortWallTimes = sortRuns.wall;
    const double sortMs = median(sortTimes);

    std::printf("plan median over filters and orders: %.2f ms, longest %.2f ms (target under 8 ms)\n", medianPlan,
                longestPlan);
    std::printf("tick one box: median %.3f ms, longest %.3f ms (target under 1 ms)\n", medianTick, longestTick);
    std::printf("GNU sort -t$'\\t' -k2,2nr of the same 20,000 rows: %.2f ms of CPU (%.2f ms wall)\n", sortMs,
                median(sortWallTimes));
    std::printf("longest plan at 100,000 rows: %.2f ms (target under 40 ms)\n", longestLarge);
    std::printf("first sort by name, keys made: %.2f ms at 20,000 rows, %.2f ms at 100,000\n", plans.firstByName,
                firstByNameLarge);
    std::printf("ratio plan (largest first, all) / sort: %.2f (target at most 0.5)\n", planTimes[0] / sortMs);
    const double load = printLoad("at the end");
    std::printf("list_plan longest_ms=%.2f longest_100k_ms=%.2f tick_ms=%.3f sort_ms=%.2f ratio_sort=%.2f load=%.2f\n",
                longestPlan, longestLarge, longestTick, sortMs, planTimes[0] / sortMs, load);
    std::filesystem::remove_all(machine.work);
    return 0;
}
