/*
 * Drives a store through removing large files, duplicate copies, scan rows and iCloud downloads,
 * with fakes standing in for real deletion. A test fills the store with rows, sets a selection or
 * a pending request, waits for the confirming coroutine and then compares the rows left with what
 * the deleter, the history and the ledger recorded. A request has to be pending before its
 * confirmation, which works on what was stored. The exclusion set, the deleter's scripted report
 * and the paths still on disk are fixture state, changed between calls to steer the next one.
 */
#include "CleaningFixture.h"

#include "Services/LargeFiles/DuplicateFileDetector.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class LargeFileRemoval : public CleaningTest {
protected:
    // Builds only the row, with a path under the test's home and 100 bytes unless told otherwise.
    // No file is written, so a test that needs readable content has to create it separately.
    LargeFile file(const std::string& name, int64_t bytes = 100) const { return largeFile(home.home() / name, bytes); }
};

}  // namespace

// The keeper is settled in two steps: the copy named at confirmation, then the one suggested in
// the pending request. If neither belongs to the set, nothing of that set may go, since no copy
// would be known to stay.
TEST_F(LargeFileRemoval, AKeeperThatIsNoCopyFallsBackAndASetWithoutKeeperIsLeftWhole) {
    auto store = makeCleaningStore();
    const auto a1 = file("a1"), a2 = file("a2"), b1 = file("b1"), b2 = file("b2");
    // The first set as a scan finds it (the copies are read again before one moves).
    home.writeFile("a1", "one content");
    home.writeFile("a2", "one content");
    // The set id is taken from a real detection over the two written files, so it belongs to their
    // present content. The second set is never detected and can use a made-up id, because it is
    // not meant to reach deletion.
    const auto ga = DuplicateFileDetector().findDuplicates({a1, a2}).groups().at(0).id;
    store->setLargeFiles({a1, a2, b1, b2});
    // The first set suggests a1, a real member, while the second suggests a path outside the set.
    // That difference alone decides which set can fall back.
    store->setPendingDuplicateCleanup(
        DuplicateCleanupRequest{{{ga, {a1, a2}, a1.id}, {"gb", {b1, b2}, "/no/such/copy"}}});

    // Both chosen keepers are wrong on purpose. The first set falls back to a1 and gives up a2;
    // the second has no valid suggestion either, so b1 and b2 both stay.
    QCoro::waitFor(store->confirmDuplicateCleanup({{ga, "/not/a/copy"}, {"gb", "/also/not"}}));

    ASSERT_EQ(deleter->recorded().size(), 1u);
    EXPECT_EQ(deleter->recorded()[0].urls, (std::vector<std::filesystem::path>{a2.path}));
    EXPECT_FALSE(store->pendingDuplicateCleanup());
    std::vector<std::string> left;
    for (const auto& row : store->largeFiles()) left.push_back(row.id);
    EXPECT_EQ(left, (std::vector<std::string>{a1.id, b1.id, b2.id}));
    // One cleanup of one file leaves one history entry and one ledger session, so the skipped set
    // adds no record of its own.
    ASSERT_EQ(history.archive().entries.size(), 1u);
    ASSERT_EQ(ledgerSessions().size(), 1u);
    EXPECT_EQ(ledgerSessions()[0].source, CleanupSource::largeFiles);
}

// A row made of several parts stands for all of them, so losing one part must not take it off the
// list while another is still on disk.
TEST_F(LargeFileRemoval, ARowOfSeveralPartsLeavesOnlyWhenEveryPartWent) {
    auto store = makeCleaningStore();
    auto vm = file("vm", 500);
    vm.componentPaths = {home.home() / "vm/disk1", home.home() / "vm/disk2"};
    store->setLargeFiles({vm});
    store->largeFileSelection().setIds({vm.id});
    DeletionReport partial;
    // The scripted report covers disk1 only, 250 of the row's 500 bytes, and the fixture still
    // lists disk2 as present. The store therefore has to keep the row after this run.
    partial.deletedItems = {DeletedItem::make(vm.componentPaths[0].string(), 250, std::nullopt, true)};
    partial.bytesMovedToTrash = 250;
    deleter->fixedReport = partial;
    onDisk = {vm.componentPaths[1].string()};

    QCoro::waitFor(store->confirmLargeFileDeletion());

    ASSERT_EQ(deleter->recorded().size(), 1u);
    EXPECT_TRUE(deleter->recorded()[0].sizes.empty());  // no expected size for a row of several parts
    EXPECT_EQ(store->largeFiles().size(), 1u);

    onDisk = {};  // the second part is gone from disk meanwhile
    // Only disk1 is named as removed, yet the row goes now, because disk2 is no longer found on
    // disk. The row's id must leave the selection too, or the selection would point at a row that
    // is gone.
    store->removeUserSelectedRows({vm.componentPaths[0].string()});
    EXPECT_TRUE(store->largeFiles().empty());
    EXPECT_TRUE(store->largeFileSelection().ids().empty());
}

// An offer is built from the finished duplicate index, narrowed by the search text and by the rows
// still listed. It also carries a suggested keeper for the set.
TEST_F(LargeFileRemoval, ExtraCopiesAreOfferedForTheSetsTheSearchShowsWithTheKeepersSuggestion) {
    auto store = makeCleaningStore();
    const auto download = file("Downloads/holiday copy.mov"), kept = file("Movies/holiday.mov"),
               other = file("Movies/copy.mov"), second = file("Backup/copy.mov"), lone = file("Movies/lone.mov");
    store->setLargeFiles({download, kept, other, second, lone});
    // The third set names a path that has no row in the store. With gone.mov absent, only lone.mov
    // is left of it, and removing an extra copy would then remove the last one.
    store->largeFileDuplicates().finish(
        DuplicateIndex({{"holiday", {download.id, kept.id}, 100},
                        {"copies", {other.id, second.id}, 100},
                        {"lone", {lone.id, (home.home() / "gone.mov").string()}, 100}}));

    // The search is in capitals while the file names are in lower case, so a match shows that case
    // is ignored. Neither file of the other two-copy set contains the word.
    store->requestDuplicateCleanup("HOLIDAY");
    ASSERT_TRUE(store->pendingDuplicateCleanup());
    const auto& sets = store->pendingDuplicateCleanup()->sets;
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].id, "holiday");
    EXPECT_EQ(sets[0].suggestedKeeperID, kept.id);

    store->setPendingDuplicateCleanup(std::nullopt);
    // An empty search narrows nothing, so of the three indexed sets the two with both copies
    // listed are offered.
    store->requestDuplicateCleanup("");
    ASSERT_TRUE(store->pendingDuplicateCleanup());
    EXPECT_EQ(store->pendingDuplicateCleanup()->sets.size(), 2u) << "a set with one copy left is not offered";
}

// The two refusals differ in what the user sees: an excluded row is passed over without an error,
// while a cleanup already running produces a message.
TEST_F(LargeFileRemoval, BusyAndExcludedDeletionsDoNothing) {
    auto store = makeCleaningStore();
    const auto row = file("big");
    store->setLargeFiles({row});
    store->largeFileSelection().setIds({row.id});
    excluded = {row.path.string()};
    QCoro::waitFor(store->confirmLargeFileDeletion());
    EXPECT_FALSE(store->errorMessage());

    // The exclusion is lifted first, so that the busy flag is the one remaining reason for the
    // second refusal. The deleter check at the end covers both attempts.
    excluded.clear();
    store->setIsDeleting(true);
    QCoro::waitFor(store->confirmLargeFileDeletion());
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
    EXPECT_TRUE(deleter->recorded().empty());
}

// ---- Removing cleaned rows --------------------------------------------------------------

TEST_F(LargeFileRemoval, ATrashedFolderTakesItsRowsButNotASiblingWithTheSamePrefix) {
    auto store = makeCleaningStore();
    const auto foo = home.home() / "x/Foo";
    store->setCacheItems({pathItem(foo / "a"), pathItem(home.home() / "x/FooBar")});
    const auto prefix = foo.string();
    // The caller supplies the match rule and the store applies it to the paths of its rows. The
    // slash after the prefix is what tells a child from a sibling: x/Foo/a begins with x/Foo/, but
    // x/FooBar does not.
    store->removeScanRows([&](const std::filesystem::path& url) {
        const auto path = standardizedPath(url);
        return path == prefix || path.starts_with(prefix + "/");
    });
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].path(), home.home() / "x/FooBar");
}

// Rebuilding a tool from its folders would replace its measured total, here 999, with their sum of
// 10 + 20 = 30. A removal that touches none of its folders must therefore leave the row as it was.
TEST_F(LargeFileRemoval, AToolWhoseFoldersAllStayIsNeverRebuilt) {
    auto store = makeCleaningStore();
    // Its total was measured apart from its folders, so the two disagree.
    auto tool = DevTool::make("xcode", "Xcode", {"/t/a", "/t/b"}, 999, {{"/t/a", 10}, {"/t/b", 20}}, Date{}, true, true,
                              safety(), ReinstallSafetyStatus::notApplicable);
    store->setDevTools({tool});
    store->scanSelection().setDevToolIDs({tool.id});

    store->removeScanRows([](const std::filesystem::path& url) { return url == "/elsewhere"; });

    ASSERT_EQ(store->devTools().size(), 1u);
    // The whole tool is compared, not just its id, so a changed total would fail here even though
    // the row is still listed.
    EXPECT_EQ(store->devTools()[0], tool);
    EXPECT_EQ(store->scanSelection().devToolIDs(), (IDSet{tool.id}));
}

// ---- Cloud downloads ---------------------------------------------------------------------

namespace {

// Answers by file name instead of touching iCloud: a file called stuck is reported as skipped, and
// other files as removed with 100 bytes each. The last list of paths it was given stays in asked,
// which remains empty if it is never called.
class FixedRemover final : public CloudDownloadRemover {
public:
    ICloudDownloadReport removeDownloads(const std::vector<std::filesystem::path>& urls) override {
        asked = urls;
        ICloudDownloadReport report;
        report.id = "downloads";
        for (const auto& url : urls) {
            if (url.filename() == "stuck")
                report.skipped.push_back({url.string(), "notReady"});
            else
                report.removed.push_back({url.string(), 100});
        }
        return report;
    }
    std::vector<std::filesystem::path> asked;
};

}  // namespace

// Splits a mixed selection of four into two files to work on, one that exists only locally and one
// that syncs but cannot be removed yet. The counts must survive confirmation, so that the result
// can tell how much stayed selected.
TEST_F(LargeFileRemoval, DownloadRemovalFromTheSelectionCountsWhatItLeftOut) {
    auto remover = std::make_shared<FixedRemover>();
    auto dependencies = cleaningDependencies();
    // The remover has to be set before the dependencies are moved into the store, since this local
    // copy is not usable for that afterwards.
    dependencies.cleaning.downloadRemover = remover;
    auto store = makeStore(std::move(dependencies));
    auto cloud = file("cloud"), stuck = file("stuck"), local = file("local"), pending = file("pending");
    // The two flags together place a file: cloud and stuck have both and are taken, pending syncs
    // but is not removable and counts as not ready, and local has neither and counts as local
    // only.
    cloud.canRemoveDownload = stuck.canRemoveDownload = true;
    cloud.syncsWithICloud = stuck.syncsWithICloud = pending.syncsWithICloud = true;
    store->setLargeFiles({cloud, stuck, local, pending});
    store->largeFileSelection().setIds({cloud.id, stuck.id, local.id, pending.id});

    store->requestRemoveDownloads(std::nullopt);
    ASSERT_TRUE(store->pendingRemoveDownload());
    EXPECT_EQ(store->pendingRemoveDownload()->files.size(), 2u);
    EXPECT_EQ(store->pendingRemoveDownload()->localOnlyCount, 1);
    EXPECT_EQ(store->pendingRemoveDownload()->notReadyCount, 1);

    QCoro::waitFor(store->confirmRemoveDownloads());

    EXPECT_FALSE(store->pendingRemoveDownload());
    ASSERT_TRUE(store->removeDownloadResult());
    EXPECT_EQ(store->removeDownloadResult()->stillSelectedCount, 2);  // local and pending; stuck was skipped
    // Only cloud leaves the list, so 4 - 1 = 3 rows remain; the skipped file keeps its row because
    // its download is still there.
    EXPECT_EQ(store->largeFiles().size(), 3u);
    // Dropping a download enters the history but not the ledger, and the Trash total stays at 0,
    // because nothing was moved to the Trash.
    EXPECT_EQ(history.archive().entries.size(), 1u);
    EXPECT_TRUE(ledgerSessions().empty());
    EXPECT_EQ(store->totalMovedToTrashBytes(), 0);
    EXPECT_FALSE(store->isDeleting());
}

TEST_F(LargeFileRemoval, ADownloadRequestWhoseRowsWereExcludedEndsQuietly) {
    auto remover = std::make_shared<FixedRemover>();
    auto dependencies = cleaningDependencies();
    dependencies.cleaning.downloadRemover = remover;
    auto store = makeStore(std::move(dependencies));
    auto cloud = file("cloud");
    cloud.canRemoveDownload = true;
    store->requestRemoveDownloads(file("local"));  // cannot be removed: no request
    EXPECT_FALSE(store->pendingRemoveDownload());
    store->requestRemoveDownloads(cloud);
    // The exclusion is added after the request was accepted, so this shows that exclusions are
    // checked again at confirmation. The request is then cleared with no result, and the remover
    // is not called at all.
    excluded = {cloud.path.string()};
    QCoro::waitFor(store->confirmRemoveDownloads());
    EXPECT_FALSE(store->pendingRemoveDownload());
    EXPECT_FALSE(store->removeDownloadResult());
    EXPECT_TRUE(remover->asked.empty());
}

// With no remover in the dependencies the store uses its own, which reports the refusal as a
// skipped entry with a reason. A result is still shown, but the row stays and no history entry is
// written.
TEST_F(LargeFileRemoval, WithoutAGivenRemoverTheStoresOwnRefusesAFileOutsideItsFolders) {
    auto store = makeCleaningStore();
    auto cloud = file("cloud", 40);
    cloud.canRemoveDownload = cloud.syncsWithICloud = true;
    store->setLargeFiles({cloud});
    store->requestRemoveDownloads(cloud);
    QCoro::waitFor(store->confirmRemoveDownloads());

    ASSERT_TRUE(store->removeDownloadResult());
    const auto& report = store->removeDownloadResult()->report;
    EXPECT_TRUE(report.removed.empty());
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].path, cloud.id);
    EXPECT_EQ(report.skipped[0].reasonKey, "Brisklet can't keep this file only in iCloud.");
    EXPECT_EQ(store->largeFiles().size(), 1u) << "the row stays";
    EXPECT_TRUE(history.archive().entries.empty());
    EXPECT_FALSE(store->isDeleting());
}

// The saved record is lowered by the sizes it was built from: 130 - 100 = 30 bytes and 2 - 1 = 1
// file.
TEST_F(LargeFileRemoval, RemovedRowsLowerTheLargeFileRecordWhileTheCategoryIsNotSettled) {
    auto store = makeCleaningStore();
    auto movie = file("movie.mov", 100), song = file("song.mp3", 30);
    store->setLargeFiles({movie, song});
    // These per-file sizes and categories have to match the totals in the record below, since the
    // removal uses them to find how much to take off and from which category.
    store->unpublished().recordedLargeFileSizes = {{movie.id, {100, LargeFileCategory::video}},
                                                   {song.id, {30, LargeFileCategory::audio}}};
    ScanRecord record;
    record.bytes = 130;
    record.count = 2;
    record.largeFileCategories = {{{"video", 1, 100}, {"audio", 1, 30}}};
    store->saveScanRecord(record, OverviewCategory::largeFiles);

    store->removeClearedLargeFileRows({movie});

    const auto held = store->scanRecords().at(OverviewCategory::largeFiles);
    EXPECT_EQ(held.bytes, 30);
    EXPECT_EQ(held.count, 1);
    // The video total would be left with no files, so its entry is dropped rather than kept at
    // zero.
    EXPECT_EQ(held.largeFileCategories, (std::vector<ScanRecord::LargeFileCategoryTotal>{{"audio", 1, 30}}));
    EXPECT_FALSE(store->unpublished().recordedLargeFileSizes.contains(movie.id));
}
