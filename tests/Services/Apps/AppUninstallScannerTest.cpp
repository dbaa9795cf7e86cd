/*
 * Checks how installed apps are found, described and streamed. Tests write bundles into the
 * temporary machine, build a scanner over it with a fixed process list, and drain the stream into
 * a vector whose order they compare. Others call the static discovery and naming functions
 * directly. The cancellation test replaces the process list with a gate, so that it can stop the
 * scan at a known point.
 */
#include "AppsFixture.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "support/FixedRunningApps.h"

#include <future>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class ScannerTest : public AppsTest {
protected:
    // The only Homebrew prefix lies inside the temporary home, so casks come from what a test
    // writes there and not from the machine running the tests.
    AppUninstallScanner scanner(std::vector<RunningProcess> processes = {}) const {
        return AppUninstallScanner(places(), AppDotFolderCatalog{}, {home.base() / "opt/homebrew"},
                                   std::make_shared<FixedRunningApps>(std::move(processes)));
    }

    // Blocks until the scan ends, since next() returns empty only then. The result keeps the order
    // in which the apps were sent.
    std::vector<InstalledApp> scan(const AppUninstallScanner& scanner) const {
        auto stream = scanner.installedAppsStream();
        std::vector<InstalledApp> apps;
        while (auto app = stream.next()) apps.push_back(std::move(*app));
        return apps;
    }
};

TEST_F(ScannerTest, StreamsEveryInstalledAppWithWhatIsKnownOfIt) {
    const auto running = app(applications(), "Running", "com.example.running");
    const auto idle = app(userApplications() / "Tools", "Idle", "com.example.idle");
    const auto casked = app(applications(), "Casked", "com.example.casked");
    const auto prefix = home.base() / "opt/homebrew";
    // A minimal Homebrew prefix: an executable bin/brew and a Caskroom link that leads to the
    // bundle. The folder name below Caskroom gives the cask's token, "casked".
    home.writeFile((prefix / "bin/brew").string(), "#!/bin/sh\n");
    fs::permissions(prefix / "bin/brew", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(prefix / "Caskroom/casked/1");
    fs::create_symlink(casked, prefix / "Caskroom/casked/1/Casked.app");
    const Date opened = Date(std::chrono::seconds(1'600'000'000));
    // The last use is read from the executable inside the bundle, not from the bundle folder, so
    // the time is set there.
    home.setAccessTime((running / "Contents/MacOS/Running").string(), opened);
    app(applications(), "Brisklet", "local.vantorel.app");

    const auto apps = scan(
        scanner({FixedRunningApps::process(7, (running / "Contents/MacOS/Running").string(), "com.example.running")}));
    // Four bundles were written, but the one with the application's own identifier is left out.
    // The shared applications folder comes before the user's, so Idle is last although it was
    // written second. The assertion stops the test before an index could run past the end.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].bundleURL, casked);
    EXPECT_EQ(apps[0].homebrewCask, (HomebrewCask{"casked", prefix}));
    EXPECT_FALSE(apps[0].isRunning);
    EXPECT_EQ(apps[1].bundleURL, running);
    EXPECT_EQ(apps[1].name, "Running");
    EXPECT_EQ(apps[1].bundleID, "com.example.running");
    EXPECT_TRUE(apps[1].isRunning);
    EXPECT_EQ(apps[1].lastOpened, opened);
    EXPECT_EQ(apps[1].bundleSizeBytes, 0);
    EXPECT_EQ(apps[1].volumeName, std::nullopt);
    EXPECT_EQ(apps[2].bundleURL, idle);
    EXPECT_FALSE(apps[2].homebrewCask);
}

TEST_F(ScannerTest, AVolumeThatDoesNotRecordAccessTimesGivesNoLastUse) {
    const auto bundle = app(applications(), "Quiet");
    // With noatime the access time on disk does not follow use, so no date is reported in place of
    // a misleading one.
    writeMountTable({{applications(), "ext4", "rw,noatime"}});
    EXPECT_EQ(InstalledAppBundleSizing::lastOpened(bundle, AppBundleReach::readInfoPlist(bundle)), std::nullopt);
    // Only a plain name inside the bundle's own folder is read.
    EXPECT_EQ(InstalledAppBundleSizing::lastOpened(bundle, {{"CFBundleExecutable", "../../Contents/MacOS/Quiet"}}),
              std::nullopt);
}

// The first, third and fourth roots are one folder, spelled in two ways. Its bundle is kept at its
// first appearance, and the order of the roots decides the order of the result.
TEST_F(ScannerTest, ABundleUnderTwoRootsIsListedOnceUnderTheFirst) {
    const auto shared = app(applications() / "Suite", "Shared");
    const auto own = app(userApplications(), "Own");
    const auto bundles = AppUninstallScanner::discoverAppBundleURLs(
        {applications(), userApplications(), applications() / "x/..", applications()}, home.home());
    EXPECT_EQ(bundles, (std::vector<fs::path>{shared, own}));
}

// CFBundleDisplayName comes first, then CFBundleName, then the file name without its extension. An
// empty value is passed over like a missing one.
TEST_F(ScannerTest, NamesComeFromTheInfoPlistOrTheFileName) {
    const fs::path bundle = "/Applications/File Name.app";
    EXPECT_EQ(AppUninstallScanner::displayName(bundle, {{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "N"}}),
              "Shown");
    EXPECT_EQ(AppUninstallScanner::displayName(bundle, {{"CFBundleDisplayName", ""}, {"CFBundleName", "Named"}}),
              "Named");
    // A value of the wrong type falls through to the file name and must not throw.
    EXPECT_EQ(AppUninstallScanner::displayName(bundle, {{"CFBundleName", 4}}), "File Name");
    EXPECT_EQ(AppUninstallScanner::displayName(bundle, nlohmann::json::object()), "File Name");
}

TEST_F(ScannerTest, ProtectedAppsAreNeverListedButAlwaysStay) {
    const auto ours = app(applications() / "Own", "Brisklet", "local.vantorel.app");
    const auto mail = app(home.roots().system / "Applications", "Mail", "com.apple.mail");
    const auto notes = app(home.roots().system / "Cryptexes/App/System/Applications", "Safari", "com.apple.Safari");
    EXPECT_TRUE(AppUninstallScanner::discoverInstalledApps(places()).empty());
    EXPECT_TRUE(scan(scanner()).empty());

    // The bundles missing from the lists above come back here: those under the given roots first,
    // in root order, then the application's own.
    const auto kept = AppUninstallScanner::protectedApps(AppUninstallScanner::systemAppRoots(), places());
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].bundleURL, mail);
    EXPECT_EQ(kept[1].bundleURL, notes);
    EXPECT_EQ(kept[2].bundleURL, ours);
    EXPECT_EQ(kept[2].bundleID, "local.vantorel.app");
    // With no system roots given, the application's own bundle is still found through the places.
    EXPECT_EQ(AppUninstallScanner::protectedApps({}, places()).size(), 1u);
}

// Holds the scan at its reading of running processes until released, so a
// test can cancel before any app is sent.
class GatedRunningApps final : public RunningApps {
public:
    // Signals that the scan has arrived, then blocks it. A promise can be set, and its future
    // taken, only once, so one gate serves a single scan; a second call would throw.
    std::vector<RunningProcess> processes() const override {
        reached.set_value();
        release.get_future().wait();
        return {};
    }
    std::optional<std::string> executablePath(int32_t) const override { return std::nullopt; }
    ProcessProbe probe(int32_t) const override { return {}; }

    // Both are mutable because processes() is const and still has to use them. The scan sets
    // reached, and the test sets release.
    mutable std::promise<void> reached;
    mutable std::promise<void> release;
};

// The bundles make sure that an empty stream means cancelled and not nothing found. The order
// matters: wait for the gate, cancel, then release. Releasing first would let an app be sent
// before the cancel, and not releasing at all would leave the scan blocked.
TEST_F(ScannerTest, CancellingTheStreamStopsTheScan) {
    for (int i = 0; i < 50; ++i) app(applications(), "App" + std::to_string(i));
    auto gate = std::make_shared<GatedRunningApps>();
    auto reached = gate->reached.get_future();
    AppUninstallScanner gated(places(), AppDotFolderCatalog{}, {home.base() / "opt/homebrew"}, gate);
    auto stream = gated.installedAppsStream();
    reached.wait();
    stream.cancel();
    gate->release.set_value();
    EXPECT_FALSE(stream.next());
    EXPECT_TRUE(stream.isFinished());
}

// Unlike the installed list, this one includes the system's apps. Bundles are written in a
// different order from the expected one, which is applications, drives, added folders, then
// system.
TEST_F(ScannerTest, TheRegistryListsDrivesAddedFoldersAndTheSystemsApps) {
    const auto stick = drive("Stick");
    const auto portable = app(stick / "Applications", "Portable");
    const auto added = home.makeFolder("Apps");
    // The folder has to be recorded before its contents count, so a failure here ends the test.
    // The bundle can be written afterwards, because folders are read when registryBundles is
    // called.
    ASSERT_EQ(AppFolders::add(added, places(), Date{}), AppFolders::AddResult{});
    const auto own = app(added, "Own");
    const auto mail = app(home.roots().system / "Applications", "Mail", "com.apple.mail");
    const auto local = app(applications(), "Local");
    EXPECT_EQ(AppUninstallScanner::registryBundles(places()), (std::vector<fs::path>{local, portable, own, mail}));
}

// No bundle is written, and the stream still has to finish; otherwise scan() would wait in next()
// forever.
TEST_F(ScannerTest, NoApplicationFoldersEndTheStreamAtOnce) {
    EXPECT_TRUE(scan(scanner()).empty());
}

}  // namespace
