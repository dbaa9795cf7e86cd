// The inventory's leftover search: twelve search roots of 100,000 entries
// each, 300 apps with 5 to 10 leftovers of their own among them. The roots
// are listed once and shared, and every app is matched against the listing
// (sizes known, nothing measured), beside one
// `find <the twelve roots> -mindepth 1 -maxdepth 1` over the same tree in the
// same run.
//
//   bench_leftover_search [work-folder]
//
// Every app's matches are checked against the leftovers planted for it, and
// those of a sample of apps against asking the match rule about every entry
// of every root. Each measurement runs five times in turns after one warm-up
// pass; the median is printed. Target: matching / find <= 2.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchTiming.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::secondsFor;

constexpr int rounds = 5;
constexpr int entriesPerRoot = 100'000;
constexpr int appCount = 300;

InstalledApp benchApp(const fs::path& applications, int index) {
    InstalledApp app;
    app.name = fmt::format("Bench App {}", index);
    app.bundleID = fmt::format("com.bench.app{}", index);
    app.bundleURL = applications / (app.name + ".app");
    return app;
}

// The leftovers of one app: the first five of ten kinds, and up to five more.
std::vector<std::pair<UninstallCategory, std::string>> plantedNames(const InstalledApp& app, int index) {
    const auto& id = *app.bundleID;
    using C = UninstallCategory;
    const std::vector<std::pair<C, std::string>> all{{C::applicationSupport, id},
                                                     {C::caches, id},
                                                     {C::preferences, id + ".plist"},
                                                     {C::containers, id},
                                                     {C::groupContainers, "group." + id},
                                                     {C::savedState, id + ".savedState"},
                                                     {C::logs, app.name},
                                                     {C::launchAgents, id + ".agent.plist"},
                                                     {C::launchDaemons, id + ".daemon.plist"},
                                                     {C::caches, id + ".binarycookies"}};
    return {all.begin(), all.begin() + 5 + index % 6};
}

void touch(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (descriptor >= 0) ::close(descriptor);
}

// Plants every app's leftovers in the first root of their category, then
// fills every root to 100,000 entries with names no app owns.
std::set<std::string> buildTree(const std::vector<AppUninstallScanPolicy::LeftoverRoot>& roots,
                                const std::vector<InstalledApp>& apps) {
    std::set<std::string> planted;
    std::vector<int> counts(roots.size(), 0);
    for (std::size_t i = 0; i < apps.size(); ++i)
        for (const auto& [category, name] : plantedNames(apps[i], static_cast<int>(i))) {
            for (std::size_t r = 0; r < roots.size(); ++r) {
                if (roots[r].category != category) continue;
                fs::create_directories(roots[r].url);
                const auto path = roots[r].url / name;
                if (category == UninstallCategory::preferences || category == UninstallCategory::launchAgents ||
                    category == UninstallCategory::launchDaemons)
                    touch(path);
                else
                    fs::create_directories(path);
                planted.insert(path.string());
                ++counts[r];
                break;
            }
        }
    for (std::size_t r = 0; r < roots.size(); ++r) {
        fs::create_directories(roots[r].url);
        for (int i = counts[r]; i < entriesPerRoot; ++i)
            touch(roots[r].url / fmt::format("org.noise.vendor{}.item{}", i % 997, i));
    }
    return planted;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, home] = bench::makeMachine(argc, argv, "leftover-search-bench");
    const auto& platform = PlatformRoots::current();
    const AppFolders::Places places{home, platform.volumes, work / "handoff"};
    const auto roots = AppUninstallScanPolicy::leftoverSearchRoots(home);

    std::vector<InstalledApp> apps;
    for (int i = 0; i < appCount; ++i) apps.push_back(benchApp(platform.applications, i));
    std::printf("building %zu roots of %d entries in %s\n", roots.size(), entriesPerRoot, work.c_str());
    std::set<std::string> planted;
    const double buildSeconds = secondsFor([&] { planted = buildTree(roots, apps); });
    std::printf("built in %.1f s (%zu leftovers planted)\n", buildSeconds, planted.size());

    const AppUninstallScanner scanner(places, AppDotFolderCatalog{}, {});
    std::size_t matched = 0;
    std::set<std::string> found;
    const auto search = [&] {
        matched = 0;
        found.clear();
        const auto listings = scanner.listLeftoverRoots();
        for (const auto& app : apps) {
            const auto matches = scanner.leftoverMatches(app, listings);
            for (std::size_t m = 1; m < matches->size(); ++m) found.insert((*matches)[m].url.string());
            matched += matches->size() - 1;
        }
    };
    std::string find = "find";
    for (const auto& root : roots) find += " '" + root.url.string() + "'";
    find += " -mindepth 1 -maxdepth 1";
    const auto findOnce = [&] { ProcessRunner::run("/bin/sh", {"-c", find + " > /dev/null"}, 600); };

    ::sync();
    search();
    const auto listed = ProcessRunner::run("/bin/sh", {"-c", find + " | wc -l"}, 600);
    std::vector<double> searchTimes, findTimes;
    for (int round = 0; round < rounds; ++round) {
        searchTimes.push_back(secondsFor(search));
        findTimes.push_back(secondsFor(findOnce));
    }

    // The same matches as the match rule asked about every entry, for a
    // sample of apps (every entry times every app would take minutes).
    const auto listings = scanner.listLeftoverRoots();
    bool agrees = found == planted && matched == planted.size();
    for (std::size_t i = 0; i < apps.size(); i += 30) {
        std::set<std::string> expected;
        for (const auto& root : roots) {
            const auto& listing = *listings.entriesByRoot.at(root.url.string());
            for (std::size_t e = 0; e < listing.size(); ++e)
                if (AppUninstallScanPolicy::matchReason(std::string(listing.name(e)), root.category, apps[i], {}))
                    expected.insert(listing.entry(e).string());
        }
        std::set<std::string> got;
        const auto matches = scanner.leftoverMatches(apps[i], listings);
        for (std::size_t m = 1; m < matches->size(); ++m) got.insert((*matches)[m].url.string());
        agrees = agrees && got == expected;
    }

    const double searchSeconds = median(searchTimes);
    const double findSeconds = median(findTimes);
    std::printf("matches %s the per-entry rule and the planted leftovers\n", agrees ? "equal" : "DIFFER FROM");
    std::printf("shared listing + matching of %d apps: %.4f s  (%zu matches)\n", appCount, searchSeconds, matched);
    std::printf("find <12 roots> -mindepth 1 -maxdepth 1: %.4f s  (%s entries)\n", findSeconds,
                listed ? fmt::format("{}", std::stoll(listed->stdout)).c_str() : "?");
    std::printf("ratio matching / find: %.2f (target <= 2.0)\n", searchSeconds / findSeconds);
    std::error_code error;
    fs::remove_all(work, error);
    return agrees ? 0 : 1;
}
