// Installed-app discovery over 500 bundles (half with binary, half with XML
// property lists; some in vendor folders; some on a drive whose
// applications folder also holds 20,000 plain folders), beside `find`
// pruning at every ".app" over the same roots, on the same tree in the same
// run.
//
//   bench_app_discovery [work-folder]
//
// First the bundle walk over every application root beside
// `find <roots> -name '*.app' -prune`: the ratio of the two is the figure to
// watch (target <= 1.2). Then the whole installed-app stream (identifiers,
// names, running state, casks, last use, volume) beside the same `find`
// (target <= 3). Each measurement runs five times in turns after one
// warm-up pass; the median is printed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <plist/plist.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int rounds = 5;
constexpr int plainFolders = 20'000;

void writeInfoPlist(const fs::path& bundle, const std::string& name, int index) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(fmt::format("com.bench.app{}", index).c_str()));
    plist_dict_set_item(root, "CFBundleName", plist_new_string(name.c_str()));
    plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(name.c_str()));
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("1.0"));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (index % 2 == 0)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/Info.plist", std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

// A bundle with what a real one holds and the walk must never open.
void writeBundle(const fs::path& folder, int index) {
    const std::string name = fmt::format("App {:03}", index);
    const auto bundle = folder / (name + ".app");
    writeInfoPlist(bundle, name, index);
    std::ofstream(bundle / "Contents/MacOS" / name) << "#!/bin/sh\n";
    fs::create_directories(bundle / "Contents/Resources/en.lproj");
    fs::create_directories(bundle / "Contents/Frameworks/Kit.framework/Versions/A");
    for (int file = 0; file < 5; ++file) std::ofstream(bundle / fmt::format("Contents/Resources/r{}.png", file)) << "x";
}

// 250 apps in "/Applications" (50 of them in ten vendor folders), 100 in
// the home folder's, 150 on a drive among 20,000 plain folders.
void buildTree(const fs::path& applications, const fs::path& userApplications, const fs::path& driveApplications) {
    int index = 0;
    for (; index < 200; ++index) writeBundle(applications, index);
    for (; index < 250; ++index) writeBundle(applications / fmt::format("Vendor {}", index % 10), index);
    for (; index < 350; ++index) writeBundle(userApplications, index);
    for (int folder = 0; folder < plainFolders; ++folder)
        fs::create_directories(driveApplications / fmt::format("group-{:03}/folder-{:03}", folder / 100, folder % 100));
    for (; index < 500; ++index)
        writeBundle(driveApplications / fmt::format("group-{:03}/folder-{:03}", index % 200, index % 100), index);
}

std::size_t walk(const AppFolders::Places& places) {
    std::size_t count = 0;
    for (const auto& root : AppFolders::roots(places))
        count += AppFolders::appBundleURLs(root, places.home).value_or(std::vector<fs::path>{}).size();
    return count;
}

std::size_t discovery(const AppUninstallScanner& scanner) {
    auto stream = scanner.installedAppsStream();
    std::size_t count = 0;
    while (stream.next()) ++count;
    return count;
}

std::size_t lines(const std::optional<ProcessRunner::Output>& output) {
    return output ? static_cast<std::size_t>(std::count(output->stdout.begin(), output->stdout.end(), '\n')) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "app-discovery-bench");
    const auto& roots = PlatformRoots::current();
    const AppFolders::Places places{home, roots.volumes, work / "handoff"};
    const auto driveApplications = roots.volumes / "Drive/Applications";

    std::printf("building 500 bundles and %d plain folders in %s\n", plainFolders, work.c_str());
    const double buildSeconds =
        secondsFor([&] { buildTree(roots.applications, home / "Applications", driveApplications); });
    std::printf("built in %.1f s\n", buildSeconds);

    std::string find = "find";
    for (const auto& root : AppFolders::roots(places)) find += " '" + root.string() + "'";
    find += " -name '*.app' -prune";
    const AppUninstallScanner scanner(places, AppDotFolderCatalog{}, {work / "opt/homebrew"});

    ::sync();
    std::size_t walked = walk(places), discovered = discovery(scanner);
    std::optional<ProcessRunner::Output> findOutput = ProcessRunner::run("/bin/sh", {"-c", find}, 600);
    std::vector<double> walkTimes, discoveryTimes, findTimes;
    for (int round = 0; round < rounds; ++round) {
        walkTimes.push_back(secondsFor([&] { walked = walk(places); }));
        findTimes.push_back(secondsFor([&] { findOutput = ProcessRunner::run("/bin/sh", {"-c", find}, 600); }));
        discoveryTimes.push_back(secondsFor([&] { discovered = discovery(scanner); }));
    }
    const double walkSeconds = median(walkTimes);
    const double discoverySeconds = median(discoveryTimes);
    const double findSeconds = median(findTimes);
    std::printf("bundle walk over every root:      %.4f s  (%zu bundles)\n", walkSeconds, walked);
    std::printf("whole installed-app stream:       %.4f s  (%zu apps)\n", discoverySeconds, discovered);
    std::printf("find <roots> -name '*.app' -prune: %.4f s  (%zu bundles)\n", findSeconds, lines(findOutput));
    std::printf("ratio discovery / find: %.2f (target <= 3.0)\n", discoverySeconds / findSeconds);
    std::printf("ratio walk / find: %.2f (target <= 1.2)\n", walkSeconds / findSeconds);
    std::error_code error;
    fs::remove_all(work, error);
    const double load = bench::printLoad("at the end");
    std::printf("app_discovery ratio_find=%.2f ratio_stream_find=%.2f bundles=%zu load=%.2f\n",
                walkSeconds / findSeconds, discoverySeconds / findSeconds, walked, load);
    return 0;
}
