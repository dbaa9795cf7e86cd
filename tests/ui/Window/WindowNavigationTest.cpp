/*
 * Drives the window's view model and a store without loading any QML, and checks what follows from
 * a change of tab, shortcut, permission or cleanup. Navigation is tested from both ends: choices
 * made on the view model must reach the store, and changes made on the store must show in the view
 * model's rows, titles and page body. Navigation results are read straight after the call, while
 * the accessories and the scan request are read after the event loop has turned.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/StoreFixture.h"
#include "Views/Window/ContentViewModel.h"

namespace vantorel::window {
namespace {

// The view model holds a bare pointer to the store, so the store is declared first and outlives
// it.
class WindowNavigationTest : public testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        // Navigation only: the window starts nothing here.
        content.setStartup({.overdueSweep = {}, .isRunningAsTestHost = true, .isRunningPreview = false});
        content.setStore(store.get());
    }

    std::unique_ptr<KestroStore> store;
    ContentViewModel content;
};

TEST_F(WindowNavigationTest, StorageAnalyzerTakesTheHighlightAndTitlesThePage) {
    content.chooseTab("overview");
    EXPECT_EQ(content.selectedRows(), QStringList{"nav.overview"});
    EXPECT_EQ(content.pageTitle(), "Viz Uvod");

    // Moves the overview off its summary page first; otherwise the check that the shortcut returns
    // it there would pass without anything happening.
    store->setOverviewPage(OverviewPage::everythingElse);
    content.chooseShortcut("storage");
    EXPECT_EQ(content.selectedRows(), QStringList{"shortcut.storage"});
    EXPECT_EQ(content.pageTitle(), "Storage Analyzer");
    // The shortcut returns the overview to its summary page.
    EXPECT_EQ(store->overviewPage(), OverviewPage::summary);

    // Choosing a tab on the view model drops the shortcut even when that tab was chosen before.
    // Setting the same tab on the store, as the next test does, keeps it.
    content.chooseTab("overview");
    EXPECT_EQ(content.toolShortcutKey(), "");
    EXPECT_EQ(content.selectedRows(), QStringList{"nav.overview"});
    EXPECT_EQ(content.pageTitle(), "Viz Uvod");
}

TEST_F(WindowNavigationTest, AMenusTabChangeClearsAnotherTabsShortcut) {
    content.chooseShortcut("privacy");
    EXPECT_EQ(store->selectedTab(), Tab::browserCaches);
    EXPECT_EQ(content.pageTitle(), "Privacy Cleaner");
    // Set again from elsewhere, its own tab keeps it.
    store->setSelectedTab(Tab::browserCaches);
    EXPECT_EQ(content.toolShortcutKey(), "privacy");
    store->setSelectedTab(Tab::devTools);
    EXPECT_EQ(content.toolShortcutKey(), "");
    // Coming back to the tab does not bring the shortcut back: once cleared by another tab it
    // stays cleared, and the page has its plain title again.
    store->setSelectedTab(Tab::browserCaches);
    EXPECT_EQ(content.pageTitle(), "Browser Caches");
    EXPECT_EQ(content.selectedRows(), QStringList{"nav.browserCaches"});
}

TEST_F(WindowNavigationTest, DuplicateFileFinderFirstEmptiesSearchAndSelection) {
    content.setLargeFilesSearchQuery("holiday");
    store->largeFileSelection().setIds({"a", "b"});
    QStringList seenOnArrival;
    // Runs inside the tab change signal, so it records what a page would find at the moment it is
    // arrived at. Clearing the search or the selection after the switch would be too late and
    // fail.
    QObject::connect(store.get(), &KestroStore::selectedTabChanged, [&] {
        seenOnArrival << content.largeFilesSearchQuery() << QString::number(store->largeFileSelection().ids().size());
    });
    content.chooseShortcut("duplicates");
    // Exactly one pair is expected, so a second tab change signal would fail the comparison as
    // well.
    EXPECT_EQ(seenOnArrival, (QStringList{"", "0"}));
    EXPECT_EQ(content.pageTitle(), "Duplicate File Finder");
    EXPECT_EQ(content.selectedRows(), QStringList{"shortcut.duplicates"});
}

TEST_F(WindowNavigationTest, RAMBoosterKeepsTheTabRowHighlighted) {
    content.chooseTab("devTools");
    content.openRAMTools();
    // The rows are a list because the RAM tools highlight is added to that of the tab, which stays
    // selected beneath it.
    EXPECT_EQ(content.selectedRows(), (QStringList{"nav.devTools", "nav.ramTools"}));
    EXPECT_EQ(store->selectedTab(), Tab::devTools);
}

TEST_F(WindowNavigationTest, EachTabShowsItsBodyBelowItsHeader) {
    // Missing access swaps the body of Large Files and the uninstaller for a locked one with a
    // smaller clearance, while the titles stay the same. App Caches keeps its own body without
    // access.
    const struct {
        Tab tab;
        OverviewPage page;
        bool access;
        QString body;
        int clearance;
        QString surface;
        QString title;
    } cases[] = {
        {Tab::overview, OverviewPage::summary, true, "overview", 76, "surfaceBase", "Viz Uvod"},
        {Tab::overview, OverviewPage::everythingElse, true, "everythingElse", 56, "surfaceBase", "Everything else"},
        {Tab::appCaches, OverviewPage::summary, false, "appCaches", 76, "surfaceBase", "App Caches"},
        {Tab::browserCaches, OverviewPage::summary, true, "browserCaches", 56, "browserCleanupSurface",
         "Browser Caches"},
        {Tab::protection, OverviewPage::summary, true, "protection", 56, "surfaceBase", "Protection"},
        {Tab::devTools, OverviewPage::summary, true, "devTools", 76, "surfaceBase", "Developer Tools"},
        {Tab::largeFiles, OverviewPage::summary, true, "largeFiles", 76, "fileCleanupSurface", "Large Files"},
        {Tab::largeFiles, OverviewPage::summary, false, "lockedLargeFiles", 56, "fileCleanupSurface", "Large Files"},
        {Tab::uninstaller, OverviewPage::summary, true, "uninstaller", 76, "fileCleanupSurface", "App Uninstaller"},
        {Tab::uninstaller, OverviewPage::summary, false, "lockedUninstaller", 56, "fileCleanupSurface",
         "App Uninstaller"},
        {Tab::settings, OverviewPage::summary, true, "settings", 56, "surfaceBase", "Settings"},
    };
    for (const auto& c : cases) {
        // Access, page and tab are all set on each pass because the store carries over from the
        // case before: the locked Large Files case leaves access off, and the uninstaller case
        // after it needs it on.
        store->setHasFullDiskAccess(c.access);
        store->setOverviewPage(c.page);
        store->setSelectedTab(c.tab);
        EXPECT_EQ(content.tabBodyKey(), c.body);
        EXPECT_EQ(content.headerClearance(), c.clearance) << c.body.toStdString();
        EXPECT_EQ(content.tabSurface(), c.surface) << c.body.toStdString();
        EXPECT_EQ(content.pageTitle(), c.title) << c.body.toStdString();
    }
}

TEST_F(WindowNavigationTest, TheSidebarListsItsRowsInOrder) {
    QStringList keys;
    for (const auto& row : content.sidebarRows()) {
        const auto map = row.toMap();
        // Section headings are listed by their title and the rows by their key, so one list checks
        // the order of both: ten rows and two headings.
        keys << (map["kind"] == "section" ? map["title"].toString() : map["key"].toString());
    }
    EXPECT_EQ(keys, (QStringList{"nav.overview", "shortcut.storage", "Cleanup", "nav.appCaches", "nav.browserCaches",
                                 "nav.protection", "nav.devTools", "shortcut.privacy", "Files and apps",
                                 "nav.largeFiles", "nav.uninstaller", "shortcut.duplicates"}));
    const auto first = content.sidebarRows().front().toMap();
    EXPECT_EQ(first["title"].toString(), "Viz Uvod");
    EXPECT_EQ(first["tintLight"].toInt(), 0x6745BF);
    // The settings row is not part of the list above and has to be asked for separately.
    EXPECT_EQ(content.settingsRow()["key"].toString(), "nav.settings");
}

TEST_F(WindowNavigationTest, AccessoriesFollowTheStoreOncePerTurn) {
    QSignalSpy changed(&content, &ContentViewModel::accessoriesChanged);
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 1'250'000'000)});
    store->setHasSessionCacheScan(true);
    // Both store changes are already made, yet nothing is signalled until the event loop turns.
    // The single signal after it shows that they were joined into one.
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    const auto caches = content.accessories()["appCaches"].toMap();
    EXPECT_EQ(caches["kind"].toString(), "value");
    // 1,250,000,000 bytes is 1.25 GB, rounded to one decimal. It comes from a scan of this
    // session, so it is not dimmed.
    EXPECT_EQ(caches["text"].toString(), "1.3 GB");
    EXPECT_FALSE(caches["dimmed"].toBool());
}

TEST_F(WindowNavigationTest, ALargeFilesPageInViewAsksForItsScanWhenAccessArrives) {
    // Replaces the startup from SetUp, because as a test host the view model would not start the
    // scan this test waits for.
    content.setStartup({.overdueSweep = {}, .isRunningAsTestHost = false, .isRunningPreview = false});
    // The flag only changes what the next permission check finds; the store learns of it through
    // refreshPermission.
    access.granted->store(false);
    store->refreshPermission();
    QCoreApplication::processEvents();
    bool largeFilesAsked = false;
    QObject::connect(store.get(), &KestroStore::scanQueueChanged, [&] {
        // Once true the result stays true, so a step that was queued or active for only a moment
        // still counts.
        const auto& queue = store->scanQueue();
        largeFilesAsked =
            largeFilesAsked || queue.active == ScanStep::largeFiles || queue.isQueued(ScanStep::largeFiles);
    });
    store->setSelectedTab(Tab::largeFiles);
    EXPECT_FALSE(largeFilesAsked);  // locked: nothing to scan

    access.granted->store(true);
    store->refreshPermission();
    QCoreApplication::processEvents();
    EXPECT_TRUE(largeFilesAsked);
    // The walk of the small home ends by itself, however loaded the machine.
    QElapsedTimer walking;
    walking.start();
    // Waits for the queue to empty and the walk itself to stop, for at most 60 seconds. If the
    // time runs out first, the check after the loop reports a queue that is still busy.
    while ((store->scanQueue() != ScanQueueState{} || store->isScanningLargeFiles()) && walking.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    EXPECT_EQ(store->scanQueue(), ScanQueueState{});
}

TEST_F(WindowNavigationTest, ACleanupInProgressTakesTheInputAway) {
    EXPECT_TRUE(content.takesInput());
    QSignalSpy changed(&content, &ContentViewModel::takesInputChanged);
    // Having a manual deletion session is enough to block input, and removing it gives the input
    // back.
    store->setManualDeletionSession(std::make_shared<DeletionSession>(1, 1, Date{}));
    // At least one signal is asked for, not exactly one, so repeated notices of the same change
    // are accepted.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(content.takesInput());
    store->setManualDeletionSession(nullptr);
    EXPECT_TRUE(content.takesInput());
}

}  // namespace
}  // namespace vantorel::window
