// The uninstaller's app list over 2,000 installed apps (mixed-case and
// accented names, last opened over a year, a tenth never opened), 150 suites
// of two to six members and 200 apps only the last scan knows, through the
// view model and its list and grid models, with nothing drawn. Timed on the
// main thread's CPU clock, from the change to the models' last signal: each
// keystroke typing "photo edit" and deleting it again, each order reached
// from another, one group expanded and one app ticked.
//
// In the same run, a plain baseline does the bare work of a keystroke and of
// an order: lower-case containment over the names and one std::stable_sort
// with QCollator, no groups and no models.
//
//   bench_app_list [work-folder]
//
// With APP_LIST_BENCH_TRACE set, each order change prints what it cost.
//
// Beside each tick, a fixed piece of arithmetic is timed on the same clock:
// its longest against its median shows how far the run's load stretched the
// clock itself (on a virtual machine, time the host gives another guest is
// counted as the thread's own).
#include <QCollator>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Views/Uninstaller/UninstallerViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr int appCount = 2'000;
constexpr int suiteCount = 150;
constexpr int savedOnlyCount = 200;
constexpr int rounds = 5;

std::string appBenchName(int k, std::mt19937_64& random) {
    static const char* first[] = {"Photo", "photo", "Émile", "Zoë",      "Video", "sketch", "Audio",  "Écran",
                                  "Pixel", "note",  "Mail",  "Ångström", "Notes", "Draw",   "Ölberg", "Code"};
    static const char* second[] = {"Editor", "edit", "Studio", "Pro", "Lite", "Éditeur", "Viewer", "Desk",
                                   "Suite",  "Sync", "Lab",    "Box", "Max",  "Édition", "Kit",    "Flow"};
    return std::string(first[random() % std::size(first)]) + " " + second[random() % std::size(second)] + " " +
           std::to_string(k);
}

InstalledApp appBenchApp(const std::filesystem::path& bundle, const std::string& name, std::mt19937_64& random,
                         Date now) {
    InstalledApp app;
    app.name = name;
    app.bundleURL = bundle;
    app.bundleID = "com.example." + std::to_string(random() % 100'000);
    app.bundleSizeBytes = static_cast<int64_t>(random() % 3'000'000'000ULL);
    if (random() % 10) app.lastOpened = now - std::chrono::seconds(random() % (365 * 24 * 3600));
    return app;
}

struct AppBenchFigure {
    std::string name;
    double median = 0;
    double longest = 0;
};

AppBenchFigure appBenchFigure(std::string name, const std::vector<double>& times) {
    return {std::move(name), median(times), *std::max_element(times.begin(), times.end())};
}

template <typename Change>
double appBenchTimed(Change change) {
    const double start = threadMilliseconds();
    change();
    return threadMilliseconds() - start;
}

// Pure arithmetic with no memory and no calls: its time varies with the
// clock alone.
double fixedArithmeticMilliseconds() {
    std::uint64_t x = 88172645463325252ULL;
    const double start = threadMilliseconds();
    for (int k = 0; k < 40000; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    const double took = threadMilliseconds() - start;
    volatile std::uint64_t kept = x;
    (void)kept;
    return took;
}

// What one change was made of besides its CPU time: the wall time it took,
// the pages it first touched (minor faults) and how often it gave up or
// lost its core. A slow run that faulted many pages spent its time on
// memory; one whose wall time far exceeds its CPU time was descheduled.
struct AppBenchCost {
    double cpu = 0;
    double wall = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
};

template <typename Change>
AppBenchCost appBenchCost(Change change) {
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto wallStart = std::chrono::steady_clock::now();
    AppBenchCost cost;
    cost.cpu = appBenchTimed(change);
    cost.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    cost.minorFaults = after.ru_minflt - before.ru_minflt;
    cost.majorFaults = after.ru_majflt - before.ru_majflt;
    cost.voluntarySwitches = after.ru_nvcsw - before.ru_nvcsw;
    cost.involuntarySwitches = after.ru_nivcsw - before.ru_nivcsw;
    return cost;
}

// The bare work of a keystroke: the names that contain the query, lower
// case, in collated order.
std::size_t appBenchPlainSearch(const std::vector<InstalledApp>& apps, const QString& query) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto q = query.trimmed().toLower();
    std::vector<const InstalledApp*> found;
    for (const auto& app : apps)
        if (q.isEmpty() || QString::fromStdString(app.name).toLower().contains(q)) found.push_back(&app);
    std::ranges::stable_sort(found, [&](const InstalledApp* a, const InstalledApp* b) {
        return collator.compare(QString::fromStdString(a->name), QString::fromStdString(b->name)) < 0;
    });
    return found.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-app-list");
    printLoad("at the start");
    std::mt19937_64 random(59);
    const Date now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());

    // Suites first: members lie in the suite's folder.
    std::vector<InstalledApp> apps;
    std::vector<AppSuiteGroup> suites;
    const auto applications = machine.home / "Applications";
    for (int s = 0; s < suiteCount; ++s) {
        AppSuiteGroup suite;
        suite.name = (s % 2 ? "Studio Suite " : "studio suite ") + std::to_string(s);
        suite.id = (applications / suite.name).string();
        const int members = 2 + static_cast<int>(random() % 5);
        for (int m = 0; m < members; ++m) {
            const auto name = appBenchName(static_cast<int>(apps.size()), random);
            apps.push_back(appBenchApp(std::filesystem::path(suite.id) / (name + ".app"), name, random, now));
            suite.appIDs.push_back(apps.back().id());
        }
        suites.push_back(std::move(suite));
    }
    while (static_cast<int>(apps.size()) < appCount) {
        const auto name = appBenchName(static_cast<int>(apps.size()), random);
        apps.push_back(appBenchApp(applications / (name + ".app"), name, random, now));
    }
    KestroStore::BytesByID removable;
    for (const auto& one : apps) removable[one.id()] = static_cast<qint64>(random() % 4'000'000'000ULL);
    LastScanRows saved;
    for (int k = 0; k < savedOnlyCount; ++k) {
        const auto name = appBenchName(appCount + k, random);
        saved.installedApps.push_back(appBenchApp(machine.home / "Old Apps" / (name + ".app"), name, random, now));
        saved.removableBytesByAppPath[saved.installedApps.back().bundleURL.string()] =
            static_cast<int64_t>(random() % 2'000'000'000ULL);
    }

    KestroStore store(storeDependencies());
    store.setLastScanRows(saved);
    store.setInstalledApps(apps);
    store.setRemovableBytesByAppID(removable);
    store.setHasCompletedInstalledAppsScan(true);
    // The store regroups suites a moment after its apps change, from code
    // signatures this work folder has none of: the suites are set once
    // that has landed, or the first idle turn would take them away.
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (store.unpublished().appSuiteGroupingTask && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    store.setAppSuiteGroups(suites);
    Uninstaller::UninstallerViewModel model;
    model.setStore(&store);
    std::printf("%zu apps, %zu suites, %zu saved only: %d list rows, %d grid lines\n", apps.size(), suites.size(),
                saved.installedApps.size(), model.listRows()->rowCount(), model.gridRows()->rowCount());

    // The user reads the list before typing: the idle turns meanwhile make
    // what a search will need. Each turn is timed, as it holds up input.
    std::vector<double> idleTurns;
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until)
            idleTurns.push_back(appBenchTimed([] { QCoreApplication::processEvents(); }));
    }

    // Keystrokes: "photo edit" typed letter by letter, then deleted.
    const QString typed = QStringLiteral("photo edit");
    std::vector<QString> queries;
    for (int k = 1; k <= typed.size(); ++k) queries.push_back(typed.left(k));
    for (int k = typed.size() - 1; k >= 0; --k) queries.push_back(typed.left(k));
    std::vector<double> keystrokes;
    std::vector<double> plainKeystrokes;
    const bool trace = std::getenv("APP_LIST_BENCH_TRACE") != nullptr;
    for (int round = 0; round < rounds; ++round)
        for (const auto& query : queries) {
            const auto cost = appBenchCost([&] { model.setQuery(query); });
            keystrokes.push_back(cost.cpu);
            if (trace)
                std::printf(
                    "keystroke \"%s\" round %d: cpu %.3f ms, wall %.3f ms, %ld minor faults, %ld/%ld switches\n",
                    qPrintable(query), round, cost.cpu, cost.wall, cost.minorFaults, cost.voluntarySwitches,
                    cost.involuntarySwitches);
            std::size_t found = 0;
            plainKeystrokes.push_back(appBenchTimed([&] { found = appBenchPlainSearch(apps, query); }));
            if (round == 0 && query == typed)
                std::printf("\"%s\": %d rows listed, %zu names contain it\n", qPrintable(query),
                            model.listRows()->rowCount(), found);
        }

    // Each order, reached from another.
    std::vector<AppBenchFigure> orders;
    std::vector<double> orderTimes;
    std::vector<double> plainOrders;
    std::vector<AppBenchCost> orderCosts;
    for (const auto option : Uninstaller::allAppSortOptions()) {
        const auto raw = QString::fromLatin1(Uninstaller::rawValue(option).data());
        const auto other = QString::fromLatin1(Uninstaller::rawValue(option == Uninstaller::AppSortOption::nameAZ
                                                                         ? Uninstaller::AppSortOption::largest
                                                                         : Uninstaller::AppSortOption::nameAZ)
                                                   .data());
        std::vector<double> times;
        for (int run = 0; run < 4 * rounds; ++run) {
            model.selectSort(other);
            const auto cost = appBenchCost([&] { model.selectSort(raw); });
            times.push_back(cost.cpu);
            orderCosts.push_back(cost);
            if (trace)
                std::printf("order %s run %d: cpu %.3f ms, wall %.3f ms, %ld minor faults, %ld/%ld switches\n",
                            qPrintable(raw), run, cost.cpu, cost.wall, cost.minorFaults, cost.voluntarySwitches,
                            cost.involuntarySwitches);
        }
        orderTimes.insert(orderTimes.end(), times.begin(), times.end());
        orders.push_back(appBenchFigure("order " + std::string(Uninstaller::rawValue(option)), times));
    }
    for (int run = 0; run < 4 * rounds; ++run)
        plainOrders.push_back(appBenchTimed([&] { (void)appBenchPlainSearch(apps, {}); }));

    // One group expanded (and collapsed again), in the list.
    model.selectSort("nameAZ");
    std::vector<double> expansions;
    for (int run = 0; run < 4 * rounds; ++run) {
        int groupRow = -1;
        int seen = 0;
        for (int k = 0; k < model.listRows()->rowCount() && groupRow < 0; ++k)
            if (model.listRows()->rows()[k].kind == QLatin1String("group") && seen++ == run) groupRow = k;
        expansions.push_back(appBenchTimed([&] { model.toggleGroupExpanded(groupRow); }));
        model.toggleGroupExpanded(groupRow);
    }

    // One app ticked: how long, and how many rows of the two models change.
    int changedRows = 0;
    int structural = 0;
    for (auto* rows : std::initializer_list<QAbstractItemModel*>{model.listRows(), model.gridRows()}) {
        QObject::connect(
            rows, &QAbstractItemModel::dataChanged,
            [&](const QModelIndex& first, const QModelIndex& last) { changedRows += last.row() - first.row() + 1; });
        QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++structural; });
        QObject::connect(rows, &QAbstractItemModel::layoutChanged, [&] { ++structural; });
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
    }
    std::vector<double> ticks;
    std::vector<AppBenchCost> tickCosts;
    std::vector<double> fixedWork;
    int mostChanged = 0;
    for (int run = 0; run < 4 * rounds; ++run) {
        int appRow = -1;
        for (int k = (run * 97) % model.listRows()->rowCount(); k < model.listRows()->rowCount() && appRow < 0; ++k)
            if (model.listRows()->rows()[k].kind == QLatin1String("app") && model.listRows()->rows()[k].isSelectable)
                appRow = k;
        changedRows = 0;
        fixedWork.push_back(fixedArithmeticMilliseconds());
        const auto cost = appBenchCost([&] { model.toggleRow(appRow); });
        ticks.push_back(cost.cpu);
        tickCosts.push_back(cost);
        if (trace)
            std::printf("tick row %d run %d: cpu %.3f ms, wall %.3f ms, %ld minor faults, %ld/%ld switches\n", appRow,
                        run, cost.cpu, cost.wall, cost.minorFaults, cost.voluntarySwitches, cost.involuntarySwitches);
        mostChanged = std::max(mostChanged, changedRows);
    }

    const auto keystroke = appBenchFigure("keystroke", keystrokes);
    const auto plainKeystroke = appBenchFigure("plain keystroke", plainKeystrokes);
    const auto order = appBenchFigure("order", orderTimes);
    const auto plainOrder = appBenchFigure("plain order", plainOrders);
    const auto expansion = appBenchFigure("expand one group", expansions);
    const auto tick = appBenchFigure("tick one app", ticks);
    const auto idle = appBenchFigure("idle turn", idleTurns);
    const auto fixed = appBenchFigure("fixed arithmetic", fixedWork);
    for (const auto* figure : {&keystroke, &plainKeystroke})
        std::printf("%-24s median %8.3f ms   longest %8.3f ms\n", figure->name.c_str(), figure->median,
                    figure->longest);
    for (const auto& figure : orders)
        std::printf("%-24s median %8.3f ms   longest %8.3f ms\n", figure.name.c_str(), figure.median, figure.longest);
    for (const auto* figure : {&plainOrder, &expansion, &tick, &idle, &fixed})
        std::printf("%-24s median %8.3f ms   longest %8.3f ms\n", figure->name.c_str(), figure->median,
                    figure->longest);
    {
        const auto worst = std::ranges::max_element(orderCosts, {}, &AppBenchCost::cpu);
        std::vector<double> faults;
        for (const auto& cost : orderCosts) faults.push_back(static_cast<double>(cost.minorFaults));
        std::printf(
            "slowest order: cpu %.3f ms, wall %.3f ms, %ld minor and %ld major faults, %ld voluntary and %ld "
            "involuntary switches; an order's minor faults median %.0f, most %.0f\n",
            worst->cpu, worst->wall, worst->minorFaults, worst->majorFaults, worst->voluntarySwitches,
            worst->involuntarySwitches, median(faults), *std::ranges::max_element(faults));
    }
    {
        const auto worst = std::ranges::max_element(tickCosts, {}, &AppBenchCost::cpu);
        std::printf(
            "slowest tick (run %d): cpu %.3f ms, wall %.3f ms, %ld minor and %ld major faults, %ld voluntary "
            "and %ld involuntary switches\n",
            static_cast<int>(worst - tickCosts.begin()), worst->cpu, worst->wall, worst->minorFaults,
            worst->majorFaults, worst->voluntarySwitches, worst->involuntarySwitches);
    }
    std::printf("a tick changed at most %d rows of the list and grid together, %d structural changes\n", mostChanged,
                structural);
    const double ratioKeystroke = keystroke.median / plainKeystroke.median;
    const double ratioOrder = order.median / plainOrder.median;
    std::printf("ratio to the plain baseline: keystroke %.2f, order %.2f\n", ratioKeystroke, ratioOrder);
    const bool keysMet = keystroke.longest <= 16 && order.longest <= 16;
    std::printf("targets: keystrokes and orders at most 16 ms %s; a tick under 1 ms %s, one row %s\n",
                keysMet ? "met" : "missed", tick.longest < 1 ? "met" : "missed",
                mostChanged <= 2 && structural == 0 ? "met (one row in each model)" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    std::printf(
        "app_list keystroke_median_ms=%.2f keystroke_max_ms=%.2f order_median_ms=%.2f order_max_ms=%.2f "
        "expand_ms=%.2f tick_ms=%.3f tick_rows=%d idle_turn_max_ms=%.2f ratio_keystroke=%.2f ratio_order=%.2f "
        "fixed_median_ms=%.3f fixed_max_ms=%.3f load=%.2f\n",
        keystroke.median, keystroke.longest, order.median, order.longest, expansion.longest, tick.longest, mostChanged,
        idle.longest, ratioKeystroke, ratioOrder, fixed.median, fixed.longest, load);
    return 0;
}
