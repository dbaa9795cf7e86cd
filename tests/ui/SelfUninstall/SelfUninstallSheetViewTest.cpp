/*
 * Drives the uninstall sheet in a live window with clicks and key presses, then compares what is
 * on screen with the model, the store and the fake services. SetUp builds the window, finds the
 * sheet's model inside it and gives it the fakes. A test arranges parts, other copies or a refusal
 * first, and then presents a model. From there it alternates reaches(), which waits until a phase
 * is laid out, with press() or key(), which act on that screen. Looking an item up before
 * reaches() has succeeded may find the screen still being built.
 */
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <map>

#include "SelfUninstallSheetFixture.h"
#include "Theme/ControlMetrics.h"
#include "support/OtherPlatformWords.h"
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
        // An object without a viewModel property, or with one of another type, converts to null
        // here, so something that merely shares the object name is passed over.
        for (auto* object : presentations->findChildren<QObject*>(QStringLiteral("selfUninstallSheet")))
            if (auto* found = object->property("viewModel").value<SelfUninstallSheetModel*>()) sheet = found;
        ASSERT_TRUE(sheet);
        // Done before a test presents anything, so that quitting, opening settings and revealing a
        // copy are counted by the fakes from the first click on.
        sheet->setServices(services);
        // Keys reach the active window only.
        quickWindow->requestActivate();
        ASSERT_TRUE(QmlHarness::processUntil([&] { return quickWindow->isActive(); }));
    }

    void TearDown() override {
        // The window goes while the store and the base fixture's objects still exist. Objects
        // handed to deleteLater would otherwise wait for an event loop, so their DeferredDelete
        // events are sent here, ahead of the base TearDown.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SelfUninstallSheetTest::TearDown();
    }

    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(quickWindow->contentItem(), name); }

    // The text of the named item inside the named row.
    QString textIn(const QString& row, const char* name) {
        // A row that isn't on screen gives a text such as "<no selfUninstallSheet.row.data>", so a
        // failed comparison names it. A missing inner item gives an empty string instead.
        auto* item = shown(row);
        if (!item) return QStringLiteral("<no %1>").arg(row);
        auto* inner = QmlHarness::shownItem(item, QString::fromLatin1(name));
        return inner ? inner->property("text").toString() : QString();
    }

    // Needs the title on screen, as the item is used without a null check: call it once reaches()
    // has succeeded.
    QString heroTitle() { return shown(QStringLiteral("selfUninstallHero.title"))->property("text").toString(); }

    // Lets the sheet work until it is on screen in that phase, each of the
    // screen's rows and buttons laid out.
    bool reaches(const char* phase) {
        // The names are built from what the models hold in that round: a row with the id
        // part.adminHelper is awaited as selfUninstallSheet.row.part.adminHelper, a button by its
        // action. An empty list asks for nothing, so a screen without rows passes on its sheet and
        // its buttons alone.
        return QmlHarness::processUntil([&] {
            if (sheet->phaseName() != QLatin1String(phase) || !shown(QStringLiteral("selfUninstallSheet")))
                return false;
            for (const auto& row : sheet->rows()->rows())
                if (!shown(QStringLiteral("selfUninstallSheet.row.") + QString::fromStdString(row.id))) return false;
            for (const auto* buttons : {sheet->leadingButtons(), sheet->trailingButtons()})
                for (const auto& button : buttons->rows())
                    if (!shown(QStringLiteral("selfUninstallSheet.button.") + QString::fromStdString(button.action)))
                        return false;
            return true;
        });
    }

    bool isGone() {
        return QmlHarness::processUntil([&] { return !shown(QStringLiteral("selfUninstallSheet")); });
    }

    // The named item inside the named row once it is on screen; null if
    // it never comes.
    QQuickItem* waitForItemIn(const QString& row, const char* name) {
        QQuickItem* found = nullptr;
        // The row is looked up afresh in each round, so one that is created or replaced during the
        // wait is still found.
        QmlHarness::processUntil([&] {
            auto* item = shown(row);
            found = item ? QmlHarness::shownItem(item, QString::fromLatin1(name)) : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // The button must be enabled, since a click on a disabled one would do nothing and show up
    // later as a phase that never came. A failed ASSERT here leaves press() but not the test; the
    // reaches() that follows is what stops it.
    void press(const char* action) {
        auto* button = shown(QStringLiteral("selfUninstallSheet.button.") + QLatin1String(action));
        ASSERT_TRUE(button) << action;
        ASSERT_TRUE(button->isEnabled()) << action;
        QmlHarness::click(*quickWindow, *button);
    }

    void key(Qt::Key key) {
        QTest::keyClick(quickWindow, key);
        // Runs the event loop, so that the sheet has had a chance to react before the caller
        // checks anything.
        QmlHarness::process();
    }

    void screenshot(const char* name) {
        QmlHarness::saveScreenshot(*quickWindow, QStringLiteral(VANTOREL_SCREENSHOTS_DIR), QLatin1String(name));
    }

    // Declared ahead of the window that is built from it, because members are destroyed in reverse
    // order.
    QmlHarness harness;
    std::unique_ptr<QObject> window;
    // The same object as window, cast and not owned, so it is stale once TearDown has reset
    // window.
    QQuickWindow* quickWindow = nullptr;
    SelfUninstallSheetModel* sheet = nullptr;
};

TEST_F(SheetViewTest, FromConfirmationThroughAStuckPartToQuitting) {
    // The gate holds the turning off of the admin helper until open() is called below. Without it
    // the sheet could run on to stepFailed before the working screen is checked and photographed.
    auto& turningOff = gate();
    part(Part::adminHelper, true, &turningOff);
    part(Part::cleanupReminder);
    store->setHasFullDiskAccess(true);
    auto model = present();
    ASSERT_TRUE(reaches("confirm"));
    EXPECT_EQ(heroTitle(), "Uninstall Brisklet?");
    EXPECT_EQ(textIn(QStringLiteral("selfUninstallSheet.row.part.adminHelper"), "selfUninstallFactRow.title"),
              "Admin helper");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.cleanupReminder")));
    auto* box = shown(QStringLiteral("selfUninstallSheet.movesData"));
    ASSERT_TRUE(box);
    QmlHarness::click(*quickWindow, *box);
    // Read from the model that present() returned, so the click has to travel from the box on
    // screen through to the model.
    EXPECT_TRUE(model->movesData());
    screenshot("self-uninstall-confirm");

    press("uninstall");
    ASSERT_TRUE(reaches("working"));
    EXPECT_EQ(heroTitle(), "Uninstalling Brisklet");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.data")));
    // Waited for and not just looked up, because reaches() checks that the rows are there and not
    // what is inside them.
    EXPECT_TRUE(
        waitForItemIn(QStringLiteral("selfUninstallSheet.row.part.adminHelper"), "selfUninstallFactRow.spinner"));
    screenshot("self-uninstall-working");

    turningOff.open();
    ASSERT_TRUE(reaches("stepFailed"));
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
    // The fake reports that Login Items opened, so the sheet stays on this screen and
    // uninstallAnyway can still be pressed.
    EXPECT_EQ(services->loginItemsOpened, 1);

    press("uninstallAnyway");
    ASSERT_TRUE(reaches("done"));
    EXPECT_EQ(heroTitle(), "Brisklet is in the Trash");
    EXPECT_EQ(shown(QStringLiteral("selfUninstallHero.subtitle"))->property("text").toString(),
              "Settings and history too.");
    // This desktop has no Full Disk Access list to take Brisklet off.
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.fullDiskAccess")));
    // The stuck part is still listed at the end, while the reminder, which could be turned off, is
    // gone from the list.
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.adminHelper")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.row.part.cleanupReminder")));
    screenshot("self-uninstall-done");

    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.button.quitAndOpenFullDiskAccess")));
    press("quit");
    EXPECT_EQ(services->fullDiskAccessOpened, 0);
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
    EXPECT_TRUE(isGone());
}

TEST_F(SheetViewTest, ReturnNeverStartsTheRemovalAndEscapeCancelsIt) {
    part(Part::finderService);
    otherCopies = {"/Users/x/Applications/Vantorel.app"};
    present();
    ASSERT_TRUE(reaches("confirm"));
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.otherCopyNote")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.movesData"))->isEnabled());

    // A deletion under way holds the uninstall back. The button is disabled at once and checked
    // without a wait; the note and the fade take turns of the event loop.
    store->setIsDeleting(true);
    auto* uninstall = shown(QStringLiteral("selfUninstallSheet.button.uninstall"));
    ASSERT_TRUE(uninstall);
    EXPECT_FALSE(uninstall->isEnabled());
    // The screenshot shows the disabled button once it has faded.
    EXPECT_TRUE(QmlHarness::processUntil([&] {
        return shown(QStringLiteral("selfUninstallSheet.waiting")) &&
               qFuzzyCompare(uninstall->opacity(), theme::buttonOpacity(false));
    }));
    screenshot("self-uninstall-confirm-waiting");
    store->setIsDeleting(false);
    EXPECT_TRUE(QmlHarness::processUntil([&] { return !shown(QStringLiteral("selfUninstallSheet.waiting")); }));

    // Tried after the deletion is over, because a button that is disabled anyway would let this
    // check pass for the wrong reason.
    key(Qt::Key_Return);
    EXPECT_EQ(sheet->phaseName(), "confirm");
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->selfUninstall());
    // The whole list is compared, so a true recorded at any time before the cancel would fail here
    // as well.
    EXPECT_EQ(runningCalls, std::vector<bool>{false});
    EXPECT_TRUE(isGone());
}

TEST_F(SheetViewTest, ASheetShownWhileItsModelStillReadsLoadsIt) {
    part(Part::loginItem);
    // Puts the model into the store directly instead of through present(), which leaves the
    // loading to the sheet. One copy lookup afterwards shows that it loaded once and not twice.
    store->setSelfUninstall(makeModel());
    ASSERT_TRUE(reaches("confirm"));
    EXPECT_EQ(copyLookups, 1);
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallSheet.row.part.loginItem")));
}

// On a desktop with no Login Items settings, a click on the stuck part's
// "Open Login Items" quits and takes the sheet away.
TEST_F(SheetViewTest, OpenLoginItemsQuitsWhereThereIsNothingToOpen) {
    // The fake still counts the request, so loginItemsOpened becomes 1 here too; the sheet quits
    // because of the answer it gets.
    services->opensLoginItems = false;
    part(Part::adminHelper, true);
    present();
    ASSERT_TRUE(reaches("confirm"));
    press("uninstall");
    ASSERT_TRUE(reaches("stepFailed"));
    auto* fix = waitForItemIn(QStringLiteral("selfUninstallSheet.row.part.adminHelper"), "selfUninstallFactRow.fix");
    ASSERT_TRUE(fix);
    QmlHarness::click(*quickWindow, *fix);
    EXPECT_EQ(services->loginItemsOpened, 1);
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
    EXPECT_TRUE(isGone());
}

TEST_F(SheetViewTest, ACopyItCannotMoveIsShownInTheFileManager) {
    // The refusal comes from the mover, so the confirm screen appears as usual and the sheet turns
    // to couldNotMove after uninstall is pressed.
    mover->refusal = SelfUninstallPolicy::Refusal::notThisApp;
    present();
    ASSERT_TRUE(reaches("confirm"));
    press("uninstall");
    ASSERT_TRUE(reaches("couldNotMove"));
    EXPECT_EQ(heroTitle(), "Move Brisklet to the Trash yourself");
    EXPECT_EQ(shown(QStringLiteral("selfUninstallHero.subtitle"))->property("text").toString(),
              "Brisklet couldn\u2019t confirm this copy is its own.");
    EXPECT_TRUE(shown(QStringLiteral("selfUninstallHero.statusCircle")));
    EXPECT_FALSE(shown(QStringLiteral("selfUninstallSheet.rows")));
    screenshot("self-uninstall-could-not-move");

    // The keys work the other way round from the confirm screen: Escape leaves the sheet up, and
    // Return reveals the copy and quits.
    key(Qt::Key_Escape);
    EXPECT_TRUE(store->selfUninstall());
    key(Qt::Key_Return);
    EXPECT_EQ(services->revealed, std::vector<std::filesystem::path>{"/Applications/Vantorel.app"});
    EXPECT_EQ(services->quits, 1);
    EXPECT_FALSE(store->selfUninstall());
}

// Each screen the sheet has on this desktop, with every part listed and
// then stuck, names only this system's things in what it shows and speaks.
TEST_F(SheetViewTest, EveryScreenSpeaksOfThisSystem) {
    std::map<std::string, QStringList> seen;
    // Copies the texts at once, since the next screen replaces them, and files them under the
    // screen's name for the failure messages below.
    const auto look = [&](const char* screen) {
        seen[screen] = QmlHarness::shownTexts(shown(QStringLiteral("selfUninstallSheet")));
    };
    for (const auto which : allSelfUninstallParts) part(which, true);
    otherCopies = {"/opt/Vantorel"};
    store->setHasFullDiskAccess(true);
    present();
    ASSERT_TRUE(reaches("confirm"));
    look("confirm");
    press("uninstall");
    ASSERT_TRUE(reaches("stepFailed"));
    look("stepFailed");
    // One press is enough with all the parts stuck: the sheet goes on to done and doesn't stop
    // again at the next part.
    press("uninstallAnyway");
    ASSERT_TRUE(reaches("done"));
    look("done");
    press("quit");
    ASSERT_TRUE(isGone());

    // The second run uses the same store and window. With no parts left nothing gets stuck, so the
    // refused move is what ends it.
    parts.clear();
    mover->refusal = SelfUninstallPolicy::Refusal::notMovable;
    present();
    ASSERT_TRUE(reaches("confirm"));
    press("uninstall");
    ASSERT_TRUE(reaches("couldNotMove"));
    look("couldNotMove");

    for (const auto& [screen, texts] : seen) {
        // Without this, a screen that gave no texts at all would pass the search for foreign words
        // below.
        EXPECT_FALSE(texts.isEmpty()) << screen << " shows no text";
        for (const auto& text : texts)
            EXPECT_FALSE(text.contains(fixtures::otherPlatformWords()))
                << screen << " shows \"" << text.toStdString() << '"';
    }
}

}  // namespace
}  // namespace vantorel::SelfUninstallView
