/*
 * Opens the sidebar in a 240 wide window at chosen heights and checks that its rows, figures,
 * notice and Trash card fit, scroll and stay readable. The fixture owns the store, the view model,
 * the Trash store and the window that is bound to all three. A test prepares the state, calls
 * open, and reads geometry back through shown and rectOf; changes made after open need the event
 * loop to run before they can be seen. Each test runs in both appearances and saves screenshots
 * for them.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "Services/Store/StoreFixture.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "support/EventPump.h"
#include "Views/Window/ContentViewModel.h"
#include "ui/KitFixtures.h"

namespace vantorel::window {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// The sidebar in a window of the main window's make: the same menu bar
// above it, the same width, the height the test asks for.
const char* const sidebarWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Vantorel
ApplicationWindow {
    id: host
    required property ContentViewModel viewModel
    required property QtObject store
    required property QtObject trashStore
    width: 240
    visible: true
    color: AppColors.surfaceBase
    font: AppStyle.body
    menuBar: MenuBar {
        Menu { title: "Brisklet" }
        Menu { title: "File" }
        Menu { title: "Edit" }
        Menu { title: "View" }
    }
    Sidebar {
        height: parent.height
        viewModel: host.viewModel
        store: host.store
        trashStore: host.trashStore
    }
}
)";

// The rows inside the scrolling list, by object name. The height test takes the length of this
// array as the number of rows it must see whole, so a row missing here goes unchecked.
const char* const sidebarListRows[] = {
    "nav.overview", "shortcut.storage", "nav.appCaches",  "nav.browserCaches", "nav.protection",
    "nav.devTools", "shortcut.privacy", "nav.largeFiles", "nav.uninstaller",   "shortcut.duplicates",
};
// These rows are kept outside the list, between its lower edge and the Trash card, so they stay
// put when the list scrolls.
const char* const sidebarPinnedRows[] = {"nav.ramTools", "nav.settings"};

class SidebarLayoutTest : public testing::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        store = makeStore();
        content.setStartup({.overdueSweep = {}, .isRunningAsTestHost = true, .isRunningPreview = false});
        content.setStore(store.get());
        // The Trash folder lies under the fixture's home, so the card measures that folder and not
        // the Trash of whoever runs the tests.
        trash = std::make_unique<TrashStore>(std::vector{home.base() / "Trash/files"},
                                             TrashReadings::defaultMeasureSizes, TrashStore::Options{});
    }

    // Builds a fresh window and keeps it in object, which destroys the one from the call before.
    // Window and item pointers from an earlier call are invalid from then on. Gives null when the
    // root object is not a window.
    QQuickWindow* open(int height) {
        object = harness.create(QString::fromLatin1(sidebarWindowQml),
                                {{"viewModel", QVariant::fromValue(static_cast<QObject*>(&content))},
                                 {"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                 {"trashStore", QVariant::fromValue(static_cast<QObject*>(trash.get()))}});
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) return nullptr;
        // The QML sets no height, so it is given here, and the wait after it lets the layout
        // follow.
        window->setHeight(height);
        QmlHarness::process(300);
        return window;
    }

    // Maps into the window's content item, so that rows inside the scrolling list, the pinned rows
    // and the card share one coordinate system.
    static QRectF rectOf(QQuickWindow& window, QQuickItem& item) {
        return item.mapRectToItem(window.contentItem(), QRectF(0, 0, item.width(), item.height()));
    }
    // Finds only items that are shown. Tests use findChild where a hidden item is also a valid
    // answer.
    QQuickItem* shown(QQuickWindow& window, const char* name) const {
        return QmlHarness::shownItem(window.contentItem(), QString::fromLatin1(name));
    }

    std::unique_ptr<KestroStore> store;
    ContentViewModel content;
    std::unique_ptr<TrashStore> trash;
    QmlHarness harness;
    // Declared last, so the window is destroyed before the harness, the stores and the view model
    // its bindings refer to.
    std::unique_ptr<QObject> object;
};

TEST_P(SidebarLayoutTest, EveryRowIsWholeAndReachableAndTheTrashCardStaysAtEachHeight) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    content.chooseTab(QStringLiteral("devTools"));
    for (const int height : {600, 700, 1000}) {
        SCOPED_TRACE(height);
        auto* window = open(height);
        ASSERT_TRUE(window);
        const double bottom = window->contentItem()->height();
        auto* list = shown(*window, "sidebarList");
        // Searched with findChild because it is expected to be hidden at 700 and 1000, and its
        // visibility is what gets checked further down.
        auto* indicator = window->findChild<QQuickItem*>(QStringLiteral("sidebarScrollIndicator"));
        auto* card = shown(*window, "trashCard");
        ASSERT_TRUE(list);
        ASSERT_TRUE(indicator);
        ASSERT_TRUE(card);
        const QRectF viewport = rectOf(*window, *list);

        // The Trash card and the pinned rows sit below the list, whole.
        const QRectF cardRect = rectOf(*window, *card);
        EXPECT_LE(cardRect.bottom(), bottom);
        for (const auto* name : sidebarPinnedRows) {
            auto* row = shown(*window, name);
            ASSERT_TRUE(row) << name;
            const QRectF rect = rectOf(*window, *row);
            EXPECT_GE(rect.top(), viewport.bottom()) << name;
            EXPECT_LE(rect.bottom(), cardRect.top()) << name;
        }

        const bool scrolls = list->property("contentHeight").toDouble() > list->height();
        // Only the 600 pass is expected to scroll; at 700 and 1000 the whole content has to fit.
        EXPECT_EQ(scrolls, height < 700) << "the list fits from the default height up";
        // An indicator faded to zero opacity counts as absent even while its visible flag is set.
        EXPECT_EQ(indicator->isVisible() && indicator->opacity() > 0, scrolls)
            << "an indicator exactly when it scrolls";

        // Scrolled to each end, every row shows whole in the list's viewport
        // at one of them, and no two rows share a point.
        std::set<std::string> seenWhole;
        for (const double end : {0.0, 1.0}) {
            // The distance from the first to the last scroll position: content 420 tall in a list
            // 380 tall gives 40, so contentY is 0 and then 40. When the content fits, the clamp
            // keeps it at 0 and both passes look at the same position.
            const double travel = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
            list->setProperty("contentY", travel * end);
            QmlHarness::process(50);
            std::vector<QRectF> drawn;
            for (const auto* name : sidebarListRows) {
                auto* row = shown(*window, name);
                // Rows scrolled out of the viewport must be found too, so a list that drops the
                // items it does not show would fail here.
                ASSERT_TRUE(row) << name;
                const QRectF rect = rectOf(*window, *row);
                // A row cut by the edge does not count as whole but still goes through the overlap
                // check. The set counts a row that is whole at both ends once.
                if (viewport.contains(rect)) seenWhole.insert(name);
                if (!rect.intersects(viewport)) continue;
                // Rectangles that only touch do not intersect, so rows stacked edge to edge, such
                // as 0 to 30 and 30 to 60, pass.
                for (const auto& other : drawn) EXPECT_FALSE(rect.intersects(other)) << name;
                drawn.push_back(rect);
            }
        }
        EXPECT_EQ(seenWhole.size(), std::size(sidebarListRows));
        // Back to the top, so the screenshot shows the list from its first row.
        list->setProperty("contentY", 0);
        QmlHarness::process(50);
        QmlHarness::saveScreenshot(*window, QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                                   QStringLiteral("sidebar-%1-%2").arg(height).arg(QString::fromLatin1(GetParam())));
    }
}

// The removed-app notice takes room from the list at the default height:
// the rows it pushes out of sight are signalled, after a scroll too.
TEST_P(SidebarLayoutTest, WithTheWatcherNoticeTheListShowsThatItScrollsAtTheDefaultHeight) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    auto* window = open(700);
    ASSERT_TRUE(window);
    // The notice may still be hidden at this point, so it is searched by findChild; that it shows
    // is asserted once its model has changed.
    auto* notice = window->findChild<QQuickItem*>(QStringLiteral("watcherNotice"));
    ASSERT_TRUE(notice);
    auto* noticeModel = notice->property("model").value<QObject*>();
    ASSERT_TRUE(noticeModel);
    // The state is written straight onto the notice's own model, so the test does not depend on
    // how a real watcher is doing.
    noticeModel->setProperty("health", QStringLiteral("notRunning"));
    QmlHarness::process(400);
    ASSERT_TRUE(shown(*window, "watcherNotice")) << "the notice shows";
    auto* list = shown(*window, "sidebarList");
    ASSERT_TRUE(list);
    // A precondition for the rest: if the list still fitted, a scroll indicator would have nothing
    // to signal.
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the notice pushes rows out of sight";

    // Looks the indicator up on every call and judges the bar drawn inside it, since the indicator
    // can be present while its bar has faded. An opacity of 0.3 or less counts as not signalled.
    const auto signalled = [&] {
        auto* indicator = shown(*window, "sidebarScrollIndicator");
        auto* bar = indicator ? indicator->property("contentItem").value<QQuickItem*>() : nullptr;
        return indicator && bar && bar->isVisible() && bar->opacity() > 0.3;
    };
    EXPECT_TRUE(signalled()) << "an indicator shows that the list scrolls";
    EXPECT_TRUE(shown(*window, "sidebarBottomFade")) << "the last rows fade into the edge";
    QmlHarness::saveScreenshot(*window, QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("sidebar-notice-700-%1").arg(QString::fromLatin1(GetParam())));

    // A scroll by the wheel, to the end and part way back.
    for (const int notches : {-6, 2}) {
        const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // One wheel notch is 120 units of angle, and a negative value scrolls towards the end: the
        // passes send -720 and then 240.
        QWheelEvent wheel(centre, window->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, notches * 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        // The long wait gives a bar that appears only during movement time to fade again, so a
        // brief flash does not pass.
        QmlHarness::process(1500);
        EXPECT_TRUE(signalled()) << "the indicator stays after a scroll of " << notches;
    }
}

TEST_P(SidebarLayoutTest, TitlesAndWideFiguresShowWholeAtTheDefaultWidth) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    // The widest figures a row shows beside the longest titles, selected
    // (the heavier face) and not.
    const struct {
        const char* figure;
        int64_t bytes;
    } figures[] = {{"156.6 MB", 156'600'000}, {"888.8 MB", 888'800'000}, {"88.8 GB", 88'800'000'000}};
    for (const auto& wide : figures) {
        for (const char* selected : {"devTools", "overview"}) {
            SCOPED_TRACE(std::string(wide.figure) + " with " + selected + " selected");
            // A single tool makes up the row's whole figure, so its bytes decide the text:
            // 156,600,000 is shown as 156.6 MB.
            store->setDevTools({devTool("cargo", {"/work/cargo"}, wide.bytes)});
            content.chooseTab(QString::fromLatin1(selected));
            // Opened anew for each pairing, three figures by two selections, so each layout starts
            // from its own state.
            auto* window = open(700);
            ASSERT_TRUE(window);
            auto* row = shown(*window, "nav.devTools");
            ASSERT_TRUE(row);
            auto* figure = shown(*window, "navAccessory.devTools");
            ASSERT_TRUE(figure) << "the row carries its figure";
            EXPECT_EQ(figure->property("text").toString(), QString::fromLatin1(wide.figure));
            // Half a point is allowed for rounding between the measured text and the item's width.
            EXPECT_LE(figure->property("contentWidth").toDouble(), figure->width() + 0.5);
            // Searched beneath this row only, because the name is too general to look up across
            // the window.
            auto* title = row->findChild<QQuickItem*>(QStringLiteral("title"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->property("text").toString(), "Developer Tools");
            EXPECT_FALSE(title->property("truncated").toBool())
                << title->implicitWidth() << " points of title in " << title->width();
            EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5);
            const QRectF titleRect = rectOf(*window, *title);
            EXPECT_LE(titleRect.left() + title->property("contentWidth").toDouble(), rectOf(*window, *figure).left())
                << "the title ends before its figure begins";
        }
    }
    // Taken after the loop, so it shows the last pairing, 88.8 GB with the overview selected. The
    // window pointer was local to the loop, hence the cast from object.
    QmlHarness::saveScreenshot(*qobject_cast<QQuickWindow*>(object.get()), QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("sidebar-wide-figure-%1").arg(QString::fromLatin1(GetParam())));
}

TEST_P(SidebarLayoutTest, AFigureFromTheLastScanIsDrawnDimmedUntilTheLiveOneReplacesIt) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    // A disk with room for the live rows, read once and never again.
    DiskSummaryStore disk([] { return std::optional(VolumeCapacity{1'000'000'000'000, 400'000'000'000}); });
    content.setDiskStore(&disk);
    // Recorded before the window opens and with no scan in this session, so the first figure drawn
    // can only be the remembered one.
    recordBytes(*store, OverviewCategory::appCaches, 2'000'000'000);
    auto* window = open(700);
    ASSERT_TRUE(window);
    auto* figure = shown(*window, "navAccessory.appCaches");
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->property("text").toString(), "2 GB");
    const double recordedOpacity = figure->opacity();
    EXPECT_LE(recordedOpacity, 0.6) << "a recorded figure is dimmed";
    QmlHarness::saveScreenshot(*window, QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("sidebar-recorded-figure-%1").arg(QString::fromLatin1(GetParam())));

    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 1'250'000'000)});
    store->setHasSessionCacheScan(true);
    // Polls the item found for the recorded figure, so the live figure has to arrive in that same
    // item. 1,250,000,000 bytes is 1.25 GB, shown as 1.3 GB.
    ASSERT_TRUE(fixtures::pumpEventsUntil([&] { return figure->property("text").toString() == "1.3 GB"; }));
    EXPECT_DOUBLE_EQ(figure->opacity(), 1.0) << "the live figure is drawn in full";
    // The disk store is local to this test while the view model belongs to the fixture and
    // outlives it, so the pointer is cleared before the disk store goes.
    content.setDiskStore(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Appearances, SidebarLayoutTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::window
