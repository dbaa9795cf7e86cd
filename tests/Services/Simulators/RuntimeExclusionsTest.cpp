/*
 * Checks how excluded simulator runtimes are stored, matched and left out of runtime discovery.
 * The runtime store and the path store are reached through process-wide accessors that keep loaded
 * entries in memory, so the fixture deletes their files and forgets those entries around each
 * test, and a test calls relaunch when it wants an answer read back from disk. The discovery tests
 * build on the same fixture and replace the simulator tool with a table of canned answers. They
 * judge both the runtimes returned and the exact commands that were run.
 */
#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Services/Simulators/ExcludedSimulatorRuntimesStore.h"
#include "Services/Simulators/SimulatorRuntimeDiscovery.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "ToolOutput.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
namespace Store = ExcludedSimulatorRuntimesStore;
using Output = ProcessRunner::Output;

// Meant for literals known to parse, since the optional result is dereferenced without a check.
Date at(const char* text) {
    return *parseIsoDate(text);
}

// The default location is a fixed system path outside the temporary home, so tests in which the
// location has to match a path exclusion pass their own.
SimulatorRuntime runtime(const std::string& id, const std::string& build,
                         const std::string& headline = "iOS 17.2 Runtime",
                         fs::path location = "/Library/Developer/CoreSimulator/Volumes/iOS_21C62") {
    SimulatorRuntime found;
    found.id = id;
    found.build = build;
    found.sizeBytes = 7'000'000'000;
    found.locationURL = std::move(location);
    found.safetyInfo.headline = headline;
    return found;
}

// Every test starts with neither exclusion file, both stores as at launch.
class RuntimeExclusions : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Drops what both stores hold in memory but leaves their files alone, so the next question is
    // answered from disk. Both are cleared because a path exclusion can move from one store to the
    // other.
    static void relaunch() {
        Store::store().forgetLoadedEntries();
        ExcludedPathsStore::store().forgetLoadedEntries();
    }
    // The placeholder keeps an unreadable or absent file distinct from an empty one when contents
    // are compared.
    static std::string file() { return AtomicFile::read(Store::store().fileURL()).value_or("<missing>"); }

    fixtures::TempHome home;
    const Date now = at("2026-06-15T12:00:00Z");

private:
    // The files go first and the loaded entries last, so nothing read from an old file survives
    // into the next test. The empty writer undoes a failing one that a test may have installed,
    // and the error code keeps a failed removal from throwing.
    static void reset() {
        std::error_code error;
        fs::remove(Store::store().fileURL(), error);
        fs::remove(ExcludedPathsStore::store().fileURL(), error);
        Store::store().setWriter({});
        relaunch();
    }
};

}  // namespace

// An image identifier and a build are alternative keys: either one is enough to exclude a runtime.
TEST_F(RuntimeExclusions, MatchByImageOrByBuildButNeverByAnEmptyBuild) {
    EXPECT_TRUE(Store::allEntries().empty());
    EXPECT_FALSE(Store::isExcluded("image-a", "21C62"));
    // Asking must not create the file; only a write does.
    EXPECT_FALSE(fs::exists(Store::store().fileURL()));

    ASSERT_TRUE(Store::write(runtime("image-a", "21C62"), now));
    // A blank build is stored on purpose. This entry may be found through image-e, but must not
    // match image-f, whose build is blank as well.
    ASSERT_TRUE(Store::write(runtime("image-e", " "), now));
    relaunch();
    // Builds compare without regard to case or surrounding white space, so " 21c62\n" matches
    // 21C62, while the shorter 21C6 does not: the whole build has to agree.
    const struct {
        const char* image;
        const char* build;
        bool excluded;
    } cases[] = {
        {"image-a", "other", true}, {"image-b", "21C62", true}, {"image-b", " 21c62\n", true},
        {"image-b", "21C6", false}, {"image-e", "", true},      {"image-f", "", false},
        {"image-f", "  ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Store::isExcluded(c.image, c.build), c.excluded) << c.image << c.build;
}

// The second write for image-17 replaces the first, so three writes leave two entries and the date
// moves from January to now.
TEST_F(RuntimeExclusions, KeepOneEntryPerImageSortedByNameInIdenticalFiles) {
    ASSERT_TRUE(Store::write(runtime("image-17", "21C62", "iOS 17.2 Runtime"), at("2026-01-01T00:00:00Z")));
    ASSERT_TRUE(Store::write(runtime("image-9", "13E233", "iOS 9.3 Runtime"), now));
    ASSERT_TRUE(Store::write(runtime("image-17", "21C62", "iOS 17.2 Runtime"), now));
    const auto written = file();

    const auto entries = Store::allEntries();
    ASSERT_EQ(entries.size(), 2u);
    // Names sort by numeric value: 9.3 comes before 17.2, although plain character order would put
    // the 1 of 17 first.
    EXPECT_EQ(entries[0].displayName, "iOS 9.3 Runtime");
    EXPECT_EQ(entries[1], (ExcludedSimulatorRuntimeEntry{"image-17", "21C62", "iOS 17.2 Runtime", 7'000'000'000, now}));

    // Starts over and writes the same two runtimes in the opposite order. The bytes must come out
    // equal, so the file depends on its entries and not on the order they were added.
    fs::remove(Store::store().fileURL());
    relaunch();
    ASSERT_TRUE(Store::write(runtime("image-9", "13E233", "iOS 9.3 Runtime"), now));
    ASSERT_TRUE(Store::write(runtime("image-17", "21C62", "iOS 17.2 Runtime"), now));
    EXPECT_EQ(file(), written);
    relaunch();
    EXPECT_EQ(Store::allEntries(), entries) << "read back as written";
}

// The stored text has four of the five members an entry is compared by and lacks the date. Such an
// entry excludes nothing, by image or by build, and does not stop a later write from succeeding.
TEST_F(RuntimeExclusions, AnEntryMissingAMemberIsNotRead) {
    ASSERT_TRUE(AtomicFile::write(Store::store().fileURL(), R"({"image-a": {"imageID": "image-a", "build": "21C62",
        "displayName": "iOS 17.2 Runtime", "sizeBytes": 1}})"));
    relaunch();
    EXPECT_TRUE(Store::allEntries().empty());
    EXPECT_FALSE(Store::isExcluded("image-a", "21C62"));
    ASSERT_TRUE(Store::write(runtime("image-b", "20E247"), now));
    relaunch();
    ASSERT_EQ(Store::allEntries().size(), 1u);
    EXPECT_EQ(Store::allEntries()[0].imageID, "image-b");
}

// Earlier exclusions were kept as paths to a runtime's volume. Asking about a runtime with a date
// also moves a matching path exclusion into the runtime store, so this question can change both
// files.
TEST_F(RuntimeExclusions, MoveAnOlderPathExclusionOfTheRuntimesVolume) {
    const auto volume = home.roots().library / "Developer/CoreSimulator/Volumes/iOS_21C62";
    ASSERT_TRUE(ExcludedPathsStore::write(volume, "iOS", now));
    // This folder name ends where a build would follow. It would be picked up if an empty build
    // were allowed to match, and it must still be excluded at the end.
    const auto elsewhere = home.roots().library / "Developer/CoreSimulator/Volumes/iOS_";
    ASSERT_TRUE(ExcludedPathsStore::write(elsewhere, "iOS", now));
    // The location has nothing in common with the volume, so only the build can link them: 21c62
    // against the folder iOS_21C62, ignoring case.
    const auto legacy = runtime("image-a", "21c62", "iOS 17.2 Runtime", "/Volumes/mounted");
    EXPECT_EQ(Store::legacyPathKey(runtime("image-e", "")), std::nullopt) << "an empty build matches no volume";
    EXPECT_EQ(Store::legacyPathKey(legacy), ExcludedPathsStore::canonicalKey(volume));

    // When the runtime's entry cannot be saved the path exclusion stays.
    Store::store().setWriter([](const fs::path&, std::string_view) { return false; });
    // The answer is still yes while saving fails, because the path exclusion remains in force.
    // Removing it before the entry is saved would lose the user's choice.
    EXPECT_TRUE(Store::isExcluded(legacy, now));
    EXPECT_TRUE(ExcludedPathsStore::contains(volume));
    Store::store().setWriter({});
    // Forgets whatever the failed attempt left in memory, so the next call has to do the move
    // again with the working writer.
    Store::store().forgetLoadedEntries();

    EXPECT_TRUE(Store::isExcluded(legacy, now));
    EXPECT_FALSE(ExcludedPathsStore::contains(volume));
    EXPECT_TRUE(ExcludedPathsStore::contains(elsewhere));
    relaunch();
    // Asked by image and build alone after a relaunch, this can only be true if the moved entry
    // reached the file.
    EXPECT_TRUE(Store::isExcluded("image-a", "21c62"));

    // A path exclusion of the runtime's own location moves too.
    const auto located = runtime("image-l", "22A1", "iOS 18 Runtime", home.makeFolder("Runtimes/iOS 18"));
    ASSERT_TRUE(ExcludedPathsStore::write(located.locationURL, "iOS 18", now));
    EXPECT_TRUE(Store::isExcluded(located, now));
    EXPECT_FALSE(ExcludedPathsStore::contains(located.locationURL));
    EXPECT_FALSE(Store::isExcluded(runtime("image-z", "23A1", "x", "/elsewhere"), now));
}

namespace {

// The simulator tool's answers for runtime discovery, by command.
struct FakeSimctl {
    // Keyed by the arguments joined with single spaces, as in "runtime list -j". An empty optional
    // stands for a tool that gave no answer, and so does a command with no entry.
    std::map<std::string, std::optional<Output>> answers;
    std::vector<std::string> commands;

    std::optional<Output> operator()(const std::vector<std::string>& arguments, double) {
        std::string command;
        for (const auto& argument : arguments) command += (command.empty() ? "" : " ") + argument;
        // Recorded before the lookup, so commands without a canned answer are counted too.
        commands.push_back(command);
        const auto found = answers.find(command);
        return found == answers.end() ? std::nullopt : found->second;
    }
};

const char* runtimeList = R"({
    "image-a": {"deletable": true, "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                "version": "17.2", "build": "21C62", "mountPath": "/Volumes/a", "kind": "Patchable",
                "state": "Ready", "sizeBytes": 1000},
    "image-b": {"deletable": true, "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-16-4",
                "version": "16.4", "build": "20E247", "mountPath": "/Volumes/b", "kind": "Patchable",
                "state": "Ready", "sizeBytes": 1000}})";

class RuntimeDiscovery : public RuntimeExclusions {
protected:
    // The tool is captured by reference: it must outlive the returned value, and answers changed
    // later take effect. The assets root lies in the temporary home, which keeps the machine's own
    // runtimes out of the results.
    SimulatorRuntimeDiscovery::Tools tools(FakeSimctl& simctl, std::optional<Simctl::Launcher> launcher) {
        SimulatorRuntimeDiscovery::Tools tools;
        tools.run = [&simctl](const std::vector<std::string>& arguments, double timeout) {
            return simctl(arguments, timeout);
        };
        tools.launcher = [launcher] { return launcher; };
        tools.assetsRoot = home.base() / "System/Library/AssetsV2";
        return tools;
    }
};

// Joins identifier and explanation so that one comparison covers order, identity and wording.
std::vector<std::string> explanations(const std::vector<SimulatorRuntime>& runtimes) {
    std::vector<std::string> found;
    for (const auto& runtime : runtimes) found.push_back(runtime.id + ": " + runtime.safetyInfo.explanation.str());
    return found;
}

}  // namespace

TEST_F(RuntimeDiscovery, RunsNothingWithoutSimulatorsAndNothingMoreWhenTheListingFails) {
    FakeSimctl simctl;
    int listings = 0;
    DeviceListingOnce devices([&] {
        ++listings;
        return std::optional<Output>{};
    });
    EXPECT_TRUE(
        SimulatorRuntimeDiscovery::discover(now, false, devices, tools(simctl, Simctl::Launcher::xcrun)).empty());
    EXPECT_TRUE(simctl.commands.empty());

    // No output, a failing exit status, and a run that timed out. The last two carry a valid list,
    // so they are rejected for how the run ended and not for what it printed.
    for (const auto& failed : {std::optional<Output>{}, std::optional<Output>{fixtures::toolOutput(1, runtimeList)},
                               std::optional<Output>{fixtures::toolOutput(0, runtimeList, "", true)}}) {
        simctl.answers["runtime list -j"] = failed;
        EXPECT_TRUE(
            SimulatorRuntimeDiscovery::discover(now, true, devices, tools(simctl, Simctl::Launcher::xcrun)).empty());
    }
    // One command per round shows that discovery stops at the failed listing, before asking for
    // Xcode's choice or for the devices.
    EXPECT_EQ(simctl.commands, std::vector<std::string>(3, "runtime list -j"));
    EXPECT_EQ(listings, 0);
}

TEST_F(RuntimeDiscovery, ExplainsRuntimesFromTheToolsListings) {
    FakeSimctl simctl;
    simctl.answers["runtime list -j"] = fixtures::toolOutput(0, runtimeList);
    // The chosen build is that of image-a, while the device listing below gives two devices to the
    // runtime of image-b, so each explanation has a different cause.
    simctl.answers["runtime match list -j"] =
        fixtures::toolOutput(0, R"({"iphoneos17.2": {"chosenRuntimeBuild": "21C62"}})");
    DeviceListingOnce devices([] {
        return std::optional<Output>{
            fixtures::toolOutput(0, R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-16-4": [{}, {}]}})")};
    });
    auto found = SimulatorRuntimeDiscovery::discover(now, true, devices, tools(simctl, Simctl::Launcher::xcrun));
    EXPECT_EQ(explanations(found),
              (std::vector<std::string>{
                  "image-a: Xcode creates new simulators on this runtime. Xcode downloads it again (1 KB) if a "
                  "simulator needs it.",
                  "image-b: 2 simulators use it. Xcode downloads it again (1 KB) if a simulator needs it."}));
    EXPECT_EQ(simctl.commands,
              (std::vector<std::string>{"runtime list -j", "runtime match list -j", "list runtimes -j"}));

    // Without xcrun and without Xcode's answer, no runtime is Xcode's choice.
    simctl.answers.erase("runtime match list -j");
    found = SimulatorRuntimeDiscovery::discover(now, true, devices, tools(simctl, Simctl::Launcher::direct));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].safetyInfo.explanation.view().starts_with("No simulator uses it. Last use unknown."))
        << found[0].safetyInfo.explanation;
    // With xcrun a missing answer is reported as unknown, not taken to mean that Xcode chose
    // another runtime.
    found = SimulatorRuntimeDiscovery::discover(now, true, devices, tools(simctl, Simctl::Launcher::xcrun));
    EXPECT_TRUE(found[0].safetyInfo.explanation.view().starts_with("Could not check whether Xcode"));
}

TEST_F(RuntimeDiscovery, LeavesOutExcludedRuntimes) {
    FakeSimctl simctl;
    simctl.answers["runtime list -j"] = fixtures::toolOutput(0, runtimeList);
    // The device listing is absent here, so exclusions have to work without it.
    DeviceListingOnce devices([] { return std::optional<Output>{}; });
    const auto discover = [&] {
        std::vector<std::string> kept;
        for (const auto& found :
             SimulatorRuntimeDiscovery::discover(now, true, devices, tools(simctl, Simctl::Launcher::xcrun)))
            kept.push_back(found.id);
        return kept;
    };
    EXPECT_EQ(discover(), (std::vector<std::string>{"image-a", "image-b"}));

    // A folder above a runtime's location, excluded from scans: left out, not moved.
    ASSERT_TRUE(ExcludedPathsStore::write("/Volumes", "Volumes", now));
    // The runtimes are mounted at /Volumes/a and /Volumes/b, so the one parent folder covers both.
    EXPECT_TRUE(discover().empty());
    EXPECT_TRUE(Store::allEntries().empty());
    ASSERT_TRUE(ExcludedPathsStore::remove("/Volumes"));

    // The image matches neither runtime; the build, once trimmed and compared without case,
    // matches image-b.
    ASSERT_TRUE(Store::write(runtime("another-image", "20e247 "), now));
    EXPECT_EQ(discover(), std::vector<std::string>{"image-a"}) << "the same build under another image";
}

}  // namespace vantorel
