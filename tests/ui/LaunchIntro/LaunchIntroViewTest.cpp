/*
 * Runs the intro's QML view in a real window, once for each appearance. The fixture joins two
 * clocks: the manual timers drive the model's phases, while QML animations need the event loop to
 * run. Tests therefore advance the timers first, then process events, then read item properties.
 * The window counts the view's finished signal in a property that C++ reads back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "Services/Store/ScanTestSupport.h"
#include "Views/LaunchIntro/LaunchIntroModel.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::LaunchIntro {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// The intro in a window, on hand-moved time and without sound.
class LaunchIntroView : public ::testing::TestWithParam<const char*> {
protected:
    void show(int width = 980, int height = 640) {
        model.setTimers(timers);
        model.setSound({});
        // The model is a fixture member, so the QML engine must never take ownership and delete
        // it.
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property LaunchIntroModel introModel
    property int finishedCount: 0
    visible: true
    LaunchIntroView {
        anchors.fill: parent
        model: window.introModel
        onFinished: window.finishedCount += 1
    }
})"),
                                {{"introModel", QVariant::fromValue(&model)}, {"width", width}, {"height", height}});
        // A failed ASSERT returns from show() only; the calling test carries on.
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow()));
        // Key events such as Escape need an active window, so showing it is not enough.
        quickWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(quickWindow()));
    }
    QQuickWindow* quickWindow() { return qobject_cast<QQuickWindow*>(window.get()); }
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(quickWindow()->contentItem(), name); }
    void save(const QString& name) {
        QDir().mkpath(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
        QmlHarness::saveScreenshot(*quickWindow(), QStringLiteral(VANTOREL_SCREENSHOTS_DIR), name);
    }

    std::shared_ptr<testing::ManualFlowTimers> timers = std::make_shared<testing::ManualFlowTimers>();
    LaunchIntroModel model;
    QmlHarness harness;
    // Declared last and so destroyed first, before the harness that created it and the model its
    // QML reads.
    std::unique_ptr<QObject> window;
};

TEST_P(LaunchIntroView, StartsBlurredWithoutItsNameAndEndsSharpWithIt) {
    const QString mode = QString::fromLatin1(GetParam());
    // Created before show(), so the view is built under this appearance, and kept in scope for the
    // whole test.
    AppearanceOverride appearance(mode, false);
    show();
    EXPECT_TRUE(shown(QStringLiteral("launchIntro.skip")));
    auto* landscape = shown(QStringLiteral("launchIntro.landscape"));
    ASSERT_TRUE(landscape);
    EXPECT_DOUBLE_EQ(landscape->property("sharpness").toDouble(), 0);
    EXPECT_DOUBLE_EQ(landscape->scale(), 1.07);
    QmlHarness::process(100);
    save(QStringLiteral("launch-intro-start-%1").arg(mode));

    timers->advance(0.8);
    // The advance switches the model to phase 2 at once, but sharpness and the name are animated,
    // so they need event loop time before the exact value 1 can be read.
    QmlHarness::process(1000);
    EXPECT_DOUBLE_EQ(landscape->property("sharpness").toDouble(), 1);
    EXPECT_TRUE(shown(QStringLiteral("launchIntro.name")));
    save(QStringLiteral("launch-intro-end-%1").arg(mode));
    // 0.8 + 1.35 = 2.15 s, the end of the animated intro.
    timers->advance(1.35);
    EXPECT_EQ(window->property("finishedCount").toInt(), 1);
}

TEST_P(LaunchIntroView, EscapeEndsItAtOnceAndTheLandscapeKeepsItsMinimumSize) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), false);
    // The window is smaller than the landscape's minimum of 980 by 600, so the landscape has to
    // extend beyond the view instead of shrinking with it.
    show(700, 480);
    auto* landscape = shown(QStringLiteral("launchIntro.landscape"));
    ASSERT_TRUE(landscape);
    EXPECT_GE(landscape->width(), 980);
    EXPECT_GE(landscape->height(), 600);
    QTest::keyClick(quickWindow(), Qt::Key_Escape);
    QmlHarness::process(20);
    EXPECT_EQ(window->property("finishedCount").toInt(), 1);
    // Time past the normal end must not add a second finished signal after Escape.
    timers->advance(5);
    EXPECT_EQ(window->property("finishedCount").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Appearances, LaunchIntroView, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::LaunchIntro
