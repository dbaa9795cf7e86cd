/*
 * Checks the notice that appears when the background watcher needs attention, first as a bare
 * model and then as rendered QML. The model test maps each health string to card visibility and
 * texts. The view tests load a small window, drive the notice by calling setters on the model it
 * exposes, let events run, then read back visibility, text and layout positions. Event processing
 * has to sit between a change and its check, because bindings, layout and clicks settle through
 * the event loop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "Views/Window/WatcherNoticeModel.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::window {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

TEST(WatcherNoticeModelTest, OnlyAWatcherThatNeedsAttentionGetsACardWithItsTexts) {
    struct Case {
        const char* health;
        bool shows;
        QString message;
        QString fix;
    };
    // The three quiet states expect empty texts as well as no card. A default QString compares
    // equal to an empty one, so {} matches either form.
    const std::vector<Case> cases{
        {"off", false, {}, {}},
        {"checking", false, {}, {}},
        {"running", false, {}, {}},
        {"needsApproval", true,
         QStringLiteral("macOS is blocking Brisklet's background watcher, so deleted apps go unnoticed."),
         QStringLiteral("Open System Settings")},
        {"notRunning", true, QStringLiteral("The background watcher isn't running, so deleted apps go unnoticed."),
         QStringLiteral("Restart Watcher")},
        {"failedToStart", true, QStringLiteral("The background watcher couldn't start, so deleted apps go unnoticed."),
         QStringLiteral("Try Again")},
    };
    for (const auto& test : cases) {
        // A fresh model for each row keeps one state's texts from leaking into the next check.
        WatcherNoticeModel model;
        model.setHealth(QString::fromLatin1(test.health));
        EXPECT_EQ(model.health(), QString::fromLatin1(test.health));
        EXPECT_EQ(model.showsCard(), test.shows) << test.health;
        EXPECT_EQ(model.message(), test.message) << test.health;
        EXPECT_EQ(model.fixTitle(), test.fix) << test.health;
    }
    // No health is set here, so the title and the turn-off help must be available whatever the
    // state.
    WatcherNoticeModel model;
    EXPECT_EQ(model.title(), QStringLiteral("Deleted-app reviews paused"));
    EXPECT_EQ(model.turnOffHelp(), QStringLiteral("Stop reviewing leftovers when an app is deleted"));
}

class WatcherNoticeViewTest : public ::testing::TestWithParam<const char*> {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use notice and
    // model without null checks.
    void SetUp() override {
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    visible: true
    width: 260
    height: 420
    color: AppColors.surfaceBase
    Column {
        objectName: "column"
        x: 12
        y: 12
        width: 236
        spacing: 12
        DeletedAppsWatcherNotice { width: parent.width }
        Rectangle { objectName: "below"; width: parent.width; height: 40; color: AppColors.fillSecondary }
    }
})"));
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // findChild also finds hidden items, which matters because the notice may not be visible
        // yet.
        notice = window()->findChild<QQuickItem*>(QStringLiteral("watcherNotice"));
        ASSERT_TRUE(notice);
        model = notice->property("model").value<WatcherNoticeModel*>();
        ASSERT_TRUE(model);
        QmlHarness::process(50);
    }
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    // The position is relative to the Column, not the window. A Column skips invisible children
    // along with their spacing, so 0 means the notice takes no room at all, even though the Column
    // itself sits at y 12.
    qreal belowY() { return window()->findChild<QQuickItem*>(QStringLiteral("below"))->y(); }
    // Clicks the item's centre in scene coordinates: an 80 by 24 item at (20, 30) is hit at (60,
    // 42). A null item fails the test but only returns from this helper, so the caller carries on.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
        QmlHarness::process(300);
    }

    // Both pointers are borrowed from the loaded window and must not be deleted or used after it
    // is gone.
    QQuickItem* notice = nullptr;
    WatcherNoticeModel* model = nullptr;

private:
    // Members are destroyed in reverse order, so the window goes before the harness that created
    // it. Keep this order.
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

// Runs once per appearance as a single sequence: healthy states, failure, restart in progress,
// then turned off. Later steps rely on the state left by earlier ones.
TEST_P(WatcherNoticeViewTest, TheCardTakesNoRoomWhenHealthyAndRestartsOrTurnsOffWhenNot) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    for (const char* healthy : {"off", "checking", "running"}) {
        model->setHealth(QString::fromLatin1(healthy));
        QmlHarness::process(300);
        EXPECT_FALSE(shown(QStringLiteral("watcherNotice"))) << healthy;
        EXPECT_EQ(belowY(), 0) << healthy;
    }

    int fixes = 0;
    QObject::connect(model, &WatcherNoticeModel::fixRequested, [&] { ++fixes; });
    model->setHealth(QStringLiteral("notRunning"));
    QmlHarness::process(300);
    ASSERT_TRUE(shown(QStringLiteral("watcherNotice")));
    EXPECT_GT(belowY(), 0);
    EXPECT_EQ(shown(QStringLiteral("watcherNotice.title"))->property("text").toString(),
              QStringLiteral("Deleted-app reviews paused"));
    auto* fix = shown(QStringLiteral("watcherNotice.fix"));
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->property("text").toString(), QStringLiteral("Restart Watcher"));
    // Grabbed before the click so the picture shows the idle card. The parameter goes into the
    // name, as in watcher-notice-dark.png, so the two runs don't overwrite each other.
    const QImage image = window()->grabWindow();
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // QImage::save doesn't create missing directories.
    folder.mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(folder.absoluteFilePath(QStringLiteral("watcher-notice-%1.png").arg(GetParam()))));
    click(fix);
    EXPECT_EQ(fixes, 1);

    model->setIsRestarting(true);
    QmlHarness::process(100);
    EXPECT_EQ(fix->property("text").toString(), QStringLiteral("Restarting…"));
    EXPECT_FALSE(fix->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("watcherNotice.busy")));
    EXPECT_TRUE(shown(QStringLiteral("watcherNotice.turnOff"))->isEnabled());
    // The button is disabled now, so this second click must leave the count at 1.
    click(fix);
    EXPECT_EQ(fixes, 1);
    model->setIsRestarting(false);
    QmlHarness::process(100);
    EXPECT_EQ(fix->property("text").toString(), QStringLiteral("Restart Watcher"));
    EXPECT_TRUE(fix->isEnabled());

    // Only the click changes the health here, which proves the button reaches the model.
    click(shown(QStringLiteral("watcherNotice.turnOff")));
    EXPECT_EQ(model->health(), QStringLiteral("off"));
    EXPECT_FALSE(shown(QStringLiteral("watcherNotice")));
    EXPECT_EQ(belowY(), 0);
}

TEST(WatcherNoticeSidebarTest, TheNoticeComesFirstAboveTheLimitedScanNoticeAndTheTrashCard) {
    QmlHarness harness;
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    visible: true
    width: 260
    height: 600
    color: AppColors.surfaceBase
    SidebarSummary {
        width: parent.width
        store: null
        trashStore: null
        showsLimitedScanNotice: true
    }
})"));
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    auto* notice = window->findChild<QQuickItem*>(QStringLiteral("watcherNotice"));
    ASSERT_TRUE(notice);
    auto* limited = window->findChild<QQuickItem*>(QStringLiteral("limitedScanNotice"));
    auto* trash = window->findChild<QQuickItem*>(QStringLiteral("trashCard"));
    ASSERT_TRUE(limited && trash);
    QmlHarness::process(100);
    // Baseline taken while the notice is still hidden. The last check needs the limited-scan
    // notice to move below this position, showing that the watcher notice pushes it down rather
    // than covering it.
    const auto limitedAlone = limited->y();
    notice->property("model").value<WatcherNoticeModel*>()->setHealth(QStringLiteral("needsApproval"));
    QmlHarness::process(300);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_LT(notice->y(), limited->y());
    EXPECT_LT(limited->y(), trash->y());
    EXPECT_GT(limited->y(), limitedAlone);
}

// GetParam returns these strings, which name both the appearance and the screenshot.
INSTANTIATE_TEST_SUITE_P(Appearances, WatcherNoticeViewTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::window
