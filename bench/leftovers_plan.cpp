// The leftovers section over 20,000 current and 5,000 saved leftovers of
// every match reason: each sort order (the plan, its sections and the
// select-all state, then the list model's update) and one ticked row,
// beside GNU sort ordering the same 25,000 rows written as text, in the
// same run.
#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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
    std::mt19937_64 random(42);
    const auto current = leftovers("live", 20'000, random);
    const auto saved = leftovers("saved", 5'000, random);
    const std::set<std::string> none;

    // The plan alone, then the whole order change through the view model.
    KestroStore store(storeDependencies());
    LastScanRows lastScan;
    lastScan.orphanLeftovers = saved;
    store.setLastScanRows(lastScan);
    store.setOrphanLeftovers(current);
    Uninstaller::LeftoversViewModel model;
    model.setStore(&store);
    double longestOrder = 0;
    double firstPlan = 0;
    for (const auto sort : SortOptions::allCases) {
        std::vector<double> plans;
        std::vector<double> orders;
        for (int run = 0; run < 5; ++run) {
            plans.push_back(secondsFor([&] {
                                (void)Uninstaller::makeLeftoversPlan({current, saved, none, sort});
                            }) *
                            1e3);
            orders.push_back(
                secondsFor([&] { model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data())); }) * 1e3);
        }
        if (sort == SortOption::sizeDesc) firstPlan = median(plans);
        longestOrder = std::max(longestOrder, median(orders));
        std::printf("order %-10s plan %7.2f ms, plan and list update %7.2f ms\n",
                    std::string(SortOptions::rawValue(sort)).c_str(), median(plans), median(orders));
    }

    // One ticked row through the store and the list model.
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    std::vector<double> ticks;
    for (int k = 0; k < 200; ++k) {
        const auto& id = current[static_cast<std::size_t>(k * 37) % current.size()].id();
        const double start = threadMilliseconds();
        store.toggleOrphanSelected(id);
        ticks.push_back(threadMilliseconds() - start);
    }
    const double medianTick = median(ticks);
    const double longestTick = *std::max_element(ticks.begin(), ticks.end());

    // GNU sort over the same 25,000 rows as text.
    const auto file = std::filesystem::temp_directory_path() / "vantorel-bench-leftovers-plan.tsv";
    {
        std::ofstream out(file);
        for (const auto* items : {&current, &saved})
            for (const auto& item : *items) out << item.path.string() << '\t' << item.sizeBytes << '\n';
    }
    std::vector<double> sortTimes;
    for (int run = 0; run < 5; ++run)
        sortTimes.push_back(secondsFor([&] {
            (void)ProcessRunner::run("/usr/bin/sort", {"-t", "\t", "-k2,2nr", file.string()}, 60);
        }));
    std::filesystem::remove(file);
    const double sortMs = median(sortTimes) * 1e3;

    std::printf("longest order change: %.2f ms (target at most 16 ms)\n", longestOrder);
    std::printf(
        "tick one row: median %.3f ms, longest %.3f ms, %lld rows changed, %lld resets (target under 1 ms, "
        "one row each)\n",
        medianTick, longestTick, static_cast<long long>(changed.count()), static_cast<long long>(reset.count()));
    std::printf("GNU sort -t$'\\t' -k2,2nr of the same 25,000 rows: %.2f ms\n", sortMs);
    std::printf("ratio plan (largest first) / sort: %.2f\n", firstPlan / sortMs);
    std::printf("leftovers_plan longest_order_ms=%.2f tick_ms=%.3f sort_ms=%.2f ratio_sort=%.2f\n", longestOrder,
                longestTick, sortMs, firstPlan / sortMs);
    return 0;
}
