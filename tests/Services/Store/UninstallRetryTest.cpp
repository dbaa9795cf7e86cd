/*
 * Checks what a retry does after an uninstall run has left a failure behind. Three tests first
 * hold an app through a run whose bundle deletion fails, so the store keeps it as a pending
 * uninstall and the session carries the failure; they then change the conditions and retry that
 * failure. The outcome is read from the returned bytes, the session, the store's pending list and
 * the deleter's recorded calls. The deleter's script must be in place before the call it should
 * answer. The remaining two tests cover installer leftovers and the check whether a present app
 * claims a leftover.
 */
#include "Services/Apps/DriveAppMemory.h"
#include "UninstallRunFixture.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

class CompletionTest : public UninstallRunTest {
protected:
    // Holds the app through a run whose bundle deletion fails for `reason`,
    // and returns the session with its one held failure.
    std::shared_ptr<DeletionSession> hold(KestroStore& store, const InstalledApp& app,
                                          std::vector<UninstallItem> leftovers, CleanFailureReason reason) {
        // The script fails every path it is handed, whatever its kind, and never reports bytes as
        // moved.
        deleter->answerWith = [reason](const ScriptedDeleter::Call& call) {
            DeletionReport report;
            for (const auto& url : call.urls)
                report.failedItems.push_back(FailedDeletionItem::make(url.string(), std::nullopt, reason, 1,
                                                                      DeletionRoute::userSelected(false, true, true)));
            return report;
        };
        std::vector<UninstallItem> items{bundleOf(app)};
        items.insert(items.end(), leftovers.begin(), leftovers.end());
        run(store, plan({appPlan(app, std::move(items))}));
        // Dropping the script keeps the forced failure out of the retry that follows. The missing
        // bundle test sets no script of its own afterwards and relies on this.
        deleter->answerWith = nullptr;
        return store.manualDeletionSession();
    }
    // Answers by the last path component, extension included, so "Locked.app" and "Locked" are
    // different keys. A name in both maps counts as moved, and a name in neither appears nowhere
    // in the report. Moved sizes are also added to the byte total, which keeps the total and the
    // deleted items in step.
    static DeletionReport answering(const ScriptedDeleter::Call& call, const std::map<std::string, int64_t>& moved,
                                    const std::map<std::string, CleanFailureReason>& failed) {
        DeletionReport report;
        for (const auto& url : call.urls) {
            const auto name = url.filename().string();
            if (const auto size = moved.find(name); size != moved.end()) {
                report.deletedItems.push_back(DeletedItem::make(url.string(), size->second, std::nullopt, true));
                report.bytesMovedToTrash += size->second;
            } else if (const auto reason = failed.find(name); reason != failed.end()) {
                report.failedItems.push_back(FailedDeletionItem::make(url.string(), std::nullopt, reason->second, 0,
                                                                      DeletionRoute::userSelected(false, false, true)));
            }
        }
        return report;
    }
};

TEST_F(CompletionTest, WithTheHelperOffAnAdministratorLockOnlyTurnsItOn) {
    const auto app = installed(home.roots().applications, "Locked", "com.example.locked");
    auto store = makeRunStore();
    store->setInstalledApps({app});
    auto session = hold(*store, app, {}, CleanFailureReason::needsAdministrator);
    // A copy, because the session's list changes during the retries while the test goes on passing
    // this same failure.
    const auto failure = session->failedItems().at(0);
    // The run inside hold has already used the deleter, so later checks compare against this count
    // instead of zero.
    const auto callsBefore = deleter->recorded().size();

    // With the helper off, the retry asks for it once and stops: no bytes, no deleter call, and
    // both the failure and the held app stay as they were for the next attempt.
    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(failure, session)), std::nullopt);
    EXPECT_EQ(helperEnables, 1);
    EXPECT_EQ(deleter->recorded().size(), callsBefore);
    EXPECT_EQ(session->failedItems(), std::vector<CleanFailureItem>{failure});
    EXPECT_EQ(store->pendingLockedUninstalls().size(), 1u);

    helperOn = true;
    deleter->answerWith = [](const ScriptedDeleter::Call& call) {
        return ScriptedDeleter::removingAll(call.urls, call.sizes);
    };
    // The 1000 bytes are the default size bundleOf gives the bundle. This time the deletion goes
    // through with the app's id among the privileged bundles, and success clears the failure, the
    // held app and the installed entry together.
    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(failure, session)), 1000);
    EXPECT_EQ(deleter->recorded().back().privilegedBundles, FileDeleter::PathSet{app.id()});
    EXPECT_TRUE(session->failedItems().empty());
    EXPECT_TRUE(store->pendingLockedUninstalls().empty());
    EXPECT_TRUE(store->installedApps().empty());
    // The same failure again finds nothing held.
    EXPECT_EQ(QCoro::waitFor(store->retryCleanFailure(failure, session)), std::nullopt);
}

TEST_F(CompletionTest, TheBundleGoesFirstThenLeftoversNoAppClaimsEachReportedWhereItStands) {
    const auto app = installed(home.roots().applications, "Locked", "com.example.locked");
    const auto survivor = installed(home.roots().applications, "Survivor", "com.example.survivor");
    // Survivor is still installed when the retry runs, so this folder belongs to an app that stays
    // even though it was listed among Locked's leftovers.
    const auto claimed = caches("com.example.survivor");
    const auto moved = caches("com.example.locked");
    const auto busy = home.makeFolder("Library/Logs/Locked");
    auto store = makeRunStore();
    store->setInstalledApps({app, survivor});
    auto session = hold(*store, app,
                        {item(claimed, UninstallCategory::caches, 7),
                         item(moved, UninstallCategory::caches, 500'000'000), item(busy, UninstallCategory::logs, 3)},
                        CleanFailureReason::unknown);
    const auto failure = session->failedItems().at(0);

    deleter->answerWith = [](const ScriptedDeleter::Call& call) {
        // The script has no answer for com.example.survivor, so its keptForOtherApp row below
        // cannot come from the deleter.
        return answering(call, {{"Locked.app", 1000}, {"com.example.locked", 500'000'000}},
                         {{"Locked", CleanFailureReason::inUse}});
    };
    const auto bytes = QCoro::waitFor(store->retryCleanFailure(failure, session));
    // The bundle's 1000 and the cache's 500'000'000 make 500'001'000. The claimed folder's 7 bytes
    // and the busy log folder's 3 add nothing, as neither moved.
    EXPECT_EQ(bytes, 500'001'000);
    std::vector<std::string> left;
    for (const auto& item : session->failedItems())
        left.push_back(item.displayName + ": " + std::string(rawValue(item.reason)));
    // Each row is named after the app that owns the folder, so the claimed one reads Survivor
    // although the retry was for Locked.
    EXPECT_EQ(left, (std::vector<std::string>{"Locked Logs: inUse", "Survivor Caches: keptForOtherApp"}));
    EXPECT_EQ(session->finalBytesMovedToTrash(), 500'001'000);
    EXPECT_EQ(store->totalMovedToTrashBytes(), 500'001'000);
}

// A bundle that is gone may have been removed by hand, which lets the retry finish with the
// leftovers. If another copy exists or its drive is merely detached, the app may still need them,
// so everything stays held.
TEST_F(CompletionTest, AMissingBundleCompletesOnlyWhenNoOtherCopyAndNoDetachedDriveCouldHoldIt) {
    const struct {
        const char* label;
        bool otherCopy;
        bool onDetachedDrive;
        bool completes;
    } cases[] = {
        {"gone", false, false, true},
        {"another copy", true, false, false},
        {"drive detached", false, true, false},
    };
    for (const auto& testCase : cases) {
        // A fresh deleter for each case starts with no recorded calls. It has to be replaced
        // before makeRunStore, or hold would script a deleter the store does not use.
        deleter = std::make_shared<ScriptedDeleter>();
        otherCopy = testCase.otherCopy;
        const auto driveRoot = home.base() / "media/Drive/Applications";
        const auto folder = testCase.onDetachedDrive ? driveRoot : home.roots().applications;
        const auto app = installed(folder, "Gone", "com.example.gone");
        const auto leftover = caches("com.example.gone");
        auto store = makeRunStore();
        store->setInstalledApps({app});
        auto session = hold(*store, app, {item(leftover, UninstallCategory::caches, 5)}, CleanFailureReason::unknown);
        if (testCase.onDetachedDrive) {
            DriveAppMemory::Entry entry;
            entry.bundlePath = app.id();
            entry.name = "Gone";
            entry.rootPath = driveRoot.string();
            fs::create_directories(places().handoffRoot);
            // The temporary stream closes at the end of this statement, so the record is
            // completely written before the retry.
            std::ofstream(DriveAppMemory::file(places().handoffRoot)) << DriveAppMemory::encoded({entry});
            // The whole drive folder goes, not just the bundle, which is how a detached drive
            // looks. In the other cases the Applications folder remains and only the bundle
            // disappears.
            fs::remove_all(home.base() / "media/Drive");
        } else {
            fs::remove_all(app.bundleURL);
        }
        const auto callsBefore = deleter->recorded().size();
        QCoro::waitFor(store->retryCleanFailure(session->failedItems().at(0), session));

        const auto calls = deleter->recorded();
        EXPECT_EQ(calls.size(), callsBefore + (testCase.completes ? 1 : 0)) << testCase.label;
        if (testCase.completes) {
            // Only the leftover is sent, since the bundle no longer exists to be deleted.
            EXPECT_EQ(calls.back().urls, std::vector<fs::path>{leftover}) << testCase.label;
        }
        EXPECT_EQ(store->pendingLockedUninstalls().empty(), testCase.completes) << testCase.label;
        EXPECT_EQ(session->failedItems().empty(), testCase.completes) << testCase.label;
        // Clears the remembered drive entry, so one case cannot influence the next whatever their
        // order in the table.
        fs::remove_all(places().handoffRoot);
    }
}

TEST_F(CompletionTest, InstallerLeftoverRetriesTurnTheHelperOnOrResolveWhatMoved) {
    auto store = makeRunStore();
    std::shared_ptr<DeletionSession> session = DeletionSession::completed(0, 1, 0, 0, {}, std::nullopt);
    // An empty list has nothing to unlock, so it must not turn the helper on.
    EXPECT_EQ(QCoro::waitFor(store->retryInstallLeftoverFailures({}, session)), std::nullopt);
    EXPECT_EQ(helperEnables, 0);

    CleanFailureItem moved{"a",
                           "/System/Volumes/Data/macOS Install Data/A",
                           "A",
                           CleanFailureReason::needsAdministrator,
                           2'000'000'000,
                           DeletionRoute::cache(),
                           {},
                           {}};
    CleanFailureItem stuck{"b", "/System/Volumes/Data/macOS Install Data/B",
                           "B", CleanFailureReason::needsAdministrator,
                           5,   DeletionRoute::cache(),
                           {},  {}};
    session = DeletionSession::completed(0, 1, 0, 0, {moved, stuck}, std::nullopt);
    EXPECT_EQ(QCoro::waitFor(store->retryInstallLeftoverFailures({moved, stuck}, session)), std::nullopt);
    EXPECT_EQ(helperEnables, 1);
    EXPECT_TRUE(deleter->recorded().empty());

    helperOn = true;
    // The script reports the second path both as failed and as skipped, to see how the session
    // settles two answers for one item.
    deleter->answerWith = [&](const ScriptedDeleter::Call&) {
        DeletionReport report;
        report.deletedItems.push_back(DeletedItem::make(moved.path, moved.sizeBytes, std::nullopt, true));
        report.failedItems.push_back(
            FailedDeletionItem::make(stuck.path, std::nullopt, CleanFailureReason::inUse, 5, DeletionRoute::cache()));
        report.skippedItems.push_back(
            SkippedDeletionItem::make(stuck.path, std::nullopt, "", true, DeletionRoute::cache()));
        return report;
    };
    // Only the first item's 2'000'000'000 bytes count. The old row "b" is replaced by a single new
    // one with another id, and for its reason the skip wins over inUse.
    EXPECT_EQ(QCoro::waitFor(store->retryInstallLeftoverFailures({moved, stuck}, session)), 2'000'000'000);
    ASSERT_EQ(session->failedItems().size(), 1u);
    EXPECT_NE(session->failedItems()[0].id, "b");
    EXPECT_EQ(session->failedItems()[0].reason, CleanFailureReason::safetySkipped);
    EXPECT_EQ(session->failedItems()[0].route, DeletionRoute::cache());
}

// The store's installed list is never filled here, so the claim has to come from the bundle on
// disk. The Desktop file carries the same identifier as the claimed cache folder and is still
// unclaimed, because its location is outside the search roots.
TEST_F(CompletionTest, ALeftoverIsClaimedByAPresentAppOnlyInsideTheSearchRoots) {
    installed(home.roots().applications, "Tool", "com.example.tool");
    auto store = makeRunStore();
    EXPECT_TRUE(QCoro::waitFor(store->leftoverIsClaimedNow(caches("com.example.tool"))));
    EXPECT_FALSE(QCoro::waitFor(store->leftoverIsClaimedNow(caches("com.example.other"))));
    EXPECT_FALSE(QCoro::waitFor(store->leftoverIsClaimedNow(home.writeFile("Desktop/com.example.tool"))));
}

}  // namespace
}  // namespace vantorel::testing
