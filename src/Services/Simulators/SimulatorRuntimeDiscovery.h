#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Platform/Clock.h"
#include "Services/Simulators/DeviceListingOnce.h"
#include "Services/Simulators/Simctl.h"
#include "Utilities/EventStream.h"
#include "Utilities/ProcessRunner.h"

// Which installed simulator runtimes the developer scan offers: the
// deletable ones the simulator tool lists, less those a system download
// holds and those the user excluded.
namespace vantorel::SimulatorRuntimeDiscovery {

struct Tools {
    // Runs simctl with the arguments and a time-out; none: Simctl::run.
    std::function<std::optional<ProcessRunner::Output>(const std::vector<std::string>&, double)> run;
    // How simctl starts; none: Simctl::launcher.
    std::function<std::optional<Simctl::Launcher>()> launcher;
    // The MobileAsset folder of runtime downloads; empty: the machine's.
    std::filesystem::path assetsRoot;
    double timeout = 30;
};

// Runs the tool's runtime listings one after another (sharing the scan's
// device listing) and answers the runtimes to offer, sorted by platform and
// newest version first. Without a CoreSimulator folder nothing runs.
std::vector<SimulatorRuntime> discover(Date now, bool coreSimulatorPresent, DeviceListingOnce& deviceListing,
                                       const Tools& tools = {});

// The runtime child of the developer-tool stream: one event per runtime.
void scan(DeviceListingOnce& deviceListing, const std::filesystem::path& home, Date now,
          EventStream<DeveloperScanEvent>::Sink& sink, const Tools& tools = {});

}  // namespace vantorel::SimulatorRuntimeDiscovery
