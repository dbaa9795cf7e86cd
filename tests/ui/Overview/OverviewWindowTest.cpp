/*
 * Opens the overview page in a real window and checks what only a laid-out page can show: dimming,
 * placement, motion, icons and the pointer's shape. Tests fill the stores, call show(), find items
 * by object name and let the event loop run before they read a property. Those that go through
 * several cases call TearDown() and SetUp() themselves, so each case gets new stores and a new
 * window. The last suite saves pictures of the page and of the confirmation in light and dark; it
 * checks that they can be saved, without comparing them to earlier ones.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <functional>

#include "ui/KitFixtures.h"
#include "ui/Overview/OverviewViewFixture.h"

namespace vantorel::overview {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

QString overviewScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // Creates the folder itself with its missing parents, and does no harm when it is already
    // there, so each picture can ask for the path anew.
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

class OverviewWindowTest : public OverviewViewFixture {
protected:
    // The safe caches come to 2.3 + 0.42 = 2.72 GB of 15.57 GB in all, a sum the confirmation's
    // title is checked against. Dev tools and apps have only a record of an earlier scan, and the
    // apps record has no safe amount. Times are taken from the fixture's clock, so the ages shown
    // don't depend on the day of the run.
    void fillFigures() {
        store->setHasFullDiskAccess(true);
        store->setHasSessionCacheScan(true);
        store->setCacheItems({finding("Slack", SafetyLevel::safe, 2'300'000'000),
                              finding("Xcode", SafetyLevel::medium, 12'850'000'000),
                              finding("Spotify", SafetyLevel::safe, 420'000'000)});
        store->setScanRecords(
            {{OverviewCategory::devTools,
              record(clock->now() - std::chrono::minutes(5), 31'000'000'000, 40, 6'000'000'000)},
             {OverviewCategory::apps, record(clock->now() - std::chrono::hours(2), 48'000'000'000, 63)}});
    }
    void hover(QQuickItem* item, QPointF at = {}) {
        // A null point stands for the item's center, so the exact corner (0, 0) can't be asked
        // for.
        const QPointF local = at.isNull() ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseMove(window(), item->mapToScene(local).toPoint());
        QmlHarness::process(50);
    }
};

TEST_F(OverviewWindowTest, HoveringARunDimsTheOthersAndEmphasizesItsRowWhileTheSelectionNeverDims) {
    // With motion reduced, opacities can be compared exactly after a short wait, with no fade
    // still under way.
    AppearanceOverride still(QStringLiteral("light"), true);
    fillFigures();
    show(980, 1500);
    QmlHarness::process(100);
    auto* bar = findItem(QStringLiteral("overview.summary.bar"));
    ASSERT_TRUE(bar);
    auto* caches = findItem(QStringLiteral("diskBar.appCaches"));
    auto* free = findItem(QStringLiteral("diskBar.free"));
    ASSERT_TRUE(caches && free);
    // Hovering a run has two effects: the other runs fall to 0.3, and the row of the same segment
    // gets its background at 0.5.
    hover(free, QPointF(free->width() / 2, 7));
    EXPECT_EQ(viewModel()->selection()->highlightedID(), "free");
    EXPECT_DOUBLE_EQ(free->opacity(), 1);
    EXPECT_DOUBLE_EQ(caches->opacity(), 0.3);
    auto* freeRowBackground = findItem(QStringLiteral("overview.free.background"));
    ASSERT_TRUE(freeRowBackground);
    EXPECT_DOUBLE_EQ(freeRowBackground->opacity(), 0.5);

    // A point near the window's corner, away from the bar, ends the hover. The highlight has to be
    // gone before the selection's own effect can be seen.
    QTest::mouseMove(window(), QPoint(2, 2));
    QmlHarness::process(50);
    EXPECT_EQ(viewModel()->selection()->highlightedID(), "");
    viewModel()->selection()->selectStorageSegment(QStringLiteral("appCaches"));
    QmlHarness::process(50);
    // A selection marks its row the same way but leaves both runs at full opacity. The free row's
    // background is back at 0, so the earlier hover left nothing behind.
    EXPECT_DOUBLE_EQ(caches->opacity(), 1);
    EXPECT_DOUBLE_EQ(free->opacity(), 1);
    auto* cachesRow = findItem(QStringLiteral("overviewRow.appCaches.background"));
    ASSERT_TRUE(cachesRow);
    EXPECT_DOUBLE_EQ(cachesRow->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(freeRowBackground->opacity(), 0);
}

TEST_F(OverviewWindowTest, TheAnalyzerPutsListAndMapSideBySideWhenWideAndStacksThemWhenNarrow) {
    fillFigures();
    for (const auto& [width, sideBySide] : {std::pair(980, true), std::pair(480, false)}) {
        SCOPED_TRACE(width);
        // Closes the window and stores of the case before; the figures have to be filled in again
        // because SetUp() makes new stores. The last case is closed by the test framework's own
        // TearDown().
        TearDown();
        SetUp();
        fillFigures();
        show(width, 900, true);
        QmlHarness::process(100);
        auto* list = findItem(QStringLiteral("overview.storageList"));
        auto* map = findItem(QStringLiteral("overview.storageMap"));
        ASSERT_TRUE(list && map);
        // List and map may sit in different parents, so their rectangles are compared in scene
        // coordinates.
        const auto listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const auto mapRect = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
        // At 980 wide the tops line up and the map starts to the right of the list. At 480 the
        // left edges line up and the map starts below it.
        if (sideBySide) {
            EXPECT_DOUBLE_EQ(listRect.top(), mapRect.top());
            EXPECT_GT(mapRect.left(), listRect.right());
        } else {
            EXPECT_GT(mapRect.top(), listRect.bottom());
            EXPECT_DOUBLE_EQ(listRect.left(), mapRect.left());
        }
        EXPECT_FALSE(findItem(QStringLiteral("overview.scanHero")));
    }
}

TEST_F(OverviewWindowTest, WithoutDiskFiguresTheAnalyzerAndSummaryWait) {
    disk->apply({0, 0});
    show(980, 900, true);
    QmlHarness::process(50);
    auto* waiting = findItem(QStringLiteral("overview.storageMap.waiting"));
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(isShown(waiting));
    EXPECT_EQ(waiting->property("text").toString(), "Waiting for disk information.");
    EXPECT_EQ(viewModel()->visibleSegments()->rowCount(), 0);
    // The line of used space exists but is hidden, whereas the rest-of-disk section isn't built at
    // all. The first therefore needs isShown(), the second a lookup that finds nothing.
    EXPECT_FALSE(isShown(findItem(QStringLiteral("overview.storageList.usedOfTotal"))));
    EXPECT_FALSE(findItem(QStringLiteral("overview.restOfDisk")));
}

TEST_F(OverviewWindowTest, UnderReducedMotionTheIconIsStillAndTheSummaryIsOpaqueAtOnce) {
    AppearanceOverride appearance(QStringLiteral("light"), true);
    show(980, 1400);
    auto* offset = findItem(QStringLiteral("overview.heroIcon"));
    ASSERT_TRUE(offset);
    // The position is taken in the scene, so a movement of any parent would show up too. After the
    // wait it must be exactly the same.
    const auto y = offset->mapToScene(QPointF(0, 0)).y();
    QmlHarness::process(400);
    EXPECT_DOUBLE_EQ(offset->mapToScene(QPointF(0, 0)).y(), y);
    auto* summary = findItem(QStringLiteral("overview.storageHero"));
    ASSERT_TRUE(summary);
    EXPECT_DOUBLE_EQ(summary->opacity(), 1);
}

TEST_F(OverviewWindowTest, TheRadarShowsTheFirstSixAppsIconsInPlaceOfTheirSymbols) {
    for (const int count : {0, 2, 9}) {
        SCOPED_TRACE(count);
        TearDown();
        SetUp();
        std::vector<InstalledApp> apps;
        for (int i = 0; i < count; ++i) {
            const auto bundle = home.path("Applications/App" + std::to_string(i) + ".app");
            // Each app gets a real, empty folder as its bundle.
            std::filesystem::create_directories(bundle);
            apps.push_back(app("App" + std::to_string(i), bundle));
        }
        store->setInstalledApps(apps);
        // The radar belongs to a running scan, so the scan is set before the page opens.
        store->setIsScanningAll(true);
        show();
        auto* radar = findItem(QStringLiteral("overview.radar"));
        ASSERT_TRUE(radar);
        ASSERT_TRUE(isShown(radar));
        std::vector<QQuickItem*> icons;
        // findItem() stops at the first match, but all the places share one object name. This walk
        // gathers them in child order, which the checks below take as the order of the apps.
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("scanRadar.appIcon")) icons.push_back(item);
            for (auto* child : item->childItems()) collect(child);
        };
        collect(radar);
        // One place per blip, clockwise from the top; the icons take the first.
        ASSERT_EQ(icons.size(), 6u);
        // The six places exist whatever the number of apps. With 2 apps the first two show an icon
        // and the other four are hidden with an empty path; with 9 the last three apps get no
        // place.
        for (int i = 0; i < 6; ++i) {
            const bool hasApp = i < std::min(count, 6);
            EXPECT_EQ(isShown(icons[size_t(i)]), hasApp) << i;
            const auto path = icons[size_t(i)]->property("bundlePath").toString();
            if (hasApp)
                EXPECT_TRUE(path.endsWith(QStringLiteral("App%1.app").arg(i))) << path.toStdString();
            else
                EXPECT_TRUE(path.isEmpty()) << path.toStdString();
        }
    }
}

TEST_F(OverviewWindowTest, ARemovedRowUnderThePointerLeavesTheArrow) {
    show();
    auto* row = findItem(QStringLiteral("overviewRow.apps"));
    ASSERT_TRUE(row);
    // Kept as a point in the window, because the row is replaced further down and its pointer must
    // not be used after that.
    const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    QTest::mouseMove(window(), at);
    QmlHarness::process(50);
    EXPECT_EQ(window()->cursor().shape(), Qt::PointingHandCursor);
    // The analyzer takes the top of the page: the rows are built anew
    // further down, and nothing under the pointer asks for the hand.
    viewModel()->setStorageFirst(true);
    QmlHarness::process(50);
    // Moves to the same spot again, so the pointer's shape is worked out for what lies there now.
    QTest::mouseMove(window(), at);
    QmlHarness::process(50);
    EXPECT_NE(window()->cursor().shape(), Qt::PointingHandCursor);
}

// The parameter is the appearance's name, used both to set the look and to name the picture.
class OverviewScreenshots : public OverviewWindowTest, public ::testing::WithParamInterface<const char*> {
public:
    void fillTotalZero() { disk->apply({0, 0}); }
    void fillScanning() {
        // Two apps: their icons take the radar's first two blips.
        std::vector<InstalledApp> apps;
        for (const char* name : {"Notes", "Mail"}) {
            const auto bundle = home.path(std::string("Applications/") + name + ".app");
            std::filesystem::create_directories(bundle);
            apps.push_back(app(name, bundle));
        }
        store->setInstalledApps(apps);
        store->setIsScanningAll(true);
        store->setCacheScanStage(CacheScanStage::appCaches);
    }
    // fillFigures() is protected, and a test derived from this class may not take its address
    // through the base class's name. This public step gives the sample table something to point
    // at.
    void fillWithFigures() { fillFigures(); }
};

TEST_P(OverviewScreenshots, RenderEachStateOfThePage) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    struct Sample {
        const char* name;
        bool storageFirst;
        std::function<void(OverviewScreenshots&)> fill;
    };
    // Each state is filled before the window opens. With two appearances the four samples give
    // eight pictures.
    const Sample samples[] = {
        {"overview-total-zero", false, &OverviewScreenshots::fillTotalZero},
        {"overview-scanning", false, &OverviewScreenshots::fillScanning},
        {"overview-figures", false, &OverviewScreenshots::fillWithFigures},
        {"overview-storage-first", true, &OverviewScreenshots::fillWithFigures},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        TearDown();
        SetUp();
        sample.fill(*this);
        show(980, 1500, sample.storageFirst);
        if (sample.storageFirst) {
            // Selects one segment and hovers another, so that a single picture shows both states.
            // The hover is left out if dev tools has no bubble.
            viewModel()->selection()->selectStorageSegment(QStringLiteral("apps"));
            if (auto* bubble = findItem(QStringLiteral("storageBubble.devTools"))) hover(bubble);
        }
        QmlHarness::process(400);
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(overviewScreenshotFolder(), QString::fromLatin1(sample.name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

TEST_P(OverviewScreenshots, RenderTheConfirmation) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    fillFigures();
    // The dialog gets a window of its own without show(), so the harness is local and the stores'
    // ownership is set here again. Declared before the window, the harness outlives it, and both
    // are gone before TearDown() releases the stores.
    QmlHarness harness;
    QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(disk.get(), QQmlEngine::CppOwnership);
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    required property QtObject diskStore
    visible: true
    width: 448
    height: 300
    color: AppColors.surfaceRaised
    OverviewCleanSafeConfirmation {
        x: 24
        y: 24
        model: OverviewCleanSafeConfirmationModel {
            store: window.store
            diskStore: window.diskStore
        }
    }
})"),
                                 {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                  {"diskStore", QVariant::fromValue(static_cast<QObject*>(disk.get()))}});
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    QmlHarness::process(300);
    // Passes the root explicitly, since the fixture's own window was not opened in this test.
    auto* title = findItem(quick->contentItem(), QStringLiteral("safeCleanConfirmation.title"));
    ASSERT_TRUE(title);
    // 2.3 + 0.42 GB, the safe findings of this session's scan. The 6 GB marked safe in the dev
    // tools record are not part of the amount.
    EXPECT_EQ(title->property("text").toString(), "Move 2.72 GB to the Trash?");
    const QImage image = quick->grabWindow();
    const QString path = QStringLiteral("%1/overview-confirmation-%2.png").arg(overviewScreenshotFolder(), mode);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Runs both picture tests once per appearance.
INSTANTIATE_TEST_SUITE_P(Appearances, OverviewScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::overview
