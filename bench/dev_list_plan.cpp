// The developer tools screen over a large developer scan: 5,000 live project
// groups with 20,000 artefacts, 1,000 saved groups (half of them under a live
// root), 200 tools and 100 simulator and runtime rows. One change is timed
// from the store's publication, or the filter, sort, tick or expansion, to
// the plan, chips, select-all and list model updated, with nothing drawn:
// the main thread's CPU time, median and longest of 20 runs each. The
// project list is published again as enrichment publishes it, in place;
// a list made anew, as a scan's merge publishes it, is timed beside.
//
// In the same run, GNU sort orders the live groups' visible artefacts as
// text (group total, the group's place in the store, size), and the run
// checks that order against the plan's cards flattened under All, Largest.
//
//   bench_dev_list_plan [work-folder]
#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Utilities/ProcessRunner.h"
#include "Views/DevTools/DevToolsViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr int liveGroupCount = 5'000;
constexpr int artifactsPerGroup = 4;
constexpr int savedGroupCount = 1'000;
constexpr int toolCount = 200;
constexpr int deviceCount = 60;
constexpr int runtimeCount = 40;
constexpr int runsPerChange = 20;

// Levels in the mix a real scan finds: mostly safe, a third to check first,
// a few nobody knows.
SafetyLevel devBenchLevel(std::mt19937_64& random) {
    const auto draw = random() % 20;
    return draw < 11 ? SafetyLevel::safe : draw < 18 ? SafetyLevel::medium : SafetyLevel::unknown;
}

Date devBenchDate(std::mt19937_64& random) {
    return Date{} + std::chrono::seconds(1'600'000'000 + static_cast<int64_t>(random() % 63'000'000));
}

// Names from a small vocabulary, the same word in different cases, so the
// name order has ties and case to fold.
std::string devBenchName(int k) {
    static const char* words[] = {"atlas",  "Beacon", "cobalt",  "Delta", "ember",  "Falcon", "garnet",
                                  "Harbor", "indigo", "Juniper", "kite",  "Lumen",  "mosaic", "Nimbus",
                                  "orbit",  "Prism",  "quartz",  "Raven", "summit", "Tundra", "Élan"};
    std::string name = words[k % std::size(words)];
    if (k % 3 == 1) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (k % 3 == 2) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name + "-" + std::to_string(k % 1'700);
}

ProjectGroup devBenchGroup(const std::filesystem::path& root, const std::string& name, std::mt19937_64& random) {
    static const std::pair<DeletableArtifactKind, const char*> kinds[] = {
        {DeletableArtifactKind::nodeModules, "node_modules"},
        {DeletableArtifactKind::target, "target"},
        {DeletableArtifactKind::venv, "venv"},
        {DeletableArtifactKind::pods, "Pods"},
        {DeletableArtifactKind::dotGradle, ".gradle"},
        {DeletableArtifactKind::nextBuild, ".next"},
    };
    ProjectGroup group;
    group.displayName = name;
    group.rootPath = root;
    group.inferredTypes = {ProjectType::node, ProjectType::rust};
    for (int a = 0; a < artifactsPerGroup; ++a) {
        const auto& [kind, folder] = kinds[(random() + a) % std::size(kinds)];
        ProjectCacheArtifact artifact;
        artifact.kind = kind;
        artifact.path = root / (std::string(folder) + std::to_string(a));
        artifact.projectRoot = root;
        artifact.sizeBytes = static_cast<int64_t>(random() % 4'000'000'000ULL);
        artifact.lastModified = devBenchDate(random);
        const auto level = devBenchLevel(random);
        // Headlines come from a catalogue: a few texts, in both cases.
        artifact.safetyInfo = SafetyInfo{level,
                                         a % 2 ? std::string(folder) : "Build output of " + std::string(folder),
                                         "Rebuilt by the project's tools.",
                                         "",
                                         {}};
        if (level == SafetyLevel::medium && random() % 2)
            artifact.checkFirstReason = ProjectCheckFirstReason::usedRecently;
        artifact.gitStatus = GitWorktreeStatus::clean;
        group.artifacts.push_back(std::move(artifact));
    }
    return group;
}

struct DevBenchScan {
    std::vector<DevTool> tools;
    std::vector<SimulatorDevice> devices;
    std::vector<SimulatorRuntime> runtimes;
    std::vector<ProjectGroup> groups;
    LastScanRows saved;
};

DevBenchScan devBenchScan(const std::filesystem::path& home) {
    std::mt19937_64 random(63);
    DevBenchScan scan;
    for (int k = 0; k < liveGroupCount; ++k)
        scan.groups.push_back(devBenchGroup(home / "Projects" / ("p" + std::to_string(k)), devBenchName(k), random));
    for (int k = 0; k < savedGroupCount; ++k) {
        // Every other saved group lies under a live root and stays hidden.
        const auto root =
            k % 2 ? home / "Projects" / ("p" + std::to_string(k * 5)) : home / "Archive" / ("old" + std::to_string(k));
        scan.saved.projectGroups.push_back(devBenchGroup(root, devBenchName(k + 7), random));
    }
    for (int k = 0; k < toolCount; ++k) {
        const auto name = devBenchName(k * 11);
        scan.tools.push_back(DevTool::make(
            "tool" + std::to_string(k), name, {home / ".cache" / ("tool" + std::to_string(k))},
            static_cast<int64_t>(random() % 2'000'000'000ULL), {}, devBenchDate(random), false, k % 10 != 0,
            SafetyInfo{devBenchLevel(random), name + " cache", "Downloaded again when needed.", "", {}},
            ReinstallSafetyStatus::notApplicable));
    }
    for (int k = 0; k < deviceCount; ++k) {
        SimulatorDevice device;
        device.id = "DEVICE-" + std::to_string(k);
        device.deviceName = devBenchName(k * 13);
        device.runtimeVersion = "17." + std::to_string(k % 5);
        if (k % 4) device.lastBootedAt = devBenchDate(random);
        if (k % 7) device.sizeOnDisk = static_cast<int64_t>(random() % 8'000'000'000ULL);
        device.folderURL = home / "Library/Developer/CoreSimulator/Devices" / device.id;
        device.safetyInfo = SafetyInfo{devBenchLevel(random), device.deviceName, "", "", {}};
        scan.devices.push_back(std::move(device));
    }
    for (int k = 0; k < runtimeCount; ++k) {
        SimulatorRuntime runtime;
        runtime.id = "RUNTIME-" + std::to_string(k);
        runtime.platformName = "iOS";
        runtime.version = "17." + std::to_string(k);
        runtime.build = "21A" + std::to_string(5000 + k);
        runtime.sizeBytes = static_cast<int64_t>(random() % 9'000'000'000ULL);
        if (k % 3) runtime.lastUsedAt = devBenchDate(random);
        runtime.safetyInfo = SafetyInfo{devBenchLevel(random), "iOS " + runtime.version, "", "", {}};
        scan.runtimes.push_back(std::move(runtime));
    }
    return scan;
}

struct DevBenchFigure {
    std::string name;
    double median = 0;
    double longest = 0;
};

DevBenchFigure devBenchFigure(std::string name, const std::vector<double>& times) {
    return {std::move(name), median(times), *std::max_element(times.begin(), times.end())};
}

QString devBenchText(std::string_view raw) {
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

template <typename Change>
double devBenchTimed(Change change) {
    const double start = threadMilliseconds();
    change();
    return threadMilliseconds() - start;
}

// The rows of every live project card, in list order.
std::vector<int> devBenchCardRows(DevTools::DevToolsViewModel& model) {
    std::vector<int> rows;
    const auto& list = model.rows()->rows();
    for (int k = 0; k < static_cast<int>(list.size()); ++k)
        if (list[k].kind == DevTools::DevToolsListModel::Kind::projectCard && !list[k].isFromLastScan)
            rows.push_back(k);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-dev-list-plan");
    printLoad("at the start");
    auto scan = devBenchScan(machine.home);

    KestroStore store(storeDependencies());
    store.defaults()->set(std::string(DevTools::filterKey), "all");
    store.defaults()->set(std::string(DevTools::sortKey), "sizeDesc");
    store.setDevTools(scan.tools);
    store.setSimulatorDevices(scan.devices);
    store.setSimulatorRuntimes(scan.runtimes);
    store.setLastScanRows(scan.saved);
    store.setProjectGroups(scan.groups);
    DevTools::DevToolsViewModel model;
    model.setStore(&store);

    std::vector<DevBenchFigure> figures;
    // Every filter and order, each reached from another order.
    double allLargest = 0;
    for (const auto filter : SafetyFilters::allCases) {
        model.selectFilter(devBenchText(SafetyFilters::rawValue(filter)));
        for (const auto sort : SortOptions::allCases) {
            const auto sortText = devBenchText(SortOptions::rawValue(sort));
            const auto other = devBenchText(
                SortOptions::rawValue(sort == SortOption::sizeDesc ? SortOption::nameAZ : SortOption::sizeDesc));
            std::vector<double> times;
            for (int run = 0; run < runsPerChange; ++run) {
                model.selectSort(other);
                times.push_back(devBenchTimed([&] { model.selectSort(sortText); }));
            }
            figures.push_back(devBenchFigure(
                std::string(SafetyFilters::rawValue(filter)) + ", " + std::string(SortOptions::rawValue(sort)), times));
            if (filter == SafetyFilter::all && sort == SortOption::sizeDesc) allLargest = figures.back().median;
        }
    }

    // The whole project list published again, as enrichment does when the
    // git states come in, through the store's own path: every artefact takes
    // its answer, in the order the folders were asked once the artefacts are
    // found to be those asked about, and the list is published where it
    // stands. Under the default order and by name.
    std::vector<std::filesystem::path> asked;
    for (const auto& group : store.projectGroups())
        for (const auto& artifact : group.artifacts) asked.push_back(artifact.path);
    const auto enrich = [&](int run) {
        std::vector<GitWorktreeStatus> answers(asked.size(), GitWorktreeStatus::clean);
        for (std::size_t k = static_cast<std::size_t>(run % 7) * artifactsPerGroup; k < answers.size();
             k += 7 * artifactsPerGroup)
            answers[k] = run % 2 ? GitWorktreeStatus::dirty : GitWorktreeStatus::clean;
        return devBenchTimed([&] { store.setArtifactGitStatuses(asked, answers, {}); });
    };
    // A scan's merge publishes a list made anew, and the store lets go of
    // the one it replaces: printed beside the figures.
    const auto replace = [&](int run) {
        auto merged = scan.groups;
        for (std::size_t g = run % 7; g < merged.size(); g += 7)
            merged[g].artifacts[0].gitStatus = run % 2 ? GitWorktreeStatus::dirty : GitWorktreeStatus::clean;
        const double taken = devBenchTimed([&] { store.setProjectGroups(std::move(merged)); });
        // The list let go of is freed on a worker before the next change, as
        // it is long before a user's next click or a scan's next batch.
        QThreadPool::globalInstance()->waitForDone();
        return taken;
    };
    for (const auto sort : {SortOption::sizeDesc, SortOption::nameAZ}) {
        model.selectFilter("all");
        model.selectSort(devBenchText(SortOptions::rawValue(sort)));
        std::vector<double> times;
        for (int run = 0; run < runsPerChange; ++run) times.push_back(enrich(run));
        figures.push_back(devBenchFigure("publish again, " + std::string(SortOptions::rawValue(sort)), times));
    }
    std::vector<double> replaced;
    for (int run = 0; run < runsPerChange; ++run) replaced.push_back(replace(run));
    // The store's own share of a publication: the same, with no screen
    // listening. Printed beside the figures, not a change of the screen.
    std::vector<double> storeAlone;
    std::vector<double> storeAloneReplaced;
    model.setStore(nullptr);
    for (int run = 0; run < runsPerChange; ++run) storeAlone.push_back(enrich(run));
    for (int run = 0; run < runsPerChange; ++run) storeAloneReplaced.push_back(replace(run));
    model.setStore(&store);

    // One card ticked, and one card expanded then collapsed, under All, Largest.
    model.selectSort("sizeDesc");
    {
        std::vector<double> ticks;
        for (int run = 0; run < runsPerChange; ++run) {
            const auto cards = devBenchCardRows(model);
            const int row = cards[(run * 37) % cards.size()];
            ticks.push_back(devBenchTimed([&] { model.toggleRow(row); }));
        }
        figures.push_back(devBenchFigure("tick one card", ticks));
        std::vector<double> expansions;
        for (int run = 0; run < runsPerChange; ++run) {
            const auto cards = devBenchCardRows(model);
            const int row = cards[(run * 53) % cards.size()];
            expansions.push_back(devBenchTimed([&] { model.toggleExpanded(row); }));
            model.toggleExpanded(row);
        }
        figures.push_back(devBenchFigure("expand one card", expansions));
    }

    // GNU sort over the live groups' artefacts that All shows, as text.
    const auto file = machine.work / "artifacts.tsv";
    {
        std::ofstream out(file);
        for (std::size_t g = 0; g < scan.groups.size(); ++g) {
            const auto& group = scan.groups[g];
            for (const auto& artifact : group.artifacts)
                if (SafetyFilters::matches(SafetyFilter::all, artifact.safetyInfo))
                    out << group.totalBytes() << '\t' << g << '\t' << artifact.sizeBytes << '\t'
                        << artifact.path.string() << '\n';
        }
    }
    // Sort's own CPU time, as ours is the main thread's; its wall time beside.
    std::vector<double> sortTimes;
    std::vector<double> sortWallTimes;
    std::string sorted;
    for (int run = 0; run < runsPerChange; ++run) {
        const double before = finishedChildrenMilliseconds();
        const double wall = secondsFor([&] {
            const auto output = ProcessRunner::run(
                "/usr/bin/sort", {"-s", "-t", "\t", "-k1,1nr", "-k2,2n", "-k3,3nr", file.string()}, 60);
            if (output) sorted = output->stdout;
        });
        sortWallTimes.push_back(wall * 1e3);
        sortTimes.push_back(finishedChildrenMilliseconds() - before);
    }
    const double sortMs = median(sortTimes);

    std::vector<std::string> sortOrder;
    {
        std::istringstream lines(sorted);
        for (std::string line; std::getline(lines, line);) sortOrder.push_back(line.substr(line.rfind('\t') + 1));
    }
    std::vector<std::string> planOrder;
    model.selectFilter("all");
    model.selectSort("sizeDesc");
    for (const auto& card : model.plan().projects)
        if (!card.key.isFromLastScan)
            for (const int k : card.visibleArtifactIndices)
                planOrder.push_back(store.projectGroups()[card.key.index].artifacts[k].path.string());
    const bool sameOrder = planOrder == sortOrder;

    double longest = 0;
    std::string longestName;
    for (const auto& figure : figures) {
        std::printf("%-28s median %8.2f ms   longest %8.2f ms\n", figure.name.c_str(), figure.median, figure.longest);
        if (figure.longest > longest) {
            longest = figure.longest;
            longestName = figure.name;
        }
    }
    const double ratio = allLargest / sortMs;
    std::printf("publish again, no screen: the store alone median %.2f ms, longest %.2f ms\n", median(storeAlone),
                *std::max_element(storeAlone.begin(), storeAlone.end()));
    std::printf(
        "a new list published (a scan's merge), all, nameAZ: median %.2f ms, longest %.2f ms; the store alone "
        "median %.2f ms, longest %.2f ms\n",
        median(replaced), *std::max_element(replaced.begin(), replaced.end()), median(storeAloneReplaced),
        *std::max_element(storeAloneReplaced.begin(), storeAloneReplaced.end()));
    std::printf("%zu live cards, %zu rows in the list model\n", model.plan().projects.size(),
                static_cast<std::size_t>(model.rows()->rowCount()));
    std::printf(
        "GNU sort -s -t$'\\t' -k1,1nr -k2,2n -k3,3nr over %zu artefacts: %.2f ms of CPU, %.2f ms wall "
        "(medians of %d)\n",
        sortOrder.size(), sortMs, median(sortWallTimes), runsPerChange);
    std::printf("the plan's cards under All, Largest flattened equal sort's order: %s\n", sameOrder ? "yes" : "NO");
    std::printf(
        "targets: every change at most 16 ms (longest %.2f ms, %s) %s; All, Largest / sort %.2f, at most "
        "0.5 %s\n",
        longest, longestName.c_str(), longest <= 16 ? "met" : "missed", ratio, ratio <= 0.5 ? "met" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    std::printf(
        "dev_list_plan longest_ms=%.2f all_largest_ms=%.2f sort_ms=%.2f ratio_sort=%.2f same_order=%d "
        "new_list_ms=%.2f load=%.2f\n",
        longest, allLargest, sortMs, ratio, sameOrder ? 1 : 0, median(replaced), load);
    return sameOrder ? 0 : 1;
}
