/*
 * Checks when a store writes its last-scan file and what then stands in it. A test changes a list
 * or reports a section finished, moves the fixture's timers by hand, and reads two kinds of
 * evidence: the store's own marks, pending task and write count, and the file decoded from disk. A
 * section has to be reported finished before its changes set a write going, so tests that expect
 * rows in the file do that first.
 */
#include <QCoreApplication>
#include <atomic>
#include <future>

#include "Platform/AtomicFile.h"
#include "ScanFlowFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// A store with the last-scan file store on a file of the temporary home and
// timers that move only when the test moves them.
class LastScanWriting : public ScanFlowTest {
protected:
    std::unique_ptr<KestroStore> makeWritingStore() {
        auto dependencies = scanDependencies();
        dependencies.lastScanStore = lastScanStore;
        return makeStore(std::move(dependencies));
    }
    // What the file holds once everything handed over has run.
    std::optional<LastScanSnapshot> stored() {
        // The write count moves at hand-over, while the bytes reach the disk later on the queue;
        // without the flush the decode could meet the older file or none.
        lastScanStore->flush();
        return decodeLastScanFile(lastScanFile);
    }
    // Makes the section savable and lets the write that follows run.
    void rebuilt(KestroStore& store, LastScanSection section) {
        // Half a second is the whole delay of a write, so this step also closes the window and a
        // later change starts a fresh one.
        store.lastScanListsFinished({section}, true);
        timers->advance(0.5);
    }
    const KestroStore::UnpublishedState& state(const KestroStore& store) { return store.unpublished(); }
};

}  // namespace

TEST_F(LastScanWriting, ChangesWithinHalfASecondGoOutTogetherAtItsEnd) {
    auto store = makeWritingStore();
    rebuilt(*store, LastScanSection::appCaches);
    ASSERT_EQ(state(*store).lastScanWriteCount, 1);

    // The first change opens the window and the second, 0.1 s later, does not restart it: 0.1 +
    // 0.39 = 0.49 s is still too early, and the last 0.01 s brings the write. A restarted window
    // would end at 0.6 s.
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")})});
    timers->advance(0.1);
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}), cacheItem("b", {home.path("b")})});
    timers->advance(0.39);
    EXPECT_EQ(state(*store).lastScanWriteCount, 1);
    timers->advance(0.01);
    EXPECT_EQ(state(*store).lastScanWriteCount, 2);
    ASSERT_TRUE(stored() && stored()->appCaches);
    EXPECT_EQ(stored()->appCaches->rows.size(), 2u);

    // A change once the write has run opens a new window.
    timers->advance(0.1);
    // Emptying a list counts as a change, and the section is written with no rows rather than left
    // out of the file.
    store->setCacheItems({});
    EXPECT_TRUE(state(*store).lastScanWriteTask);
    timers->advance(0.5);
    EXPECT_EQ(state(*store).lastScanWriteCount, 3);
    EXPECT_TRUE(stored()->appCaches->rows.empty());
}

TEST_F(LastScanWriting, OnlyListsRebuiltInThisRunAreWritten) {
    auto store = makeWritingStore();
    // Neither section has been reported finished, so new rows alone start no timer, and waiting
    // ten times the usual delay changes nothing.
    store->setDevTools({devTool("npm", {home.path(".npm")})});
    store->setInstalledApps({app("Notes", "/Applications/Notes.app")});
    EXPECT_FALSE(state(*store).lastScanWriteTask);
    timers->advance(5);
    EXPECT_EQ(state(*store).lastScanWriteCount, 0);
    EXPECT_FALSE(std::filesystem::exists(lastScanFile));

    // The apps list finishes while the developer lists are still dirty.
    rebuilt(*store, LastScanSection::apps);
    const auto file = stored();
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->apps);
    EXPECT_EQ(file->apps->rows.size(), 1u);
    EXPECT_FALSE(file->devTools);
    EXPECT_TRUE(state(*store).lastScanDirty.contains(LastScanSection::devTools));
}

TEST_F(LastScanWriting, HoldDropsThePendingWriteAndFlushHandsItOverAtOnce) {
    auto store = makeWritingStore();
    store->lastScanListsFinished({LastScanSection::appCaches}, true);
    ASSERT_TRUE(state(*store).lastScanWriteTask);
    // The hold cancels the timer but keeps the mark, so the change is still owed.
    store->holdLastScanWrites();
    timers->advance(1);
    EXPECT_EQ(state(*store).lastScanWriteCount, 0);
    EXPECT_TRUE(state(*store).lastScanDirty.contains(LastScanSection::appCaches));
    EXPECT_FALSE(std::filesystem::exists(lastScanFile));

    // The kept mark is enough for a new schedule. The flush then takes the timer's place, so the
    // second that passes below must not write again.
    store->scheduleLastScanWrite();
    store->flushLastScanWrites();
    EXPECT_EQ(state(*store).lastScanWriteCount, 1);
    EXPECT_FALSE(state(*store).lastScanWriteTask);
    EXPECT_TRUE(std::filesystem::exists(lastScanFile));  // the flush waited for the file
    timers->advance(1);
    EXPECT_EQ(state(*store).lastScanWriteCount, 1);

    // With nothing dirty a flush still waits for an earlier forget.
    store->setCacheItems({cacheItem("a", {home.path("a")})});
    store->flushLastScanWrites();
    // Decoded directly, because stored() would flush the file store itself and hide a store flush
    // that returned too early.
    ASSERT_EQ(decodeLastScanFile(lastScanFile)->appCaches->rows.size(), 1u);
    store->forgetInLastScanFile({home.path("a").string()});
    store->flushLastScanWrites();
    EXPECT_TRUE(decodeLastScanFile(lastScanFile)->appCaches->rows.empty());
}

// The records are made on the file store's queue, from the lists as they
// stood when the write was handed over, however long the queue takes.
TEST_F(LastScanWriting, AWriteKeepsTheListsAsTheyStoodWhenHandedOver) {
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<int> writes = 0;
    // Replaced before makeWritingStore(), which passes on whatever file store the fixture holds at
    // that moment.
    lastScanStore = std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home(),
                                                    [&](const std::filesystem::path& file, std::string_view bytes) {
                                                        // Only the first write blocks, which keeps the queue
                                                        // busy while the test goes on changing the lists.
                                                        if (writes++ == 0) released.wait();
                                                        return AtomicFile::write(file, bytes);
                                                    });
    auto store = makeWritingStore();
    store->setCacheItems({cacheItem("a", {home.path("a")})});
    rebuilt(*store, LastScanSection::appCaches);  // its write waits on the queue
    store->setCacheItems({cacheItem("a", {home.path("a")}), cacheItem("b", {home.path("b")})});
    timers->advance(0.5);
    ASSERT_EQ(state(*store).lastScanWriteCount, 2);
    // Comes after the hand-over, and the timers do not move again, so c must not appear in the
    // file.
    store->setCacheItems({cacheItem("c", {home.path("c")})});

    // Has to precede stored(), whose flush would otherwise wait for a write that cannot end.
    release.set_value();
    const auto file = stored();
    ASSERT_TRUE(file && file->appCaches);
    ASSERT_EQ(file->appCaches->rows.size(), 2u);
    EXPECT_EQ(file->appCaches->rows[0].appName, "App a");
    EXPECT_EQ(file->appCaches->rows[1].appName, "App b");
}

TEST_F(LastScanWriting, NothingIsWrittenWhileTheApplicationRemovesItself) {
    auto store = makeWritingStore();
    store->selfUninstallRunningChanged(true);
    store->lastScanListsFinished({LastScanSection::appCaches}, true);
    EXPECT_FALSE(state(*store).lastScanWriteTask);
    store->flushLastScanWrites();
    EXPECT_EQ(state(*store).lastScanWriteCount, 0);
    EXPECT_TRUE(state(*store).lastScanDirty.contains(LastScanSection::appCaches));

    // The mark outlived the block, so a flush writes it without any new change.
    store->setIsUninstallingKestro(false);
    store->flushLastScanWrites();
    EXPECT_EQ(state(*store).lastScanWriteCount, 1);
}

TEST_F(LastScanWriting, WithoutAFileStoreTheMarksComeAndGoAndNothingIsWritten) {
    auto store = makeScanStore();
    store->setCacheItems({cacheItem("a", {"/tmp/a"})});
    EXPECT_TRUE(state(*store).lastScanDirty.empty());
    store->lastScanListsFinished({LastScanSection::appCaches}, true);
    EXPECT_TRUE(state(*store).lastScanDirty.contains(LastScanSection::appCaches));
    timers->advance(0.5);
    // The timer still runs and clears the mark, while the section stays savable.
    EXPECT_TRUE(state(*store).lastScanDirty.empty());
    EXPECT_EQ(state(*store).lastScanWriteCount, 0);
    EXPECT_TRUE(state(*store).lastScanSavable.contains(LastScanSection::appCaches));
}
