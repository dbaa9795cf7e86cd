#include "ScanFlowFixture.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <latch>
#include <utility>

#include "Services/Verdicts/ExcludedPathsStore.h"

namespace vantorel::testing {
namespace {

class LargeFileScanTest : public ScanFlowTest {
protected:
    LargeFileScanEvent row(const std::filesystem::path& path, int64_t bytes = 1000) {
        return LargeFileScanEvents::File{largeFile(path, bytes)};
    }
    std::vector<LargeFileScanEvent> rows(const std::string& prefix, int count) {
        std::vector<LargeFileScanEvent> events;
        for (int i = 0; i < count; ++i) events.push_back(row(home.path(prefix + std::to_string(i))));
        return events;
    }
};

TEST_F(LargeFileScanTest, EveryTwentyFifthRowOfTheWalkPublishes) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles() && walk->sent() == 0; }));
    settle();
    const auto start = store->largeFilesRevision();

    walk->push(rows("Movies/a", 24));
    ASSERT_TRUE(deliver(*timers, *walk));
    EXPECT_EQ(store->largeFilesRevision(), start) << "the 24th row does not publish";
    walk->push(rows("Movies/b", 1));
    ASSERT_TRUE(deliver(*timers, *walk));
    EXPECT_EQ(store->largeFilesRevision(), start + 1);
    EXPECT_EQ(store->largeFiles().size(), 25u);
    walk->push(rows("Movies/c", 25));
    ASSERT_TRUE(deliver(*timers, *walk));
    EXPECT_EQ(store->largeFilesRevision(), start + 2);
    EXPECT_EQ(store->largeFiles().size(), 50u);
}

TEST_F(LargeFileScanTest, ALongWalkPublishesLessOftenAsTheListGrowsAndKeepsAStableLargestFirstOrder) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles() && walk->sent() == 0; }));
    settle();
    const auto start = store->largeFilesRevision();

    // Thirteen sizes over 4,000 rows: many ties, which keep their arrival order.
    std::vector<std::pair<std::string, int64_t>> expected;
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<LargeFileScanEvent> events;
        for (int i = batch * 100; i < (batch + 1) * 100; ++i) {
            const auto name = "Movies/f" + std::to_string(i);
            const int64_t bytes = 1000 + (i * 7919 % 13) * 100;
            events.push_back(row(home.path(name), bytes));
            expected.emplace_back(home.path(name).string(), bytes);
        }
        walk->push(std::move(events));
        ASSERT_TRUE(deliver(*timers, *walk));
        const auto& shown = store->largeFiles();
        for (std::size_t k = 1; k < shown.size(); ++k)
            ASSERT_GE(shown[k - 1].sizeBytes, shown[k].sizeBytes) << "at row " << k;
    }
    walk->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));

    // A step of 25 rows would have published 160 times.
    EXPECT_LE(store->largeFilesRevision() - start, 40);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::pair<std::string, int64_t>> shown;
    for (const auto& file : store->largeFiles()) shown.emplace_back(file.path.string(), file.sizeBytes);
    EXPECT_EQ(shown, expected);
}

// A fast walk leaves thousands of rows waiting at once; their publications
// are spread over turns of the event loop, so the window's timers (and so
// its frames) run between them.
TEST_F(LargeFileScanTest, RowsWaitingAtOnceArePublishedOverSeveralTurnsOfTheEventLoop) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles() && walk->sent() == 0; }));
    settle();

    int ticks = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start();
    std::vector<int> ticksAtPublication;
    QObject::connect(store.get(), &KestroStore::largeFilesChanged, store.get(),
                     [&] { ticksAtPublication.push_back(ticks); });

    // Every row waits in the stream before the store reads any.
    walk->push(rows("Movies/a", 2000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (walk->sent() < 2000 && std::chrono::steady_clock::now() < deadline) QThread::msleep(1);
    ASSERT_EQ(walk->sent(), 2000u);
    walk->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));

    EXPECT_EQ(store->largeFiles().size(), 2000u);
    ASSERT_GE(ticksAtPublication.size(), 3u);
    for (std::size_t k = 1; k < ticksAtPublication.size(); ++k)
        EXPECT_GT(ticksAtPublication[k], ticksAtPublication[k - 1]) << "publication " << k;
}

TEST_F(LargeFileScanTest, AFolderExcludedDuringTheRunDropsItsRowsButNotItsSibling) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    const auto folder = home.makeFolder("Archive/Folder");
    home.makeFolder("Archive/FolderX");
    walk->push({row(folder / "early.iso"), row(home.path("Archive/FolderX/early.iso"))});
    ASSERT_TRUE(deliver(*timers, *walk));

    store->excludeFoldersFromScans({folder});
    walk->push({row(folder / "late.iso"), row(home.path("Archive/FolderX/late.iso"))});
    walk->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));
    ASSERT_TRUE(pruned(*store));

    std::set<std::string> shown;
    for (const auto& file : store->largeFiles())
        shown.insert(file.path.filename().string() + "@" + file.path.parent_path().filename().string());
    EXPECT_EQ(shown, (std::set<std::string>{"early.iso@FolderX", "late.iso@FolderX"}));
}

TEST_F(LargeFileScanTest, OnlyTheNewestOfTwoRunsStampsItsRecordAndChecksDuplicates) {
    std::vector<std::size_t> checked;
    auto dependencies = scanDependencies();
    dependencies.findDuplicates = [&](const std::vector<LargeFile>& files, std::stop_token) {
        checked.push_back(files.size());
        return DuplicateIndex::empty();
    };
    auto store = makeStore(std::move(dependencies));
    auto firstModels = knownStores.add();
    auto first = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles(); }));

    knownStores.add()->close();
    auto secondWalk = walks.add();
    secondWalk->push({row(home.path("Movies/new.mov"), 5000)});
    secondWalk->close();
    auto second = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return !checked.empty(); }));
    ASSERT_TRUE(store->scanRecords().contains(OverviewCategory::largeFiles));
    const auto record = store->scanRecords().at(OverviewCategory::largeFiles);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.bytes, 5000);

    firstModels->push({largeFile(home.path("Models/old.gguf"), 9000)});
    firstModels->close();
    settle();
    EXPECT_EQ(checked, std::vector<std::size_t>{1});
    EXPECT_EQ(store->scanRecords().at(OverviewCategory::largeFiles), record);
    EXPECT_EQ(store->largeFiles().size(), 1u);
    EXPECT_FALSE(store->isScanningLargeFiles());
}

// A finished duplicate check is brought in line with the list as it stands:
// a copy that left the list while the check ran takes its set with it (a
// set needs two copies), and each set shows the smallest size its copies
// have now. A list that changes while that is worked out, on a worker, is
// read again.
TEST_F(LargeFileScanTest, AFinishedCheckFollowsTheListAsItStandsWhenTheCheckEnds) {
    const auto id = [&](std::string_view relative) { return standardizedPath(home.path(relative)); };
    std::latch checkMayEnd(1);
    std::atomic<bool> checking = false;
    auto dependencies = scanDependencies();
    dependencies.findDuplicates = [&](const std::vector<LargeFile>&, std::stop_token) {
        checking = true;
        checkMayEnd.wait();
        return DuplicateIndex({{"kept", {id("Movies/a1.mov"), id("Backup/a2.mov")}, 1},
                               {"left", {id("Gone/b1.mov"), id("Movies/b2.mov")}, 1},
                               {"later", {id("Later/c1.mov"), id("Movies/c2.mov")}, 1}});
    };
    auto store = makeStore(std::move(dependencies));
    for (const auto* folder : {"Movies", "Backup", "Gone", "Later"}) home.makeFolder(folder);
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    walk->push({row(home.path("Movies/a1.mov"), 3000), row(home.path("Backup/a2.mov"), 2000),
                row(home.path("Gone/b1.mov"), 5000), row(home.path("Movies/b2.mov"), 5000),
                row(home.path("Later/c1.mov"), 4000), row(home.path("Movies/c2.mov"), 4000)});
    walk->close();
    ASSERT_TRUE(pump([&] { return checking.load(); }));
    store->excludeFoldersFromScans({home.path("Gone")});

    // The pool runs one task at a time, and a task queued before the check
    // ends holds it: the check's rows are then worked out only after the
    // list changes again.
    auto* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::latch poolMayGoOn(1);
    pool->start([&] { poolMayGoOn.wait(); });
    checkMayEnd.count_down();
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    store->excludeFoldersFromScans({home.path("Later")});
    poolMayGoOn.count_down();
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(pruned(*store));
    ASSERT_TRUE(pump([&] { return !store->largeFileDuplicates().isChecking(); }));

    const auto& sets = store->largeFileDuplicates().index().groups();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].id, "kept");
    EXPECT_EQ(sets[0].sizeBytes, 2000);
    EXPECT_EQ(store->largeFiles().size(), 4u);
}

// A long list moves into room a worker made for it before its own memory
// runs out, while the rows keep arriving in their largest-first order, and
// is copied for the workers at the end into room made the same way: the
// main thread never faults in a long list's fresh memory itself.
TEST_F(LargeFileScanTest, ALongListMovesIntoRoomMadeOnAWorkerAsItGrows) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles() && walk->sent() == 0; }));
    settle();
    for (int batch = 0; batch < 24; ++batch) {
        std::vector<LargeFileScanEvent> events;
        for (int i = batch * 1000; i < (batch + 1) * 1000; ++i)
            events.push_back(row(home.path("Movies/r" + std::to_string(i)), 1000 + (i * 7919 % 97) * 10));
        walk->push(std::move(events));
        ASSERT_TRUE(deliver(*timers, *walk));
        // Room asked for lands before the next rows: a quarter of the list's
        // memory is more than one delivery.
        ASSERT_TRUE(pump([&] { return !store->isMakingLargeFileRoom(); }));
    }
    walk->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));
    // 24,000 rows pass 4,096, 8,192 and 16,384 places: the list moved into
    // room made for it at least twice.
    EXPECT_GE(store->largeFileRoomsTaken(), 2);
    // The chunks for the rows' shares came with the rooms: the list made
    // only those of the 6,000 rows before it first asked for room itself
    // (one more when a room came late), of the 24 its rows fill.
    EXPECT_LE(store->largeFiles().shareChunksMadeInPlace(), 7u);
    // The copy the end of the scan hands its workers goes into room made
    // on a worker too.
    EXPECT_GE(store->largeFileCopyRoomsTaken(), 1);
    EXPECT_GE(store->largeFiles().capacity(), store->largeFiles().size());
    ASSERT_EQ(store->largeFiles().size(), 24'000u);
    for (std::size_t k = 1; k < store->largeFiles().size(); ++k)
        ASSERT_GE(store->largeFiles()[k - 1].sizeBytes, store->largeFiles()[k].sizeBytes) << "at row " << k;
}

// Rows beyond a long list's memory wait for the room a worker is making,
// however many are waiting: the list never grows where it stands. The pool
// is held so that the room cannot land before the rows do.
TEST_F(LargeFileScanTest, RowsBeyondALongListsMemoryWaitForTheRoomMadeOnAWorker) {
    auto store = makeScanStore();
    auto walk = walks.add();
    auto scan = store->scanLargeFiles();
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles() && walk->sent() == 0; }));
    settle();
    auto* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::latch poolMayGoOn(1);
    pool->start([&] { poolMayGoOn.wait(); });
    // The pool goes on once, also when a check fails on the way.
    struct PoolRelease {
        std::latch& latch;
        QThreadPool* pool;
        int threads;
        bool done = false;
        void operator()() {
            if (std::exchange(done, true)) return;
            latch.count_down();
            pool->setMaxThreadCount(threads);
        }
        ~PoolRelease() { (*this)(); }
    } release{poolMayGoOn, pool, threads};
    int pushed = 0;
    std::size_t capacity = 0;
    for (int batch = 0; batch < 40 && !store->isWaitingForLargeFileRoom(); ++batch) {
        std::vector<LargeFileScanEvent> events;
        for (int end = pushed + 500; pushed < end; ++pushed)
            events.push_back(row(home.path("Movies/r" + std::to_string(pushed)), 1000 + (pushed * 7919 % 97) * 10));
        walk->push(std::move(events));
        ASSERT_TRUE(deliver(*timers, *walk));
        if (!capacity && store->isMakingLargeFileRoom()) capacity = store->largeFiles().capacity();
        // Read up to the rows a publication may still hold back.
        ASSERT_TRUE(pump([&] {
            return store->isWaitingForLargeFileRoom() ||
                   store->largeFiles().size() + 1000 >= static_cast<std::size_t>(pushed);
        }));
    }
    ASSERT_TRUE(store->isWaitingForLargeFileRoom());
    EXPECT_EQ(store->largeFiles().capacity(), capacity);
    EXPECT_LE(store->largeFiles().size(), capacity);
    EXPECT_LT(store->largeFiles().size(), static_cast<std::size_t>(pushed));

    release();
    walk->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));
    EXPECT_FALSE(store->isWaitingForLargeFileRoom());
    EXPECT_GE(store->largeFileRoomsTaken(), 1);
    EXPECT_GT(store->largeFiles().capacity(), capacity);
    ASSERT_EQ(store->largeFiles().size(), static_cast<std::size_t>(pushed));
    for (std::size_t k = 1; k < store->largeFiles().size(); ++k)
        ASSERT_GE(store->largeFiles()[k - 1].sizeBytes, store->largeFiles()[k].sizeBytes) << "at row " << k;
}

TEST_F(LargeFileScanTest, WithoutFullDiskAccessNothingChanges) {
    auto store = makeScanStore();
    store->setLargeFiles({largeFile(home.path("kept.bin"), 1)});
    access.granted->store(false);
    auto scan = store->scanLargeFiles();
    settle();
    EXPECT_EQ(store->largeFiles().size(), 1u);
    EXPECT_FALSE(store->isScanningLargeFiles());
}

}  // namespace
}  // namespace vantorel::testing
