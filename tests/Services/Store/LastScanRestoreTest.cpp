/*
 * Writes last-scan files and reads them back through stores built on the same path, to check what
 * a restarted app shows. A file comes either from a first store, which must flush before it ends,
 * or from a snapshot encoded by hand. Loading is a coroutine that drops what may not be shown:
 * another build's file, damaged files, sections already rebuilt, forgotten paths and rows the
 * present access does not cover. The later tests follow a long section as it appears in two steps,
 * and compare removals on restored rows with a full pass over a copy.
 */
#include <QCoreApplication>
#include <future>
#include <random>
#include <unordered_set>
#include <qcoro/qcorotask.h>

#include "Platform/AtomicFile.h"
#include "ScanFlowFixture.h"
#include "Services/LastScan/SavedRows.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class LastScanRestore : public ScanFlowTest {
protected:
    // A new LastScanStore on the same file acts as the restarted app. The build name has to equal
    // the one writeFile stamps, because a file from another build is not shown.
    std::unique_ptr<KestroStore> makeRestoringStore() {
        auto dependencies = scanDependencies();
        dependencies.lastScanStore = std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home());
        return makeStore(std::move(dependencies));
    }
    // Waits for the whole load. A test that has to act while the file is being read calls
    // loadLastScan itself and waits later.
    void load(KestroStore& store) { QCoro::waitFor(store.loadLastScan()); }

    static SavedSafety savedSafety() { return {SafetyLevel::safe, "Safe", "Why", "", std::nullopt}; }
    // A row with one folder of ten bytes whose key and name come from the last path component: a
    // path ending in npm gives the key key-npm.
    SavedCacheItem cacheRow(const std::filesystem::path& path) const {
        return {"key-" + path.filename().string(),
                {{path, path.string(), 10, 0, path.filename().string()}},
                "App",
                savedSafety(),
                "notApplicable",
                "unknown"};
    }
    // Stamps a copy, so the caller's snapshot keeps its own build name. A test that needs another
    // build in the file encodes and writes the snapshot itself.
    void writeFile(const LastScanSnapshot& snapshot) const {
        auto stamped = snapshot;
        stamped.appBuild = "test-build";
        ASSERT_TRUE(AtomicFile::write(lastScanFile, *encodeLastScan(stamped)));
    }
};

}  // namespace

TEST_F(LastScanRestore, AScanComesBackAfterARestartWithItsAge) {
    const auto npm = home.makeFolder("Library/Caches/npm");
    const auto pip = home.makeFolder("Library/Caches/pip");
    {
        // The first store lives only in this inner scope, so it is gone before the second one
        // opens the file.
        auto first = makeStore(([&] {
            auto dependencies = scanDependencies();
            dependencies.lastScanStore = std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home());
            return dependencies;
        })());
        first->setCacheItems({cacheItem("npm", {npm}), cacheItem("pip", {pip})});
        // Both sections are reported as finished, but no developer tools were set, so that section
        // is saved without rows.
        first->lastScanListsFinished({LastScanSection::appCaches, LastScanSection::devTools}, true);
        // Without the flush the second store could start reading before the rows have reached the
        // file.
        first->flushLastScanWrites();
    }
    auto second = makeRestoringStore();
    load(*second);
    const auto& rows = second->lastScanRows();
    ASSERT_EQ(rows.cacheItems.size(), 2u);
    EXPECT_EQ(rows.cacheItems[0].id(), cacheItem("npm", {npm}).id());
    EXPECT_EQ(rows.cacheItems[1].locations()[0].path, pip);
    ASSERT_TRUE(rows.savedAt.contains(LastScanSection::appCaches));
    // The saved date is the moment the section finished, so it lies close to the present. A minute
    // of tolerance covers a slow run.
    EXPECT_NEAR(
        std::chrono::duration<double>(Clock::shared()->now() - rows.savedAt.at(LastScanSection::appCaches)).count(), 0,
        60);
    EXPECT_FALSE(rows.savedAt.contains(LastScanSection::devTools));  // saved empty: no age
}

// The hand-over gives the file store the live list itself, not a copy: a
// change in place that lands before the file store has made its records
// must change a list of its own, so the file gets the list as handed over.
TEST_F(LastScanRestore, AChangeRightAfterTheHandOverLeavesTheSavedListAsItWas) {
    const auto npm = home.makeFolder("Library/Caches/npm");
    const auto pip = home.makeFolder("Library/Caches/pip");
    {
        auto dependencies = scanDependencies();
        auto fileStore = std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home());
        dependencies.lastScanStore = fileStore;
        auto first = makeStore(std::move(dependencies));
        first->setCacheItems({cacheItem("npm", {npm}), cacheItem("pip", {pip})});
        // The file store's queue waits until the removal is done.
        std::promise<void> removed;
        // This save comes first in the queue and blocks there until the promise is set, so the
        // save of the cache rows has to wait behind it. The future is shared because a plain one
        // cannot be copied along with the lambda. The time limit lets a broken test fail instead
        // of hanging.
        fileStore->save({LastScanSection::runtimes}, [wait = removed.get_future().share()] {
            EXPECT_EQ(wait.wait_for(std::chrono::seconds(60)), std::future_status::ready);
            return LastScanSnapshot{};
        });
        first->lastScanListsFinished({LastScanSection::appCaches}, true);
        // Hands the list of two items to the file store, whose queue is still blocked, so no
        // record has been made from it when the next step removes an item.
        first->writeLastScanNow();
        first->setCacheItemsInPlace([](KestroStore::CacheItems& items) {
            items.pop_back();
            return true;
        });
        // The removal must have reached the live list before the queue goes on, otherwise the test
        // would show nothing about the order.
        ASSERT_EQ(first->cacheItems().size(), 1u);
        // Has to come before the flush, which would otherwise wait behind the blocked save until
        // its 60 seconds are over.
        removed.set_value();
        // Only what was handed over: a write of the changed list would
        // rightly replace it.
        fileStore->flush();
    }
    auto second = makeRestoringStore();
    load(*second);
    const auto& rows = second->lastScanRows().cacheItems;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].locations()[0].path, npm);
    EXPECT_EQ(rows[1].locations()[0].path, pip);
}

TEST_F(LastScanRestore, RebuiltSectionsAndForgottenPathsDoNotComeBack) {
    const auto kept = home.makeFolder("Library/Caches/kept");
    const auto gone = home.makeFolder("Library/Caches/gone");
    LastScanSnapshot snapshot;
    // Both folders exist on disk, so the second row can go missing only because its path is
    // forgotten below.
    snapshot.appCaches = SavedSection<SavedCacheItem>{100, {cacheRow(kept), cacheRow(gone)}};
    SavedInstalledApp app{"Notes", home.path("Applications/Notes.app"), {}, 1, {}, {}, {}, 42};
    snapshot.apps = SavedSection<SavedInstalledApp>{100, {app}};
    writeFile(snapshot);

    auto store = makeRestoringStore();
    // The apps section counts as rebuilt before the file is read, so its saved rows and their byte
    // counts must not come back over the live result.
    store->lastScanListsFinished({LastScanSection::apps}, true);
    // Only started here and awaited further down, which leaves room to forget a path while the
    // load is under way.
    auto loading = store->loadLastScan();
    // Forgotten while the file is read: it stays gone whichever comes first.
    store->forgetInLastScanFile({gone.string()});
    QCoro::waitFor(std::move(loading));

    const auto& rows = store->lastScanRows();
    ASSERT_EQ(rows.cacheItems.size(), 1u);
    EXPECT_EQ(rows.cacheItems[0].path(), kept);
    EXPECT_TRUE(rows.installedApps.empty());
    EXPECT_TRUE(rows.removableBytesByAppPath.empty());
    EXPECT_FALSE(rows.savedAt.contains(LastScanSection::apps));
    // Restored rows come back unselected, so nothing from an old scan is marked for removal
    // without the user choosing it.
    for (const auto& item : rows.cacheItems) EXPECT_FALSE(item.isSelected);
}

TEST_F(LastScanRestore, RowsNobodyMayReadNowAreNotShown) {
    const auto open = home.makeFolder("Library/Caches/open");
    home.makeFolder("Documents/Work");
    // The link itself lies in the caches folder, but it leads into Documents. Limited access
    // therefore drops its row and full access keeps it.
    const auto linked = home.makeSymlink("Library/Caches/linked", home.path("Documents/Work"));
    const auto excluded = home.makeFolder("Library/Caches/excluded");
    ASSERT_TRUE(ExcludedPathsStore::write(excluded, "excluded", Date{}));
    LastScanSnapshot snapshot;
    // One row for each outcome: the open folder passes with both kinds of access, the link with
    // full access only, and the excluded folder and the one inside Documents with neither.
    snapshot.appCaches = SavedSection<SavedCacheItem>{
        1, {cacheRow(open), cacheRow(linked), cacheRow(excluded), cacheRow(home.path("Documents/Work/cache"))}};
    SavedSimulatorRuntime runtime{"img-1",          "ios",        "iOS", "17", "21A", "", "", 1, {}, {},
                                  home.path("rt1"), savedSafety()};
    // The copy differs only in id and build. It shares the name and version with the first
    // runtime, so the build has to tell them apart.
    SavedSimulatorRuntime other = runtime;
    other.id = "img-2";
    other.build = "22B";
    snapshot.runtimes = SavedSection<SavedSimulatorRuntime>{1, {runtime, other}};
    // The id img-x belongs to neither runtime, so the match is made on the build: " 21a " equals
    // 21A once spaces and letter case are ignored. The name iOS 17 alone does not exclude, since
    // img-2 has it too and stays.
    const KestroStore::ExcludedRuntimes excludedRuntimes{{"img-x", " 21a ", "iOS 17", 0, Date{}}};

    const auto limited = KestroStore::readableLastScan(snapshot, ScanAccess::limited, home.home(), excludedRuntimes);
    ASSERT_TRUE(limited);
    ASSERT_EQ(limited->appCaches->rows.size(), 1u);
    EXPECT_EQ(limited->appCaches->rows[0].locations[0].path, open);
    ASSERT_EQ(limited->runtimes->rows.size(), 1u);
    EXPECT_EQ(limited->runtimes->rows[0].id, "img-2");

    const auto full = KestroStore::readableLastScan(snapshot, ScanAccess::full, home.home(), {});
    ASSERT_EQ(full->appCaches->rows.size(), 2u);  // the link is fine with full access, the protected row never
    EXPECT_EQ(full->appCaches->rows[1].locations[0].path, linked);
    // Without a snapshot there is nothing to filter, and the result is empty as well.
    EXPECT_FALSE(KestroStore::readableLastScan(std::nullopt, ScanAccess::full, home.home(), {}));
    // The exclusion was written through a static call and does not belong to a store made here, so
    // it is taken back before other tests run.
    ExcludedPathsStore::remove(excluded);
}

TEST_F(LastScanRestore, WithoutAFileStoreLoadingDoesNothingAtAll) {
    auto store = makeScanStore();
    // The permission is withdrawn after the store was built. If loading asked for it again, the
    // store would now report no access.
    access.granted->store(false);
    load(*store);
    EXPECT_TRUE(store->hasFullDiskAccess());  // the permission was not asked again
    EXPECT_EQ(store->lastScanRows(), LastScanRows{});
}

TEST_F(LastScanRestore, TheLastLargeFileScanShowsItsKnownKindsUntilLiveRowsExist) {
    auto store = makeScanStore();
    EXPECT_FALSE(store->largeFilesLastScan());
    ScanRecord record;
    record.completedAt = Date{} + std::chrono::hours(1);
    record.count = 3;
    record.bytes = 3000;
    // One kind with files, one with none and one whose name is not known: only video is left in
    // the result. The overall 3 files and 3000 bytes come from the record itself and are not added
    // up from the kinds.
    record.largeFileCategories =
        std::vector<ScanRecord::LargeFileCategoryTotal>{{"video", 3, 3000}, {"other", 0, 0}, {"hologram", 2, 10}};
    store->setScanRecords({{OverviewCategory::largeFiles, record}});
    const auto last = store->largeFilesLastScan();
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (KestroStore::LargeFilesLastScan{3, 3000, record.completedAt, {{LargeFileCategory::video, 3}}}));

    // A single live row is enough to hide the summary of the earlier scan.
    store->setLargeFiles({largeFile(home.path("Movies/a.mov"), 1000)});
    EXPECT_FALSE(store->largeFilesLastScan());
    // The live rows are cleared first, so that the record's count of zero is what leaves the
    // summary empty at the end.
    store->setLargeFiles({});
    record.count = 0;
    store->setScanRecords({{OverviewCategory::largeFiles, record}});
    EXPECT_FALSE(store->largeFilesLastScan());
}

TEST_F(LastScanRestore, AnotherBuildsFileShowsNothingAndGoesWhileADamagedOneStays) {
    LastScanSnapshot snapshot;
    // No folder is made at this path, and the row is still expected after loading: restoring does
    // not depend on the folder being there.
    snapshot.appCaches = SavedSection<SavedCacheItem>{1, {cacheRow(home.path("Library/Caches/a"))}};
    writeFile(snapshot);
    auto store = makeRestoringStore();
    load(*store);
    EXPECT_EQ(store->lastScanRows().cacheItems.size(), 1u);

    snapshot.appBuild = "other-build";
    // Written without the helper, which would stamp the matching build name over this one.
    ASSERT_TRUE(AtomicFile::write(lastScanFile, *encodeLastScan(snapshot)));
    store = makeRestoringStore();
    load(*store);
    EXPECT_TRUE(store->lastScanRows().cacheItems.empty());
    EXPECT_FALSE(std::filesystem::exists(lastScanFile));

    // What cannot be read stays for the next save to keep aside.
    ASSERT_TRUE(AtomicFile::write(lastScanFile, R"({"version":1,"appBuild":"test-build","appCaches":{)"));
    // The text just written breaks off inside an object. It carries the right build name, so it is
    // the damage and not the build that keeps the rows away, and the file must survive the load.
    store = makeRestoringStore();
    load(*store);
    EXPECT_TRUE(store->lastScanRows().cacheItems.empty());
    EXPECT_TRUE(std::filesystem::exists(lastScanFile));
}

// A long section shows its first screenful once its first stretch is read,
// while the rest is still being read; the whole then replaces it, in file
// order. A file found damaged after its first screenful was shown shows
// nothing at all.
TEST_F(LastScanRestore, ALongSectionShowsItsFirstRowsEarlyAndADamagedOneTakesThemBack) {
    constexpr std::size_t firstStretch = 2048;
    // This makes 2 * 2048 + 10 = 4106 rows: two full stretches and a short one, so there is plenty
    // left to read when the first rows appear.
    constexpr std::size_t count = 2 * firstStretch + 10;
    LastScanSnapshot snapshot;
    snapshot.appCaches = SavedSection<SavedCacheItem>{1, {}};
    for (std::size_t i = 0; i < count; ++i)
        snapshot.appCaches->rows.push_back(cacheRow(home.path("Library/Caches/app-" + std::to_string(i))));
    SavedLeftover leftover{home.path("Library/Application Support/Gone"),
                           5,
                           "applicationSupport",
                           savedSafety(),
                           "bundleID",
                           std::nullopt,
                           0,
                           {"com.example.gone"}};
    // A second, short section shows whether the early step leaves out everything but the long one.
    snapshot.leftovers = SavedSection<SavedLeftover>{1, {leftover}};
    writeFile(snapshot);

    auto store = makeRestoringStore();
    std::vector<LastScanRows> shown;
    // Connected before loading so that the early step is caught too. The rows are copied at each
    // signal, because the store replaces them when the whole file has been read.
    QObject::connect(store.get(), &KestroStore::lastScanRowsChanged, [&] { shown.push_back(store->lastScanRows()); });
    load(*store);
    ASSERT_EQ(shown.size(), 2u);
    const auto& whole = shown.back().cacheItems;
    ASSERT_EQ(whole.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(whole[i].path(), home.path("Library/Caches/app-" + std::to_string(i)));
    EXPECT_EQ(shown.back().orphanLeftovers.size(), 1u);
    const auto& first = shown.front();
    // The early step shows one screenful and not the whole first stretch of 2048 rows.
    ASSERT_EQ(first.cacheItems.size(), firstScreenfulLength);
    // The early rows must be the beginning of the final list, otherwise rows would jump on screen
    // when the whole replaces them.
    EXPECT_TRUE(std::equal(first.cacheItems.begin(), first.cacheItems.end(), whole.begin()));
    EXPECT_TRUE(first.orphanLeftovers.empty());  // short sections wait for the whole
    EXPECT_TRUE(first.savedAt.contains(LastScanSection::appCaches));
    // A section gets its date together with its rows, so the one still waiting has none yet.
    EXPECT_FALSE(first.savedAt.contains(LastScanSection::leftovers));

    // The last row's safety level is one no reader knows.
    auto bytes = *encodeLastScan([&] {
        auto stamped = snapshot;
        stamped.appBuild = "test-build";
        // The other rows are all marked safe, so this level stands in the text once, in the last
        // of the 4106 rows and far behind the first screenful.
        stamped.appCaches->rows.back().safety.level = SafetyLevel::medium;
        return stamped;
    }());
    const auto level = bytes.rfind(R"("medium")");
    // Guards the replacement below, which would throw if the level had not been found.
    ASSERT_NE(level, std::string::npos);
    // Both words take 8 characters with their quotes, so the text stays well-formed JSON and only
    // the value is unknown to the reader.
    bytes.replace(level, 8, R"("sturdy")");
    ASSERT_TRUE(AtomicFile::write(lastScanFile, bytes));
    store = makeRestoringStore();
    load(*store);
    // Compared with entirely empty rows: the damage also takes away the leftovers and the dates,
    // not just the section it is in.
    EXPECT_EQ(store->lastScanRows(), LastScanRows{});
}

namespace {

// What the screens add up of the saved rows: each long section's rows and
// bytes, and the bytes of each row as its folders or artefacts add up.
struct SavedTotals {
    std::size_t cacheItems = 0, devTools = 0, projectArtifacts = 0;
    int64_t cacheBytes = 0, toolBytes = 0, projectBytes = 0;
    bool operator==(const SavedTotals&) const = default;
};

// Takes the sums the rows themselves report and only adds them up, so a row total that is out of
// date after a removal goes into the result as it is.
SavedTotals totalsAsShown(const LastScanRows& rows) {
    SavedTotals totals;
    totals.cacheItems = rows.cacheItems.size();
    for (const auto& item : rows.cacheItems) totals.cacheBytes += item.sizeBytes();
    totals.devTools = rows.devTools.size();
    for (const auto& tool : rows.devTools) totals.toolBytes += tool.sizeBytes;
    for (const auto& group : rows.projectGroups) {
        totals.projectArtifacts += group.artifacts.size();
        totals.projectBytes += group.totalBytes();
    }
    return totals;
}

// Ignores the row totals and adds the bytes of the single folders and artifacts. If a trimmed row
// kept its old total, the result would differ from totalsAsShown.
SavedTotals recount(const LastScanRows& rows) {
    SavedTotals totals;
    totals.cacheItems = rows.cacheItems.size();
    for (const auto& item : rows.cacheItems)
        for (const auto& location : item.locations()) totals.cacheBytes += location.sizeBytes;
    totals.devTools = rows.devTools.size();
    for (const auto& tool : rows.devTools)
        for (const auto& [path, bytes] : tool.pathSizeBytesByPath) totals.toolBytes += bytes;
    for (const auto& group : rows.projectGroups)
        for (const auto& artifact : group.artifacts) {
            ++totals.projectArtifacts;
            totals.projectBytes += artifact.sizeBytes;
        }
    return totals;
}

}  // namespace

// Removals over restored rows read the keys kept beside the rows instead of
// every row: what they leave must be what a pass over every row leaves, with
// totals equal to a recount, removal after removal.
TEST_F(LastScanRestore, RemovalsByKeyLeaveWhatAFullPassLeavesAndTotalsARecount) {
    // The folders are shared out by index: 0 to 89 for cache items, 90 to 129 for tools and 130 to
    // 159 for projects, so no folder serves two rows.
    std::vector<std::filesystem::path> folders;
    for (int i = 0; i < 160; ++i) folders.push_back(home.makeFolder("Library/Caches/app" + std::to_string(i)));
    {
        auto dependencies = scanDependencies();
        dependencies.lastScanStore = std::make_shared<LastScanStore>(lastScanFile, "test-build", home.home());
        auto first = makeStore(std::move(dependencies));
        std::vector<CacheItem> items;
        // Every third item has two folders and can be trimmed before it goes; the other 60 have
        // one and go at once. The sizes grow with the index, so a mix-up between rows changes the
        // totals: item 1 gets 12 bytes and item 2 gets 13.
        for (int i = 0; i < 90; ++i)
            items.push_back(i % 3 == 0 ? cacheItem("pair" + std::to_string(i), {folders[i], folders[i] / "more"}, 7 + i)
                                       : pathItem(folders[i], 11 + i));
        std::vector<DevTool> tools;
        // Steps by two because a tool takes a folder and its neighbour: tool90 has folders 90 and
        // 91, and the loop makes 20 tools.
        for (int i = 90; i < 130; i += 2)
            tools.push_back(devTool("tool" + std::to_string(i), {folders[i], folders[i + 1]}));
        std::vector<ProjectGroup> groups;
        // Thirty projects with three artifacts each, so a group can lose some artifacts and stay.
        for (int i = 130; i < 160; ++i) groups.push_back(project(folders[i], {"node_modules", ".venv", "target"}));
        first->setCacheItems(items);
        first->setDevTools(tools);
        first->setProjectGroups(groups);
        first->lastScanListsFinished({LastScanSection::appCaches, LastScanSection::devTools, LastScanSection::projects},
                                     true);
        first->flushLastScanWrites();
    }
    auto store = makeRestoringStore();
    load(*store);
    ASSERT_EQ(store->lastScanRows().cacheItems.size(), 90u);
    // The keys have to be there after loading, otherwise the removals below would not test the way
    // that goes by keys.
    ASSERT_NE(store->unpublished().savedRowKeys, nullptr);

    // The fixed seed makes the generator give the same numbers on each run, so a failing round can
    // be repeated.
    std::mt19937 random(93);
    for (int round = 0; round < 8; ++round) {
        const auto& rows = store->lastScanRows();
        // Collected anew in each round, since the rows have shrunk, and in the same text form in
        // which the removal compares them.
        std::vector<std::string> keys;
        for (const auto& item : rows.cacheItems)
            keys.insert(keys.end(), item.standardizedPaths().begin(), item.standardizedPaths().end());
        for (const auto& tool : rows.devTools)
            keys.insert(keys.end(), tool.standardizedPaths.begin(), tool.standardizedPaths.end());
        for (const auto& group : rows.projectGroups)
            for (const auto& artifact : group.artifacts) keys.push_back(artifact.path.native());
        // This path belongs to no row. It keeps the set from being empty and shows that a key
        // without a match does no harm.
        std::unordered_set<std::string> gone{home.path("Nowhere").string()};
        // About one key in six is removed in a round, which leaves rows for the later rounds and
        // trims some of them only in part.
        for (const auto& key : keys)
            if (random() % 6 == 0) gone.insert(key);
        // A true copy, taken before the store changes its rows. The reference above follows the
        // store and could not serve as the expected result.
        auto expected = rows;
        // The plain pass over all rows, run on the copy, gives the result that the store's own
        // removal has to reach.
        KestroStore::removeGoneRows(expected, KestroStore::GoneTest::atStandardizedPaths(gone));

        store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths(gone));

        SCOPED_TRACE(round);
        EXPECT_TRUE(store->lastScanRows() == expected);
        EXPECT_EQ(totalsAsShown(store->lastScanRows()), recount(store->lastScanRows()));
        EXPECT_EQ(totalsAsShown(store->lastScanRows()), totalsAsShown(expected));
        // The keys note the revision of the rows they belong to. Equal numbers after a removal
        // mean both were changed together, so the next round can use the keys again.
        EXPECT_EQ(store->unpublished().savedRowKeysRevision, store->unpublished().lastScanRowsRevision)
            << "the keys still stand beside the rows";
    }
    // Shows that the rounds really removed something. Of the 60 items with one folder about 60 *
    // (5/6)^8, or 14, are left on average, and the 30 pairs add at most 30, which is well under
    // 60.
    EXPECT_LT(store->lastScanRows().cacheItems.size(), 60u);

    // An exclusion judges the restored rows off the main thread: the rows
    // keep their folders as text, as the removals before it left them.
    const auto rowsBefore = store->lastScanRows().cacheItems.size();
    // Built from the text of the last row's first folder as a path of its own, because that row is
    // about to go and the path is still needed for the comparisons.
    const std::filesystem::path excluded(store->lastScanRows().cacheItems.back().locations().front().path.native());
    store->excludeFoldersFromScans({excluded});
    // The rows are judged in the background, so their number can be checked only after this wait.
    ASSERT_TRUE(pruned(*store));
    EXPECT_EQ(store->lastScanRows().cacheItems.size(), rowsBefore - 1);
    for (const auto& item : store->lastScanRows().cacheItems)
        for (const auto& location : item.locations()) {
            // Besides the count, no remaining folder may be the excluded one, which rules out that
            // a different row was dropped in its place.
            EXPECT_NE(location.path.native(), excluded.native());
            EXPECT_FALSE(location.path.isParsed()) << location.path.native();
        }
    // Artifacts are held to the same rule as cache folders: judging them must not turn their text
    // into parsed paths.
    for (const auto& group : store->lastScanRows().projectGroups)
        for (const auto& artifact : group.artifacts) EXPECT_FALSE(artifact.path.isParsed()) << artifact.path.native();
}
