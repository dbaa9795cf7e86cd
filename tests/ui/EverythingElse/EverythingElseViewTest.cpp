/*
 * Runs the page and its overview row in a QML window and checks what can be seen and reached
 * there: phases, tiles, panel, menu, focus, accessibility, repainted areas and screenshots. The
 * tests put the store into a phase before they call show or showRow, unless the empty state is the
 * one wanted, then act by mouse, key or a call on the map. Panels, menus and the glass arrive over
 * several frames, so results are waited for before they are judged. What a test installs on the
 * engine or on FinderReveal must be taken out again before the test ends.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QEasingCurve>
#include <QImage>
#include <QQmlIncubationController>
#include <QScreen>
#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <set>

#include "EverythingElseFixture.h"
#include "Theme/Appearance.h"
#include "Theme/MotionCurves.h"
#include "Theme/Palette.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElseMap.h"
#include "Views/Window/SurfaceReserve.h"
#include "Views/Kit/Motion.h"
#include "ui/KitFixtures.h"

namespace vantorel::everythingElse {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// Stands in for the desktop behind FinderReveal: a reveal is noted in revealed, in the order of
// the calls, and opens no file manager. Clipboard writes are dropped, so the clipboard of the
// machine running the tests stays as it was.
struct ViewRecordingDesktop : FinderReveal::Desktop {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url); }
    void setClipboardText(const std::string&) override {}
};

// Looks the page's parts up by object name on each call instead of keeping pointers, because the
// page can be torn down and set up again within one test. The fill methods write to the store
// alone and can therefore run before anything is shown.
class EverythingElseViewTest : public EverythingElseViewFixture {
protected:
    // Works only once the page is shown, since the view found by name is used without a check.
    EverythingElsePageModel* pageModel() {
        return findItem(QStringLiteral("everythingElseView"))->property("pageModel").value<EverythingElsePageModel*>();
    }
    // The cast gives null when no map is found, so callers use the result only after show.
    EverythingElseMap* map() {
        return qobject_cast<EverythingElseMap*>(findItem(QStringLiteral("everythingElse.mapDrawing")));
    }
    // The id is a folder's full path or a name such as smaller.documents. A null result says that
    // the map has no tile of its own for that id, which the roll-up test relies on.
    QQuickItem* tile(const std::string& id) {
        return findItem(QStringLiteral("everythingElse.tile.") + QString::fromStdString(id));
    }
    // Clicks the point in the window where the item's centre lies, so whatever is on top there
    // gets the click. The tests of the glass depend on this. A null item fails the assertion, but
    // that leaves only this method: the calling test goes on.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // Lets the handlers and bindings that the click set off run before the caller looks at the
        // result.
        QmlHarness::process(100);
    }
    // Stops midway: the measurement already gives the map tiles such as Taxes, while the flag
    // keeps the glass over them with one of two groups done.
    void fillMeasuring() {
        store->setEverythingElseMeasurement(measurement(false));
        store->setIsMeasuringEverythingElse(true);
    }
    // The page's own step is only pending here, behind another step that is active. This is enough
    // for the glass to show and for the button to read "Stop".
    void fillWaiting() {
        ScanQueueState queue;
        queue.active = ScanStep::cachesAndDevTools;
        queue.pending = {ScanStep::everythingElse};
        store->setScanQueue(queue);
    }
    void fillReady() { store->setEverythingElseMeasurement(measurement()); }
    // The glass fades in: whether it is wholly in within a few seconds.
    bool glassIsIn() {
        // The glass is looked up anew on each try, as it may not be there when the wait begins.
        // Being shown is tested first, so the opacity of a glass that isn't shown is never read.
        // When the time runs out the result is false.
        return QTest::qWaitFor(
            [&] {
                auto* glass = findItem("everythingElse.glass");
                return isShown(glass) && glass->opacity() >= 1.0;
            },
            5000);
    }
    // The second argument adds a group that appears as the tile locked.mailAndMessages, whose
    // panel the screenshots open.
    void fillLocked() { store->setEverythingElseMeasurement(measurement(true, true)); }
};

TEST_F(EverythingElseViewTest, BeforeMeasuringThePageShowsDashesAndTheStartPromptWhichQueuesTheMeasurement) {
    show();
    EXPECT_EQ(textOf("everythingElse.figure.yourFiles.value"), "—");
    EXPECT_FALSE(isShown(findItem("everythingElse.footnote")));
    EXPECT_FALSE(isShown(findItem("everythingElse.glass")));
    ASSERT_TRUE(isShown(findItem("everythingElse.startPrompt")));
    // With nothing measured the map is not empty: it still has a single row.
    EXPECT_EQ(map()->tiles()->rowCount(), 1);
    click(findItem("everythingElse.measure"));
    // Whether the step is waiting or already running is left open; the click has only to take the
    // page out of notMeasured.
    EXPECT_NE(store->everythingElsePhase(), EverythingElsePhase::notMeasured);
    QmlHarness::process(100);
    // One button serves both ways, stopping a run that is under way and starting another later,
    // and its text tells which. A test that presses it must know the phase.
    EXPECT_EQ(textOf("everythingElse.measureAgain"), "Stop");
    EXPECT_TRUE(glassIsIn());
    EXPECT_FALSE(isShown(findItem("everythingElse.startPrompt")));
}

TEST_F(EverythingElseViewTest, WhileMeasuringTheGlassCoversTheMapAndTakesThePointer) {
    fillMeasuring();
    show();
    // Taxes already has a tile under the glass, so a click that got through would set openedID to
    // this path.
    const auto taxes = home.path("Documents/Taxes").string();
    ASSERT_TRUE(tile(taxes));
    // At once, while it may still be fading in.
    click(tile(taxes));
    EXPECT_EQ(map()->openedID(), "") << "the glass takes the click";
    EXPECT_TRUE(glassIsIn());
    EXPECT_EQ(textOf("everythingElse.statusLine"), "1 of 2 groups");
    EXPECT_EQ(textOf("everythingElse.glassTitle"), "Measuring App Data");
    // The same click again with the glass wholly in, since the first one may have landed during
    // the fade.
    click(tile(taxes));
    EXPECT_EQ(map()->openedID(), "") << "the glass takes the click";
}

TEST_F(EverythingElseViewTest, TheStartPromptTakesAClickWhileTheGlassIsStillFadingOut) {
    fillWaiting();
    show();
    ASSERT_TRUE(glassIsIn());
    click(findItem("everythingElse.measureAgain"));  // "Stop"
    ASSERT_EQ(store->everythingElsePhase(), EverythingElsePhase::notMeasured);
    ASSERT_TRUE(isShown(findItem("everythingElse.startPrompt")));
    // Makes sure the case under test is really there: with the glass already gone, the click below
    // would say nothing about a glass that is fading out.
    ASSERT_TRUE(isShown(findItem("everythingElse.glass"))) << "the glass is still on its way out";
    click(findItem("everythingElse.measure"));
    EXPECT_NE(store->everythingElsePhase(), EverythingElsePhase::notMeasured);
}

TEST_F(EverythingElseViewTest, AReadyMapOpensATilesPanelAndItsRevealButton) {
    auto desktop = std::make_shared<ViewRecordingDesktop>();
    // The desktop is shared by the whole process. The null set at the end takes the recorder out
    // again, so reveals in later tests don't land in it.
    FinderReveal::setDesktop(desktop);
    fillReady();
    show();
    EXPECT_FALSE(isShown(findItem("everythingElse.glass"))) << "appearing ready shows no glass";
    EXPECT_EQ(textOf("everythingElse.figure.yourFiles.value"), "100.5 GB");
    EXPECT_TRUE(isShown(findItem("everythingElse.footnote")));
    const auto taxes = home.path("Documents/Taxes").string();
    ASSERT_TRUE(tile(taxes));
    EXPECT_EQ(tile(taxes)->property("text").toString(), "Taxes, 60 GB, Documents");
    // The biggest tile of its group is drawn in its bucket's own colour.
    const QImage drawn = window()->grabWindow();
    // Eight units in from the bottom right corner, a spot where the tile has to show its plain
    // fill without label or border.
    const QPointF corner = tile(taxes)->mapToScene(QPointF(tile(taxes)->width() - 8, tile(taxes)->height() - 8));
    const auto scheme = theme::Appearance::shared().isDark() ? theme::ColorScheme::dark : theme::ColorScheme::light;
    const QColor bucketColor = theme::resolve(*theme::chartColor("yourFiles"), scheme);
    // Items are placed in logical units while the grabbed image has device pixels: at a ratio of 2
    // the point (100, 50) is read at (200, 100).
    const QColor pixel = drawn.pixelColor((corner * drawn.devicePixelRatio()).toPoint());
    // Each channel may be off by up to 3, which leaves room for rounding in the drawing but not
    // for another colour.
    EXPECT_NEAR(pixel.red(), bucketColor.red(), 3);
    EXPECT_NEAR(pixel.green(), bucketColor.green(), 3);
    EXPECT_NEAR(pixel.blue(), bucketColor.blue(), 3);
    click(tile(taxes));
    EXPECT_EQ(map()->openedID().toStdString(), taxes);
    // The map knows the open tile as soon as it is clicked, while the panel needs some frames to
    // appear, so the two are checked in different ways.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail")); }, 2000));
    EXPECT_EQ(textOf("everythingElse.detail.title"), "Taxes");
    click(findItem("everythingElse.detail.showInFinder"));
    ASSERT_EQ(desktop->revealed.size(), 1u);
    EXPECT_EQ(desktop->revealed.front(), home.path("Documents/Taxes"));
    QTest::keyClick(window(), Qt::Key_Escape);
    QmlHarness::process(100);
    EXPECT_EQ(map()->openedID(), "");
    FinderReveal::setDesktop(nullptr);
}

// The panel sits over the map's coloured tiles and the page's figures: its
// surface is drawn as its own colour, with nothing showing through.
TEST_F(EverythingElseViewTest, ThePanelIsOpaqueOverTheTilesBehindIt) {
    // Both appearances run through the same window, so each pass must leave it as it found it,
    // with no panel open.
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        AppearanceOverride appearance(QString::fromLatin1(mode), true);
        fillReady();
        show();
        const auto taxes = home.path("Documents/Taxes").string();
        ASSERT_TRUE(tile(taxes));
        click(tile(taxes));
        auto* panel = findItem("everythingElse.detail");
        // The panel is looked up on each try and the last result is kept, so the pointer used
        // below belongs to the item that was found shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(panel = findItem("everythingElse.detail")); }, 2000));
        // Shown doesn't mean settled: the panel grows in from its tile, and sampling too early
        // would read pixels beside it or tiles that its surface has yet to cover.
        QmlHarness::process(400);
        const QImage drawn = window()->grabWindow();
        const auto scheme = theme::Appearance::shared().isDark() ? theme::ColorScheme::dark : theme::ColorScheme::light;
        const QColor surface = theme::resolve(*theme::paletteColor("surfaceRaised"), scheme);
        // Down the panel's left margin, clear of its text and border.
        int checked = 0;
        // Takes a sample every 7 units and leaves out 20 at the top and bottom. A panel 200 high
        // gives 23 samples, from y = 20 to y = 174.
        for (double y = 20; y < panel->height() - 20; y += 7) {
            const QPointF point = panel->mapToScene(QPointF(7, y));
            const QColor pixel = drawn.pixelColor((point * drawn.devicePixelRatio()).toPoint());
            EXPECT_NEAR(pixel.red(), surface.red(), 3) << y;
            EXPECT_NEAR(pixel.green(), surface.green(), 3) << y;
            EXPECT_NEAR(pixel.blue(), surface.blue(), 3) << y;
            ++checked;
        }
        // A panel too low for the loop would pass with nothing compared, so at least four samples
        // are required.
        EXPECT_GT(checked, 3);
        QmlHarness::saveScreenshot(*window(), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                                   QStringLiteral("everything-else-panel-opaque-%1").arg(QString::fromLatin1(mode)));
        // Closes the panel for the next pass, which clicks the same tile and must not find it open
        // already.
        QTest::keyClick(window(), Qt::Key_Escape);
        QmlHarness::process(100);
    }
}

// A folder above the floor that the map has no room for is folded into the
// roll-up's tile: that tile's panel lists it beside the small folders.
TEST_F(EverythingElseViewTest, ARollUpsPanelListsTheFoldersTheMapFoldedIntoIt) {
    auto value = measurement();
    // Only the folders of Documents are replaced; the other roots stay as the fixture made them,
    // so the map keeps its usual neighbours.
    for (auto& measured : value.measuredRoots)
        if (measured.root.group == EverythingElseGroup::documents)
            measured =
                EverythingElseMeasuredRoot(measured.root,
                                           {{home.path("Documents/Taxes").string(), 60 * everythingElseGB},
                                            {home.path("Documents/Holiday Photos").string(), 40 * everythingElseGB},
                                            {home.path("Documents/Old Scans").string(), 3 * everythingElseGB / 2},
                                            {home.path("Documents/Drafts").string(), everythingElseGB / 2}},
                                           0);
    store->setEverythingElseMeasurement(value);
    show();
    ASSERT_TRUE(tile("smaller.documents"));
    // The test means something only if this folder was folded. A larger window could give it a
    // tile of its own, and the panel would then list one folder less.
    ASSERT_FALSE(tile(home.path("Documents/Old Scans").string())) << "too small for a tile of its own here";
    // Opened by id through the map, so a roll-up tile of any size will do and no click has to hit
    // it.
    map()->openTile(QStringLiteral("smaller.documents"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail")); }, 20'000));
    EXPECT_EQ(textOf("everythingElse.detail.title"), "2 smaller folders");
    // The bigger folder comes first, whether it was folded in by the map or was below the floor
    // from the start.
    EXPECT_EQ(textOf("everythingElse.detail.smaller.0.name"), "Old Scans");
    EXPECT_EQ(textOf("everythingElse.detail.smaller.1.name"), "Drafts");
    // 1.5 GB of Old Scans and 0.5 GB of Drafts make up the 2 GB of the roll-up.
    EXPECT_EQ(textOf("everythingElse.detail.size"), QString::fromStdString(formatStorageBytes(2 * everythingElseGB)));
}

// Thousands of folders are broken down on a worker: the map appears once
// the breakdown lands, with its tiles in place rather than grown out of an
// empty remainder. The panel's rows are kept from one tile to the next and
// show only what the open tile lists.
TEST_F(EverythingElseViewTest, AMapBrokenDownOnAWorkerAppearsWithItsTilesInPlace) {
    const auto documents = root("Documents", EverythingElseGroup::documents);
    const auto big = home.path("Documents/Big").string();
    std::vector<OverviewSizedItem> folders{{big, 10 * everythingElseGB}};
    // Each folder is one byte bigger than the one before, which fixes their order by size: the
    // last one made, f15999, is the biggest. At about 1 MB each none of them comes near the 10 GB
    // of Big.
    for (int i = 0; i < 6'000; ++i)
        folders.emplace_back(home.path("Documents/f" + std::to_string(10'000 + i)).string(), 1'000'000 + i);
    EverythingElseMeasurement large(ScanAccess::full);
    // The measurement is built from events, with the root planned before its result arrives. No
    // run is there to end it, so isComplete is set by hand.
    large.apply(EverythingElseMeasureEvents::Planned{{documents}});
    large.apply(EverythingElseMeasureEvents::Measured{EverythingElseMeasuredRoot(documents, folders, 0)});
    large.isComplete = true;
    store->setEverythingElseMeasurement(large);
    show();
    // The tile of Big can exist only after the breakdown has landed, which makes it the sign to
    // wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile(big) != nullptr; }, 30'000));
    EXPECT_EQ(map()->layoutCount(), 1) << "one layout, the breakdown's: none for an empty map before it";
    EXPECT_FALSE(isShown(findItem("everythingElse.preparing")));
    EXPECT_FALSE(isShown(findItem("everythingElse.glass")));
    EXPECT_EQ(
        textOf("everythingElse.figure.yourFiles.value"),
        QString::fromStdString(formatStorageBytes(pageModel()->breakdown()->bytes(EverythingElseBucket::yourFiles))));

    map()->openTile(QStringLiteral("smaller.documents"));
    // Row 5 is the last the panel lists, so once it is shown the rows before it can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail.smaller.5")); }, 20'000));
    EXPECT_EQ(textOf("everythingElse.detail.smaller.0.name"), "f15999");
    // Six rows, 0 to 5, are listed out of 6,000 small folders, which leaves 6,000 - 6 = 5,994 for
    // this line.
    EXPECT_EQ(textOf("everythingElse.detail.more"),
              QString::fromStdString(formatLocalized("and %lld more", {static_cast<long long>(5'994)})));
    // The roll-up is closed before the next tile opens, so what the panel shows afterwards belongs
    // to Big alone.
    map()->setTileOpen(QStringLiteral("smaller.documents"), false);
    map()->openTile(QString::fromStdString(big));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf("everythingElse.detail.title") == "Big"; }, 20'000));
    // Asks whether the row is shown, not whether it exists: rows kept from the roll-up may still
    // be there, hidden.
    EXPECT_FALSE(isShown(findItem("everythingElse.detail.smaller.0"))) << "a folder lists no smaller folders";
    EXPECT_FALSE(isShown(findItem("everythingElse.detail.more")));
}

// Incubates only when told to, as a window's idle time would.
struct HeldIncubation : QQmlIncubationController {};

// A row let go while the card that readies its page is still being made
// leaves that card to finish and be let go on its own, with no script
// error from the row that is gone.
TEST_F(EverythingElseViewTest, ARowLetGoWhileItReadiesThePageLeavesNoScriptErrors) {
    HeldIncubation idle;
    // Must be in place before the row is shown, so that the card's making is queued here and
    // stands still until incubateFor is called.
    engine().setIncubationController(&idle);
    fillReady();
    showRow();
    QmlHarness::process(50);
    // Without a card waiting, the teardown below would interrupt nothing and the test would pass
    // for the wrong reason.
    ASSERT_GT(idle.incubatingObjectCount(), 0) << "the card waits for idle time";
    // Static because qInstallMessageHandler takes a plain function pointer, and only a lambda
    // without captures turns into one. It outlives the test, so a repeated run has to clear it
    // first.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });
    // Called by hand to let the row go while its card is half made. The incubation that follows
    // then completes a card whose row no longer exists.
    TearDown();
    idle.incubateFor(20'000);
    QmlHarness::process(50);
    // The former handler goes back before the checks, so messages from here on take their usual
    // way.
    qInstallMessageHandler(previous);
    EXPECT_EQ(idle.incubatingObjectCount(), 0);
    // Only messages that name EverythingElsePrimer count; a warning from elsewhere in the engine
    // doesn't fail the test.
    EXPECT_TRUE(messages.filter(QStringLiteral("EverythingElsePrimer")).isEmpty())
        << messages.join(QLatin1Char('\n')).toStdString();
    // The controller lives on this function's stack while the engine is still in use, so the
    // engine has to drop it before the function returns. SetUp then builds the fixture again for
    // the TearDown that the framework calls at the end.
    engine().setIncubationController(nullptr);
    SetUp();
}

// The map's first frame holds the map alone: what only a pointer or a key
// shows waits for idle time once the tiles are drawn, and is made at once
// when it is asked for first.
TEST_F(EverythingElseViewTest, ThePanelMenuAndHoverLabelWaitForIdleTimeUnlessAskedForFirst) {
    HeldIncubation idle;
    engine().setIncubationController(&idle);
    fillReady();
    show(700, 900);
    // The three parts are queued only after the tiles are drawn, so counting them before this
    // point could find fewer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map()->isDrawn(); }, 2000));
    QmlHarness::process(50);
    EXPECT_EQ(idle.incubatingObjectCount(), 3) << "the hover label, the panel and the menu wait";
    // These look for null and not for hidden: nothing of the three may have been made yet.
    EXPECT_FALSE(findItem("everythingElse.hoverLabel"));
    EXPECT_FALSE(window()->findChild<QObject*>(QStringLiteral("everythingElse.popover")));
    EXPECT_FALSE(window()->findChild<QObject*>(QStringLiteral("everythingElse.menu")));

    const auto centreOf = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    const auto taxes = home.path("Documents/Taxes").string();
    ASSERT_TRUE(tile(taxes));
    // Nothing in this test calls incubateFor, so a menu or panel that turns up from here on was
    // made because it was asked for.
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, centreOf(tile(taxes)));
    auto* menu = window()->findChild<QObject*>(QStringLiteral("everythingElse.menu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 20'000));
    EXPECT_EQ(menu->property("tileID").toString().toStdString(), taxes);
    QTest::keyClick(window(), Qt::Key_Escape);
    // The menu must be gone before the next click, which has to reach the tile and not the menu
    // above it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 20'000));

    click(tile(taxes));
    EXPECT_EQ(map()->openedID().toStdString(), taxes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail")); }, 2000));
    EXPECT_EQ(textOf("everythingElse.detail.title"), "Taxes");
    QTest::keyClick(window(), Qt::Key_Escape);
    QmlHarness::process(100);
    ASSERT_EQ(map()->openedID(), "");

    // Three waited at first; the menu and the panel were each made on request and left the queue,
    // so 3 - 2 = 1. Making a second copy in the background would leave more.
    EXPECT_EQ(idle.incubatingObjectCount(), 1) << "the hover label still waits; nothing was made twice";
    // Drops the pointer to the controller before it goes out of scope, as the engine is used
    // beyond this test.
    engine().setIncubationController(nullptr);
}

// One pointer area serves every tile: a right click opens the menu of the
// folder under it, never of System Data, and a left click its panel.
TEST_F(EverythingElseViewTest, TheMapsPointerOpensTheMenuAndPanelOfTheTileUnderIt) {
    fillReady();
    show();
    const auto centreOf = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    ASSERT_TRUE(tile("system.systemData"));
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, centreOf(tile("system.systemData")));
    // A check that something stays closed has to give it time to open first.
    QmlHarness::process(100);
    // The menu may still be waiting to be made.
    auto* menu = window()->findChild<QObject*>(QStringLiteral("everythingElse.menu"));
    EXPECT_FALSE(menu && menu->property("opened").toBool()) << "System Data has no menu";
    const auto taxes = home.path("Documents/Taxes").string();
    ASSERT_TRUE(tile(taxes));
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, centreOf(tile(taxes)));
    // Looked up again, as the first search may have come back null before any menu was made.
    menu = window()->findChild<QObject*>(QStringLiteral("everythingElse.menu"));
    ASSERT_TRUE(menu) << "asked for, the menu is made at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 20'000));
    EXPECT_EQ(menu->property("tileID").toString().toStdString(), taxes);
    EXPECT_EQ(map()->openedID(), "") << "a right click opens no panel";
    QTest::keyClick(window(), Qt::Key_Escape);
    // Waits for the menu to close so that the left click below lands on the map.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 20'000));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(tile("system.systemData")));
    QmlHarness::process(100);
    // System Data has no menu but does have a panel, so the two must not be decided by one
    // condition.
    EXPECT_EQ(map()->openedID(), "system.systemData");
}

TEST_F(EverythingElseViewTest, TheKeyboardWalksTheTilesOpensOneAndGetsItBackWhenThePanelCloses) {
    fillReady();
    show();
    const QString taxes = QString::fromStdString(home.path("Documents/Taxes").string());
    ASSERT_TRUE(tile(taxes.toStdString()));
    // The focus reason says that the tile was reached by Tab, as it would be by someone using the
    // keyboard.
    tile(taxes.toStdString())->forceActiveFocus(Qt::TabFocusReason);
    QmlHarness::process(50);
    auto* ring = findItem("everythingElse.focusRing");
    ASSERT_TRUE(isShown(ring)) << "the focused tile is ringed";
    EXPECT_EQ(ring->position(), tile(taxes.toStdString())->position());
    // An arrow key moves to the tile the map names for it.
    const auto& rows = map()->tiles()->rows();
    int target = -1;
    Qt::Key arrow = Qt::Key_unknown;
    // Where Taxes has neighbours depends on the layout, so the test asks for each arrow key in
    // turn and takes the first that leads somewhere. A negative result means no tile lies that
    // way.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
        target = map()->focusTarget(taxes, key);
        if (target >= 0) {
            arrow = key;
            break;
        }
    }
    ASSERT_GE(target, 0) << "Taxes has a neighbour";
    QTest::keyClick(window(), arrow);
    QmlHarness::process(50);
    const QString next = rows[size_t(target)].id;
    ASSERT_TRUE(window()->activeFocusItem());
    // The key press has to end on the very tile that focusTarget named, which ties the keyboard
    // handling in the page to the map's answer.
    EXPECT_EQ(window()->activeFocusItem()->objectName(), "everythingElse.tile." + next);
    EXPECT_EQ(ring->position(), window()->activeFocusItem()->position());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail")); }, 2000));
    EXPECT_EQ(map()->openedID(), next);
    QTest::keyClick(window(), Qt::Key_Escape);
    // The focus goes back to the tile only as the panel closes, so this waits longer than the
    // steps that move between tiles.
    QmlHarness::process(300);
    EXPECT_EQ(map()->openedID(), "");
    ASSERT_TRUE(window()->activeFocusItem());
    EXPECT_EQ(window()->activeFocusItem()->objectName(), "everythingElse.tile." + next)
        << "the panel hands the focus back to its tile";
    // Shift+F10 opens the focused folder's menu, for that folder.
    QTest::keyClick(window(), Qt::Key_F10, Qt::ShiftModifier);
    // By this point focus is on the tile reached by the arrow key, so a menu for Taxes would mean
    // the shortcut used an old tile.
    auto* menu = window()->findChild<QObject*>(QStringLiteral("everythingElse.menu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 20'000));
    EXPECT_EQ(menu->property("tileID").toString(), next);
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 20'000));
    // Puts the focus on a tile again, so the Home key starts from the map whatever the closing
    // menu did with the focus.
    tile(next.toStdString())->forceActiveFocus(Qt::TabFocusReason);
    QmlHarness::process(50);
    // Home goes to the first tile that opens.
    QTest::keyClick(window(), Qt::Key_Home);
    QmlHarness::process(50);
    // The first row of this layout opens a panel, so it is the one Home must reach. In a layout
    // whose first row opens nothing, the expected tile would be a later one.
    EXPECT_EQ(window()->activeFocusItem()->objectName(), "everythingElse.tile." + rows.front().id);
}

// Each tile's undrawn item reads as a button named by its row, with the
// same hint for all, and only the tiles that open a panel are in the tree.
TEST_F(EverythingElseViewTest, TheTilesReadAsButtonsNamedByTheirRows) {
    fillReady();
    show();
    const auto& rows = map()->tiles()->rows();
    // With no rows the loop below would pass without looking at anything.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        auto* item = tile(row.id.toStdString());
        ASSERT_TRUE(item);
        EXPECT_EQ(fixtures::attached(item, "Accessible.role").toInt(), int(QAccessible::Button));
        EXPECT_EQ(fixtures::attached(item, "Accessible.name").toString(), row.accessibleName());
        EXPECT_EQ(fixtures::attached(item, "Accessible.description").toString(),
                  QString::fromStdString(localized("Shows what this is and what you can do about it")));
        // One flag decides two things: a tile that opens no panel is left out of the accessibility
        // tree here and out of the Tab order below. If they drifted apart, the keyboard could stop
        // on a tile that a screen reader doesn't know.
        EXPECT_EQ(fixtures::attached(item, "Accessible.ignored").toBool(), !row.opensPanel);
        EXPECT_EQ(item->property("text").toString(), row.accessibleName());
        EXPECT_EQ(item->activeFocusOnTab(), row.opensPanel);
    }
}

// The row readies the page in idle time out of the window's items: nothing
// of the card it makes is ever found among them, so a search by name finds
// only the page's own, and the card is let go once done.
TEST_F(EverythingElseViewTest, TheRowReadiesThePageOutOfTheWindowsItems) {
    fillReady();
    showRow();
    auto* primer = window()->findChild<QObject*>(QStringLiteral("overview.everythingElseRow.primer"));
    ASSERT_TRUE(primer);
    // Collected over every pass of the wait, because the card could come and go before isDone
    // turns true and a single look at the end would miss it.
    bool cardInWindow = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each name is searched both among the items and in the tree of QObject children,
            // since in Qt Quick an object can be part of one and not the other.
            for (const char* name : {"everythingElse.mapCard", "everythingElse.mapDrawing", "everythingElse.glass"})
                cardInWindow = cardInWindow || findItem(QString::fromLatin1(name)) ||
                               window()->findChild<QObject*>(QString::fromLatin1(name));
            return primer->property("isDone").toBool();
        },
        20'000));
    EXPECT_FALSE(cardInWindow);
    EXPECT_FALSE(primer->property("incubator").value<QObject*>()) << "the card is let go";
    EXPECT_TRUE(isShown(findItem("overview.everythingElseRow")));
}

TEST_F(EverythingElseViewTest, ThePanelOfTheLowestTileStandsAboveItInsideTheWindow) {
    fillReady();
    show(1100, 800);
    // The tile reaching lowest, and the one starting highest.
    const auto& rows = map()->tiles()->rows();
    // Both tiles are chosen by their bottom edge, y + height, as that decides how much room is
    // left for a panel below: the greatest has the least room, the smallest the most.
    const auto lowest = std::ranges::max_element(rows, {}, [](const TileRow& row) { return row.y + row.height; });
    const auto highest = std::ranges::min_element(rows, {}, [](const TileRow& row) { return row.y + row.height; });
    struct Check {
        QString id;
        bool above;
    };
    // The two cases take opposite sides, so a panel that stood above every tile, or below every
    // tile, would fail one of them.
    for (const auto& [id, above] : {Check{lowest->id, true}, Check{highest->id, false}}) {
        SCOPED_TRACE(id.toStdString());
        map()->openTile(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(findItem("everythingElse.detail")); }, 2000));
        auto* panel = findItem("everythingElse.detail");
        auto* opened = tile(id.toStdString());
        ASSERT_TRUE(opened);
        // Mapping the whole rectangle takes in the item's scale and the places of its parents, so
        // panel and tile can be compared in one system of coordinates.
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // The panel grows in from its tile: it is judged once it stands
        // beside the tile, or where it stands at the limit.
        const bool flipped = above;
        // The gap between panel and tile is 6. For a tile from 700 to 760, a panel above it must
        // end at 694, and one below a tile ending at 200 must start at 206. The result of the wait
        // isn't tested, because the checks that follow report the actual positions when it runs
        // out.
        QmlHarness::processUntil([&] {
            const QRectF placed = sceneRect(panel);
            const QRectF anchor = sceneRect(opened);
            return std::abs(flipped ? placed.bottom() - (anchor.top() - 6) : placed.top() - (anchor.bottom() + 6)) <=
                   0.5;
        });
        const QRectF placed = sceneRect(panel);
        const QRectF anchor = sceneRect(opened);
        // The panel keeps 8 away from every window edge, with half a unit for rounding: in a
        // window 800 high its bottom may reach 792.
        EXPECT_GE(placed.top(), 8 - 0.5);
        EXPECT_LE(placed.bottom(), window()->height() - 8 + 0.5);
        EXPECT_GE(placed.left(), 8 - 0.5);
        EXPECT_LE(placed.right(), window()->width() - 8 + 0.5);
        if (above)
            EXPECT_NEAR(placed.bottom(), anchor.top() - 6, 0.5) << "flipped above the tile";
        else
            EXPECT_NEAR(placed.top(), anchor.bottom() + 6, 0.5) << "hanging below the tile";
        QTest::keyClick(window(), Qt::Key_Escape);
        // The next tile is opened only after this panel has closed, so the second pass can't
        // measure the first one's panel.
        ASSERT_TRUE(QmlHarness::processUntil([&] { return map()->openedID().isEmpty(); }));
    }
}

TEST_F(EverythingElseViewTest, TheCapsuleTextWidthEasesOnItsOwnSpring) {
    fillMeasuring();
    show();
    auto* texts = findItem("everythingElse.capsuleTexts");
    ASSERT_TRUE(texts);
    auto* spring = texts->findChild<QObject*>(QStringLiteral("everythingElse.capsuleWidthSpring"));
    ASSERT_TRUE(spring);
    // Both outlive a garbage collection, and the width's Behavior plays it.
    engine().collectGarbage();
    QmlHarness::process(50);
    ASSERT_EQ(texts->findChild<QObject*>(QStringLiteral("everythingElse.capsuleWidthSpring")), spring);
    auto* behavior = texts->findChild<QObject*>(QStringLiteral("everythingElse.capsuleWidthBehavior"));
    ASSERT_TRUE(behavior);
    // Existing isn't enough: the width eases on this spring only if the Behavior holds it as its
    // animation.
    EXPECT_EQ(behavior->property("animation").value<QObject*>(), spring);
    const theme::Spring capsule{0.38, 0.92};
    // Compares function pointers, so springEasingFunction has to return the same function for
    // equal springs; a copy with the same curve would not pass.
    EXPECT_EQ(spring->property("easing").value<QEasingCurve>().customType(), theme::springEasingFunction(capsule));
    // The same pair of numbers gives the curve and its duration. Changing it in one place alone
    // would stop the curve early or leave it standing still at its end.
    EXPECT_EQ(spring->property("duration").toInt(), kit::Motion().springDuration(0.38, 0.92));
}

TEST_F(EverythingElseViewTest, AProgressReportNeverLaysTheMapOutAgain) {
    fillMeasuring();
    show();
    // The count so far is the reference, as the first show has already laid the map out.
    const int layouts = map()->layoutCount();
    // Works on a copy, adds the event to it and hands the copy to the store as a new measurement.
    // The page thus sees a replaced value, and has to tell by its contents that no tile has
    // changed.
    auto running = *store->everythingElseMeasurement();
    running.apply(EverythingElseMeasureEvents::Progress{running.plannedRoots.back(), 0.5});
    store->setEverythingElseMeasurement(running);
    QmlHarness::process(100);
    EXPECT_EQ(map()->layoutCount(), layouts);
}

// The window's surface as the frames so far have built it up, each
// repainting only what it found dirty (the offscreen platform keeps it).
QImage everythingElseSurface(QQuickWindow* window) {
    // Reads what already stands on the surface, while the window's own grabWindow draws a fresh
    // whole frame. Comparing the two brings out areas that were left stale. The RGB32 format drops
    // alpha, so images compare by colour alone.
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounds of the pixels that differ between two images of one size.
QRect everythingElseChangedBounds(const QImage& before, const QImage& after) {
    QRect bounds;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A border moving with the pointer repaints the tiles only where it leaves
// and where it lands, while a dimmed bucket redraws every tile with the
// border over them; at every step the surface built up frame by frame is
// the one a whole frame draws.
TEST_F(EverythingElseViewTest, TheHoverBorderRepaintsOnlyTheTilesItLeavesAndTakes) {
    fillReady();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map()->isDrawn(); }, 2000));
    QmlHarness::process(200);
    QQuickItem* area = findItem("everythingElse.map");
    QQuickItem* taxes = tile(home.path("Documents/Taxes").string());
    QQuickItem* photos = tile(home.path("Documents/Holiday Photos").string());
    ASSERT_TRUE(area && taxes && photos);
    const auto inScene = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    };
    // In the map's coordinates, as the painted regions are. The rectangle is widened to whole
    // pixels and then by one more on each side: edges at 10.5 and 30.5 become 10 and 31, then 9
    // and 32.
    const auto inMap = [](QQuickItem* item) {
        return QRectF(item->x(), item->y(), item->width(), item->height()).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    const QRect areaRect = inScene(area);
    const QRect wholeMap = QRect(QPoint(), areaRect.size());
    // Forty pixels below the map's bottom edge, so no tile is under the pointer there.
    const QPoint offTheMap = areaRect.bottomLeft() + QPoint(4, 40);
    const auto movePointer = [&](QPoint to) {
        // Sent straight to the window, the event is handled before sendEvent returns, and the real
        // cursor stays where it is.
        QMouseEvent move(QEvent::MouseMove, to, window()->mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &move);
    };
    // The pointer comes into the window away from the map first.
    movePointer(offTheMap);
    QmlHarness::process(100);
    // The reference for every step: the map with no border and no bucket dimmed, cut to the map's
    // area.
    const QImage untouched = everythingElseSurface(window()).copy(areaRect);
    ASSERT_FALSE(untouched.isNull());
    struct Step {
        const char* name;
        std::function<void()> act;
        QRegion mayRepaint;   // the map's coordinates
        QRect changesWithin;  // against the untouched map, the scene's coordinates
    };
    // The steps run in this order on one window. The pointer stays on the photos tile while the
    // bucket is dimmed and let go, which is why the fourth step still expects a difference there,
    // and only the last one returns to the untouched picture.
    const Step steps[] = {
        {"onto a tile", [&] { movePointer(inScene(taxes).center()); }, inMap(taxes), inScene(taxes)},
        {"onto another", [&] { movePointer(inScene(photos).center()); }, QRegion(inMap(taxes)) + inMap(photos),
         inScene(photos)},
        {"a bucket dimmed", [&] { pageModel()->enterBucket("leftAlone"); }, wholeMap, areaRect},
        {"the bucket let go", [&] { pageModel()->leaveBucket("leftAlone"); }, wholeMap, inScene(photos)},
        {"off the map", [&] { movePointer(offTheMap); }, inMap(photos), QRect()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int paints = map()->paintCount();
        step.act();
        QmlHarness::process(150);
        // Taking a border away means painting the tiles beneath it again, so even leaving the map
        // must cause a paint.
        EXPECT_GT(map()->paintCount(), paints) << "what was under the border is drawn again";
        // Takes the allowed region away from what was painted; anything left over was repainted
        // without need.
        EXPECT_TRUE((map()->lastPainted() - step.mayRepaint).isEmpty())
            << "repainted " << map()->lastPainted().boundingRect().width() << " x "
            << map()->lastPainted().boundingRect().height();
        const QImage built = everythingElseSurface(window()).copy(areaRect);
        // The images were cut at the map's corner, so the bounds are shifted back into the scene
        // before they are compared.
        const QRect changed = everythingElseChangedBounds(untouched, built).translated(areaRect.topLeft());
        // Qt counts an empty rectangle as contained in none, so it is let through here. The check
        // after it decides whether no change was what this step expected.
        EXPECT_TRUE(step.changesWithin.contains(changed) || changed.isEmpty())
            << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << " x " << changed.height();
        EXPECT_EQ(changed.isEmpty(), step.changesWithin.isEmpty());
        // Small repaints are only right if nothing is left behind: a piece of the old border
        // outside the painted region would show up as a difference here.
        EXPECT_EQ(built, window()->grabWindow().convertToFormat(QImage::Format_RGB32).copy(areaRect))
            << "the surface matches a whole frame";
    }
}

// The window asks the heap for the reserve of its next surface once per size
// it draws: the map's hover frames ask for nothing, a taller window asks
// once, and a size drawn while a reserve is being made is asked for as soon
// as that one is done.
TEST_F(EverythingElseViewTest, TheWindowsSurfaceReserveIsAskedForOncePerSizeItDraws) {
    fillReady();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map()->isDrawn(); }, 2000));
    window::SurfaceReserve reserve;
    std::vector<std::size_t> asked;
    std::function<void()> finish;
    // Takes the place of the real allocation: it notes the size and keeps the callback, so a
    // reserve counts as being made until the test calls finished.
    reserve.setMaker([&](std::size_t bytes, std::function<void()> done) {
        asked.push_back(bytes);
        finish = std::move(done);
    });
    reserve.setWindow(window());
    // Twice the surface, four bytes a pixel.
    const auto twiceTheSurface = [&] {
        // The size is in device pixels. A window of 1000 by 800 at a ratio of 1 gives 2 * 4 * 1000
        // * 800 = 6,400,000 bytes, and four times that at a ratio of 2.
        const QSize pixels = window()->size() * window()->effectiveDevicePixelRatio();
        return std::size_t(2 * 4) * std::size_t(pixels.width()) * std::size_t(pixels.height());
    };
    QSignalSpy frames(window(), &QQuickWindow::frameSwapped);
    // The change, its frame, and what the frame queued.
    const auto drawn = [&](const std::function<void()>& change) {
        // Counted before the change, so a frame that is swapped while the change itself runs isn't
        // missed.
        const auto before = frames.count();
        change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > before; }, 5000));
        // A request that was posted during the frame would otherwise still be in the queue when
        // the test counts the requests.
        QCoreApplication::sendPostedEvents();
    };
    const auto finished = [&] {
        ASSERT_TRUE(finish);
        // The callback is moved out before it is called, because the call can start the next
        // reserve and store a new callback in finish. Clearing finish afterwards would lose that
        // one.
        std::exchange(finish, {})();
    };

    // Asks for a frame without changing the size, which must be enough for the first request.
    drawn([&] { window()->contentItem()->update(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], twiceTheSurface());
    EXPECT_FALSE(reserve.isReady()) << "being made";
    finished();
    EXPECT_TRUE(reserve.isReady());

    QQuickItem* taxes = tile(home.path("Documents/Taxes").string());
    QQuickItem* photos = tile(home.path("Documents/Holiday Photos").string());
    ASSERT_TRUE(taxes && photos);
    // Each move goes to another tile than the one before, so each changes the border and brings a
    // frame. A move within one tile could leave the wait for a frame to run out.
    for (QQuickItem* over : {taxes, photos, taxes}) {
        const QPoint at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2)).toPoint();
        drawn([&] {
            QMouseEvent move(QEvent::MouseMove, at, window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(window(), &move);
        });
    }
    EXPECT_EQ(asked.size(), 1u) << "hover frames keep the size";
    EXPECT_TRUE(reserve.isReady());

    drawn([&] { window()->resize(window()->width(), window()->height() + 200); });
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], twiceTheSurface());
    EXPECT_FALSE(reserve.isReady());
    // Another size is drawn while the second reserve is still unfinished: from a height of 800 the
    // window has gone to 1000 and now to 1100. The request for it is held back.
    drawn([&] { window()->resize(window()->width(), window()->height() + 100); });
    EXPECT_EQ(asked.size(), 2u) << "one reserve at a time";
    finished();
    // Finishing the second reserve starts the third inside the same call, with no further frame
    // drawn.
    ASSERT_EQ(asked.size(), 3u) << "the size drawn meanwhile, at once";
    EXPECT_EQ(asked[2], twiceTheSurface());
    finished();
    EXPECT_TRUE(reserve.isReady());
}

TEST_F(EverythingElseViewTest, HighlightingABucketDimsTheOtherCards) {
    fillReady();
    show();
    pageModel()->enterBucket("yourFiles");
    // The opacity is compared exactly below, so its animation has to have ended.
    QmlHarness::process(300);
    EXPECT_DOUBLE_EQ(findItem("everythingElse.figure.leftAlone")->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(findItem("everythingElse.figure.yourFiles")->opacity(), 1.0);
}

// Saving an image doesn't create folders, so the path is made first, with its parents. A folder
// that already exists is left as it is.
QString everythingElseScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Adds the name of the appearance as a parameter, so each test of this class runs once for every
// value in the suite at the end.
class EverythingElseScreenshots : public EverythingElseViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EverythingElseScreenshots, RenderThePageInEachPhaseWithItsPanelsAndTheRow) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    const auto save = [&](const char* name) {
        // Gives panels, glass and colours time to come to rest, so a picture doesn't catch them
        // halfway.
        QmlHarness::process(500);
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path =
            QStringLiteral("%1/everythingelse-%2-%3.png").arg(everythingElseScreenshotFolder(), name, mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    };
    // For each sample, fill runs before the page is shown and act after it, since act needs the
    // tiles that showing creates.
    struct Sample {
        const char* name;
        std::function<void()> fill;
        std::function<void()> act;
    };
    // Returns the action instead of running it. The name is captured by value because the action
    // is called long after this call has returned.
    const auto openTile = [this](std::string relative) {
        return [this, relative] {
            // Tiles with these prefixes have no folder behind them and go by the name alone. Any
            // other name is taken under the fixture's home, and only when the action runs, after
            // SetUp has prepared the home for that sample.
            const bool isPlace =
                relative.starts_with("smaller.") || relative.starts_with("locked.") || relative.starts_with("system.");
            map()->openTile(QString::fromStdString(isPlace ? relative : home.path(relative).string()));
        };
    };
    const auto nothing = [] {};
    const auto waiting = [this] { fillWaiting(); };
    const auto measuring = [this] { fillMeasuring(); };
    const auto ready = [this] { fillReady(); };
    const Sample samples[] = {
        {"not-measured", nothing, nothing},
        {"waiting", waiting, nothing},
        {"measuring", measuring, nothing},
        {"ready", ready, nothing},
        {"highlighted", ready, [this] { pageModel()->enterBucket("yourFiles"); }},
        {"hover-label", ready,
         [this] {
             // hoverAt takes the map's own coordinates, so the tile's x and y go in unmapped. If
             // the map has no such tile, the picture is taken without the label.
             if (auto* rollUp = tile("smaller.documents"))
                 map()->hoverAt(rollUp->x() + rollUp->width() / 2, rollUp->y() + rollUp->height() / 2);
         }},
        {"folder-panel", ready, openTile("Documents/Taxes")},
        {"rollup-panel", ready, openTile("smaller.documents")},
        {"locked-panel", [this] { fillLocked(); }, openTile("locked.mailAndMessages")},
        {"focus-ring", ready,
         [this] {
             if (auto* folder = tile(home.path("Documents/Taxes").string()))
                 folder->forceActiveFocus(Qt::TabFocusReason);
         }},
        {"lowest-tile-panel", ready,
         [this] {
             const auto& rows = map()->tiles()->rows();
             const auto lowest =
                 std::ranges::max_element(rows, {}, [](const TileRow& row) { return row.y + row.height; });
             if (lowest != rows.end()) map()->openTile(lowest->id);
         }},
        {"menu", ready,
         [this] {
             if (auto* folder = tile(home.path("Documents/Taxes").string()))
                 QMetaObject::invokeMethod(folder, "showMenu", Q_ARG(double, 20.0), Q_ARG(double, 20.0));
         }},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The framework has already set the fixture up once. Taking it down and setting it up for
        // each sample keeps the store and the open tile of one picture out of the next.
        TearDown();
        SetUp();
        sample.fill();
        show();
        sample.act();
        save(sample.name);
    }
    // The row in each phase.
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"row-not-measured", nothing},
        {"row-waiting", waiting},
        {"row-measuring", measuring},
        {"row-ready", ready},
    };
    for (const auto& [name, fill] : rows) {
        SCOPED_TRACE(name);
        // The row's pictures start from a new fixture as well, so row-not-measured doesn't inherit
        // the last sample's measurement.
        TearDown();
        SetUp();
        fill();
        showRow();
        save(name);
    }
}

// The page in the window's detail column at the window's default and
// smallest size: each figure card's name wraps inside its card, and the four
// cards stand the same height inside the page.
TEST_P(EverythingElseScreenshots, TheFigureCardsKeepTheirNamesInsideAtTheWindowsSizes) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    // This leaves 739 for the page, the width in which the four cards have to fit side by side.
    constexpr int detailWidth = 980 - 240 - 1;  // the window less its sidebar and divider
    for (const int height : {700, 600}) {
        SCOPED_TRACE(height);
        TearDown();
        SetUp();
        fillReady();
        show(detailWidth, height);
        constexpr const char* buckets[] = {"managedInApps", "yourFiles", "leftAlone", "managedByMacOS"};
        // The row is laid out once every card has taken the tallest's height.
        QmlHarness::processUntil([&] {
            std::set<qreal> heights;
            for (const char* bucket : buckets)
                if (auto* card = findItem(QStringLiteral("everythingElse.figure.") + QLatin1String(bucket)))
                    heights.insert(card->height());
            return heights.size() == 1;
        });
        // Empty for the first card, then the height of the card before. Comparing each card with
        // its neighbour is enough to show that all four are equal.
        std::optional<qreal> cardHeight;
        for (const char* bucket : buckets) {
            const QString name = QStringLiteral("everythingElse.figure.") + QLatin1String(bucket);
            QQuickItem* card = findItem(name);
            QQuickItem* title = findItem(name + QStringLiteral(".name"));
            ASSERT_TRUE(card && title) << bucket;
            const QRectF cardAt = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            const QRectF titleAt = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
            // The page starts at the window's left edge, so its width is also the furthest point a
            // card may reach.
            EXPECT_LE(cardAt.right(), detailWidth) << bucket;
            EXPECT_TRUE(cardAt.contains(titleAt)) << bucket;
            // The title's item can lie inside the card while its text runs out of it, as with a
            // single word too long to wrap. The content width is what the text really takes up.
            EXPECT_LE(title->property("contentWidth").toReal(), title->width() + 0.5) << bucket;
            if (cardHeight) EXPECT_DOUBLE_EQ(card->height(), *cardHeight) << bucket;
            cardHeight = card->height();
        }
        EXPECT_EQ(textOf("everythingElse.figure.managedByMacOS.name"), "Managed by the system");
        const QImage image = window()->grabWindow();
        // The height is part of the file name, so the pictures of the two sizes don't overwrite
        // each other.
        EXPECT_TRUE(image.save(QStringLiteral("%1/everythingelse-figures-%2-%3.png")
                                   .arg(everythingElseScreenshotFolder())
                                   .arg(height)
                                   .arg(mode)));
    }
}

// Each value is used both to set the appearance and as part of the screenshots' file names, so it
// has to be known to the one and fit for the other.
INSTANTIATE_TEST_SUITE_P(Appearances, EverythingElseScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::everythingElse
