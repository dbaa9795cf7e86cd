/*
 * Checks how simulator devices are found, described and announced to a scan. A listing comes from
 * the simulator tool's JSON, or from the property list in each device folder when the tool times
 * out, and is split into shut down and running devices. The fixture supplies a temporary devices
 * folder, and tests create a folder for each device they expect to see, since an entry without one
 * is dropped. Discovery and scanning take the tool's answer from a DeviceListingOnce, which runs
 * the tool at the first request and keeps the result for later ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/IsoDate.h"
#include "Services/Simulators/SimulatorDevices.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "ToolOutput.h"
#include "support/LocalTimeZone.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using Output = ProcessRunner::Output;

// The identifiers are well-formed UUIDs, as the listing drops others, and their first letters make
// the expected order easy to follow.
constexpr const char* udidA = "AAAAAAAA-1111-4111-8111-111111111111";
constexpr const char* udidB = "BBBBBBBB-2222-4222-8222-222222222222";
constexpr const char* udidC = "CCCCCCCC-3333-4333-8333-333333333333";
constexpr const char* udidD = "DDDDDDDD-4444-4444-8444-444444444444";
// The ending shared by the explanations of shut down devices, whatever their age or availability.
constexpr const char* deletes = "Deletes its apps and data.";

Date deviceDate(const char* text) {
    return *parseIsoDate(text);
}

// Counts days of exactly 24 hours, which match calendar days here because the tests fix the time
// zone to UTC.
Date daysBefore(Date date, int days) {
    return date - std::chrono::hours(24 * days);
}

// Both arguments are raw property list XML placed inside the dictionary, so a test can give the
// state as an integer or as a string.
std::string devicePlist(const std::string& state, const std::string& extra = {}) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>)" +
           state + extra + "</dict></plist>";
}

class SimulatorDevicesTest : public ::testing::Test {
protected:
    // Exclusions loaded by an earlier test would hide devices here, so they are forgotten first.
    // The root is derived from the same home that the tests pass to discovery.
    void SetUp() override {
        ExcludedPathsStore::store().forgetLoadedEntries();
        root = SimulatorDevices::devicesRoot(home.home());
    }
    void TearDown() override {
        std::error_code error;
        // Removes the file before forgetting the entries, so that a later load cannot bring this
        // test's exclusions back.
        fs::remove(ExcludedPathsStore::store().fileURL(), error);
        ExcludedPathsStore::store().forgetLoadedEntries();
    }

    // Creates the folder as well as naming it; calling this is what makes a listed device count as
    // present.
    fs::path device(const std::string& udid) const { return home.makeFolder((root / udid).string()); }

    // Keeps dates and the ages worked out from them independent of the machine's time zone.
    fixtures::LocalTimeZone utc{"UTC0"};
    fixtures::TempHome home;
    fs::path root;
    const Date now = deviceDate("2026-06-15T12:00:00Z");
};

std::vector<std::string> ids(const std::vector<SimulatorDevice>& devices) {
    std::vector<std::string> found;
    for (const auto& device : devices) found.push_back(device.id);
    return found;
}

}  // namespace

// In the last part of a full identifier, the first dash separates name from version and later ones
// become dots: xrOS-1-0-1 gives "xrOS 1.0.1". With no name before the dash, each dash becomes a
// dot, and without the dotted prefix each becomes a space. An empty identifier still gets a label.
TEST(SimulatorDeviceLabels, NamesRuntimesReadably) {
    const struct {
        const char* identifier;
        const char* label;
    } cases[] = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
        {"com.apple.CoreSimulator.SimRuntime.xrOS-1-0-1", "xrOS 1.0.1"},
        {"com.apple.CoreSimulator.SimRuntime.iOS", "iOS"},
        {"com.apple.CoreSimulator.SimRuntime.-17-2", ".17.2"},
        {"iOS-17-2", "iOS 17 2"},
        {"", "Unknown runtime"},
    };
    for (const auto& c : cases) EXPECT_EQ(SimulatorDevices::runtimeVersionLabel(c.identifier), c.label) << c.identifier;
}

TEST(SimulatorDeviceVerdicts, TellHowLongAgoADeviceWasUsed) {
    fixtures::LocalTimeZone utc("UTC0");
    const Date now = deviceDate("2026-06-15T12:00:00Z");
    // Counted back from 15 June 2026, 20 days is within a month, 45 days reaches 1 May and gives
    // one month, and 14 November gives seven. A boot time one hour ahead, as from a clock that was
    // changed, counts as recent. For an unavailable device the date is ignored, whether known or
    // not.
    const struct {
        bool available;
        std::optional<Date> lastBooted;
        std::string opening;
    } cases[] = {
        {true, daysBefore(now, 20), "Used in the last month. "},
        {true, daysBefore(now, 45), "Last used 1 month ago. "},
        {true, deviceDate("2025-11-14T12:00:00Z"), "Last used 7 months ago. "},
        {true, now + std::chrono::hours(1), "Used in the last month. "},
        {true, std::nullopt, "Last use unknown. "},
        {false, std::nullopt, "Xcode can no longer run this device. "},
        {false, daysBefore(now, 400), "Xcode can no longer run this device. "},
    };
    for (const auto& c : cases) {
        const auto info = SimulatorDevices::safetyInfo(c.available, c.lastBooted, "iPhone 15", "iOS 17.2", now);
        // Compares the whole value, so the level has to stay medium in each case, even for a
        // device Xcode can no longer run.
        EXPECT_EQ(info, (SafetyInfo{SafetyLevel::medium, "iPhone 15 \u00B7 iOS 17.2", c.opening + deletes, "",
                                    std::nullopt}));
    }
    // The flag tells a booted device from one in another active state. Only the first can be shut
    // down by the user, so only its text says to do that.
    EXPECT_EQ(SimulatorDevices::runningSafetyInfo("iPad", "iOS 17.2", true).explanation,
              "Running now, so it can't be removed. Shut it down in Simulator, then scan again.");
    EXPECT_EQ(SimulatorDevices::runningSafetyInfo("iPad", "iOS 17.2", false).explanation,
              "Busy right now, so it can't be removed. Scan again in a moment.");
}

TEST_F(SimulatorDevicesTest, ReadsTheToolsListingIntoShutDownAndRunningDevices) {
    const auto a = device(udidA), b = device(udidB), c = device(udidC);
    device(udidD);
    // This folder exists and carries D's identifier, so the entry pointing to it is refused for
    // its place and not for a missing folder or a wrong name.
    const auto outside = home.makeFolder("Elsewhere/" + std::string(udidD));
    // Mixes good entries with ones to drop: no identifier, one that is not a UUID, a data path
    // outside the root and a folder that does not exist. A is listed under two runtimes, and the
    // bare 7 in the watchOS list spoils that whole list, including its otherwise valid D.
    const std::string json = R"({"devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
            {"udid": ")" + std::string(udidA) +
                             R"(", "name": "iPhone 15", "state": "Shutdown", "isAvailable": true,
             "lastBootedAt": "2026-05-26T12:00:00Z", "dataPath": ")" +
                             (a / "data").string() + R"("},
            {"udid": ")" + std::string(udidB) +
                             R"(", "name": "iPad", "state": "Booted"},
            {"udid": ")" + std::string(udidC) +
                             R"(", "state": "Shutting Down"},
            {"name": "no udid", "state": "Shutdown"},
            {"udid": "not-a-uuid", "state": "Shutdown"},
            {"udid": ")" + std::string(udidD) +
                             R"(", "state": "Shutdown", "dataPath": ")" + (outside / "data").string() +
                             R"("},
            {"udid": "EEEEEEEE-5555-4555-8555-555555555555", "state": "Shutdown"}
        ],
        "com.apple.CoreSimulator.SimRuntime.iOS-16-4": [
            {"udid": ")" + std::string(udidA) +
                             R"(", "name": "iPhone 15", "state": "Shutdown"}
        ],
        "com.apple.CoreSimulator.SimRuntime.watchOS-10-0": [
            {"udid": ")" + std::string(udidD) +
                             R"(", "state": "Shutdown"}, 7
        ]
    }})";
    const auto listing = SimulatorDevices::listing(fixtures::toolOutput(0, json), root, now);

    // D's own runtime is unreadable and its other entry lies outside the
    // devices root; E's folder does not exist; A appears once.
    ASSERT_EQ(ids(listing.shutdown), std::vector<std::string>{udidA});
    const auto& shutDown = listing.shutdown.front();
    // The device folder is the parent of the listed data path. B and C give no path, and theirs is
    // the root joined with the identifier.
    EXPECT_EQ(shutDown.folderURL, a);
    // Either runtime is accepted because the test does not fix which of A's two entries is kept.
    EXPECT_TRUE(shutDown.runtimeVersion == "iOS 17.2" || shutDown.runtimeVersion == "iOS 16.4");
    // A listing does not measure anything; sizes arrive later, during a scan.
    EXPECT_FALSE(shutDown.sizeOnDisk);
    EXPECT_FALSE(shutDown.isSelected);
    EXPECT_EQ(shutDown.safetyInfo.headline, "iPhone 15 \u00B7 " + shutDown.runtimeVersion);

    // Any state seen here other than Shutdown puts a device among the running ones, so C, which is
    // still shutting down, cannot be offered for removal.
    ASSERT_EQ(ids(listing.running), (std::vector<std::string>{udidB, udidC}));
    EXPECT_EQ(listing.running[0].folderURL, b);
    EXPECT_TRUE(listing.running[0].safetyInfo.explanation.view().starts_with("Running now"));
    EXPECT_EQ(listing.running[1].folderURL, c);
    // C has no name in the listing and gets this general one.
    EXPECT_EQ(listing.running[1].deviceName, "Simulator");
    EXPECT_TRUE(listing.running[1].safetyInfo.explanation.view().starts_with("Busy right now"));
}

TEST_F(SimulatorDevicesTest, FallsBackToPropertyListsOnlyWhenTheToolTimesOut) {
    // State 1 is read as shut down and state 3 as running, while C below gives its state as text.
    // All these forms have to be understood.
    home.writeFile((device(udidA) / "device.plist").string(),
                   devicePlist("<key>state</key><integer>1</integer>",
                               "<key>name</key><string>iPhone 15</string>"
                               "<key>runtime</key><string>com.apple.CoreSimulator.SimRuntime.iOS-17-2</string>"
                               "<key>lastBootedAt</key><date>2026-05-26T12:00:00Z</date>"));
    home.writeFile((device(udidB) / "device.plist").string(),
                   devicePlist("<key>state</key><integer>3</integer>", "<key>runtime</key><string></string>"));
    // Lying under the "unavailable" folder is what marks this device as one that cannot run.
    home.writeFile(
        (root / "unavailable" / udidC / "device.plist").string(),
        devicePlist("<key>state</key><string>Shutdown</string>", "<key>lastBootedAt</key><real>770000000</real>"));
    // A readable property list is not enough: the folder name must be a UUID. D has the right name
    // but unreadable contents, and is left out as well.
    home.writeFile((root / "not-a-device/device.plist").string(), devicePlist("<key>state</key><integer>1</integer>"));
    home.writeFile((device(udidD) / "device.plist").string(), "not a property list");

    // The final argument marks the run as timed out, the one failure that leads to the property
    // lists.
    const auto fallback = SimulatorDevices::listing(fixtures::toolOutput(0, "", "", true), root, now);
    ASSERT_EQ(ids(fallback.shutdown), (std::vector<std::string>{udidA, udidC}));
    const auto& iPhone = fallback.shutdown[0];
    EXPECT_EQ(iPhone.deviceName, "iPhone 15");
    EXPECT_EQ(iPhone.runtimeVersion, "iOS 17.2");
    EXPECT_TRUE(iPhone.isAvailable);
    EXPECT_EQ(iPhone.lastBootedAt, deviceDate("2026-05-26T12:00:00Z"));
    EXPECT_EQ(iPhone.safetyInfo.explanation, std::string("Used in the last month. ") + deletes);
    const auto& gone = fallback.shutdown[1];
    EXPECT_FALSE(gone.isAvailable);
    EXPECT_EQ(gone.folderURL, root / "unavailable" / udidC);
    // A plain number counts seconds from the start of 2001, Core Foundation's reference date,
    // which is 978,307,200 seconds after the Unix epoch. The stored 770,000,000 therefore becomes
    // 1,748,307,200 in Unix time.
    EXPECT_EQ(gone.lastBootedAt, Date{std::chrono::seconds{978'307'200 + 770'000'000}});
    ASSERT_EQ(ids(fallback.running), std::vector<std::string>{udidB});
    EXPECT_EQ(fallback.running[0].runtimeVersion, "Unknown runtime");
    EXPECT_TRUE(fallback.running[0].safetyInfo.explanation.view().starts_with("Running now"));

    // No launcher, a failed run or a listing that is no device list: nothing,
    // and the property lists are not read.
    for (const auto& output : {std::optional<Output>{}, std::optional<Output>{fixtures::toolOutput(1, "{}")},
                               std::optional<Output>{fixtures::toolOutput(0, "[]")}})
        EXPECT_EQ(SimulatorDevices::listing(output, root, now), SimulatorDevices::Listing{});
}

TEST_F(SimulatorDevicesTest, RunsNoToolWithoutDevicesAndLeavesOutExcludedOnes) {
    int runs = 0;
    const std::string json = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
        {"udid": ")" + std::string(udidA) +
                             R"(", "state": "Shutdown"}, {"udid": ")" + udidB + R"(", "state": "Booted"}]}})";
    DeviceListingOnce listing([&] {
        ++runs;
        return std::optional<Output>(fixtures::toolOutput(0, json));
    });
    // Must come before any device folder is created. Discovery returns early here without asking
    // for the listing, so the first real run is still to come.
    EXPECT_EQ(SimulatorDevices::discoverWithoutSizes(ScanAccess::full, listing, home.home(), now),
              SimulatorDevices::Listing{});
    EXPECT_EQ(runs, 0) << "no devices folder, no tool run";

    device(udidA);
    device(udidB);
    // Limited access is enough to find devices whose folders exist.
    auto found = SimulatorDevices::discoverWithoutSizes(ScanAccess::limited, listing, home.home(), now);
    EXPECT_EQ(ids(found.shutdown), std::vector<std::string>{udidA});
    EXPECT_EQ(ids(found.running), std::vector<std::string>{udidB});

    // Excluding the root covers each device below it, so the running one disappears along with the
    // shut down one.
    ASSERT_TRUE(ExcludedPathsStore::write(root, "Devices", now));
    found = SimulatorDevices::discoverWithoutSizes(ScanAccess::full, listing, home.home(), now);
    EXPECT_EQ(found, SimulatorDevices::Listing{});
    EXPECT_EQ(runs, 1) << "one listing answers every caller";
}

TEST(DeviceListingOnceTest, RunsTheToolOnceForEveryCaller) {
    // Atomic because the listing function may run on either of the two threads below.
    std::atomic<int> runs = 0;
    DeviceListingOnce listing([&] {
        ++runs;
        return std::optional<Output>(fixtures::toolOutput(0, "listed"));
    });
    std::optional<Output> first, second;
    {
        // The threads join at the end of this block, so both results are complete before they are
        // read. Each thread writes its own variable, which leaves the shared listing as the only
        // point of contact.
        std::jthread a([&] { first = listing.output(); });
        std::jthread b([&] { second = listing.output(); });
    }
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->stdout, "listed");
    EXPECT_EQ(second->stdout, "listed");
    EXPECT_EQ(listing.output()->stdout, "listed");
    EXPECT_EQ(runs, 1);

    DeviceListingOnce absent([&] {
        ++runs;
        return std::optional<Output>{};
    });
    EXPECT_FALSE(absent.output());
    EXPECT_FALSE(absent.output());
    // The counter stood at 1 and two requests raise it to 2. If an empty answer were not
    // remembered, the second request would run the tool again and make it 3.
    EXPECT_EQ(runs, 2) << "an absent answer is kept too";
}

TEST_F(SimulatorDevicesTest, AnnouncesShutDownDevicesThenTheirSizesThenTheRunningOnes) {
    // A and C get files of known size while B stays empty, so a device without contents must still
    // produce a size event.
    home.writeFileOfSize((device(udidA) / "data/a.bin").string(), 40960);
    device(udidB);
    home.writeFileOfSize((device(udidC) / "data/c.bin").string(), 8192);
    const std::string json = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
        {"udid": ")" + std::string(udidA) +
                             R"(", "state": "Shutdown"}, {"udid": ")" + udidB + R"(", "state": "Shutdown"},
        {"udid": ")" + udidC +
                             R"(", "state": "Booted"}]}})";
    DeviceListingOnce listing([&] { return std::optional<Output>(fixtures::toolOutput(0, json)); });

    std::vector<DeveloperScanEvent> events;
    auto stream = EventStream<DeveloperScanEvent>::make([&](EventStream<DeveloperScanEvent>::Sink& sink) {
        SimulatorDevices::scan(ScanAccess::full, listing, home.home(), now, sink);
    });
    while (auto event = stream.next()) events.push_back(std::move(*event));

    namespace E = DeveloperScanEvents;
    // Two devices found, two sizes and one group of running devices. The order lets a list appear
    // before the slower measuring is done.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(std::get<E::SimulatorFound>(events[0]).device.id, udidA);
    EXPECT_EQ(std::get<E::SimulatorFound>(events[1]).device.id, udidB);
    const auto& sizeA = std::get<E::SimulatorSizeResolved>(events[2]);
    EXPECT_EQ(sizeA.id, udidA);
    // A lower bound, since the space taken on disk can be larger than the bytes written.
    EXPECT_GE(sizeA.sizeBytes, 40960);
    EXPECT_EQ(std::get<E::SimulatorSizeResolved>(events[3]).id, udidB);
    // Running devices arrive together in one event with their sizes already filled in, unlike the
    // shut down ones, whose sizes follow separately.
    const auto& running = std::get<E::RunningSimulatorsFound>(events[4]).devices;
    ASSERT_EQ(ids(running), std::vector<std::string>{udidC});
    EXPECT_GE(running[0].sizeOnDisk.value_or(0), 8192);
}

}  // namespace vantorel
