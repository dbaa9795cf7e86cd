/*
 * Checks the two buttons in a page's header: their titles, sizes and enabled state, and what a
 * press does. pageHeaderActions() works out the actions from the tab, the store and the
 * uninstaller's selection, and PageHeaderActionBarModel offers them for display and carries out
 * presses. The cases change the store through its setters and then ask again, either through on()
 * for plain values or through the bar for texts and presses. No real scan or deletion is needed.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Services/Store/StoreFixture.h"
#include "Views/Window/PageHeaderActionBarModel.h"

namespace vantorel::window {
namespace {

// Three apps selected, nothing requested yet.
class ThreeSelectedApps final : public UninstallerSelection {
public:
    // Ignores the store, so the count stays 3 whatever is selected there.
    int selectedAppCount(const KestroStore&) const override { return 3; }
    // Counts the request and does nothing else, so a press can be checked without preparing an
    // uninstall.
    void requestUninstallSelectedApps(KestroStore&) override { ++uninstallRequests; }
    int uninstallRequests = 0;
};

// The bar is declared after the store it points to and is therefore destroyed before it.
class PageHeaderActionsTest : public testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        bar.setStore(store.get());
    }
    void queue(std::optional<ScanStep> active, std::vector<ScanStep> pending) {
        store->setScanQueue(ScanQueueState{active, std::move(pending)});
    }
    // The result is a snapshot of the store at this moment, so cases call it again after each
    // change. It uses the fixture's own selection, not one given to the bar.
    PageHeaderActions on(Tab tab) { return pageHeaderActions(tab, *store, uninstaller); }

    std::unique_ptr<KestroStore> store;
    PageHeaderActionBarModel bar;
    UninstallerSelection uninstaller;
};

TEST_F(PageHeaderActionsTest, OverviewScanFollowsTheQueue) {
    // Large files running or waiting gives an enabled "Stop", while the cache step without them
    // gives a disabled "Scanning...". The last queue step on its own leaves the button as if idle.
    // A full scan flagged with an empty queue is busy but keeps the help text of the scan, as
    // there is no step to stop.
    const struct {
        const char* name;
        std::optional<ScanStep> active;
        std::vector<ScanStep> pending;
        bool scanningAll;
        QString title;
        bool busy;
        QString help;
    } cases[] = {
        {"junk step alone", ScanStep::cachesAndDevTools, {}, false, "Scanning...", true, "Stop scanning"},
        {"junk step before everything else",
         ScanStep::cachesAndDevTools,
         {ScanStep::everythingElse},
         false,
         "Scanning...",
         true,
         "Stop scanning"},
        {"large files active", ScanStep::largeFiles, {}, false, "Stop", false, "Stop scanning"},
        {"large files pending",
         ScanStep::cachesAndDevTools,
         {ScanStep::largeFiles},
         false,
         "Stop",
         false,
         "Stop scanning"},
        {"only everything else",
         ScanStep::everythingElse,
         {},
         false,
         "Scan Everything",
         false,
         "Scan App Caches, Developer Tools, Large Files and apps, one after another"},
        {"a full scan outside the queue",
         std::nullopt,
         {},
         true,
         "Scanning...",
         true,
         "Scan App Caches, Developer Tools, Large Files and apps, one after another"},
        {"idle",
         std::nullopt,
         {},
         false,
         "Scan Everything",
         false,
         "Scan App Caches, Developer Tools, Large Files and apps, one after another"},
    };
    for (const auto& c : cases) {
        queue(c.active, c.pending);
        // Each row sets both the queue and this flag, so nothing is left over from the row before.
        store->setIsScanningAll(c.scanningAll);
        const auto scan = *on(Tab::overview).secondary;
        EXPECT_EQ(scan.title, c.title) << c.name;
        EXPECT_EQ(scan.isBusy, c.busy) << c.name;
        // With no deletion running, being busy is the one reason for the button to be disabled, so
        // the two flags must agree.
        EXPECT_EQ(scan.isDisabled, c.busy) << c.name;
        EXPECT_EQ(scan.help, c.help) << c.name;
        // The icon is dropped while the button is busy and present otherwise.
        EXPECT_EQ(scan.systemImage.has_value(), !c.busy) << c.name;
    }
}

TEST_F(PageHeaderActionsTest, StopStopsTheRunningCategoryScan) {
    queue(ScanStep::largeFiles, {ScanStep::apps});
    bar.setTab(Tab::overview);
    EXPECT_EQ(bar.secondary()["title"].toString(), "Stop");
    bar.pressSecondary();
    // An empty queue means that the waiting apps step is gone too, not just the large-file step
    // that was running.
    EXPECT_EQ(store->scanQueue(), ScanQueueState{});
}

TEST_F(PageHeaderActionsTest, ADeletionDisablesTheOverviewScanButNotTheCacheScan) {
    // The deletion flag is set with the queue empty, so it alone disables the Overview's button.
    store->setIsDeleting(true);
    EXPECT_TRUE(on(Tab::overview).secondary->isDisabled);
    for (const auto tab : {Tab::appCaches, Tab::devTools}) {
        const auto scan = *on(tab).secondary;
        EXPECT_EQ(scan.title, "Scan");
        EXPECT_FALSE(scan.isDisabled);
    }
}

TEST_F(PageHeaderActionsTest, CacheScanIsBusyWhileQueuedScanningOrCancelling) {
    using Phase = KestroStore::ScanPhase;
    queue(ScanStep::largeFiles, {ScanStep::cachesAndDevTools});
    // Another step is running and the cache step waits behind it, hence a title of its own and not
    // "Scanning...".
    EXPECT_EQ(on(Tab::appCaches).secondary->title, "Up next...");
    // The queue is emptied first, so that the scan phase alone decides the titles below.
    queue(std::nullopt, {});
    const std::pair<Phase, QString> phases[] = {
        {Phase::scanning, "Scanning..."}, {Phase::cancelling, "Cancelling..."}, {Phase::completed, "Scan"}};
    for (const auto& [phase, title] : phases) {
        store->setScanPhase(phase);
        EXPECT_EQ(on(Tab::devTools).secondary->title, title);
    }
}

TEST_F(PageHeaderActionsTest, CleanSelectedShowsTheSelectedSizeAndOpensTheSheet) {
    const auto item = cacheItem("a", {home.path("Library/Caches/a")}, 2'000'000);
    store->setCacheItems({item});
    // Listing an item does not select it: with nothing chosen the button is disabled and has no
    // size.
    auto clean = *on(Tab::appCaches).primary;
    EXPECT_EQ(clean.title, "Clean Selected");
    EXPECT_TRUE(clean.isDisabled);
    EXPECT_FALSE(clean.suffixBytes);

    store->setCacheSelected(item.id(), true);
    bar.setTab(Tab::appCaches);
    // Asked for again, because the earlier value does not follow the store.
    clean = *on(Tab::appCaches).primary;
    EXPECT_FALSE(clean.isDisabled);
    EXPECT_EQ(clean.suffixBytes, 2'000'000);
    EXPECT_EQ(clean.selectedCount, 1);
    // The bar turns the 2'000'000 bytes into "2 MB" for the button and adds the word "selected"
    // for screen readers.
    EXPECT_EQ(bar.primary()["suffixText"].toString(), "2 MB");
    EXPECT_EQ(bar.primary()["accessibilityTitle"].toString(), "Clean Selected, 2 MB selected");
    bar.pressPrimary();
    EXPECT_TRUE(store->showDeletionSheet());

    // Closed first, so that the check after the next press can tell whether the sheet was opened
    // again.
    store->setShowDeletionSheet(false);
    store->setIsDeleting(true);
    EXPECT_TRUE(on(Tab::appCaches).primary->isDisabled);
    // The item is still selected, so the running deletion is what makes the bar ignore this press.
    bar.pressPrimary();
    EXPECT_FALSE(store->showDeletionSheet());
}

TEST_F(PageHeaderActionsTest, PagesWithoutBothActionsShowNoBar) {
    // Without full disk access, Large Files and the App Uninstaller lose the bar, while Overview,
    // App Caches and Developer Tools keep it and add the offer to look deeper. Browser Caches,
    // Protection and Settings have no bar in the states listed.
    const struct {
        Tab tab;
        bool access;
        bool bar;
        bool lookDeeper;
    } cases[] = {
        {Tab::overview, true, true, false},      {Tab::overview, false, true, true},
        {Tab::appCaches, false, true, true},     {Tab::devTools, false, true, true},
        {Tab::devTools, true, true, false},      {Tab::largeFiles, true, true, false},
        {Tab::largeFiles, false, false, false},  {Tab::uninstaller, true, true, false},
        {Tab::uninstaller, false, false, false}, {Tab::browserCaches, true, false, false},
        {Tab::protection, true, false, false},   {Tab::settings, false, false, false},
    };
    for (const auto& c : cases) {
        store->setHasFullDiskAccess(c.access);
        bar.setTab(c.tab);
        EXPECT_EQ(bar.showsBar(), c.bar) << tabKey(c.tab).toStdString() << c.access;
        EXPECT_EQ(bar.showsLookDeeper(), c.lookDeeper) << tabKey(c.tab).toStdString() << c.access;
    }
}

TEST_F(PageHeaderActionsTest, TheSafeCleanConfirmationClosesForGoodOnATabChange) {
    bar.setTab(Tab::overview);
    bar.setIsConfirmingSafeClean(true);
    EXPECT_TRUE(bar.isConfirmingSafeClean());
    bar.setTab(Tab::appCaches);
    EXPECT_FALSE(bar.isConfirmingSafeClean());
    // Going back shows that the tab change cleared the confirmation; had it just been hidden, it
    // would appear again here.
    bar.setTab(Tab::overview);
    EXPECT_FALSE(bar.isConfirmingSafeClean());
}

TEST_F(PageHeaderActionsTest, CleanSafeItemsWaitsForSettledCategoriesAndASafeTotal) {
    // A new store has no finished cache scan, so the button is disabled and its help says what it
    // waits for.
    auto clean = *on(Tab::overview).primary;
    EXPECT_EQ(clean.title, "Clean Safe Items");
    EXPECT_TRUE(clean.isDisabled);
    EXPECT_EQ(clean.help, "Waiting for App Caches and Developer Tools to finish scanning");
    // Now the scan counts as done, so the help changes, but the button needs something to clean as
    // well.
    store->setHasSessionCacheScan(true);
    clean = *on(Tab::overview).primary;
    EXPECT_TRUE(clean.isDisabled);  // nothing safe to clean
    EXPECT_EQ(clean.help, "Move every Safe item in App Caches and Developer Tools to the Trash");
    auto safe = cacheItem("a", {home.path("Library/Caches/a")}, 5'000);
    safe.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({safe});
    EXPECT_FALSE(on(Tab::overview).primary->isDisabled);
    bar.setTab(Tab::overview);
    bar.pressPrimary();
    // The press raises the confirmation, which is a separate step from the cleaning.
    EXPECT_TRUE(bar.isConfirmingSafeClean());
}

TEST_F(PageHeaderActionsTest, UninstallCountsAppsAndNeverShowsASize) {
    ThreeSelectedApps apps;
    store->setUninstallSection(UninstallSection::installedApps);
    store->setSelectedAppIDs({"a", "b", "c"});
    // Called directly and not through on(), which would use the fixture's selection in place of
    // this one.
    const auto uninstall = *pageHeaderActions(Tab::uninstaller, *store, apps).primary;
    EXPECT_EQ(uninstall.title, "Uninstall");
    EXPECT_EQ(uninstall.selectedCount, 3);
    EXPECT_FALSE(uninstall.suffixBytes);
    EXPECT_FALSE(uninstall.isDisabled);

    // The case keeps its own reference, so it can read the number of requests after the bar has
    // passed one on.
    auto shared = std::make_shared<ThreeSelectedApps>();
    bar.setUninstallerSelection(shared);
    bar.setTab(Tab::uninstaller);
    EXPECT_EQ(bar.primary()["accessibilityTitle"].toString(), "Uninstall, 3 selected");
    bar.pressPrimary();
    EXPECT_EQ(shared->uninstallRequests, 1);

    // Preparing a plan takes over the title and disables the button. This goes through on(), whose
    // selection is the plain one.
    store->setIsBuildingUninstallPlan(true);
    const auto preparing = *on(Tab::uninstaller).primary;
    EXPECT_EQ(preparing.title, "Preparing...");
    EXPECT_TRUE(preparing.isBusy);
    EXPECT_TRUE(preparing.isDisabled);
}

TEST_F(PageHeaderActionsTest, TheUninstallerButtonReadsTheStoresSelectionOfEachSection) {
    InstalledApp sketchpad;
    sketchpad.name = "Sketchpad";
    sketchpad.bundleURL = home.path("Applications/Sketchpad.app");
    // A copy of the first app with its own name and bundle path, so the two count as different
    // apps.
    InstalledApp tally = sketchpad;
    tally.name = "Tally";
    tally.bundleURL = home.path("Applications/Tally.app");
    store->setInstalledApps({sketchpad, tally});
    store->setUninstallSection(UninstallSection::installedApps);
    EXPECT_TRUE(on(Tab::uninstaller).primary->isDisabled);
    // One of the two installed apps is selected, so a count of 1 shows that the selection is read
    // and not the list.
    store->setSelectedAppIDs({sketchpad.id()});
    auto uninstall = *on(Tab::uninstaller).primary;
    EXPECT_EQ(uninstall.selectedCount, 1);
    EXPECT_FALSE(uninstall.isDisabled);
    // The selection stays as it was, so the deletion flag alone disables the button; it is cleared
    // again for the sections below.
    store->setIsDeleting(true);
    EXPECT_TRUE(on(Tab::uninstaller).primary->isDisabled);
    store->setIsDeleting(false);

    UninstallItem leftover;
    leftover.path = home.path("Library/Caches/com.example.gone");
    leftover.sizeBytes = 5'000;
    store->setOrphanLeftovers({leftover});
    // The selected app from before stays in the store, so the count of 1 has to come from the
    // leftovers.
    store->setOrphanSelectedIDs({leftover.id()});
    store->setUninstallSection(UninstallSection::leftovers);
    const auto remove = *on(Tab::uninstaller).primary;
    EXPECT_EQ(remove.title, "Remove");
    EXPECT_EQ(remove.selectedCount, 1);
    // Leftovers show their size, unlike installed apps, whose button has a count alone.
    EXPECT_EQ(remove.suffixBytes, 5'000);

    // Selections of the two other sections are still stored and must not count here, which leaves
    // 0 and a disabled button.
    store->setUninstallSection(UninstallSection::commandLineTools);
    EXPECT_EQ(on(Tab::uninstaller).primary->selectedCount, 0);
    EXPECT_TRUE(on(Tab::uninstaller).primary->isDisabled);
}

TEST_F(PageHeaderActionsTest, TheShortcutPressesAnEnabledSecondaryButtonOnly) {
    queue(ScanStep::largeFiles, {});
    bar.setTab(Tab::overview);
    // The queue makes this button an enabled "Stop", so the shortcut reports a press and the queue
    // ends up empty.
    EXPECT_TRUE(bar.pressSecondaryShortcut());
    EXPECT_EQ(store->scanQueue(), ScanQueueState{});
    bar.setTab(Tab::browserCaches);
    // There is no bar on this page, so there is nothing to press and the result is false.
    EXPECT_FALSE(bar.pressSecondaryShortcut());
    bar.setTab(Tab::appCaches);
    // A button exists here, but the running scan disables it, so the shortcut must leave it alone.
    store->setScanPhase(KestroStore::ScanPhase::scanning);
    EXPECT_FALSE(bar.pressSecondaryShortcut());
}

}  // namespace
}  // namespace vantorel::window
