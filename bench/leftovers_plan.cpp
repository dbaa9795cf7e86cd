// The leftovers section over 20,000 current and 5,000 saved leftovers of
// every match reason: each sort order (the plan, its sections and the
// select-all state, then the list model's update) and one ticked row,
// beside GNU sort ordering the same 25,000 rows written as text, in the
// same run. Times are CPU times, the main thread's and sort's own.
#include <QCoreApplication>
#include <QSignalSpy>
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
#include "Views/Uninstaller/LeftoversViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr MatchReason everyReason[] = {MatchReason::appBundle,        MatchReason::bundleID,
                                       MatchReason::groupID,          MatchReason::ownerLedger,
                                       MatchReason::dotFolderCatalog, MatchReason::libraryCrossEvidence,
                                       MatchReason::appName};

std::vector<UninstallItem> leftovers(const std::string& prefix, int count, std::mt19937_64& random) {
    std::vector<UninstallItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        UninstallItem item;
        const auto name = prefix + std::to_string(k);
        item.path = "/home/bench/Library/Application Support/com." + name;
        item.sizeBytes = static_cast<int64_t>(random() % 10'000'000'000ULL);
        item.lastModified = Date{} + std::chrono::seconds(random() % 1'000'000'000);
        item.matchReason = everyReason[static_cast<std::size_t>(k) % std::size(everyReason)];
        item.category = UninstallCategory::applicationSupport;
        item.safetyInfo.headline = (k % 2 ? "app " : "App ") + name;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-leftovers-plan");
    std::mt19937_64 random(42);
    const auto current = leftovers("live", 20'000, random);
    const auto saved = leftovers("saved", 5'000, random);
    const std::set<std::string> none;
    printLoad("at the start");

    KestroStore store(storeDependencies());
    LastScanRows lastScan;
    lastScan.orphanLeftovers = saved;
    store.setLastScanRows(lastScan);
    store.setOrphanLeftovers(current);
    Uninstaller::LeftoversViewModel model;
    model.setStore(&store);
    const auto rawSort = [](SortOption sort) { return QString::fromLatin1(SortOptions::rawValue(sort).data()); };

    // Each order: the plan alone (sorting, sections, the select-all state),
    // then the whole change through the view model (the stored default, the
    // plan, the rows and the list model's update). Every timed change comes
    // from another order, so each one really reorders the list.
    // The A to Z places, made once per list as the view model makes them
    // when the store's lists change; the plans below sort by them.
    double start = threadMilliseconds();
    const auto ranks = Uninstaller::leftoverNameRanks(current, saved);
    const double ranksMs = threadMilliseconds() - start;
    std::printf("A to Z places of the 25,000 names, made once per list: %.2f ms\n", ranksMs);
    double longestOrder = 0;
    double longestPlan = 0;
    double firstPlan = 0;
    int resetsPerChange = 0;
    for (const auto sort : SortOptions::allCases) {
        const auto other = sort == SortOption::sizeDesc ? SortOption::nameAZ : SortOption::sizeDesc;
        std::vector<double> plans;
        std::vector<double> orders;
        for (int run = 0; run < 5; ++run) {
            start = threadMilliseconds();
            (void)Uninstaller::makeLeftoversPlan({current, saved, none, sort, nullptr, &ranks});
            plans.push_back(threadMilliseconds() - start);
            model.selectSort(rawSort(other));
            QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
            start = threadMilliseconds();
            model.selectSort(rawSort(sort));
            orders.push_back(threadMilliseconds() - start);
            resetsPerChange = std::max(resetsPerChange, static_cast<int>(reset.count()));
        }
        if (sort == SortOption::sizeDesc) firstPlan = median(plans);
        longestPlan = std::max(longestPlan, median(plans));
        longestOrder = std::max(longestOrder, median(orders));
        std::printf("order %-10s plan %7.2f ms, plan and list update %7.2f ms (longest run %7.2f ms)\n",
                    std::string(SortOptions::rawValue(sort)).c_str(), median(plans), median(orders),
                    *std::max_element(orders.begin(), orders.end()));
        std::fflush(stdout);
    }
    model.selectSort(rawSort(SortOption::sizeDesc));

    // One ticked row, as a click gives it, through the store and the list
    // model: from nothing ticked, then with every current leftover ticked,
    // where the selection the store copies is largest.
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
    std::vector<double> ticks;
    std::vector<double> headerTimes;
    int ticksOfOneRow = 0;
    const auto tickRows = [&] {
        for (int k = 0; k < 100; ++k) {
            const int row = model.rows()->rowOf(current[static_cast<std::size_t>(k * 37) % current.size()].id());
            changed.clear();
            const double start = threadMilliseconds();
            model.toggleRow(row);
            ticks.push_back(threadMilliseconds() - start);
            if (changed.count() == 1 && changed.front().at(0).toModelIndex().row() == row &&
                changed.front().at(1).toModelIndex().row() == row)
                ++ticksOfOneRow;
            // Beside it, not in it: the page header's count and size of the
            // selection, which it asks the store for after each tick.
            const double headerStart = threadMilliseconds();
            (void)store.selectedOrphanCount();
            (void)store.selectedOrphanBytes();
            headerTimes.push_back(threadMilliseconds() - headerStart);
        }
    };
    tickRows();
    model.toggleSelectAll();
    if (model.selectAllState() != 2) model.toggleSelectAll();
    reset.clear();
    tickRows();
    const double medianTick = median(ticks);
    const double longestTick = *std::max_element(ticks.begin(), ticks.end());
    const auto structural = reset.count() + inserted.count() + removed.count();

    // GNU sort over the same 25,000 rows as text, by size, largest first.
    // Sort's own CPU time, as ours is the main thread's: on a busy machine
    // wall time measures the machine, not the work. Wall time beside it.
    const auto file = machine.work / "rows.tsv";
    {
        std::ofstream out(file);
        for (const auto* items : {&current, &saved})
            for (const auto& item : *items) out << item.path.string() << '\t' << item.sizeBytes << '\n';
    }
    const auto sortRuns = timeToolRuns(5, [&] {
        (void)ProcessRunner::run("/usr/bin/sort", {"-t", "\t", "-k2,2nr", file.string()}, 60);
    });
    const auto& sortTimes = sortRuns.cpu;
    const auto& sortWallTimes = sortRuns.wall;
    const double sortMs = median(sortTimes);

    std::printf(
        "longest order change: %.2f ms (target at most 16 ms); longest plan alone %.2f ms; "
        "resets per change %d\n",
        longestOrder, longestPlan, resetsPerChange);
    std::printf(
        "tick one row: median %.3f ms, longest %.3f ms over %zu ticks; %d changed exactly their row, "
        "%lld resets, insertions or removals (target under 1 ms, one row each)\n",
        medianTick, longestTick, ticks.size(), ticksOfOneRow, static_cast<long long>(structural));
    std::printf("the header's selected count and size after a tick (the store's, outside the list): median %.3f ms\n",
                median(headerTimes));
    std::printf("GNU sort -t$'\\t' -k2,2nr of the same 25,000 rows: %.2f ms of CPU (%.2f ms wall)\n", sortMs,
                median(sortWallTimes));
    std::printf("ratio plan (largest first) / sort: %.2f; order change / sort: %.2f\n", firstPlan / sortMs,
                longestOrder / sortMs);
    const double load = printLoad("at the end");
    std::printf(
        "leftovers_plan longest_order_ms=%.2f longest_plan_ms=%.2f tick_ms=%.3f tick_median_ms=%.3f "
        "one_row_ticks=%d/%zu sort_ms=%.2f ratio_sort=%.2f name_ranks_ms=%.2f load=%.2f\n",
        longestOrder, longestPlan, longestTick, medianTick, ticksOfOneRow, ticks.size(), sortMs, firstPlan / sortMs,
        ranksMs, load);
    std::filesystem::remove_all(machine.work);
    return 0;
}
