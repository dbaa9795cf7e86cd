// The application-folders index over 5,000 bundles under three roots,
// beside `find` pruning at every ".app" over the same roots, on the same
// tree in the same run.
//
//   bench_app_index [work-folder]
//
// The first build reads every bundle's property list; a rebuild reuses
// every record whose bundle folder kept its file number, which is what the
// watcher does after each change. The ratio of the rebuild to `find` is the
// figure to watch (target <= 1.5). Each measurement runs five times in turns
// after one warm-up pass; the median is printed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppFolders.h"
#include "Services/RemovedApps/ApplicationsFolderIndex.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int rounds = 5;
constexpr int bundles = 5'000;

void writeBundle(const fs::path& folder, int index) {
    const std::string name = fmt::format("App {:04}", index);
    const auto bundle = folder / (name + ".app");
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    std::ofstream(bundle / "Contents/Info.plist") << fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>com.bench.app{}</string>"
        "<key>CFBundleName</key><string>{}</string></dict></plist>\n",
        index, name);
    std::ofstream(bundle / "Contents/MacOS" / name) << "#!/bin/sh\n";
    std::ofstream(bundle / "Contents/Resources/icon.icns") << "x";
}

// 3,000 in "/Applications" (1,000 of them in 50 vendor folders), 1,000 in
// the home folder's, 1,000 in a folder the user added.
void buildTree(const fs::path& applications, const fs::path& userApplications, const fs::path& added) {
    int index = 0;
    for (; index < 2'000; ++index) writeBundle(applications, index);
    for (; index < 3'000; ++index) writeBundle(applications / fmt::format("Vendor {:02}", index % 50), index);
    for (; index < 4'000; ++index) writeBundle(userApplications, index);
    for (; index < bundles; ++index) writeBundle(added / fmt::format("group-{:02}", index % 20), index);
}

std::size_t lines(const std::optional<ProcessRunner::Output>& output) {
    return output ? static_cast<std::size_t>(std::count(output->stdout.begin(), output->stdout.end(), '\n')) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "app-index-bench");
    const auto& platform = PlatformRoots::current();
    const std::vector<fs::path> roots{platform.applications, home / "Applications", home / "Added Apps"};

    std::printf("building %d bundles in %s\n", bundles, work.c_str());
    const double buildSeconds = secondsFor([&] { buildTree(roots[0], roots[1], roots[2]); });
    std::printf("built in %.1f s\n", buildSeconds);

    std::string find = "find";
    for (const auto& root : roots) find += " '" + root.string() + "'";
    find += " -name '*.app' -prune";

    ::sync();
    auto first = ApplicationsFolderIndex::build(roots, {}, home);
    auto rebuilt = ApplicationsFolderIndex::build(roots, first, home);
    auto findOutput = ProcessRunner::run("/bin/sh", {"-c", find}, 600);
    std::vector<double> firstTimes, rebuildTimes, findTimes;
    for (int round = 0; round < rounds; ++round) {
        firstTimes.push_back(secondsFor([&] { first = ApplicationsFolderIndex::build(roots, {}, home); }));
        rebuildTimes.push_back(secondsFor([&] { rebuilt = ApplicationsFolderIndex::build(roots, first, home); }));
        findTimes.push_back(secondsFor([&] { findOutput = ProcessRunner::run("/bin/sh", {"-c", find}, 600); }));
    }
    const double firstSeconds = median(firstTimes);
    const double rebuildSeconds = median(rebuildTimes);
    const double findSeconds = median(findTimes);
    std::printf("first build (every plist read):     %.4f s  (%zu bundles)\n", firstSeconds, first.apps.size());
    std::printf("rebuild reusing the first:          %.4f s  (%zu bundles)\n", rebuildSeconds, rebuilt.apps.size());
    std::printf("find <roots> -name '*.app' -prune:  %.4f s  (%zu bundles)\n", findSeconds, lines(findOutput));
    std::printf("ratio rebuild / find: %.2f (target <= 1.5)\n", rebuildSeconds / findSeconds);
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
