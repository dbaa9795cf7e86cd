/*
 * Tests the overview's view model and the model of its clean-safe confirmation without opening a
 * window. Each test changes the stores, lets the event loop run with settle(), then reads the
 * rows, segments and sections the model built from them. Some answers, such as isScanning() and
 * isEmphasized(), are read right after the change, while row texts and segments are read after
 * settle() or tick(). One test also holds the overview's figures against the App Uninstaller's
 * header and sidebar.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include "Views/Overview/OverviewCleanSafeConfirmationModel.h"
#include "Views/PageHeaders/PageSubtitles.h"
#include "Views/Window/NavAccessory.h"
#include "ui/Overview/OverviewViewFixture.h"
#include "support/QmlHarness.h"

namespace vantorel::overview {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class OverviewViewModelTest : public OverviewFixture {
protected:
    // The testers attach before the stores do, so the row changes caused by setting the stores are
    // checked as well. In Fatal mode a broken model signal or index ends the test run on the spot.
    void SetUp() override {
        OverviewFixture::SetUp();
        model = std::make_unique<OverviewViewModel>();
        rowsTester = std::make_unique<QAbstractItemModelTester>(model->rows(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        segmentsTester = std::make_unique<QAbstractItemModelTester>(
            model->visibleSegments(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setDiskStore(disk.get());
        model->setTrashStore(trash.get());
        model->setStore(store.get());
    }
    // Built up in reverse: the testers watch lists that belong to the model, and the model points
    // at stores that the base fixture releases last.
    void TearDown() override {
        segmentsTester.reset();
        rowsTester.reset();
        model.reset();
        OverviewFixture::TearDown();
    }
    // Store changes reach rows and segments through the event loop, so a test that reads them
    // straight after a setter would see the old state.
    static void settle() { fixtures::QmlHarness::process(30); }
    // Finds the row by the category's place in allOverviewCategories, which works because the list
    // keeps one row per category in that order, scanned or not. The reference points into the
    // model, so read it anew after an update.
    const CategoryRowContent& row(OverviewCategory category) const {
        return model->rows()
            ->rows()[size_t(std::find(allOverviewCategories.begin(), allOverviewCategories.end(), category) -
                            allOverviewCategories.begin())];
    }

    std::unique_ptr<OverviewViewModel> model;
    std::unique_ptr<QAbstractItemModelTester> rowsTester;
    std::unique_ptr<QAbstractItemModelTester> segmentsTester;
};

// Rows exist from the start and only their content changes later. Other tests and openCategory()
// rely on these fixed positions, 0 for app caches up to 4 for leftovers.
TEST_F(OverviewViewModelTest, AllFiveRowsAreThereInOrderBeforeAnyScan) {
    ASSERT_EQ(model->rows()->rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model->rows()->data(model->rows()->index(i), OverviewCategoryListModel::CategoryRole).toString(),
                  QString::fromLatin1(rawValue(allOverviewCategories[size_t(i)])));
    EXPECT_EQ(row(OverviewCategory::appCaches).status, "Not scanned yet");
    EXPECT_EQ(row(OverviewCategory::appCaches).trailing, RowTrailing::scan);
}

TEST_F(OverviewViewModelTest, ABurstOfPublicationsBuildsTheBreakdownOnceAndChangesRowsInPlace) {
    // What the store started on its workers has landed before the burst.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the workers isn't enough: what they posted back still has to be delivered here.
    // A late result would otherwise add a read of its own to the count below.
    settle();
    // The spies start after the quiet point, so they count the burst alone.
    QSignalSpy resets(model->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(model->rows(), &QAbstractItemModel::dataChanged);
    const int readsBefore = model->breakdownReads();
    // Three setters run with no event loop in between, and the model answers them with one
    // rebuild. Rebuilding per setter would raise the count by three.
    store->setHasSessionCacheScan(true);
    store->setCacheItems({finding("Slack", SafetyLevel::safe, 1'500'000), finding("Xcode", SafetyLevel::medium, 900)});
    store->setIsScanningInstalledApps(false);
    settle();
    EXPECT_EQ(model->breakdownReads(), readsBefore + 1);
    // A reset would make a view throw away its row items, so the rows must report dataChanged
    // instead.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(changes.count(), 1);
    // Only the safe finding counts as cleanable, 1,500,000 bytes, while the category's total takes
    // in both: 1,500,000 + 900 = 1,500,900.
    EXPECT_EQ(row(OverviewCategory::appCaches).status, "1.5 MB safe to clean");
    EXPECT_EQ(model->breakdown().bytes(OverviewCategory::appCaches), 1'500'900);
    // A highlight is the view's alone: no breakdown is built for it.
    model->selection()->setHighlightedID(QStringLiteral("appCaches"));
    settle();
    EXPECT_EQ(model->breakdownReads(), readsBefore + 1);
}

TEST_F(OverviewViewModelTest, TheRelativeTimeMovesOnWithTheClockAlone) {
    // The age is cut down to whole minutes: 4m 50s reads as 4m. Thirty seconds later it is 5m 20s
    // and reads as 5m, although no new record came in. The record has no safe amount, so the
    // status falls back to the item count.
    store->setScanRecords(
        {{OverviewCategory::appCaches, record(clock->now() - minutes(4) - seconds(50), 5'000'000, 7, std::nullopt)}});
    settle();
    EXPECT_EQ(row(OverviewCategory::appCaches).help, "Scanned 4m ago");
    EXPECT_EQ(row(OverviewCategory::appCaches).status, "7 items");
    EXPECT_TRUE(row(OverviewCategory::appCaches).isSizeSecondary);
    clock->advance(seconds(30));
    // tick() refreshes the row texts itself, which is why no settle() follows it.
    model->tick();
    EXPECT_EQ(row(OverviewCategory::appCaches).help, "Scanned 5m ago");
}

TEST_F(OverviewViewModelTest, TheSectionsFollowTheOrderAndTheDiskFigures) {
    EXPECT_EQ(model->sections().join(','),
              "scanHero,categories,storageMap,storageHero,drives,restOfDisk,systemData,"
              "footnotes");
    // Storage first puts the analyzer at the top in place of the scan hero, the storage map and
    // the storage hero. The categories and the sections below them stay in their order.
    model->setStorageFirst(true);
    EXPECT_EQ(model->sections().join(','), "storageAnalyzer,categories,drives,restOfDisk,systemData,footnotes");
    // A total of zero stands for figures that haven't arrived. The two sections that divide up the
    // rest of the disk drop out, and no segment is drawn, while the analyzer and the drives stay.
    disk->apply({0, 0});
    settle();
    EXPECT_EQ(model->sections().join(','), "storageAnalyzer,categories,drives,footnotes");
    EXPECT_EQ(model->usedOfTotal(), "Waiting for disk information");
    EXPECT_EQ(model->visibleSegments()->rowCount(), 0);
}

TEST_F(OverviewViewModelTest, TheHeroScansForCategoryStepsButNotForTheDiskMapAlone) {
    EXPECT_FALSE(model->isScanning());
    store->setIsScanningAll(true);
    EXPECT_TRUE(model->isScanning());
    store->setIsScanningAll(false);
    ScanQueueState queue;
    // Mapping the rest of the disk fills no category row, so with this step active the hero stays
    // at rest. Large files is a category, and its step does count.
    queue.active = ScanStep::everythingElse;
    store->setScanQueue(queue);
    EXPECT_FALSE(model->isScanning());
    queue.active = ScanStep::largeFiles;
    store->setScanQueue(queue);
    EXPECT_TRUE(model->isScanning());
}

TEST_F(OverviewViewModelTest, TheRadarGetsAtMostTheFirstSixApps) {
    // No app, fewer than six and more than six: 0 and 3 apps give as many paths, 9 give six. The
    // index in each name shows that the store's order is kept and the surplus is cut from the end.
    for (const int count : {0, 3, 9}) {
        std::vector<InstalledApp> apps;
        for (int i = 0; i < count; ++i)
            apps.push_back(app("App" + std::to_string(i), home.path("Applications/App" + std::to_string(i) + ".app")));
        store->setInstalledApps(apps);
        const auto paths = model->radarApps();
        ASSERT_EQ(paths.size(), std::min(count, 6)) << count;
        for (int i = 0; i < paths.size(); ++i) EXPECT_TRUE(paths[i].endsWith(QStringLiteral("App%1.app").arg(i)));
    }
}

TEST_F(OverviewViewModelTest, VisibleSegmentsComeAndGoRowByRowWithTheirBubbles) {
    settle();
    // Only the unclaimed rest and the free space have bytes.
    ASSERT_EQ(model->visibleSegments()->rowCount(), 2);
    // The 95 GB come out of the unclaimed rest, which is left with 285 GB of the 380 GB the two
    // make together. The new segment goes in ahead of it, and free space moves to index 2.
    store->setScanRecords({{OverviewCategory::devTools, record(clock->now(), 95'000'000'000, 3, 0)}});
    settle();
    const auto& rows = model->visibleSegments()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].segment.id, "devTools");
    EXPECT_EQ(rows[1].segment.id, "everythingElse");
    EXPECT_EQ(rows[1].segment.bytes, 285'000'000'000);
    EXPECT_DOUBLE_EQ(rows[1].diameter, 109);
    EXPECT_EQ(model->visibleSegments()->data(model->visibleSegments()->index(2), OverviewSegmentListModel::SymbolRole),
              "internaldrive");
    EXPECT_EQ(model->visibleSegments()->data(model->visibleSegments()->index(1), OverviewSegmentListModel::SymbolRole),
              "folder.fill");
    // With the record gone its segment is removed again. The tester set up for this list checks
    // the row signals both ways.
    store->setScanRecords({});
    settle();
    EXPECT_EQ(model->visibleSegments()->rowCount(), 2);
}

// One app whose cache App Caches may list too: the App Uninstaller's header
// and sidebar row count the app's whole footprint, and the overview's row
// and analyzer entry, which give the cache to App Caches, say what they
// leave out of that same total.
TEST_F(OverviewViewModelTest, EveryScreenCountsTheAppsOneTotalAndTheOverviewSaysWhatItLeavesOut) {
    // The footprint is the same in both cases, 3 + 2 + 1 = 6 MB. When App Caches lists the 2 MB
    // cache, the overview's apps row must show 6 - 2 = 4 MB, or those bytes would be counted twice
    // on one page.
    const struct {
        const char* what;
        bool cacheListedInAppCaches;
        const char* overviewSize;
        const char* note;
    } cases[] = {
        {"nothing of the app is listed elsewhere", false, "6 MB", ""},
        {"App Caches lists the app's cache", true, "4 MB", "6 MB in all; 2 MB of it counted in the rows above"},
    };
    const ProtectionModel protection(ProtectionModel::Engine{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto browser = app("Browser", home.path("Applications/Browser.app"));
        const auto cache = home.path("Library/Caches/org.example.browser");
        // Both cases share one store, so each sets the cache list outright, the empty list
        // included.
        store->setCacheItems(c.cacheListedInAppCaches ? std::vector<CacheItem>{cacheItem("browser", {cache}, 2'000'000)}
                                                      : std::vector<CacheItem>{});
        store->setHasSessionCacheScan(true);
        // The footprint is kept per path. That lets the overview recognize the cache folder as the
        // one App Caches lists and take out just that part.
        store->unpublished().appFootprintItemsByAppID[browser.id()] = {
            {browser.bundleURL.string(), 3'000'000},
            {cache.string(), 2'000'000},
            {home.path("Library/Application Support/Browser").string(), 1'000'000}};
        store->setInstalledApps({browser});
        store->setHasCompletedInstalledAppsScan(true);
        // The whole 6 MB, with nothing taken off for the cache. The header and the sidebar are
        // expected to show it unchanged in both cases.
        store->setRemovableBytesByAppID({{browser.id(), 6'000'000}});
        settle();

        const auto header = PageHeaders::installedAppsSubtitleParts(*store);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->lead + " · " + header->tail, "1 app · 6 MB");
        EXPECT_EQ(window::navAccessory(window::Tab::uninstaller, *store, capacity.totalBytes, capacity.availableBytes,
                                       protection),
                  window::NavAccessory::value(QStringLiteral("6 MB"), false));
        const auto& apps = row(OverviewCategory::apps);
        EXPECT_EQ(apps.sizeText, c.overviewSize);
        EXPECT_EQ(apps.note, c.note);
        // The row and the segment must agree on both size and note, since they show the same
        // category in two places of the page.
        const auto& segments = model->visibleSegments()->rows();
        const auto segment = std::find_if(segments.begin(), segments.end(),
                                          [](const auto& entry) { return entry.segment.id == "apps"; });
        ASSERT_NE(segment, segments.end());
        EXPECT_EQ(segment->sizeText, c.overviewSize);
        EXPECT_EQ(segment->note, c.note);
    }
}

// Hover and selection are kept apart: the hover hides the selection for as long as it lasts, and
// clearing it brings the selection back. Selecting the same segment a second time deselects it.
TEST_F(OverviewViewModelTest, HoverWinsOverTheSelectionAndASecondClickClearsIt) {
    auto& selection = *model->selection();
    selection.selectStorageSegment(QStringLiteral("apps"));
    EXPECT_TRUE(model->isEmphasized(QStringLiteral("apps")));
    selection.setHighlightedID(QStringLiteral("free"));
    EXPECT_TRUE(model->isEmphasized(QStringLiteral("free")));
    EXPECT_FALSE(model->isEmphasized(QStringLiteral("apps")));
    selection.setHighlightedID({});
    EXPECT_TRUE(model->isEmphasized(QStringLiteral("apps")));
    selection.selectStorageSegment(QStringLiteral("apps"));
    EXPECT_FALSE(model->isEmphasized(QStringLiteral("apps")));
    // Snapshots can be highlighted in the selection model, yet this id is not emphasized.
    selection.setHighlightedID(QStringLiteral("timeMachineSnapshots"));
    EXPECT_FALSE(model->isEmphasized(QStringLiteral("timeMachineSnapshots")));
}

TEST_F(OverviewViewModelTest, RowsOpenTheirTabsOrAskForAccess) {
    store->setHasFullDiskAccess(true);
    model->openCategory(2);  // large files
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::largeFiles);
    model->openCategory(3);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::uninstaller);
    EXPECT_EQ(store->uninstallSection(), UninstallSection::installedApps);
    // Installed apps and leftovers share the uninstaller tab. Going back to the overview in
    // between makes sure that the next check sees a real change of tab and not the one left by the
    // row before.
    store->setSelectedTab(KestroStore::Tab::overview);
    model->openCategory(4);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::uninstaller);
    EXPECT_EQ(store->uninstallSection(), store->overviewLeftoversSection());
    store->setSelectedTab(KestroStore::Tab::overview);
    model->openCategory(0);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::appCaches);
    model->changeLargeFileFilter();
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::largeFiles);

    store->setSelectedTab(KestroStore::Tab::overview);
    store->setHasFullDiskAccess(false);
    // Confirms the starting point: without access the large files row is in the phase that makes a
    // click present the look-deeper prompt. The tab then has to stay on the overview.
    ASSERT_EQ(store->overviewPhase(OverviewCategory::largeFiles), OverviewCategoryPhase::needsAccess);
    model->openCategory(2);
    EXPECT_TRUE(store->isLookDeeperPresented());
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::overview);
    // The click worked from the store's state at once, but the row's text and lock appear only
    // after the event loop has run.
    settle();
    EXPECT_EQ(row(OverviewCategory::largeFiles).status, "Needs Full Disk Access");
    EXPECT_EQ(row(OverviewCategory::largeFiles).trailing, RowTrailing::lock);
    EXPECT_FALSE(row(OverviewCategory::largeFiles).showsReviewBadge);
}

TEST_F(OverviewViewModelTest, ScanAsksForTheCategorysStep) {
    model->scanCategory(1);
    // App caches and dev tools share one scan step. It may have become active by the time of the
    // check, so queued and active are both accepted.
    EXPECT_TRUE(store->scanQueue().isQueued(ScanStep::cachesAndDevTools) ||
                store->scanQueue().active == ScanStep::cachesAndDevTools);
}

TEST_F(OverviewViewModelTest, TheConfirmationSetsTheSafeBytesAgainstTheCategoryTotals) {
    OverviewCleanSafeConfirmationModel confirmation;
    confirmation.setDiskStore(disk.get());
    confirmation.setStore(store.get());
    // Before a scan the dialog still has a title, with a zero amount, and no rows.
    EXPECT_EQ(confirmation.title(), "Move 0 bytes to the Trash?");
    EXPECT_TRUE(confirmation.rows().isEmpty());
    store->setHasSessionCacheScan(true);
    store->setCacheItems({finding("Slack", SafetyLevel::safe, 1'500'000), finding("Xcode", SafetyLevel::medium, 900)});
    settle();
    EXPECT_EQ(confirmation.title(), "Move 1.5 MB to the Trash?");
    ASSERT_EQ(confirmation.rows().size(), 1);
    const auto row = confirmation.rows().front().toMap();
    EXPECT_EQ(row["category"], "appCaches");
    // The total is 1,500,900 bytes, but at this precision the 900 bytes that aren't safe
    // disappear, so both sides read 1.5 MB. The title counts the safe bytes alone.
    EXPECT_EQ(row["safeText"].toString() + row["totalText"].toString(), "1.5 MB of 1.5 MB");
}

}  // namespace
}  // namespace vantorel::overview
