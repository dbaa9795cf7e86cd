/*
 * Runs FileDeleter::deleteItems over real files in a temporary home and compares the report, the
 * progress events and the disk afterwards. Most tests use the fixture's scripted rules: they fill
 * its sets, swap a collaborator or choose the system calls, and then call deleter(), which copies
 * the collaborators as they are at that moment. What the fixture records (events, trashed paths,
 * requests, questions) adds up over several runs in one test, so a second run either clears it or
 * expects the sum. The last tests use the application's own deleter and the static path and size
 * helpers without the fixture.
 */
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "DeleterFixture.h"
#include "Services/Deletion/Report/CleanFailureItem.h"
#include "support/FakeSizing.h"
#include "Utilities/FolderSizing.h"

using namespace vantorel;
using namespace vantorel::testing;
using Reason = CleanFailureReason;

namespace {

// st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks are
// 4096 bytes. lstat describes a link itself, not its target, and the -1 of a failed call can't
// equal a real size.
std::int64_t allocatedSize(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_blocks) * 512 : -1;
}

// Keeps the report's order, so a comparison with the result checks the order of the items too.
std::vector<std::string> paths(const std::vector<DeletedItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.path);
    return result;
}

// Sorts each folder listing before the deleter acts on it. The refusing calls do nothing by
// themselves: a test has to configure them and also point `calls` at them.
class CachePassTest : public DeleterTest {
protected:
    CachePassTest() {
        // Listing order is the file system's; sorted, the expected events read plainly.
        collaborators.listContents = [](const fs::path& folder) {
            auto listing = FileDeleter::visibleContents(folder);
            std::sort(listing.entries.begin(), listing.entries.end());
            return listing;
        };
    }
    RefusingCalls refusing;
};

// Two of three visible entries move and the third is refused. The folder becomes one deleted item
// with the sum of what moved, while the refused entry becomes a failure under its own path.
TEST_F(CachePassTest, EmptiesAContentsOnlyFolderEntryByEntry) {
    const auto folder = home.makeFolder("Library/Caches/com.example.app");
    const auto a = home.writeFileOfSize("Library/Caches/com.example.app/a", 5000);
    home.writeFileOfSize("Library/Caches/com.example.app/b/inner", 9000);
    const auto c = home.writeFileOfSize("Library/Caches/com.example.app/c", 3000);
    // The hidden file is not part of the listing, so it is neither moved nor reported as a
    // failure.
    home.writeFile("Library/Caches/com.example.app/.keep", "k");
    contentsOnly.insert(folder.string());
    // The name limits the refusal to c. With an empty name each rename would fail, and a and b
    // would stay as well.
    refusing.refusedName = "c";
    refusing.renameError = EBUSY;
    calls = &refusing;
    // The sizes have to be read while the entries are still here; after the run a and b would
    // count as 0.
    const auto sizes = FileDeleter::contentsEntrySizes({a, folder / "b", c});

    const auto report = deleter().deleteItems({folder}, {{folder.string(), "Example"}}, {}, {}, progress());

    const std::int64_t moved = sizes.at(a) + sizes.at(folder / "b");
    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].path, folder.string());
    EXPECT_EQ(report.deletedItems[0].sizeBytes, moved);
    EXPECT_EQ(report.deletedItems[0].displayName, "Example");
    EXPECT_EQ(report.bytesMovedToTrash, moved);
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].path, c.string());
    // Only the folder was given a display name, so the entry falls back to its file name.
    EXPECT_EQ(report.failedItems[0].displayName, "c");
    EXPECT_EQ(report.failedItems[0].reason, Reason::inUse);
    EXPECT_EQ(report.failedItems[0].sizeBytes, sizes.at(c));
    // Each entry reports its own bytes as it moves, so the closing event carries 0. The events
    // then add up to bytesMovedToTrash, where a closing total would count the same bytes twice.
    EXPECT_EQ(events, (std::vector<std::string>{"start Example", "moved " + std::to_string(sizes.at(a)),
                                                "moved " + std::to_string(sizes.at(folder / "b")), "finished 0"}));
    // The folder stays, with what could not or may not go.
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(folder / ".keep"));
    EXPECT_TRUE(inTrash("a"));
    EXPECT_TRUE(inTrash("b"));
}

// Three folders end with nothing moved, each for another cause: its only entry is not offered, it
// has no entries, or it can't be listed. Only the last one is a failure.
TEST_F(CachePassTest, AContentsOnlyFolderWithNothingMovedLeavesNoRecord) {
    const auto refused = home.makeFolder("Library/Caches/refused");
    notOffered.insert(home.writeFile("Library/Caches/refused/kept", "x").string());
    const auto empty = home.makeFolder("Library/Caches/empty");
    // This folder is never created; the listing function below answers for it with an error.
    const auto unlisted = caches("unlisted");
    contentsOnly = {refused.string(), empty.string(), unlisted.string()};
    // Replaces the sorting listing set in the constructor. It refers to a local variable, so it
    // may only be used while this test runs.
    collaborators.listContents = [&](const fs::path& folder) {
        if (folder == unlisted) return FileDeleter::Listing{{}, FileError::posix(EACCES)};
        return FileDeleter::visibleContents(folder);
    };

    const auto report =
        deleter().deleteItems({refused, empty, unlisted}, {}, {{unlisted.string(), 77}}, {}, progress());

    EXPECT_TRUE(report.deletedItems.empty());
    // Each folder is announced, but without a moved entry no finished event follows.
    EXPECT_EQ(events, (std::vector<std::string>{"start refused", "start empty", "start unlisted"}));
    // A listing that fails is one failure for the folder, with its expected size.
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].path, unlisted.string());
    EXPECT_EQ(report.failedItems[0].sizeBytes, 77);
    // EACCES is read as missing Full Disk Access because the fixture's fullDiskAccess is false by
    // default.
    EXPECT_EQ(report.failedItems[0].reason, Reason::needsFullDiskAccess);
    EXPECT_TRUE(fs::exists(refused / "kept"));
}

// Six paths meet six outcomes in one run: moved, not offered, protected, outside the allowed
// folders, already gone, and refused by the rename.
TEST_F(CachePassTest, HandlesItemsInInputOrderEachByItsRoute) {
    const auto one = home.writeFile("Library/Caches/one", "1");
    const auto two = home.writeFile("Library/Caches/two", "2");
    const auto three = home.writeFile("Library/Caches/three", "3");
    // The fixture's policy allows what lies below Library/Caches, so this file gets notWhitelisted
    // without being listed anywhere.
    const auto four = home.writeFile("Documents/four", "4");
    const auto five = caches("five");  // not there any more
    const auto six = home.writeFile("Library/Caches/six", "6");
    notOffered.insert(two.string());
    protectedPaths.insert(three.string());
    refusing.refusedName = "six";
    refusing.renameError = EBUSY;
    calls = &refusing;

    const auto report =
        deleter().deleteItems({one, two, three, four, five, six}, {}, {{one.string(), 111}}, {}, progress());

    EXPECT_EQ(paths(report.deletedItems), std::vector<std::string>{one.string()});
    // The file holds a single byte, yet 111 is credited: for a plain file the size given by the
    // caller is taken as it is. Folders are measured again at the move.
    EXPECT_EQ(report.bytesMovedToTrash, 111);
    ASSERT_EQ(report.skippedItems.size(), 3u);
    // The rows are in input order because skippedItems is compared by index. Only the protected
    // location is hidden from the user; the other two skips are visible.
    const std::vector<std::tuple<std::string, std::string, bool>> skips = {
        {two.string(), SkippedDeletionItem::skippedForSafety, true},
        {three.string(), SkippedDeletionItem::protectedLocation, false},
        {four.string(), SkippedDeletionItem::skippedForSafety, true},
    };
    for (size_t i = 0; i < skips.size(); ++i) {
        EXPECT_EQ(report.skippedItems[i].path, std::get<0>(skips[i]));
        EXPECT_EQ(report.skippedItems[i].reason, std::get<1>(skips[i]));
        EXPECT_EQ(report.skippedItems[i].isUserVisible, std::get<2>(skips[i]));
        EXPECT_EQ(report.skippedItems[i].route, DeletionRoute::cache());
    }
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].path, six.string());
    EXPECT_EQ(report.failedItems[0].reason, Reason::inUse);
    // Skips send nothing; a gone item and a failed one only their start.
    EXPECT_EQ(events, (std::vector<std::string>{"start one", "finished 111", "start five", "start six"}));
    // The one failure is EBUSY, which is no permission matter, so the question about Full Disk
    // Access is never put.
    EXPECT_EQ(fullDiskAccessQuestions, 0);
    EXPECT_TRUE(report.capacityBefore.has_value());
    EXPECT_TRUE(report.capacityAfter.has_value());
}

TEST_F(CachePassTest, MovesThePathItCheckedNotTheSpellingItWasGiven) {
    // "link/.." names Caches to the rules, but the kernel would follow the
    // link first and land in the folder above its target.
    fs::create_directories(home.base() / "outside/deep");
    home.writeFile((home.base() / "outside/victim").string(), "precious");
    home.makeSymlink("Library/Caches/link", home.base() / "outside/deep");
    const auto junk = home.writeFile("Library/Caches/victim", "junk");
    // Shortened as text this is Library/Caches/victim, the junk file. Followed on disk it would be
    // outside/victim, since link leads to outside/deep.
    const fs::path spelled = caches("link").string() + "/../victim";

    const auto report = deleter().deleteItems({spelled});

    ASSERT_EQ(report.deletedItems.size(), 1u);
    // The report keeps the caller's spelling, by which the caller can find its item again, while
    // the Trash was handed the shortened path.
    EXPECT_EQ(report.deletedItems[0].path, spelled.string());
    EXPECT_EQ(trashed, std::vector<std::string>{junk.string()});
    EXPECT_FALSE(fs::exists(junk));
    EXPECT_TRUE(fs::exists(home.base() / "outside/victim"));
}

TEST_F(CachePassTest, MeasuresAFolderWithoutAnExpectedSizeBeforeItMoves) {
    const auto folder = home.makeFolder("Library/Caches/big");
    for (const char* name : {"x", "y", "z"}) home.writeFileOfSize(std::string("Library/Caches/big/") + name, 20000);
    // Measured before the run, because afterwards the folder is no longer at this path.
    const auto measured = FolderSizing::directoryByteSizeIfMeasurable(folder);
    ASSERT_TRUE(measured.has_value());
    // Three files of 20000 bytes must come to at least 60000. Without this check a measurement of
    // 0 on both sides would pass the comparisons below.
    ASSERT_GE(*measured, 60000);

    const auto report = deleter().deleteItems({folder}, {}, {}, {}, progress());

    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].sizeBytes, *measured);
    EXPECT_EQ(report.bytesMovedToTrash, *measured);
    EXPECT_EQ(events.back(), "finished " + std::to_string(*measured));
    EXPECT_TRUE(inTrash("big"));
}

TEST_F(CachePassTest, CreditsWhatAFolderHoldsAtTheMoveAndNothingForOneThatHoldsNothing) {
    // The scan saw each folder at 8 MB; since then one grew, one lost its
    // files to another cleanup and one went away entirely.
    const auto grown = home.makeFolder("Library/Caches/grown");
    home.writeFileOfSize("Library/Caches/grown/a", 30000);
    // Only folders are left here: Profiles and p.default exist, but there is no file in them.
    const auto emptied = home.makeFolder("Library/Caches/emptied/Profiles/p.default");
    // Two levels up from p.default is Library/Caches/emptied, the item handed to the deleter.
    const auto emptiedRoot = emptied.parent_path().parent_path();
    const auto gone = caches("gone");
    const auto measured = FolderSizing::directoryByteSizeIfMeasurable(grown).value();
    const FileDeleter::SizeMap scanned{
        {grown.string(), 8'000'000}, {emptiedRoot.string(), 8'000'000}, {gone.string(), 8'000'000}};

    const auto report = deleter().deleteItems({grown, emptiedRoot, gone}, {}, scanned, {}, progress());

    ASSERT_EQ(paths(report.deletedItems), std::vector<std::string>{grown.string()});
    // The fresh measurement replaces the 8,000,000 of the scan, so the credit follows what the
    // folder holds now.
    EXPECT_EQ(report.deletedItems[0].sizeBytes, measured);
    EXPECT_EQ(report.bytesMovedToTrash, measured);
    // An item that is missing and one that holds only empty folders are both told as already gone,
    // in input order, and neither is a failure.
    EXPECT_EQ(report.alreadyGonePaths, (std::vector<std::string>{emptiedRoot.string(), gone.string()}));
    EXPECT_TRUE(fs::is_directory(emptied)) << "an empty shell is left where it is, not moved and credited";
    EXPECT_TRUE(report.failedItems.empty());
    EXPECT_EQ(report.alreadyGoneNote(), "2 items were already gone, so nothing of them was moved or counted.");
}

// A folder's move measures it once, whether the scan's size came with it or
// not: each entry's status is read once and each folder opened once, and
// what that one walk found is what is credited.
TEST_F(CachePassTest, MovingAFolderReadsEachEntryOnceWithItsSizeKnownOrNot) {
    // The second round leaves the size map empty. Both rounds must give the same counts and the
    // same credited size, so the 8,000,000 of the first must not show up in the report.
    for (const bool sizeKnown : {true, false}) {
        const std::string name = sizeKnown ? "known" : "unknown";
        const auto folder = home.makeFolder("Library/Caches/" + name);
        // Both sets start with the item itself, which is opened and read like the folders below
        // it.
        std::set<std::string> entries{folder.string()};
        std::set<std::string> folders{folder.string()};
        for (const char* sub : {"a", "b", "c/deeper"}) {
            for (const char* file : {"f1", "f2"})
                entries.insert(home.writeFileOfSize("Library/Caches/" + name + "/" + sub + "/" + file, 5000).string());
            // Climbs from the file's folder to the item. For c/deeper this adds c/deeper and then
            // c, which has no file of its own. In the end there are 5 folders, and 11 entries with
            // the 6 files.
            for (auto inner = folder / sub; inner != folder; inner = inner.parent_path()) {
                entries.insert(inner.string());
                folders.insert(inner.string());
            }
        }
        // This walk comes before the counting calls are set up, so it doesn't add to the counts.
        const auto measured = FolderSizing::directoryByteSizeIfMeasurable(folder).value();
        FileDeleter::SizeMap sizes;
        if (sizeKnown) sizes[folder.string()] = 8'000'000;

        // Guards both maps in case the walk calls from more than one thread. Each callback lets go
        // of it before the real system call, so the lock is not held during disk access.
        std::mutex lock;
        std::map<std::string, int> statusReads;
        std::map<std::string, int> folderOpens;
        // A name can come relative to an open folder. The link /proc/self/fd/N gives that folder's
        // path, and the name is appended to match the full paths in the sets. With AT_FDCWD the
        // name is taken as it stands.
        const auto pathOf = [](int at, const char* entry) {
            if (at == AT_FDCWD) return std::string(entry);
            return (fs::read_symlink("/proc/self/fd/" + std::to_string(at)) / entry).string();
        };
        DeletionReport report;
        {
            // The inner block bounds the life of the counting calls; the report is declared
            // outside it so that it can be read afterwards.
            FolderSizing::ReplacedFileSystemCalls counted(
                {[&](int at, const char* entry, int flags) {
                     {
                         std::lock_guard guard(lock);
                         ++folderOpens[pathOf(at, entry)];
                     }
                     return ::openat(at, entry, flags);
                 },
                 [&](int at, const char* entry, unsigned mask, struct statx* status) {
                     {
                         std::lock_guard guard(lock);
                         ++statusReads[pathOf(at, entry)];
                     }
                     // The callback receives no flags, so they are set here: a link is described
                     // instead of followed, and no automount is triggered.
                     return ::statx(at, entry, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, status);
                 }});
            report = deleter().deleteItems({folder}, {}, sizes);
        }

        ASSERT_EQ(report.deletedItems.size(), 1u) << name;
        EXPECT_EQ(report.deletedItems[0].sizeBytes, measured) << name;
        EXPECT_TRUE(inTrash(name));
        std::map<std::string, int> once;
        for (const auto& entry : entries) once[entry] = 1;
        // Comparing whole maps catches a second read, a missed entry and an unexpected path alike.
        EXPECT_EQ(statusReads, once) << name;
        once.clear();
        for (const auto& inner : folders) once[inner] = 1;
        EXPECT_EQ(folderOpens, once) << name;
    }
}

TEST_F(CachePassTest, AFolderThatCannotBeMeasuredNowKeepsTheSizeTheCallerKnew) {
    // While this object lives no folder can be measured, which forces the deleter back on the
    // caller's sizes.
    fixtures::FakeSizing sizing(fixtures::measuresNothing);
    const auto known = home.makeFolder("Library/Caches/known");
    const auto unknown = home.makeFolder("Library/Caches/unknown");
    home.writeFile("Library/Caches/known/x", "x");
    home.writeFile("Library/Caches/unknown/x", "x");

    auto report = deleter().deleteItems({known}, {}, {{known.string(), 5}});
    // The move still succeeds and the caller's 5 is credited. The next run has no such size and
    // credits 0, but the item counts as deleted all the same.
    EXPECT_EQ(report.deletedItems.at(0).sizeBytes, 5);

    report = deleter().deleteItems({unknown});
    EXPECT_EQ(report.deletedItems.at(0).sizeBytes, 0);  // could not be measured
}

TEST_F(CachePassTest, CreditsSimulatorRuntimesByTheirSettledGain) {
    using Gain = VolumeCapacityReader::SettledGain;
    // `answer` is what the scripted remover replies; the other fields are what the report must
    // then show. A refusal and a failure both have -1 as credit and are told apart by `failed`.
    struct Case {
        const char* name;
        SimulatorRuntimeRemoval answer;
        std::int64_t credited;  // -1: no deleted item
        bool keptNote;
        bool failed;
    };
    // With an unknown gain the caller's 5000 is credited only if no download was kept and the
    // image is not a legacy one; otherwise 0. A gain that was measured is credited as it is,
    // 9,999,999 here even with the legacy flag set, and one below the noise floor counts as 0.
    const Case cases[] = {
        {"unknown gain, download gone",
         SimulatorRuntimeRemoval::removed(Gain::unknown(), RuntimeDownloadAfterRemoval::notKept(), false), 5000, false,
         false},
        {"unknown gain, legacy image",
         SimulatorRuntimeRemoval::removed(Gain::unknown(), RuntimeDownloadAfterRemoval::notKept(), true), 0, false,
         false},
        {"unknown gain, download kept",
         SimulatorRuntimeRemoval::removed(Gain::unknown(), RuntimeDownloadAfterRemoval::kept(123), false), 0, true,
         false},
        {"below noise",
         SimulatorRuntimeRemoval::removed(Gain::belowNoiseFloor(), RuntimeDownloadAfterRemoval::notKept(), false), 0,
         false, false},
        {"gained",
         SimulatorRuntimeRemoval::removed(Gain::gained(9'999'999), RuntimeDownloadAfterRemoval::unknown(), true),
         9'999'999, false, false},
        {"refused", SimulatorRuntimeRemoval::refused("held by a download"), -1, false, false},
        {"failed", SimulatorRuntimeRemoval::failed("simctl said no"), -1, false, true},
    };
    // The safety policy would refuse this path; runtimes do not ask it.
    const fs::path runtime = "/Library/Developer/CoreSimulator/Volumes/iOS_21A328";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one fixture. Each runtime request stores the number of events sent
        // before it, so leftovers of the last case would raise the expected 1.
        events.clear();
        runtimeRequests.clear();
        runtimeAnswer = test.answer;
        // The fourth argument maps the path to the runtime's identifier. The remover is asked with
        // that identifier, not with the path.
        const auto report = deleter().deleteItems({runtime}, {{runtime.string(), "iOS 17"}}, {{runtime.string(), 5000}},
                                                  {{runtime.string(), "RT-1"}}, progress());
        ASSERT_EQ(runtimeRequests.size(), 1u);
        EXPECT_EQ(runtimeRequests[0], (std::pair<std::string, size_t>{"RT-1", 1}));  // after its start event
        EXPECT_EQ(events.front(), "start iOS 17");
        if (test.credited >= 0) {
            ASSERT_EQ(report.deletedItems.size(), 1u);
            EXPECT_EQ(report.deletedItems[0].sizeBytes, test.credited);
            // A removed runtime never lies in the Trash, so its bytes go to bytesRemovedDirectly.
            EXPECT_FALSE(report.deletedItems[0].movedToTrash);
            EXPECT_EQ(report.bytesRemovedDirectly, test.credited);
            EXPECT_EQ(events.back(), "finished " + std::to_string(test.credited));
        } else {
            EXPECT_TRUE(report.deletedItems.empty());
        }
        EXPECT_EQ(report.keptRuntimeDownloads.size(), test.keptNote ? 1u : 0u);
        EXPECT_EQ(report.failedItems.size(), test.failed ? 1u : 0u);
        if (test.failed) {
            EXPECT_EQ(report.failedItems[0].sizeBytes, 5000);
        }
        // True for the refused case alone: a refusal is a skip, while a failure is listed with the
        // size the caller expected.
        EXPECT_EQ(report.skippedItems.size(), test.credited < 0 && !test.failed ? 1u : 0u);
    }
}

TEST_F(CachePassTest, RemovesSimulatorDevicesDirectlyWithTheirMeasuredSize) {
    const auto devices = home.makeFolder("Library/Developer/CoreSimulator/Devices");
    // The folder's name is the device's identifier, and the remover is asked with it.
    const auto gone = devices / "A1B2C3D4-0000-4000-8000-000000000001";
    const auto kept = devices / "A1B2C3D4-0000-4000-8000-000000000002";
    home.writeFileOfSize((gone / "data/disk.img").string(), 30000);
    home.writeFileOfSize((kept / "data/disk.img").string(), 30000);
    // The fixture's policy allows only Library/Caches by itself, so both device folders have to be
    // listed.
    allowedElsewhere = {gone.string(), kept.string()};
    // Read before the run, since the scripted remover deletes the folder. If measuring fails, -1
    // makes the comparison below fail instead of passing by accident.
    const auto measured = FolderSizing::directoryByteSizeIfMeasurable(gone).value_or(-1);

    auto report = deleter().deleteItems({gone});
    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].sizeBytes, measured);
    EXPECT_FALSE(report.deletedItems[0].movedToTrash);
    EXPECT_EQ(report.bytesRemovedDirectly, measured);
    EXPECT_EQ(report.bytesMovedToTrash, 0);
    EXPECT_EQ(report.movedToTrashCount(), 0);

    deviceAnswer = SimulatorDeviceRemoval::failed(Reason::xcodeLicenseNotAccepted, "exit 69: licence");
    report = deleter().deleteItems({kept}, {}, {{kept.string(), 42}});
    ASSERT_EQ(report.failedItems.size(), 1u);
    // The remover's own reason reaches the report unchanged, and the failed item carries the
    // caller's 42.
    EXPECT_EQ(report.failedItems[0].reason, Reason::xcodeLicenseNotAccepted);
    EXPECT_EQ(report.failedItems[0].sizeBytes, 42);
    // Holds the requests of both runs, because it is not cleared between them.
    EXPECT_EQ(deviceRequests, (std::vector<std::string>{gone.filename().string(), kept.filename().string()}));
    EXPECT_TRUE(trashed.empty());
}

TEST_F(CachePassTest, SendsInstallLeftoversToTheHelperAfterEverythingElse) {
    const auto root = home.roots().systemVolumeData / "macOS Install Data";
    const auto first = home.makeFolder((root / "Update").string());
    home.writeFileOfSize((first / "payload").string(), 10000);
    const auto second = home.makeFolder((root / "Stage").string());
    allowedElsewhere = {first.string(), second.string()};
    const auto file = home.writeFile("Library/Caches/plain", "p");
    // The cache file stands between the two leftovers, so the order of the results shows whether
    // the leftovers waited for it.
    const std::vector<fs::path> urls{first, file, second};

    installLeftoversMayGo = false;
    auto report = deleter().deleteItems(urls, {}, {{file.string(), 1}}, {}, progress());
    // When the rule says no, both leftovers are skipped: the helper gets no request and no event
    // names them.
    EXPECT_EQ(report.skippedItems.size(), 2u);
    EXPECT_TRUE(mover.requests().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"start plain", "finished 1"}));

    installLeftoversMayGo = true;
    events.clear();
    // The first run moved this file to the Trash, so it has to be written again.
    home.writeFile("Library/Caches/plain", "p");
    report = deleter().deleteItems(urls, {}, {{file.string(), 1}, {second.string(), 300}}, {}, progress());
    // Both leftovers travel in a single request, in input order and without the cache file.
    ASSERT_EQ(mover.requests().size(), 1u);
    EXPECT_EQ(mover.requests()[0], (std::vector<fs::path>{first, second}));
    EXPECT_EQ(paths(report.deletedItems), (std::vector<std::string>{file.string(), first.string(), second.string()}));
    EXPECT_TRUE(report.failedItems.empty());
    // The second leftover is an empty folder but keeps the caller's 300. The first came without a
    // size and is measured, so it comes to at least its 10000-byte payload.
    EXPECT_EQ(report.deletedItems[2].sizeBytes, 300);
    EXPECT_GE(report.deletedItems[1].sizeBytes, 10000);
    // The shared request sends one start event, named after its first folder, and then a finished
    // event for each folder with that folder's size.
    EXPECT_EQ(events, (std::vector<std::string>{"start plain", "finished 1", "start Update",
                                                "finished " + std::to_string(report.deletedItems[1].sizeBytes),
                                                "finished 300"}));
}

TEST_F(CachePassTest, AsksForFullDiskAccessOnceAndOnlyForPermissionFailures) {
    const auto a = home.writeFile("Library/Caches/a", "a");
    const auto b = home.writeFile("Library/Caches/b", "b");
    // No refused name is set, so the rename of each item fails.
    refusing.renameError = EACCES;
    calls = &refusing;

    auto report = deleter().deleteItems({a, b});
    // Two refusals lead to one question, so the answer serves the whole run. The next run asks
    // afresh, which brings the count to 2.
    EXPECT_EQ(fullDiskAccessQuestions, 1);
    ASSERT_EQ(report.failedItems.size(), 2u);
    EXPECT_EQ(report.failedItems[0].reason, Reason::needsFullDiskAccess);
    EXPECT_EQ(report.failedItems[1].reason, Reason::needsFullDiskAccess);

    // With access granted the refusal is not about privacy: the file modes
    // refused it.
    fullDiskAccess = true;
    // The same paths can be used again because neither file was moved.
    report = deleter().deleteItems({a, b});
    EXPECT_EQ(fullDiskAccessQuestions, 2);
    EXPECT_EQ(report.failedItems[0].reason, Reason::permissionDenied);
    EXPECT_EQ(report.failedItems[1].reason, Reason::permissionDenied);
}

// A refusal the Trash's own folder made is told as that folder's, not as
// the item's folder's.
TEST_F(CachePassTest, APermissionRefusalNamesTheFolderThatRefusedIt) {
    // A move that succeeds comes first so that the Trash's files folder exists; canonical() below
    // throws for a missing path.
    ASSERT_TRUE(deleter().deleteItems({home.writeFile("Library/Caches/first", "x")}).failedItems.empty());
    const auto trashFiles = home.roots().homeTrash / "files";
    const auto a = home.writeFile("Library/Caches/a", "a");
    refusing.renameError = EACCES;
    // accessAt compares with a path read from /proc/self/fd, in which links are already resolved,
    // so the canonical form is needed for a match.
    refusing.unwritableFolder = std::filesystem::canonical(trashFiles).string();
    calls = &refusing;
    // With access granted, EACCES is told as permissionDenied. Otherwise it would be told as
    // missing Full Disk Access.
    fullDiskAccess = true;

    const auto report = deleter().deleteItems({a});
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].reason, Reason::permissionDenied);
    EXPECT_EQ(report.failedItems[0].refusedBy, trashFiles.string());
    EXPECT_EQ(CleanFailureItem::fromFailed(report.failedItems[0]).explanation(),
              "You don't have permission to change the folder “" + trashFiles.string() +
                  "”, so Brisklet couldn't move this.");
}

TEST_F(CachePassTest, ARunThatSkipsEverythingStillReadsCapacities) {
    // Both files lie outside Library/Caches, so the fixture's policy turns each away before any
    // move.
    const auto report = deleter().deleteItems({home.writeFile("Documents/a"), home.writeFile("Desktop/b")});
    EXPECT_TRUE(report.deletedItems.empty());
    EXPECT_TRUE(report.failedItems.empty());
    EXPECT_EQ(report.skippedItems.size(), 2u);
    EXPECT_EQ(report.bytesMovedToTrash + report.bytesRemovedDirectly, 0);
    EXPECT_TRUE(report.capacityBefore && report.capacityAfter);
    EXPECT_FALSE(report.id.empty());
}

TEST_F(CachePassTest, ACollaboratorThatThrowsCostsOnlyItsItem) {
    const auto a = home.writeFile("Library/Caches/a", "a");
    const auto b = home.writeFile("Library/Caches/b", "b");
    const auto c = home.writeFile("Library/Caches/c", "c");
    // A copy of the fixture's function is needed: if the replacement called collaborators.trash,
    // it would call itself without end.
    const auto move = collaborators.trash;
    collaborators.trash = [&](const fs::path& item) -> std::optional<FileError> {
        // Thrown before the move, so b must still be on disk after the run.
        if (item == b) throw std::runtime_error("disk on fire");
        return move(item);
    };
    FileDeleter::SizeMap sizes{{a.string(), 1}, {b.string(), 2}, {c.string(), 3}};

    const auto report = deleter().deleteItems({a, b, c}, {{b.string(), "Bee"}}, sizes);
    // c comes after the item that threw, so its move shows that the run went on.
    EXPECT_EQ(paths(report.deletedItems), (std::vector<std::string>{a.string(), c.string()}));
    ASSERT_EQ(report.failedItems.size(), 1u);
    EXPECT_EQ(report.failedItems[0].path, b.string());
    EXPECT_EQ(report.failedItems[0].displayName, "Bee");
    // An exception carries no error code to sort it by, so the reason is unknown, but the item's
    // display name and size are kept.
    EXPECT_EQ(report.failedItems[0].reason, Reason::unknown);
    EXPECT_EQ(report.failedItems[0].sizeBytes, 2);
    EXPECT_TRUE(fs::exists(b));
}

// The deleter as the application builds it, over the real safety policy.
TEST(LiveFileDeleter, CleansCachesAndLeavesEverythingElse) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    const auto app = home.writeFile("Library/Caches/com.example.editor/blob", "cache").parent_path();
    // Left out of the first run, so that the second still finds something to empty.
    const auto loose = home.writeFile("Library/Caches/com.example.viewer/data", "cache").parent_path();
    const auto document = home.writeFile("Documents/thesis.txt", "mine");
    const auto caches = home.path("Library/Caches");

    const auto report = FileDeleter(home.home()).deleteItems({app, document}, {}, {{app.string(), 9}});
    ASSERT_EQ(report.deletedItems.size(), 1u);
    EXPECT_EQ(report.deletedItems[0].path, app.string());
    EXPECT_FALSE(fs::exists(app));
    // The folder moves as a whole and keeps its name in the Trash, with its file still inside.
    EXPECT_TRUE(fs::exists(home.home() / ".local/share/Trash/files/com.example.editor/blob"));
    ASSERT_EQ(report.skippedItems.size(), 1u);
    EXPECT_EQ(report.skippedItems[0].path, document.string());
    EXPECT_TRUE(fs::exists(document));

    // The caches folder itself is emptied, not removed.
    const auto emptied = FileDeleter(home.home()).deleteItems({caches});
    // Emptying the folder gives one deleted item, not one for each entry.
    ASSERT_EQ(emptied.deletedItems.size(), 1u);
    EXPECT_TRUE(fs::is_directory(caches));
    EXPECT_FALSE(fs::exists(loose));
}

TEST(ContentsEntrySizes, CountsLinksAsThemselvesAndFoldersByTheirContents) {
    fixtures::TempHome home;
    const auto file = home.writeFileOfSize("f", 10000);
    const auto folder = home.makeFolder("folder");
    home.writeFileOfSize("folder/inner", 50000);
    // The link leads to the folder with 50000 bytes. A size that followed it would reach that
    // number, which the check for less than 50000 rules out.
    const auto link = home.makeSymlink("link", folder);
    const auto missing = home.path("missing");

    const auto sizes = FileDeleter::contentsEntrySizes({file, folder, link, missing});
    EXPECT_EQ(sizes.at(file), allocatedSize(file));
    // Only a lower bound is checked, since the space taken on disk can be rounded up to whole
    // blocks.
    EXPECT_GE(sizes.at(folder), 50000);
    EXPECT_EQ(sizes.at(link), allocatedSize(link));
    EXPECT_LT(sizes.at(link), 50000);
    // A missing path still gets its entry with 0, so at() doesn't throw for it.
    EXPECT_EQ(sizes.at(missing), 0);
}

TEST(FileDeleterPaths, RecognisesWhatIsRemovedDirectly) {
    const std::string device = "/Users/u/Library/Developer/CoreSimulator/Devices/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    // A trailing slash does not hide the identifier.
    EXPECT_EQ(FileDeleter::coreSimulatorDeviceUDID(device + "/"), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    // A last part that looks like an identifier is not enough; this path has no CoreSimulator
    // folder above Devices.
    EXPECT_EQ(FileDeleter::coreSimulatorDeviceUDID("/Users/u/Devices/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"),
              std::nullopt);
    // A device is recognised by its path alone, with no runtime listed.
    EXPECT_TRUE(FileDeleter::removesDirectly(device, {}));
    // The path is normalised before the lookup: /x/./runtime becomes /x/runtime and is found among
    // the listed ones.
    EXPECT_TRUE(FileDeleter::removesDirectly("/x/./runtime", {"/x/runtime"}));
    EXPECT_FALSE(FileDeleter::removesDirectly("/x/other", {"/x/runtime"}));
}

}  // namespace
