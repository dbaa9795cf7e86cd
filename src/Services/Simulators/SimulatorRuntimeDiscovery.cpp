/*
 * Collects what several simctl listings and the system's download folder say about the installed
 * runtimes and turns it into the list that the scan offers. Only the runtime list is essential;
 * without it the result is empty. The other sources are optional, and a failed one is passed on as
 * unknown so that the parser can word its explanation accordingly. The scan then sends the
 * finished list one runtime at a time and stops when the sink is cancelled or refuses an event.
 */
#include "Services/Simulators/SimulatorRuntimeDiscovery.h"

#include <algorithm>

#include "Services/Simulators/ExcludedSimulatorRuntimesStore.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Simulators/SimulatorRuntimeRecords.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::SimulatorRuntimeDiscovery {

namespace {

using Output = ProcessRunner::Output;

bool succeeded(const std::optional<Output>& output) {
    return output && !output->timedOut && output->status == 0;
}

}  // namespace

std::vector<SimulatorRuntime> discover(Date now, bool coreSimulatorPresent, DeviceListingOnce& deviceListing,
                                       const Tools& tools) {
    if (!coreSimulatorPresent) return {};
    const auto run = [&](std::vector<std::string> arguments) {
        return tools.run ? tools.run(arguments, tools.timeout) : Simctl::run(arguments, tools.timeout);
    };
    const auto listed = run({"runtime", "list", "-j"});
    if (!succeeded(listed)) return {};

    // None means that the devices could not be counted, which the parser keeps apart from a count
    // of zero.
    std::optional<std::map<std::string, int>> counts;
    if (const auto devices = deviceListing.output(); succeeded(devices))
        counts = SimulatorRuntimes::deviceCounts(devices->stdout);

    std::optional<std::set<std::string>> xcodeBuilds;
    if (const auto matches = run({"runtime", "match", "list", "-j"}); succeeded(matches))
        xcodeBuilds = SimulatorRuntimes::xcodeRuntimeBuilds(matches->stdout);
    // Without xcrun there is no Xcode whose choice could be asked: none of
    // the runtimes is its choice.
    if (!xcodeBuilds && (tools.launcher ? tools.launcher() : Simctl::launcher()) == Simctl::Launcher::direct)
        xcodeBuilds = std::set<std::string>{};

    // An empty map is enough on failure: the explanations then just lack the sentence about which
    // devices a runtime can run.
    std::map<std::string, SimulatorRuntimes::DeviceReach> reach;
    if (const auto runtimes = run({"list", "runtimes", "-j"}); succeeded(runtimes))
        reach = SimulatorRuntimes::deviceReachByBuild(runtimes->stdout);

    std::optional<std::set<std::string>> downloadBuilds;
    const auto assetsRoot = tools.assetsRoot.empty() ? SimulatorRuntimes::mobileAssetRoot() : tools.assetsRoot;
    if (const auto downloads = SimulatorRuntimes::downloads(assetsRoot)) {
        // The set is created even when there are no downloads, because an absent set would make
        // the parser drop every older image as possibly held.
        downloadBuilds.emplace();
        for (const auto& download : *downloads) downloadBuilds->insert(download.build);
    }

    auto found = SimulatorRuntimes::parseRuntimeList(listed->stdout, counts, xcodeBuilds, downloadBuilds, reach, now);
    // A runtime can be excluded as a runtime or through its path, so both stores are asked after
    // the safety level.
    std::erase_if(found, [&](const SimulatorRuntime& runtime) {
        if (!canSurfaceInScanResults(runtime.safetyInfo.level)) return true;
        if (ExcludedSimulatorRuntimesStore::isExcluded(runtime, now)) return true;
        return ExcludedPathsStore::isExcluded(runtime.locationURL);
    });
    return found;
}

void scan(DeviceListingOnce& deviceListing, const std::filesystem::path& home, Date now,
          EventStream<DeveloperScanEvent>::Sink& sink, const Tools& tools) {
    if (sink.isCancelled()) return;
    const bool present = Simctl::coreSimulatorPresent(home, Simctl::systemSimulatorFolders());
    // The listings run to their end before the first event, so cancellation takes effect between
    // events and not between tool runs.
    for (auto& runtime : discover(now, present, deviceListing, tools))
        if (sink.isCancelled() || !sink.send(DeveloperScanEvents::SimulatorRuntimeFound{std::move(runtime)})) return;
}

}  // namespace vantorel::SimulatorRuntimeDiscovery
