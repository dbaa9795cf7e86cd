/*
 * Checks how the simulator tools are found and run and how their answers are read: device list
 * JSON, runtime builds against downloads on disk, the choice between xcrun and a simctl started
 * directly, and the xcode-select lookup. Most tests pass plain values and lambdas to the code and
 * keep their cases in tables. Tests that need files work under a TempHome, and the one that runs
 * real processes puts FakeTool scripts in place of xcode-select and xcrun. Simctl remembers
 * answers between calls, so that test must drop them before each new setup and once more at its
 * end.
 */
#include <gtest/gtest.h>

#include "Platform/IsoDate.h"
#include "Services/Simulators/Simctl.h"
#include "Services/Simulators/SimulatorDeviceList.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "support/FakeTools.h"
#include "ToolOutput.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

using Output = ProcessRunner::Output;

TEST(SimulatorDeviceList, ParsesDevicesPerRuntime) {
    // The first runtime mixes a complete entry, an object with fields of the wrong type and a bare
    // number. "broken" holds an object where a list belongs.
    const auto list = SimulatorDeviceList::parse(R"({"devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-17-0": [
            {"udid": "AAAAAAAA-0000-0000-0000-000000000001", "name": "iPhone", "state": "Booted",
             "isAvailable": false, "lastBootedAt": "2026-01-02T03:04:05Z", "dataPath": "/d/data"},
            {"name": 7, "isAvailable": "yes"},
            3
        ],
        "broken": {"not": "a list"},
        "empty": []
    }})");
    ASSERT_TRUE(list);
    const auto& devices = list->devicesByRuntime.at("com.apple.CoreSimulator.SimRuntime.iOS-17-0");
    // The object with bad fields still becomes a device, while the bare 3 does not.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (SimulatorDeviceList::Device{"AAAAAAAA-0000-0000-0000-000000000001", "iPhone", "Booted",
                                                       false, parseIsoDate("2026-01-02T03:04:05Z"), "/d/data"}));
    // A field that is absent or of the wrong type falls back to its default: the name 7 gives no
    // name, and "yes" is not a boolean, so availability stays true.
    EXPECT_EQ(devices[1],
              (SimulatorDeviceList::Device{std::nullopt, std::nullopt, "", true, std::nullopt, std::nullopt}));
    // Counts take the raw length of the list, so the first runtime has 3 although only 2 devices
    // were parsed. A value that is no list counts as 0.
    EXPECT_EQ(
        list->countsByRuntime,
        (std::map<std::string, int>{{"com.apple.CoreSimulator.SimRuntime.iOS-17-0", 3}, {"broken", 0}, {"empty", 0}}));
    // One runtime can have parsed devices and be unreadable at once. An empty list is readable and
    // stays out of the set.
    EXPECT_EQ(list->unreadableRuntimes,
              (std::set<std::string>{"com.apple.CoreSimulator.SimRuntime.iOS-17-0", "broken"}));

    // UDIDs match whatever their case. The empty text must not match either, although one parsed
    // device has no UDID.
    EXPECT_TRUE(list->contains("aaaaaaaa-0000-0000-0000-000000000001"));
    EXPECT_FALSE(list->contains("AAAAAAAA-0000-0000-0000-000000000002"));
    EXPECT_FALSE(list->contains(""));
}

TEST(SimulatorDeviceList, RejectsTextThatIsNoDeviceList) {
    // Each text gives no value instead of an empty list, so a failed read cannot pass for a
    // machine without devices.
    for (const char* text : {"", "not json", "[]", R"({"runtimes": {}})", R"({"devices": []})"}) {
        EXPECT_FALSE(SimulatorDeviceList::parse(text)) << text;
    }
}

TEST(SimulatorRuntimes, JudgesBuildsAndApplesDownloads) {
    using Builds = std::optional<std::set<std::string>>;
    // No downloads value means they could not be read, which differs from an empty set. The
    // "Patchable" kinds are not held even with nothing known. The other kinds are held when the
    // build or the downloads are unknown, or when the build is among them: "21A328" matches "
    // 21a328\n". A blank build counts as known but matches nothing, not even a blank download.
    const struct {
        const char* kind;
        std::optional<std::string> build;
        Builds downloads;
        bool held;
    } cases[] = {
        {"Patchable", "21A328", Builds{{"21A328"}}, false},
        {"Patchable Legacy", std::nullopt, std::nullopt, false},
        {"Legacy Download", "21A328", Builds{{" 21a328\n"}}, true},
        {"Legacy Download", "21A328", Builds{{"21A329"}}, false},
        {"Legacy Download", std::nullopt, Builds{{"21A328"}}, true},
        {"Legacy Download", "21A328", std::nullopt, true},
        {"", "21A328", Builds{std::set<std::string>{}}, false},
        {"Legacy Download", " ", Builds{{"", " \n"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimulatorRuntimes::isHeldByAppleDownload(c.kind, c.build, c.downloads), c.held)
            << c.kind << " " << c.build.value_or("none");
    }
    // Two blank builds are equal once trimmed, yet they are not the same build; otherwise two
    // missing values would pair up.
    EXPECT_FALSE(SimulatorRuntimes::isSameBuild("  ", ""));
    EXPECT_FALSE(SimulatorRuntimes::isSameBuild("", ""));
    EXPECT_TRUE(SimulatorRuntimes::isSameBuild(" 21c62\n", "21C62"));
    // The whole build has to match; a shared beginning is not enough.
    EXPECT_FALSE(SimulatorRuntimes::isSameBuild("21A", "21A3"));
    EXPECT_FALSE(SimulatorRuntimes::isLegacyImage("Patchable"));
    // The kind is compared with its case, so the lower-case spelling counts as a legacy image.
    EXPECT_TRUE(SimulatorRuntimes::isLegacyImage("patchable"));
}

// An empty argument yields a plist whose Build key is present but blank, which the listing test
// relies on.
std::string assetPlist(const std::string& build) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>MobileAssetProperties</key><dict><key>Build</key><string>)" +
           build + "</string></dict></dict></plist>";
}

TEST(SimulatorRuntimes, ListsDownloadsUnderTheAssetRoot) {
    fixtures::TempHome home;
    // The root lies below the TempHome, which therefore has to exist before this call.
    const auto root = SimulatorRuntimes::mobileAssetRoot();
    EXPECT_EQ(root, home.base() / "System/Library/AssetsV2");
    // A missing root is a known answer, no downloads, and so gives an empty list and not nullopt.
    EXPECT_EQ(SimulatorRuntimes::downloads(root), std::vector<SimulatorRuntimes::Download>{}) << "missing root";

    const auto type = root / "com_apple_MobileAsset_iOSSimulatorRuntime";
    // Written in the reverse of the expected order, so the order in the result does not come from
    // the order of creation.
    home.writeFile((type / "b.asset/Info.plist").string(), assetPlist("21A328"));
    home.writeFile((type / "a.asset/Info.plist").string(), assetPlist("20E247"));
    // A stray file beside the assets and a garbage plist under another asset type are passed over
    // without failing the listing.
    home.writeFile((type / "notes.txt").string(), "x");
    home.writeFile((root / "com_apple_MobileAsset_Font7/x.asset/Info.plist").string(), "garbage");
    EXPECT_EQ(SimulatorRuntimes::downloads(root),
              (std::vector<SimulatorRuntimes::Download>{{"20E247", type / "a.asset"}, {"21A328", type / "b.asset"}}));

    // One asset without a usable build voids the whole listing. A shortened list could make a
    // runtime look free of its download, while nullopt makes isHeldByAppleDownload answer that an
    // older runtime is held.
    home.writeFile((type / "c.asset/Info.plist").string(), assetPlist(""));
    EXPECT_EQ(SimulatorRuntimes::downloads(root), std::nullopt) << "an asset without a build";
    // Takes away the first cause, so the next nullopt can only come from the file standing where
    // an asset folder belongs.
    std::filesystem::remove_all(type / "c.asset");
    home.writeFile((root / "com_apple_MobileAsset_watchOSSimulatorRuntime").string(), "a file, not a folder");
    EXPECT_EQ(SimulatorRuntimes::downloads(root), std::nullopt) << "an unlistable asset folder";
}

TEST(Simctl, DispatchesThroughXcrunOrDirectly) {
    fixtures::TempHome home;
    const auto direct = Simctl::directExecutable().string();
    EXPECT_EQ(Simctl::directExecutable(),
              home.base() / "Library/Developer/PrivateFrameworks/CoreSimulator.framework/Resources/bin/simctl");
    // A failing exit with this error text is what marks a refusal by xcrun itself, the one case
    // here that leads to a second run.
    const Output refused = fixtures::toolOutput(1, "", "xcrun: error: unable to find utility \"simctl\"\n");
    const Output listed = fixtures::toolOutput(0, "{}");
    // Direct runs answer with exit 7 and xcrun runs with xcrunAnswer, so the expected output also
    // tells which launcher had the last word. Without a launcher nothing runs at all.
    const struct {
        const char* name;
        std::optional<Simctl::Launcher> launcher;
        Output xcrunAnswer;
        bool directExecutable;
        std::vector<std::string> expectedRuns;
        std::optional<Output> expected;
    } cases[] = {
        {"no launcher", std::nullopt, listed, true, {}, std::nullopt},
        {"direct", Simctl::Launcher::direct, listed, true, {direct + " list"}, fixtures::toolOutput(7)},
        {"xcrun", Simctl::Launcher::xcrun, listed, true, {"xcrun simctl list"}, listed},
        {"xcrun refused, retried directly",
         Simctl::Launcher::xcrun,
         refused,
         true,
         {"xcrun simctl list", direct + " list"},
         fixtures::toolOutput(7)},
        {"xcrun refused, nothing to retry with",
         Simctl::Launcher::xcrun,
         refused,
         false,
         {"xcrun simctl list"},
         refused},
    };
    for (const auto& c : cases) {
        std::vector<std::string> runs;
        const ToolLaunch launch = [&](const std::string& executable, const std::vector<std::string>& arguments,
                                      double) {
            // The direct path is kept whole and any other executable is cut to its file name, so
            // the expected lines do not depend on where xcrun lives.
            std::string line = executable == direct ? direct : std::filesystem::path(executable).filename().string();
            for (const auto& argument : arguments) line += " " + argument;
            runs.push_back(line);
            return executable == direct ? std::optional(fixtures::toolOutput(7)) : std::optional(c.xcrunAnswer);
        };
        // The last argument answers whether the direct simctl can be executed. When it says no
        // after a refusal, the refusal itself is returned.
        const auto output =
            Simctl::dispatch({"list"}, 30, c.launcher, launch, [&](const std::string&) { return c.directExecutable; });
        EXPECT_EQ(output, c.expected) << c.name;
        EXPECT_EQ(runs, c.expectedRuns) << c.name;
    }
}

TEST(Simctl, ChoosesAndKeepsALauncher) {
    using L = Simctl::Launcher;
    const Output found = fixtures::toolOutput(0);
    const Output notFound = fixtures::toolOutput(72);
    // Checks the arguments of the lookup and answers with a fixed output: exit 0 means xcrun can
    // find simctl, exit 72 that it cannot.
    const auto launchAnswering = [](Output answer) {
        return [answer](const std::string&, const std::vector<std::string>& arguments, double) {
            EXPECT_EQ(arguments, (std::vector<std::string>{"--find", "simctl"}));
            return std::optional(answer);
        };
    };
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    const auto executable = [](const std::string&) { return true; };
    const auto notExecutable = [](const std::string&) { return false; };
    // xcrun wins when the first check passes and the lookup succeeds. If either fails, the direct
    // simctl is taken where it is executable, and otherwise there is no launcher.
    EXPECT_EQ(Simctl::resolveLauncher(yes, launchAnswering(found), notExecutable), L::xcrun);
    EXPECT_EQ(Simctl::resolveLauncher(yes, launchAnswering(notFound), executable), L::direct);
    EXPECT_EQ(Simctl::resolveLauncher(no, launchAnswering(found), executable), L::direct);
    EXPECT_EQ(Simctl::resolveLauncher(no, launchAnswering(found), notExecutable), std::nullopt);

    // A remembered xcrun is checked again and may give way to the direct simctl. A remembered
    // direct launcher stays even when the check says it is not executable, and a remembered "none"
    // stays none although both checks would pass.
    EXPECT_EQ(Simctl::stillUsable(L::xcrun, yes, notExecutable), L::xcrun);
    EXPECT_EQ(Simctl::stillUsable(L::xcrun, no, executable), L::direct);
    EXPECT_EQ(Simctl::stillUsable(L::xcrun, no, notExecutable), std::nullopt);
    EXPECT_EQ(Simctl::stillUsable(L::direct, no, notExecutable), L::direct);
    EXPECT_EQ(Simctl::stillUsable(std::nullopt, yes, executable), std::nullopt);
}

TEST(Simctl, TellsXcrunRefusals) {
    // A refusal needs a failing exit, no timeout, and either the xcrun error prefix after leading
    // blanks or a text about the license. "Invalid device: x" is an answer from simctl, so it is
    // no refusal.
    const struct {
        Output output;
        bool refused;
    } cases[] = {
        {fixtures::toolOutput(1, "", "  xcrun: error: invalid active developer path\n"), true},
        {fixtures::toolOutput(69, "", "You have not agreed to the Xcode license agreements."), true},
        {fixtures::toolOutput(69, "", "Run 'xcodebuild -license' to accept"), true},
        {fixtures::toolOutput(1, "", "Invalid device: x"), false},
        {fixtures::toolOutput(0, "", "xcrun: error: x"), false},
        {fixtures::toolOutput(15, "", "xcrun: error: x", true), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Simctl::xcrunRefused(c.output), c.refused) << c.output.stderr;
}

TEST(DeveloperDirectory, ReadsXcodeSelect) {
    fixtures::TempHome home;
    const auto folder = home.makeFolder("Xcode.app/Contents/Developer");
    using K = DeveloperDirectory::Lookup::Kind;
    // No output or a timeout leaves the question unanswered, even if the text names a real folder.
    // A failing exit, blank text or a path that is no folder means missing. A found path loses its
    // trailing newline.
    const struct {
        std::optional<Output> output;
        DeveloperDirectory::Lookup expected;
    } cases[] = {
        {std::nullopt, {K::unanswered, ""}},
        {fixtures::toolOutput(0, folder.string(), "", true), {K::unanswered, ""}},
        {fixtures::toolOutput(2, folder.string()), {K::missing, ""}},
        {fixtures::toolOutput(0, " \n"), {K::missing, ""}},
        {fixtures::toolOutput(0, home.path("Missing").string()), {K::missing, ""}},
        {fixtures::toolOutput(0, folder.string() + "\n"), {K::found, folder.string()}},
    };
    for (const auto& c : cases) {
        const auto lookup = DeveloperDirectory::resolve(
            [&](const std::string&, const std::vector<std::string>& arguments, double) {
                EXPECT_EQ(arguments, std::vector<std::string>{"-p"});
                return c.output;
            },
            [](const std::string& path) { return std::filesystem::is_directory(path); });
        EXPECT_EQ(lookup, c.expected);
    }
}

TEST(Simctl, FindsSimulatorDataInTheHomeOrASystemFolder) {
    fixtures::TempHome home;
    const auto system = Simctl::systemSimulatorFolders();
    ASSERT_EQ(system.size(), 2u);
    // The second system folder lies below the TempHome library, so the test can create it.
    EXPECT_EQ(system[1], home.roots().library / "Developer/CoreSimulator");
    EXPECT_FALSE(Simctl::coreSimulatorPresent(home.home(), system));
    home.makeFolder(system[1].string());
    EXPECT_TRUE(Simctl::coreSimulatorPresent(home.home(), system)) << "only the system data folder";
    // The same home without the system folders gives false, which shows that the answer before
    // came from them alone.
    EXPECT_FALSE(Simctl::coreSimulatorPresent(home.home(), {})) << "without the system folders";
    // Only existence counts, so a plain file at the path is enough.
    home.writeFile("Library/Developer/CoreSimulator", "a file is enough");
    EXPECT_TRUE(Simctl::coreSimulatorPresent(home.home(), {}));
}

TEST(Simctl, RunsThroughFakeXcrunAndFindsNoToolOnThisMachine) {
    fixtures::TempHome home;
    const auto developer = home.makeFolder("Xcode.app/Contents/Developer");
    {
        // Prints the developer folder whatever it is asked.
        fixtures::FakeTool select("xcode-select", "echo '" + developer.string() + "'");
        // Succeeds silently for --find, which selects xcrun as the launcher, and echoes its
        // arguments for every other call.
        fixtures::FakeTool xcrun("xcrun", "[ \"$1\" = --find ] && exit 0; echo \"ran $*\"");
        // Without this an answer remembered from an earlier test could decide the launcher before
        // the fakes are asked.
        Simctl::forgetCachedAnswers();
        const auto output = Simctl::run({"list", "devices", "--json"}, 30);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->stdout, "ran simctl list devices --json\n");
        auto later = Simctl::runAsync({"runtime", "list", "-j"}, 30);
        const auto answered = later.get();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->stdout, "ran simctl runtime list -j\n");
        EXPECT_EQ(DeveloperDirectory::active(), developer.string());
    }
    {
        // No developer directory, no xcrun, no simulator framework.
        fixtures::FakeTool select("xcode-select", "exit 2");
        fixtures::FakeTool xcrun("xcrun", "exit 0");
        // Deletes the script behind the fake, so starting xcrun fails instead of exiting with 0.
        std::filesystem::remove(xcrun.path());
        Simctl::forgetCachedAnswers();
        EXPECT_EQ(Simctl::run({"list"}, 30), std::nullopt);
    }
    // Keeps answers learned from the fakes from reaching later tests in the same process.
    Simctl::forgetCachedAnswers();
}

}  // namespace
}  // namespace vantorel
