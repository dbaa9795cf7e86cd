/*
 * Checks that a simulator runtime excluded in one store is still excluded in the next, through the
 * file both use. The fixture feeds runtime discovery a fixed listing in place of the simulator
 * tool; the test scans, excludes a runtime, drops the store and scans again with a new one. The
 * exclusion store is reached through a static call and keeps loaded entries in memory, so these
 * must be forgotten wherever a fresh read is meant.
 */
#include "ScanFlowFixture.h"

#include "Services/Simulators/ExcludedSimulatorRuntimesStore.h"
#include "Services/Simulators/SimulatorRuntimeDiscovery.h"
#include "Services/Store/RuntimeExclusionFile.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

const char* runtimeList = R"({
    "image-a": {"deletable": true, "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                "version": "17.2", "build": "21C62", "mountPath": "/Volumes/a", "kind": "Patchable",
                "state": "Ready", "sizeBytes": 5000000000},
    "image-b": {"deletable": true, "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-16-4",
                "version": "16.4", "build": "20E247", "mountPath": "/Volumes/b", "kind": "Patchable",
                "state": "Ready", "sizeBytes": 4000000000}})";

// A store wired to the runtime exclusion file, whose developer scans run
// runtime discovery over a fixed listing of the simulator tool.
class RuntimeExclusionFileTest : public ScanFlowTest {
protected:
    void SetUp() override {
        // Starts from no exclusions, whatever an earlier run left in the file.
        forgetFile();
        home.makeFolder("Library/Developer/CoreSimulator");
    }
    void TearDown() override {
        // The base class first lets open flows run to their end, so the file is removed only after
        // that.
        ScanFlowTest::TearDown();
        forgetFile();
    }
    static void forgetFile() {
        std::error_code error;
        // The error code is not looked at, so a file that is absent or cannot be removed does not
        // stop the test.
        fs::remove(ExcludedSimulatorRuntimesStore::store().fileURL(), error);
        // Removing the file alone would leave the entries already loaded in force.
        ExcludedSimulatorRuntimesStore::store().forgetLoadedEntries();
    }

    std::unique_ptr<KestroStore> makeWiredStore() {
        auto dependencies = scanDependencies();
        useRuntimeExclusionFile(dependencies);
        // The closure copies what home.home() returns, so the stream's producer does not reach
        // back into the fixture for it.
        dependencies.scanSources->developer = [home = home.home()](ScanAccess) {
            return EventStream<DeveloperScanEvent>::make([home](EventStream<DeveloperScanEvent>::Sink& sink) {
                DeviceListingOnce devices([] { return std::optional<ProcessRunner::Output>{}; });
                SimulatorRuntimeDiscovery::Tools tools;
                tools.run = [](const std::vector<std::string>& arguments, double) {
                    ProcessRunner::Output output;
                    // Only the runtime listing is answered; any other command comes back with
                    // status 1.
                    if (arguments == std::vector<std::string>{"runtime", "list", "-j"})
                        output.stdout = runtimeList;
                    else
                        output.status = 1;
                    return std::optional<ProcessRunner::Output>{output};
                };
                tools.launcher = [] { return std::optional<Simctl::Launcher>{Simctl::Launcher::xcrun}; };
                SimulatorRuntimeDiscovery::scan(devices, home, Date{}, sink, tools);
            });
        };
        return makeStore(std::move(dependencies));
    }

    std::vector<std::string> scannedRuntimes(KestroStore& store) {
        auto scan = store.scanDeveloper();
        EXPECT_TRUE(pump([&] { return !store.isScanningDeveloper(); }));
        std::vector<std::string> ids;
        for (const auto& runtime : store.simulatorRuntimes()) ids.push_back(runtime.id);
        return ids;
    }
};

}  // namespace

TEST_F(RuntimeExclusionFileTest, AnExcludedRuntimeStaysOutOfScansAfterARestart) {
    auto store = makeWiredStore();
    ASSERT_EQ(scannedRuntimes(*store), (std::vector<std::string>{"image-a", "image-b"}));

    store->excludeFromScans(store->simulatorRuntimes().front());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(store->simulatorRuntimes().size(), 1u);
    EXPECT_TRUE(fs::exists(ExcludedSimulatorRuntimesStore::store().fileURL()));
    store.reset();

    // As after a restart: the file is read anew by a new store.
    ExcludedSimulatorRuntimesStore::store().forgetLoadedEntries();
    auto restarted = makeWiredStore();
    ASSERT_EQ(restarted->excludedSimulatorRuntimes().size(), 1u);
    // The name comes back from the file, as this store has not scanned yet.
    EXPECT_EQ(restarted->excludedSimulatorRuntimes()[0].displayName, "iOS 17.2 Runtime");
    EXPECT_EQ(scannedRuntimes(*restarted), std::vector<std::string>{"image-b"});
}

}  // namespace vantorel::testing
