/*
 * Runs the whole large-file scan over a temporary Mac-style home and checks the rows and the
 * closing summary. options() pins what could differ between machines, such as the clock, the
 * running apps and the disks, so a test changes just what it is about. scan() then starts the
 * event stream, and drain() collects its events until the stream ends. A summary is there only if
 * the finished event arrived, which the cancelling test relies on. The mount test runs itself
 * again in a private mount namespace and gets the result back through a text file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <thread>

#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Services/LargeFiles/Scan/LargeFileScanner.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/TestHost.h"
#include "support/FileText.h"
#include "support/MountedMirror.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Sizes are scaled down: the threshold is 64 KiB and a "large" file 256 KiB.
constexpr int64_t minBytes = 64 * 1024;
// Four times the threshold, so one such file is clearly listed, whereas the 1000-byte files in
// these tests fall far below it.
constexpr size_t large = 256 * 1024;
// File ages are set relative to this instant, which is also the scan's clock, so they don't depend
// on the day of the run.
const Date now{std::chrono::seconds{1'800'000'000}};

// What one drained stream told. The summary stays empty when the stream ended without its finished
// event.
struct Result {
    std::vector<LargeFile> rows;
    std::optional<LargeFileScanSummary> summary;

    // Row ids are absolute paths; cutting off the home keeps the temporary folder's name out of
    // the expectations. The order of the rows is kept, so a test that doesn't care about order has
    // to sort.
    std::vector<std::string> paths(const fs::path& home) const {
        std::vector<std::string> list;
        for (const auto& row : rows) list.push_back(fs::path(row.id).lexically_relative(home).string());
        return list;
    }
};

class LargeFileScannerTest : public ::testing::Test {
protected:
    LargeFileScannerTest() { temp.makeMacStyleHome(); }

    // Leaves the roots unset, so the scan walks its default folders, then iCloud Drive and the
    // virtual-machine folders. With staleDays at 0, no file is left out for being used recently.
    LargeFileScanner::Options options(int staleDays = 0) const {
        LargeFileScanner::Options options;
        options.minBytes = minBytes;
        options.staleDays = staleDays;
        options.home = temp.home();
        options.exclusions = ScanExclusions{};
        options.isExcluded = [](const fs::path&) { return false; };
        // No virtual-machine app counts as installed, so a found machine carries false in its kind
        // until a test adds its app here.
        options.installedApps = std::set<VirtualMachineApp>{};
        options.isAppRunning = [](const std::string&) { return false; };
        options.now = now;
        options.environment = AIModelScanPolicy::Environment{};
        options.volumes = temp.roots().volumes;
        options.isLocalDisk = [](const fs::path&) { return true; };
        return options;
    }

    // Takes over the stream and reads until next() gives nothing, so the scan has ended when this
    // returns. Other kinds of event match neither get_if and are passed over.
    static Result drain(EventStream<LargeFileScanEvent> stream) {
        Result result;
        while (auto event = stream.next()) {
            if (auto* file = std::get_if<LargeFileScanEvents::File>(&*event)) result.rows.push_back(*file->file);
            if (auto* done = std::get_if<LargeFileScanEvents::Finished>(&*event)) result.summary = done->summary;
        }
        return result;
    }
    Result scan(LargeFileScanner::Options options) const {
        return drain(LargeFileScanner::scanEvents(std::move(options)));
    }

    // A file last used `days` ago (both of its dates).
    fs::path writeLarge(const std::string& relative, int days = 400) const {
        auto file = temp.writeFileOfSize(relative, large);
        // The dates are set after the content, because writing the file stamps it with the
        // machine's real time.
        temp.setModificationTime(relative, now - std::chrono::hours(24 * days));
        temp.setAccessTime(relative, now - std::chrono::hours(24 * days));
        return file;
    }

    std::vector<fs::path> homeRoots(std::initializer_list<const char*> names) const {
        std::vector<fs::path> roots;
        for (const char* name : names) roots.push_back(temp.path(name));
        return roots;
    }

    fixtures::TempHome temp;
};

TEST_F(LargeFileScannerTest, WalksFollowTheRootOrderAndEveryRowIsBuiltFromTheFile) {
    writeLarge("Pictures/p.png");
    writeLarge("Documents/report.pdf");
    temp.writeFileOfSize("Documents/small.pdf", 1000);
    writeLarge("Movies/clip.mov");
    writeLarge("Parallels/Win.pvm/disk.hdd");
    // Large enough to be listed, but it lies loose in a virtual-machine folder, where only whole
    // machines are taken, so it gives no row.
    writeLarge("Parallels/loose.iso");
    const auto result = scan(options());
    // The files were written in another order; the rows follow the roots, with the virtual-machine
    // folder last. The machine is one row named by its bundle, not by disk.hdd.
    EXPECT_EQ(result.paths(temp.home()), (std::vector<std::string>{"Documents/report.pdf", "Movies/clip.mov",
                                                                   "Pictures/p.png", "Parallels/Win.pvm"}));
    ASSERT_TRUE(result.summary);
    // Roots without any row, here Desktop and Music, are listed as well, since they were walked.
    EXPECT_EQ(result.summary->checkedRoots,
              homeRoots({"Documents", "Desktop", "Downloads", "Movies", "Music", "Pictures"}))
        << "iCloud Drive does not exist; virtual-machine roots are never listed";
    EXPECT_EQ(result.summary->minBytes, minBytes);

    const auto& movie = result.rows[1];
    EXPECT_EQ(movie.category, LargeFileCategory::video);
    // At least, not exactly: the file system may give a file more room than its length.
    EXPECT_GE(movie.sizeBytes, static_cast<int64_t>(large));
    EXPECT_EQ(movie.lastUsed, now - 400 * 24h);
    EXPECT_TRUE(movie.canMoveToTrash);
    EXPECT_FALSE(movie.syncsWithICloud);
    EXPECT_EQ(movie.locationLabel, "~/Movies");
    const auto& machine = result.rows[3];
    // The false says that Parallels is not among the installed apps given in options().
    EXPECT_EQ(machine.kind, (LargeFileKind{LargeFileKinds::VirtualMachine{VirtualMachineApp::parallels, false}}));
    EXPECT_EQ(machine.category, LargeFileCategory::virtualMachine);

    auto given = options();
    given.roots = homeRoots({"Movies"});
    EXPECT_EQ(scan(given).paths(temp.home()), std::vector<std::string>{"Movies/clip.mov"})
        << "roots alone turn the iCloud and virtual-machine walks off";
}

TEST_F(LargeFileScannerTest, LastUsedAgeCountsWholeDays) {
    writeLarge("Movies/unused.mov", 40);
    temp.writeFileOfSize("Movies/undated.mov", large);
    // A modification date in the distant past says nothing about use, so the access date of 10
    // days ago has to decide.
    temp.setModificationTime("Movies/undated.mov", distantPast());
    temp.setAccessTime("Movies/undated.mov", now - 10 * 24h);
    struct Case {
        int staleDays;
        std::vector<std::string> rows;
    };
    // The files were last used 10 and 40 days ago. A limit of 0 keeps both, 30 keeps the one at 40
    // days, and 90 keeps neither.
    const Case cases[] = {
        {0, {"Movies/undated.mov", "Movies/unused.mov"}},
        {30, {"Movies/unused.mov"}},
        {90, {}},
    };
    for (const auto& c : cases) {
        auto given = options(c.staleDays);
        given.roots = homeRoots({"Movies"});
        auto rows = scan(given).paths(temp.home());
        // The order of files within one folder is not part of what this test expects.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.staleDays;
    }
}

// Only a cloud drive's placeholder is counted as living in the cloud; a
// sparse file, wholly or partly without blocks, is an ordinary file that
// takes no room worth listing.
TEST_F(LargeFileScannerTest, PlaceholdersAreCountedAndSparseFilesAreNeither) {
    temp.tree().writeSparseFile("Documents/evicted.mov", 2 * large);
    // The image is 64 * 256 KiB = 16 MiB long but holds 4096 bytes of data, far below the 64 KiB
    // threshold.
    temp.tree().writeSparseFile("Documents/sparse.img", 64 * large, 4096);
    temp.tree().writeSparseFile("Documents/cloud.mov", 2 * large);
    // The mark is the one difference from evicted.mov, which has the same length and no blocks
    // either.
    temp.tree().markCloudItem("Documents/cloud.mov", {.uploaded = false, .status = "", .systemRemovable = false});
    auto given = options();
    given.roots = homeRoots({"Documents"});
    const auto result = scan(given);
    EXPECT_TRUE(result.rows.empty());
    ASSERT_TRUE(result.summary);
    using Kind = LargeFileScanSummary::CloudProvider::Kind;
    ASSERT_EQ(result.summary->cloudOnly.size(), 1u);
    // One file of 2 * 256 KiB = 512 KiB: a placeholder is counted by its full length, as it has no
    // blocks to measure.
    EXPECT_EQ(result.summary->cloudOnly[0], (LargeFileScanSummary::CloudGroup{{Kind::iCloudDrive, {}}, 1, 2 * large}));
}

TEST_F(LargeFileScannerTest, PrunedFoldersBundlesLibrariesAndModelStores) {
    writeLarge("Documents/P/build/out.bin");
    // Builds is not build, so its content is walked and kept.bin is the one plain file expected
    // below.
    writeLarge("Documents/P/Builds/kept.bin");
    writeLarge("Documents/P/node_modules/pkg.tgz");
    writeLarge("Documents/.secret/hidden.mov");
    writeLarge("Documents/Tool.app/Contents/big.bin");
    // A model store is left out of this walk even in Documents, so its weights do not show up as
    // an ordinary file.
    writeLarge("Documents/huggingface/models/m/model.safetensors");
    writeLarge("Movies/Trip.photoslibrary/originals/a.heic");
    // Holds 1000 bytes, so it is not even named among the skipped libraries; the photo library
    // above passes the threshold and is.
    temp.writeFileOfSize("Movies/Small.musiclibrary/a.m4a", 1000);
    writeLarge("Documents/Ubuntu.utm/Data/disk.img");
    writeLarge("Documents/Locked.pvm/disk.hdd");
    // The lock beside the disk marks the machine as in use, so its bundle gives no row.
    temp.writeFile("Documents/Locked.pvm/disk.hdd.lck");
    writeLarge("Downloads/big.zip.download/big.zip");
    // The unfinished download becomes a single row for its folder; neither big.zip nor this file
    // is listed by itself.
    temp.writeFile("Downloads/big.zip.download/Info.plist");
    auto given = options();
    given.roots = homeRoots({"Documents", "Downloads", "Movies"});
    given.installedApps = std::set<VirtualMachineApp>{VirtualMachineApp::utm};
    const auto result = scan(given);
    auto rows = result.paths(temp.home());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Documents/P/Builds/kept.bin", "Documents/Ubuntu.utm",
                                              "Downloads/big.zip.download"}));
    for (const auto& row : result.rows) {
        if (row.id.ends_with(".utm")) {
            // The true follows from UTM being in installedApps above; Parallels, which was not,
            // gave false in the earlier test.
            EXPECT_EQ(row.kind, (LargeFileKind{LargeFileKinds::VirtualMachine{VirtualMachineApp::utm, true}}));
        }
    }
    ASSERT_TRUE(result.summary);
    ASSERT_EQ(result.summary->skippedLibraries.size(), 1u);
    EXPECT_EQ(result.summary->skippedLibraries[0].path, temp.path("Movies/Trip.photoslibrary"));
    EXPECT_GE(result.summary->skippedLibraries[0].bytes, static_cast<int64_t>(large));
}

// The walk passes app bundles by, never entering them; it tells what it
// passed, so that an app kept outside the application folders counts as
// installed.
TEST_F(LargeFileScannerTest, TellsTheAppBundlesItPassedWithoutListingThem) {
    writeLarge("Downloads/Portable.app/Contents/MacOS/big.bin");
    temp.writeFile("Desktop/Tools/Sketch Pad.app/Contents/Info.plist");
    temp.writeFile("Documents/Notes.txt.app");  // a file, not a bundle
    // Has the inner layout of a bundle but not the .app extension, so it is not told.
    temp.writeFile("Documents/Plugin.bundle/Contents/Info.plist");
    auto given = options();
    std::vector<fs::path> told;
    int tellings = 0;
    // Writes to the test's locals by reference, so the telling must be done before the stream
    // ends; scan() returns only then.
    given.appBundlesFound = [&](const std::vector<fs::path>& bundles) {
        ++tellings;
        told = bundles;
    };
    const auto result = scan(given);
    EXPECT_TRUE(result.rows.empty());
    // The bundles come from two different roots but arrive in one call after being gathered, not
    // in one call per root.
    EXPECT_EQ(tellings, 1);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told,
              (std::vector<fs::path>{temp.path("Desktop/Tools/Sketch Pad.app"), temp.path("Downloads/Portable.app")}));
}

TEST_F(LargeFileScannerTest, AFolderReachedTwiceIsWalkedOnce) {
    writeLarge("Documents/Desk/plan.key");
    fs::remove(temp.path("Desktop"));
    // Desktop now leads into a folder that the walk of Documents reaches anyway.
    temp.makeSymlink("Desktop", temp.path("Documents/Desk"));
    writeLarge("Documents/Shared.pvm/disk.hdd");
    fs::remove_all(temp.path("Parallels"));
    // The virtual-machine walk is led back to Documents, where Shared.pvm has already been found.
    temp.makeSymlink("Parallels", temp.path("Documents"));
    auto given = options();
    given.roots = homeRoots({"Documents", "Desktop"});
    given.virtualMachineRoots = homeRoots({"Parallels"});
    const auto result = scan(given);
    auto rows = result.paths(temp.home());
    std::sort(rows.begin(), rows.end());
    // If folders were told apart by their spelled paths alone, both entries would be listed twice.
    EXPECT_EQ(rows, (std::vector<std::string>{"Documents/Desk/plan.key", "Documents/Shared.pvm"}));
    ASSERT_TRUE(result.summary);
    // Desktop still counts as checked, although its content was listed through Documents.
    EXPECT_EQ(result.summary->checkedRoots, homeRoots({"Documents", "Desktop"}));
}

TEST_F(LargeFileScannerTest, RefusedUnreadableExcludedAndMissingRoots) {
    fs::remove(temp.path("Desktop"));
    temp.makeSymlink("Desktop", temp.path("Library"));
    // A missing root is no error: Music appears neither among the checked roots nor among the
    // unreadable ones.
    fs::remove(temp.path("Music"));
    fs::remove(temp.path("Pictures"));
    temp.makeFolder("Pictures/Excluded");
    writeLarge("Movies/Skip/film.mov");
    writeLarge("Movies/skip.mov");
    writeLarge("Movies/keep.mov");
    auto given = options();
    // Exclusions work at three levels here: a whole root, a folder inside a root and a single
    // file. The excluded root Pictures is named in neither list of the summary.
    given.exclusions = ScanExclusions{
        {temp.path("Pictures").string(), temp.path("Movies/Skip").string(), temp.path("Movies/skip.mov").string()}};
    // Stands in for opening a folder and fails for Downloads alone. Other folders go through
    // openat with O_NOFOLLOW, so a link in the last part of the name is not followed, and with
    // O_DIRECTORY, so a plain file is refused.
    given.openFolder = [downloads = temp.path("Downloads").string()](int at, const char* name) {
        if (name == downloads) {
            // Must be set right before the return, because the reason shown in the summary is the
            // system's text for this error.
            errno = EACCES;
            return -1;
        }
        return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    const auto result = scan(given);
    EXPECT_EQ(result.paths(temp.home()), std::vector<std::string>{"Movies/keep.mov"});
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->checkedRoots, homeRoots({"Documents", "Movies"}));
    ASSERT_EQ(result.summary->unreadableRoots.size(), 2u);
    // Desktop was refused by the rules and Downloads by the failed open, yet both land in one list
    // with their own reasons.
    EXPECT_EQ(result.summary->unreadableRoots[0],
              (LargeFileScanSummary::UnreadableRoot{temp.path("Desktop"),
                                                    "It links to ~/Library, which Large Files doesn't scan."}));
    EXPECT_EQ(result.summary->unreadableRoots[1].path, temp.path("Downloads"));
    EXPECT_EQ(result.summary->unreadableRoots[1].reason, std::strerror(EACCES));
}

TEST_F(LargeFileScannerTest, ICloudDriveRowsOfferOnlyTheirDownloadAndOtherWalksTheTrash) {
    const std::string drive = "Library/Mobile Documents/com~apple~CloudDocs/";
    writeLarge(drive + "evictable.mov");
    temp.tree().markCloudItem(drive + "evictable.mov");
    writeLarge(drive + "pinned.mov");
    // A download that the system may not remove gives no row in iCloud Drive, where removing the
    // download is all that is offered. local.mov below carries no cloud mark and is left out as
    // well.
    temp.tree().markCloudItem(drive + "pinned.mov", {.systemRemovable = false});
    writeLarge(drive + "local.mov");
    writeLarge("Documents/synced.mov");
    // Marked just like evictable.mov, but it lies in Documents, so its row may go to the trash.
    // The folder it was found in makes the difference, not the mark.
    temp.tree().markCloudItem("Documents/synced.mov");
    const auto result = scan(options());
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].id, temp.path("Documents/synced.mov").string());
    EXPECT_TRUE(result.rows[0].syncsWithICloud);
    EXPECT_TRUE(result.rows[0].canMoveToTrash);
    EXPECT_EQ(result.rows[1].id, temp.path(drive + "evictable.mov").string());
    EXPECT_TRUE(result.rows[1].syncsWithICloud);
    // Exactly one of the two actions is open to an iCloud Drive row: its download can be removed,
    // but the file cannot be trashed.
    EXPECT_FALSE(result.rows[1].canMoveToTrash);
    EXPECT_TRUE(result.rows[1].canRemoveDownload);
    EXPECT_EQ(result.rows[1].locationLabel, "iCloud Drive");
}

TEST_F(LargeFileScannerTest, CancellingDuringTheThirdWalkEndsWithoutASummary) {
    writeLarge("Documents/a.mov");
    writeLarge("Downloads/b.mov");
    writeLarge("Downloads/c.mov");
    // A handshake between the test and the scan: reached says that the scan stands in Downloads,
    // released lets it go on. Both are atomic because the scan works on another thread.
    std::atomic<bool> reached = false, released = false;
    auto given = options();
    given.isExcluded = [&](const fs::path& path) {
        // exchange returns the old value, so just the first file seen in Downloads waits here and
        // later ones pass.
        if (path.parent_path() == temp.path("Downloads") && !reached.exchange(true))
            while (!released) std::this_thread::sleep_for(1ms);
        return false;
    };
    auto stream = LargeFileScanner::scanEvents(std::move(given));
    while (!reached) std::this_thread::sleep_for(1ms);
    // The cancel has to come before the release; the other way round, the scan could finish first
    // and still deliver its summary.
    stream.cancel();
    released = true;
    const auto result = drain(std::move(stream));
    // The row from Documents was ready before the cancel and is still handed out, but nothing from
    // the interrupted folder follows.
    EXPECT_EQ(result.paths(temp.home()), std::vector<std::string>{"Documents/a.mov"});
    EXPECT_FALSE(result.summary);
}

// ---- Folders mounted below a root ------------------------------------------------

// Documents/Lower is mounted again at Documents/AMirror.
using fixtures::MountedMirror;
using fixtures::mountedMirrors;

// Set in the copy of the test that runs inside the mount namespace: the home
// it scans and reports on.
constexpr const char* mountedWalkHome = "VANTOREL_MOUNTED_WALK_HOME";

class LargeFileWalkAcrossMounts : public LargeFileScannerTest, public ::testing::WithParamInterface<MountedMirror> {
protected:
    // Inside the namespace: scans Documents and writes what it found (the
    // rows, the duplicate sets, and whether the mirror shows the lower
    // folder's file) where the outer test reads it.
    void reportWalkOf(const fs::path& home) const {
        auto given = options();
        // The rerun copy has a fresh home of its own from the fixture, so the scan must be pointed
        // at the outer test's home, where the files and the mount are.
        given.home = home;
        given.roots = std::vector<fs::path>{home / "Documents"};
        const auto result = scan(given);
        std::ofstream report(home / "walk-report.txt");
        auto rows = result.paths(home);
        std::sort(rows.begin(), rows.end());
        for (const auto& row : rows) report << "row " << row << "\n";
        // If the mirror were walked, movie.mov would give two rows with equal content, and a set
        // would be reported.
        const auto duplicates = DuplicateFileDetector().findDuplicates(result.rows);
        for (const auto& group : duplicates.groups()) report << "set of " << group.fileIDs.size() << "\n";
        // Shows that the mount was in place; without this line, a missing mirror row could just
        // mean that nothing was mounted.
        if (fs::exists(home / "Documents/AMirror/movie.mov")) report << "mirror shows the movie\n";
    }
};

TEST_P(LargeFileWalkAcrossMounts, AFolderMountedBelowARootIsNeitherWalkedNorACopy) {
    // The variable is set only for the rerun copy, which must leave here: going on, it would start
    // yet another copy of itself.
    if (const char* home = std::getenv(mountedWalkHome)) return reportWalkOf(home);

    if (const auto refusal = fixtures::mountNamespaceRefusal())
        GTEST_SKIP() << "this machine refuses a private mount namespace (unshare -m): " << *refusal;

    writeLarge("Documents/Lower/movie.mov");
    temp.tree().writePatternedFile("Documents/own.mov", large, 11);  // large, and no copy of the movie
    // The mount needs an existing folder to cover. It stays empty in the outer test's view, which
    // the last check relies on.
    temp.makeFolder("Documents/AMirror");
    const fs::path scratch = temp.makeFolder("scratch");
    const auto output =
        fixtures::rerunWithMirror(GetParam(), temp.path("Documents/Lower"), temp.path("Documents/AMirror"), scratch,
                                  mountedWalkHome, temp.home().string());
    ASSERT_TRUE(output);
    // The copy's output is printed on failure, as its own messages are not seen otherwise.
    ASSERT_EQ(output->status, 0) << output->stdout << output->stderr;

    // There is no row below AMirror and no line about a set, although the last line proves that
    // the movie could be seen there.
    EXPECT_EQ(fixtures::readText(temp.path("walk-report.txt")),
              "row Documents/Lower/movie.mov\n"
              "row Documents/own.mov\n"
              "mirror shows the movie\n");
    EXPECT_FALSE(fs::exists(temp.path("Documents/AMirror/movie.mov"))) << "the mount stayed in its namespace";
}

// Makes one test for each kind of mirror, named after it; GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mirrors, LargeFileWalkAcrossMounts, ::testing::ValuesIn(mountedMirrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
