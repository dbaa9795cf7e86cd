/*
 * Turns the simulator tool's listing, or the property lists on disk when that run timed out, into
 * device records with a verdict, split into shut-down devices and the rest. `scan` drives the
 * work: `discoverWithoutSizes` checks access and the root, obtains the listing and drops excluded
 * folders, and the results then go to the sink in stages. Both readers build devices through
 * `record`, which upper-cases the ids so that `dedupe` can compare them as plain text. Sizes are
 * added afterwards from one batch over the device folders. Nothing is kept here between calls;
 * stopping goes through the sink or a stop token.
 */
#include "Services/Simulators/SimulatorDevices.h"

#include <algorithm>
#include <set>

#include "Platform/AppBundles.h"
#include "Platform/IsoDate.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Simulators/SimulatorDeviceList.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Platform/AsciiCase.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel::SimulatorDevices {

namespace fs = std::filesystem;

namespace {

// Property-list dates count seconds from 1 January 2001, UTC.
constexpr std::chrono::seconds referenceDateOffset{978'307'200};

std::string replacingAll(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string uppercased(std::string text) {
    for (auto& c : text) c = asciiUpper(c);
    return text;
}

std::string headline(const std::string& deviceName, const std::string& runtimeVersion) {
    return deviceName + " \u00B7 " + runtimeVersion;
}

// Tests the entry itself, so a link with a missing target still exists.
bool existsOnDisk(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

SimulatorDevice record(const std::string& udid, std::string name, std::string runtimeVersion, bool isAvailable,
                       std::optional<Date> lastBootedAt, fs::path folder, SafetyInfo safety) {
    SimulatorDevice device;
    // The tool and the folder names may spell one UDID in different case; one spelling makes them
    // the same id for `dedupe` and for size events.
    device.id = uppercased(udid);
    device.deviceName = std::move(name);
    device.runtimeVersion = std::move(runtimeVersion);
    device.isAvailable = isAvailable;
    device.lastBootedAt = lastBootedAt;
    device.folderURL = std::move(folder);
    device.safetyInfo = std::move(safety);
    return device;
}

// The sub-folders of a folder, hidden ones skipped; none when it cannot be listed.
std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with('.')) continue;
        // A separate error code, so one entry whose type cannot be read is skipped without ending
        // the whole listing.
        std::error_code typeError;
        const bool folderEntry = it->is_directory(typeError);
        if (!typeError && folderEntry) found.push_back(it->path());
    }
    // An error part-way through discards what was found so far, so callers get a full listing or
    // nothing.
    if (error) return {};
    // Directory order is unspecified; sorting makes the results repeatable, and with them which
    // duplicate `dedupe` keeps.
    std::sort(found.begin(), found.end());
    return found;
}

// Takes a date as ISO text or as seconds since 2001: 86400 becomes 2 January 2001, 00:00 UTC.
// Other types give none, which later reads as "Last use unknown".
std::optional<Date> plistDate(const nlohmann::json& value) {
    if (value.is_string()) return parseIsoDate(value.get<std::string>());
    if (value.is_number()) {
        const auto seconds = std::chrono::duration<double>(value.get<double>());
        return Date{referenceDateOffset} + std::chrono::duration_cast<Date::duration>(seconds);
    }
    return std::nullopt;
}

// Builds a device from its folder alone, with the folder name as the UDID. `shutDown` is an output
// that tells the caller which list the device belongs to; it is meaningful only when a device is
// returned.
std::optional<SimulatorDevice> deviceFromPlist(const fs::path& folder, Date now, bool& shutDown) {
    const auto udid = folder.filename().string();
    if (!isUuidString(udid)) return std::nullopt;
    const auto plist = AppBundles::readPropertyList(folder / "device.plist");
    if (!plist || !plist->is_object()) return std::nullopt;
    const auto member = [&](const char* key) -> const nlohmann::json* {
        const auto found = plist->find(key);
        return found == plist->end() ? nullptr : &*found;
    };
    bool booted = false;
    shutDown = false;
    // The state may be a number, 1 for shut down and 3 for booted, or the matching word. With any
    // other value, or none, both flags stay false, so the device is treated as busy and not
    // offered for removal.
    if (const auto* state = member("state")) {
        if (state->is_number_integer()) {
            shutDown = state->get<long long>() == 1;
            booted = state->get<long long>() == 3;
        } else if (state->is_string()) {
            shutDown = state->get<std::string>() == "Shutdown";
            booted = state->get<std::string>() == "Booted";
        }
    }
    const auto* nameValue = member("name");
    auto name = nameValue && nameValue->is_string() ? nameValue->get<std::string>() : localized("Simulator");
    const auto* runtimeValue = member("runtime");
    auto label = runtimeVersionLabel(runtimeValue && runtimeValue->is_string() ? runtimeValue->get<std::string>() : "");
    // An identifier that ends right after "SimRuntime." leaves an empty label; an empty identifier
    // already comes back as "Unknown runtime".
    if (label.empty()) label = localized("Unknown runtime");
    std::optional<Date> lastBooted;
    if (const auto* booting = member("lastBootedAt")) lastBooted = plistDate(*booting);
    // Availability follows from the location: device folders below "Devices/unavailable" are the
    // ones marked unavailable.
    const bool available = folder.string().find("/Devices/unavailable/") == std::string::npos;
    // Built before the next statement moves `name` and `label` away.
    auto safety =
        shutDown ? safetyInfo(available, lastBooted, name, label, now) : runningSafetyInfo(name, label, booted);
    return record(udid, std::move(name), std::move(label), available, lastBooted, folder, std::move(safety));
}

// Sizes all the folders in one call instead of one per device. The result is keyed by path, so
// `sizeOf` matches it back to devices.
std::unordered_map<std::string, std::int64_t> measure(const std::vector<SimulatorDevice>& devices,
                                                      std::stop_token stop) {
    std::vector<fs::path> folders;
    folders.reserve(devices.size());
    for (const auto& device : devices) folders.push_back(device.folderURL);
    return FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive, false, {}, {}, std::move(stop));
}

std::int64_t sizeOf(const std::unordered_map<std::string, std::int64_t>& sizes, const SimulatorDevice& device) {
    // The lookup uses the standardized path, not the folder as spelled in the record. A folder
    // absent from the result, for instance after a failed measurement, counts as 0.
    const auto found = sizes.find(standardizedPath(device.folderURL));
    return found == sizes.end() ? 0 : found->second;
}

}  // namespace

std::string runtimeVersionLabel(std::string_view identifier) {
    if (identifier.empty()) return localized("Unknown runtime");
    constexpr std::string_view marker = "SimRuntime.";
    const auto at = identifier.find(marker);
    if (at == std::string_view::npos) return replacingAll(std::string(identifier), '-', ' ');
    const std::string rest(identifier.substr(at + marker.size()));
    const auto dash = rest.find('-');
    // Splits the platform from the version at the first hyphen only: "iOS-17-2" has it at 3,
    // giving "iOS", a space and "17.2". Both sides must hold text; otherwise every hyphen becomes
    // a dot, so "iOS-" gives "iOS.".
    if (dash != std::string::npos && dash > 0 && dash + 1 < rest.size())
        return rest.substr(0, dash) + " " + replacingAll(rest.substr(dash + 1), '-', '.');
    return replacingAll(rest, '-', '.');
}

SafetyInfo safetyInfo(bool isAvailable, std::optional<Date> lastBootedAt, const std::string& deviceName,
                      const std::string& runtimeVersion, Date now) {
    std::string age;
    // Unavailability comes first and hides the age, even when a last boot date is known.
    if (!isAvailable) {
        age = localized("Xcode can no longer run this device. ");
    } else if (!lastBootedAt) {
        age = localized("Last use unknown. ");
    } else {
        const long months = wholeCalendarMonths(*lastBootedAt, now);
        // Also takes in a count of zero or below, so a boot date later than `now` reads as recent
        // use.
        if (months < 1)
            age = localized("Used in the last month. ");
        else if (months == 1)
            age = localized("Last used 1 month ago. ");
        else
            age = formatLocalized("Last used %lld months ago. ", {static_cast<long long>(months)});
    }
    return SafetyInfo{SafetyLevel::medium, headline(deviceName, runtimeVersion),
                      age + localized("Deletes its apps and data."), "", std::nullopt};
}

SafetyInfo runningSafetyInfo(const std::string& deviceName, const std::string& runtimeVersion, bool isBooted) {
    auto explanation =
        isBooted ? localized("Running now, so it can't be removed. Shut it down in Simulator, then scan again.")
                 : localized("Busy right now, so it can't be removed. Scan again in a moment.");
    return SafetyInfo{SafetyLevel::medium, headline(deviceName, runtimeVersion), std::move(explanation), "",
                      std::nullopt};
}

Listing listing(const std::optional<ProcessRunner::Output>& output, const fs::path& devicesRoot, Date now) {
    if (!output) return {};
    // Tested before the status, since only a time-out falls back to the property lists; a tool
    // that ran and failed gives an empty listing.
    if (output->timedOut) return loadSimulatorsFromPlistFiles(devicesRoot, now);
    if (output->status != 0) return {};
    return parseSimulatorList(output->stdout, devicesRoot, now).value_or(Listing{});
}

std::optional<Listing> parseSimulatorList(std::string_view json, const fs::path& devicesRoot, Date now) {
    const auto list = SimulatorDeviceList::parse(json);
    if (!list) return std::nullopt;
    // Both sides of the containment test below are standardized, so differing spellings of one
    // path do not make a device look foreign.
    const auto root = standardizedPath(devicesRoot);
    Listing found;
    for (const auto& [runtime, devices] : list->devicesByRuntime) {
        // Drops the whole runtime, including the entries that were readable, because its device
        // list is known to be incomplete.
        if (list->unreadableRuntimes.contains(runtime)) continue;
        const auto label = runtimeVersionLabel(runtime);
        for (const auto& device : devices) {
            // The UDID becomes the device's id and, without a data path, its folder name, so
            // anything but a UUID is skipped.
            if (!device.udid || !isUuidString(*device.udid)) continue;
            auto name = device.name.value_or(localized("Simulator"));
            // The data path points at a folder inside the device's own: ".../Devices/<udid>/data"
            // gives ".../Devices/<udid>". Without one, the folder is put together from the root
            // and the UDID.
            const fs::path folder =
                device.dataPath ? fs::path(*device.dataPath).parent_path() : devicesRoot / *device.udid;
            // A folder outside the devices root is left out whatever the tool reports, as is one
            // that is no longer on disk. This keeps every listed folder below the root.
            if (!PathContainment::isInside(standardizedPath(folder), root) || !existsOnDisk(folder)) continue;
            // Only the exact word "Shutdown" makes a device removable. "Booted", states in between
            // and a missing state, read as empty text, all land in `running`.
            if (device.state == "Shutdown") {
                // The verdict needs `name`, so it is made before `name` is moved into the record.
                auto safety = safetyInfo(device.isAvailable, device.lastBootedAt, name, label, now);
                found.shutdown.push_back(record(*device.udid, std::move(name), label, device.isAvailable,
                                                device.lastBootedAt, folder, std::move(safety)));
            } else {
                auto safety = runningSafetyInfo(name, label, device.state == "Booted");
                found.running.push_back(record(*device.udid, std::move(name), label, device.isAvailable,
                                               device.lastBootedAt, folder, std::move(safety)));
            }
        }
    }
    found.shutdown = dedupe(std::move(found.shutdown));
    found.running = dedupe(std::move(found.running));
    return found;
}

Listing loadSimulatorsFromPlistFiles(const fs::path& devicesRoot, Date now) {
    std::vector<fs::path> candidates;
    for (const auto& folder : subfolders(devicesRoot)) {
        const auto name = folder.filename().string();
        // Goes one level further down for this folder alone. Its sub-folders are added unfiltered,
        // since `deviceFromPlist` rejects names that are not UUIDs.
        if (name == "unavailable") {
            for (const auto& inner : subfolders(folder)) candidates.push_back(inner);
        } else if (isUuidString(name)) {
            candidates.push_back(folder);
        }
    }
    Listing found;
    for (const auto& folder : candidates) {
        bool shutDown = false;
        auto device = deviceFromPlist(folder, now, shutDown);
        if (!device) continue;
        (shutDown ? found.shutdown : found.running).push_back(std::move(*device));
    }
    // UUID names start with a hexadecimal digit and sort before "unavailable", so when a list
    // holds the same device from both places, the copy directly below the root is kept.
    found.shutdown = dedupe(std::move(found.shutdown));
    found.running = dedupe(std::move(found.running));
    return found;
}

std::vector<SimulatorDevice> dedupe(std::vector<SimulatorDevice> devices) {
    std::set<std::string> seen;
    // `insert` reports false for an id already seen, which marks the later copy for removal. The
    // set is captured by reference, so copies of the predicate share it.
    std::erase_if(devices, [&](const SimulatorDevice& device) { return !seen.insert(device.id).second; });
    return devices;
}

fs::path devicesRoot(const fs::path& home) {
    return home / "Library/Developer/CoreSimulator/Devices";
}

// The checks run from cheap to costly: access, then the root's existence, and only then the
// listing, which may have to wait for the tool.
Listing discoverWithoutSizes(ScanAccess access, DeviceListingOnce& deviceListing, const fs::path& home, Date now) {
    const auto root = devicesRoot(home);
    if (access != ScanAccess::full && !ProtectedLocations::readablePath(root.string(), home)) return {};
    // With the error code, a root that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    if (!fs::exists(root, error)) return {};
    auto found = listing(deviceListing.output(), root, now);
    const auto excluded = [](const SimulatorDevice& device) {
        return ExcludedPathsStore::isExcluded(device.folderURL);
    };
    // Exclusion applies to both lists, so an excluded device is not shown as running either.
    std::erase_if(found.shutdown, excluded);
    std::erase_if(found.running, excluded);
    return found;
}

// Expects the devices to have been announced already, because a size event carries just the id and
// the size.
void runSizeJobs(const std::vector<SimulatorDevice>& devices, EventStream<DeveloperScanEvent>::Sink& sink) {
    if (devices.empty()) return;
    // Blocks until the whole batch is done, so the first size event comes after the last folder
    // was measured.
    const auto sizes = measure(devices, sink.stopToken());
    for (const auto& device : devices) {
        if (sink.isCancelled()) return;
        // A failed send ends the loop; the remaining sizes are dropped.
        if (!sink.send(DeveloperScanEvents::SimulatorSizeResolved{device.id, sizeOf(sizes, device)})) return;
    }
}

std::vector<SimulatorDevice> sized(std::vector<SimulatorDevice> devices, std::stop_token stop) {
    if (devices.empty()) return devices;
    const auto sizes = measure(devices, std::move(stop));
    for (auto& device : devices) device.sizeOnDisk = sizeOf(sizes, device);
    return devices;
}

void scan(ScanAccess access, DeviceListingOnce& deviceListing, const fs::path& home, Date now,
          EventStream<DeveloperScanEvent>::Sink& sink) {
    if (sink.isCancelled()) return;
    const auto found = discoverWithoutSizes(access, deviceListing, home, now);
    // Shut-down devices are sent before any measuring, so the receiver can show them while sizes
    // are pending and knows each id when its size arrives.
    for (const auto& device : found.shutdown)
        if (sink.isCancelled() || !sink.send(DeveloperScanEvents::SimulatorFound{device})) return;
    runSizeJobs(found.shutdown, sink);
    // Running devices wait until the others are sized, and are not measured at all once the scan
    // is cancelled.
    if (found.running.empty() || sink.isCancelled()) return;
    auto running = sized(found.running, sink.stopToken());
    // Checked again after measuring, since a stopped batch may lack sizes that would appear as 0.
    // The running devices go out together in one event, sizes included.
    if (!sink.isCancelled()) sink.send(DeveloperScanEvents::RunningSimulatorsFound{std::move(running)});
}

}  // namespace vantorel::SimulatorDevices
