/*
 * Checks the removal of simulator devices and runtimes, from the delete command to the reported
 * result. Device tests mostly run a scripted simctl and judge a removal by the device list and the
 * folder afterwards, not by the exit code alone. Runtime tests mostly go through RuntimeWorld,
 * which plays simctl, the clock, the sleeps and the free space from shared counters, so a wait of
 * three minutes takes no real time. A runtime removal reads the list, compares older kinds with
 * Apple's downloads, deletes, polls until the runtime is gone, waits for its download and lets the
 * free space settle. The counters show how far a run came.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Platform/Clock.h"
#include "Services/Simulators/Simctl.h"
#include "Services/Simulators/SimulatorRemoval.h"
#include "support/FakeTools.h"
#include "ToolOutput.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using namespace SimulatorRemoval;
using Gain = VolumeCapacityReader::SettledGain;
using Output = ProcessRunner::Output;

// Has upper-case letters in its first group, which deviceSimctl lists in lower case.
constexpr const char* udid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t GB = 1'000'000'000;

// simctl as a script: `delete` runs `deleteScript`; `list devices` prints
// the device list, naming the device while `listed` is true.
std::string deviceSimctl(const std::string& deleteScript, bool listed) {
    // The first eight characters are swapped for their lower-case form, so the device is only
    // found if case is ignored. The other list names a different device, which keeps it readable
    // and not empty. The doubled braces are literal braces for fmt.
    const std::string devices =
        listed ? fmt::format(R"({{"devices":{{"r":[{{"udid":"{}"}}]}}}})", std::string(udid).replace(0, 8, "0a1b2c3d"))
               : R"({"devices":{"r":[{"udid":"11111111-2222-4333-8444-555555555555"}]}})";
    return "case \"$1\" in\n delete) " + deleteScript + " ;;\n list) printf '%s' '" + devices + "' ;;\nesac";
}

// The runner holds the tool by reference, so the tool has to outlive it.
SimctlRunner runnerFor(const fixtures::FakeTool& tool) {
    return [&tool](const std::vector<std::string>& arguments, double timeout) {
        return ProcessRunner::run(tool.path().string(), arguments, timeout);
    };
}

// Notes the requested pauses without waiting. The function returned by sleep() points back at this
// object, which must stay in place while it is in use.
struct RecordedSleeps {
    std::vector<double> seconds;
    Sleep sleep() {
        return [this](Seconds interval) { seconds.push_back(interval.count()); };
    }
};

TEST(SimulatorDeviceRemoval, ConfirmsWithTheListAndTheFolder) {
    // The checks column is the number of list reads after the delete. After exit 0 a device that
    // seems to remain is checked four times, since it may vanish a little later; after a failing
    // exit one check settles the matter. A failed delete still counts as removed when neither list
    // nor folder shows the device.
    const struct {
        const char* name;
        std::string deleteScript;
        bool listed;
        bool folderStays;
        SimulatorDeviceRemoval expected;
        std::size_t checks;
    } cases[] = {
        {"deleted and gone", "exit 0", false, false, SimulatorDeviceRemoval::removed(), 1},
        {"deleted, folder stays", "exit 0", false, true,
         SimulatorDeviceRemoval::failed(CleanFailureReason::unknown,
                                        "exit 0, but the device is still listed or its folder is still there"),
         4},
        {"failed without text, still listed (UDID in other case)", "exit 1", true, false,
         SimulatorDeviceRemoval::failed(CleanFailureReason::unknown, "exit 1: no error text"), 1},
        {"failed, yet gone", "echo oops >&2; exit 1", false, false, SimulatorDeviceRemoval::removed(), 1},
        {"xcrun refused", "printf '  xcrun: error: unable to find utility \"simctl\"\\n' >&2; exit 72", true, false,
         SimulatorDeviceRemoval::failed(CleanFailureReason::simulatorToolsMissing,
                                        "exit 72: xcrun: error: unable to find utility \"simctl\""),
         1},
        {"service out of date", "echo 'CoreSimulator is out of date' >&2; exit 2", true, false,
         SimulatorDeviceRemoval::failed(CleanFailureReason::simulatorServiceNeedsRestart,
                                        "exit 2: CoreSimulator is out of date"),
         1},
    };
    for (const auto& c : cases) {
        fixtures::FakeTool simctl("simctl", deviceSimctl(c.deleteScript, c.listed));
        RecordedSleeps sleeps;
        const auto result = removeSimulatorDevice(
            udid, "/d", runnerFor(simctl), [&](const std::filesystem::path&) { return c.folderStays; }, Seconds(0.5),
            sleeps.sleep());
        EXPECT_EQ(result, c.expected) << c.name;
        const auto runs = simctl.invocations();
        // One delete plus the checks; a further call of any kind would break this sum.
        ASSERT_EQ(runs.size(), 1 + c.checks) << c.name;
        EXPECT_EQ(runs[0], (std::vector<std::string>{"delete", udid})) << c.name;
        EXPECT_EQ(runs[1], (std::vector<std::string>{"list", "devices", "--json"})) << c.name;
        // Pauses fall only between checks: 4 checks give 3 pauses of 0.5 seconds, a single check
        // gives none.
        EXPECT_EQ(sleeps.seconds, std::vector<double>(c.checks - 1, 0.5)) << c.name;
    }
}

TEST(SimulatorDeviceRemoval, ToolThatCannotStartOrRunsOver) {
    const Output timedOut = fixtures::toolOutput(15, "", "Timed out", true);
    const struct {
        const char* name;
        std::optional<Output> deleteOutput;
        SimulatorDeviceRemoval expected;
    } cases[] = {
        {"could not start", std::nullopt,
         SimulatorDeviceRemoval::failed(CleanFailureReason::simulatorToolsMissing, "could not launch simctl")},
        {"timed out", timedOut, SimulatorDeviceRemoval::failed(CleanFailureReason::unknown, "timed out after 120s")},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> runs;
        std::vector<double> timeouts;
        const SimctlRunner runner = [&](const std::vector<std::string>& arguments, double timeout) {
            runs.push_back(arguments);
            timeouts.push_back(timeout);
            // Every call but the delete fails, so the list cannot confirm that the device is gone,
            // and the folder check below says it is still there.
            return arguments[0] == "delete" ? c.deleteOutput : std::optional(fixtures::toolOutput(1));
        };
        EXPECT_EQ(removeSimulatorDevice(
                      udid, "/d", runner, [](const auto&) { return true; }, Seconds(0)),
                  c.expected)
            << c.name;
        // The first call is the delete, and its limit is the figure quoted in the "timed out after
        // 120s" text.
        EXPECT_EQ(timeouts.front(), 120) << c.name;
    }
}

TEST(SimulatorDeviceRemoval, OnlyAUuidReachesSimctl) {
    // "all" and "unavailable" are words simctl delete accepts in place of a device and could
    // remove many at once. The last value is a UUID one digit short.
    for (const char* notADevice : {"all", "unavailable", "--set", "", "0A1B2C3D-0000-4000-8000-00000000ABC"}) {
        bool ran = false;
        const auto result = removeSimulatorDevice(
            notADevice, "/d",
            [&](const auto&, double) {
                ran = true;
                return std::optional(fixtures::toolOutput(0));
            },
            [](const auto&) { return false; }, Seconds(0));
        EXPECT_EQ(result.kind, SimulatorDeviceRemoval::Kind::failed) << notADevice;
        // The text is turned down before the runner is called, not after simctl has answered.
        EXPECT_FALSE(ran) << notADevice;
    }
}

TEST(SimulatorDeviceRemoval, LiveRunnerOnThisMachineCannotStartSimctl) {
    fixtures::TempHome home;
    fixtures::FakeTool select("xcode-select", "exit 2");
    fixtures::FakeTool xcrun("xcrun", "exit 0");
    // With the script deleted, starting xcrun fails although the fake was set up to succeed.
    std::filesystem::remove(xcrun.path());
    // liveSimctl goes through the remembered launcher, so an answer from an earlier test has to be
    // dropped first.
    Simctl::forgetCachedAnswers();
    EXPECT_EQ(removeSimulatorDevice(
                  udid, home.path("d"), liveSimctl, [](const auto&) { return false; }, Seconds(0)),
              SimulatorDeviceRemoval::failed(CleanFailureReason::simulatorToolsMissing, "could not launch simctl"));
    Simctl::forgetCachedAnswers();
}

// A runtime remover's world: simctl as a scripted function, a fake clock
// that the sleeps advance, and the readings of the available bytes.
struct RuntimeWorld {
    std::string identifier = "AAAA-RUNTIME";
    std::string kind = "Patchable";
    // Equals the build of the download that RuntimeRemovalTest writes, so a world of an older kind
    // is refused unless its build is changed.
    std::optional<std::string> build = "21A328";
    // With 1, the read before the delete finds the runtime and the first poll after it does not.
    int listedReads = 1;  // reads of the list that still name the runtime
    std::optional<Output> deleteOutput = fixtures::toolOutput(0);
    // When set, it answers every list read and listReads stays at 0.
    std::optional<Output> listFailure;
    // The first reading is the space before the delete and the later ones follow it. The last two
    // differ by only 10 MB, which counts as settled.
    std::vector<std::optional<std::int64_t>> readings{100 * GB, 105 * GB, 105 * GB + 10 * MB};
    // Called after each sleep with the number of sleeps so far, starting at 1, so a test can
    // change the disk in the middle of a wait.
    std::function<void(int)> onSleep;

    int listReads = 0;
    int deletes = 0;
    int availableReads = 0;
    double clock = 1000;
    std::vector<double> sleeps;

    std::string listJson() const {
        nlohmann::json entry = nlohmann::json::object();
        entry["kind"] = kind;
        // Without a build the key is left out altogether rather than written as null.
        if (build) entry["build"] = *build;
        // nlohmann turns a list of pairs that start with a string into an object, so this is an
        // object keyed by identifier. The second entry makes the lookup go by that key.
        return nlohmann::json{{identifier, entry}, {"OTHER", {{"kind", "x"}}}}.dump();
    }

    SimctlRunner runner() {
        return [this](const std::vector<std::string>& arguments, double timeout) -> std::optional<Output> {
            if (arguments == std::vector<std::string>{"runtime", "list", "-j"}) {
                EXPECT_EQ(timeout, 30);
                if (listFailure) return listFailure;
                // The counter rises before the comparison: with listedReads at 3, reads 1 to 3
                // name the runtime and read 4 returns an empty object.
                return fixtures::toolOutput(0, ++listReads <= listedReads ? listJson() : "{}");
            }
            // Anything but the list read has to be this exact delete, so an unexpected command
            // fails the test here.
            EXPECT_EQ(arguments, (std::vector<std::string>{"runtime", "delete", identifier}));
            EXPECT_EQ(timeout, 180);
            ++deletes;
            return deleteOutput;
        };
    }

    SimulatorRuntimeRemoval remove(const std::filesystem::path& assetsRoot) {
        RuntimeWaits waits;
        // Both intervals are one second, so the number of recorded sleeps equals the seconds
        // waited.
        waits.pollInterval = Seconds(1.0);
        waits.settleInterval = Seconds(1.0);
        waits.sleep = [this](Seconds interval) {
            sleeps.push_back(interval.count());
            // The fake clock moves only here. Without this step a wait bounded by a deadline would
            // never reach it.
            clock += interval.count();
            if (onSleep) onSleep(static_cast<int>(sleeps.size()));
        };
        waits.now = [this] { return clock; };
        return removeSimulatorRuntime(
            identifier, runner(), assetsRoot,
            [this]() -> std::optional<std::int64_t> {
                // Counts the reading and repeats the last value once the list is used up. readings
                // must not be empty, as there would be no element to return.
                const auto index = std::min<std::size_t>(availableReads++, readings.size() - 1);
                return readings[index];
            },
            waits);
    }
};

std::string removalAssetPlist(const std::string& build) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>MobileAssetProperties</key><dict>"
           "<key>Build</key><string>" +
           build + "</string></dict></dict></plist>";
}

struct RuntimeRemovalTest : ::testing::Test {
    fixtures::TempHome home;
    // Members are initialised in the order they are declared, so home has to come before assets
    // and assets before download.
    std::filesystem::path assets = home.makeFolder(home.base().string() + "/System/Library/AssetsV2");
    std::filesystem::path download = assets / "com_apple_MobileAsset_iOSSimulatorRuntime" / "4f2a.asset";

    // Writing the plist is what puts the download on disk, under the one build the cases match or
    // miss.
    void SetUp() override { home.writeFile((download / "Info.plist").string(), removalAssetPlist("21A328")); }
};

TEST_F(RuntimeRemovalTest, PatchableRuntimeIsNeverRefused) {
    RuntimeWorld world;
    // One read before the delete and two polls after it still name the runtime; the fourth read no
    // longer does.
    world.listedReads = 3;
    const auto result = world.remove(assets);
    ASSERT_EQ(result.kind, SimulatorRuntimeRemoval::Kind::removed) << result.text;
    EXPECT_FALSE(result.isLegacyImage);
    // 105.01 GB at the end less 100 GB before the delete gives 5.01 GB.
    EXPECT_EQ(result.freed, Gain::gained(5 * GB + 10 * MB));
    // The download has the same build as the runtime. For this kind that does not stop the
    // removal, but the result reports that the download is still there, with its size.
    EXPECT_EQ(result.download.kind, RuntimeDownloadAfterRemoval::Kind::kept);
    ASSERT_TRUE(result.download.bytes);
    EXPECT_GT(*result.download.bytes, 0);
    EXPECT_EQ(world.deletes, 1);
    // Two more list reads named the runtime, each followed by a poll
    // interval; then ten waits for the download, one settle interval.
    EXPECT_EQ(world.listReads, 4);
    EXPECT_EQ(world.sleeps, std::vector<double>(2 + 10 + 1, 1.0));
}

TEST_F(RuntimeRemovalTest, OlderRuntimeHeldByAppleDownloadIsRefused) {
    // The comparison ignores case and blanks, yet the text quotes the build as it was given,
    // trailing space included. A root that is a file cannot be listed, and a missing build cannot
    // be compared; both lead to a refusal, because a link to a download cannot be ruled out.
    const struct {
        const char* name;
        std::string kind;
        std::optional<std::string> build;
        std::filesystem::path root;
        std::string text;
    } cases[] = {
        {"matching build", "Legacy Download", "21a328 ", assets,
         "older runtime mounted from Apple's download of build 21a328 "},
        {"unreadable asset root", "Disk Image", "21A328",
         assets / "com_apple_MobileAsset_iOSSimulatorRuntime/4f2a.asset/Info.plist",
         "older runtime whose Apple download could not be checked"},
        {"no build", "Disk Image", std::nullopt, assets, "older runtime whose Apple download could not be checked"},
    };
    for (const auto& c : cases) {
        RuntimeWorld world;
        world.kind = c.kind;
        world.build = c.build;
        EXPECT_EQ(world.remove(c.root), SimulatorRuntimeRemoval::refused(c.text)) << c.name;
        // A refusal comes before simctl is asked to delete anything.
        EXPECT_EQ(world.deletes, 0) << c.name;
    }
}

TEST_F(RuntimeRemovalTest, OlderRuntimeOfAnotherBuildIsRemovedAsLegacyImage) {
    RuntimeWorld world;
    world.kind = "Disk Image";
    // Differs from the 21A328 on disk, so that download does not hold this runtime and is not
    // reported as kept, although it stays where it is.
    world.build = "22B81";
    const auto result = world.remove(assets);
    ASSERT_EQ(result.kind, SimulatorRuntimeRemoval::Kind::removed) << result.text;
    EXPECT_TRUE(result.isLegacyImage);
    EXPECT_EQ(result.download, RuntimeDownloadAfterRemoval::notKept());
}

TEST_F(RuntimeRemovalTest, DownloadRemovedDuringTheWaitIsNotKept) {
    RuntimeWorld world;
    // The first poll already finds the runtime gone and needs no sleep, so sleeps 1 and 2 belong
    // to the wait for the download. Its disappearance ends that wait before the full ten.
    world.onSleep = [&](int count) {
        if (count == 2) std::filesystem::remove_all(download);
    };
    const auto result = world.remove(assets);
    EXPECT_EQ(result.download, RuntimeDownloadAfterRemoval::notKept());
    // Two download waits, then the settle interval.
    EXPECT_EQ(world.sleeps.size(), 3u);
}

TEST_F(RuntimeRemovalTest, FailuresBeforeAndDuringTheDelete) {
    // The deletes column tells on which side of the delete a case fails: 0 for a list that cannot
    // be used, 1 for trouble with the delete itself. A timeout counts as failure even with exit 0,
    // error text is trimmed, and a silent failure reports its exit code instead.
    const struct {
        const char* name;
        std::function<void(RuntimeWorld&)> arrange;
        std::string text;
        int deletes;
    } cases[] = {
        {"list cannot be read", [](RuntimeWorld& w) { w.listFailure = fixtures::toolOutput(1); },
         "Could not read simctl runtime list", 0},
        {"list is not an object", [](RuntimeWorld& w) { w.listFailure = fixtures::toolOutput(0, "[1]"); },
         "Could not read simctl runtime list", 0},
        {"list is not JSON", [](RuntimeWorld& w) { w.listFailure = fixtures::toolOutput(0, "\xff{"); },
         "Could not read simctl runtime list", 0},
        {"runtime no longer listed", [](RuntimeWorld& w) { w.listedReads = 0; },
         "simctl runtime list no longer names the runtime", 0},
        {"cannot launch", [](RuntimeWorld& w) { w.deleteOutput = std::nullopt; }, "Could not launch simctl", 1},
        {"delete timed out", [](RuntimeWorld& w) { w.deleteOutput = fixtures::toolOutput(0, "", "", true); },
         "simctl runtime delete timed out after 180s", 1},
        {"delete failed with text", [](RuntimeWorld& w) { w.deleteOutput = fixtures::toolOutput(3, "", " busy \n"); },
         "busy", 1},
        {"delete failed silently", [](RuntimeWorld& w) { w.deleteOutput = fixtures::toolOutput(3); },
         "simctl runtime delete failed (exit 3)", 1},
    };
    for (const auto& c : cases) {
        // Each case needs its own world, because the counters carry on from one removal to the
        // next.
        RuntimeWorld world;
        c.arrange(world);
        EXPECT_EQ(world.remove(assets), SimulatorRuntimeRemoval::failed(c.text)) << c.name;
        EXPECT_EQ(world.deletes, c.deletes) << c.name;
    }
}

TEST_F(RuntimeRemovalTest, RuntimeStillListedAfterTheDeadlineFails) {
    RuntimeWorld world;
    // Far more reads than the deadline allows, so the runtime never leaves the list.
    world.listedReads = 1'000'000;
    EXPECT_EQ(world.remove(assets), SimulatorRuntimeRemoval::failed("runtime still listed after 180s"));
    EXPECT_EQ(world.sleeps.size(), 180u);
    // One read before the delete, then one poll for each of the 180 seconds. The clock reaches the
    // deadline in the last sleep, and no further read follows.
    EXPECT_EQ(world.listReads, 1 + 180);
}

TEST_F(RuntimeRemovalTest, FreedSpaceSettlesOrStaysUnknown) {
    // The reads column includes the one before the delete; if that one is unknown, no later
    // reading is taken. A rise of 30 MB in all and a loss of space both end below the noise floor.
    // Steps of 100 MB never settle, so the search gives up after 10 readings past the first.
    const struct {
        const char* name;
        std::vector<std::optional<std::int64_t>> readings;
        Gain expected;
        int reads;
    } cases[] = {
        {"before unknown", {std::nullopt, 5 * GB}, Gain::unknown(), 1},
        {"rising 100 MB per reading", {}, Gain::unknown(), 11},
        {"settled large gain", {100 * GB, 105 * GB, 105 * GB + 10 * MB}, Gain::gained(5 * GB + 10 * MB), 3},
        {"settled small gain", {100 * GB, 100 * GB + 20 * MB, 100 * GB + 30 * MB}, Gain::belowNoiseFloor(), 3},
        {"space shrank", {100 * GB, 99 * GB, 99 * GB}, Gain::belowNoiseFloor(), 3},
        {"reading fails", {100 * GB, 101 * GB, std::nullopt}, Gain::unknown(), 3},
    };
    for (const auto& c : cases) {
        RuntimeWorld world;
        world.build = "22B81";
        world.readings = c.readings;
        if (world.readings.empty()) {
            // Thirteen readings, while eleven are used. With a shorter list the repeated last
            // value would look like settled space.
            for (int i = 0; i <= 12; ++i) world.readings.push_back(100 * GB + i * 100 * MB);
        }
        const auto result = world.remove(assets);
        EXPECT_EQ(result.freed, c.expected) << c.name;
        EXPECT_EQ(world.availableReads, c.reads) << c.name;
    }
}

TEST_F(RuntimeRemovalTest, WaitsKeepTheirPacingInRealTime) {
    RuntimeWorld world;
    world.build = "22B81";
    world.listedReads = 3;
    RuntimeWaits waits;
    // Only the intervals are set; sleep and clock keep their defaults, so this test really waits.
    waits.pollInterval = Seconds(0.02);
    waits.settleInterval = Seconds(0.01);
    const double started = monotonicSeconds();
    // The free space never changes, so it settles after a single interval.
    const auto result = removeSimulatorRuntime(
        world.identifier, world.runner(), assets, [] { return std::optional<std::int64_t>(GB); }, waits);
    const double elapsed = monotonicSeconds() - started;
    EXPECT_EQ(result.kind, SimulatorRuntimeRemoval::Kind::removed);
    // Two poll intervals while listed, one settle interval.
    EXPECT_GE(elapsed, 2 * 0.02 + 0.01 - 0.002);
}

TEST(SimulatorPaths, RecognisesDeviceFoldersAndVanishedItems) {
    // The UUID has to sit directly in Devices below CoreSimulator. The path is normalised first,
    // so "x/.." and a trailing slash do no harm, and the UDID keeps the case it was written in.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/Users/a/Library/Developer/CoreSimulator/Devices/0a1b2c3d-0000-4000-8000-00000000abcd",
         "0a1b2c3d-0000-4000-8000-00000000abcd"},
        {"/Users/a/Library/Developer/CoreSimulator/Devices/x/../0A1B2C3D-0000-4000-8000-00000000ABCD/",
         "0A1B2C3D-0000-4000-8000-00000000ABCD"},
        {"/Users/a/Library/Developer/CoreSimulator/Other/0A1B2C3D-0000-4000-8000-00000000ABCD", std::nullopt},
        {"/Users/a/Library/Developer/Devices/0A1B2C3D-0000-4000-8000-00000000ABCD", std::nullopt},
        {"/Users/a/Library/Developer/CoreSimulator/Devices/device_set.plist", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(coreSimulatorDeviceUDID(path), expected) << path;

    fixtures::TempHome home;
    const auto file = home.writeFile("file", "x");
    const auto dangling = home.makeSymlink("dangling", home.path("nowhere"));
    EXPECT_TRUE(stillOnDisk(file));
    // The link itself counts, not its target, so a dangling link is still there to be removed.
    EXPECT_TRUE(stillOnDisk(dangling));
    EXPECT_FALSE(stillOnDisk(home.path("nowhere")));
    // Nothing can exist below a plain file, so the error this lookup meets counts as gone.
    EXPECT_FALSE(stillOnDisk(file / "below"));
    EXPECT_EQ(downloadAfterRemoval(home.path("nowhere")), RuntimeDownloadAfterRemoval::notKept());
}

}  // namespace
}  // namespace vantorel
