/*
 * Records app bundles into a memory file below the test's handoff root, then checks which entries
 * and apps come back once the disk, the mounted volume or the running apps have changed. Two kinds
 * of app are remembered, those on a drive's Applications folder and those outside the app folders,
 * and they end differently: a drive app outlives its missing drive, an outside app goes with its
 * bundle. The fixture's readers answer from its own fields, so a test sets a field and then
 * records or queries. Some tests go on to the installed-app index, which draws on the same file.
 */
#include <atomic>
#include <thread>

#include "AppsFixture.h"
#include "Platform/AtomicFile.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "support/CodeSignatureFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
namespace Memory = vantorel::DriveAppMemory;

namespace {

// The readers hold a pointer to this object and read its fields at call time, so a change to
// `volume` or `running` also reaches readers made earlier.
class DriveMemoryTest : public AppsTest {
protected:
    void SetUp() override {
        // The drive has to be in the mount table before anything is recorded. `root` is its
        // Applications folder, kept as text because tests compare it with `rootPath` and append to
        // it.
        driveFolder = drive("Stick");
        writeMountTable({{driveFolder}});
        root = (driveFolder / "Applications").string();
    }
    // Readers that count claim reads, answer the volume the test sets and
    // see the running bundles the test lists.
    Memory::Readers readers() {
        return {[this](const fs::path&) { return volume; },
                [this](const fs::path& bundle) {
                    // Counts how often claims are really gathered, which shows whether a recording
                    // reused the remembered ones.
                    ++claimReads;
                    return InstalledCodeEvidence::gather({bundle}, {}, std::vector<InstalledCodeEvidence::RunningApp>{},
                                                         std::vector<fs::path>{});
                },
                [this] { return running; }};
    }
    // The `false` stands for "not under a test host"; with `true` a recording writes nothing.
    void record(const std::vector<fs::path>& bundles, Date now = Date(std::chrono::seconds(1'700'000'000))) {
        Memory::record(bundles, places(), now, false, readers());
    }
    std::vector<Memory::Entry> stored() const { return Memory::entries(places().handoffRoot); }

    fs::path driveFolder;
    std::string root;
    std::optional<std::string> volume = "VOLUME-1";
    // Atomic because the overlapping recordings call one set of readers from several threads.
    std::atomic<int> claimReads{0};
    std::vector<fs::path> running;
};

// Four apps go in and one comes out, because the two app folders and a folder beside the drive's
// root aren't remembered.
TEST_F(DriveMemoryTest, OnlyAppsOnDriveRootsAreRememberedWithTheirClaims) {
    const auto onDrive = app(root, "Editor", "com.example.editor");
    fixtures::sign(onDrive, "com.example.editor", "ABCDE12345", {"group.Editor"});
    // "Applications Old" begins with the same text as the root "Applications". Comparing paths as
    // plain text would take this app for one on the drive.
    const auto sibling = app(root + " Old", "Old", "com.example.old");
    record({app(applications(), "Local"), app(userApplications(), "Mine"), onDrive, sibling});

    const auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bundlePath, onDrive.string());
    EXPECT_EQ(entries[0].rootPath, root);
    EXPECT_EQ(entries[0].name, "Editor");
    EXPECT_EQ(entries[0].bundleID, "com.example.editor");
    EXPECT_EQ(entries[0].volumeID, "VOLUME-1");
    EXPECT_EQ(entries[0].codeIDs, std::vector<std::string>{"com.example.editor"});
    EXPECT_EQ(entries[0].teamIDs, std::vector<std::string>{"ABCDE12345"});
    // Groups are remembered in lower case: signed as "group.Editor", stored as "group.editor". The
    // team keeps its capitals.
    EXPECT_EQ(entries[0].appGroups, std::vector<std::string>{"group.editor"});
    EXPECT_TRUE(entries[0].signatureStamp);
}

TEST_F(DriveMemoryTest, AnUnchangedAppsClaimsAreReadOnceAndAChangedOneIsReadAgain) {
    const auto bundle = app(root, "Editor", "com.example.editor");
    record({bundle}, Date(std::chrono::seconds(1'700'000'000)));
    record({bundle}, Date(std::chrono::seconds(1'700'000'500)));
    // The second recording finds the bundle unchanged and reuses its claims, so the count stays at
    // one while `lastSeen` moves on by 500 seconds.
    EXPECT_EQ(claimReads, 1);
    EXPECT_EQ(stored().at(0).lastSeen, Date(std::chrono::seconds(1'700'000'500))) << "the file is rewritten";

    // The new time is older than the file's real one, so a test for "newer than before" would miss
    // it. What counts is that the time differs.
    home.setModificationTime((bundle / "Contents/Info.plist").string(), Date(std::chrono::seconds(1'600'000'000)));
    record({bundle});
    EXPECT_EQ(claimReads, 2);
}

TEST_F(DriveMemoryTest, ADetachedDrivesAppsStayPresentAsAppsOfSizeZero) {
    const auto bundle = app(root, "Editor", "com.example.editor");
    record({bundle});
    // The whole drive folder goes, not just the bundle. A missing root reads as a detached drive,
    // a missing bundle below an existing root as a removed app.
    fs::remove_all(driveFolder);

    record({});
    ASSERT_EQ(stored().size(), 1u) << "a recording while detached keeps the entry";
    // The second argument is a bundle path to leave out; `std::nullopt` leaves out none.
    const auto apps = Memory::apps(places().handoffRoot, std::nullopt, readers().volumeID);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].id(), bundle.string());
    EXPECT_EQ(apps[0].bundleSizeBytes, 0);
    EXPECT_FALSE(apps[0].isRunning);
}

TEST_F(DriveMemoryTest, AnAttachedDriveWithoutTheAppDropsItUnlessAnotherVolumeIsMountedThere) {
    const auto bundle = app(root, "Editor", "com.example.editor");
    record({bundle});
    fs::remove_all(bundle);

    // The path now belongs to another volume, so the missing bundle says nothing about the app on
    // VOLUME-1 and its entry must stay.
    volume = "VOLUME-2";
    EXPECT_EQ(Memory::presentEntries(places().handoffRoot, std::nullopt, readers().volumeID).size(), 1u)
        << "another drive at the same place";
    volume = "VOLUME-1";
    EXPECT_TRUE(Memory::presentEntries(places().handoffRoot, std::nullopt, readers().volumeID).empty());
    // The query before this just filters its answer; this recording takes the entry out of the
    // file, so it has to come last.
    record({});
    EXPECT_TRUE(stored().empty());
}

TEST_F(DriveMemoryTest, OnePathOnTwoVolumesIsTwoEntriesAndExclusionHonoursTheVolume) {
    const auto bundle = app(root, "Editor", "com.example.editor");
    record({bundle});
    // Path and volume together make up an entry's identity, so this second recording adds an entry
    // instead of replacing the first.
    volume = "VOLUME-0";
    record({bundle});
    const auto entries = stored();
    ASSERT_EQ(entries.size(), 2u);
    // VOLUME-0 was recorded last yet comes first, so the entries are ordered by volume and not by
    // time of recording.
    EXPECT_EQ(entries[0].volumeID, "VOLUME-0");
    EXPECT_EQ(entries[1].volumeID, "VOLUME-1");

    // VOLUME-0 is mounted at this point, so excluding the path drops that volume's entry and
    // leaves the one of VOLUME-1.
    const auto present = Memory::presentEntries(places().handoffRoot, bundle.string(), readers().volumeID);
    ASSERT_EQ(present.size(), 1u) << "the entry of the other volume stays";
    EXPECT_EQ(present[0].volumeID, "VOLUME-1");
    // With no volume to compare, the exclusion can't tell the two entries apart and covers both.
    volume.reset();
    EXPECT_TRUE(Memory::presentEntries(places().handoffRoot, bundle.string(), readers().volumeID).empty());
}

TEST_F(DriveMemoryTest, AFileWithoutItsListsOrUnderATestHostGivesNothing) {
    // The entry has its team and group lists but none for code identifiers. It is refused instead
    // of being read with an empty list, which would look like an app that claims nothing.
    AtomicFile::write(Memory::file(places().handoffRoot),
                      R"([{"bundlePath": "/x/A.app", "name": "A", "rootPath": "/x", "lastSeen": "2026-01-01T00:00:00Z",
                          "teamIDs": [], "appGroups": []}])");
    EXPECT_TRUE(stored().empty());
    // The file has to go first, or the check below couldn't show that the recording wrote nothing.
    fs::remove(Memory::file(places().handoffRoot));
    Memory::record({app(root, "Editor")}, places(), Date{}, true, readers());
    EXPECT_FALSE(fs::exists(Memory::file(places().handoffRoot)));
}

// An app opened from Downloads is installed as far as its data is
// concerned, for as long as it is there.
TEST_F(DriveMemoryTest, AnAppRunFromOutsideTheFoldersCountsAsInstalledWhileItExists) {
    const auto downloaded = app(home.path("Downloads"), "Fetched", "com.fetcher.app");
    const auto inFolder = app(applications(), "Local", "com.example.local");
    // The downloaded app is never passed to the recording and reaches it through the list of
    // running apps. The local one arrives both ways and is still left out, as it sits in an app
    // folder.
    running = {downloaded, inFolder};
    record({inFolder});

    const auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bundlePath, downloaded.string());
    EXPECT_TRUE(entries[0].ranOutsideAppFolders);
    EXPECT_EQ(Memory::decoded(Memory::encoded(entries)), entries);
    const auto index = OrphanLeftoverScanPolicy::makeInstalledAppIndex(places());
    EXPECT_TRUE(index.owns("com.fetcher.app"));
    // Owning an identifier includes those that extend it by a further piece, such as a helper's.
    EXPECT_TRUE(index.owns("com.fetcher.app.helper"));

    // Quitting keeps it; deleting it ends it, whatever is left of its folder.
    running.clear();
    record({inFolder});
    EXPECT_EQ(Memory::apps(places().handoffRoot, std::nullopt, readers().volumeID).size(), 1u);
    // Downloads itself is removed. For a drive app a missing root would keep the entry, but an app
    // outside the folders has no drive that could come back.
    fs::remove_all(home.path("Downloads"));
    EXPECT_TRUE(Memory::apps(places().handoffRoot, std::nullopt, readers().volumeID).empty());
    EXPECT_FALSE(OrphanLeftoverScanPolicy::makeInstalledAppIndex(places()).owns("com.fetcher.app"));
}

// An app kept in Downloads or on the Desktop that a walk of the home folder
// met is installed while it is there, whether or not it ever ran: its data
// is never a removed app's.
TEST_F(DriveMemoryTest, AnAppFoundOutsideTheFoldersCountsAsInstalledWithoutEverRunning) {
    const auto portable = app(home.path("Downloads"), "Portable", "com.portable.app");
    const auto onDesktop = app(home.path("Desktop/Tools"), "Sketch Pad", "com.example.sketchpad");
    const auto inFolder = app(applications(), "Local", "com.example.local");
    // Shows that the index gains the app from the recording below and not from a scan of its own.
    EXPECT_FALSE(OrphanLeftoverScanPolicy::makeInstalledAppIndex(places()).owns("com.portable.app"));

    // `portable` is passed twice and `inFolder` lies in an app folder, so four paths make two
    // entries.
    Memory::recordFound({portable, onDesktop, inFolder, portable}, places(), Date(std::chrono::seconds(1'700'000'000)),
                        false, readers());
    std::vector<std::string> remembered;
    for (const auto& entry : stored()) {
        remembered.push_back(entry.bundlePath);
        // The flag is set although neither app ever ran: it marks where the app is, not that it
        // was started.
        EXPECT_TRUE(entry.ranOutsideAppFolders) << entry.bundlePath;
    }
    EXPECT_EQ(remembered, (std::vector<std::string>{onDesktop.string(), portable.string()}));
    const auto index = OrphanLeftoverScanPolicy::makeInstalledAppIndex(places());
    EXPECT_TRUE(index.owns("com.portable.app"));
    EXPECT_TRUE(index.owns("com.example.sketchpad"));

    // A drive app already remembered stays; the portable one goes with its bundle.
    record({});
    // The recording before this had no bundles and no running apps, so both entries lasted because
    // their bundles still existed.
    fs::remove_all(portable);
    EXPECT_FALSE(OrphanLeftoverScanPolicy::makeInstalledAppIndex(places()).owns("com.portable.app"));
    EXPECT_TRUE(OrphanLeftoverScanPolicy::makeInstalledAppIndex(places()).owns("com.example.sketchpad"));
    // Under a test host nothing is written.
    fs::remove(Memory::file(places().handoffRoot));
    Memory::recordFound({onDesktop}, places(), Date(std::chrono::seconds(1'700'000'000)), true, readers());
    EXPECT_TRUE(stored().empty());
}

// Each recording adds its app to what the file already holds. If two of them read the same old
// state, the later write would lose the other's app and fewer than eight entries would remain.
TEST_F(DriveMemoryTest, OverlappingRecordingsKeepEachOthersApps) {
    std::vector<fs::path> bundles;
    for (int i = 0; i < 8; ++i) bundles.push_back(app(root, "App" + std::to_string(i)));
    const auto readersCopy = readers();
    std::vector<std::jthread> threads;
    for (const auto& bundle : bundles)
        threads.emplace_back([&, bundle] { Memory::record({bundle}, places(), Date{}, false, readersCopy); });
    // Destroying a `std::jthread` joins it, so all eight recordings have ended before the file is
    // read.
    threads.clear();
    EXPECT_EQ(stored().size(), bundles.size());
}

}  // namespace
