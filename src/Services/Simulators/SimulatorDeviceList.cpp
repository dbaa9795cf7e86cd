/*
 * Reads the JSON text of the device listing into per-runtime maps. It is lenient about single
 * fields, which fall back to empty or default values, but records each runtime whose value is not
 * an array of objects, so callers can tell an empty runtime from an unreadable one. Nothing is
 * checked for meaning here: UDIDs and paths are passed on as text.
 */
#include "Services/Simulators/SimulatorDeviceList.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "Platform/IsoDate.h"
#include "Platform/AsciiCase.h"

namespace vantorel {
namespace {

// A missing key, a null and a value of another type all give none, so `get` is not reached with a
// type it would throw on.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

SimulatorDeviceList::Device readDevice(const nlohmann::json& object) {
    SimulatorDeviceList::Device device;
    device.udid = stringMember(object, "udid");
    device.name = stringMember(object, "name");
    device.state = stringMember(object, "state").value_or("");
    const auto available = object.find("isAvailable");
    // Available unless the tool says `false` outright; a missing or non-boolean value counts as
    // available.
    device.isAvailable = available == object.end() || !available->is_boolean() || available->get<bool>();
    if (const auto booted = stringMember(object, "lastBootedAt")) device.lastBootedAt = parseIsoDate(*booted);
    device.dataPath = stringMember(object, "dataPath");
    return device;
}

}  // namespace

std::optional<SimulatorDeviceList> SimulatorDeviceList::parse(std::string_view json) {
    // With exceptions switched off, malformed text gives a discarded value, which the next line
    // turns into none.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    const auto devices = root.find("devices");
    if (devices == root.end() || !devices->is_object()) return std::nullopt;

    SimulatorDeviceList list;
    for (const auto& [runtime, value] : devices->items()) {
        std::vector<Device> readable;
        int count = 0;
        bool unreadable = !value.is_array();
        if (value.is_array()) {
            for (const auto& entry : value) {
                ++count;
                if (entry.is_object()) {
                    readable.push_back(readDevice(entry));
                } else {
                    unreadable = true;
                }
            }
        }
        // All three containers are filled from the same pass. An array of two objects and one
        // number gives a count of 3, two readable devices and an entry in `unreadableRuntimes`; a
        // value that is no array gives a count of 0 and the same mark.
        list.countsByRuntime[runtime] = count;
        if (unreadable) list.unreadableRuntimes.insert(runtime);
        list.devicesByRuntime[runtime] = std::move(readable);
    }
    return list;
}

bool SimulatorDeviceList::contains(std::string_view udid) const {
    for (const auto& [runtime, devices] : devicesByRuntime) {
        for (const auto& device : devices)
            if (device.udid && equalIgnoringCase(*device.udid, udid)) return true;
    }
    return false;
}

}  // namespace vantorel
