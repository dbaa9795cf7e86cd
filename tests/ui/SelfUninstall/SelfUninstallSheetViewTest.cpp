#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "SelfUninstallSheetFixture.h"
#include "support/PresentationsWindow.h"
#include "support/QmlHarness.h"

namespace vantorel::SelfUninstallView {
namespace {

using namespace vantorel::testing;
using fixtures::QmlHarness;
using Part = SelfUninstallPart;

// The window's presentations, as the main window lays them over its
// content, with the store of the test; the sheet reaches the fake services.
class SheetViewTest : public SelfUninstallSheetTest {
protected:
    void SetUp() override {
        SelfUninstallSheetTest::SetUp();
        window = createPresentationsWindow(harness, store.get());
        ASSERT_TRUE(window);
        quickWindow = qobject_cast<QQuickWindow*>(window.get());
        auto* presentations = window->findChild<QQuickItem*>(QStringLiteral("presentations"));
        ASSERT_TRUE(presentations);
        for (auto* object : presentations->findChildren<QObject*>(QStringLiteral("selfUninstallSheet")))
            if (auto* found = object->property("viewModel").value<SelfUninstallSheetModel*>()) sheet = found;
        ASSERT_TRUE(sheet);
        sheet->setServices(services);
        quickWindow->requestActivate();
        QmlHarness::process(50);
    }

    void TearDown() override {
        window.reset();
        QmlHarness::process(50);
        SelfUninstallSheetTest::TearDown();
    }

    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(quickWindow->contentItem(), name); }

    // The text of the named item inside the named row.
    QString textIn(const QString& row, const char* name) {
        auto* item = shown(row);
        if (!item) return QStringLiteral("<no %1>").arg(row);
        auto* inner = QmlHarness::shownItem(item, QString::fromLatin1(name));
        return inner ? inner->property("text").toString() : QString();
    }

    QString heroTitle() { return shown(QStringLiteral("selfUninstallHero.title"))->property("text").toString(); }

    void press(const char* action) {
        auto* button = shown(QStringLiteral("selfUninstallSheet.button.") + QLatin1String(action));
        ASSERT_TRUE(button) << action;
        ASSERT_TRUE(button->isEnabled()) << action;
        QmlHarness::click(*quickWindow, *button);
        QmlHarness::process(200);
    }

    void key(Qt::Key key) {
        QTest::keyClick(quickWindow, key);
        QmlHarness::process(50);
    }

    void screenshot(const char* name) {
        QmlHarness::saveScreenshot(*quickWindow, QStringLiteral(VANTOREL_SCREENSHOTS_DIR), QLatin1String(name));
    }

    QmlHarness harness;
    std::unique_ptr<QObject> window;
    QQuickWindow* quickWindow = nullptr;
    SelfUninstallSheetModel* sheet = nullptr;
};

TEST_F(SheetViewTest, FromConfirmationThroughAStuckPartToQuitting) {
    auto& turningOff = gate();
    part(Part::adminHelper, true, &turningOff);
    part(Part::cleanupReminder);
    store->setHasFullDiskAccess(true);
    auto model = present();
    QmlHarness::process(300);

    ASSERT_TRUE(shown(QStringLiteral("selfUninstallSheet")));
    EXPECT_EQ(heroTitle(), "Uninstall Brisklet?");
    EXPECT_EQ(textIn(QStringLiteral("selfUninstallSheet.row.part.adminHelper"), "selfUninstallFactRow.title"),
              "Admin helper");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.cleanupReminder")));
    auto* box = shown(QStringLiteral("selfUninstallSheet.movesData"));
    ASSERT_TRUE(box);
    QmlHarness::click(*quickWindow, *box);
    EXPECT_TRUE(model->movesData());
    screenshot("self-uninstall-confirm");

    press("uninstall");
    ASSERT_EQ(sheet->phaseName(), "working");
    EXPECT_EQ(heroTitle(), "Uninstalling Brisklet");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.data")));
    auto* working = shown(QStringLiteral("selfUninstallSheet.row.part.adminHelper"));
    ASSERT_TRUE(working);
    EXPECT_TRUE(QmlHarness::shownItem(working, QStringLiteral("selfUninstallFactRow.spinner")));
    screenshot("self-uninstall-working");

    turningOff.open();
    QmlHarness::process(300);
    ASSERT_EQ(sheet->phaseName(), "stepFailed");
    EXPECT_EQ(heroTitle(), "Couldn\u2019t turn off Admin helper");
    auto* failed = shown(QStringLiteral("selfUninstallSheet.row.part.adminHelper"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(textIn(QStringLiteral("selfUninstallSheet.row.part.adminHelper"), "selfUninstallFactRow.detail"),
              "Still in Login Items");
    // The spinner and the mark cross-fade; a loaded machine may take longer
    // than the turns above to play it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !QmlHarness::shownItem(failed, QStringLiteral("selfUninstallFactRow.spinner")) &&
                   QmlHarness::shownItem(failed, QStringLiteral("selfUninstallFactRow.mark"));
        },
        20000));
    auto* fix = QmlHarness::shownItem(failed, QStringLiteral("selfUninstallFactRow.fix"));
    ASSERT_TRUE(fix);
    screenshot("self-uninstall-step-failed");
    QmlHarness::click(*quickWindow, *fix);
    EXPECT_EQ(services->loginItemsOpened, 1);

    press("uninstallAnyway");
    ASSERT_EQ(sheet->phaseName(), "done");
    EXPECT_EQ(heroTitle(), "Brisklet is in the Trash");
    EXPECT_EQ(shown(QStringLiteral("selfUninstallHero.subtitle"))->property("text").toString(),
              "Settings and history too.");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.fullDiskAccess")));
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.adminHelper")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.row.part.cleanupReminder")));
    screenshot("self-uninstall-done");

    press("quitAndOpenFullDiskAccess");
    EXPECT_EQ(services->fullDiskAccessOpened, 1);
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
    QmlHarness::process(200);
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet")));
}

TEST_F(SheetViewTest, ReturnNeverStartsTheRemovalAndEscapeCancelsIt) {
    part(Part::finderService);
    otherCopies = {"/Users/x/Applications/Vantorel.app"};
    present();
    QmlHarness::process(300);
    ASSERT_TRUE(shown(QStringLiteral("selfUninstallSheet")));
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.otherCopyNote")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.movesData"))->isEnabled());

    store->setIsDeleting(true);
    QmlHarness::process(350);  // the disabled button has faded
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.waiting")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.button.uninstall"))->isEnabled());
    screenshot("self-uninstall-confirm-waiting");
    store->setIsDeleting(false);
    QmlHarness::process(50);
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.waiting")));

    key(Qt::Key_Return);
    EXPECT_EQ(sheet->phaseName(), "confirm");
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->selfUninstall());
    EXPECT_EQ(runningCalls, std::vector<bool>{false});
    QmlHarness::process(200);
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet")));
}

TEST_F(SheetViewTest, ASheetShownWhileItsModelStillReadsLoadsIt) {
    part(Part::loginItem);
    store->setSelfUninstall(makeModel());
    QmlHarness::process(300);
    EXPECT_EQ(copyLookups, 1);
    EXPECT_EQ(sheet->phaseName(), "confirm");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.loginItem")));
}

// On a desktop with no Login Items settings, a click on the stuck part's
// "Open Login Items" quits and takes the sheet away.
TEST_F(SheetViewTest, OpenLoginItemsQuitsWhereThereIsNothingToOpen) {
    services->opensLoginItems = false;
    part(Part::adminHelper, true);
    present();
    QmlHarness::process(300);
    press("uninstall");
    ASSERT_EQ(sheet->phaseName(), "stepFailed");
    QQuickItem* fix = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* failed = shown(QStringLiteral("selfUninstallSheet.row.part.adminHelper"));
            fix = failed ? QmlHarness::shownItem(failed, QStringLiteral("selfUninstallFactRow.fix")) : nullptr;
            return fix != nullptr;
        },
        20000));
    QmlHarness::click(*quickWindow, *fix);
    EXPECT_EQ(services->loginItemsOpened, 1);
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("selfUninstallSheet")); }, 20000));
}

TEST_F(SheetViewTest, ACopyItCannotMoveIsShownInTheFileManager) {
    mover->refusal = SelfUninstallPolicy::Refusal::notThisApp;
    present();
    QmlHarness::process(300);
    press("uninstall");
    ASSERT_EQ(sheet->phaseName(), "couldNotMove");
    EXPECT_EQ(heroTitle(), "Move Brisklet to the Trash yourself");
    EXPECT_EQ(shown(QStringLiteral("selfUninstallHero.subtitle"))->property("text").toString(),
              "Brisklet couldn\u2019t confirm this copy is its own.");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallHero.statusCircle")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.rows")));
    screenshot("self-uninstall-could-not-move");

    key(Qt::Key_Escape);
    EXPECT_TRUE(store->selfUninstall());
    key(Qt::Key_Return);
    EXPECT_EQ(services->revealed, std::vector<std::filesystem::path>{"/Applications/Vantorel.app"});
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
}

}  // namespace
}  // namespace vantorel::SelfUninstallView
