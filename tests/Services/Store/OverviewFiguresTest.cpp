/*
 * Checks the byte figure, phase and recorded-or-live state that a store reports for each overview
 * category. The tests drive a store through its setters for scan flags, queue, item lists and
 * records, then read the results, chiefly through overviewBreakdown(total, free). The flags decide
 * where a figure comes from: finished scans show live rows, running ones show a record if there is
 * one, and missing access can hold a category back. Two tests also compare a store that has been
 * through many publications with a new one given the same final lists, so anything kept too long
 * shows up as a difference.
 */
#include "StoreFixture.h"
#include "support/MountTableFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

using Phase = KestroStore::OverviewCategoryPhase;

// GoogleTest builds a new fixture object for each test, so the store and what was published to it
// do not pass from one test to the next.
class OverviewFigures : public StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    void record(OverviewCategory category, int64_t bytes) { recordBytes(*store, category, bytes); }

    static constexpr int64_t terabyte = 1'000'000'000'000;
    // Half of a terabyte free leaves 500'000'000'000 bytes used, far more than the item sizes and
    // records here add up to, so the used space never cuts a figure. The one test about sharing
    // the used space passes its own small numbers instead.
    static constexpr int64_t halfFree = terabyte / 2;
    std::unique_ptr<KestroStore> store;
};

}  // namespace

// The same state can mean different phases for two categories. Without disk access large files
// report needsAccess, but app caches only notScanned; during the app-caches stage app caches are
// scanning while developer tools, which come later in the same scan, are waiting.
TEST_F(OverviewFigures, PhasesFollowAccessRunningQueuedAndFinishedSteps) {
    const struct {
        const char* name;
        std::function<void(KestroStore&)> state;
        OverviewCategory category;
        Phase phase;
    } cases[] = {
        {"large files without access", [](KestroStore& s) { s.setHasFullDiskAccess(false); },
         OverviewCategory::largeFiles, Phase::needsAccess},
        {"app caches without access", [](KestroStore& s) { s.setHasFullDiskAccess(false); },
         OverviewCategory::appCaches, Phase::notScanned},
        {"app-caches stage", [](KestroStore& s) { s.setCacheScanStage(CacheScanStage::appCaches); },
         OverviewCategory::appCaches, Phase::scanning},
        {"developer tools behind the app-caches stage",
         [](KestroStore& s) { s.setCacheScanStage(CacheScanStage::appCaches); }, OverviewCategory::devTools,
         Phase::waiting},
        {"projects being discovered", [](KestroStore& s) { s.setIsScanningProjects(true); }, OverviewCategory::devTools,
         Phase::scanning},
        {"apps active in the queue",
         [](KestroStore& s) {
             // The first member is the step now running, the second the steps behind it. Here apps
             // runs with nothing queued, so its category is scanning.
             s.setScanQueue({ScanStep::apps, {}});
         },
         OverviewCategory::apps, Phase::scanning},
        {"leftovers queued",
         [](KestroStore& s) {
             // Leftovers stands only in the queued list behind apps, so its phase is waiting and
             // not scanning.
             s.setScanQueue({ScanStep::apps, {ScanStep::leftovers}});
         },
         OverviewCategory::leftovers, Phase::waiting},
        {"a finished junk scan", [](KestroStore& s) { s.setHasSessionCacheScan(true); }, OverviewCategory::devTools,
         Phase::ready},
        {"nothing yet", [](KestroStore&) {}, OverviewCategory::leftovers, Phase::notScanned},
    };
    for (const auto& c : cases) {
        // Each row needs its own store because the state functions only switch things on or off
        // and undo nothing. With one shared store, the access taken away in the first row would
        // still be missing in the later ones.
        store = makeStore();
        c.state(*store);
        EXPECT_EQ(store->overviewPhase(c.category), c.phase) << c.name;
    }
}

TEST_F(OverviewFigures, AScanningCategoryShowsItsRecordElseItsGrowingRows) {
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 300)});
    // The scan is running and no record exists yet, so the 300 bytes of the rows published so far
    // are the figure, and it does not count as recorded.
    store->setIsScanningGeneral(true);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::appCaches), 300);
    EXPECT_FALSE(store->isShowingRecordedFigure(OverviewCategory::appCaches));
    EXPECT_FALSE(store->overviewShowsRecordedFigures());

    // Once a record exists it wins over the growing rows for as long as the scan runs: 9'000 is
    // shown although the row of 300 is still in the list. This keeps a known figure from dropping
    // to a partial one.
    record(OverviewCategory::appCaches, 9'000);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::appCaches), 9'000);
    EXPECT_TRUE(store->isShowingRecordedFigure(OverviewCategory::appCaches));
    EXPECT_TRUE(store->overviewShowsRecordedFigures());
    // The only category with rows is showing its record, so its row must not be handed out as a
    // live item as well, or its bytes would be counted from two sources.
    EXPECT_TRUE(store->overviewLiveItemsInClaimOrder().empty());

    // Ending the scan and marking the session's scan as done turns the choice round: the rows
    // count again and the figure returns to 300, though the record of 9'000 was not removed.
    store->setIsScanningGeneral(false);
    store->setHasSessionCacheScan(true);
    const auto breakdown = store->overviewBreakdown(terabyte, halfFree);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), 300);
    EXPECT_FALSE(store->isShowingRecordedFigure(OverviewCategory::appCaches));
    // A category with neither rows nor a record has no figure at all.
    EXPECT_FALSE(breakdown.categoryBytes.contains(OverviewCategory::leftovers));
}

TEST_F(OverviewFigures, WithoutAccessTheProtectedCategoriesCountNothingDespiteRecords) {
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 300)});
    store->setHasSessionCacheScan(true);
    for (const auto category : {OverviewCategory::largeFiles, OverviewCategory::apps, OverviewCategory::leftovers})
        record(category, 1'000);
    // The records are in place before access is withdrawn, so the breakdown has figures it could
    // show and must leave out.
    store->setHasFullDiskAccess(false);
    const auto breakdown = store->overviewBreakdown(terabyte, halfFree);
    // Comparing the whole map shows that the three protected categories are absent, not merely
    // zero. Developer tools do appear with 0, since the finished session scan covers them and
    // found no rows.
    EXPECT_EQ(breakdown.categoryBytes, (std::map<OverviewCategory, int64_t>{{OverviewCategory::appCaches, 300},
                                                                            {OverviewCategory::devTools, 0}}));
    EXPECT_FALSE(store->overviewShowsRecordedFigures());

    // Giving access back brings the 1'000 of the leftovers record into view without recording it
    // again, so the missing access hides records and does not delete them.
    store->setHasFullDiskAccess(true);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::leftovers), 1'000);
}

TEST_F(OverviewFigures, ALargeFilesRecordStandsUntilTheNextScanWhenTheFilterChanges) {
    defaults->set("filter.largeFiles.size", 100);
    ScanRecord recorded;
    recorded.bytes = 4'000;
    // The snapshot holds the filter in force when the record was made. Its size of 100 equals the
    // current setting, so the first check covers a record whose filter still matches.
    recorded.largeFileFilter = LargeFileFilterSnapshot{100, 0};
    store->setScanRecords({{OverviewCategory::largeFiles, recorded}});
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::largeFiles), 4'000);

    // The new size applies from the next scan: until then the last figure
    // shows as recorded, never blank.
    defaults->set("filter.largeFiles.size", 500);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::largeFiles), 4'000);
    EXPECT_TRUE(store->isShowingRecordedFigure(OverviewCategory::largeFiles));
    ASSERT_TRUE(store->applicableRecord(OverviewCategory::largeFiles));

    // A record without a filter snapshot cannot be compared with the current setting of 500 at
    // all, and it must still stand.
    recorded.largeFileFilter.reset();
    store->setScanRecords({{OverviewCategory::largeFiles, recorded}});
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::largeFiles), 4'000);
}

TEST_F(OverviewFigures, RecordsShareOnlyTheUsedSpaceLiveRowsLeft) {
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 70)});
    store->setHasSessionCacheScan(true);
    record(OverviewCategory::largeFiles, 50);
    record(OverviewCategory::leftovers, 50);
    // Total 200 less 100 free leaves 100 bytes used. Live rows come first and take 70, leaving 30
    // for the records: large files gets 30 of its 50, and leftovers gets 0 of its 50. Since 70 +
    // 30 + 0 uses up the 100, nothing is left for everything else. Without this cap the figures
    // would add up to 170, more than the disk holds.
    const auto breakdown = store->overviewBreakdown(200, 100);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), 70);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::largeFiles), 30);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::leftovers), 0);
    EXPECT_EQ(breakdown.everythingElseBytes(), 0);
}

TEST_F(OverviewFigures, LiveItemsFollowEachCategorysRules) {
    auto unsure = cacheItem("u", {home.path("Library/Caches/u")}, 9'000);
    // An item of unknown safety is left out of the live items, so its 9'000 bytes must not appear
    // in the expected list.
    unsure.safetyInfo.level = SafetyLevel::unknown;
    store->setCacheItems({unsure, cacheItem("a", {home.path("Library/Caches/a/")}, 5)});
    // Two folders, a size for only one: the whole size goes to the first.
    auto tool = devTool("t", {home.path(".npm"), home.path(".yarn")}, 10);
    // Removing one path's entry makes the sizes by path incomplete, so they no longer describe the
    // tool. The total of 25 set next is then what counts: 25 for the first folder and 0 for the
    // second.
    tool.pathSizeBytesByPath.erase(tool.standardizedPaths[1]);
    tool.sizeBytes = 25;
    store->setDevTools({tool});
    store->setHasSessionCacheScan(true);

    // The order matters, since an earlier item claims its path before a later one. App caches come
    // before developer tools, the trailing "/" of the cache path is gone, and the folder without a
    // size is still listed, with 0.
    const std::vector<OverviewSizedItem> expected{
        {home.path("Library/Caches/a").string(), 5},
        {home.path(".npm").string(), 25},
        {home.path(".yarn").string(), 0},
    };
    EXPECT_EQ(store->overviewLiveItemsInClaimOrder(), expected);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::devTools), 25);
}

TEST_F(OverviewFigures, ItemsOnAnotherMountDoNotCountLeftoversIncluded) {
    const auto drive = home.base() / "Volumes" / "Drive";
    // The mount table is a file the fixture writes, so no real drive is needed. It has to be
    // written before the figures are asked for.
    fixtures::writeMountTable(home.roots().mountInfo, {{drive}});
    auto onDrive = leftover(drive / "Library/Caches/com.gone");
    onDrive.sizeBytes = 700;
    auto local = leftover(home.path("Library/Caches/com.gone"));
    local.sizeBytes = 40;
    store->setOrphanLeftovers({onDrive, local});
    store->setHasCompletedOrphanScan(true);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::leftovers), 40);

    // This call takes no store, yet it must leave out the file on the drive by the same mount
    // table: of the 900 and 8 bytes only the 8 in the home folder remain.
    const auto files =
        KestroStore::overviewItems({largeFile(drive / "movie.mov", 900), largeFile(home.path("a.iso"), 8)});
    EXPECT_EQ(files, (std::vector<OverviewSizedItem>{{home.path("a.iso").string(), 8}}));
}

TEST_F(OverviewFigures, ABreakdownBuiltAfterEachPublicationMatchesOneOfAFreshStore) {
    // The rows of a scan as it publishes them: growing, then fewer and
    // shorter paths, a folder above an earlier row, a path written with a
    // trailing "/", and nothing. No row of an earlier list may linger.
    const auto long1 = home.path("Library/Caches/com.example.a-rather-long-application-name/Cache.db");
    const auto long2 = home.path("Library/Caches/com.example.another-long-application-name");
    // Overlapping paths count once. In the fourth step "c/" claims 4 bytes first and "c/inside"
    // lies within it, so its 50 add nothing and the figure is 4. In the fifth the inner folder
    // comes first with 50 and the folder above it has 60, which gives 60 and not 110.
    const struct {
        std::vector<CacheItem> caches;
        std::vector<LargeFile> files;
        int64_t cacheBytes;
        int64_t fileBytes;
    } steps[] = {
        {{cacheItem("a", {long1}, 300), cacheItem("b", {long2}, 20)}, {largeFile(home.path("m.mov"), 7)}, 320, 7},
        {{cacheItem("a", {long1}, 300), cacheItem("b", {long2}, 20), cacheItem("c", {home.path("c")}, 1)},
         {largeFile(home.path("m.mov"), 7), largeFile(home.path("n.mov"), 9)},
         321,
         16},
        {{cacheItem("c", {home.path("c")}, 4)}, {largeFile(home.path("n.mov"), 9)}, 4, 9},
        {{cacheItem("c", {home.path("c/")}, 4), cacheItem("d", {home.path("c/inside")}, 50)}, {}, 4, 0},
        {{cacheItem("d", {home.path("c/inside")}, 50), cacheItem("c", {home.path("c")}, 60)}, {}, 60, 0},
        {{}, {}, 0, 0},
    };
    store->setHasSessionCacheScan(true);
    store->setHasFullDiskAccess(true);
    // Large files are live here because their scan is running and has no record, while the caches
    // are live because their scan is finished. Both ways of showing rows are covered by the same
    // steps.
    store->setIsScanningLargeFiles(true);
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        store->setCacheItems(steps[k].caches);
        store->setLargeFiles(steps[k].files);
        const auto breakdown = store->overviewBreakdown(terabyte, halfFree);
        EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), steps[k].cacheBytes);
        EXPECT_EQ(breakdown.bytes(OverviewCategory::largeFiles), steps[k].fileBytes);

        // The new store has never seen the earlier steps, so a row the long-lived store failed to
        // drop makes the two breakdowns differ.
        auto fresh = makeStore();
        fresh->setHasSessionCacheScan(true);
        fresh->setHasFullDiskAccess(true);
        fresh->setIsScanningLargeFiles(true);
        fresh->setCacheItems(steps[k].caches);
        fresh->setLargeFiles(steps[k].files);
        EXPECT_TRUE(fresh->overviewBreakdown(terabyte, halfFree) == breakdown);
    }
    // Live rows, then a record while scanning, then the live rows again.
    store->setCacheItems({cacheItem("a", {long1}, 300)});
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::appCaches), 300);
    // The cache list is not published again from here on. Only the flags and the record change, so
    // the figure going from 300 to 9'000 and back shows that these alone make the store choose its
    // source anew.
    store->setHasSessionCacheScan(false);
    store->setIsScanningGeneral(true);
    record(OverviewCategory::appCaches, 9'000);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::appCaches), 9'000);
    store->setIsScanningGeneral(false);
    store->setHasSessionCacheScan(true);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::appCaches), 300);
}

TEST_F(OverviewFigures, EachListPublishedAloneMovesItsFigureAndLeavesTheOthers) {
    // A scan publishes one list at a time; the breakdown after each must
    // be the one a fresh store makes of the same lists.
    auto simulator = device("phone", home.path("Library/Developer/CoreSimulator/Devices/phone"));
    simulator.sizeOnDisk = 70;
    simulator.safetyInfo.level = SafetyLevel::safe;
    auto site = project(home.path("Projects/site"), {"node_modules"});
    // The level is set by hand because items of unknown safety are left out of the figures, and
    // this test needs the artifacts to count.
    for (auto& artifact : site.artifacts) artifact.safetyInfo.level = SafetyLevel::safe;
    struct Lists {
        std::vector<CacheItem> caches;
        std::vector<DevTool> tools;
        std::vector<ProjectGroup> projects;
        std::vector<SimulatorDevice> devices;
    } lists;
    enum class Published { caches, tools, projects, devices };
    const struct {
        Published list;
        // Each change edits the one shared set of lists, so the entries build on each other and
        // their order matters: the second projects entry, for instance, clears what the first one
        // added.
        std::function<void(Lists&)> change;
    } publications[] = {
        {Published::caches, [&](Lists& l) { l.caches = {cacheItem("a", {home.path("Library/Caches/a")}, 300)}; }},
        {Published::tools, [&](Lists& l) { l.tools = {devTool("npm", {home.path(".npm")}, 20)}; }},
        {Published::projects, [&](Lists& l) { l.projects = {site}; }},
        {Published::devices, [&](Lists& l) { l.devices = {simulator}; }},
        {Published::caches, [&](Lists& l) { l.caches.push_back(cacheItem("b", {home.path("Library/Caches/b")}, 4)); }},
        {Published::projects, [&](Lists& l) { l.projects.clear(); }},
        {Published::tools, [&](Lists& l) { l.tools = {devTool("npm", {home.path(".npm")}, 21)}; }},
        {Published::devices, [&](Lists& l) { l.devices.clear(); }},
    };
    const auto apply = [](KestroStore& target, const Lists& l) {
        target.setCacheItems(l.caches);
        target.setDevTools(l.tools);
        target.setProjectGroups(l.projects);
        target.setSimulatorDevices(l.devices);
    };
    store->setHasFullDiskAccess(true);
    store->setIsScanningGeneral(true);
    store->setIsScanningDeveloper(true);
    // The first publication is a cache list, which skips the comparison below, so this value is
    // replaced by a real figure before anything is compared with it.
    int64_t lastDeveloperBytes = -1;
    for (size_t k = 0; k < std::size(publications); ++k) {
        SCOPED_TRACE(k);
        const auto& publication = publications[k];
        publication.change(lists);
        // Only the setter of the changed list is called. Publishing the others too would hide a
        // store that fails to carry their kept items over.
        switch (publication.list) {
        case Published::caches:
            store->setCacheItems(lists.caches);
            break;
        case Published::tools:
            store->setDevTools(lists.tools);
            break;
        case Published::projects:
            store->setProjectGroups(lists.projects);
            break;
        case Published::devices:
            store->setSimulatorDevices(lists.devices);
            break;
        }
        const auto breakdown = store->overviewBreakdown(terabyte, halfFree);

        auto fresh = makeStore();
        fresh->setHasFullDiskAccess(true);
        fresh->setIsScanningGeneral(true);
        fresh->setIsScanningDeveloper(true);
        apply(*fresh, lists);
        const auto expected = fresh->overviewBreakdown(terabyte, halfFree);
        EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), expected.bytes(OverviewCategory::appCaches));
        EXPECT_EQ(breakdown.bytes(OverviewCategory::devTools), expected.bytes(OverviewCategory::devTools));
        EXPECT_TRUE(breakdown == expected);
        // Every developer publication here moves the developer figure.
        if (publication.list != Published::caches) {
            // The smallest move is the npm tool going from 20 to 21 bytes, so even a change of one
            // byte in a row that keeps its name and path has to reach the figure.
            EXPECT_NE(breakdown.bytes(OverviewCategory::devTools), lastDeveloperBytes);
        }
        lastDeveloperBytes = breakdown.bytes(OverviewCategory::devTools);
    }
}

TEST_F(OverviewFigures, OnlyItemsTheHomeFoldersMountHoldsCount) {
    const auto drive = home.base() / "Volumes" / "Drive";
    const auto inner = home.path("Mounted");
    // One mount lies outside the home folder and one inside it, because being below the home
    // folder's path is not enough: a file counts only if no other mount lies between.
    fixtures::writeMountTable(home.roots().mountInfo, {{drive}, {inner}});
    const struct {
        std::filesystem::path path;
        bool counts;
    } cases[] = {
        {home.path("a.iso"), true},
        {drive / "b.iso", false},
        {inner / "c.iso", false},
        {inner, false},                                // the mount point itself
        {home.path("MountedToo/d.iso"), true},         // a name that only starts like it
        {home.path("Mounted/../e.iso"), true},         // leaves the mount again
        {home.path("Other/../Mounted/f.iso"), false},  // enters it
        {home.path("./g.iso"), true},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.path.string());
        // Each call passes a single file, so the number of items kept, 1 or 0, answers for that
        // path alone.
        const auto kept = KestroStore::overviewItems({largeFile(sample.path, 5)});
        EXPECT_EQ(kept.size(), sample.counts ? 1u : 0u);
    }
}

TEST_F(OverviewFigures, TheBreakdownIsBuiltAgainOnlyWhenItsKeyChanges) {
    // The call is qualified because the new variable is also named app, and its name already hides
    // the fixture's function inside its own initializer.
    auto app = StoreTest::app("Alpha", home.base() / "Applications/Alpha.app");
    app.bundleSizeBytes = 100;
    store->setInstalledApps({app});
    store->setHasCompletedInstalledAppsScan(true);
    store->setRemovableBytesByAppID({{app.id(), 100}});
    ASSERT_EQ(store->overviewPhase(OverviewCategory::apps), Phase::ready);
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::apps), 100);

    // The footprint is no published input: only a new key shows it.
    store->unpublished().appFootprintItemsByAppID[app.id()] = {{app.bundleURL.string(), 100},
                                                               {home.path("Library/Alpha").string(), 60}};
    // The same total and free space as before give the same key, so the kept breakdown answers and
    // still says 100.
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree).bytes(OverviewCategory::apps), 100);
    // One byte less of free space is enough to make a new key. The breakdown is built again and
    // now reads the footprint, giving 160.
    EXPECT_EQ(store->overviewBreakdown(terabyte, halfFree - 1).bytes(OverviewCategory::apps), 160);
}

TEST_F(OverviewFigures, SmallerAnswersForTheScreens) {
    // No value differs from a value of zero: these three categories have no cleanup figure at all,
    // while app caches have one even before a scan.
    EXPECT_FALSE(store->safeCleanupBytes(OverviewCategory::largeFiles).has_value());
    EXPECT_FALSE(store->safeCleanupBytes(OverviewCategory::apps).has_value());
    EXPECT_FALSE(store->safeCleanupBytes(OverviewCategory::leftovers).has_value());
    EXPECT_TRUE(store->safeCleanupBytes(OverviewCategory::appCaches).has_value());

    // Leftovers is the section to open until a scan has shown there are none. A finished scan with
    // an empty list leads to the installed apps, and one leftover found leads back.
    EXPECT_EQ(store->overviewLeftoversSection(), UninstallSection::leftovers);
    store->setHasCompletedOrphanScan(true);
    EXPECT_EQ(store->overviewLeftoversSection(), UninstallSection::installedApps);
    store->setOrphanLeftovers({leftover(home.path("Library/Caches/com.gone"))});
    EXPECT_EQ(store->overviewLeftoversSection(), UninstallSection::leftovers);

    // A scan is pending if its step is running in the queue, waiting in it, or flagged as running
    // outside it. The last row has an empty queue and both flags set, so the flags alone must be
    // enough.
    const struct {
        ScanQueueState queue;
        bool orphans, tools, leftoversPending, toolsPending;
    } cases[] = {
        {{}, false, false, false, false},
        {{ScanStep::leftovers, {}}, false, false, true, false},
        {{std::nullopt, {ScanStep::commandLineTools}}, false, false, false, true},
        {{}, true, true, true, true},
    };
    for (const auto& c : cases) {
        // One store serves every row here, which works because each row sets all three inputs and
        // so overwrites what the row before it left.
        store->setScanQueue(c.queue);
        store->setIsScanningOrphans(c.orphans);
        store->setIsScanningCommandLineTools(c.tools);
        EXPECT_EQ(store->isLeftoversScanPending(), c.leftoversPending);
        EXPECT_EQ(store->isCommandLineToolsScanPending(), c.toolsPending);
    }
}
