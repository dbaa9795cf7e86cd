/*
 * Drives KestroStore's staged deletion and its confirmation steps against a scripted deleter,
 * in-memory defaults and a recorded history, then reads the store back. A run takes its input from
 * unpublished().stagedDeletionCandidates: the StagedDeletion tests fill that field and await
 * executeStagedDeletion, while the Friction tests enter through
 * userConfirmedDeletionFromPrimarySheet and answer one warning flag after another until the list
 * is staged and run. The store shares the fixture's deleter and defaults, so a test can script
 * them after building the store, but a replacement object reaches only a store built later.
 */
#include "CleaningFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class StagedDeletion : public CleaningTest {};

}  // namespace

TEST_F(StagedDeletion, OneDeletedItemLeavesTheResultsAndIsRecordedOnceUnderOneID) {
    auto store = makeCleaningStore();
    const auto gone = caches("gone");
    const auto kept = caches("kept");
    store->setCacheItems({pathItem(gone, 500), pathItem(kept, 300)});
    // The order matters: the rows must be set before their IDs can be selected, and
    // deletionCandidates() builds its list from that selection, so only the 500-byte row is
    // staged.
    store->scanSelection().setCacheIDs({store->cacheItems()[0].id()});
    store->unpublished().stagedDeletionCandidates = store->deletionCandidates();

    QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

    ASSERT_EQ(deleter->recorded().size(), 1u);
    EXPECT_EQ(deleter->recorded()[0].urls, (std::vector<std::filesystem::path>{gone}));
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].path(), kept);
    EXPECT_TRUE(store->unpublished().lastScanForgottenPaths.contains(gone.string()));
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());
    // 500 is the size of the deleted row alone; the 300 bytes of the kept row stay out of both the
    // live total and the persisted one.
    EXPECT_EQ(store->totalMovedToTrashBytes(), 500);
    EXPECT_EQ(defaults->integer(KestroStore::totalRecoveredBytesKey), 500);
    EXPECT_FALSE(store->isDeleting());
    ASSERT_TRUE(store->manualDeletionSession());
    EXPECT_EQ(store->manualDeletionSession()->phase(), DeletionSession::Phase::complete);
    EXPECT_EQ(store->manualDeletionSession()->movedToTrashCount(), 1);

    // The archive entry and the ledger session must carry the same ID, so that one cleanup can be
    // matched across the two records.
    ASSERT_EQ(history.archive().entries.size(), 1u);
    const auto sessions = ledgerSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, history.archive().entries[0].id);
    EXPECT_EQ(sessions[0].source, CleanupSource::clean);
}

TEST_F(StagedDeletion, ASecondCleanupIsRefusedWithTheBusyTextAndNoDeleterCall) {
    auto store = makeCleaningStore();
    store->unpublished().stagedDeletionCandidates = KestroStore::Candidates{candidateAt(caches("a"), 10)};
    // Stands in for a cleanup already under way, without having to hold a real one open.
    store->setIsDeleting(true);

    QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
    // The refusal also drops the staged list, so it can't run by surprise once the first cleanup
    // ends.
    EXPECT_FALSE(store->unpublished().stagedDeletionCandidates);
    EXPECT_TRUE(deleter->recorded().empty());
}

TEST_F(StagedDeletion, ExcludedAndProtectedCandidatesNeverReachTheDeleter) {
    auto store = makeCleaningStore();
    access.granted->store(false);
    // Both this and the withdrawn access are set after the store was built, so the filter has to
    // look them up during the run.
    excluded = {caches("excluded").string()};
    const auto mail = home.home() / "Library/Mail/cache";
    store->unpublished().stagedDeletionCandidates =
        KestroStore::Candidates{candidateAt(caches("excluded"), 10), candidateAt(mail, 10)};

    QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

    // With both candidates filtered out the run ends silently: no deleter call, no session and no
    // error, rather than a session over zero items.
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(StagedDeletion, TotalsCountOnlyPlausibleCleanups) {
    // Starting from 100, moving 0 bytes or an implausible 3,000,000,000,000 leaves 100 and writes
    // nothing. Starting 5 below the cap, moving 1,000 would overshoot by 995, so the total stops
    // at the cap and is written.
    const struct {
        int64_t before, moved, after;
        bool written;
    } cases[] = {{100, 0, 100, false},
                 {100, 3'000'000'000'000, 100, false},
                 {KestroStore::totalRecoveredBytesCap - 5, 1'000, KestroStore::totalRecoveredBytesCap, true}};
    for (const auto& c : cases) {
        // Fresh defaults in each pass keep a key written by one case from counting as written in
        // the next.
        defaults = std::make_shared<InMemoryUserDefaults>();
        auto store = makeCleaningStore();
        // The check of the key below relies on this setter changing only the total in memory; if
        // it also persisted, the two unwritten cases would fail.
        store->setTotalMovedToTrashBytes(c.before);
        store->incrementMovedToTrashTotal(c.moved);
        EXPECT_EQ(store->totalMovedToTrashBytes(), c.after) << c.moved;
        // The optional tells a key that was never written from one holding zero, which a plain
        // integer read could not.
        EXPECT_EQ(defaults->integerValue(KestroStore::totalRecoveredBytesKey).has_value(), c.written) << c.moved;
    }
}

TEST_F(StagedDeletion, AThrowingDeleterLeavesEverythingAsItWas) {
    auto store = makeCleaningStore();
    deleter->throws = true;
    store->setCacheItems({pathItem(caches("a"), 10)});
    store->scanSelection().setCacheIDs({store->cacheItems()[0].id()});
    store->unpublished().stagedDeletionCandidates = store->deletionCandidates();

    QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

    EXPECT_EQ(store->errorMessage(), "Unable to clean selected items. Please try again.");
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_FALSE(store->isDeleting());
    // Row and selection both survive the failure, so the user can try again without picking the
    // item a second time.
    EXPECT_EQ(store->scanSelection().cacheIDs().size(), 1u);
    EXPECT_EQ(store->cacheItems().size(), 1u);
    EXPECT_TRUE(history.archive().entries.empty());
    EXPECT_TRUE(ledgerSessions().empty());
}

TEST_F(StagedDeletion, PendingOnboardingCelebrationRunsQuietly) {
    auto store = makeCleaningStore();
    // While this flag is pending, the moved bytes go to the onboarding counter, here 40, and
    // neither a manual session nor a deletion report is published.
    defaults->set("onboarding.pendingCelebration", true);
    store->unpublished().stagedDeletionCandidates = KestroStore::Candidates{candidateAt(caches("a"), 40)};

    QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_FALSE(store->lastDeletionReport());
    EXPECT_EQ(store->onboardingCelebrationMovedToTrashBytes(), 40);
}

// ---- Confirmation friction ---------------------------------------------------------

namespace {

// Builds a selection that raises all three warnings at once: the unknown cache row asks for the
// high-risk confirmation, the missing lock file for the lockfile warning, and the dirty work tree
// for the git warning.
class Friction : public CleaningTest {
protected:
    // Two artefacts of one project: one without a lock file, one with
    // uncommitted changes, and an unknown cache row.
    std::unique_ptr<KestroStore> storeWithRiskyRows() {
        auto store = makeCleaningStore();
        auto group = project(home.home() / "app", {"node_modules", "dist"});
        group.artifacts[0].reinstallSafety = ReinstallSafetyStatus::missingLockfile;
        group.artifacts[1].gitStatus = GitWorktreeStatus::dirty;
        store->setProjectGroups({group});
        auto unknown = pathItem(caches("mystery"), 5);
        unknown.safetyInfo.level = SafetyLevel::unknown;
        store->setCacheItems({unknown});
        // Cache rows are selected by ID but artefacts by their path string, so the two selections
        // are filled differently.
        store->scanSelection().setCacheIDs({unknown.id()});
        store->scanSelection().setArtifactIDs({group.artifacts[0].path.string(), group.artifacts[1].path.string()});
        return store;
    }
};

}  // namespace

TEST_F(Friction, EachWarningComesInTurnThenTheDeletionRuns) {
    auto store = storeWithRiskyRows();
    store->setShowDeletionSheet(true);

    store->userConfirmedDeletionFromPrimarySheet();
    EXPECT_FALSE(store->showDeletionSheet());
    EXPECT_TRUE(store->showHighRiskDeletionSecondConfirm());

    store->confirmHighRiskDeletionSecondStep();
    EXPECT_FALSE(store->showHighRiskDeletionSecondConfirm());
    EXPECT_TRUE(store->showMissingLockfileFriction());
    ASSERT_TRUE(store->unpublished().stagedDeletionCandidates);
    EXPECT_EQ(store->unpublished().stagedDeletionCandidates->size(), 3u);  // the whole list, not the unknown row

    store->acknowledgeMissingLockfileRisk();
    EXPECT_TRUE(store->showUncommittedGitFriction());
    EXPECT_TRUE(deleter->recorded().empty());

    store->acknowledgeUncommittedGitRisk();
    // The last acknowledgement returns before the deletion is done. Both conditions are needed:
    // isDeleting() can be false before the run has begun, and a recorded call alone doesn't mean
    // the store has finished with its result.
    EXPECT_TRUE(waitUntil([&] { return !deleter->recorded().empty() && !store->isDeleting(); }));
    EXPECT_EQ(deleter->recorded()[0].urls.size(), 3u);
}

TEST_F(Friction, CancellingAnyStepLeavesNothingStaged) {
    // Step 0 cancels at the high-risk confirmation, step 1 at the lockfile warning and step 2 at
    // the git warning. The last two share cancelDeletionFrictionFlow, while the first has its own
    // cancel method.
    for (int step = 0; step < 3; ++step) {
        auto store = storeWithRiskyRows();
        store->userConfirmedDeletionFromPrimarySheet();
        if (step == 0) {
            store->cancelHighRiskDeletionSecondStep();
        } else {
            store->confirmHighRiskDeletionSecondStep();
            if (step == 2) store->acknowledgeMissingLockfileRisk();
            store->cancelDeletionFrictionFlow();
        }
        EXPECT_FALSE(store->unpublished().stagedDeletionCandidates) << step;
        EXPECT_FALSE(store->unpublished().highRiskDeletionStagingCandidates) << step;
        EXPECT_FALSE(store->showMissingLockfileFriction() || store->showUncommittedGitFriction() ||
                     store->showHighRiskDeletionSecondConfirm())
            << step;
    }
    // A run would start asynchronously, so the event loop gets 20 ms before the absence of a
    // deleter call counts. The passes share one deleter, so a single check covers them.
    QTest::qWait(20);
    EXPECT_TRUE(deleter->recorded().empty());
}

TEST_F(Friction, AnEmptySheetClosesWithoutAFlag) {
    auto store = makeCleaningStore();
    store->setShowDeletionSheet(true);
    // An empty list is not the same as no list: confirming it must close the sheet and reset the
    // optional, without raising a warning about nothing.
    store->setDeletionSheetCandidates(KestroStore::Candidates{});
    store->userConfirmedDeletionFromPrimarySheet();
    EXPECT_FALSE(store->showDeletionSheet());
    EXPECT_FALSE(store->deletionSheetCandidates());
    EXPECT_FALSE(store->showHighRiskDeletionSecondConfirm() || store->showMissingLockfileFriction() ||
                 store->showUncommittedGitFriction());
}

TEST_F(Friction, SimulatorsLengthenTheMessages) {
    auto store = makeCleaningStore();
    // The qualifier is required: inside its own initialiser the local variable already hides the
    // fixture method of the same name.
    SimulatorDevice device =
        this->device("0A1B2C3D-0000-0000-0000-000000000001", home.home() /
                                                                 "Library/Developer/CoreSimulator/Devices/"
                                                                 "0A1B2C3D-0000-0000-0000-000000000001");
    device.safetyInfo = safety(SafetyLevel::unknown);
    store->setSimulatorDevices({device});
    store->scanSelection().setSimulatorIDs({device.id});
    store->userConfirmedDeletionFromPrimarySheet();
    EXPECT_NE(store->highRiskDeletionSecondConfirmMessage().find("simctl"), std::string::npos);
    store->cancelHighRiskDeletionSecondStep();
    // The message is worked out from the current state, so the simctl wording goes once the flow
    // is cancelled.
    EXPECT_EQ(store->highRiskDeletionSecondConfirmMessage().find("simctl"), std::string::npos);
}

// The deleter reports nothing for a folder that was already gone; what the
// disk then holds decides which rows are still worth offering.
TEST_F(StagedDeletion, RowsWhoseFoldersHoldNothingAfterTheRunLeaveTheListsUnlessTheRunReportedThem) {
    struct Case {
        const char* name;
        bool exists;
        bool holdsAFile;
        bool reportedFailed;
        bool staysListed;
        bool emptyFoldersInside = false;
    };
    // What decides is whether a file is left, not whether the folder exists: "only empty folders
    // inside" still has Profiles/p.default on disk, yet its row goes. A reported failure outweighs
    // the disk, so the last row stays although its folder is gone.
    const Case cases[] = {
        {"already gone", false, false, false, false},
        {"emptied folder", true, false, false, false},
        {"only empty folders inside", true, false, false, false, true},
        {"still full", true, true, false, true},
        {"gone but reported failed", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = caches(std::string("row-") + c.name);
        std::filesystem::remove_all(folder);
        if (c.exists) std::filesystem::create_directories(folder);
        if (c.holdsAFile) std::ofstream(folder / "entry") << "cached";
        if (c.emptyFoldersInside) std::filesystem::create_directories(folder / "Profiles/p.default");
        DeletionReport report;
        // The report lists no deleted items, so a row can't leave the list on the strength of the
        // report; the store has to look at the disk.
        report.id = "nothing moved";
        if (c.reportedFailed)
            report.failedItems.push_back(
                FailedDeletionItem::make(folder.string(), std::nullopt, CleanFailureReason::inUse, 10, {}));
        deleter->fixedReport = report;
        auto store = makeCleaningStore();
        const auto other = caches("untouched");
        store->setCacheItems({pathItem(folder, 4096), pathItem(other, 300)});
        // Only the first row is selected. The other takes no part in the run and must stay listed
        // in each case, whatever its folder holds.
        store->scanSelection().setCacheIDs({store->cacheItems()[0].id()});
        store->unpublished().stagedDeletionCandidates = store->deletionCandidates();

        QCoro::waitFor(store->executeStagedDeletion(CleanupTrigger::manual));

        ASSERT_EQ(deleter->recorded().size(), 1u);
        std::vector<std::filesystem::path> listed;
        for (const auto& item : store->cacheItems()) listed.push_back(item.path());
        auto expected = c.staysListed ? std::vector<std::filesystem::path>{folder, other}
                                      : std::vector<std::filesystem::path>{other};
        // Both lists are sorted, so the check is about which rows remain and not about their
        // order.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(store->unpublished().lastScanForgottenPaths.contains(folder.string()), !c.staysListed);
        // The next pass needs a deleter with no recorded calls, or its check for exactly one call
        // would see two.
        deleter = std::make_shared<ScriptedDeleter>();
    }
}
