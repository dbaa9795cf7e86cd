#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// The device list that `simctl list devices -j` prints, keyed by runtime.
struct SimulatorDeviceList {
    struct Device {
        std::optional<std::string> udid;
        std::optional<std::string> name;
        std::string state;
        bool isAvailable = true;
        std::optional<Date> lastBootedAt;
        std::optional<std::string> dataPath;

        bool operator==(const Device&) const = default;
    };

    // The readable device entries of each runtime.
    std::map<std::string, std::vector<Device>> devicesByRuntime;
    // Every entry of each runtime, readable or not.
    std::map<std::string, int> countsByRuntime;
    // Runtimes whose devices could not be read: the value was no array, or
    // one of its entries was not an object.
    std::set<std::string> unreadableRuntimes;

    // None when the text is not a device list.
    static std::optional<SimulatorDeviceList> parse(std::string_view json);

    // Whether any device of any runtime has that UDID, ignoring case.
    bool contains(std::string_view udid) const;

    bool operator==(const SimulatorDeviceList&) const = default;
};

}  // namespace vantorel
