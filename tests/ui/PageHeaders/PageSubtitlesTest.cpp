/*
 * Checks the line under a page's title, the inputs of its scan timing and the row counts behind
 * it, all computed from the store's current state. Most tests set store fields, select a tab and
 * compare the text for a clock that moves only by hand. The count tests also write stored filters,
 * because the figures follow the filter and not just the rows. The last tests go through the
 * header model, which turns store changes and redraws into notifications, and through the
 * large-files list view.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Services/Store/StoreFixture.h"
#include "Views/PageHeaders/PageHeaderModel.h"
#include "Views/PageHeaders/PageSubtitles.h"
#include "Views/PageHeaders/SubtitleCounts.h"
#include "Utilities/StandardizedPath.h"
#include "support/ManualClock.h"

namespace vantorel::PageHeaders {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using Tab = KestroStore::Tab;

class PageSubtitlesTest : public testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }

    // The name also forms the path, so items need different names to occupy different paths.
    CacheItem item(const std::string& name, SafetyLevel level, int64_t bytes) const {
        return CacheItem(name, CacheLocation{home.path("Library/Caches/" + name), bytes, Date{}, name}, name, false,
                         SafetyInfo{level, "", "", "", {}});
    }
    DevTool tool(const std::string& name, SafetyLevel level, int64_t bytes, bool detected = true) const {
        auto made = devTool(name, {home.path("Library/Developer/" + name)}, bytes);
        made.safetyInfo.level = level;
        made.isDetected = detected;
        return made;
    }
    // Fills only the saved rows and their time. The live cache list stays empty, which is what
    // lets the age of the saved scan show.
    void showSavedCaches(Date savedAt) {
        LastScanRows rows;
        rows.cacheItems = {item("Saved", SafetyLevel::safe, 10)};
        rows.savedAt[LastScanSection::appCaches] = savedAt;
        store->setLastScanRows(rows);
    }
    // Leaves the tab selected afterwards, so later calls that read the selected tab see this one.
    std::optional<std::string> subtitleOf(Tab tab) {
        store->setSelectedTab(tab);
        return selectedPageSubtitle(*store, clock.now());
    }

    fixtures::ManualClock clock;
    std::unique_ptr<KestroStore> store;
};

TEST_F(PageSubtitlesTest, AppCachesShowsTheSavedScansAgeUntilLiveRowsReplaceIt) {
    showSavedCaches(clock.now() - hours(2));
    EXPECT_EQ(subtitleOf(Tab::appCaches), "From the last scan, 2h ago");

    // A step that is only queued already adds the second part of the text, just as a running one
    // does below.
    store->setScanQueue({std::nullopt, {ScanStep::cachesAndDevTools}});
    EXPECT_EQ(subtitleOf(Tab::appCaches), "From the last scan, 2h ago · Checking again…") << "queued";
    store->setScanQueue({ScanStep::cachesAndDevTools, {}});
    EXPECT_EQ(subtitleOf(Tab::appCaches), "From the last scan, 2h ago · Checking again…") << "running";

    // The queue and the saved rows are cleared first, so the text can come only from the live
    // rows. Sizes use decimal units: 1500 + 500 = 2000 bytes reads as 2 KB.
    store->setScanQueue({});
    store->setLastScanRows({});
    store->setCacheItems({item("A", SafetyLevel::safe, 1500), item("B", SafetyLevel::safe, 500)});
    EXPECT_EQ(subtitleOf(Tab::appCaches), "2 items · 2 KB recoverable");
}

TEST_F(PageSubtitlesTest, OverviewNamesTheRunningStepOrTheLatestScan) {
    EXPECT_EQ(subtitleOf(Tab::overview), std::nullopt) << "no records, nothing scanning";

    // With no active step in the queue, the flag alone gives the caches wording. Once the queue
    // has an active step, that step is named although the flag is still set.
    store->setIsScanningAll(true);
    EXPECT_EQ(subtitleOf(Tab::overview), "Scanning App Caches and Developer Tools…");
    store->setScanQueue({ScanStep::largeFiles, {}});
    EXPECT_EQ(subtitleOf(Tab::overview), "Scanning Large Files…") << "the queue's active step first";

    store->setIsScanningAll(false);
    store->setScanQueue({});
    // Two categories finished at different times, and the later one decides: 5 minutes ago is
    // shown, not 3 hours.
    ScanRecord older, newer;
    older.completedAt = clock.now() - hours(3);
    newer.completedAt = clock.now() - minutes(5);
    store->setScanRecords({{OverviewCategory::appCaches, older}, {OverviewCategory::largeFiles, newer}});
    EXPECT_EQ(subtitleOf(Tab::overview), "Scanned 5m ago");
}

TEST_F(PageSubtitlesTest, LargeFilesAfterAnEmptyScanSaysWhetherItWasComplete) {
    store->setHasFullDiskAccess(true);
    // An empty list counts as a result only if a scan completed under the filter now in force. The
    // default snapshot matches the store's untouched filter.
    store->unpublished().hasCompletedLargeFileScan = true;
    store->unpublished().completedLargeFileFilter = LargeFileFilterSnapshot{};
    store->setLargeFileScanSummary(LargeFileScanSummary{});
    EXPECT_EQ(subtitleOf(Tab::largeFiles), "Nothing to review");

    // One unreadable root is enough to turn an empty result from finished into incomplete.
    LargeFileScanSummary incomplete;
    incomplete.unreadableRoots.push_back({home.path("Movies"), "denied"});
    store->setLargeFileScanSummary(incomplete);
    EXPECT_EQ(subtitleOf(Tab::largeFiles), "Scan incomplete");

    // Rows take precedence over the incomplete summary, which is still set. 3,000,000,000 bytes
    // reads as 3 GB.
    auto file = largeFile(home.path("big.iso"));
    file.sizeBytes = 3'000'000'000;
    store->setLargeFiles({file});
    EXPECT_EQ(subtitleOf(Tab::largeFiles), "1 file · 3 GB to review");

    // Access is decided before rows: the file is still in the store, yet no subtitle is given.
    store->setHasFullDiskAccess(false);
    EXPECT_EQ(subtitleOf(Tab::largeFiles), std::nullopt) << "locked without Full Disk Access";
}

TEST_F(PageSubtitlesTest, TabsWithoutResultsSayWhereTheirScanStands) {
    store->setHasFullDiskAccess(true);
    // Large files run, apps wait, and the developer step is in neither place, so the three tabs
    // cover the three positions a step can have.
    store->setScanQueue({ScanStep::largeFiles, {ScanStep::apps}});
    EXPECT_EQ(subtitleOf(Tab::largeFiles), "Up next...") << "the large-files wording has no scanning part";
    EXPECT_EQ(subtitleOf(Tab::uninstaller), "Up next...");
    EXPECT_EQ(subtitleOf(Tab::devTools), "Not scanned yet");
    // The developer flag is enough by itself; the queue still shows large files as the active
    // step.
    store->setIsScanningDeveloper(true);
    EXPECT_EQ(subtitleOf(Tab::devTools), "Scanning…");
    EXPECT_EQ(subtitleOf(Tab::browserCaches), std::nullopt);
    EXPECT_EQ(subtitleOf(Tab::settings), std::nullopt);
}

TEST_F(PageSubtitlesTest, InstalledAppsCountTheAppsThenTheSelectionOrTheTotal) {
    store->setHasFullDiskAccess(true);
    std::vector<InstalledApp> apps;
    // Each bundle size is 100 MB, three in all. The expected totals below differ from that sum,
    // which shows that they come from the removable bytes instead.
    for (const char* name : {"Sketchpad", "Tally", "Notes"}) {
        InstalledApp app;
        app.name = name;
        app.bundleURL = home.path(std::string("Applications/") + name + ".app");
        app.bundleSizeBytes = 100'000'000;
        apps.push_back(app);
    }
    store->setInstalledApps(apps);
    store->setHasCompletedInstalledAppsScan(true);
    EXPECT_EQ(subtitleOf(Tab::uninstaller), "3 apps · Measuring space…");
    // 1,000 + 200 + 100 MB gives 1.3 GB. Until these figures are set, the line says that space is
    // still being measured.
    store->setRemovableBytesByAppID(
        {{apps[0].id(), 1'000'000'000}, {apps[1].id(), 200'000'000}, {apps[2].id(), 100'000'000}});
    EXPECT_EQ(subtitleOf(Tab::uninstaller), "3 apps · 1.3 GB");
    // With a selection the size covers the selected apps only: 1,000 + 100 MB gives 1.1 GB, while
    // the lead still counts all three.
    store->setSelectedAppIDs({apps[0].id(), apps[2].id()});
    EXPECT_EQ(subtitleOf(Tab::uninstaller), "3 apps · 2 selected · 1.1 GB");
    // The parts are the same line split at its first separator, so a caller can lay out the app
    // count apart from the rest.
    const auto parts = installedAppsSubtitleParts(*store);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->lead, "3 apps");
    EXPECT_EQ(parts->tail, "2 selected · 1.1 GB");

    // An empty list gives no parts at all, not a count of zero, even though the scan is marked as
    // completed.
    store->setInstalledApps({});
    EXPECT_FALSE(installedAppsSubtitleParts(*store));
    EXPECT_EQ(subtitleOf(Tab::uninstaller), std::nullopt);
}

// The expected values read as identity, scanning, complete. A tab without a scan step has no
// timing at all, and the two flags below are never both true.
TEST_F(PageSubtitlesTest, TimingStandsForTheSelectedStep) {
    store->setSelectedTab(Tab::settings);
    EXPECT_EQ(scanTimingInputs(*store), std::nullopt);

    store->setSelectedTab(Tab::devTools);
    store->setIsScanningAll(true);
    EXPECT_EQ(scanTimingInputs(*store), (ScanTimingInputs{"cachesAndDevTools", true, false}));

    store->setIsScanningAll(false);
    store->setHasSessionCacheScan(true);
    EXPECT_EQ(scanTimingInputs(*store), (ScanTimingInputs{"cachesAndDevTools", false, true}));
    // The session scan is still recorded, but a step waiting to run again no longer counts as
    // complete.
    store->setScanQueue({std::nullopt, {ScanStep::cachesAndDevTools}});
    EXPECT_EQ(scanTimingInputs(*store), (ScanTimingInputs{"cachesAndDevTools", false, false})) << "queued again";

    // The session cache scan set above is still in force, and with the queue empty it is enough to
    // make the whole overview complete.
    store->setSelectedTab(Tab::overview);
    store->setHasFullDiskAccess(false);
    store->setScanQueue({});
    EXPECT_EQ(scanTimingInputs(*store), (ScanTimingInputs{"overview-scan-timing", false, true}))
        << "without access only the caches step counts";
}

// ---- Counts -------------------------------------------------------------

class SubtitleCountsTest : public PageSubtitlesTest {
protected:
    // The base set-up creates the store, so it has to run first. The sizes 100, 20 and 5 give each
    // combination of rows its own sum: 120 means safe and medium, and 125 would mean that the
    // unknown row slipped in.
    void SetUp() override {
        PageSubtitlesTest::SetUp();
        store->setCacheItems({item("Safe", SafetyLevel::safe, 100), item("Check", SafetyLevel::medium, 20),
                              item("NotSure", SafetyLevel::unknown, 5)});
    }
};

TEST_F(SubtitleCountsTest, AppCachesCountWhatTheFilterShows) {
    // An empty `stored` removes the filter key, and an empty `visit` means no safety-filter visit
    // is under way.
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<Tab> visit;
        SubtitleFigures expected;
    };
    const Case cases[] = {
        {"nothing stored reads safe", std::nullopt, std::nullopt, {1, 100}},
        {"check first", "checkFirst", std::nullopt, {1, 20}},
        {"a safety-filter visit counts under safe", "checkFirst", Tab::appCaches, {1, 100}},
        {"a visit of another tab changes nothing", "checkFirst", Tab::devTools, {1, 20}},
        {"all counts from the totals, never Not Sure", "all", std::nullopt, {2, 120}},
        {"an unreadable stored filter counts all", "everything", std::nullopt, {2, 120}},
    };
    for (const auto& test : cases) {
        // The defaults and the store are shared by all cases, so both inputs are written every
        // time. Otherwise a filter or visit from the case before would leak into this one.
        if (test.stored)
            defaults->set("filter.appCaches", *test.stored);
        else
            defaults->remove("filter.appCaches");
        store->setSafetyFilterVisitTab(test.visit);
        EXPECT_EQ(appCachesSubtitleFigures(*store), test.expected) << test.name;
    }
}

TEST_F(SubtitleCountsTest, RowsHiddenByARunningSafeCleanupLeaveTheSafeCount) {
    // Cleanup paths are compared in standardized form, so the path is taken from the item itself,
    // not built by hand.
    const auto path = store->cacheItems().front().standardizedPaths().front();
    store->setInteractiveSafeCleanupTargetPaths({path});
    EXPECT_EQ(appCachesSubtitleFigures(*store), (SubtitleFigures{1, 100})) << "targeted, not removed yet";
    // The row is still in the cache list; only the figures leave it out, once its path is among
    // the removed ones.
    store->setInteractiveSafeCleanupRemovedPaths({path});
    EXPECT_EQ(appCachesSubtitleFigures(*store), (SubtitleFigures{0, 0}));

    defaults->set("filter.appCaches", std::string("all"));
    EXPECT_EQ(appCachesSubtitleFigures(*store), (SubtitleFigures{2, 120}))
        << "with all the figures follow the store's totals";
}

TEST_F(SubtitleCountsTest, DeveloperToolsCountFourKindsOfRow) {
    defaults->set("filter.devTools", std::string("checkFirst"));
    // Only the first tool counts: the second is not detected, and the third is safe while the
    // filter asks for the rows to check.
    store->setDevTools({tool("Detected", SafetyLevel::medium, 30), tool("Missing", SafetyLevel::medium, 70, false),
                        tool("Safe", SafetyLevel::safe, 1000)});
    // A device without a size still counts as a row and adds no bytes, so the two devices add 2 to
    // the count and 7 to the total.
    auto unsized = device("Unsized");
    unsized.safetyInfo.level = SafetyLevel::medium;
    auto sized = device("Sized");
    sized.safetyInfo.level = SafetyLevel::medium;
    sized.sizeOnDisk = 7;
    store->setSimulatorDevices({unsized, sized});
    auto runtimeRow = runtime("iOS");
    runtimeRow.safetyInfo.level = SafetyLevel::medium;
    runtimeRow.sizeBytes = 11;
    store->setSimulatorRuntimes({runtimeRow});
    // Artefacts are judged one by one, not by project: the first passes the filter, and the
    // second, being safe, does not.
    auto group = project(home.path("Code/app"), {"node_modules", "dist"});
    group.artifacts[0].safetyInfo.level = SafetyLevel::medium;
    group.artifacts[1].safetyInfo.level = SafetyLevel::safe;
    store->setProjectGroups({group});

    // Detected tool 30, two devices (7 and unknown), runtime 11, one artefact 50.
    EXPECT_EQ(devToolsSubtitleFigures(*store), (SubtitleFigures{5, 98}));

    // Taking one artefact of 50 bytes out of 5 rows and 98 bytes leaves 4 rows and 48.
    const auto artifactPath = standardizedPath(group.artifacts[0].path);
    store->setInteractiveSafeCleanupTargetPaths({artifactPath});
    store->setInteractiveSafeCleanupRemovedPaths({artifactPath});
    EXPECT_EQ(devToolsSubtitleFigures(*store), (SubtitleFigures{4, 48})) << "the removed artefact leaves";
}

TEST_F(PageSubtitlesTest, TheHeaderModelRedrawsOnStoreChanges) {
    // The model takes a shared clock, so this test makes its own instead of using the fixture's
    // member.
    auto manual = std::make_shared<fixtures::ManualClock>();
    PageHeaderModel model;
    model.setClock(manual);
    model.setStore(store.get());
    EXPECT_FALSE(model.hasSubtitle()) << "overview without records";
    EXPECT_TRUE(model.hasTiming());
    EXPECT_EQ(model.timingIdentity(), "overview-scan-timing");

    // The spy is attached after set-up, so it records only the redraw caused by the store. That
    // redraw can arrive later, hence the wait.
    QSignalSpy changed(&model, &PageHeaderModel::headerChanged);
    store->setIsScanningAll(true);
    ASSERT_TRUE(changed.wait(1000));
    EXPECT_EQ(model.subtitle(), "Scanning App Caches and Developer Tools…");
    EXPECT_TRUE(model.timingIsScanning());
}

TEST_F(PageSubtitlesTest, ARedrawMovesTheRelativeTimeOnAPageLeftOpen) {
    auto manual = std::make_shared<fixtures::ManualClock>();
    ScanRecord record;
    record.completedAt = manual->now();
    store->setScanRecords({{OverviewCategory::appCaches, record}});
    PageHeaderModel model;
    model.setClock(manual);
    model.setStore(store.get());
    EXPECT_EQ(model.subtitle(), "Scanned just now");

    manual->advance(minutes(5));
    // Attached after the model's first text, so the count covers the refreshes alone. The
    // notification comes within the call, without running the event loop.
    QSignalSpy changed(&model, &PageHeaderModel::headerChanged);
    model.refresh();  // what the 30-second redraw does
    EXPECT_EQ(model.subtitle(), "Scanned 5m ago");
    EXPECT_EQ(changed.count(), 1);
    model.refresh();
    EXPECT_EQ(changed.count(), 1) << "an unchanged header does not notify";
}

TEST_F(PageSubtitlesTest, TheLargeFilesCountFollowsTheListsChipSearchAndDuplicateFinder) {
    LargeFile::Fields archive;
    archive.path = home.path("Movies/alone.iso");
    archive.sizeBytes = 7;
    archive.category = LargeFileCategory::archive;
    store->setLargeFiles({largeFile(home.path("Movies/trip.mov"), 100), largeFile(home.path("Backup/trip.mov"), 100),
                          largeFile(home.path("Movies/other.mov"), 100), LargeFile::make(std::move(archive))});
    // The ids are read back from the store, because the duplicate index has to name the very files
    // the list holds.
    const auto& files = store->largeFiles();
    // The first set has both copies in the list. The second has one there and one elsewhere, so it
    // has no pair to show.
    store->largeFileDuplicates().finish(
        DuplicateIndex({{"aaa", {files[0].id, files[1].id}, 100},
                        {"bbb", {files[2].id, home.path("Elsewhere/other.mov").string()}, 100}}));
    // The two fields of the list view are the search text and whether the duplicate finder is on.
    const auto count = [&](const LargeFilesListView& list) {
        return largeFilesVisibleForSubtitle(*store, list).size();
    };
    EXPECT_EQ(count({}), 4u);
    EXPECT_EQ(count({"trip", false}), 2u);
    // The duplicate finder counts only files of sets that match.
    EXPECT_EQ(count({"", true}), 2u);
    // Only one path contains the search text, but a matching file brings its whole set, so both
    // copies count.
    EXPECT_EQ(count({"backup", true}), 2u);
    // The file matches the search but belongs to no set, so the finder leaves it out.
    EXPECT_EQ(count({"alone", true}), 0u);
    // The category filter lives in the store, not in the list view, and leaves only the one file
    // made as an archive.
    store->setLargeFileCategoryFilter("archive");
    EXPECT_EQ(count({}), 1u);
}

}  // namespace
}  // namespace vantorel::PageHeaders
