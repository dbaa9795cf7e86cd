/*
 * Parses simctl's JSON listings into runtime records and writes the explanation shown with each.
 * The smaller parsers supply device counts, the builds Xcode has chosen and each build's device
 * reach; the runtime list parser joins these to its entries, by runtime identifier for the counts
 * and by build for the rest. Unknown facts travel as empty optionals, so that the text can say
 * something could not be checked instead of claiming that nothing uses the runtime. Malformed JSON
 * does not throw: it gives an empty or absent result.
 */
#include "Services/Simulators/SimulatorRuntimeRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Platform/IsoDate.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Simulators/SimulatorDeviceList.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::SimulatorRuntimes {

namespace {

using Json = nlohmann::json;

// A missing member and one of another type both give none, while an empty string is returned as it
// is.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A listed size: a number that fits 64 bits, else 0.
std::int64_t sizeMember(const Json& object) {
    const auto found = object.find("sizeBytes");
    if (found == object.end()) return 0;
    // This test must come before the integer one, which is also true for unsigned values; a size
    // above the signed maximum would otherwise be converted to a wrong number instead of 0.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2^63 itself does not fit; every double below it does.
        if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return 0;
        // The range test above has to come first, because converting an out-of-range double is
        // undefined. A fraction is cut off, so 1024.9 becomes 1024.
        return static_cast<std::int64_t>(value);
    }
    return 0;
}

// The first matching fact wins, from the strongest to the weakest: an unusual state, Xcode's own
// choice, the number of simulators, then the last use. Each optional is tested for being unknown
// before it is read, so this order also guards the dereferences below.
std::string opening(const Usage& usage, Date now) {
    if (usage.state == "Unusable") return localized("Xcode can no longer use this runtime. ");
    if (!usage.state.empty() && usage.state != "Ready")
        return formatLocalized("Xcode lists it as %@. ", {lowercased(usage.state)});
    if (!usage.isXcodeDefault) return localized("Could not check whether Xcode uses it for new simulators. ");
    if (*usage.isXcodeDefault) return localized("Xcode creates new simulators on this runtime. ");
    if (!usage.deviceCount) return localized("Could not check which simulators use it. ");
    if (*usage.deviceCount == 1) return localized("1 simulator uses it. ");
    if (*usage.deviceCount >= 2)
        return formatLocalized("%lld simulators use it. ", {static_cast<long long>(*usage.deviceCount)});
    // From here on the device count is known and below one, so only the last use is left to tell.
    if (!usage.lastUsedAt) return localized("No simulator uses it. Last use unknown. ");
    if (*usage.lastUsedAt >= calendarDaysBefore(now, 30))
        return localized("No simulator uses it, but it was used in the last month. ");
    const long months = wholeCalendarMonths(*usage.lastUsedAt, now);
    // A use more than 30 days ago can still be less than a whole calendar month ago, for instance
    // within a month of 31 days, so zero months needs its own wording.
    if (months <= 0) return localized("No simulator uses it. Last used over a month ago. ");
    if (months == 1) return localized("No simulator uses it. Last used 1 month ago. ");
    return formatLocalized("No simulator uses it. Last used %lld months ago. ", {static_cast<long long>(months)});
}

// The level is the same for every usage; only the text varies, and it ends with the size that
// would have to be downloaded again.
SafetyInfo usageSafetyInfo(const Usage& usage, Date now) {
    return SafetyInfo{
        SafetyLevel::medium,
        formatLocalized("%@ %@ Runtime", {usage.platformName, usage.version}),
        opening(usage, now) +
            formatLocalized("Xcode downloads it again (%@) if a simulator needs it.", {formatBytes(usage.sizeBytes)}),
        "",
        std::nullopt,
    };
}

struct ReachEntry {
    std::string build;
    std::string platform;
    std::vector<std::string> deviceNames;
};

// An empty array passes, so a runtime that lists no device types is kept, with no names.
bool allObjects(const Json& array) {
    return array.is_array() &&
           std::all_of(array.begin(), array.end(), [](const Json& item) { return item.is_object(); });
}

}  // namespace

std::vector<SimulatorRuntime> parseRuntimeList(std::string_view json,
                                               const std::optional<std::map<std::string, int>>& deviceCounts,
                                               const std::optional<std::set<std::string>>& xcodeRuntimeBuilds,
                                               const std::optional<std::set<std::string>>& downloadBuilds,
                                               const std::map<std::string, DeviceReach>& deviceReachByBuild, Date now) {
    const auto root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    std::vector<SimulatorRuntime> runtimes;
    // The key is the identifier of this one image, stored as the record's id. It is separate from
    // the runtimeIdentifier member, which links the image to the device counts.
    for (const auto& [id, entry] : root.items()) {
        if (!entry.is_object()) continue;
        const auto deletable = entry.find("deletable");
        // Only an explicit true lets an entry through; a missing or non-boolean member counts as
        // not deletable.
        if (deletable == entry.end() || !deletable->is_boolean() || !deletable->get<bool>()) continue;
        const auto identifier = stringMember(entry, "runtimeIdentifier");
        const auto version = stringMember(entry, "version");
        const auto build = stringMember(entry, "build");
        if (!identifier || !version || !build) continue;
        std::optional<std::string> location;
        for (const char* key : {"mountPath", "path", "runtimeBundlePath"}) {
            // The first key that holds a string ends the search, even if that string is empty.
            if ((location = stringMember(entry, key))) break;
        }
        // An empty mount point does not fall back to another location.
        if (!location || location->empty()) continue;

        SimulatorRuntime runtime;
        runtime.kind = stringMember(entry, "kind").value_or("");
        // Held images are dropped before a record is filled in, since deleting them would be
        // refused later on the same test.
        if (isHeldByAppleDownload(runtime.kind, build, downloadBuilds)) continue;
        runtime.id = id;
        runtime.runtimeIdentifier = *identifier;
        runtime.version = *version;
        runtime.build = *build;
        runtime.sizeBytes = sizeMember(entry);
        if (const auto used = stringMember(entry, "lastUsedAt")) runtime.lastUsedAt = parseIsoDate(*used);
        runtime.state = stringMember(entry, "state").value_or("");
        runtime.platformName = platformName(*identifier, stringMember(entry, "platformIdentifier"));
        // When the devices could be counted, an identifier missing from the map has zero
        // simulators. Without counts the field is not set, so the text does not claim that none
        // use it.
        if (deviceCounts) {
            const auto count = deviceCounts->find(*identifier);
            runtime.deviceCount = count == deviceCounts->end() ? 0 : count->second;
        }
        std::optional<bool> isXcodeDefault;
        // The value stays unset when Xcode's choices are unknown; an empty set instead makes it
        // false for every runtime.
        if (xcodeRuntimeBuilds) isXcodeDefault = xcodeRuntimeBuilds->contains(*build);
        const auto reach = deviceReachByBuild.find(*build);
        runtime.safetyInfo = safetyInfo(
            Usage{runtime.platformName, runtime.version, runtime.state, runtime.sizeBytes, runtime.lastUsedAt,
                  runtime.deviceCount, isXcodeDefault},
            reach == deviceReachByBuild.end() ? std::nullopt : std::optional<DeviceReach>(reach->second), now);
        runtime.locationURL = *location;
        runtimes.push_back(std::move(runtime));
    }
    // Runtimes with equal platform and version keep the order in which they were read.
    std::stable_sort(runtimes.begin(), runtimes.end(), [](const SimulatorRuntime& a, const SimulatorRuntime& b) {
        if (a.platformName != b.platformName) return a.platformName < b.platformName;
        // Runs of digits compare by value, so 17.10 comes before 17.2.
        return DeletionSafetyPolicy::compareNumerically(a.version, b.version) > 0;
    });
    return runtimes;
}

std::optional<std::set<std::string>> xcodeRuntimeBuilds(std::string_view json) {
    const auto root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    std::set<std::string> builds;
    for (const auto& [sdk, match] : root.items()) {
        if (!match.is_object()) continue;
        if (auto chosen = stringMember(match, "chosenRuntimeBuild"); chosen && !chosen->empty())
            builds.insert(std::move(*chosen));
    }
    // A readable answer that names no build is treated as unknown, because an empty set would
    // state that Xcode has chosen none of the runtimes.
    if (builds.empty()) return std::nullopt;
    return builds;
}

std::map<std::string, DeviceReach> deviceReachByBuild(std::string_view json) {
    const auto root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    const auto list = root.find("runtimes");
    // One item that is not an object voids the whole listing: reach compares runtimes with each
    // other, and a gap could make one look like the only general runtime.
    if (list == root.end() || !allObjects(*list)) return {};

    // Runtimes are compared only within their platform, as a general runtime of one platform says
    // nothing about another.
    std::map<std::string, std::vector<ReachEntry>> byPlatform;
    for (const auto& item : *list) {
        auto build = stringMember(item, "buildversion");
        auto platform = stringMember(item, "platform");
        const auto types = item.find("supportedDeviceTypes");
        if (!build || !platform || types == item.end() || !allObjects(*types)) continue;
        ReachEntry entry{std::move(*build), *platform, {}};
        for (const auto& type : *types)
            if (auto name = stringMember(type, "name")) entry.deviceNames.push_back(std::move(*name));
        byPlatform[*platform].push_back(std::move(entry));
    }

    std::map<std::string, DeviceReach> reach;
    for (const auto& [platform, entries] : byPlatform) {
        std::vector<const ReachEntry*> narrow, general;
        // Up to three named devices make a runtime narrow, four or more make it general. Types
        // without a name are not counted.
        for (const auto& entry : entries) (entry.deviceNames.size() <= 3 ? narrow : general).push_back(&entry);
        // A platform gets remarks only if it has both sorts. With one runtime of 2 devices and one
        // of 40, the first is marked with its device names and the second as the only general one;
        // with two of 40, neither of those is marked.
        if (narrow.empty() || general.empty()) continue;
        for (const auto* entry : narrow)
            if (!entry->deviceNames.empty()) reach.insert_or_assign(entry->build, OnlyDevices{entry->deviceNames});
        // With several general runtimes, removing one leaves another that runs most devices, so
        // none of them is marked.
        if (general.size() == 1) reach.insert_or_assign(general.front()->build, OnlyGeneralRuntime{});
    }
    return reach;
}

std::optional<std::map<std::string, int>> deviceCounts(std::string_view json) {
    const auto list = SimulatorDeviceList::parse(json);
    if (!list) return std::nullopt;
    return list->countsByRuntime;
}

// A known platform identifier decides the name. Otherwise it is cut out of the runtime identifier:
// "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives "iOS-17-2" after the last dot, and then
// "iOS" before the first dash.
std::string platformName(std::string_view runtimeIdentifier, const std::optional<std::string>& platformIdentifier) {
    static const std::map<std::string, std::string, std::less<>> known{
        {"com.apple.platform.iphonesimulator", "iOS"},
        {"com.apple.platform.watchsimulator", "watchOS"},
        {"com.apple.platform.appletvsimulator", "tvOS"},
        {"com.apple.platform.xrsimulator", "visionOS"},
    };
    if (platformIdentifier) {
        if (const auto found = known.find(*platformIdentifier); found != known.end()) return found->second;
    }
    std::string_view last = runtimeIdentifier;
    // Searches from the end for the last part that is not empty, so trailing dots are skipped:
    // "a.b." first yields an empty part, then "b". If there are only dots, the whole text stays.
    for (std::size_t end = runtimeIdentifier.size(); end > 0;) {
        const auto dot = runtimeIdentifier.rfind('.', end - 1);
        const auto start = dot == std::string_view::npos ? 0 : dot + 1;
        if (start < end) {
            last = runtimeIdentifier.substr(start, end - start);
            break;
        }
        if (dot == std::string_view::npos) break;
        end = dot;
    }
    std::string_view word = last;
    // Takes the first part between dashes that is not empty, so a leading dash is skipped:
    // "-iOS-17" gives "iOS".
    for (std::size_t start = 0; start < last.size();) {
        const auto dash = last.find('-', start);
        const auto end = dash == std::string_view::npos ? last.size() : dash;
        if (end > start) {
            word = last.substr(start, end - start);
            break;
        }
        // Stepping past the dash is what moves the loop on; when no dash is left, it also ends it.
        start = end + 1;
    }
    // Runtime identifiers may spell the platform "xrOS", so it is mapped to the name that the
    // table above uses.
    return word == "xrOS" ? std::string("visionOS") : std::string(word);
}

SafetyInfo safetyInfo(const Usage& usage, const std::optional<DeviceReach>& reach, Date now) {
    auto info = usageSafetyInfo(usage, now);
    // Without a known reach the usage text stands alone.
    if (!reach) return info;
    std::string sentence;
    if (const auto* only = std::get_if<OnlyDevices>(&*reach))
        sentence = formatLocalized("Only runs %@ simulators. ", {joinedAsList(only->names)});
    else
        sentence = formatLocalized("The only %@ runtime here that runs most devices. ", {usage.platformName});
    // The reach sentence goes in front, so the reader learns what is special about the runtime
    // before how it is used. Both sentences above end in a space for this join.
    info.explanation = sentence + info.explanation.str();
    return info;
}

std::string joinedAsList(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    if (items.size() == 1) return items.front();
    if (items.size() == 2) return formatLocalized("%@ and %@", {items[0], items[1]});
    std::string head = items.front();
    // Joins the middle items one by one and leaves the last for the closing pattern: for A, B and
    // C the head becomes "A, B", and the result "A, B, and C". Each step uses a localized pattern,
    // so a translation can change the separators.
    for (std::size_t i = 1; i + 1 < items.size(); ++i) head = formatLocalized("%@, %@", {head, items[i]});
    return formatLocalized("%@, and %@", {head, items.back()});
}

}  // namespace vantorel::SimulatorRuntimes
