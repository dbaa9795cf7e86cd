/*
 * Drives the uninstaller's QML view and its review sheet through real windows and synthetic mouse
 * and key input, and checks both what is drawn and what the store ends up holding. A test fills a
 * store over a temporary home with made-up apps, suites and last-scan rows, shows the window, and
 * looks items up by object name. Clicks and keys go in through the window, and their effects are
 * read back from item properties and the store's selection, open group or plan. The order matters:
 * apps are installed before suites are set, because a regrouping follows each change of apps. The
 * store outlives the window that is bound to it. Some tests also save screenshots per appearance.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>
#include <functional>
#include <memory>

#include "Services/Store/StoreFixture.h"
#include "Views/Uninstaller/UninstallerViewModel.h"
#include "support/PresentationsWindow.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::Uninstaller {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// Making the path "." relative to the folder creates the folder itself along with missing parents,
// and does nothing if it already exists. The callers can therefore save images at once, even on a
// clean build tree.
QString uninstallerShotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The uninstaller tab in a window of the main window's size, over a store
// of a temporary home.
class UninstallerViewTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    // The window goes first because its QML holds a plain pointer to the store, and its bindings
    // must not outlive what they read. The screenshot test also calls this pair by hand to start
    // afresh between its samples.
    void TearDown() override {
        window_.reset();
        store.reset();
    }

    // Fills in just the name, path, bundle ID and size; a test sets the drive, Homebrew cask or
    // last-opened time on the result. With the default folder, "Tally" gets the path
    // Applications/Tally.app under the temporary home and the ID com.example.Tally. Nothing is
    // written to disk here.
    InstalledApp app(const std::string& name, int64_t bytes, const std::string& folder = "Applications") const {
        InstalledApp made;
        made.name = name;
        made.bundleURL = home.path(folder + "/" + name + ".app");
        made.bundleID = "com.example." + name;
        made.bundleSizeBytes = bytes;
        return made;
    }

    // Puts the store in the state of a finished scan: the apps, a removable size for each one, and
    // the completed flag. The removable size equals the bundle size, so the sizes the view speaks
    // can be foreseen, as 3'000'000 bytes reads "3 MB".
    void install(const std::vector<InstalledApp>& apps) {
        store->setInstalledApps(apps);
        KestroStore::BytesByID bytes;
        for (const auto& installed : apps) bytes[installed.id()] = installed.bundleSizeBytes;
        store->setRemovableBytesByAppID(bytes);
        store->setHasCompletedInstalledAppsScan(true);
    }

    // The store regroups suites a moment after its apps change, from code
    // signatures this home has none of; the test's suite comes once that
    // has landed, however long a loaded machine takes, never under it.
    void waitForTheStoresGrouping() {
        // A failed ASSERT in a helper leaves just the helper, so a test that times out here is
        // marked failed but still runs on. The 30'000 is an upper limit, and the wait ends as soon
        // as the grouping task is gone.
        ASSERT_TRUE(QmlHarness::processUntil([&] { return !store->unpublished().appSuiteGroupingTask; }, 30'000));
    }

    // Call this after install(), since a regrouping still under way would replace the suite given
    // here. The suite's ID is its folder's path under the home, which is what tests compare with
    // the store's open group. The list handed over holds this one suite, so a test that wants two
    // builds the list itself.
    void setSuite(const std::string& name, const std::vector<InstalledApp>& members,
                  std::optional<std::string> uninstallerID = std::nullopt) {
        waitForTheStoresGrouping();
        std::vector<std::string> ids;
        for (const auto& member : members) ids.push_back(member.id());
        store->setAppSuiteGroups(
            {AppSuiteGroup{home.path("Applications/" + name).string(), name, ids, std::move(uninstallerID)}});
    }

    // Opens the window over whatever the store holds at that moment; tests may change the store
    // before or after. The unique_ptr owns the store, and the explicit CppOwnership keeps the QML
    // engine's garbage collector from deleting it a second time.
    void show() {
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        // The store is a required property, so it has to come with the initial properties; without
        // it the window would not be created. The pointer is cast to QObject* because that is the
        // type the QML property declares.
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    color: AppColors.surfaceBase
    UninstallView {
        anchors.fill: parent
        store: window.store
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", 980}, {"height", 640}});
        ASSERT_TRUE(window_);
        // Mouse positions and window grabs mean something once the window is exposed, so nothing
        // goes on before that. The processing afterwards lets the first layout settle.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }

    // Null until show() has made a window, so the helpers below that go through it need show()
    // first.
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    // Reached through the view on screen, so it needs show() first and the view visible. The
    // pointer belongs to the QML side and is not to be kept across a TearDown().
    UninstallerViewModel* viewModel() {
        return shown(QStringLiteral("uninstallView"))->property("viewModel").value<UninstallerViewModel*>();
    }
    // Clicks the item's centre in scene coordinates: an item of 100 by 40 at (20, 30) is hit at
    // (70, 50). A null item, as a failed lookup gives, is recorded as a failure here instead of
    // being dereferenced. Events are processed before returning, so a caller can read the store
    // right away.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
        QmlHarness::process(50);
    }
    // Every shown item named `name`.
    std::vector<QQuickItem*> shownAll(const QString& name) {
        std::vector<QQuickItem*> found;
        // A std::function rather than auto, because the lambda has to call itself by name to go
        // down the tree.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // Stopping here skips the whole subtree. That matters for opacity, which a child does
            // not report from its parent: a child at opacity 1 inside a parent at 0 is not seen,
            // and must not be counted.
            if (!item->isVisible() || item->opacity() <= 0) return;
            // An item without width draws nothing of its own and is left out, but its children are
            // still walked.
            if (item->objectName() == name && item->width() > 0) found.push_back(item);
            for (auto* child : item->childItems()) walk(child);
        };
        walk(window()->contentItem());
        return found;
    }
    // Scene y grows downwards, so an item lies below another when its top is greater than the
    // other's bottom.
    double top(QQuickItem* item) { return item->mapToScene({0, 0}).y(); }
    double bottom(QQuickItem* item) { return item->mapToScene({0, item->height()}).y(); }
    // Writes the window as it is now to <name>.png in the screenshot folder, over an earlier image
    // of that name. A null grab ends the helper before anything is saved.
    void save(const QString& name) {
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QStringLiteral("%1/%2.png").arg(uninstallerShotFolder(), name)));
    }

    std::unique_ptr<KestroStore> store;

private:
    // Members are destroyed in reverse order, so the window goes before the harness that created
    // it, and the store, declared above, goes last.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

// Before any app is known the section shows the scan's status as every
// scanned tab does, waiting or scanning; the first apps fade in under it.
// A tile's tooltip names the app, its drive and, by recency, its activity.
TEST_F(UninstallerViewTest, TheScanStatusStandsForTheAppsUntilTheyComeAndATilesTooltipTellsItsActivity) {
    show();
    // Whatever the page's first visit started: no scan has finished yet.
    store->setIsScanningInstalledApps(false);
    store->setHasCompletedInstalledAppsScan(false);
    QmlHarness::processUntil([&] { return shown(QStringLiteral("uninstallAppsScanStatus")) != nullptr; }, 5'000);
    EXPECT_TRUE(shown(QStringLiteral("uninstallAppsScanStatus")));
    EXPECT_FALSE(shown(QStringLiteral("uninstallEmptyState")));
    store->setIsScanningInstalledApps(true);
    // The item is looked up on every poll and checked for null, since it may be absent or replaced
    // while the store's change makes its way to the view.
    QmlHarness::processUntil(
        [&] {
            auto* shownStatus = shown(QStringLiteral("uninstallAppsScanStatus"));
            return shownStatus && shownStatus->property("isScanning").toBool();
        },
        5'000);
    auto* status = shown(QStringLiteral("uninstallAppsScanStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->property("isScanning").toBool());

    auto recent = app("Tally", 2'000'000);
    // Three days ago counts as recent activity without depending on the hour the test runs. The
    // tooltip's exact wording does depend on time, which is why the checks below stop at its
    // start.
    recent.lastOpened = std::chrono::system_clock::now() - std::chrono::hours(24 * 3);
    // The drive's folder is made up under the temporary home, and the drive's name is set by hand,
    // since no real volume is mounted there.
    auto onDrive = app("Ledger", 1'000'000, "Volumes/Backup/Applications");
    onDrive.volumeName = "Backup";
    install({recent, onDrive});
    store->setIsScanningInstalledApps(false);
    // Tiles exist in the grid alone, so the mode is chosen here rather than left to whatever the
    // view starts with.
    viewModel()->setViewMode(QStringLiteral("grid"));
    QmlHarness::processUntil([&] { return !shown(QStringLiteral("uninstallAppsScanStatus")); }, 5'000);
    EXPECT_FALSE(shown(QStringLiteral("uninstallAppsScanStatus")));
    EXPECT_FALSE(shown(QStringLiteral("uninstallEmptyState")));

    viewModel()->selectSort(QStringLiteral("recentlyUsed"));
    QmlHarness::processUntil(
        [&] { return shown(QStringLiteral("appTile.Tally")) && shown(QStringLiteral("appTile.Ledger")); }, 5'000);
    auto* tally = shown(QStringLiteral("appTile.Tally"));
    auto* ledger = shown(QStringLiteral("appTile.Ledger"));
    ASSERT_TRUE(tally && ledger);
    const auto tallyHelp = tally->property("help").toString();
    EXPECT_TRUE(tallyHelp.startsWith(QStringLiteral("Tally, "))) << tallyHelp.toStdString();
    // "Tally, " is seven characters, so anything longer proves that some activity text follows the
    // name, whatever it says.
    EXPECT_GT(tallyHelp.size(), QStringLiteral("Tally, ").size());
    EXPECT_TRUE(ledger->property("help").toString().startsWith(QStringLiteral("Ledger, On Backup")))
        << ledger->property("help").toString().toStdString();

    // The right button opens the tile's menu, and the tile stays lit meanwhile.
    QTest::mouseClick(window(), Qt::RightButton, {}, tally->mapToScene({tally->width() / 2, 20}).toPoint());
    QmlHarness::processUntil([&] { return tally->property("isContextMenuActive").toBool(); }, 5'000);
    EXPECT_TRUE(tally->property("isContextMenuActive").toBool());
    EXPECT_TRUE(store->selectedAppIDs().empty()) << "the menu ticks nothing";
    // Escape is sent so that the menu is not left open over the window when the test ends.
    QTest::keyClick(window(), Qt::Key_Escape);
    QmlHarness::process(100);
}

// A suite's row tells its folder's path and opens its menu on the right
// button without opening or ticking anything.
TEST_F(UninstallerViewTest, ASuiteRowsTooltipIsItsFolderAndItsMenuOpensOnTheRightButton) {
    // Both apps lie in the folder whose path setSuite() uses as the suite's ID, so the row's
    // folder can be checked against that same path.
    const auto studio = app("Studio", 100, "Applications/Studio");
    const auto pro = app("Studio Pro", 200, "Applications/Studio");
    install({studio, pro, app("Tally", 300)});
    setSuite("Studio", {studio, pro});
    show();
    viewModel()->setViewMode(QStringLiteral("list"));
    QmlHarness::process(100);
    auto* row = shown(QStringLiteral("appRow.Studio"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("folderPath").toString(),
              QString::fromStdString(home.path("Applications/Studio").string()));
    QTest::mouseClick(window(), Qt::RightButton, {}, row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
    QmlHarness::process(100);
    // Three effects are told apart here: the menu is active, the row stays closed and nothing is
    // ticked. A right click handled like a left one would open the row and fail the next check.
    EXPECT_TRUE(row->property("isContextMenuActive").toBool());
    EXPECT_FALSE(row->property("isExpanded").toBool());
    EXPECT_TRUE(store->selectedAppIDs().empty());
    QTest::keyClick(window(), Qt::Key_Escape);
    QmlHarness::process(100);
}

// Eight live apps and one known just from the last scan make nine tiles. The last-scan one takes
// its place in the grid like the others, yet it is dimmed and a click on it must leave the
// selection empty.
TEST_F(UninstallerViewTest, NineAppsFillTwoRowsOfFourAndOneMoreAndAClickTicksOnlyLiveApps) {
    std::vector<InstalledApp> apps;
    for (const char* name : {"Alpha", "Bravo", "Cobalt", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"})
        apps.push_back(app(name, 1'000'000));
    install(apps);
    LastScanRows saved;
    // This app is handed over as a last-scan row and is not among the installed apps, which is
    // what makes it not live.
    saved.installedApps = {app("Saved", 5'000'000)};
    store->setLastScanRows(saved);
    show();
    // Tiles in a four-column grid: rows of 4, 4 and 1.
    std::map<int, int> perRow;
    for (const auto& name : {"Alpha", "Bravo", "Cobalt", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "Saved"}) {
        auto* tile = shown(QStringLiteral("appTile.") + QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        // Tiles of one line share a y, so counting by y gives the tiles per line. The map is
        // ordered by y, so the counts come out from top to bottom: 4, 4, 1.
        ++perRow[static_cast<int>(tile->mapToScene({0, 0}).y())];
    }
    std::vector<int> counts;
    for (const auto& [y, count] : perRow) counts.push_back(count);
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 1}));

    click(shown(QStringLiteral("appTile.Saved")));
    EXPECT_TRUE(store->selectedAppIDs().empty());
    EXPECT_NEAR(shown(QStringLiteral("appTile.Saved"))->opacity(), 0.55, 0.01);
    click(shown(QStringLiteral("appTile.Bravo")));
    // The app is rebuilt with a size of 0 just to get its ID, which works because the ID does not
    // depend on the size.
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{app("Bravo", 0).id()}));
    EXPECT_EQ(shown(QStringLiteral("appTile.Bravo"))->property("border").value<QObject*>()->property("width"), 2);
}

// A page shown again, as the window shows a page built ahead, shows its
// apps at once: their fade answers the scan's placeholder giving way, not the
// page coming into sight.
TEST_F(UninstallerViewTest, AViewShownAgainShowsItsAppsWithoutFadingThemInAgain) {
    install({app("Alpha", 1'000'000), app("Bravo", 2'000'000)});
    show();
    // Both pointers are taken while the page is shown, because the lookup finds shown items and
    // would miss them once the page is hidden.
    auto* view = shown(QStringLiteral("uninstallView"));
    auto* grid = shown(QStringLiteral("appGrid"));
    ASSERT_TRUE(view && grid);
    // The first fade-in has to be over before the spy below starts, or its last steps would be
    // counted as a second fade. The exact comparison holds because an animation ends by setting
    // its end value.
    ASSERT_TRUE(QmlHarness::processUntil([&] { return grid->opacity() == 1.0; }, 20'000));
    // Neither hiding the page nor showing it again moves the grid's opacity,
    // frame after frame.
    QSignalSpy fading(grid, &QQuickItem::opacityChanged);
    // Waiting for frames instead of a fixed time ties the check to what was really drawn. After
    // the page is shown again two frames pass, so an animation started by the first has a chance
    // to move the opacity by the second.
    QSignalSpy frames(window(), &QQuickWindow::frameSwapped);
    view->setVisible(false);
    ASSERT_TRUE(frames.wait(10'000));
    view->setVisible(true);
    ASSERT_TRUE(frames.wait(10'000));
    ASSERT_TRUE(frames.wait(10'000));
    EXPECT_EQ(fading.count(), 0) << "the grid fades out and in again";
    EXPECT_EQ(grid->opacity(), 1.0);
}

// A colour of the theme as the item's own QML sees it.
QColor themeColor(QQuickItem* item, const QString& name) {
    // Evaluating in the item's own context finds AppColors the way that item's bindings do, so
    // "borderSubtle" becomes AppColors.borderSubtle in the current theme. An unknown name
    // evaluates to undefined and comes back as an invalid colour, which equals no real one.
    QQmlExpression expression(qmlContext(item), item, QStringLiteral("AppColors.") + name);
    return expression.evaluate().value<QColor>();
}

// A suite restored from the last scan has no live member: it shows the
// last-scan clock instead of a box, and a click in the list still opens it
// and closes it as in the grid; its spoken name counts its apps, its hint
// and named action say what a click does, and its outline is strong while
// it is open.
TEST_F(UninstallerViewTest, ASuiteWithNoLiveMemberShowsItsClockAndOpensByAClick) {
    const auto studio = app("Studio", 100'000'000, "Applications/Studio");
    const auto pro = app("Studio Pro", 300'000'000, "Applications/Studio");
    // Tally alone is live. The suite's two apps come through the last-scan rows below, so the
    // group refers to IDs that no installed app has.
    install({app("Tally", 2'000'000)});
    LastScanRows saved;
    saved.installedApps = {studio, pro};
    store->setLastScanRows(saved);
    setSuite("Studio", {studio, pro});
    show();
    viewModel()->setViewMode(QStringLiteral("list"));
    QmlHarness::process(100);

    auto* row = shown(QStringLiteral("appRow.Studio"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(shown(QStringLiteral("appRow.Studio.lastScanMarker")));
    EXPECT_FALSE(shown(QStringLiteral("appRow.Studio.check")));
    EXPECT_EQ(row->property("accessibleName").toString(), "Studio, 2 apps");
    EXPECT_EQ(row->property("expandHint").toString(), "Expand group");
    EXPECT_EQ(row->property("border").value<QObject*>()->property("color").value<QColor>(),
              themeColor(row, QStringLiteral("borderSubtle")));

    click(row);
    // The member's row appears some time after the click, so it is polled for. The checks that
    // follow would otherwise race the opening.
    ASSERT_TRUE(
        QmlHarness::processUntil([&] { return shown(QStringLiteral("appMember.Studio Pro")) != nullptr; }, 10'000));
    EXPECT_TRUE(store->selectedAppIDs().empty());
    EXPECT_EQ(row->property("expandHint").toString(), "Collapse group");
    EXPECT_EQ(row->property("border").value<QObject*>()->property("color").value<QColor>(),
              themeColor(row, QStringLiteral("borderStrong")));
    EXPECT_TRUE(shown(QStringLiteral("appRow.Studio Pro.lastScanMarker")));

    click(row);
    EXPECT_TRUE(
        QmlHarness::processUntil([&] { return shown(QStringLiteral("appMember.Studio Pro")) == nullptr; }, 10'000));
}

// A live suite's box is named for what it ticks; a ticked app's row is lit;
// spoken names add Homebrew to a row and the drive to a tile; a dimmed tile
// shows its clock where its mark would be.
TEST_F(UninstallerViewTest, RowsAndTilesSayWhatTheyHoldAndATickedRowIsLit) {
    const auto studio = app("Studio", 100'000'000, "Applications/Studio");
    const auto pro = app("Studio Pro", 300'000'000, "Applications/Studio");
    auto brewed = app("Brewed", 2'000'000);
    // The presence of a cask is what makes the row say "Installed by Homebrew"; no Homebrew is
    // looked for on the machine.
    brewed.homebrewCask = HomebrewCask{"brewed", {}};
    auto remote = app("Remote", 3'000'000);
    remote.volumeName = "Backup";
    install({studio, pro, brewed, remote});
    LastScanRows saved;
    saved.installedApps = {app("Saved", 5'000'000)};
    store->setLastScanRows(saved);
    setSuite("Studio", {studio, pro});
    show();

    auto* savedTile = shown(QStringLiteral("appTile.Saved"));
    ASSERT_TRUE(savedTile);
    EXPECT_TRUE(shown(QStringLiteral("appTile.Saved.lastScanClock")));
    EXPECT_FALSE(shown(QStringLiteral("appTile.Brewed.lastScanClock")));
    // The drive is part of a tile's spoken name but not of a list row's, where the same app reads
    // "Remote, 3 MB" below. Sizes are decimal: 3'000'000 bytes is 3 MB.
    EXPECT_EQ(shown(QStringLiteral("appTile.Remote"))->property("accessibleName").toString(),
              QStringLiteral("Remote, 3 MB, On Backup"));

    viewModel()->setViewMode(QStringLiteral("list"));
    QmlHarness::process(100);
    auto* brewedRow = shown(QStringLiteral("appRow.Brewed"));
    ASSERT_TRUE(brewedRow);
    EXPECT_EQ(brewedRow->property("accessibleName").toString(), QStringLiteral("Brewed, 2 MB, Installed by Homebrew"));
    EXPECT_EQ(shown(QStringLiteral("appRow.Remote"))->property("accessibleName").toString(),
              QStringLiteral("Remote, 3 MB"));
    auto* box = shown(QStringLiteral("appRow.Studio.check"));
    ASSERT_TRUE(box);
    // Asks the accessibility interface, as a screen reader would, instead of reading a QML
    // property that might not reach it.
    auto* spoken = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Select every app in Studio"));

    // Taken before the click as the baseline: without it the later check could not tell a row that
    // became lit from one that was lit all along.
    EXPECT_EQ(brewedRow->property("color").value<QColor>(), themeColor(brewedRow, QStringLiteral("surfaceCard")));
    click(brewedRow);
    ASSERT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{brewed.id()}));
    // The pointer still rests on the row after the click, and the colour expected below is also
    // named for hovering. Moving it to the window's corner makes sure the tick, not the pointer,
    // keeps the row lit.
    QTest::mouseMove(window(), {2, 2});
    EXPECT_TRUE(QmlHarness::processUntil(
        [&] {
            return brewedRow->property("color").value<QColor>() ==
                   themeColor(brewedRow, QStringLiteral("surfaceCardHover"));
        },
        10'000));
}

// Suites in the grid: a tile opens its tray under its own line, one at a
// time, and a suite's indicator ticks its members without opening it.
TEST_F(UninstallerViewTest, AGridSuiteOpensItsTrayUnderItsLineOneAtATimeAndItsIndicatorTicksOnly) {
    AppearanceOverride still(QStringLiteral("light"), true);
    // The order here is not the order on screen: studio[1] is Studio Pro, while the tray sorts by
    // name and shows Studio, Studio Cut, Studio Draw, Studio Mix, Studio Pro.
    std::vector<InstalledApp> studio;
    for (const char* name : {"Studio", "Studio Pro", "Studio Draw", "Studio Mix", "Studio Cut"})
        studio.push_back(app(name, 100'000'000, "Applications/Studio"));
    const auto zeta = app("Zeta", 10'000'000, "Applications/Zeta");
    const auto zetaLab = app("Zeta Lab", 20'000'000, "Applications/Zeta");
    auto all = studio;
    for (const auto& single :
         {app("Alpha", 1'000), app("Bravo", 1'000), app("Cobalt", 1'000), app("Tally", 1'000), zeta, zetaLab})
        all.push_back(single);
    install(all);
    // The groups are set directly below because there are two of them, so the wait that setSuite()
    // would do has to be done here.
    waitForTheStoresGrouping();
    std::vector<std::string> studioIDs;
    for (const auto& member : studio) studioIDs.push_back(member.id());
    const auto zetaID = home.path("Applications/Zeta").string();
    store->setAppSuiteGroups(
        {AppSuiteGroup{home.path("Applications/Studio").string(), "Studio", studioIDs, std::nullopt},
         AppSuiteGroup{zetaID, "Zeta", {zeta.id(), zetaLab.id()}, std::nullopt}});
    show();
    // Alpha, Bravo, Cobalt, Studio on the first line; Tally and Zeta below.
    ASSERT_TRUE(shown(QStringLiteral("appGroupTile.Studio")));
    ASSERT_TRUE(shown(QStringLiteral("appTile.Tally")));
    EXPECT_FALSE(shown(QStringLiteral("appGridTray")));
    EXPECT_TRUE(shown(QStringLiteral("appGroupTile.Studio.fan")));

    // The tray lies right under its suite's line, above the next line.
    const auto trayUnder = [&](const char* group, const char* below) {
        const auto trays = shownAll(QStringLiteral("appGridTray"));
        auto* above = shown(QStringLiteral("appGroupTile.") + QString::fromLatin1(group));
        auto* next = below ? shown(QStringLiteral("appTile.") + QString::fromLatin1(below)) : nullptr;
        return trays.size() == 1 && above && top(trays.front()) > bottom(above) &&
               (!below || (next && bottom(trays.front()) < top(next)));
    };
    click(shown(QStringLiteral("appGroupTile.Zeta")));
    EXPECT_EQ(store->openGridAppGroupID(), zetaID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayUnder("Zeta", nullptr); }, 20000));
    EXPECT_EQ(shown(QStringLiteral("appGridTray.name"))->property("text").toString(), "Zeta");
    EXPECT_TRUE(store->selectedAppIDs().empty()) << "opening ticks nothing";

    // Opening Studio closes Zeta: one tray, between Studio's line and Tally's.
    click(shown(QStringLiteral("appGroupTile.Studio")));
    EXPECT_EQ(store->openGridAppGroupID(), home.path("Applications/Studio").string());
    // The old tray's member must be gone as well, since a single tray in the right place could
    // still hold Zeta's tiles for a moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return trayUnder("Studio", "Tally") && !shown(QStringLiteral("appTile.Zeta Lab")); }, 20000));
    EXPECT_EQ(shown(QStringLiteral("appGridTray.name"))->property("text").toString(), "Studio");
    EXPECT_EQ(shown(QStringLiteral("appGridTray.detail"))->property("text").toString(), "~/Applications · 5 apps");
    // Members by name: the fifth, Studio Pro, sits alone on the tray's
    // second line, in the first column, as wide as the tiles above it.
    auto* pro = shown(QStringLiteral("appTile.Studio Pro"));
    auto* cut = shown(QStringLiteral("appTile.Studio Cut"));
    ASSERT_TRUE(pro && cut);
    EXPECT_GT(top(pro), bottom(cut));
    EXPECT_LT(pro->mapToScene({0, 0}).x(), cut->mapToScene({0, 0}).x());
    EXPECT_NEAR(pro->width(), cut->width(), 1);

    // A member's tile ticks its app, like any app's.
    click(pro);
    // Compares the whole set, so it also shows that no other member was ticked along with Studio
    // Pro.
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{studio[1].id()}));
    EXPECT_EQ(shown(QStringLiteral("appGridTray.detail"))->property("text").toString(),
              "~/Applications · 5 apps · 1 selected");

    // Studio is mixed now; its indicator ticks every member and leaves the
    // tray as it is.
    store->setSelectedAppIDs({studio[0].id(), studio[1].id()});
    QmlHarness::process(100);
    click(shown(QStringLiteral("appGroupTile.Studio.indicator")));
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet(studioIDs.begin(), studioIDs.end())));
    EXPECT_EQ(store->openGridAppGroupID(), home.path("Applications/Studio").string());
    EXPECT_EQ(shown(QStringLiteral("appGroupTile.Studio"))->property("border").value<QObject*>()->property("width"), 2);

    // The tray's close button closes it.
    click(shown(QStringLiteral("appGridTray.close")));
    // The store forgets the open group at once, while the tray may take longer to leave the
    // screen; hence a direct check here and a polled one next.
    EXPECT_FALSE(store->openGridAppGroupID());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAll(QStringLiteral("appGridTray")).empty(); }, 20000));
}

// The grid by keyboard alone: Tab and the arrows move the focus from tile
// to tile in reading order, up and down keep the column, into and out of an
// open tray; Space or Return ticks an app and opens a suite.
TEST_F(UninstallerViewTest, TheKeyboardMovesAcrossTilesTicksAppsAndOpensASuite) {
    std::vector<InstalledApp> apps;
    // Delta is apps[3], which the last checks of this test rely on, so keep this order when adding
    // names.
    for (const char* name : {"Alpha", "Bravo", "Cobalt", "Delta", "Echo", "Foxtrot"}) apps.push_back(app(name, 1'000));
    const auto first = app("Studio A", 2'000, "Applications/Studio");
    const auto second = app("Studio B", 3'000, "Applications/Studio");
    apps.push_back(first);
    apps.push_back(second);
    install(apps);
    setSuite("Studio", {first, second});
    show();
    // Alpha Bravo Cobalt Delta, then Echo Foxtrot and the suite.
    const auto tile = [&](const char* name) { return shown(QStringLiteral("appTile.") + QString::fromLatin1(name)); };
    auto* studio = shown(QStringLiteral("appGroupTile.Studio"));
    ASSERT_TRUE(tile("Alpha") && tile("Echo") && studio);
    // Focus may arrive a little after the key, so it is polled for. A null item can never gain it
    // and fails once the time is up.
    const auto focused = [&](QQuickItem* item) {
        return QTest::qWaitFor([&] { return item && item->hasActiveFocus(); }, 10'000);
    };
    // The key goes to the window, which passes it to the item with focus, so each press acts on
    // wherever the previous one left the focus.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(window(), key);
        QmlHarness::process(50);
    };

    // Giving Tab as the reason makes this count as focus from the keyboard, which is when the
    // focus ring is expected.
    tile("Alpha")->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused(tile("Alpha")));
    EXPECT_TRUE(shown(QStringLiteral("appTile.Alpha.focusRing")));
    press(Qt::Key_Tab);
    EXPECT_TRUE(focused(tile("Bravo")));
    press(Qt::Key_Right);
    EXPECT_TRUE(focused(tile("Cobalt")));
    press(Qt::Key_Down);
    EXPECT_TRUE(focused(studio)) << "the third column of the next line";
    EXPECT_TRUE(store->selectedAppIDs().empty()) << "moving ticks nothing";

    // Return opens the suite; down enters its tray at the nearest column.
    press(Qt::Key_Return);
    EXPECT_EQ(store->openGridAppGroupID(), home.path("Applications/Studio").string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile("Studio B") != nullptr; }, 20'000));
    // The suite is in the third column but its tray holds two tiles, Studio A and Studio B, so the
    // nearest one is B in the second.
    press(Qt::Key_Down);
    EXPECT_TRUE(focused(tile("Studio B")));
    press(Qt::Key_Space);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{second.id()}));
    press(Qt::Key_Left);
    EXPECT_TRUE(focused(tile("Studio A")));
    // Studio A is in the tray's first column, and the line above the tray starts with Echo, so the
    // column is kept on the way out too.
    press(Qt::Key_Up);
    EXPECT_TRUE(focused(tile("Echo")));
    // Left from a line's first tile goes on to the end of the line above.
    press(Qt::Key_Left);
    EXPECT_TRUE(focused(tile("Delta")));
    press(Qt::Key_Return);
    // Ticking adds to the selection: Studio B, ticked in the tray, stays alongside Delta. Space
    // then takes Delta alone out again, which shows that both keys toggle the same state.
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{second.id(), apps[3].id()}));
    press(Qt::Key_Space);
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{second.id()}));
    EXPECT_EQ(store->openGridAppGroupID(), home.path("Applications/Studio").string()) << "the tray stays open";
}

// Goes through the switcher's own button rather than the view model, so it covers the way from the
// click to the mode. The row then opens on a plain click, and nothing gets ticked by it.
TEST_F(UninstallerViewTest, TheListSwitcherShowsRowsAndASuiteRowOpensOnAPress) {
    const auto studio = app("Studio", 100'000'000, "Applications/Studio");
    const auto pro = app("Studio Pro", 300'000'000, "Applications/Studio");
    install({studio, pro, app("Tally", 2'000'000)});
    setSuite("Studio", {studio, pro});
    show();
    click(shown(QStringLiteral("uninstallViewMode.list")));
    EXPECT_EQ(viewModel()->viewMode(), "list");
    ASSERT_TRUE(shown(QStringLiteral("appRow.Studio")));
    EXPECT_FALSE(shown(QStringLiteral("appMember.Studio Pro")));
    click(shown(QStringLiteral("appRow.Studio")));
    QmlHarness::process(300);
    EXPECT_TRUE(shown(QStringLiteral("appMember.Studio Pro")));
    EXPECT_TRUE(store->selectedAppIDs().empty());
}

TEST_F(UninstallerViewTest, ARefusedFolderShowsItsReasonUntilOKAndNoMatchOffersToAddOne) {
    install({app("Alpha", 1'000)});
    show();
    // No app's name contains this text, so the list is empty for want of a match, not for want of
    // apps. That empty state offers to add a folder and does not offer the self-uninstall button.
    viewModel()->setQuery(QStringLiteral("xyz"));
    QmlHarness::process(100);
    EXPECT_TRUE(shown(QStringLiteral("uninstallEmptyState.addFolder")));
    EXPECT_FALSE(shown(QStringLiteral("uninstallEmptyState.selfUninstall")));
    ASSERT_TRUE(shown(QStringLiteral("uninstallEmptyState.symbol")));
    EXPECT_EQ(shown(QStringLiteral("uninstallEmptyState.symbol"))->property("size").toDouble(), 38);

    // A file is no folder of apps.
    const auto file = home.tree().writeFile("Documents/notes.txt", "text");
    viewModel()->addFolder(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    // The refusal does not have to be there when addFolder() returns, so the message is polled for
    // before the alert is looked up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewModel()->folderMessage().isEmpty(); }, 5000));
    QmlHarness::process(200);
    ASSERT_TRUE(shown(QStringLiteral("uninstallFolderAlert.ok")));
    EXPECT_EQ(viewModel()->folderAlertTitle(), "Brisklet can’t add that folder");
    click(shown(QStringLiteral("uninstallFolderAlert.ok")));
    // Pressing OK clears the message in the view model, and that in turn takes the alert away; the
    // item itself is checked after some more processing.
    EXPECT_TRUE(viewModel()->folderMessage().isEmpty());
    QmlHarness::process(200);
    EXPECT_FALSE(shown(QStringLiteral("uninstallFolderAlert.ok")));
}

// Adds an appearance name as the parameter to the view fixture, so its helpers can be used from
// parameterised tests.
class UninstallerScreenshots : public UninstallerViewTest, public ::testing::WithParamInterface<const char*> {};

// Renders five states of the view in one appearance, each from a new store and window, and saves
// one image for each. With two appearances that makes ten images, such as
// uninstaller-grid-dark.png.
TEST_P(UninstallerScreenshots, RenderGridListSuiteNoMatchAndSelfSearch) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    // One set of data that shows many looks at once: a suite with its own uninstaller, a Homebrew
    // app, an app on another drive, plain apps and one from the last scan. Setting the suite comes
    // after install(), as setSuite() needs. The selection ticks a single app and one of the
    // suite's three, so a full and a partial tick both appear.
    const auto fill = [this] {
        const auto studio = app("Studio", 420'000'000, "Applications/Studio");
        const auto pro = app("Studio Pro", 1'300'000'000, "Applications/Studio");
        const auto remover = app("Studio Uninstaller", 3'000'000, "Applications/Studio");
        auto sketchpad = app("Sketchpad", 120'000'000);
        sketchpad.homebrewCask = HomebrewCask{"sketchpad", "/home/linuxbrew/.linuxbrew"};
        auto backup = app("Archive", 64'000'000);
        backup.volumeName = "Backup";
        install({studio, pro, remover, sketchpad, backup, app("Tally", 8'000'000), app("Notes", 2'400'000)});
        LastScanRows saved;
        saved.installedApps = {app("Old Game", 3'100'000'000)};
        store->setLastScanRows(saved);
        setSuite("Studio", {studio, pro, remover}, remover.id());
        store->setSelectedAppIDs({sketchpad.id(), studio.id()});
    };
    // The name serves as the start of the file name, as the trace in a failure and as the key for
    // the extra checks. The adjustment runs after show(), because it needs the view model of the
    // shown view.
    struct Sample {
        const char* name;
        std::function<void(UninstallerViewModel&)> adjust;
    };
    const Sample samples[] = {
        {"uninstaller-grid", [](UninstallerViewModel& model) { model.setViewMode(QStringLiteral("grid")); }},
        {"uninstaller-list",
         [this](UninstallerViewModel& model) {
             model.setViewMode(QStringLiteral("list"));
             // Opens the suite through the store by its ID, the folder's path, so the picture does
             // not depend on a click landing.
             store->setExpandedListAppGroupIDs({home.path("Applications/Studio").string()});
         }},
        {"uninstaller-open-tray",
         [this](UninstallerViewModel& model) {
             model.setViewMode(QStringLiteral("grid"));
             store->setOpenGridAppGroupID(home.path("Applications/Studio").string());
         }},
        {"uninstaller-no-match", [](UninstallerViewModel& model) { model.setQuery(QStringLiteral("xyz")); }},
        {"uninstaller-self-search", [](UninstallerViewModel& model) { model.setQuery(QStringLiteral("brisk")); }},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // Called by hand so that a query, selection or open tray of one sample cannot show up in
        // the next. The first call drops the store that the framework's SetUp() made, and the
        // framework's own TearDown() clears up after the last sample, so the calls stay in pairs.
        // The temporary home is shared by the samples.
        TearDown();
        SetUp();
        fill();
        show();
        sample.adjust(*viewModel());
        QmlHarness::process(400);
        save(QStringLiteral("%1-%2").arg(QString::fromLatin1(sample.name), mode));
        // The string_view compares the characters; two plain const char* would be compared by
        // address.
        if (std::string_view(sample.name) == "uninstaller-list") {
            auto* open = shown(QStringLiteral("suiteUninstallerNote.open"));
            ASSERT_TRUE(open) << "the expanded suite offers its own uninstaller";
            EXPECT_EQ(open->property("text").toString(), "Open Studio Uninstaller");
        }
        if (std::string_view(sample.name) == "uninstaller-open-tray") {
            ASSERT_TRUE(shown(QStringLiteral("appGridTray")));
            auto* open = shown(QStringLiteral("suiteUninstallerNote.open"));
            ASSERT_TRUE(open) << "the open tray offers the suite's own uninstaller";
            EXPECT_EQ(open->property("text").toString(), "Open Studio Uninstaller");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, UninstallerScreenshots, ::testing::Values("light", "dark"));

// The review sheet in the window's presentations, over a plan in the store.
class UninstallReviewSheetTest : public vantorel::testing::StoreTest,
                                 public ::testing::WithParamInterface<const char*> {
protected:
    // Makes the window from the shared presentations helper instead of inline QML, so the sheet
    // appears as the app presents it once a plan is in the store. A failed ASSERT here keeps the
    // test body from running with a null window.
    void SetUp() override {
        store = makeStore();
        window = fixtures::createPresentationsWindow(harness, store.get());
        ASSERT_TRUE(window);
        quickWindow = qobject_cast<QQuickWindow*>(window.get());
        quickWindow->requestActivate();
        QmlHarness::process(50);
    }
    void TearDown() override {
        window.reset();
        store.reset();
    }

    // Builds a plan of three items: the bundle of 40 MB and its support folder of 2 MB, both
    // selected, and a shared folder of 2 MB that is kept for Tally. The sheet should therefore
    // speak of 2 items and 42 MB; counting the kept one would give 3 and 44 MB.
    UninstallAppPlan planned(const std::string& name, bool cask) {
        InstalledApp made;
        made.name = name;
        made.bundleURL = home.path("Applications/" + name + ".app");
        if (cask) made.homebrewCask = HomebrewCask{name, "/home/linuxbrew/.linuxbrew"};
        UninstallItem bundle;
        bundle.path = made.bundleURL;
        bundle.category = UninstallCategory::bundle;
        bundle.sizeBytes = 40'000'000;
        bundle.isSelected = true;
        bundle.safetyInfo.headline = name;
        // A copy of the bundle item, so it starts out selected; just the path, category, size and
        // headline are replaced.
        UninstallItem support = bundle;
        support.path = home.path("Library/Application Support/com.example." + name);
        support.category = UninstallCategory::applicationSupport;
        support.sizeBytes = 2'000'000;
        support.safetyInfo.headline = name + " Application Support";
        UninstallItem kept = support;
        kept.path = home.path("Library/Application Support/com.example.shared");
        // The copy brought the selection along, so it has to be taken back for an item that is not
        // to be removed.
        kept.isSelected = false;
        kept.keptForApp = "Tally";
        kept.safetyInfo.headline = "Shared Support";
        return UninstallAppPlan::make(made, {bundle, support, kept});
    }
    void present(std::vector<UninstallAppPlan> apps) {
        UninstallPlan plan;
        // The ID joins the apps' IDs with a bar after each, so different sets of apps give
        // different plans. This has to happen before the vector is moved from on the next line.
        for (const auto& one : apps) plan.id += one.id() + "|";
        plan.apps = std::move(apps);
        store->setUninstallPlan(plan);
        QmlHarness::process(300);
    }
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(quickWindow->contentItem(), name); }
    // Gives an empty string when the item is not shown, so a missing label fails as a text
    // mismatch instead of dereferencing null.
    QString textOf(const QString& name) {
        auto* item = shown(name);
        return item ? item->property("text").toString() : QString();
    }

    std::unique_ptr<KestroStore> store;
    QmlHarness harness;
    std::unique_ptr<QObject> window;
    // Borrowed from `window`, which owns the object, so it is valid from SetUp() until TearDown()
    // resets that.
    QQuickWindow* quickWindow = nullptr;
};

TEST_P(UninstallReviewSheetTest, BothFootersShowTheirChoicesAndEscapeCancels) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    present({planned("Sketchpad", false)});
    ASSERT_TRUE(shown(QStringLiteral("uninstallReview")));
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.title")), "Uninstall Sketchpad?");
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.confirm")), "Move 2 to Trash");
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.sizeLine")), "Moving 42 MB to Trash");
    // The name carries the app's index and the item's index within it: 0.2 is the third item of
    // the first app, the kept folder.
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.item.0.2.kept")), "Kept, still used by Tally");
    EXPECT_FALSE(shown(QStringLiteral("uninstallReview.item.0.2.check"))->isEnabled());
    const QImage plain = quickWindow->grabWindow();
    EXPECT_TRUE(plain.save(QStringLiteral("%1/uninstall-review-plain-%2.png")
                               .arg(uninstallerShotFolder(), QString::fromLatin1(GetParam()))));
    // A planted ID that belongs to no app. It must still be there after Escape, which shows that
    // cancelling drops the plan but leaves the selection alone.
    store->setSelectedAppIDs({"kept"});
    QTest::keyClick(quickWindow, Qt::Key_Escape);
    QmlHarness::process(100);
    EXPECT_FALSE(store->uninstallPlan());
    EXPECT_EQ(store->selectedAppIDs(), (KestroStore::IDSet{"kept"}));

    // One Homebrew app among the two is enough to change the footer: two ways to remove take the
    // place of the single confirm button.
    present({planned("Sketchpad", true), planned("Tally", false)});
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.title")), "Uninstall 2 apps?");
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.moveAllToTrash")), "Move All to Trash");
    EXPECT_EQ(textOf(QStringLiteral("uninstallReview.removeWithHomebrew")), "Remove with Homebrew");
    EXPECT_FALSE(shown(QStringLiteral("uninstallReview.confirm")));
    const QImage homebrew = quickWindow->grabWindow();
    EXPECT_TRUE(homebrew.save(QStringLiteral("%1/uninstall-review-homebrew-%2.png")
                                  .arg(uninstallerShotFolder(), QString::fromLatin1(GetParam()))));
    QTest::keyClick(quickWindow, Qt::Key_Escape);
    QmlHarness::process(100);
    EXPECT_FALSE(store->uninstallPlan());
}

// A program the package manager owns: its long ownership line wraps inside
// the sheet and its size stays in view, at the window's default height and
// at its smallest.
TEST_P(UninstallReviewSheetTest, APackagedAppsOwnershipLineWrapsAndItsSizeStaysInsideTheSheet) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    auto plan = planned("Jqtool Command Line JSON Processor", false);
    LinuxInstall install;
    install.kind = LinuxInstall::Kind::systemPackage;
    install.package = "jq-command-line-json-processor-utilities";
    // Set after the plan was made, so its items stay as planned() built them and the size still
    // reads 42 MB.
    plan.app.linuxInstall = install;
    const auto name = QString::fromStdString(plan.app.name);
    for (const int height : {700, 600}) {
        SCOPED_TRACE(height);
        quickWindow->resize(980, height);
        // The braces copy the plan, so the same one can be shown again at the second height.
        present({plan});
        QQuickItem* sheet = shown(QStringLiteral("uninstallReview"));
        ASSERT_TRUE(sheet);
        // The sheet and its texts have different parents, so each rectangle is mapped to the scene
        // before edges are compared.
        const QRectF bounds = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
        auto* ownership = shown(QStringLiteral("uninstallReview.app.%1.ownership").arg(name));
        auto* size = shown(QStringLiteral("uninstallReview.app.%1.size").arg(name));
        auto* title = shown(QStringLiteral("uninstallReview.app.%1.name").arg(name));
        ASSERT_TRUE(ownership && size && title);
        EXPECT_TRUE(ownership->property("text").toString().contains(QLatin1String("jq-command-line")));
        EXPECT_GT(ownership->property("lineCount").toInt(), 1) << "the line wraps";
        // Wrapping onto several lines is not enough, since a line limit could still cut the end
        // off; this rules that out.
        EXPECT_FALSE(ownership->property("truncated").toBool());
        EXPECT_EQ(size->property("text").toString(), "42 MB");
        for (QQuickItem* text : {ownership, size, title}) {
            const QRectF at = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            EXPECT_GE(at.left(), bounds.left()) << text->objectName().toStdString();
            // The 12 keeps the text clear of the sheet's right edge and not merely inside it: with
            // that edge at 700, a text may reach to 688.
            EXPECT_LE(at.right(), bounds.right() - 12) << text->objectName().toStdString();
            // A text can paint beyond its own item, so the item's rectangle alone would not show
            // an overflow. The half pixel allows for fractional text widths.
            EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5) << text->objectName().toStdString();
        }
        EXPECT_LT(ownership->mapToScene({0, 0}).x(), size->mapToScene({0, 0}).x()) << "the note stays left of the size";
        const QImage shot = quickWindow->grabWindow();
        EXPECT_TRUE(shot.save(QStringLiteral("%1/uninstall-review-packaged-%2-%3.png")
                                  .arg(uninstallerShotFolder())
                                  .arg(height)
                                  .arg(QString::fromLatin1(GetParam()))));
        QTest::keyClick(quickWindow, Qt::Key_Escape);
        QmlHarness::process(100);
        // The sheet must be gone before the next height, or the second round could measure the one
        // left over from the first.
        ASSERT_FALSE(store->uninstallPlan());
    }
}

// Runs both review sheet tests once in each appearance, and the appearance ends the image's name,
// as in uninstall-review-packaged-600-dark.png.
INSTANTIATE_TEST_SUITE_P(Appearances, UninstallReviewSheetTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::Uninstaller
