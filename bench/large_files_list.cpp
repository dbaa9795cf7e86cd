// The Large Files tab over 100,000 rows (names in mixed case and with
// accents, every category) with 10,000 duplicate sets of two to four copies,
// through the view model and both list models, nothing drawn. Each change is
// timed on the main thread's CPU clock from the store's publication (or the
// tab's own setting) to the models' last signal: every chip under every
// order, "holiday" typed letter by letter and one letter deleted, one tick,
// Select All, a scan publication of 25 more rows, and two rows removed (each
// as the store makes it, where the rows stand; the same two as a whole new
// list are timed apart, `whole_list_ms`). After each change, untimed, the
// list model's rows are compared with the plan; a run that finds them apart
// stops with an error.
//
// In the same run, GNU sort orders the same rows written as text, by size
// and, with -f, by name.
//
//   bench_large_files_list [work-folder]
//
// LARGE_FILES_LIST_ONLY=publications times only the last two changes (for a
// profiler); what each of them measures stays the same.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Utilities/ProcessRunner.h"
#include "Views/LargeFiles/LargeFilesViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr int largeListRows = 100'000;
constexpr int largeListSets = 10'000;
constexpr int largeListRuns = 2;

struct LargeListFigure {
    std::string name;
    double median = 0;
    double longest = 0;
};

// Printed as it is taken: a change over 100,000 rows can take long.
LargeListFigure largeListFigure(std::string name, const std::vector<double>& times) {
    LargeListFigure figure{std::move(name), median(times), *std::max_element(times.begin(), times.end())};
    std::printf("%-30s median %9.3f ms   longest %9.3f ms\n", figure.name.c_str(), figure.median, figure.longest);
    std::fflush(stdout);
    return figure;
}

// Whether the list model's rows are the plan's, in its order: a change that
// is fast but leaves other rows in view counts for nothing.
bool rowsAreThePlan(LargeFiles::LargeFilesViewModel& model, const KestroStore& store) {
    const auto& rows = model.rows()->rows();
    const auto& plan = model.visibleIndices();
    if (model.showsGroupedList()) return rows.empty();
    if (rows.size() != plan.size()) return false;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k].key() != store.largeFiles()[static_cast<std::size_t>(plan[k])].id) return false;
    return true;
}

LargeFiles::LargeFilesViewModel* checkedModel = nullptr;
const KestroStore* checkedStore = nullptr;

template <typename Change>
double largeListTimed(Change change) {
    const double start = threadMilliseconds();
    change();
    const double took = threadMilliseconds() - start;
    if (checkedModel && !rowsAreThePlan(*checkedModel, *checkedStore)) {
        std::fprintf(stderr, "the rows in view are not the plan after a change\n");
        std::exit(1);
    }
    return took;
}

LargeFile largeListFile(const std::filesystem::path& home, int k, int64_t bytes, std::mt19937_64& random) {
    static const char* stems[] = {"Holiday", "holiday", "Hólidáy",  "Report",  "réunion", "Backup",
                                  "backup",  "Zoë",     "Ångström", "Session", "Invoice", "Élan"};
    static const char* extensions[] = {".mp4", ".mov", ".mp3",  ".flac", ".jpg",  ".png", ".pdf",
                                       ".zip", ".dmg", ".docx", ".gguf", ".vmdk", ".bin"};
    static const char* folders[] = {"Movies", "Music", "Pictures", "Documents", "Downloads", "Desktop"};
    LargeFile::Fields fields;
    fields.path = home / folders[k % std::size(folders)] /
                  (std::string(stems[random() % std::size(stems)]) + " " + std::to_string(k) +
                   extensions[k % std::size(extensions)]);
    fields.sizeBytes = bytes;
    fields.lastUsed = Date{} + std::chrono::seconds(1'600'000'000 + static_cast<int64_t>(random() % 90'000'000));
    fields.category = largeFileCategory(fields.path.extension().string().substr(1));
    return LargeFile::make(fields, home);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-large-files-list");
    printLoad("at the start");
    std::mt19937_64 random(61);

    // The duplicate sets take the first rows: two to four copies of one size.
    std::vector<LargeFile> files;
    files.reserve(largeListRows + 100);
    std::vector<DuplicateGroup> sets;
    for (int s = 0; s < largeListSets; ++s) {
        const int copies = 2 + static_cast<int>(random() % 3);
        const int64_t bytes = 100'000'000 + static_cast<int64_t>(random() % 4'000'000'000ULL);
        DuplicateGroup set;
        set.id = "set" + std::to_string(s);
        set.sizeBytes = bytes;
        for (int c = 0; c < copies; ++c) {
            files.push_back(largeListFile(machine.home, static_cast<int>(files.size()), bytes, random));
            set.fileIDs.push_back(files.back().id);
        }
        sets.push_back(std::move(set));
    }
    while (static_cast<int>(files.size()) < largeListRows)
        files.push_back(largeListFile(machine.home, static_cast<int>(files.size()),
                                      100'000'000 + static_cast<int64_t>(random() % 9'000'000'000ULL), random));
    // The store holds them as a scan leaves them: largest first.
    std::stable_sort(files.begin(), files.end(),
                     [](const LargeFile& a, const LargeFile& b) { return a.sizeBytes > b.sizeBytes; });
    std::vector<LargeFile> arriving;
    for (int k = 0; k < 25; ++k)
        arriving.push_back(largeListFile(machine.home, largeListRows + k,
                                         100'000'000 + static_cast<int64_t>(random() % 9'000'000'000ULL), random));

    KestroStore store(storeDependencies());
    store.setHasFullDiskAccess(true);
    store.setLargeFiles(files);
    store.largeFileDuplicates().finish(DuplicateIndex(sets));
    LargeFiles::LargeFilesViewModel model;
    model.setStore(&store);
    checkedModel = &model;
    checkedStore = &store;
    std::printf("%zu rows, %zu duplicate sets: %d rows in the list model, %d cards, %zu chips\n", files.size(),
                sets.size(), model.rows()->rowCount(), model.cards()->rowCount(), model.chipRow().chips.size());
    std::fflush(stdout);

    std::vector<LargeListFigure> figures;
    const char* only = std::getenv("LARGE_FILES_LIST_ONLY");
    const bool everyChange = !only || std::string(only) != "publications";
    // Every chip under every order; each order reached from another.
    std::vector<std::string> chipIDs;
    for (const auto& chip : model.chipRow().chips) chipIDs.push_back(chip.id);
    if (!everyChange) chipIDs.clear();
    for (const auto& chip : chipIDs) {
        for (const auto sort : SortOptions::allCases) {
            const auto other = sort == SortOption::sizeDesc ? SortOption::nameAZ : SortOption::sizeDesc;
            std::vector<double> times;
            for (int run = 0; run < largeListRuns; ++run) {
                model.selectCategory(QStringLiteral("all"));
                model.selectSort(QString::fromLatin1(SortOptions::rawValue(other).data()));
                model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data()));
                times.push_back(largeListTimed([&] { model.selectCategory(QString::fromStdString(chip)); }));
                model.selectSort(QString::fromLatin1(SortOptions::rawValue(other).data()));
                times.push_back(
                    largeListTimed([&] { model.selectSort(QString::fromLatin1(SortOptions::rawValue(sort).data())); }));
            }
            figures.push_back(largeListFigure(chip + ", " + std::string(SortOptions::rawValue(sort)), times));
        }
    }
    model.selectCategory(QStringLiteral("all"));
    model.selectSort(QStringLiteral("sizeDesc"));

    // "holiday" typed letter by letter, then one letter deleted.
    if (everyChange) {
        const QString word = QStringLiteral("holiday");
        std::vector<double> times;
        for (int run = 0; run < largeListRuns; ++run) {
            for (int k = 1; k <= word.size(); ++k)
                times.push_back(largeListTimed([&] { model.setSearchQuery(word.left(k)); }));
            times.push_back(largeListTimed([&] { model.setSearchQuery(word.left(word.size() - 1)); }));
            model.setSearchQuery({});
        }
        figures.push_back(largeListFigure("typing \"holiday\"", times));
    }

    // One tick, and Select All (and back).
    std::vector<double> ticks;
    for (int run = 0; run < (everyChange ? 20 : 1); ++run) {
        const auto id = QString::fromStdString(files[static_cast<std::size_t>(run * 4'999) % files.size()].id);
        ticks.push_back(largeListTimed([&] { model.toggleRow(id); }));
    }
    const auto tick = largeListFigure("one tick", ticks);
    figures.push_back(tick);
    {
        std::vector<double> times;
        for (int run = 0; run < 2 * largeListRuns; ++run)
            times.push_back(largeListTimed([&] { model.toggleSelectAll(); }));
        figures.push_back(largeListFigure("Select All", times));
    }

    // A scan publication of 25 more rows, then two rows moved to the Trash:
    // each as the store makes it, where the rows stand. Then the same two
    // changes as a whole new list, which no scan or removal publishes.
    {
        std::vector<double> times;
        for (int run = 0; run < largeListRuns; ++run) {
            auto batch = arriving;
            times.push_back(largeListTimed([&] { store.mergeLargeFileArrivals(batch); }));
            store.setLargeFiles(files);
        }
        figures.push_back(largeListFigure("25 rows arriving", times));
    }
    {
        std::vector<double> times;
        for (int run = 0; run < largeListRuns; ++run) {
            const auto first = files[40'000 + run].id;
            const auto second = files[70'000 + run].id;
            // As a cleanup takes out the rows it moved to the Trash: by their ids.
            const std::set<std::string> ids{first, second};
            times.push_back(largeListTimed([&] { store.eraseLargeFilesWithIDs(ids, true); }));
            store.setLargeFiles(files);
        }
        figures.push_back(largeListFigure("two rows removed", times));
    }
    std::vector<LargeListFigure> wholeLists;
    {
        std::vector<double> times;
        for (int run = 0; run < largeListRuns; ++run) {
            auto plain = files;
            plain.insert(plain.end(), arriving.begin(), arriving.end());
            KestroStore::LargeFiles more(std::move(plain));
            times.push_back(largeListTimed([&] { store.setLargeFiles(std::move(more)); }));
            store.setLargeFiles(files);
        }
        wholeLists.push_back(largeListFigure("25 rows arriving, whole list", times));
    }
    {
        std::vector<double> times;
        for (int run = 0; run < largeListRuns; ++run) {
            auto plain = files;
            plain.erase(plain.begin() + 40'000 + run);
            plain.erase(plain.begin() + 70'000 + run);
            KestroStore::LargeFiles fewer(std::move(plain));
            times.push_back(largeListTimed([&] { store.setLargeFiles(std::move(fewer)); }));
            store.setLargeFiles(files);
        }
        wholeLists.push_back(largeListFigure("two rows removed, whole list", times));
    }

    // GNU sort over the same rows as text.
    const auto text = machine.work / "rows.tsv";
    {
        std::ofstream out(text);
        for (const auto& file : files) out << file.sizeBytes << '\t' << file.path.filename().string() << '\n';
    }
    // Sort's own CPU time, as ours is the main thread's.
    std::vector<double> bySize;
    std::vector<double> byName;
    const auto sortCpu = [](const std::vector<std::string>& arguments) {
        const double before = finishedChildrenMilliseconds();
        (void)ProcessRunner::run("/usr/bin/sort", arguments, 60);
        return finishedChildrenMilliseconds() - before;
    };
    for (int run = 0; run < largeListRuns; ++run) {
        bySize.push_back(sortCpu({"-s", "-t", "\t", "-k1,1nr", text.string()}));
        byName.push_back(sortCpu({"-s", "-f", "-t", "\t", "-k2,2", text.string()}));
    }
    const double sortSize = median(bySize);
    const double sortName = median(byName);

    double worst = 0;
    std::string worstName;
    for (const auto& figure : figures) {
        if (figure.longest > worst) {
            worst = figure.longest;
            worstName = figure.name;
        }
    }
    std::printf("GNU sort of %zu rows, CPU time: by size %.2f ms, by name (-f) %.2f ms\n", files.size(), sortSize,
                sortName);
    std::printf("targets: every change at most 8 ms (worst %.2f ms, %s) %s; a tick at most 1 ms (%.3f ms) %s\n", worst,
                worstName.c_str(), worst <= 8 ? "met" : "missed", tick.longest, tick.longest <= 1 ? "met" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    double wholeList = 0;
    for (const auto& figure : wholeLists) wholeList = std::max(wholeList, figure.longest);
    std::printf(
        "large_files_list worst_change_ms=%.2f tick_ms=%.3f sort_ms=%.2f sort_name_ms=%.2f whole_list_ms=%.2f "
        "load=%.2f\n",
        worst, tick.longest, sortSize, sortName, wholeList, load);
    return 0;
}
