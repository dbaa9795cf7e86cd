#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Models/SafetyInfo.h"
#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Services/Simulators/DeviceListingOnce.h"
#include "Utilities/EventStream.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel {

// The simulator devices of a developer scan: listed once by the simulator
// tool (or, when it times out, read from each device's property list), the
// shut-down ones offered and sized, the running or busy ones only shown.
namespace SimulatorDevices {

struct Listing {
    std::vector<SimulatorDevice> shutdown;
    std::vector<SimulatorDevice> running;  // booted or in any other state

    bool operator==(const Listing&) const = default;
};

// The readable label of a runtime identifier: "...SimRuntime.iOS-17-2" gives
// "iOS 17.2"; an identifier without "SimRuntime." has its hyphens turned into
// spaces; the empty text gives "Unknown runtime".
std::string runtimeVersionLabel(std::string_view identifier);

// The verdict of a shut-down device, from how long ago it was last booted.
SafetyInfo safetyInfo(bool isAvailable, std::optional<Date> lastBootedAt, const std::string& deviceName,
                      const std::string& runtimeVersion, Date now);
// The verdict of a device that is running (booted) or busy.
SafetyInfo runningSafetyInfo(const std::string& deviceName, const std::string& runtimeVersion, bool isBooted);

// The devices of one device-listing run below `devicesRoot`: none without an
// output or for a failed run; read from the property lists when it timed out.
Listing listing(const std::optional<ProcessRunner::Output>& output, const std::filesystem::path& devicesRoot, Date now);
// The devices of the tool's listing text; none when it is no device list.
std::optional<Listing> parseSimulatorList(std::string_view json, const std::filesystem::path& devicesRoot, Date now);
// The devices whose "device.plist" can be read, the ones in the
// "unavailable" folder marked unavailable.
Listing loadSimulatorsFromPlistFiles(const std::filesystem::path& devicesRoot, Date now);
// The first device of each id, in order.
std::vector<SimulatorDevice> dedupe(std::vector<SimulatorDevice> devices);

// "Library/Developer/CoreSimulator/Devices" of the home folder.
std::filesystem::path devicesRoot(const std::filesystem::path& home);

// The devices of this scan without sizes. No tool runs when the devices
// root is missing or, under limited access, unreadable. Devices in folders
// the user excluded are left out.
Listing discoverWithoutSizes(ScanAccess access, DeviceListingOnce& deviceListing, const std::filesystem::path& home,
                             Date now);

// Measures the devices' folders in one batch and sends one size event per
// device, 0 for a folder that could not be measured.
void runSizeJobs(const std::vector<SimulatorDevice>& devices, EventStream<DeveloperScanEvent>::Sink& sink);
// Copies of the devices with their measured sizes.
std::vector<SimulatorDevice> sized(std::vector<SimulatorDevice> devices, std::stop_token stop = {});

// The simulator child of the developer-tool stream: the shut-down devices,
// then their sizes, then the running ones with theirs.
void scan(ScanAccess access, DeviceListingOnce& deviceListing, const std::filesystem::path& home, Date now,
          EventStream<DeveloperScanEvent>::Sink& sink);

}  // namespace SimulatorDevices
}  // namespace vantorel
