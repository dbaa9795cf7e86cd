#include <gtest/gtest.h>

#include <fstream>

#include "Services/Developer/DevScanner.h"
#include "Services/Simulators/Simctl.h"
#include "Services/Simulators/SimulatorDevices.h"
#include "support/FakeTools.h"
#include "DevScanEvents.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
namespace E = DeveloperScanEvents;

// Used both as a folder name on disk and in the fake device listing, so that the two describe the
// same simulator.
constexpr const char* udid = "AAAAAAAA-1111-4111-8111-111111111111";

using fixtures::drain;
using fixtures::eventsOf;

// The launcher and developer directory are kept per process: every test
// starts and ends without them.
class SimulatorChildren : public ::testing::Test {
protected:
    void SetUp() override { Simctl::forgetCachedAnswers(); }
    void TearDown() override { Simctl::forgetCachedAnswers(); }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(SimulatorChildren, ShareOneDeviceListingPerScan) {
    const auto developer = home.makeFolder("Xcode.app/Contents/Developer");
    // Without a CoreSimulator folder the scan starts no simulator tool, as the next test shows, so
    // this one has to exist before the scan.
    home.makeFolder((SimulatorDevices::devicesRoot(home.home()) / udid).string());
    // The key iOS-17-2 is expected to come out as "iOS 17.2". The same identifier appears as
    // runtimeIdentifier in the runtime listing below, and that match is what gives the runtime its
    // device count of 1.
    const auto devices = home.writeFile("fixtures/devices.json",
                                        R"({"devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [{"udid": ")" +
                                            std::string(udid) + R"(", "name": "iPhone 15", "state": "Shutdown"}]}})");
    const auto runtimes = home.writeFile("fixtures/runtimes.json", R"({"image-a": {"deletable": true,
        "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-2", "version": "17.2", "build": "21C62",
        "mountPath": "/Volumes/iOS_21C62", "kind": "Patchable", "state": "Ready", "sizeBytes": 5000}})");
    // The children run the tool at the same time, so each device listing
    // counts itself with one atomic append.
    const auto listings = home.path("fixtures/listings.log");
    fixtures::FakeTool select("xcode-select", "echo '" + developer.string() + "'");
    // Chooses the reply by the full argument text. Any call not foreseen here exits with 1, so a
    // changed command line fails instead of passing for an empty listing.
    fixtures::FakeTool xcrun("xcrun",
                             "case \"$*\" in\n"
                             "  '--find simctl') exit 0 ;;\n"
                             "  'simctl list devices -j') echo listed >> '" +
                                 listings.string() + "'; cat '" + devices.string() +
                                 "' ;;\n"
                                 "  'simctl runtime list -j') cat '" +
                                 runtimes.string() +
                                 "' ;;\n"
                                 "  *) exit 1 ;;\n"
                                 "esac");

    const auto events = drain(DevScanner::make()->scanDevToolsStream(ScanAccess::full));

    const auto found = eventsOf<E::SimulatorFound>(events);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device.id, udid);
    EXPECT_EQ(found[0].device.runtimeVersion, "iOS 17.2");
    ASSERT_EQ(eventsOf<E::SimulatorSizeResolved>(events).size(), 1u);
    const auto runtimesFound = eventsOf<E::SimulatorRuntimeFound>(events);
    ASSERT_EQ(runtimesFound.size(), 1u);
    EXPECT_EQ(runtimesFound[0].runtime.id, "image-a");
    // The one device listing answered both children.
    EXPECT_EQ(runtimesFound[0].runtime.deviceCount, 1);

    std::ifstream log(listings);
    std::string line;
    // Each run of the device listing appended one line, so the number of lines is the number of
    // runs. A second run would make it 2 even if the events looked the same.
    int deviceListings = 0;
    while (std::getline(log, line)) deviceListings += line == "listed" ? 1 : 0;
    EXPECT_EQ(deviceListings, 1);
}

TEST_F(SimulatorChildren, StartNoToolWithoutACoreSimulatorFolder) {
    home.makeMacStyleHome();
    // Provides one ordinary tool cache to find. The single DevToolFound event proves that the scan
    // did its work, so the missing simulator events below are not the result of a scan that did
    // nothing.
    home.writeFile(".npm/_cacache/index", "x");
    // Both fakes would succeed if called; they are here so that any call is recorded and can be
    // ruled out afterwards.
    fixtures::FakeTool select("xcode-select", "echo /Applications/Xcode.app/Contents/Developer");
    fixtures::FakeTool xcrun("xcrun", "exit 0");

    const auto events = drain(DevScanner::make()->scanDevToolsStream(ScanAccess::full));

    EXPECT_EQ(eventsOf<E::DevToolFound>(events).size(), 1u) << "the scan itself ran";
    EXPECT_TRUE(eventsOf<E::SimulatorFound>(events).empty());
    EXPECT_TRUE(eventsOf<E::SimulatorRuntimeFound>(events).empty());
    EXPECT_TRUE(select.invocations().empty());
    EXPECT_TRUE(xcrun.invocations().empty());
    EXPECT_FALSE(fs::exists(Simctl::directExecutable()));
}

}  // namespace vantorel
