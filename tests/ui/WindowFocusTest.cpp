#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <iterator>
#include <set>

#include "App/Shell/KestroApp.h"
#include "Services/Store/KestroStore.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"
#include "ui/ShellAppFixture.h"

using namespace vantorel;
using vantorel::fixtures::QmlHarness;

namespace {

// The main window of a user past onboarding, driven by the keyboard alone.
// An appearance and the half of the pages walked in it: each half of each
// appearance is a test program run of its own, so none runs for minutes.
struct FocusWalk {
    const char* appearance;
    int half;
};

class WindowFocusTest : public ::testing::TestWithParam<FocusWalk>, protected fixtures::ShellAppFixture {
protected:
    WindowFocusTest() {
        defaults->set("hasCompletedOnboarding", true);
        defaults->set("startup.showMenuBarIcon", false);
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        store = std::make_unique<KestroStore>(std::move(dependencies));
        app = std::make_unique<KestroApp>(parts(*store));
    }

    // The share of pixels in `rect` (scene points) that differ between two
    // pictures of the window.
    static double changedShare(const QImage& before, const QImage& after, QRectF rect) {
        const double scale = after.devicePixelRatio();
        const QRect pixels = QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect() & after.rect();
        int changed = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
        return pixels.isEmpty() ? 0 : double(changed) / (pixels.width() * pixels.height());
    }

    std::unique_ptr<KestroStore> store;
    std::unique_ptr<KestroApp> app;
    std::unique_ptr<QmlHarness> harness = std::make_unique<QmlHarness>();
};

// Tab walks the controls of each page, and the control it lands on looks
// different from how it looked a moment before: a ring or a highlight.
TEST_P(WindowFocusTest, TabWalksEveryPagesControlsAndTheFocusedOneIsDrawnSo) {
    fixtures::AppearanceOverride appearance(QString::fromLatin1(GetParam().appearance), true);
    auto object = harness->createType(QStringLiteral("Main"));
    ASSERT_TRUE(object);
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QmlHarness::process(300);

    using Tab = KestroStore::Tab;
    const struct {
        Tab tab;
        const char* name;
    } pages[] = {{Tab::overview, "overview"},           {Tab::appCaches, "appCaches"},
                 {Tab::browserCaches, "browserCaches"}, {Tab::protection, "protection"},
                 {Tab::devTools, "devTools"},           {Tab::largeFiles, "largeFiles"},
                 {Tab::uninstaller, "uninstaller"},     {Tab::settings, "settings"}};
    const auto half = std::size(pages) / 2;
    for (std::size_t index = GetParam().half * half; index < (GetParam().half + 1) * half; ++index) {
        const auto& page = pages[index];
        SCOPED_TRACE(page.name);
        store->setSelectedTab(page.tab);
        QmlHarness::process(500);
        std::set<QQuickItem*> reached;
        int drawn = 0;
        int pageControls = 0;
        for (int press = 0; press < 28; ++press) {
            // The focus moves, and its ring shows, as the key is handled;
            // what that posts is handled before the look is taken.
            QTest::keyClick(window, Qt::Key_Tab);
            QmlHarness::process();
            QQuickItem* focused = window->activeFocusItem();
            ASSERT_TRUE(focused) << "Tab left nothing focused after " << press << " presses";
            if (!reached.insert(focused).second || !focused->isVisible() || focused->width() <= 0) continue;
            // The control or the frame drawn about it.
            const QRectF rect =
                focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())).adjusted(-8, -8, 8, 8);
            EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(rect.center()))
                << focused->objectName().toStdString() << " has the focus out of sight";
            // The same control with and without the keyboard's focus.
            const QImage focusedLook = window->grabWindow();
            focused->setFocus(false);
            QmlHarness::process();
            const QImage plainLook = window->grabWindow();
            focused->forceActiveFocus(Qt::TabFocusReason);
            QmlHarness::process();
            if (changedShare(plainLook, focusedLook, rect) > 0.01)
                ++drawn;
            else
                ADD_FAILURE() << "no visible change on " << focused->metaObject()->className() << " \""
                              << focused->objectName().toStdString() << "\"";
            // Past the sidebar, the page's own controls.
            if (rect.left() > 240) ++pageControls;
        }
        EXPECT_GE(drawn, 3) << "Tab reaches several controls";
        EXPECT_GE(pageControls, 1) << "Tab reaches the page, not the sidebar alone";
        QmlHarness::saveScreenshot(
            *window, QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
            QStringLiteral("focus-%1-%2").arg(QLatin1String(page.name), QLatin1String(GetParam().appearance)));
    }
}

INSTANTIATE_TEST_SUITE_P(LightFirstPages, WindowFocusTest, ::testing::Values(FocusWalk{"light", 0}));
INSTANTIATE_TEST_SUITE_P(LightLastPages, WindowFocusTest, ::testing::Values(FocusWalk{"light", 1}));
INSTANTIATE_TEST_SUITE_P(DarkFirstPages, WindowFocusTest, ::testing::Values(FocusWalk{"dark", 0}));
INSTANTIATE_TEST_SUITE_P(DarkLastPages, WindowFocusTest, ::testing::Values(FocusWalk{"dark", 1}));

}  // namespace
