/*
 * Retries a single failed item from a finished cleanup session and checks where the retry is sent
 * and what it changes. The exclusion set, the kind of path, the helper's state and the item's
 * route decide between the installer helper, switching the helper on, the deleter and no attempt.
 * The answer then flows back into the session's failure list and byte totals, the store's rows and
 * the ledger. The fakes must be given their answers before the retry starts, and the failure
 * handed to the store must also be in the session.
 */
#include "CleaningFixture.h"

#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class Retry : public CleaningTest {
protected:
    // A finished session holding the one failure.
    std::shared_ptr<DeletionSession> sessionWith(const CleanFailureItem& item) {
        // The run is completed with the failure as its one problem and nothing removed, so counts
        // and bytes checked after a retry come from that retry alone.
        auto session = std::make_shared<DeletionSession>(item.sizeBytes, 1, Date{});
        session->completeRun(0, 1, {item}, 0, 0);
        return session;
    }

    // The id and the size of 100 are fixed, which lets a test tell an item that was kept from one
    // that was replaced, and tell the freed bytes from the item's own size.
    static CleanFailureItem failure(const std::filesystem::path& path, CleanFailureReason reason, DeletionRoute route) {
        return {"failure-1", path.string(), path.filename().string(), reason, 100, route, {}, {}};
    }

    std::filesystem::path installerEntry() const { return MacOSInstallLeftovers::root() / "InstallAssistant.pkg"; }
};

}  // namespace

// The table checks the order of the decisions: exclusion comes before the installer check, and an
// installer leftover does not reach the deleter even when it fails again.
TEST_F(Retry, RoutesEachFailureByExclusionInstallerHelperAndRoute) {
    using Reason = CleanFailureReason;
    const auto cache = DeletionRoute::cache();
    const auto privileged = DeletionRoute::userSelected(false, true);
    // The first half of a row is the starting state and the last four columns are expected
    // results: the reason left on the item and the calls made to the installer helper, the
    // enabling step and the deleter.
    const struct {
        const char* name;
        bool installer, isExcluded, helper;
        Reason reason;
        DeletionRoute route;
        Reason reasonAfter;
        int installerRetries, enables, deleterCalls;
    } cases[] = {
        // An excluded installer leftover is never sent anywhere.
        {"excluded installer", true, true, false, Reason::unknown, cache, Reason::safetySkipped, 0, 0, 0},
        // A plain Retry never switches the helper on, not even for an installer leftover.
        {"plain installer retry, helper off", true, false, false, Reason::unknown, cache, Reason::unknown, 0, 0, 0},
        {"administrator action on installer", true, false, false, Reason::needsAdministrator, cache,
         Reason::needsAdministrator, 1, 0, 0},
        {"installer retry, helper on", true, false, true, Reason::unknown, cache, Reason::unknown, 1, 0, 0},
        {"privileged item, helper off", false, false, false, Reason::needsAdministrator, privileged,
         Reason::needsAdministrator, 0, 1, 0},
        {"cache item needing an administrator", false, false, false, Reason::needsAdministrator, cache, Reason::inUse,
         0, 0, 1},
        {"same reason again", false, false, false, Reason::inUse, cache, Reason::inUse, 0, 0, 1},
    };
    // Fresh fakes and a fresh store for each row keep call counts from adding up across rows. They
    // have to be replaced before the store is made, because the store is built around them.
    for (const auto& c : cases) {
        deleter = std::make_shared<ScriptedDeleter>();
        // The deleter fails with inUse whenever it is asked, so a reason that changes to inUse
        // shows that the item really reached it.
        deleter->retryAnswer = RetryOutcome::failure(Reason::inUse);
        uninstallRetries = std::make_shared<RecordingUninstallRetries>();
        helperEnables = 0;
        helperOn = c.helper;
        auto store = makeCleaningStore();
        const auto path = c.installer ? installerEntry() : caches("item");
        excluded = c.isExcluded ? std::set<std::string>{path.string()} : std::set<std::string>{};
        const auto item = failure(path, c.reason, c.route);
        auto session = sessionWith(item);

        const auto freed = QCoro::waitFor(store->retryCleanFailure(item, session));

        // A value comes back only where the installer helper was called, even though the item
        // stays in the failure list. Refused items and failed deleter retries give no value.
        EXPECT_EQ(freed.has_value(), c.installerRetries == 1) << c.name;
        ASSERT_EQ(session->failedItems().size(), 1u) << c.name;
        EXPECT_EQ(session->failedItems()[0].reason, c.reasonAfter) << c.name;
        // A repeated failure updates the reason in place and keeps the id, so the same entry is
        // still the one to retry.
        EXPECT_EQ(session->failedItems()[0].id, item.id) << c.name;
        EXPECT_EQ(uninstallRetries->installLeftoverRetries, c.installerRetries) << c.name;
        EXPECT_EQ(helperEnables, c.enables) << c.name;
        EXPECT_EQ(static_cast<int>(deleter->recorded().size()), c.deleterCalls) << c.name;
    }
}

// Another app may have started using a leftover since the first attempt, so its claim is checked
// again before removal. An AI model skips that check and is removed although the fake would report
// it as claimed.
TEST_F(Retry, ALeftoverClaimedAgainIsKeptButAnAIModelIsNeverChecked) {
    uninstallRetries->claimed = true;
    deleter->retryAnswer = {RetryOutcome::Kind::removed, 10, true, {}, {}, CleanFailureReason::unknown};
    auto store = makeCleaningStore();
    const auto leftover =
        failure(caches("shared"), CleanFailureReason::inUse, DeletionRoute::userSelected(false, false));
    auto session = sessionWith(leftover);
    EXPECT_FALSE(QCoro::waitFor(store->retryCleanFailure(leftover, session)));
    EXPECT_EQ(session->failedItems()[0].reason, CleanFailureReason::keptForOtherApp);

    const auto model = failure(caches("weights"), CleanFailureReason::inUse, DeletionRoute::userSelected(true, false));
    auto modelSession = sessionWith(model);
    // The freed amount is the 10 bytes the deleter reported, not the item's recorded 100. The
    // claim count of 1 comes from the leftover alone, so the model added none.
    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(model, modelSession)), 10);
    EXPECT_EQ(uninstallRetries->claimChecks, 1);
    EXPECT_TRUE(modelSession->failedItems().empty());
}

TEST_F(Retry, ADirectRemovalCountsPermanentlyAndWritesOnlyALedgerLine) {
    // The third value, false, marks a removal that did not go through the Trash. The 5'000 in the
    // separate entry becomes a note and is not added to the 2'000 freed.
    deleter->retryAnswer = {RetryOutcome::Kind::removed, 2'000, false, {}, {{"iOS 17", 5'000}},
                            CleanFailureReason::unknown};
    auto store = makeCleaningStore();
    store->setTotalMovedToTrashBytes(50);
    const auto item = failure(caches("runtime"), CleanFailureReason::unknown, DeletionRoute::cache());
    store->setCacheItems({pathItem(caches("runtime"))});
    auto session = sessionWith(item);

    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(item, session)), 2'000);

    EXPECT_TRUE(session->failedItems().empty());
    EXPECT_EQ(session->removedPermanentlyCount(), 1);
    EXPECT_EQ(session->movedToTrashCount(), 0);
    // The session's final figure includes directly removed bytes in spite of its name, while the
    // store's Trash total below stays at 50.
    EXPECT_EQ(session->finalBytesMovedToTrash(), 2'000);
    EXPECT_EQ(session->notes().size(), 1u);
    EXPECT_EQ(store->totalMovedToTrashBytes(), 50);
    EXPECT_TRUE(store->cacheItems().empty());
    EXPECT_TRUE(history.archive().entries.empty());
    const auto sessions = ledgerSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].source, CleanupSource::retry);
    EXPECT_EQ(sessions[0].bytesRemovedDirectly, 2'000);
}

TEST_F(Retry, StillFailingPartsTakeTheFailuresPlace) {
    // The folder's 100 bytes split into 95 removed and 5 in the part that is still locked. The
    // part has its own id, so it can be told from the failure it replaces.
    FailedDeletionItem part{"part", caches("folder/locked").string(), "locked", CleanFailureReason::inUse,
                            5,      DeletionRoute::cache(),           {}};
    deleter->retryAnswer = {RetryOutcome::Kind::removed, 95, true, {part}, {}, CleanFailureReason::unknown};
    auto store = makeCleaningStore();
    const auto item = failure(caches("folder"), CleanFailureReason::inUse, DeletionRoute::cache());
    auto session = sessionWith(item);

    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(item, session)), 95);

    ASSERT_EQ(session->failedItems().size(), 1u);
    EXPECT_EQ(session->failedItems()[0].id, "part");
    EXPECT_EQ(session->finalBytesMovedToTrash(), 95);
    EXPECT_EQ(store->totalMovedToTrashBytes(), 95);
}

// An item that is no longer there needs no more work, so its failure and its row go, but no bytes
// are returned and no cleanup is recorded. The second cache row shows that just the matching one
// is taken.
TEST_F(Retry, AnItemAlreadyGoneIsResolvedWithoutALedgerLine) {
    auto store = makeCleaningStore();
    const auto item = failure(caches("gone"), CleanFailureReason::inUse, DeletionRoute::cache());
    store->setCacheItems({pathItem(caches("gone")), pathItem(caches("other"))});
    auto session = sessionWith(item);

    EXPECT_FALSE(QCoro::waitFor(store->retryCleanFailure(item, session)));

    EXPECT_TRUE(session->failedItems().empty());
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].path(), caches("other"));
    EXPECT_TRUE(ledgerSessions().empty());
}
