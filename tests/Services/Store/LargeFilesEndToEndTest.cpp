/*
 * Runs large-file scans and the cleanups that follow them through a KestroStore over files written
 * into a fixture home. A test puts its files in place, builds the store, waits for the scan
 * coroutine and then works on the rows the scan left in the store. The scan has to finish first,
 * because the selection, the duplicate sets and the download removal take their ids and rows from
 * it. The results are read back from the store's state and, where files are trashed or freed, from
 * the disk as well.
 */
#include "CleaningFixture.h"

#include <sys/stat.h>

#include "Services/Deletion/FileDeleter.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// The live scan sources and the real deleter over a fixture home with the
// size threshold at 5 MB: an old movie, a model-sized disk image inside a
// project's build folder, and a file whose content is only in the cloud.
class LargeFilesEndToEnd : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
        // The setting is in megabytes: 5 comes back as a minBytes of 5 * 1024 * 1024 = 5242880 in
        // the summary, so the files of 6291456 bytes below are over it.
        defaults->set("filter.largeFiles.size", 5);
        constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;
        home.tree().writeSparseFile("Movies/Holiday.mov", sixMegabytes, sixMegabytes);
        home.tree().writeSparseFile("Documents/App/build/image.dmg", sixMegabytes, sixMegabytes);
        // Long enough for the threshold, yet expected in the summary's cloudOnly list and not
        // among the rows.
        home.tree().writeSparseFile("Documents/Offloaded.mov", sixMegabytes);
        home.tree().markCloudItem("Documents/Offloaded.mov",
                                  {.uploaded = false, .status = "", .systemRemovable = false});
    }

    std::unique_ptr<KestroStore> makeLiveStore() {
        auto dependencies = cleaningDependencies();
        dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
        // Emptied so that no deleter the fixture may have put here takes the place of the real one
        // above.
        dependencies.cleaning.deleter = nullptr;
        dependencies.cleaning.isExcluded = ExcludedPathsStore::isExcluded;
        // The overload with an error code gives false for a path that cannot be examined, where
        // the other one would throw into the store.
        dependencies.cleaning.fileExists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
        return std::make_unique<KestroStore>(std::move(dependencies));
    }
};

TEST_F(LargeFilesEndToEnd, AScanListsTheHomesLargeFilesAndTheDeleterTrashesOne) {
    auto store = makeLiveStore();
    QCoro::waitFor(store->scanLargeFiles());
    // Three files of six megabytes are in the home, but one row is expected: neither the image in
    // the build folder nor the cloud-only movie is listed.
    ASSERT_EQ(store->largeFiles().size(), 1u);
    // A copy, so the row stays usable whatever happens to the store's list.
    const auto movie = store->largeFiles().front();
    EXPECT_EQ(movie.id, home.path("Movies/Holiday.mov").string());
    EXPECT_EQ(movie.category, LargeFileCategory::video);
    ASSERT_TRUE(store->largeFileScanSummary());
    const auto& summary = *store->largeFileScanSummary();
    EXPECT_EQ(summary.minBytes, 5 * 1024 * 1024);
    EXPECT_EQ(summary.checkedRoots.size(), 6u);
    EXPECT_EQ(summary.cloudOnlyCount(), 1);
    EXPECT_EQ(summary.cloudOnly.front().provider.kind, LargeFileScanSummary::CloudProvider::Kind::iCloudDrive);

    // Deletion acts on the selection, so the id has to be set before the confirmation. A row's id
    // is its full path as text.
    store->largeFileSelection().setIds({movie.id});
    QCoro::waitFor(store->confirmLargeFileDeletion());
    EXPECT_FALSE(fs::exists(home.path("Movies/Holiday.mov")));
    // The trash keeps the moved item under its files folder, as the freedesktop.org trash layout
    // does.
    EXPECT_TRUE(fs::exists(home.roots().homeTrash / "files/Holiday.mov"));
    EXPECT_TRUE(store->largeFiles().empty());
}

TEST_F(LargeFilesEndToEnd, TwoIdenticalFilesBecomeOneSetWhoseCopyIsOfferedForTheTrash) {
    constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;
    // The same length and the same last argument give both files the same content, so only their
    // paths differ.
    home.tree().writePatternedFile("Movies/a.mov", sixMegabytes, 7);
    home.tree().writePatternedFile("Documents/a copy.mov", sixMegabytes, 7);
    auto store = makeLiveStore();
    QCoro::waitFor(store->scanLargeFiles());
    // The duplicate check goes on after the scan has returned. Not checking is not enough by
    // itself, since that also holds before the check begins, so the wait asks for a filled index
    // too.
    ASSERT_TRUE(waitUntil(
        [&] { return !store->largeFileDuplicates().isChecking() && !store->largeFileDuplicates().index().isEmpty(); }));
    const auto& groups = store->largeFileDuplicates().index().groups();
    ASSERT_EQ(groups.size(), 1u);
    // The ids are compared in order, with Documents before Movies. The keeper suggested further
    // down is the second of them, so it does not follow from the position in the group.
    EXPECT_EQ(groups[0].fileIDs, (std::vector<std::string>{home.path("Documents/a copy.mov").string(),
                                                           home.path("Movies/a.mov").string()}));

    store->requestDuplicateCleanup("");
    ASSERT_TRUE(store->pendingDuplicateCleanup());
    ASSERT_EQ(store->pendingDuplicateCleanup()->sets.size(), 1u);
    EXPECT_EQ(store->pendingDuplicateCleanup()->sets[0].suggestedKeeperID, home.path("Movies/a.mov").string());
}

TEST_F(LargeFilesEndToEnd, KeepOnlyInICloudFreesAMarkedFilesBlocksKeepsItsLengthAndDropsItsRow) {
    constexpr uint64_t sixMegabytes = 6 * 1024 * 1024;
    const auto clip = home.tree().writePatternedFile("Documents/Clip.mov", sixMegabytes, 3);
    home.tree().markCloudItem("Documents/Clip.mov");
    home.tree().setModificationTime("Documents/Clip.mov", std::chrono::system_clock::now() - std::chrono::hours(1));
    auto dependencies = cleaningDependencies();
    dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
    dependencies.cleaning.deleter = nullptr;
    // The list of open files is supplied here, so the outcome does not depend on what other
    // processes on the machine hold open.
    dependencies.cleaning.downloadRemover =
        cloudDownloadRemoverOver({.home = home.home(), .listOpenFiles = [] { return std::optional<std::string>(""); }});
    auto store = std::make_unique<KestroStore>(std::move(dependencies));
    QCoro::waitFor(store->scanLargeFiles());
    const auto row = std::find_if(store->largeFiles().begin(), store->largeFiles().end(),
                                  [&](const LargeFile& file) { return file.path == clip; });
    // The search gives the end iterator when the clip was not listed, and the next line would then
    // dereference it.
    ASSERT_NE(row, store->largeFiles().end());
    ASSERT_TRUE(row->canRemoveDownload);

    // The iterator points into the live list, which loses this row on confirmation, so the later
    // checks go by the clip's path.
    store->requestRemoveDownloads(*row);
    QCoro::waitFor(store->confirmRemoveDownloads());

    ASSERT_TRUE(store->removeDownloadResult());
    const auto& report = store->removeDownloadResult()->report;
    // On failure the message names the reason of the first skipped file, if there is one.
    ASSERT_EQ(report.removed.size(), 1u) << (report.skipped.empty() ? "" : report.skipped[0].reasonKey);
    EXPECT_GE(report.bytesFreed(), int64_t(sixMegabytes));
    EXPECT_EQ(fs::file_size(clip), sixMegabytes);
    struct stat status {};
    ASSERT_EQ(::stat(clip.c_str(), &status), 0);
    // The length above is unchanged, so the freed space shows only in the allocated blocks,
    // counted in units of 512 bytes. The limit is 6291456 / 100 = 62914 bytes, which 122 units
    // (62464 bytes) still meet and 123 do not.
    EXPECT_LT(status.st_blocks * 512, int64_t(sixMegabytes) / 100) << "at most its attributes' block is left";
    EXPECT_TRUE(std::none_of(store->largeFiles().begin(), store->largeFiles().end(),
                             [&](const LargeFile& file) { return file.path == clip; }));
}

}  // namespace
}  // namespace vantorel::testing
