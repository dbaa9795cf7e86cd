/*
 * Drives the sheet's view model through its phases over a real store and self-uninstaller, while
 * the parts, the file mover and the desktop services are fakes. A test makes its parts first, then
 * calls `present()`, which loads a model and hands it to the store, and from there on it acts
 * through button actions and reads back the phase, rows and buttons. A run goes as far as it can
 * inside the call that starts it, so expectations follow directly unless a gate holds a step. The
 * table tests reuse one sheet, store and mover for their cases, so each case replaces or resets
 * what an earlier one left behind.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "SelfUninstallSheetFixture.h"
#include "Views/Kit/ControlVariants.h"

namespace vantorel::SelfUninstallView {
namespace {

using namespace vantorel::testing;
using Part = SelfUninstallPart;
using Refusal = SelfUninstallPolicy::Refusal;

// The sheet's view model over the store, its lists under the model tester.
class SheetModelTest : public SelfUninstallSheetTest {
protected:
    // The base goes first because it creates the store that `setStore` then takes as a raw
    // pointer. The sheet is a member of this derived class, so it is destroyed before the store it
    // points to.
    void SetUp() override {
        SelfUninstallSheetTest::SetUp();
        sheet.setServices(services);
        sheet.setStore(store.get());
    }

    // Keeps the list's order, so comparing the result with a vector checks the order of rows or
    // buttons as well as their presence. Works for fact rows and buttons alike, through `rowID`.
    static std::vector<std::string> ids(const auto& list) {
        std::vector<std::string> found;
        for (const auto& row : list.rows()) found.push_back(rowID(row));
        return found;
    }

    // Finds the row by id, then reads it through the model's index and role, the way a view would.
    // Everything comes back as text, so a bool role reads "true" or "false".
    QString rowText(const std::string& id, FactRowListModel::Role role) {
        const auto& rows = sheet.rows()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return sheet.rows()->index(static_cast<int>(i)).data(role).toString();
        // An unknown id has to fail here, because the empty string returned next would satisfy an
        // expectation of "".
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // Looks through the leading list, then the trailing one. The result points at the list's own
    // row, so ask again after each step instead of keeping it. It is null when neither list has
    // the action, and callers use it directly, so ask for a button that the current phase shows.
    const SheetButton* button(const std::string& action) {
        for (const auto* list : {sheet.leadingButtons(), sheet.trailingButtons()})
            for (const auto& shown : list->rows())
                if (shown.action == action) return &shown;
        return nullptr;
    }

    // Starts the run as the Uninstall button does.
    void uninstall() { sheet.trigger(QStringLiteral("uninstall")); }

    // Must stay above the testers: members are initialised in declaration order, and each tester
    // takes one of this sheet's lists.
    SelfUninstallSheetModel sheet;
    // In fatal mode a broken model rule, such as a wrong row insertion, ends the process at the
    // signal that broke it, even if no expectation looks at that list.
    QAbstractItemModelTester rowsTester{sheet.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester leadingTester{sheet.leadingButtons(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester trailingTester{sheet.trailingButtons(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SheetModelTest, TheConfirmScreenListsThePartsOnAndKeepsTheDataForAnotherCopy) {
    struct Case {
        std::vector<Part> on;
        bool otherCopy;
        const char* subtitle;
        std::vector<std::string> rows;
    };
    // The two cases differ in both respects at once: nothing on and no other copy, then two parts
    // on and another copy found. The subtitle follows the parts, the data choice follows the copy.
    const Case cases[] = {
        {{}, false, "Moves Brisklet to the Trash.", {}},
        {{Part::adminHelper, Part::loginItem},
         true,
         "Turns these off, then moves Brisklet to the Trash.",
         {"part.adminHelper", "part.loginItem"}},
    };
    for (const auto& c : cases) {
        // `makeModel()` builds its controls from whatever `parts` holds, so parts of the previous
        // case would show up as extra rows.
        parts.clear();
        for (auto p : c.on) part(p);
        // Set before `present()`, since the lookup reads this list when the model loads.
        otherCopies = c.otherCopy ? std::vector<std::filesystem::path>{"/Users/x/Vantorel.app"}
                                  : std::vector<std::filesystem::path>{};
        present();
        SCOPED_TRACE(c.subtitle);

        EXPECT_EQ(sheet.phaseName(), "confirm");
        EXPECT_EQ(sheet.heroIcon(), "app");
        EXPECT_EQ(sheet.heroTitle(), "Uninstall Brisklet?");
        EXPECT_EQ(sheet.heroSubtitle(), c.subtitle);
        EXPECT_EQ(ids(*sheet.rows()), c.rows);
        EXPECT_EQ(sheet.showsRows(), !c.rows.empty());
        for (const auto& id : c.rows) {
            // A listed part has no state: secondary title, no mark, no value.
            EXPECT_EQ(rowText(id, FactRowListModel::StateNameRole), "");
            EXPECT_EQ(rowText(id, FactRowListModel::IsActiveRole), "false");
            EXPECT_EQ(rowText(id, FactRowListModel::AccessibilityStatusRole), "");
        }
        EXPECT_TRUE(sheet.showsDataChoice());
        // Another copy would still need the settings, so the choice stays visible but locked, with
        // a note beside it.
        EXPECT_EQ(sheet.mayChangeMovesData(), !c.otherCopy);
        EXPECT_EQ(sheet.showsOtherCopyNote(), c.otherCopy);
        // Tries to switch the choice on in both cases. With another copy the request is ignored
        // and `movesData()` stays false; without one it is taken.
        sheet.setMovesData(true);
        EXPECT_EQ(sheet.movesData(), !c.otherCopy);

        EXPECT_EQ(ids(*sheet.leadingButtons()), std::vector<std::string>{});
        EXPECT_EQ(ids(*sheet.trailingButtons()), (std::vector<std::string>{"cancel", "uninstall"}));
        EXPECT_EQ(button("uninstall")->role, kit::ButtonRole::Destructive);
        // Return never starts the removal.
        EXPECT_FALSE(sheet.activateDefault());
        EXPECT_EQ(sheet.phaseName(), "confirm");
        // Takes the model away from the store so that the next case presents a fresh one.
        store->setSelfUninstall(nullptr);
    }
}

// The block comes from the store, not from the uninstaller: the same presented model is refused
// while the flag is set and runs once it is cleared.
TEST_F(SheetModelTest, UninstallWaitsWhileACleanupRuns) {
    present();
    store->setIsDeleting(true);
    EXPECT_TRUE(sheet.showsWaitingIndicator());
    EXPECT_FALSE(button("uninstall")->isEnabled);
    // Triggers the action by name although its button is disabled. The sheet itself has to turn it
    // down, which the unchanged phase and the zero app moves show.
    uninstall();
    EXPECT_EQ(sheet.phaseName(), "confirm");
    EXPECT_EQ(mover->appMoves, 0);

    store->setIsDeleting(false);
    EXPECT_FALSE(sheet.showsWaitingIndicator());
    // The button comes back through the store's change alone, without presenting the sheet again.
    EXPECT_TRUE(button("uninstall")->isEnabled);
    uninstall();
    EXPECT_EQ(sheet.phaseName(), "done");
    EXPECT_EQ(mover->appMoves, 1);
}

// Goes through two runs of one model. The first is held while a part turns off and can be stopped;
// the second is held in the app move and cannot.
TEST_F(SheetModelTest, TheStopButtonStopsBeforeTheNextPartAndNotOnceMovingHasBegun) {
    // Gates live behind unique pointers, so this reference stays valid when the second `gate()`
    // call below grows the vector.
    auto& turningOff = gate();
    part(Part::adminHelper, false, &turningOff);
    part(Part::finderService);
    auto model = present();
    // Returns with the run suspended in the admin helper's `turnOff()`, so the checks below see
    // the sheet in the middle of a step.
    uninstall();

    EXPECT_EQ(sheet.phaseName(), "working");
    EXPECT_EQ(sheet.heroTitle(), "Uninstalling Brisklet");
    // There is no "data" row because the test never asks to move the settings.
    EXPECT_EQ(ids(*sheet.rows()), (std::vector<std::string>{"part.adminHelper", "part.finderService", "app"}));
    EXPECT_EQ(rowText("part.adminHelper", FactRowListModel::StateNameRole), "working");
    EXPECT_EQ(rowText("part.adminHelper", FactRowListModel::AccessibilityStatusRole), "In progress");
    EXPECT_EQ(rowText("part.finderService", FactRowListModel::IsActiveRole), "false");
    EXPECT_EQ(button("stop")->title, "Cancel");
    EXPECT_TRUE(button("stop")->isEnabled);

    sheet.trigger(QStringLiteral("stop"));
    // A stop is a request that waits for the current step to end. Until then the button says so
    // and is disabled, so it cannot be pressed twice.
    EXPECT_EQ(button("stop")->title, "Stopping\u2026");
    EXPECT_FALSE(button("stop")->isEnabled);
    // Resumes the run inside this call: the admin helper goes off, the run sees the stop before
    // the next part, and the sheet is back at its confirm screen.
    turningOff.open();
    EXPECT_EQ(sheet.phaseName(), "confirm");
    // The part turned off before the stop stays off, so the confirm list has shrunk from two parts
    // to one.
    EXPECT_EQ(ids(*sheet.rows()), std::vector<std::string>{"part.finderService"});

    // A run that has reached the bundle cannot be stopped.
    auto& moving = gate();
    // Has to be set before the run starts. This run turns off the Finder service without a wait,
    // as that part has no gate, and then halts in `moveApp()`.
    mover->appGate = &moving;
    uninstall();
    ASSERT_TRUE(moving.isHolding());
    EXPECT_EQ(rowText("app", FactRowListModel::StateNameRole), "working");
    EXPECT_EQ(button("stop")->title, "Cancel");
    EXPECT_FALSE(button("stop")->isEnabled);
    // Sent although the button is disabled; the model must not take it as a stop, or the sheet
    // would promise one that can't happen any more.
    sheet.trigger(QStringLiteral("stop"));
    EXPECT_FALSE(model->isStopping());
    moving.open();
    EXPECT_EQ(sheet.phaseName(), "done");
}

// Each case makes one kind of step fail and checks the title, the buttons and the failed row. What
// is offered depends on whether the data is whole: after `failed` nothing has moved and Cancel is
// there, after `failedPartly` Cancel is gone and "uninstallAnyway" appears.
TEST_F(SheetModelTest, TheFailureScreenNamesWhatFailedAndOffersWhatStillMakesSense) {
    struct Case {
        const char* title;
        std::vector<Part> stayOn;
        std::optional<SelfUninstallDataMove> data;  // none: settings stay
        std::vector<std::string> leading;
        std::vector<std::string> trailing;
        // The one row whose texts are checked. Where two parts fail, as in the second case, it is
        // the first of them.
        std::string row;
        const char* detail;
        const char* fix;
    };
    const Case cases[] = {
        {"Couldn\u2019t turn off Cleanup reminder",
         {Part::cleanupReminder},
         std::nullopt,
         {"uninstallAnyway"},
         {"cancel", "tryAgain"},
         "part.cleanupReminder",
         "Still scheduled",
         ""},
        {"Some parts are still on",
         {Part::adminHelper, Part::finderService},
         std::nullopt,
         {"uninstallAnyway"},
         {"cancel", "tryAgain"},
         "part.adminHelper",
         "Still in Login Items",
         "Open Login Items"},
        {"Couldn\u2019t move settings and history",
         {},
         SelfUninstallDataMove::failed,
         {},
         {"cancel", "tryAgain"},
         "data",
         "Nothing moved",
         ""},
        {"Couldn\u2019t move settings and history",
         {},
         SelfUninstallDataMove::failedPartly,
         {"uninstallAnyway"},
         {"tryAgain"},
         "data",
         "Some are in the Trash",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        parts.clear();
        // Makes the same three parts in each case and lets just the listed ones stay on. In the
        // data cases none is listed, so the parts all turn off and the data move is what fails.
        for (auto p : {Part::adminHelper, Part::finderService, Part::cleanupReminder})
            part(p, std::find(c.stayOn.begin(), c.stayOn.end(), p) != c.stayOn.end());
        if (c.data) mover->dataResult = *c.data;
        auto model = present();
        // A case without a data result leaves the settings where they are, so the mover's answer
        // plays no part in it.
        sheet.setMovesData(c.data.has_value());
        uninstall();

        ASSERT_EQ(sheet.phaseName(), "stepFailed");
        EXPECT_EQ(sheet.heroIcon(), "failed");
        EXPECT_EQ(sheet.heroSymbol(), "exclamationmark");
        EXPECT_EQ(sheet.heroTitle(), c.title);
        EXPECT_EQ(sheet.heroSubtitle(), "Brisklet wasn\u2019t moved.");
        EXPECT_EQ(ids(*sheet.leadingButtons()), c.leading);
        EXPECT_EQ(ids(*sheet.trailingButtons()), c.trailing);
        EXPECT_TRUE(button("tryAgain")->isDefault);
        EXPECT_EQ(rowText(c.row, FactRowListModel::DetailRole), c.detail);
        EXPECT_EQ(rowText(c.row, FactRowListModel::FixTitleRole), c.fix);
        // The spoken value belongs to the failed state, not to the kind of step, so the data row
        // says "Still on" too.
        EXPECT_EQ(rowText(c.row, FactRowListModel::AccessibilityStatusRole), "Still on");
        // The app move comes after the step that failed, so it was never tried and is marked as
        // skipped, not failed.
        EXPECT_EQ(rowText("app", FactRowListModel::StateNameRole), "skipped");
        // Escape cancels only while the data is whole.
        const bool split = model->dataIsSplit();
        // Cancel closes the sheet in the first three cases. In the `failedPartly` case it returns
        // false and the sheet stays, which the next line checks.
        EXPECT_EQ(sheet.activateCancel(), !split);
        EXPECT_EQ(sheet.isPresented(), split);
        // Needed for the split case, whose sheet is still presented here.
        store->setSelfUninstall(nullptr);
        // The mover is shared by the cases, and a case without a data result doesn't set this
        // itself.
        mover->dataResult = SelfUninstallDataMove::moved;
    }
}

TEST_F(SheetModelTest, TryAgainIsTheDefaultOfTheFailureScreen) {
    auto reminder = part(Part::cleanupReminder, true);
    present();
    uninstall();
    ASSERT_EQ(sheet.phaseName(), "stepFailed");
    // The model holds this same part object, so the change reaches the run that Try Again starts,
    // and `turnOff()` now works.
    reminder->staysOn = false;
    EXPECT_TRUE(sheet.activateDefault());
    EXPECT_EQ(sheet.phaseName(), "done");
    // With the part off at last, the done screen has nothing left to list.
    EXPECT_EQ(ids(*sheet.rows()), std::vector<std::string>{});
}

// "Open Login Items" opens the desktop's settings where it has them, and
// where it has none it quits as the done screen's Quit does, from the
// failure screen and from the done screen alike.
TEST_F(SheetModelTest, OpenLoginItemsQuitsWhereTheDesktopHasNoneToOpen) {
    struct Case {
        const char* name;
        bool opensLoginItems;
        bool afterUninstallAnyway;
        int quits;
    };
    const Case cases[] = {
        {"settings to open, failure screen", true, false, 0},
        {"none to open, failure screen", false, false, 1},
        {"none to open, done screen", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts.clear();
        // A part that stays on brings the run to the failure screen and leaves a row with the
        // "Open Login Items" fix, which is still there after uninstalling anyway.
        part(Part::adminHelper, true);
        // A new recorder starts its counters at zero, but the sheet keeps using the old one until
        // `setServices` hands this one over.
        services = std::make_shared<FakeSheetServices>();
        services->opensLoginItems = c.opensLoginItems;
        sheet.setServices(services);
        present();
        uninstall();
        ASSERT_EQ(sheet.phaseName(), "stepFailed");
        if (c.afterUninstallAnyway) {
            sheet.trigger(QStringLiteral("uninstallAnyway"));
            ASSERT_EQ(sheet.phaseName(), "done");
        }
        ASSERT_EQ(rowText("part.adminHelper", FactRowListModel::FixTitleRole), "Open Login Items");
        sheet.openLoginItems();
        // The request reaches the desktop in all three cases; its answer decides whether a quit
        // follows.
        EXPECT_EQ(services->loginItemsOpened, 1);
        EXPECT_EQ(services->quits, c.quits);
        // The fake quit closes the sheet at once, so one quit means the sheet is gone and no quit
        // means it is still up.
        EXPECT_EQ(sheet.isPresented(), c.quits == 0);
        if (sheet.isPresented()) store->dismissSelfUninstall();
    }
}

TEST_F(SheetModelTest, TheDoneScreenListsWhatStayedOnAndQuitsTheWayTheUserChose) {
    struct Case {
        bool hadFullDiskAccess;
        bool hasFullDiskAccessSettings;
        bool movesData;
        const char* subtitle;
        std::vector<std::string> buttons;
        // Also tells whether the reminder box is expected: 1 means box and opening, 0 means
        // neither. The box needs both the access and a settings list to open.
        int fullDiskAccessOpened;
    };
    const Case cases[] = {
        {true, true, false, "", {"quitOnly", "quitAndOpenFullDiskAccess"}, 1},
        // No list to take Brisklet off: nothing to remind of or open.
        {true, false, false, "", {"quit"}, 0},
        {false, true, true, "Settings and history too.", {"quit"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hadFullDiskAccess << c.hasFullDiskAccessSettings << c.movesData);
        parts.clear();
        part(Part::adminHelper, true);
        // This one does turn off, so the done screen must leave it out and list the admin helper
        // alone.
        part(Part::loginItem);
        services = std::make_shared<FakeSheetServices>();
        services->hasFullDiskAccessSettings = c.hasFullDiskAccessSettings;
        sheet.setServices(services);
        // Set before `present()`, because the sheet reads the access at that moment.
        store->setHasFullDiskAccess(c.hadFullDiskAccess);
        present();
        sheet.setMovesData(c.movesData);
        uninstall();
        ASSERT_EQ(sheet.phaseName(), "stepFailed");
        sheet.trigger(QStringLiteral("uninstallAnyway"));

        ASSERT_EQ(sheet.phaseName(), "done");
        EXPECT_EQ(sheet.heroIcon(), "done");
        EXPECT_EQ(sheet.heroGlyphColor(), "statusSafeText");
        EXPECT_EQ(sheet.heroTitle(), "Brisklet is in the Trash");
        EXPECT_EQ(sheet.heroSubtitle(), c.subtitle);
        EXPECT_EQ(ids(*sheet.rows()), std::vector<std::string>{"part.adminHelper"});
        EXPECT_EQ(rowText("part.adminHelper", FactRowListModel::DetailRole), "Still in Login Items");
        EXPECT_EQ(rowText("part.adminHelper", FactRowListModel::FixTitleRole), "Open Login Items");
        // The fake desktop has settings to open here, so this does not quit, and the single quit
        // counted below belongs to the default button.
        sheet.openLoginItems();
        EXPECT_EQ(services->loginItemsOpened, 1);
        EXPECT_EQ(sheet.showsFullDiskAccessBox(), c.fullDiskAccessOpened == 1);
        EXPECT_EQ(ids(*sheet.trailingButtons()), c.buttons);
        // The default is the last button: "quitAndOpenFullDiskAccess" in the first case, plain
        // "quit" in the others.
        EXPECT_TRUE(button(c.buttons.back())->isDefault);
        EXPECT_FALSE(sheet.activateCancel());

        EXPECT_TRUE(sheet.activateDefault());
        EXPECT_EQ(services->fullDiskAccessOpened, c.fullDiskAccessOpened);
        EXPECT_EQ(services->quits, 1);
        EXPECT_TRUE(services->revealed.empty());
        EXPECT_FALSE(store->selfUninstall());
        EXPECT_FALSE(sheet.isPresented());
    }
}

// The revealed path depends on the refusal. A translocated app shows its original if one is known
// and otherwise the running bundle; on a read-only volume the bundle is shown even though the
// third case supplies an original.
TEST_F(SheetModelTest, ARefusedMoveShowsWhereTheUserKeepsTheApp) {
    const std::filesystem::path translocated = "/private/var/folders/x/AppTranslocation/ABC/d/Vantorel.app";
    struct Case {
        Refusal refusal;
        const char* reason;
        std::filesystem::path bundle;
        std::optional<std::filesystem::path> original;
        std::filesystem::path revealed;
    };
    const Case cases[] = {
        {Refusal::translocated, "Brisklet is running from a temporary copy.", translocated,
         "/Users/x/Downloads/Vantorel.app", "/Users/x/Downloads/Vantorel.app"},
        {Refusal::translocated, "Brisklet is running from a temporary copy.", translocated, std::nullopt, translocated},
        {Refusal::readOnlyVolume, "Brisklet is running from a disk image.", "/Volumes/Brisklet/Vantorel.app",
         "/elsewhere/Vantorel.app", "/Volumes/Brisklet/Vantorel.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        services = std::make_shared<FakeSheetServices>();
        services->bundle = c.bundle;
        services->original = c.original;
        sheet.setServices(services);
        // Each case sets its own refusal, so none carries over. There are no parts here, which
        // leaves the refused app move as the thing that ends the run.
        mover->refusal = c.refusal;
        present();
        uninstall();

        ASSERT_EQ(sheet.phaseName(), "couldNotMove");
        EXPECT_EQ(sheet.heroIcon(), "warning");
        EXPECT_EQ(sheet.heroFillColor(), "statusCheckFill");
        EXPECT_EQ(sheet.heroTitle(), "Move Brisklet to the Trash yourself");
        EXPECT_EQ(sheet.heroSubtitle(), c.reason);
        EXPECT_FALSE(sheet.showsRows());
        EXPECT_EQ(ids(*sheet.trailingButtons()), (std::vector<std::string>{"quit", "revealAndQuit"}));
        EXPECT_EQ(button("quit")->role, kit::ButtonRole::Secondary);
        EXPECT_TRUE(sheet.activateDefault());
        // Exactly one path, so showing both the original and the bundle would fail.
        EXPECT_EQ(services->revealed, std::vector<std::filesystem::path>{c.revealed});
        EXPECT_EQ(services->quits, 1);
        EXPECT_FALSE(store->selfUninstall());
    }
}

TEST_F(SheetModelTest, CancelTellsTheModelAndClosesTheSheet) {
    part(Part::loginItem);
    present();
    EXPECT_TRUE(sheet.activateCancel());
    // The model reports that it is not running, once. There is no `true` before it because no run
    // was started.
    EXPECT_EQ(runningCalls, std::vector<bool>{false});
    EXPECT_FALSE(store->selfUninstall());
    // Without a model the sheet has no phase, and its row and button lists are emptied with it.
    EXPECT_EQ(sheet.phaseName(), "");
    EXPECT_EQ(sheet.rows()->count(), 0);
    EXPECT_EQ(sheet.trailingButtons()->count(), 0);
    // A late click of a button that has gone does nothing.
    sheet.trigger(QStringLiteral("uninstall"));
    EXPECT_EQ(mover->appMoves, 0);
}

TEST_F(SheetModelTest, TheSheetLoadsOnlyAModelStillReading) {
    part(Part::finderService);
    // Uses `makeModel()` instead of `present()`, which would load the model and skip the reading
    // phase under test.
    auto model = makeModel();
    store->setSelfUninstall(model);
    EXPECT_EQ(sheet.phaseName(), "reading");
    EXPECT_TRUE(sheet.showsSpinner());
    EXPECT_EQ(ids(*sheet.trailingButtons()), std::vector<std::string>{"cancel"});
    sheet.appear();
    // The count of copy lookups stands for the number of loads: the first `appear()` loads, and
    // the second finds the model past reading and leaves it alone.
    EXPECT_EQ(copyLookups, 1);
    EXPECT_EQ(sheet.phaseName(), "confirm");
    sheet.appear();
    EXPECT_EQ(copyLookups, 1);
}

TEST_F(SheetModelTest, FullDiskAccessIsReadWhenTheSheetIsPresented) {
    // No new `setServices` call is needed, since the sheet already shares this object from
    // `SetUp()`.
    services->hasFullDiskAccessSettings = true;
    store->setHasFullDiskAccess(true);
    present();
    // Turned off after presenting. The sheet must go by the earlier reading, or the reminder on
    // the done screen would vanish.
    store->setHasFullDiskAccess(false);
    EXPECT_TRUE(sheet.hadFullDiskAccess());
    uninstall();
    EXPECT_TRUE(sheet.showsFullDiskAccessBox());
}

}  // namespace
}  // namespace vantorel::SelfUninstallView
