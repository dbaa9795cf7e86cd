/*
 * Tests the presenter without a window: changes go into the store or the content model, and the
 * tests read which sheet, alert, overlay or badge is due. Closing a presentation goes back through
 * the presenter, which clears the state behind it and lets the next one come up. Two replacements
 * make the side effects visible: a scheduler that holds delayed actions until the test runs them,
 * and a disk object that records each refresh. Only tests with a real removal have to wait for
 * work in the background.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Services/Store/CleaningFixture.h"
#include "Views/Celebration/CelebrationController.h"
#include "Views/Cleanup/WindowPresenter.h"
#include "Views/Kit/AdaptiveBrandIconImage.h"
#include "Views/Window/ContentViewModel.h"

namespace vantorel::Cleanup {
namespace {

using namespace vantorel::testing;

// Counts the disk refreshes the presenter asks for, and how.
class RecordingDisk : public QObject {
    Q_OBJECT
public:
    // Keeps the animated flag of each call, so the list shows both how many refreshes came and of
    // what kind. Being invokable, the method can be called by name through Qt's meta-object
    // system; that needs the moc file included at the end.
    Q_INVOKABLE void refresh(bool animated = false) { refreshes.push_back(animated); }
    std::vector<bool> refreshes;
};

// Holds delayed actions until the test runs them.
struct ManualScheduler {
    struct Pending {
        // Only recorded for the test to check; no time actually passes.
        int milliseconds;
        std::function<void()> action;
    };
    std::vector<Pending> pending;
    // Empties the list before running anything. An action that schedules another one adds it to
    // the fresh list, where it waits for the next call and does not disturb the loop.
    void runAll() {
        auto due = std::exchange(pending, {});
        for (auto& entry : due) entry.action();
    }
};

class WindowPresenterTest : public CleaningTest {
protected:
    void SetUp() override {
        store = makeCleaningStore();
        // Installed before the store, so that nothing the presenter schedules on connecting can
        // end up on a real timer. The context object is ignored, so nothing cancels an action when
        // that object goes away.
        presenter.setScheduler([this](int ms, QObject*, std::function<void()> action) {
            scheduler.pending.push_back({ms, std::move(action)});
        });
        presenter.setStore(store.get());
        presenter.setDiskStore(&disk);
        // Attached for the whole test, so every change of the sheet's rows is checked, not only
        // the final state.
        tester = std::make_unique<QAbstractItemModelTester>(presenter.deletionSheet()->items(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Two safe folders and one check-first folder, all selected.
    void selectThree() {
        // The sizes add up to the 600 bytes that the sheet's size line names.
        auto a = pathItem(caches("a"), 300);
        auto b = pathItem(caches("b"), 200);
        auto c = pathItem(caches("c"), 100);
        c.safetyInfo = safety(SafetyLevel::medium);
        store->setCacheItems({a, b, c});
        store->scanSelection().setCacheIDs({a.id(), b.id(), c.id()});
    }

    // Declared before the presenter, so it is destroyed after it.
    std::unique_ptr<KestroStore> store;
    WindowPresenter presenter;
    RecordingDisk disk;
    ManualScheduler scheduler;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(WindowPresenterTest, TheDeletionSheetOpensWithTheSelectionAndConfirmRunsTheCleanupUnderItsSummary) {
    selectThree();
    store->setShowDeletionSheet(true);

    ASSERT_EQ(presenter.activeSheet(), "deletion");
    auto* sheet = presenter.deletionSheet();
    EXPECT_EQ(sheet->title(), "Move selected items to Trash?");
    EXPECT_EQ(sheet->confirmTitle(), "Move 3 to Trash");
    EXPECT_EQ(sheet->sizeLine(), "Moving 600 bytes to Trash");
    EXPECT_EQ(sheet->items()->rowCount(), 6);  // two headers, one note, three cards
    // The check-first group leads the list although its item was added last.
    EXPECT_EQ(sheet->items()->index(0).data(DeletionSheetItems::TextRole), "Check First");

    presenter.confirmDeletion();
    EXPECT_EQ(presenter.activeSheet(), "");
    // The cleanup runs in the background; the session must exist and the removal must have ended
    // before the summary is judged.
    ASSERT_TRUE(waitUntil([&] { return store->manualDeletionSession() && !store->isDeleting(); }));
    EXPECT_NE(presenter.cleanupSummary(), nullptr);
    EXPECT_FALSE(presenter.showsRemovalBadge());
    // The confirmed cleanup shows its summary, never the receipt.
    EXPECT_EQ(presenter.activeSheet(), "");
    EXPECT_FALSE(presenter.receipt());

    // Clears the last report together with the session. If the report stayed, it could come up as
    // a receipt once the summary is gone.
    presenter.completeDeletionSummary();
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_FALSE(store->lastDeletionReport());
    EXPECT_EQ(presenter.cleanupSummary(), nullptr);
    // Nothing is refreshed yet: the disk is read only after the summary has had time to leave.
    EXPECT_TRUE(disk.refreshes.empty());
    ASSERT_EQ(scheduler.pending.size(), 2u);  // the fading controller and the disk refresh
    EXPECT_EQ(scheduler.pending[1].milliseconds, 350);
    scheduler.runAll();
    // One refresh, and an animated one.
    EXPECT_EQ(disk.refreshes, std::vector<bool>{true});
    EXPECT_FALSE(presenter.receipt());
}

TEST_F(WindowPresenterTest, EachCardCarriesTheFindingItCameFromForItsIcon) {
    // A finding with two folders; the candidate below names only the second, so the match has to
    // look at every path of a finding.
    const auto slack = cacheItem("Slack", {caches("com.tinyspeck.slackmacgap"), caches("Slack")}, 300);
    const auto tool = devTool("npm", {home.path(".npm/_cacache")}, 200);
    store->setCacheItems({slack});
    store->setDevTools({tool});
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("Slack"), 300),
                                                              candidateAt(home.path(".npm/_cacache"), 200),
                                                              candidateAt(caches("org.example.loose"), 100)});
    store->setShowDeletionSheet(true);
    ASSERT_EQ(presenter.activeSheet(), "deletion");

    auto* items = presenter.deletionSheet()->items();
    // Keyed by location, which here is the last folder name of each candidate's path.
    std::map<std::string, QVariant> iconByLocation;
    for (int row = 0; row < items->rowCount(); ++row) {
        const auto index = items->index(row);
        if (index.data(DeletionSheetItems::KindRole).toString() != "card") {
            EXPECT_EQ(index.data(DeletionSheetItems::IconSourceRole).toString(), "") << "only cards have an icon";
            continue;
        }
        iconByLocation[index.data(DeletionSheetItems::LocationRole).toString().toStdString()] =
            index.data(DeletionSheetItems::IconSourceRole);
    }
    // Confirms that no two cards shared a location and overwrote each other.
    ASSERT_EQ(iconByLocation.size(), 3u);
    const auto& slackIcon = iconByLocation.at("Slack");
    // Has to be fatal: the cast of the raw data below is valid only if the variant really holds
    // this type.
    ASSERT_EQ(slackIcon.metaType(), QMetaType::fromType<CacheItem>()) << "the second folder of the finding";
    EXPECT_EQ(static_cast<const CacheItem*>(slackIcon.constData())->id(), slack.id());
    const auto& toolIcon = iconByLocation.at("_cacache");
    ASSERT_EQ(toolIcon.metaType(), QMetaType::fromType<DevTool>());
    EXPECT_EQ(static_cast<const DevTool*>(toolIcon.constData())->id, tool.id);
    // A folder that belongs to no finding gets a plain icon name and not an object.
    EXPECT_EQ(iconByLocation.at("org.example.loose").toString(), "folder") << "no finding holds it";
}

TEST_F(WindowPresenterTest, UnderReduceMotionTheSummaryLeavesAndTheDiskIsReadAtOnce) {
    presenter.setReduceMotion(true);
    // A session set directly is enough for a summary; no removal runs here.
    store->setManualDeletionSession(std::make_shared<DeletionSession>(10, 1, Date{}));
    ASSERT_NE(presenter.cleanupSummary(), nullptr);
    EXPECT_EQ(presenter.sessionChangeMilliseconds(), 0);

    presenter.completeDeletionSummary();
    // The refresh has already happened although the held actions were never run, and it is not
    // animated.
    EXPECT_EQ(disk.refreshes, std::vector<bool>{false});
}

// One candidate raises all three concerns, so each pass walks the same chain and leaves it at a
// different point. With cancelAt 2 it confirms highRisk and missingLockfile, then cancels at
// uncommittedGit.
TEST_F(WindowPresenterTest, TheConfirmationsFollowInOrderAndCancellingAnyLeavesNothingStaged) {
    struct Case {
        const char* name;
        int cancelAt;  // 0: Not Sure, 1: missing lockfile, 2: uncommitted changes
    };
    for (const Case& c : {Case{"not sure", 0}, Case{"lockfile", 1}, Case{"git", 2}}) {
        auto candidate = candidateAt(caches("x"), 10, SafetyLevel::unknown);
        candidate.reinstallSafety = ReinstallSafetyStatus::missingLockfile;
        candidate.gitStatus = GitWorktreeStatus::dirty;
        store->setDeletionSheetCandidates(KestroStore::Candidates{candidate});
        store->setShowDeletionSheet(true);
        ASSERT_TRUE(presenter.deletionSheet()->showsElevatedRiskLayout()) << c.name;
        EXPECT_EQ(presenter.deletionSheet()->confirmTitle(), "Continue");
        EXPECT_EQ(presenter.deletionSheet()->minimumHeight(), 520);
        // Confirming the sheet starts no removal yet; it only leads to the first alert.
        presenter.confirmDeletion();

        const char* order[] = {"highRisk", "missingLockfile", "uncommittedGit"};
        const char* titles[] = {"Clean items marked Not Sure?", "Missing reinstall instructions",
                                "You have unsaved code changes nearby"};
        // Indexed like the two lists above; the last alert words its cancel button differently.
        const char* cancels[] = {"Cancel", "Cancel", "Pause"};
        for (int step = 0; step < c.cancelAt; ++step) {
            ASSERT_EQ(presenter.activeAlert(), order[step]) << c.name;
            presenter.confirmAlert();
        }
        ASSERT_EQ(presenter.activeAlert(), order[c.cancelAt]) << c.name;
        EXPECT_EQ(presenter.alertTitle(), titles[c.cancelAt]);
        EXPECT_EQ(presenter.alertCancelTitle(), cancels[c.cancelAt]);
        EXPECT_FALSE(presenter.alertMessage().isEmpty());
        presenter.cancelAlert();

        EXPECT_EQ(presenter.activeAlert(), "") << c.name;
        // Candidates are staged in two places on the way, and both have to be empty. Anything left
        // there could be picked up by a later confirmation.
        EXPECT_FALSE(store->unpublished().stagedDeletionCandidates) << c.name;
        EXPECT_FALSE(store->unpublished().highRiskDeletionStagingCandidates) << c.name;
        // Gives a removal started by mistake the chance to reach the deleter before the check.
        QTest::qWait(10);
        EXPECT_TRUE(deleter->recorded().empty()) << c.name;
    }
}

TEST_F(WindowPresenterTest, TheErrorAlertShowsTheMessageAndOKClearsIt) {
    store->setErrorMessage(std::string("Unable to clean selected items. Please try again."));
    ASSERT_EQ(presenter.activeAlert(), "error");
    EXPECT_EQ(presenter.alertTitle(), "Something went wrong");
    EXPECT_EQ(presenter.alertMessage(), "Unable to clean selected items. Please try again.");
    // An empty cancel title means the alert has only its OK button.
    EXPECT_EQ(presenter.alertCancelTitle(), "");
    EXPECT_EQ(presenter.alertConfirmTitle(), "OK");
    presenter.cancelAlert();  // closing the alert any way clears the text
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(WindowPresenterTest, OnlyTheFirstDuePresentationShowsAndEachStandInClosesThroughTheStore) {
    // Everything is made due at once, with the error first, to show that the order of appearance
    // does not follow the order of the calls.
    store->setErrorMessage(std::string("Failed"));
    store->setUninstallPlan(UninstallPlan{});
    store->setPendingDuplicateCleanup(DuplicateCleanupRequest{});
    store->setIsLookDeeperPresented(true);
    window::ContentViewModel content;
    presenter.setContentModel(&content);
    content.openRAMTools();

    // The fixed order in which due sheets come up. Each dismissal clears the state behind one
    // sheet, and the next one follows without further calls.
    const char* expected[] = {"lookDeeper", "duplicateCleanup", "uninstallReview"};
    for (const char* name : expected) {
        ASSERT_EQ(presenter.activeSheet(), name);
        EXPECT_EQ(presenter.activeAlert(), "") << "no alert over a sheet";
        EXPECT_FALSE(presenter.activeSheetTitle().isEmpty());
        presenter.dismissActiveSheet();
    }
    // The memory sheet is the content's: closing it clears the content's flag.
    ASSERT_EQ(presenter.activeSheet(), "ramTools");
    EXPECT_EQ(presenter.activeAlert(), "");
    presenter.dismissActiveSheet();
    EXPECT_FALSE(content.showsRAMTools());
    EXPECT_EQ(presenter.activeSheet(), "");
    EXPECT_FALSE(store->isAnotherSheetOpen());
    // The error was only held back while sheets were open, not lost.
    EXPECT_EQ(presenter.activeAlert(), "error");
}

TEST_F(WindowPresenterTest, TheMemorySheetFollowsTheContentsFlagAndClosingItClearsTheRowsHighlight) {
    window::ContentViewModel content;
    content.setStore(store.get());
    presenter.setContentModel(&content);
    content.chooseTab("devTools");
    // Created after the tab was chosen, so it counts only the changes from opening and closing the
    // sheet.
    QSignalSpy presentation(&presenter, &WindowPresenter::presentationChanged);

    content.openRAMTools();
    EXPECT_EQ(presenter.activeSheet(), "ramTools");
    // Exactly one signal for opening; closing adds the second.
    EXPECT_EQ(presentation.count(), 1);
    // The sheet's row is highlighted in addition to the chosen tab's row, and closing the sheet
    // removes only the former.
    EXPECT_EQ(content.selectedRows(), (QStringList{"nav.devTools", "nav.ramTools"}));

    presenter.dismissActiveSheet();
    EXPECT_EQ(presenter.activeSheet(), "");
    EXPECT_EQ(content.selectedRows(), QStringList{"nav.devTools"});
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::devTools);
    EXPECT_EQ(presentation.count(), 2);
}

TEST_F(WindowPresenterTest, AReportWithoutASummaryGetsItsReceiptOnce) {
    DeletionReport report;
    report.id = "r1";
    report.bytesMovedToTrash = 3'000;
    report.bytesRemovedDirectly = 1'000;
    for (int i = 0; i < 3; ++i) report.deletedItems.push_back(DeletedItem::make("/m", 1'000, {}, true));
    // The false marks an item that was removed directly. It is left out of the moved count, which
    // stays at 3 of the 4 items.
    report.deletedItems.push_back(DeletedItem::make("/d", 1'000, {}, false));
    store->setLastDeletionReport(report);

    ASSERT_EQ(presenter.activeSheet(), "receipt");
    EXPECT_EQ(presenter.receiptLines(),
              (QStringList{"3 KB moved to Trash", "3 items moved to Trash", "1 KB removed directly"}));
    // Runs parallel to the lines: the entry at one index names the kind of the line at the same
    // index.
    EXPECT_EQ(presenter.receiptLineKinds(), (QStringList{"movedBytes", "movedCount", "removed"}));
    // Closing the receipt does not make the presenter forget the report: the same id set again
    // opens nothing.
    presenter.finishReceipt();
    EXPECT_EQ(presenter.activeSheet(), "");

    // The same report assigned again is no new cleanup.
    store->setLastDeletionReport(report);
    EXPECT_EQ(presenter.activeSheet(), "");
}

// The command-line tools sheet is its own receipt: its Done closes all.
TEST_F(WindowPresenterTest, ARemovalOfCommandLineToolsEndsWithItsSheetAndNoSecondReceipt) {
    // The plan is empty; only its phase matters here.
    auto plan = CommandLineToolRemovalPlan::make({}, {});
    // The report arrives while the plan is in this phase, which is how it is taken as the result
    // of the tools' removal.
    plan.phase = CommandLineToolRemovalPlan::Phase::working;
    store->setCommandLineToolRemovalPlan(plan);
    DeletionReport report;
    report.id = "tools";
    report.deletedItems.push_back(DeletedItem::make("/home/u/.local/bin/tool", 1'000, {}, true));
    store->setLastDeletionReport(report);
    plan.phase = CommandLineToolRemovalPlan::Phase::finished;
    store->setCommandLineToolRemovalPlan(plan);
    EXPECT_EQ(presenter.activeSheet(), "commandLineToolReview");

    presenter.dismissActiveSheet();
    // Closing the sheet drops the plan, and the report that came with it must not turn into a
    // receipt afterwards.
    EXPECT_FALSE(store->commandLineToolRemovalPlan());
    EXPECT_EQ(presenter.activeSheet(), "");
    EXPECT_FALSE(presenter.receipt());

    // Any other cleanup still gets its receipt.
    report.id = "after";
    store->setLastDeletionReport(report);
    // The new id marks another cleanup, and with no plan left nothing holds its receipt back.
    EXPECT_EQ(presenter.activeSheet(), "receipt");
}

TEST_F(WindowPresenterTest, NoReceiptWhileTheOnboardingCelebrationShowsWhichDrawsAboveTheSessions) {
    // A session and the onboarding celebration are set together, so the test sees how the two
    // share the window.
    store->setInteractiveSafeCleanupSession(std::make_shared<DeletionSession>(10, 1, Date{}));
    store->setOnboardingCelebrationMovedToTrashBytes(4'000);
    DeletionReport report;
    report.id = "r2";
    report.deletedItems.push_back(DeletedItem::make("/m", 1, {}, true));
    store->setLastDeletionReport(report);
    EXPECT_FALSE(presenter.receipt());
    EXPECT_TRUE(presenter.showsOnboardingCelebration());
    // The session's own celebration still exists beneath the onboarding one; it is covered, not
    // discarded.
    EXPECT_NE(presenter.safeCleanupCelebration(), nullptr);

    // Set by hand, so that the completion can be seen to clear it.
    defaults->set("onboarding.pendingCelebration", true);
    presenter.completeOnboardingCelebration();
    EXPECT_EQ(defaults->boolean("onboarding.pendingCelebration"), false);
    EXPECT_FALSE(store->onboardingCelebrationMovedToTrashBytes());
    EXPECT_FALSE(presenter.showsOnboardingCelebration());
    // Refreshed at once and without animation, unlike after a cleanup summary: the held actions
    // are not run here.
    EXPECT_EQ(disk.refreshes, std::vector<bool>{false});
}

TEST_F(WindowPresenterTest, BehindOnboardingNothingDrawsAndNoReceiptIsMade) {
    // While the lifecycle is inactive, the store may hold sessions and celebrations, but the
    // presenter shows none of them.
    presenter.setIsLifecycleActive(false);
    store->setManualDeletionSession(std::make_shared<DeletionSession>(10, 1, Date{}));
    store->setOnboardingCelebrationMovedToTrashBytes(5);
    EXPECT_EQ(presenter.cleanupSummary(), nullptr);
    EXPECT_FALSE(presenter.showsOnboardingCelebration());

    // Both are cleared first, so neither can be the reason why the receipt stays away; only the
    // inactive lifecycle is left.
    store->setManualDeletionSession(nullptr);
    store->setOnboardingCelebrationMovedToTrashBytes(std::nullopt);
    DeletionReport report;
    report.id = "r3";
    report.deletedItems.push_back(DeletedItem::make("/m", 1, {}, true));
    store->setLastDeletionReport(report);
    EXPECT_FALSE(presenter.receipt());
}

TEST_F(WindowPresenterTest, TheBadgeShowsForARemovalWithoutASessionOnly) {
    store->setIsDeleting(true);
    EXPECT_TRUE(presenter.showsRemovalBadge());
    EXPECT_EQ(presenter.removalBadgeTitle(), "Removing items…");
    store->setManualDeletionSession(std::make_shared<DeletionSession>(10, 1, Date{}));
    // The removal is still marked as running; the session alone hides the badge, because its
    // summary now shows the progress.
    EXPECT_FALSE(presenter.showsRemovalBadge());
}

}  // namespace
}  // namespace vantorel::Cleanup

#include "WindowPresenterTest.moc"
