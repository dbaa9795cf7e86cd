/*
 * Lays out small Mac-style homes on disk, scans them, and checks which locations are announced and
 * with what key, name and folder name. A test first writes its files, then calls `scan()`, which
 * stores the events that the lookup helpers search by path. Files written after a scan show up
 * only in the next one. The first two tests need no home and check the naming functions directly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Services/Junk/JunkScan.h"
#include "ScanEvents.h"
#include "support/FakeSizing.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class JunkItems : public ::testing::Test {
protected:
    JunkItems() { home.makeMacStyleHome(); }

    std::string path(std::string_view relative) const { return home.path(relative).string(); }

    // The one item announced at the location; fails the test when there is
    // not exactly one.
    CacheItem onlyItemAt(std::string_view relative) const {
        // Items are matched by the first of their paths, written in full, so the relative location
        // is resolved against the home first.
        const auto items = fixtures::itemsAt(events, path(relative));
        EXPECT_EQ(items.size(), 1u) << relative;
        // `EXPECT_EQ` records a failure but does not return, so a blank item is handed back rather
        // than calling `front()` on an empty vector.
        return items.empty() ? CacheItem(std::nullopt, CacheLocation{}, "", false, {}) : items.front();
    }
    bool announced(std::string_view relative) const { return !fixtures::itemsAt(events, path(relative)).empty(); }

    // Replaces the events of an earlier scan, so a test that scans twice sees only what the second
    // one found.
    void scan(ScanAccess access = ScanAccess::full) { events = fixtures::scan(access, clock); }

    fixtures::TempHome home;
    fixtures::FakeSizing sizing;
    // The scanner shares this clock, and tests set file ages relative to its `now()`, so an age of
    // seven days does not depend on when the test runs.
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::vector<CacheScanEvent> events;
};

}  // namespace

TEST(JunkNames, ApplicationSupportHeadlinesDropVendorPrefixes) {
    // A known prefix is cut off whole, so "com.google.Chrome" leaves "Chrome"; a folder name
    // without one is kept as it is. Either way " Cache" is added.
    const std::pair<const char*, const char*> cases[]{
        {"com.google.Chrome", "Chrome Cache"},
        {"company.thebrowser.Browser", "Browser Cache"},
        {"com.apple.Music", "Music Cache"},
        {"Slack", "Slack Cache"},
        {"com.Google.Chrome", "com.Google.Chrome Cache"},  // the prefixes are matched exactly
    };
    for (const auto& [folder, headline] : cases) EXPECT_EQ(applicationSupportHeadline(folder), headline) << folder;
}

TEST(JunkNames, ContainerBundleIDIsTheComponentAfterContainers) {
    // The path is normalized before the component is picked: in the second case "a/.." cancels out
    // and "com.other" follows Containers. With nothing after Containers, or no Containers at all,
    // there is no ID.
    const std::pair<const char*, std::optional<std::string>> cases[]{
        {"/Users/u/Library/Containers/com.example.app/Data/Library/Caches", "com.example.app"},
        {"/Users/u/Library/Containers/a/../com.other/Data", "com.other"},
        {"/Users/u/Library/Containers", std::nullopt},
        {"/Users/u/Library/Caches/x", std::nullopt},
    };
    for (const auto& [path, bundleID] : cases) EXPECT_EQ(containerBundleID(path), bundleID) << path;
}

TEST_F(JunkItems, TwoCachesOfAnUnknownAppFolderShareOneApplicationSupportKey) {
    home.writeFile("Library/Application Support/Foo/Local State", "{}");
    home.makeFolder("Library/Application Support/Foo/GPUCache");
    home.makeFolder("Library/Application Support/Foo/Code Cache");
    // Has the same Local State file and GPUCache folder as Foo, so only the folder's name can keep
    // it out of the findings.
    home.writeFile("Library/Application Support/MobileSync/Local State", "{}");  // never searched
    home.makeFolder("Library/Application Support/MobileSync/GPUCache");
    scan();

    for (const auto* cache : {"GPUCache", "Code Cache"}) {
        const auto item = onlyItemAt(std::string("Library/Application Support/Foo/") + cache);
        // The key is built from the app folder, not from the cache folder, which is why both
        // caches end up with the same one.
        EXPECT_EQ(item.definitionKey(), "application-support:Foo");
        EXPECT_EQ(item.appName, "Foo Cache");
        EXPECT_EQ(item.locations().front().folderName, "Foo");
    }
    EXPECT_FALSE(announced("Library/Application Support/MobileSync/GPUCache"));
}

TEST_F(JunkItems, AnAppFolderTheDatabaseKnowsUsesItsKey) {
    home.writeFile("Library/Application Support/Slack/Local State", "{}");
    home.makeFolder("Library/Application Support/Slack/GPUCache");
    scan();
    // Laid out like an unknown app's folder, which would get "application-support:Slack"; the
    // database's own key takes its place.
    EXPECT_EQ(onlyItemAt("Library/Application Support/Slack/GPUCache").definitionKey(), "slack");
}

TEST_F(JunkItems, AnUnfinishedDownloadCountsFromSevenDaysOld) {
    home.writeFile("Downloads/week.zip.crdownload");
    // Exactly seven days old, so this pins the limit as inclusive.
    home.setModificationTime("Downloads/week.zip.crdownload", clock->now() - 7 * 24h);
    home.writeFile("Downloads/almost.zip.crdownload");
    // Six days and 23 hours old, one hour short of the limit.
    home.setModificationTime("Downloads/almost.zip.crdownload", clock->now() - (7 * 24h - 1h));
    home.makeFolder("Downloads/old.part");  // only a ".download" folder counts
    home.setModificationTime("Downloads/old.part", clock->now() - 30 * 24h);
    home.makeFolder("Downloads/old.download");
    home.setModificationTime("Downloads/old.download", clock->now() - 30 * 24h);
    scan();

    EXPECT_EQ(onlyItemAt("Downloads/week.zip.crdownload").locations().front().folderName, "Unfinished Downloads");
    EXPECT_TRUE(announced("Downloads/old.download"));
    EXPECT_FALSE(announced("Downloads/almost.zip.crdownload"));
    EXPECT_FALSE(announced("Downloads/old.part"));

    // The files are unchanged and the first one was announced a moment ago, so the access level
    // alone makes the difference.
    scan(ScanAccess::limited);  // the downloads folder is a protected place
    EXPECT_FALSE(announced("Downloads/week.zip.crdownload"));
}

TEST_F(JunkItems, ElectronUpdaterFoldersShareOneExplanation) {
    home.makeFolder("Library/Caches/com.first.app-updater/pending");
    // The capital U shows that the "-updater" ending is matched without regard to case.
    home.makeFolder("Library/Caches/com.second.app-Updater/pending");
    home.makeFolder("Library/Caches/com.third.app-updater");  // no pending downloads
    scan();

    const auto first = onlyItemAt("Library/Caches/com.first.app-updater");
    const auto second = onlyItemAt("Library/Caches/com.second.app-Updater");
    EXPECT_EQ(first.definitionKey(), "electron-updater-downloads");
    EXPECT_EQ(second.definitionKey(), first.definitionKey());
    // The key is shared, but each finding keeps its own folder's name, so the two can still be
    // told apart.
    EXPECT_EQ(first.locations().front().folderName, "com.first.app-updater");
    EXPECT_EQ(second.locations().front().folderName, "com.second.app-Updater");
    // `onlyItemAt` also requires this folder to be announced: without a pending folder it is still
    // a cache, only under another key.
    EXPECT_NE(onlyItemAt("Library/Caches/com.third.app-updater").definitionKey(), first.definitionKey());
}

// Only a real folder in the caches folder is a finding: a plain file and a
// link to a folder are passed over, whatever the listing calls them.
TEST_F(JunkItems, OnlyRealFoldersInTheCachesFolderAreAnnounced) {
    home.writeFile("Library/Caches/com.example.real/blob", "b");
    home.writeFile("Library/Caches/com.example.file", "f");
    home.writeFile("elsewhere/blob", "b");
    fs::create_directory_symlink(home.path("elsewhere"), home.path("Library/Caches/com.example.link"));
    scan();

    EXPECT_TRUE(announced("Library/Caches/com.example.real"));
    EXPECT_FALSE(announced("Library/Caches/com.example.file"));
    EXPECT_FALSE(announced("Library/Caches/com.example.link"));
}

TEST_F(JunkItems, ACacheNamedAfterAnInstalledAppGetsTheAppsName) {
    // The bundle ID equals the name of the first cache folder below, and that match is what
    // supplies "Notes Plus" as its name.
    home.tree().writeAppBundle(home.roots().applications.string(), "Notes Plus", "com.example.notes");
    home.makeFolder("Library/Caches/com.example.notes");
    home.makeFolder("Library/Caches/com.example.unknown");
    scan();
    EXPECT_EQ(onlyItemAt("Library/Caches/com.example.notes").appName, "Notes Plus");
    // No installed app has this ID, so the folder name itself serves as the app name.
    EXPECT_EQ(onlyItemAt("Library/Caches/com.example.unknown").appName, "com.example.unknown");
}

TEST_F(JunkItems, SpotifyCacheIsLeftAloneWhileItHoldsDownloadedTracks) {
    home.makeFolder("Library/Caches/com.spotify.client/Data");
    scan();
    EXPECT_TRUE(announced("Library/Caches/com.spotify.client"));
    // A single stored track is enough. The cache folder itself has not changed since the first
    // scan, so its disappearance comes from this file in another folder.
    home.writeFile("Library/Application Support/Spotify/PersistentCache/Storage/ab/track.file", "music");
    scan();
    EXPECT_FALSE(announced("Library/Caches/com.spotify.client"));
}

TEST_F(JunkItems, LogsAreAnnouncedByNameAndCrashReportsOnceOnTheirOwn) {
    // Created before alpha, so the order checked below cannot come from the order of creation.
    home.writeFile("Library/Logs/zeta.log", "z");
    home.makeFolder("Library/Logs/alpha");
    home.writeFile("Library/Logs/DiagnosticReports/app.crash", "c");
    scan();

    std::vector<std::string> logOrder;
    // Keeps the order in which the items were announced. The crash reports folder lies inside Logs
    // too, but carries another folder name and so stays out of this list.
    for (const auto& item : fixtures::foundItems(events))
        if (item.locations().front().folderName == "Logs") logOrder.push_back(item.path().filename().string());
    EXPECT_EQ(logOrder, (std::vector<std::string>{"alpha", "zeta.log"}));
    const auto crashReports = onlyItemAt("Library/Logs/DiagnosticReports");
    EXPECT_EQ(crashReports.definitionKey(), "crashreports");
    // The folder was written just now, yet the item carries the fixed `distantPast()` value
    // instead of a date from the disk.
    EXPECT_EQ(crashReports.locations().front().lastModified, distantPast());
    EXPECT_EQ(onlyItemAt("Library/Logs/zeta.log").definitionKey(), "applogs");
}

TEST_F(JunkItems, ContainerCachesAreNamedAfterTheirApp) {
    home.tree().writeAppBundle(home.roots().applications.string(), "Notes Plus", "com.example.notes");
    // An installed app with a folder inside its caches: that folder is announced by itself and
    // named after the app and the folder together.
    home.makeFolder("Library/Containers/com.example.notes/Data/Library/Caches/thumbnails");
    // No app with this ID is installed and the caches hold only a plain file, so the Caches folder
    // as a whole becomes the one item, named after the ID.
    home.writeFile("Library/Containers/com.example.gone/Data/Library/Caches/blob.db", "x");
    home.makeFolder("Library/Containers/com.apple.Safari/Data/Library/Caches/WebKit");
    scan();

    const auto thumbnails = onlyItemAt("Library/Containers/com.example.notes/Data/Library/Caches/thumbnails");
    EXPECT_EQ(thumbnails.appName, "Notes Plus thumbnails");
    EXPECT_EQ(thumbnails.locations().front().folderName, "thumbnails");
    const auto gone = onlyItemAt("Library/Containers/com.example.gone/Data/Library/Caches");
    EXPECT_EQ(gone.appName, "com.example.gone Cache");
    EXPECT_EQ(gone.locations().front().folderName, "com.example.gone");
    // Has the same layout as the thumbnails folder above and was scanned with full access, but
    // Safari's container is passed over here.
    EXPECT_FALSE(announced("Library/Containers/com.apple.Safari/Data/Library/Caches/WebKit"));
}

TEST_F(JunkItems, KnownCachesShareTheirKeyAndSkipFullAccessRowsWhenLimited) {
    home.makeFolder("Library/iTunes/iPhone Software Updates");
    home.makeFolder("Library/iTunes/iPad Software Updates");
    home.writeFile("Movies/CacheClip", "a file, not a cache folder");
    home.makeFolder("Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
    scan(ScanAccess::limited);

    const auto iPhone = onlyItemAt("Library/iTunes/iPhone Software Updates");
    // Two missing keys would compare equal as well, so the key has to be shown to exist before the
    // two are compared.
    EXPECT_TRUE(iPhone.definitionKey().has_value());
    EXPECT_EQ(onlyItemAt("Library/iTunes/iPad Software Updates").definitionKey(), iPhone.definitionKey());
    EXPECT_FALSE(announced("Movies/CacheClip"));
    // This one is a real folder, unlike CacheClip, and is left out because the scan ran with
    // limited access.
    EXPECT_FALSE(announced("Library/Containers/com.apple.mail/Data/Library/Mail Downloads"));
}

TEST_F(JunkItems, AStaleBrowserFrameworkIsAlwaysCheckFirstWithoutAKey) {
    const auto versions =
        home.roots().applications / "Google Chrome.app/Contents/Frameworks/Google Chrome Framework.framework/Versions";
    home.makeFolder((versions / "119.0").string());
    home.makeFolder((versions / "120.0").string());
    // The link marks 120.0 as the version in use, which leaves 119.0 as the stale one.
    home.makeSymlink((versions / "Current").string(), "120.0");
    scan(ScanAccess::limited);

    const auto items = fixtures::itemsAt(events, (versions / "119.0").string());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().definitionKey(), std::nullopt);
    // An item without a key is identified by its path instead, with "path:" in front.
    EXPECT_EQ(items.front().id(), "path:" + (versions / "119.0").string());
    EXPECT_EQ(items.front().safetyInfo.level, SafetyLevel::medium);
    EXPECT_EQ(items.front().appName, "Google Chrome Old Version 119.0");
    // The version that Current points to must never be offered.
    EXPECT_TRUE(fixtures::itemsAt(events, (versions / "120.0").string()).empty());
}

TEST_F(JunkItems, OnlyRealMacOSInstallersAreAnnounced) {
    const auto applications = home.roots().applications.string();
    // All three names start with "Install macOS". The second has a foreign bundle ID, and the
    // third has an installer's ID prefix but no release in its name, so neither the name nor the
    // prefix is enough by itself.
    home.tree().writeAppBundle(applications, "Install macOS Sonoma", "com.apple.InstallAssistant.macOSSonoma");
    home.tree().writeAppBundle(applications, "Install macOS Fake", "com.example.fake");
    home.tree().writeAppBundle(applications, "Install macOS", "com.apple.InstallAssistant.Seed");
    scan();

    const auto installers = fixtures::itemsAt(events, applications + "/Install macOS Sonoma.app");
    ASSERT_EQ(installers.size(), 1u);
    EXPECT_EQ(installers.front().locations().front().folderName, "macOS Installer");
    EXPECT_TRUE(fixtures::itemsAt(events, applications + "/Install macOS Fake.app").empty());
    EXPECT_TRUE(fixtures::itemsAt(events, applications + "/Install macOS.app").empty());
}
