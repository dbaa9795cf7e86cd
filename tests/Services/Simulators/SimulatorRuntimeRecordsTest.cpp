/*
 * Feeds small JSON listings and usage records to the functions that read simulator runtimes, and
 * compares the resulting records and wording with literal expectations. The listing tests build
 * entries with entry, serialise them through parse, and check which runtimes survive and in what
 * order. The later tests call the verdict, Xcode choice, device reach, device count and platform
 * name functions directly. An absent optional stands for a check that gave no answer, which is
 * different from an empty set or a zero, and several expectations depend on that difference.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/IsoDate.h"
#include "Services/Simulators/SimulatorRuntimeRecords.h"
#include "support/LocalTimeZone.h"

namespace vantorel {
namespace {

namespace R = SimulatorRuntimes;
using nlohmann::json;

// Dereferences the parsed date without a check, so the text has to be a valid ISO date.
Date recordDate(const char* text) {
    return *parseIsoDate(text);
}

// One listing entry; members set to null are left out.
json entry(const std::string& version, const std::string& build, json extra = json::object()) {
    // The defaults describe a runtime that passes the filters, so a test names just the member it
    // is about. For example, entry("17.2", "21C62") gets the mount path ending in iOS_21C62.
    json item = {{"deletable", true},
                 {"runtimeIdentifier", "com.apple.CoreSimulator.SimRuntime.iOS-" + version},
                 {"version", version},
                 {"build", build},
                 {"mountPath", "/Library/Developer/CoreSimulator/Volumes/iOS_" + build},
                 {"kind", "Disk Image"},
                 {"state", "Ready"},
                 {"sizeBytes", 8'000'000'000LL},
                 {"platformIdentifier", "com.apple.platform.iphonesimulator"}};
    // Overrides are applied after the defaults, so they win. A null has to erase the member,
    // because a member that is present but null would be a different input from one that is
    // missing.
    for (auto& [key, value] : extra.items()) {
        if (value.is_null())
            item.erase(key);
        else
            item[key] = value;
    }
    return item;
}

// Reduces runtimes to their ids in the order given, so one comparison checks both the selection
// and the sorting.
std::vector<std::string> ids(const std::vector<SimulatorRuntime>& runtimes) {
    std::vector<std::string> found;
    for (const auto& runtime : runtimes) found.push_back(runtime.id);
    return found;
}

// Leaving out downloads passes nullopt, meaning the system downloads are unknown, and not an empty
// set. Since unknown downloads hold back the older disk images, a test that wants to see those
// must pass an empty set explicitly. The fixed date keeps the result independent of the day the
// test runs.
std::vector<SimulatorRuntime> parse(const json& listing, const std::optional<std::set<std::string>>& downloads = {}) {
    return R::parseRuntimeList(listing.dump(), std::map<std::string, int>{}, std::set<std::string>{}, downloads, {},
                               recordDate("2026-06-15T12:00:00Z"));
}

}  // namespace

// An entry needs deletable set to true, a build and a location to be listed. The location falls
// back to path when mountPath is missing, as in path-only, but an empty mountPath drops the entry
// even though path is usable. The survivors come out newest first: 17.2, 16.1, 14.0.
TEST(SimulatorRuntimeList, KeepsOnlyDeletableRuntimesWithALocation) {
    const json listing = {
        {"kept", entry("17.2", "21C62")},
        {"not-deletable", entry("17.0", "21A1", {{"deletable", false}})},
        {"no-deletable", entry("17.1", "21B1", {{"deletable", nullptr}})},
        {"empty-mount", entry("16.0", "20A1", {{"mountPath", ""}, {"path", "/usable"}})},
        {"path-only", entry("16.1", "20B1", {{"mountPath", nullptr}, {"path", "/Runtimes/iOS 16.1.simruntime"}})},
        {"no-build", entry("15.0", "19A1", {{"build", nullptr}})},
        {"huge", entry("14.0", "18A1", {{"sizeBytes", 1e30}})},
        {"not-an-object", 3},
    };
    // The empty set says that no system download holds an image, so entries can be dropped here
    // just for their own members.
    const auto runtimes = parse(listing, std::set<std::string>{});
    ASSERT_EQ(ids(runtimes), (std::vector<std::string>{"kept", "path-only", "huge"}));
    EXPECT_EQ(runtimes[0].locationURL, "/Library/Developer/CoreSimulator/Volumes/iOS_21C62");
    EXPECT_EQ(runtimes[0].sizeBytes, 8'000'000'000LL);
    EXPECT_EQ(runtimes[0].safetyInfo.headline, "iOS 17.2 Runtime");
    EXPECT_EQ(runtimes[1].locationURL, "/Runtimes/iOS 16.1.simruntime");
    // A size of 1e30 does not fit a 64-bit integer. The runtime stays listed with 0 bytes instead
    // of an overflowed number.
    EXPECT_EQ(runtimes[2].sizeBytes, 0);
    // Valid JSON of the wrong shape and text that is not JSON both give an empty list and not an
    // exception.
    EXPECT_TRUE(parse(json::array({1})).empty());
    EXPECT_TRUE(R::parseRuntimeList("not json", {}, {}, {}, {}, Date{}).empty());
}

// Platforms are ordered by name and versions by number within a platform. As text "17.2" would
// sort above "17.10"; compared part by part, 10 is greater than 2, so 17.10 comes first.
TEST(SimulatorRuntimeList, SortsByPlatformThenNewestVersion) {
    // Passed as extra, these two members replace the iOS identifiers that entry fills in. The
    // vision case has an unknown platform identifier, so its name has to come from the xrOS part
    // of the runtime identifier.
    const auto other = [](const char* platform, const char* identifier) {
        return json{{"platformIdentifier", platform}, {"runtimeIdentifier", identifier}};
    };
    const json listing = {
        {"ios-17-2", entry("17.2", "21C62")},
        {"ios-17-10", entry("17.10", "21X1")},
        {"watch", entry("10.0", "21R1", other("com.apple.platform.watchsimulator", "x.SimRuntime.watchOS-10-0"))},
        {"vision", entry("1.0", "21N1", other("unknown", "com.apple.CoreSimulator.SimRuntime.xrOS-1-0"))},
        {"tv", entry("17.0", "21J1", other("com.apple.platform.appletvsimulator", "x.SimRuntime.tvOS-17-0"))},
    };
    const auto runtimes = parse(listing, std::set<std::string>{});
    EXPECT_EQ(ids(runtimes), (std::vector<std::string>{"ios-17-10", "ios-17-2", "tv", "vision", "watch"}));
    EXPECT_EQ(runtimes[3].platformName, "visionOS");
}

// A download holds an image when the builds match after trimming and without regard to case: "
// 21c62\n" holds 21C62. The patchable kind is exempt, so 21A1 stays listed although its build is
// in the set.
TEST(SimulatorRuntimeList, LeavesOutOlderImagesASystemDownloadHolds) {
    const json listing = {
        {"held", entry("17.2", "21C62")},
        {"patchable", entry("17.0", "21A1", {{"kind", "Patchable Cryptex Disk Image"}})},
        {"other-build", entry("16.4", "20E247")},
    };
    EXPECT_EQ(ids(parse(listing, std::set<std::string>{" 21c62\n", "21A1"})),
              (std::vector<std::string>{"patchable", "other-build"}));
    // With nullopt the plain disk images 21C62 and 20E247 both disappear, because not knowing the
    // downloads is treated as if each of them might be held.
    EXPECT_EQ(ids(parse(listing, std::nullopt)), std::vector<std::string>{"patchable"})
        << "unknown downloads hold every older image";
}

// The cases follow the order of precedence. An unusable or deleting state decides first, even with
// Xcode set to true and 3 simulators; then comes Xcode's choice, known or not; then the simulator
// count; and with a count of 0, the last use. The download sentence follows the opening in each
// case, with 7'400'000'000 bytes shown as 7.4 GB.
TEST(SimulatorRuntimeVerdicts, ExplainHowARuntimeIsUsed) {
    // Months are counted on the calendar, so the time zone is pinned to keep day boundaries the
    // same on each machine.
    fixtures::LocalTimeZone utc("UTC0");
    const Date now = recordDate("2026-07-31T12:00:00Z");
    // Subtracts whole 24-hour days: daysAgo(30) is 2026-07-01 at 12:00, the last moment tested
    // that still counts as the last month. Six hours earlier the age exceeds 30 days although no
    // full calendar month has passed, hence the wording "over a month ago" instead of "0 months
    // ago". A last use in the future also reads as the last month.
    const auto daysAgo = [&](int days) { return now - std::chrono::hours(24 * days); };
    const struct {
        std::string state;
        std::optional<bool> xcode;
        std::optional<int> count;
        std::optional<Date> lastUsed;
        std::string opening;
    } cases[] = {
        {"Unusable", true, 3, {}, "Xcode can no longer use this runtime. "},
        {"Deleting", true, 3, {}, "Xcode lists it as deleting. "},
        {"", std::nullopt, 3, {}, "Could not check whether Xcode uses it for new simulators. "},
        {"Ready", true, 0, {}, "Xcode creates new simulators on this runtime. "},
        {"Ready", false, std::nullopt, {}, "Could not check which simulators use it. "},
        {"Ready", false, 1, {}, "1 simulator uses it. "},
        {"Ready", false, 4, {}, "4 simulators use it. "},
        {"Ready", false, 0, std::nullopt, "No simulator uses it. Last use unknown. "},
        {"Ready", false, 0, daysAgo(30), "No simulator uses it, but it was used in the last month. "},
        {"Ready", false, 0, now + std::chrono::hours(5), "No simulator uses it, but it was used in the last month. "},
        {"Ready", false, 0, recordDate("2026-07-01T06:00:00Z"), "No simulator uses it. Last used over a month ago. "},
        {"Ready", false, 0, daysAgo(45), "No simulator uses it. Last used 1 month ago. "},
        {"Ready", false, 0, recordDate("2025-12-30T12:00:00Z"), "No simulator uses it. Last used 7 months ago. "},
    };
    for (const auto& c : cases) {
        // The fields are positional, with the last use before the count and the count before
        // Xcode's choice, which differs from the column order of the table above.
        const auto info =
            R::safetyInfo(R::Usage{"iOS", "17.2", c.state, 7'400'000'000, c.lastUsed, c.count, c.xcode}, {}, now);
        EXPECT_EQ(info, (SafetyInfo{SafetyLevel::medium, "iOS 17.2 Runtime",
                                    c.opening + "Xcode downloads it again (7.4 GB) if a simulator needs it.", "",
                                    std::nullopt}));
    }
    // With Xcode's choice false and a count of 2, the verdict would open with the simulator count.
    // The checks below show that a sentence about reach is put in front of it and does not replace
    // it.
    const R::Usage usage{"iOS", "17.2", "Ready", 0, {}, 2, false};
    EXPECT_TRUE(R::safetyInfo(usage, R::OnlyDevices{{"iPhone 15", "iPhone 15 Pro", "iPad"}}, now)
                    .explanation.view()
                    .starts_with("Only runs iPhone 15, iPhone 15 Pro, and iPad simulators. 2 simulators"));
    EXPECT_TRUE(R::safetyInfo(usage, R::OnlyGeneralRuntime{}, now)
                    .explanation.view()
                    .starts_with("The only iOS runtime here that runs most devices. 2 simulators"));
}

TEST(SimulatorRuntimeListings, ReadXcodesChoiceReachAndDeviceCounts) {
    // Entries with an empty build, without the member, or that are not objects are skipped,
    // leaving one build.
    EXPECT_EQ(R::xcodeRuntimeBuilds(R"({"iphoneos17.2": {"chosenRuntimeBuild": "21C62"},
        "watchos10.2": {"chosenRuntimeBuild": ""}, "appletvos": {"other": 1}, "x": 3})"),
              std::set<std::string>{"21C62"});
    // When no build is found the answer is nullopt, not an empty set. An empty set would claim
    // that Xcode uses none of the runtimes, while nullopt leads to the "Could not check" verdict.
    for (const char* none : {"{}", "[]", "not json", R"({"a": {"chosenRuntimeBuild": ""}})"})
        EXPECT_EQ(R::xcodeRuntimeBuilds(none), std::nullopt) << none;

    // Makes a runtime whose device types are named after the platform and an index, so
    // runtime("A", "iOS", 2) supports "iOS 0" and "iOS 1".
    const auto runtime = [](const char* build, const char* platform, int devices) {
        json types = json::array();
        for (int i = 0; i < devices; ++i) types.push_back({{"name", std::string(platform) + " " + std::to_string(i)}});
        return json{{"buildversion", build}, {"platform", platform}, {"supportedDeviceTypes", types}};
    };
    const json runtimes = {
        {"runtimes",
         {runtime("A", "iOS", 2), runtime("B", "iOS", 6), runtime("C", "watchOS", 5), runtime("D", "watchOS", 4),
          runtime("E", "watchOS", 1), runtime("F", "tvOS", 4), runtime("G", "iOS", 0), json{{"platform", "iOS"}}}}};
    const auto reach = R::deviceReachByBuild(runtimes.dump());
    // A and E support 2 and 1 devices and are described by those names. B, with 6, is the sole
    // broad iOS runtime. C and D share watchOS with 5 and 4 devices, so neither is the only one.
    // They get no entry, nor do F with 4, G with none, and the runtime without a build.
    EXPECT_EQ(reach, (std::map<std::string, R::DeviceReach>{{"A", R::OnlyDevices{{"iOS 0", "iOS 1"}}},
                                                            {"B", R::OnlyGeneralRuntime{}},
                                                            {"E", R::OnlyDevices{{"watchOS 0"}}}}));
    EXPECT_TRUE(R::deviceReachByBuild(R"({"runtimes": [1]})").empty());
    EXPECT_TRUE(R::deviceReachByBuild("[]").empty());

    // Counts the elements without looking inside them, so the stray 2 counts as well and "a" gives
    // 2. A missing devices member gives nullopt, which keeps "unknown" apart from zero simulators.
    EXPECT_EQ(R::deviceCounts(R"({"devices": {"a": [{}, 2], "b": {}}})"),
              (std::map<std::string, int>{{"a", 2}, {"b", 0}}));
    EXPECT_EQ(R::deviceCounts("{}"), std::nullopt);
}

// A recognised platform identifier decides the name; otherwise it is taken from the runtime
// identifier, with xrOS shown as visionOS. The trailing dot in one case must not produce an empty
// name, and an identifier without the usual form is returned unchanged.
TEST(SimulatorRuntimeListings, NamePlatforms) {
    const struct {
        const char* identifier;
        std::optional<std::string> platform;
        const char* name;
    } cases[] = {
        {"x", "com.apple.platform.iphonesimulator", "iOS"},
        {"x", "com.apple.platform.watchsimulator", "watchOS"},
        {"x", "com.apple.platform.appletvsimulator", "tvOS"},
        {"x", "com.apple.platform.xrsimulator", "visionOS"},
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", std::nullopt, "iOS"},
        {"com.apple.CoreSimulator.SimRuntime.xrOS-1-0", "other", "visionOS"},
        {"com.apple.CoreSimulator.SimRuntime.tvOS-17-2.", std::nullopt, "tvOS"},
        {"plain", std::nullopt, "plain"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(R::platformName(c.identifier, c.platform), c.name) << c.identifier;
}

}  // namespace vantorel
