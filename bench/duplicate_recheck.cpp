// The re-check that runs before extra copies move to the Trash, over 1,000
// duplicate sets of two or three copies of about 1 MB each (about 2.5 GB),
// beside `sha256sum` reading the same files in the same run; and the
// delete-extra-copies sheet over 10,000 sets answering a tap on a copy.
//
//   bench_duplicate_recheck [work-folder]
//
// The tree is built below the work folder (else in the temporary folder) and
// removed at the end of every run. Both readers run once to warm the cache,
// then in turns; the medians of their wall times are compared (the re-check
// reads three files at once, as the detector does), and their CPU times are
// printed beside. Every set must hold: the re-check is handed the digests
// `sha256sum` printed, so the two agree on every byte.
//
// A tap is timed on the main thread's CPU clock, from the tap to the last
// value the sheet's view reads again because of it.

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Utilities/ProcessRunner.h"
#include "Views/LargeFiles/DuplicateCleanupSheetModel.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

constexpr int recheckSets = 1'000;
constexpr std::size_t recheckFileBytes = 1'000'000;
constexpr int recheckRounds = 5;
constexpr int tapSets = 10'000;
constexpr int taps = 41;

// Set i: a keeper and one or two copies in other folders, 2,500 files in all.
std::vector<DuplicateRecheckSet> recheckBuildTree(const fs::path& root) {
    std::vector<DuplicateRecheckSet> sets;
    for (int i = 0; i < recheckSets; ++i) {
        const fs::path folder = root / ("group" + std::to_string(i / 100));
        fs::create_directories(folder / "Downloads");
        fs::create_directories(folder / "Desktop");
        const std::string name = "clip" + std::to_string(i) + ".mov";
        DuplicateRecheckSet set{{}, (folder / name).string(), {}};
        bench::writePatternedFile(set.keeperPath, recheckFileBytes + static_cast<std::size_t>(i) * 37, uint64_t(i) + 1);
        set.copyPaths.push_back((folder / "Downloads" / name).string());
        if (i % 2 == 1) set.copyPaths.push_back((folder / "Desktop" / ("copy of " + name)).string());
        for (const auto& copy : set.copyPaths) fs::copy_file(set.keeperPath, copy);
        sets.push_back(std::move(set));
    }
    return sets;
}

std::vector<std::string> recheckAllPaths(const std::vector<DuplicateRecheckSet>& sets) {
    std::vector<std::string> paths;
    for (const auto& set : sets) {
        paths.push_back(set.keeperPath);
        paths.insert(paths.end(), set.copyPaths.begin(), set.copyPaths.end());
    }
    return paths;
}

// sha256sum's "<digest>  <path>" lines, by path.
std::map<std::string, std::string> recheckSha256sum(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> digests;
    const auto output = ProcessRunner::run("/usr/bin/sha256sum", paths, 1200);
    if (!output) return digests;
    std::size_t start = 0;
    const std::string& text = output->stdout;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end - start > 66) digests[text.substr(start + 66, end - start - 66)] = text.substr(start, 64);
    return digests;
}

double processCpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// ---- The sheet ----------------------------------------------------------------

DuplicateCleanupRequest tapRequest() {
    const fs::path home = "/home/ana";
    const char* folders[] = {"Documents", "Downloads", "Desktop"};
    DuplicateCleanupRequest request;
    request.sets.reserve(tapSets);
    for (int i = 0; i < tapSets; ++i) {
        DuplicateCopySet set;
        set.id = std::to_string(1'000'000'000 + i);
        const int copies = 2 + i % 2;
        for (int c = 0; c < copies; ++c) {
            LargeFile::Fields fields;
            fields.path =
                home / folders[c] / ("Project " + std::to_string(i / 50)) / ("Recording " + std::to_string(i) + ".mov");
            fields.sizeBytes = 1'000'000 + i;
            fields.category = LargeFileCategory::video;
            fields.syncsWithICloud = c == 2;
            set.copies.push_back(LargeFile::make(fields, home));
        }
        set.suggestedKeeperID = set.copies.front().id;
        request.sets.push_back(std::move(set));
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication application(argc, argv);

    // ---- The re-check beside sha256sum ----
    const fs::path base = bench::makeWorkFolder(argc, argv, "duplicate-recheck");
    std::printf("building %d sets in %s\n", recheckSets, base.c_str());
    std::vector<DuplicateRecheckSet> sets;
    const double buildSeconds = bench::secondsFor([&] { sets = recheckBuildTree(base / "files"); });
    const auto paths = recheckAllPaths(sets);
    uintmax_t totalBytes = 0;
    for (const auto& path : paths) totalBytes += fs::file_size(path);
    std::printf("built %zu files, %.2f GB, in %.1f s\n", paths.size(), double(totalBytes) / 1e9, buildSeconds);

    // The warm-up: sha256sum's digests become the sets' ids.
    const auto digests = recheckSha256sum(paths);
    bool toolAgrees = digests.size() == paths.size();
    for (auto& set : sets) {
        set.id = digests.count(set.keeperPath) ? digests.at(set.keeperPath) : std::string();
        for (const auto& copy : set.copyPaths)
            toolAgrees = toolAgrees && digests.count(copy) && digests.at(copy) == set.id;
    }
    const DuplicateFileDetector detector;
    std::vector<DuplicateRecheck> checks = detector.recheck(sets);

    std::vector<double> ours, tool, oursCpu, toolCpu;
    std::size_t toolLines = 0;
    for (int round = 0; round < recheckRounds; ++round) {
        const double cpuBefore = processCpuMilliseconds();
        ours.push_back(bench::secondsFor([&] { checks = detector.recheck(sets); }));
        oursCpu.push_back(processCpuMilliseconds() - cpuBefore);
        const double childBefore = bench::finishedChildrenMilliseconds();
        tool.push_back(bench::secondsFor([&] { toolLines = recheckSha256sum(paths).size(); }));
        toolCpu.push_back(bench::finishedChildrenMilliseconds() - childBefore);
    }
    const std::size_t holding = std::count_if(checks.begin(), checks.end(),
                                              [](const DuplicateRecheck& check) { return check.everyCopyHolds(); });
    fs::remove_all(base);
    const bool recheckAgrees = toolAgrees && holding == sets.size() && toolLines == paths.size();
    std::printf("re-check   %.3f s wall, %.0f ms CPU (median of %d)\n", bench::median(ours), bench::median(oursCpu),
                recheckRounds);
    std::printf("sha256sum  %.3f s wall, %.0f ms CPU\n", bench::median(tool), bench::median(toolCpu));
    std::printf("%zu of %zu sets hold; sha256sum and the re-check agree: %s\n", holding, sets.size(),
                recheckAgrees ? "yes" : "no");
    const double ratio = bench::median(ours) / bench::median(tool);
    const double cpuRatio = bench::median(oursCpu) / bench::median(toolCpu);

    // ---- A tap on the sheet of 10,000 sets ----
    LargeFiles::DuplicateCleanupSheetModel sheet;
    const auto request = tapRequest();
    sheet.show(request);
    // What the view reads again because of the sheet's signals: the changed
    // cards' roles, and the footer, the note and the button's title.
    std::size_t readBack = 0;
    auto* cards = sheet.setList();
    QObject::connect(cards, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         for (int row = first.row(); row <= last.row(); ++row)
                             for (const int role : roles.isEmpty() ? cards->roleNames().keys() : roles)
                                 readBack += cards->data(cards->index(row), role).toList().size();
                     });
    QObject::connect(&sheet, &LargeFiles::DuplicateCleanupSheetModel::changed, [&] {
        readBack += static_cast<std::size_t>(sheet.iCloudWarning().size() + sheet.footerLine().size() +
                                             sheet.confirmTitle().size());
    });
    std::vector<double> tapTimes;
    for (int k = 0; k < taps; ++k) {
        const auto& set = request.sets[static_cast<std::size_t>(k) * 7919 % request.sets.size()];
        const auto keeper = sheet.keepers().count(set.id) ? sheet.keepers().at(set.id) : set.suggestedKeeperID;
        const auto other = std::find_if(set.copies.begin(), set.copies.end(),
                                        [&](const LargeFile& copy) { return copy.id != keeper; });
        const QString setID = QString::fromStdString(set.id), copyID = QString::fromStdString(other->id);
        const double start = bench::threadMilliseconds();
        sheet.chooseKeeper(setID, copyID);
        tapTimes.push_back(bench::threadMilliseconds() - start);
    }
    const double tap = bench::median(tapTimes);
    std::printf("tap on a sheet of %d sets: median %.3f ms, longest %.3f ms (%zu values read back)\n", tapSets, tap,
                *std::max_element(tapTimes.begin(), tapTimes.end()), readBack);

    const double load = bench::printLoad("at the end");
    std::printf("duplicate_recheck ratio_sha256sum=%.2f cpu_ratio_sha256sum=%.2f tap_ms=%.3f agree=%s load=%.2f\n",
                ratio, cpuRatio, tap, recheckAgrees ? "yes" : "no", load);
    return recheckAgrees ? 0 : 1;
}
