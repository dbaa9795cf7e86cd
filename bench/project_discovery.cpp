// Project discovery over 2,000 projects under ~/Developer, each with a
// node_modules, target or build folder of 10 files beside a src folder of 5,
// beside `find` pruning the same names, on the same tree in the same run.
//
//   bench_project_discovery [work-folder]
//
// First the walk with artefact collection alone (no activity test, no
// sizing) beside `find -maxdepth 4` with the artefact names and hidden
// folders pruned: the ratio of the two is the figure to watch. Then the
// whole projects stream (activity and sizing too) beside `find | xargs -0
// du -sk` over the artefact folders, as a figure only. Each measurement runs
// three times in turns after one warm-up pass; the median is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/Developer/DevScanner.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int teams = 20;
constexpr int projectsPerTeam = 100;
constexpr int rounds = 3;

void writeFiles(const fs::path& folder, int count, const std::string& stem) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder / fmt::format("{}{}", stem, i)) << std::string(512, 'x');
}

// A third each of Node, Rust and CMake projects, all last touched long ago
// so that none counts as recent work.
void buildProjects(const fs::path& developer) {
    struct Kind {
        const char* marker;
        const char* artifact;
    };
    const Kind kinds[] = {{"package.json", "node_modules"}, {"Cargo.toml", "target"}, {"CMakeLists.txt", "build"}};
    for (int team = 0; team < teams; ++team)
        for (int project = 0; project < projectsPerTeam; ++project) {
            const auto root = developer / fmt::format("team-{:02}/project-{:03}", team, project);
            const auto& kind = kinds[(team * projectsPerTeam + project) % 3];
            writeFiles(root / "src", 5, "main");
            writeFiles(root / kind.artifact, 10, "part");
            std::ofstream(root / kind.marker) << "{}";
        }
    const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
    for (const auto& entry : fs::recursive_directory_iterator(developer)) fs::last_write_time(entry.path(), old);
}

// As the projects stream does it: the user folders read once for the
// discovery, then each project's artefacts collected, looked up in the
// listing the walk read of it.
std::size_t discoveryWithCollection(const fs::path& home, const fs::path& developer) {
    const auto found = DevScanner::findProjectRoots({developer}, home, ScanAccess::full, 4);
    const DevScanner::NonProjectFolders userFolders(home);
    std::size_t groups = 0;
    for (const auto& candidate : found.roots)
        if (!DevScanner::collectArtifacts(candidate, ScanAccess::full, &userFolders).empty()) ++groups;
    return groups;
}

std::size_t wholeStream(const std::shared_ptr<DevScanner>& scanner) {
    auto stream = scanner->discoverProjectsStream(ScanAccess::full);
    std::size_t groups = 0;
    while (auto event = stream.next())
        if (std::holds_alternative<DeveloperScanEvents::ProjectGroupFound>(*event)) ++groups;
    return groups;
}

std::optional<ProcessRunner::Output> shell(const std::string& command) {
    return ProcessRunner::run("/bin/sh", {"-c", command}, 600);
}

std::size_t lines(const std::optional<ProcessRunner::Output>& output) {
    return output ? static_cast<std::size_t>(std::count(output->stdout.begin(), output->stdout.end(), '\n')) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "project-discovery-bench");
    const auto developer = home / "Developer";

    std::printf("building %d projects in %s\n", teams * projectsPerTeam, developer.c_str());
    const double buildSeconds = secondsFor([&] { buildProjects(developer); });
    std::printf("built in %.1f s\n", buildSeconds);

    const auto quoted = "'" + developer.string() + "'";
    const auto find = "find " + quoted +
                      " -maxdepth 4 \\( -name node_modules -o -name target -o -name build -o -name '.*' \\) -prune -o "
                      "-print";
    const auto findDu = "find " + quoted +
                        " -maxdepth 4 \\( -name node_modules -o -name target -o -name build \\) -prune -print0 | "
                        "xargs -0 du -sk";

    DevScanner::Dependencies dependencies;
    dependencies.defaults = std::make_shared<InMemoryUserDefaults>();
    const auto scanner = DevScanner::make(dependencies);

    ::sync();
    std::size_t groups = discoveryWithCollection(home, developer);
    std::size_t streamed = wholeStream(scanner);
    std::optional<ProcessRunner::Output> findOutput, duOutput;
    std::vector<double> discoveryTimes, findTimes, streamTimes, duTimes;
    std::vector<double> walkTimes;
    for (int round = 0; round < rounds; ++round) {
        walkTimes.push_back(secondsFor([&] { DevScanner::findProjectRoots({developer}, home, ScanAccess::full, 4); }));
        discoveryTimes.push_back(secondsFor([&] { groups = discoveryWithCollection(home, developer); }));
        findTimes.push_back(secondsFor([&] { findOutput = shell(find); }));
        streamTimes.push_back(secondsFor([&] { streamed = wholeStream(scanner); }));
        duTimes.push_back(secondsFor([&] { duOutput = shell(findDu); }));
    }
    const double discovery = median(discoveryTimes);
    const double findSeconds = median(findTimes);
    std::printf("walk with artefact collection:        %.3f s  (%zu groups found)\n", discovery, groups);
    std::printf("walk alone:                           %.3f s\n", median(walkTimes));
    std::printf("find -maxdepth 4 with pruning:        %.3f s  (%zu paths)\n", findSeconds, lines(findOutput));
    std::printf("whole projects stream (activity, sizes): %.3f s  (%zu groups)\n", median(streamTimes), streamed);
    std::printf("find | xargs -0 du -sk:               %.3f s  (%zu folders)\n", median(duTimes), lines(duOutput));
    std::printf("ratio discovery / find: %.2f (target <= 0.8)\n", discovery / findSeconds);

    std::error_code error;
    fs::remove_all(work, error);
    const double load = bench::printLoad("at the end");
    std::printf("project_discovery ratio_find=%.2f groups=%zu load=%.2f\n", discovery / findSeconds, groups, load);
    return 0;
}
