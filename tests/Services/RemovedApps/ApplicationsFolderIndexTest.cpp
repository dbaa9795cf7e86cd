/*
 * Tests how ApplicationsFolderIndex::build turns a list of root folders and an earlier index into
 * a new one. Several tests build once, change the folders or the device numbers, then build again
 * with the first index as `previous` and compare the two. The fixture answers for device numbers
 * itself, so an unplugged drive or another file system can be played inside one temporary home,
 * while file numbers are the real ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Services/RemovedApps/ApplicationsFolderIndex.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "support/FlatpakDeployment.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using Index = ApplicationsFolderIndex;

class IndexTest : public ::testing::Test {
protected:
    // Device numbers the test decides: every path reads as `device` unless
    // it lies below a folder given its own.
    Index::Probes probes() {
        return {[this](const std::string& path) -> std::optional<std::int64_t> {
                    // A path that does not exist has no device, even below a folder given its own
                    // number; build then has to judge a vanished root by other means.
                    if (!fs::exists(path)) return std::nullopt;
                    // The slash keeps a folder from matching a sibling that merely begins with its
                    // name, as Apps would match Apps2. The map is sorted, so of two nested folders
                    // the outer one is found first and decides.
                    for (const auto& [folder, number] : devices)
                        if (path == folder || path.starts_with(folder + "/")) return number;
                    return device;
                },
                RemovedAppWatchPolicy::fileNumber};
    }

    // Without `previous` this is a first build, with nothing to reuse or keep.
    Index build(const std::vector<fs::path>& roots, const Index& previous = {}) {
        return Index::build(roots, previous, home.home(), probes());
    }

    fs::path app(const fs::path& folder, const std::string& name, const std::string& identifier) {
        return home.tree().writeAppBundle(folder.string(), name, identifier);
    }

    static std::vector<std::string> keys(const Index& index) {
        std::vector<std::string> result;
        for (const auto& [key, app] : index.apps) result.push_back(key);
        return result;
    }

    fixtures::TempHome home;
    // Recorded for each root at build time; tests change it between two builds to make the same
    // paths appear to lie elsewhere.
    std::int64_t device = 5;
    std::map<std::string, std::int64_t> devices;
};

TEST_F(IndexTest, IndexesEachBundleOnceThroughTheFirstRootAndOnlyLowerCaseApps) {
    const auto outer = home.makeFolder("Apps");
    const auto inner = home.makeFolder("Apps/Inner");
    const auto foo = app(inner, "Foo", "com.example.foo");
    // A folder whose ending is in capitals is not taken for an app, so it must be missing from the
    // keys below.
    home.makeFolder("Apps/X.APP");
    // Foo can be reached through both roots, as Inner lies in Apps, yet it is indexed once. Both
    // roots are still recorded, the outer one too.
    const auto index = build({inner, outer});
    EXPECT_EQ(keys(index), (std::vector<std::string>{foo.string()}));
    EXPECT_EQ(index.apps.at(foo.string()).bundleID, "com.example.foo");
    EXPECT_EQ(index.fileNumbers.at(foo.string()), RemovedAppWatchPolicy::fileNumber(foo.string()));
    EXPECT_EQ(index.roots.at(outer.string()), (Index::RootLocation{5, outer.string()}));
    EXPECT_EQ(index.bundleIDs(), (std::set<std::string>{"com.example.foo"}));
}

TEST_F(IndexTest, ReusesUnchangedBundlesAndRereadsReplacedOnes) {
    const auto root = home.makeFolder("Applications");
    const auto foo = app(root, "Foo", "com.example.foo");
    const auto bar = app(root, "Bar", "com.example.bar");
    const auto first = build({root});

    // Same folder, new plist: the record is reused unread.
    std::ofstream(bar / "Contents/Info.plist") << "<plist><dict></dict></plist>";
    // A new folder in Foo's place, built beside it so its inode differs.
    app(home.path("Staging"), "Foo", "com.example.replacement");
    // The rename carries the staged folder's inode along, so the path stays the same while the
    // file number changes, which is what makes build read the bundle again.
    fs::remove_all(foo);
    fs::rename(home.path("Staging/Foo.app"), foo);

    const auto second = build({root}, first);
    // Bar's plist on disk no longer has an identifier, so a record equal to the first can only
    // have been carried over.
    EXPECT_EQ(second.apps.at(bar.string()), first.apps.at(bar.string()));
    EXPECT_EQ(second.apps.at(foo.string()).bundleID, "com.example.replacement");
    EXPECT_NE(second.fileNumbers.at(foo.string()), first.fileNumbers.at(foo.string()));
}

TEST_F(IndexTest, IncompleteBundlesAreReadAgainEveryTime) {
    const auto root = home.makeFolder("Applications");
    const auto copying = home.makeFolder("Applications/Copying.app");
    const auto first = build({root});
    // With no plist to read there is no identifier, and the name falls back to that of the folder
    // without .app.
    EXPECT_EQ(first.apps.at(copying.string()).bundleID, std::nullopt);
    EXPECT_EQ(first.apps.at(copying.string()).name, "Copying");
    home.writeFile((copying / "Contents/Info.plist").string(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>com.example.copying</string>"
                   "<key>CFBundleDisplayName</key><string></string>"
                   "<key>CFBundleName</key><string>Copied</string></dict></plist>");
    // Filling the bundle leaves its folder's inode unchanged, so the file number alone would allow
    // the old record to be reused; a record without an identifier must not be.
    const auto second = build({root}, first);
    EXPECT_EQ(second.apps.at(copying.string()).bundleID, "com.example.copying");
    // The display name in the plist is present but empty, so the next key, CFBundleName, is used.
    EXPECT_EQ(second.apps.at(copying.string()).name, "Copied");
}

TEST_F(IndexTest, AnUnpluggedDriveKeepsItsAppsAndADeletedRootLosesThem) {
    struct Case {
        const char* what;
        std::int64_t ancestorDevice;
        bool kept;
    };
    // The root was recorded on device 5. Once it is gone, the folders left above it answer 7 in
    // the first case, so the root's device is missing and its apps are kept; in the second they
    // answer 5, so the device is there and the folder was deleted.
    for (const auto& c : {Case{"drive unplugged", 7, true}, Case{"folder deleted", 5, false}}) {
        const auto drive = home.makeFolder(std::string("Volumes/") + c.what);
        const auto root = home.makeFolder((drive / "Applications").string());
        const auto foo = app(root, "Foo", "com.example.foo");
        const auto first = build({root});
        ASSERT_EQ(keys(first), (std::vector<std::string>{foo.string()}));

        fs::remove_all(drive);
        device = c.ancestorDevice;
        const auto second = build({root}, first);
        EXPECT_EQ(!second.apps.empty(), c.kept) << c.what;
        EXPECT_EQ(second.roots.contains(root.string()), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(second.fileNumbers, first.fileNumbers);
            // Builds from the kept index, not the first one. If the second build had recorded
            // device 7 for the root, this third one would take it for deleted.
            EXPECT_EQ(build({root}, second).apps, first.apps) << "kept on every rebuild";
        }
        // The next case makes its first build on device 5 again.
        device = 5;
    }
}

TEST_F(IndexTest, ARootOnAnotherDeviceKeepsTheRecordedAppsAndAddsNewOnes) {
    const auto root = home.makeFolder("Volumes/Stick/Applications");
    const auto foo = app(root, "Foo", "com.example.foo");
    const auto first = build({root});
    fs::remove_all(foo);
    const auto bar = app(root, "Bar", "com.example.bar");
    // The root still exists but now reads as device 9, like another drive mounted in the same
    // place. Foo is gone from it, yet that says nothing about the drive that was recorded, so Foo
    // stays and Bar is added.
    devices[root.string()] = 9;
    const auto second = build({root}, first);
    EXPECT_EQ(keys(second), (std::vector<std::string>{bar.string(), foo.string()}));
    // The recorded device is not replaced by 9, so later builds still compare with the one Foo was
    // found on.
    EXPECT_EQ(second.roots.at(root.string()).device, 5);
}

TEST_F(IndexTest, AMissingRootGivesNothingOnAFirstBuild) {
    const auto index = build({home.path("Nowhere/Applications")});
    // There is no earlier record to keep, and the missing root is not recorded either.
    EXPECT_TRUE(index.apps.empty());
    EXPECT_TRUE(index.roots.empty());
}

TEST_F(IndexTest, FlatpaksAndAppImagesAreIndexedAndTheirDepartureSeen) {
    const auto flatpaks = home.roots().dataHome / "flatpak/app";
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    // A runtime put among the apps is none of them.
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Platform"),
                                   fixtures::FlatpakKind::runtime);
    // The version and architecture are cut from the file name, so the app is called Foo; notes.txt
    // beside it is not indexed.
    const auto image = home.writeFile("Applications/Foo-1.0-x86_64.AppImage", "#!/bin/sh\n");
    home.writeFile("Applications/notes.txt", "x");
    const auto roots = RemovedAppWatchPolicy::installedAppRoots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), flatpaks), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), home.roots().dataHome / "applications"), roots.end());

    const auto before = build({home.path("Applications"), flatpaks});
    const auto flatpak = (flatpaks / "org.example.Flat").string();
    // The Flatpak comes first because its path goes through .local, and a dot sorts before the A
    // of Applications.
    ASSERT_EQ(keys(before), (std::vector<std::string>{flatpak, image.string()}));
    // Ends the test if the value is missing, since the next line reads through it.
    ASSERT_TRUE(before.apps.at(flatpak).linuxInstall);
    EXPECT_EQ(before.apps.at(flatpak).linuxInstall->kind, LinuxInstall::Kind::flatpakUser);
    EXPECT_EQ(before.apps.at(flatpak).bundleID, "org.example.Flat");
    EXPECT_EQ(before.apps.at(image.string()).name, "Foo");
    EXPECT_EQ(before.apps.at(image.string()).linuxInstall->kind, LinuxInstall::Kind::userFiles);

    fs::remove_all(flatpak);
    fs::remove(image);
    const auto after = build({home.path("Applications"), flatpaks}, before);
    const auto departed = RemovedAppWatchPolicy::departedApps(before.apps, after.apps);
    ASSERT_EQ(departed.size(), 2u);
    // Not the order of the paths, in which the Flatpak came first: Foo now leads.
    EXPECT_EQ(departed[0].name, "Foo");
    EXPECT_EQ(departed[1].name, "org.example.Flat");
}

}  // namespace
