/*
 * Covers which folders are searched for apps, which ones a user may add, and which subfolders the
 * search leaves out. Drives are simulated by folders plus a written mount table, and the roots are
 * computed from these and from the saved list of added folders. Tests of adding go through
 * AppFolders::add, or write the list file by hand when add would refuse its content. The later
 * tests compare the two ways of judging a subfolder, the walk that lists bundles and the depth
 * asked for a single path, because both must agree.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "AppsFixture.h"
#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"

using namespace vantorel;
using namespace vantorel::testing;
using Refusal = AppFolders::Refusal;

namespace {

// Whole seconds from a fixed start, since the saved date text has no fractions and a date read
// back must equal the one given.
Date at(int seconds) {
    return Date(std::chrono::seconds(1'700'000'000 + seconds));
}

TEST_F(AppsTest, WithoutDrivesOrAddedFoldersTheRootsAreTheTwoBuiltInOnes) {
    EXPECT_EQ(AppFolders::roots(places()), (std::vector<fs::path>{applications(), userApplications()}));
}

TEST_F(AppsTest, OlderExtAndNtfs3gDrivesAreLocalDisks) {
    const auto ext2 = drive("Ext2");
    const auto ext3 = drive("Ext3");
    const auto ntfs = drive("Windows");
    const auto memory = drive("Memory");
    // The in-memory tmpfs is the only one of the four that gives no root, although its folder is
    // set up like the others.
    writeMountTable({{ext2, "ext2"}, {ext3, "ext3"}, {ntfs, "fuseblk"}, {memory, "tmpfs"}});
    EXPECT_EQ(AppFolders::roots(places()),
              (std::vector<fs::path>{applications(), userApplications(), ext2 / "Applications", ext3 / "Applications",
                                     ntfs / "Applications"}));
    EXPECT_TRUE(AppFolders::isOnLocalDisk(ntfs));
    EXPECT_FALSE(AppFolders::isOnLocalDisk(memory));
}

TEST_F(AppsTest, OnlyUsableDrivesGiveTheirApplicationsFolderInNameOrder) {
    const auto zeta = drive("Zeta");
    const auto alpha = drive("Alpha");
    const auto readOnly = drive("ReadOnly");
    const auto network = drive("Share");
    const auto backup = drive("Backup");
    fs::create_directories(backup / "Backups.backupdb");
    fs::create_directories(volumes() / "Bare");
    // Each drive left out fails for one reason: mounted "ro", a network file system, a backup
    // folder at its top, no Applications folder, or a mount point outside the volumes folder. Zeta
    // is mounted before Alpha, so the expected order can only come from sorting.
    writeMountTable({{zeta},
                     {alpha},
                     {readOnly, "ext4", "ro,relatime"},
                     {network, "nfs4"},
                     {backup},
                     {volumes() / "Bare"},
                     {home.base() / "elsewhere/Other"}});
    EXPECT_EQ(AppFolders::roots(places()), (std::vector<fs::path>{applications(), userApplications(),
                                                                  alpha / "Applications", zeta / "Applications"}));
    EXPECT_FALSE(AppFolders::isOnLocalDisk(network));
    EXPECT_TRUE(AppFolders::isReadOnly(readOnly));
    // A path that cannot be looked up counts as read-only, so a missing folder is never taken for
    // a writable one.
    EXPECT_TRUE(AppFolders::isReadOnly(home.base() / "missing"));
}

TEST_F(AppsTest, PickedFoldersAreRefusedForWhatTheyAreOrHold) {
    const auto h = home.home();
    home.makeFolder("Library/Tools");
    // On Linux this is a different folder from "Library"; the refusal has to cover both spellings.
    home.makeFolder("library/x");
    home.makeFolder(".hidden/apps");
    home.makeFolder("Apps.app/Contents/More");
    // A Library folder directly inside makes "Copy" look like a copy of a whole disk, which also
    // rules out "Copy/Inner" below it.
    home.makeFolder("Copy/Library");
    home.makeFolder("Copy/Inner");
    home.makeFolder("Applications/Games");
    home.makeFolder("Real/Apps");
    home.makeFolder("Added/Inner");
    home.makeSymlink("Linked", h / "Real");
    const auto topOfDrive = drive("Stick");
    fs::create_directories(home.base() / "Users/Shared/Apps");
    fs::create_directories(applications());
    // The folders already in use. "Added/Inner" is among them so that picking its parent "Added"
    // is refused for holding it.
    const std::vector<fs::path> others{applications(), userApplications(), h / "Added/Inner"};

    struct Case {
        fs::path picked;
        std::optional<Refusal> refusal;
    };
    // All paths except "Nothing" exist, so every other refusal comes from the place or content of
    // the folder. "Linked/Apps" and "Real/Apps" are the same folder on disk, yet only the direct
    // path is accepted.
    const Case cases[] = {
        {h / "Nothing", Refusal::notAFolder},
        {h, Refusal::tooBroad},
        {"/", Refusal::tooBroad},
        {h.parent_path(), Refusal::tooBroad},
        {topOfDrive, Refusal::tooBroad},
        {home.base() / "Users/Shared/Apps", Refusal::outsideHomeAndDrives},
        {applications(), Refusal::outsideHomeAndDrives},
        {h / "Library/Tools", Refusal::insideLibraryOrBundle},
        {h / "library/x", Refusal::insideLibraryOrBundle},
        {h / ".hidden/apps", Refusal::insideLibraryOrBundle},
        {h / "Apps.app/Contents/More", Refusal::insideLibraryOrBundle},
        {h / "Linked/Apps", Refusal::throughLink},
        {h / "Copy", Refusal::holdsWholeDisk},
        {h / "Copy/Inner", Refusal::holdsWholeDisk},
        {h / "Applications/Games", Refusal::alreadyIncluded},
        {h / "Added", Refusal::holdsAnotherFolder},
        {h / "Real/Apps", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.picked.string());
        EXPECT_EQ(AppFolders::refusal(test.picked, h, others, volumes()), test.refusal);
    }
    const auto notLocal = [](const fs::path&) { return false; };
    // The same folder was accepted above; replacing the disk check is all that changes the answer.
    EXPECT_EQ(AppFolders::refusal(h / "Real/Apps", h, others, volumes(), notLocal), Refusal::notOnWritableLocalDisk);
    // A drive's own applications folder is covered once the drive is a root.
    fs::create_directories(topOfDrive / "Applications/Games");
    EXPECT_EQ(AppFolders::refusal(topOfDrive / "Applications/Games", h, AppFolders::roots(places()), volumes()),
              Refusal::alreadyIncluded);
}

TEST_F(AppsTest, AddingKeepsAcceptedFoldersOldestFirstAndLeavesTheFileAloneOnARefusal) {
    const auto first = home.makeFolder("Apps/One");
    const auto second = home.makeFolder("Apps/Two");
    // A refused pick must not even create the list file, as the next line checks.
    EXPECT_EQ(AppFolders::add(home.home(), places(), at(0)), (AppFolders::AddResult{Refusal::tooBroad, false}));
    EXPECT_FALSE(fs::exists(AppFolders::pickedFoldersFile(places().handoffRoot)));

    EXPECT_EQ(AppFolders::add(first, places(), at(1)), AppFolders::AddResult{});
    // The trailing "." is gone from the saved path, so two spellings of a folder do not become two
    // entries.
    EXPECT_EQ(AppFolders::add(second / ".", places(), at(2)), AppFolders::AddResult{});
    EXPECT_EQ(AppFolders::add(first, places(), at(3)).refusal, Refusal::alreadyIncluded);

    const auto text = AtomicFile::read(AppFolders::pickedFoldersFile(places().handoffRoot)).value();
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json.size(), 2u);
    // The JSON library keeps object keys sorted, so "dateAdded" comes before "path" in the compact
    // text.
    EXPECT_EQ(json[0].dump(), R"({"dateAdded":")" + isoDateString(at(1)) + R"(","path":")" + first.string() + "\"}");
    EXPECT_EQ(json[1]["path"], second.string());
    // Added folders follow the built-in ones in the order they were added, so the latest is last.
    EXPECT_EQ(AppFolders::roots(places()).back(), second);
}

TEST_F(AppsTest, OfTwoNestedAddedFoldersOnlyTheFirstIsARootWhileItExists) {
    const auto outer = home.makeFolder("Apps");
    const auto inner = home.makeFolder("Apps/Inner");
    // Writes the list file directly, because add refuses a folder that lies inside or around one
    // already in use.
    const auto write = [&](const std::vector<fs::path>& folders) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& folder : folders)
            list.push_back({{"path", folder.string()}, {"dateAdded", isoDateString(at(0))}});
        AtomicFile::write(AppFolders::pickedFoldersFile(places().handoffRoot), list.dump());
    };
    write({outer, inner});
    EXPECT_EQ(AppFolders::roots(places()), (std::vector<fs::path>{applications(), userApplications(), outer}));
    write({inner, outer});
    EXPECT_EQ(AppFolders::roots(places()), (std::vector<fs::path>{applications(), userApplications(), inner}));
    // Both entries are still in the file. The outer folder was only held back by the inner one, so
    // it becomes a root once that is gone from the disk.
    fs::remove(inner);
    EXPECT_EQ(AppFolders::roots(places()), (std::vector<fs::path>{applications(), userApplications(), outer}));
}

TEST_F(AppsTest, AFileThatDoesNotDecodeWholeCountsAsEmptyAndTheNextAddReplacesIt) {
    const auto folder = home.makeFolder("Apps");
    const auto file = AppFolders::pickedFoldersFile(places().handoffRoot);
    // This entry lacks "dateAdded". One incomplete entry voids the whole list, which leaves the
    // two built-in roots.
    AtomicFile::write(file, R"([{"path": ")" + folder.string() + R"("}])");
    EXPECT_TRUE(AppFolders::pickedFolders(places().handoffRoot).empty());
    EXPECT_EQ(AppFolders::roots(places()).size(), 2u);
    EXPECT_EQ(AppFolders::add(folder, places(), at(5)), AppFolders::AddResult{});
    EXPECT_EQ(AppFolders::pickedFolders(places().handoffRoot),
              (std::vector<AppFolders::PickedFolder>{{folder.string(), at(5)}}));
}

TEST_F(AppsTest, AddsAtTheSameTimeAreAllKept) {
    std::vector<fs::path> folders;
    for (int i = 0; i < 8; ++i) folders.push_back(home.makeFolder("Apps/" + std::to_string(i)));
    {
        // The threads are joined when this block ends, so the count below sees every add finished.
        // All of them extend the same file; without a lock around reading and writing, some would
        // overwrite another's entry and fewer than 8 would remain.
        std::vector<std::jthread> adders;
        for (int i = 0; i < 8; ++i)
            adders.emplace_back(
                [&, i] { EXPECT_EQ(AppFolders::add(folders[i], places(), at(i)), AppFolders::AddResult{}); });
    }
    EXPECT_EQ(AppFolders::pickedFolders(places().handoffRoot).size(), 8u);
}

TEST_F(AppsTest, AFailedSaveIsReported) {
    const auto folder = home.makeFolder("Apps");
    auto blocked = places();
    // The parent of this root is a regular file, so no folder can be made there. The folder itself
    // is acceptable, hence no refusal but a failed save in the second member.
    blocked.handoffRoot = home.writeFile("not a folder") / "handoff";
    EXPECT_EQ(AppFolders::add(folder, blocked, at(0)), (AppFolders::AddResult{std::nullopt, true}));
}

TEST_F(AppsTest, DriveAndAddedRootsSkipBuildOutputsCheckoutsAndDiskCopiesTheBuiltInOnesDoNot) {
    const auto stick = drive("Stick");
    writeMountTable({{stick}});
    const auto driveApps = stick / "Applications";
    // "node_modules" and "DerivedData" are recognised by name, "Project" by its .git and "Copy" by
    // its Library folder. The last two need the markers made below.
    const std::vector<std::string> skippedFolders{"node_modules", "Project", "Copy", "Tools/DerivedData"};
    home.makeFolder((driveApps / "Project/.git").string());
    home.makeFolder((driveApps / "Copy/Library").string());
    home.makeFolder((applications() / "Project/.git").string());
    home.makeFolder((applications() / "Copy/Library").string());
    std::vector<fs::path> onDrive, builtIn;
    for (const auto& folder : skippedFolders) {
        onDrive.push_back(app(driveApps / folder, "Hidden"));
        builtIn.push_back(app(applications() / folder, "Shown"));
    }
    // "Tools" is walked as usual; only "DerivedData" under it is cut off, so this one bundle is
    // the whole result for the drive.
    const auto plain = app(driveApps / "Tools", "Plain");

    EXPECT_EQ(AppFolders::appBundleURLs(driveApps, home.home()).value(), std::vector<fs::path>{plain});
    EXPECT_EQ(AppFolders::appBundleURLs(applications(), home.home()).value().size(), skippedFolders.size());
    const std::vector<std::string> roots{applications().string(), driveApps.string()};
    for (size_t i = 0; i < skippedFolders.size(); ++i) {
        SCOPED_TRACE(skippedFolders[i]);
        // No depth means the walk would not reach the bundle. The same folder names under the
        // built-in root do have a depth.
        EXPECT_EQ(AppFolders::folderDepth(onDrive[i].string(), roots, home.home()), std::nullopt);
        EXPECT_TRUE(AppFolders::folderDepth(builtIn[i].string(), roots, home.home()).has_value());
    }
}

// The walk judges a folder from its listing, the depth by asking the file
// system for each marker: both must keep out exactly the same folders.
TEST_F(AppsTest, TheWalkAndTheDepthJudgeEveryKindOfMarkerAlike) {
    const auto stick = drive("Stick");
    writeMountTable({{stick}});
    const auto driveApps = stick / "Applications";
    const auto elsewhere = home.makeFolder("Elsewhere");
    struct Case {
        const char* folder;
        std::function<void(const fs::path&)> make;
        bool skipped;
    };
    // A .git counts in any form, even as a link to nothing. A Library link counts only if it leads
    // to a folder, while "Users" counts even as a plain file. Case matters: "library" is no marker
    // here, although a picked folder may not lie inside one.
    const Case cases[] = {
        {"GitFile", [](const fs::path& f) { std::ofstream(f / ".git") << "gitdir: ../x"; }, true},
        {"GitLinkToNothing", [](const fs::path& f) { fs::create_symlink(f / "missing", f / ".git"); }, true},
        {"LibraryLink", [&](const fs::path& f) { fs::create_directory_symlink(elsewhere, f / "Library"); }, true},
        {"LibraryLinkToNothing", [](const fs::path& f) { fs::create_symlink(f / "missing", f / "Library"); }, false},
        {"UsersFile", [](const fs::path& f) { std::ofstream(f / "Users") << "x"; }, true},
        {"LowerCaseLibrary", [](const fs::path& f) { fs::create_directory(f / "library"); }, false},
        {"NonAsciiNames", [](const fs::path& f) { fs::create_directory(f / "Bibliothèque"); }, false},
        {"NonAsciiBesideSystem",
         [](const fs::path& f) {
             // An accented name beside a real marker must not hide it, whichever of the two is
             // listed first.
             fs::create_directory(f / "Système");
             fs::create_directory(f / "System");
         },
         true},
    };
    std::vector<fs::path> expected;
    std::vector<std::pair<fs::path, bool>> bundles;
    for (const auto& c : cases) {
        // The bundle comes first because creating it also creates the folder in which the marker
        // is then placed.
        const auto bundle = app(driveApps / c.folder, "App");
        c.make(driveApps / c.folder);
        bundles.emplace_back(bundle, c.skipped);
        if (!c.skipped) expected.push_back(bundle);
    }
    // The walk returns its bundles sorted by path, whereas the cases stand in the order of the
    // table.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AppFolders::appBundleURLs(driveApps, home.home()).value(), expected);
    for (const auto& [bundle, skipped] : bundles) {
        SCOPED_TRACE(bundle.string());
        EXPECT_EQ(AppFolders::folderDepth(bundle.string(), {driveApps.string()}, home.home()).has_value(), !skipped);
        EXPECT_EQ(AppFolders::walkSkips(bundle.parent_path()), skipped);
    }
}

TEST_F(AppsTest, TheHomeVolumeIsTheHomeFoldersDevice) {
    EXPECT_TRUE(AppFolders::isOnHomeVolume(app(userApplications(), "Local"), home.home()));
    // A missing path has no device to compare, so the answer is no.
    EXPECT_FALSE(AppFolders::isOnHomeVolume(home.base() / "missing", home.home()));
    // /proc is a file system of its own, so its device differs from that of the home.
    EXPECT_FALSE(AppFolders::isOnHomeVolume("/proc/self", home.home()));
}

}  // namespace
