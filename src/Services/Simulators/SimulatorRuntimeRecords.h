#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Models/SafetyInfo.h"
#include "Platform/Clock.h"

// The simulator runtimes as the simulator tool lists them, and the one
// sentence that tells how each is used. Pure readers of the tool's JSON.
namespace vantorel::SimulatorRuntimes {

// The few device types a narrow runtime alone can run.
struct OnlyDevices {
    std::vector<std::string> names;
    bool operator==(const OnlyDevices&) const = default;
};
// The one runtime of its platform that runs most device types.
struct OnlyGeneralRuntime {
    bool operator==(const OnlyGeneralRuntime&) const = default;
};
using DeviceReach = std::variant<OnlyDevices, OnlyGeneralRuntime>;

// What the verdict of one runtime is made from.
struct Usage {
    std::string platformName;
    std::string version;
    std::string state;
    std::int64_t sizeBytes = 0;
    std::optional<Date> lastUsedAt;
    std::optional<int> deviceCount;      // none: the device list could not be read
    std::optional<bool> isXcodeDefault;  // none: Xcode's choice could not be read
};

// The deletable runtimes of `simctl runtime list -j` that no system download
// holds, sorted by platform, newest version first. An entry missing a
// required key is left out; text that is no JSON object gives none.
std::vector<SimulatorRuntime> parseRuntimeList(std::string_view json,
                                               const std::optional<std::map<std::string, int>>& deviceCounts,
                                               const std::optional<std::set<std::string>>& xcodeRuntimeBuilds,
                                               const std::optional<std::set<std::string>>& downloadBuilds,
                                               const std::map<std::string, DeviceReach>& deviceReachByBuild, Date now);

// The builds Xcode would pick for new simulators (`simctl runtime match list
// -j`); none when the text names none.
std::optional<std::set<std::string>> xcodeRuntimeBuilds(std::string_view json);

// Which builds are narrow, or the only general runtime of their platform
// (`simctl list runtimes -j`); empty when the text cannot be read.
std::map<std::string, DeviceReach> deviceReachByBuild(std::string_view json);

// Every runtime identifier's number of device entries (`simctl list devices
// -j`); none when that is no device list.
std::optional<std::map<std::string, int>> deviceCounts(std::string_view json);

// "iOS", "watchOS", "tvOS", "visionOS", or the word the identifier starts
// its last component with.
std::string platformName(std::string_view runtimeIdentifier, const std::optional<std::string>& platformIdentifier);

// The verdict: whether Xcode still uses the runtime, which simulators do and
// when it was last used, with the reach sentence in front when there is one.
SafetyInfo safetyInfo(const Usage& usage, const std::optional<DeviceReach>& reach, Date now);

// The items joined as a list of the user's language ("A, B, and C").
std::string joinedAsList(const std::vector<std::string>& items);

}  // namespace vantorel::SimulatorRuntimes
