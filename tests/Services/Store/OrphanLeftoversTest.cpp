/*
 * Drives the store through leftover cleanup against a temporary home, with a scripted deleter,
 * scripted sizes and a fake list of running apps. The orphan tests go from a scan or hand-made
 * rows to ticks, a plan and a confirmation, then read the outcome from the deleter's record, the
 * error message and the remaining list. Owners are checked again at confirmation, so a test can
 * bring an app back after the store is built. The later tests do the same for one app moved to the
 * Trash, whose review plan must still be the open one when it is confirmed.
 */
#include <QAbstractItemModelTester>
#include <mutex>

#include "CleaningFixture.h"
#include "Platform/RunningApps.h"
#include "Services/Apps/OrphanLeftoverScanner.h"
#include "UninstallStoreFixture.h"
#include "support/FixedRunningApps.h"

namespace vantorel::testing {
namespace {

namespace Policy = OrphanLeftoverScanPolicy;
using C = UninstallCategory;

// A store whose orphan scan reads the fixture's Library against an index the
// test sets, and whose removals go to the scripted deleter.
class OrphanStoreTest : public UninstallStoreTest, protected CleaningFakes {
protected:
    OrphanStoreTest() : CleaningFakes(home) {
        // The first identifier has a job in the scan test: with com.vendor.a installed, the folder
        // com.vendor.a.helper is not listed as an orphan.
        for (const char* identifier : {"com.vendor.a", "com.vendor.b", "com.vendor.c", "com.vendor.d", "com.vendor.e"})
            appIndex.diskBundleIDs.insert(identifier);
    }
    // The running-apps object is shared by the whole process, so the one saved at construction
    // goes back here. Otherwise the fake process from running() would still be seen by later
    // tests.
    void TearDown() override {
        RunningApps::setShared(previousApps);
        UninstallStoreTest::TearDown();
    }

    // The scanner is assigned after both helpers have filled the dependencies, so this one is what
    // the store gets. Its callbacks hold the fixture's this pointer, so the store must not outlive
    // the test object.
    std::unique_ptr<KestroStore> makeOrphanStore() {
        auto dependencies = uninstallDependencies();
        apply(dependencies);
        dependencies.orphanScanner = std::make_shared<const OrphanLeftoverScanner>(
            places(), defaults, AppDotFolderCatalog{},
            [this] {
                // The index is copied out while the lock is held. The scanner then works on its
                // own snapshot, and a later setInstalled() shows up the next time the index is
                // asked for.
                std::lock_guard guard(indexLock);
                return appIndex;
            },
            [](const std::filesystem::path&) { return LeftoverOwnerLedger{}; },
            [this](const std::filesystem::path& path) { return excluded.contains(standardizedPath(path)); });
        return makeStore(std::move(dependencies));
    }
    // Runs the change with indexLock held. The mutex is not recursive, so the callback must not
    // call setInstalled() again or ask the scanner for the index.
    void setInstalled(const std::function<void(Policy::InstalledAppIndex&)>& change) {
        std::lock_guard guard(indexLock);
        change(appIndex);
    }
    // Replaces the whole process list with a single process, so a second call drops the first
    // identifier. The bundle path matches no row in these tests, which leaves the identifier as
    // the link to an owner.
    void running(const std::string& identifier) {
        RunningApps::setShared(std::make_shared<FixedRunningApps>(std::vector<RunningProcess>{
            FixedRunningApps::process(4242, "/somewhere/Gone.app/Contents/MacOS/Gone", identifier)}));
    }

    // A leftover folder untouched for forty days, measured as `bytes`.
    std::filesystem::path oldLeftover(const std::string& relative, int64_t bytes) {
        // One instant serves both the file and its folder: 24 * 40 hours before the shared clock's
        // now.
        const Date old = Clock::shared()->now() - std::chrono::hours(24 * 40);
        home.writeFile(relative + "/data");
        // The dates are set after the write, because creating a file inside a folder refreshes the
        // folder's own modification time.
        home.setModificationTime(relative + "/data", old);
        home.setModificationTime(relative, old);
        const std::filesystem::path url = home.path(relative);
        // Sizes are keyed by the last two path parts, for example "Application
        // Support/com.gone.support". Two leftovers that share both parts would share one size.
        bytesByName[(url.parent_path().filename() / url.filename()).string()] = bytes;
        return url;
    }
    // A row as the scan makes it.
    UninstallItem row(const std::string& name, std::optional<std::string> owner, int64_t bytes,
                      C category = C::applicationSupport) const {
        UninstallItem item;
        // The path is under Application Support whatever the category, so a group container row
        // made here differs from other rows by category and name, not by location.
        item.path = home.path("Library/Application Support/" + name);
        item.sizeBytes = bytes;
        item.category = category;
        item.safetyInfo = Policy::safetyInfo(owner.value_or(name), category);
        item.matchReason = MatchReason::bundleID;
        // Without an owner the list of owner identifiers stays empty and the name stands in for it
        // in the safety text. The group container test relies on such rows.
        if (owner) item.ownerBundleIDs = {*owner};
        return item;
    }
    // Keeps the order of the rows, so comparing the result checks sorting as well as content.
    static std::vector<std::string> names(const std::vector<UninstallItem>& items) {
        std::vector<std::string> found;
        for (const auto& item : items) found.push_back(item.path.filename().string());
        return found;
    }
    // Lists the rows, ticks them and confirms the plan the request makes.
    void confirmAll(KestroStore& store, const std::vector<UninstallItem>& rows) {
        // The order matters: ticks are accepted for listed rows only, and the plan is built from
        // the ticks.
        store.setOrphanLeftovers(rows);
        std::vector<std::string> ids;
        for (const auto& item : rows) ids.push_back(item.id());
        store.setAllOrphansSelected(true, ids);
        store.requestOrphanCleanup();
        // A failed assertion here leaves this helper but not the calling test, which goes on to
        // its own checks.
        ASSERT_TRUE(store.orphanCleanupPlan());
        QCoro::waitFor(store.confirmOrphanCleanup(*store.orphanCleanupPlan()));
    }

    // Guards appIndex, which the test changes and the scanner's callback reads.
    std::mutex indexLock;
    Policy::InstalledAppIndex appIndex;
    // Read when the fixture is constructed, before a test body can call running(), so it holds the
    // object that was shared beforehand.
    std::shared_ptr<const RunningApps> previousApps = RunningApps::shared();
};

// ---- Scanning --------------------------------------------------------------------

TEST_F(OrphanStoreTest, TheScanListsOrphansUntickedLargestFirstEqualSizesInScanOrder) {
    // This folder and the next both measure 100 bytes, so size cannot order them and the scan
    // order decides: Application Support comes before HTTPStorages.
    oldLeftover("Library/Application Support/com.gone.support", 100);
    oldLeftover("Library/HTTPStorages/com.gone.storage", 100);
    oldLeftover("Library/Containers/com.gone.container", 500);
    // At 900 bytes this would head the list if it counted as an orphan, so its absence below shows
    // that the installed com.vendor.a claims it.
    oldLeftover("Library/Application Support/com.vendor.a.helper", 900);
    auto store = makeOrphanStore();
    // Attached before the scan so that it watches the rows arrive. In Fatal mode an inconsistent
    // model signal aborts the run instead of merely logging.
    QAbstractItemModelTester tester(store->orphanLeftoverModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    QCoro::waitFor(store->scanOrphanLeftovers());

    EXPECT_EQ(names(store->orphanLeftovers()),
              (std::vector<std::string>{"com.gone.container", "com.gone.support", "com.gone.storage"}));
    for (const auto& item : store->orphanLeftovers()) {
        EXPECT_FALSE(item.isSelected);
        EXPECT_EQ(item.safetyInfo.level, SafetyLevel::medium);
    }
    EXPECT_TRUE(store->orphanSelectedIDs().empty());
    EXPECT_TRUE(store->hasCompletedOrphanScan());
    EXPECT_FALSE(store->isScanningOrphans());
    EXPECT_TRUE(store->scanRecords().contains(OverviewCategory::leftovers));

    // A whole list from this run is not scanned again unless asked.
    oldLeftover("Library/Application Support/com.gone.later", 50);
    // The new folder is already on disk, so a size that stays at 3 means no scan ran. The
    // unconditional scan that follows finds it and gives 4.
    QCoro::waitFor(store->scanOrphanLeftoversIfNeeded());
    EXPECT_EQ(store->orphanLeftovers().size(), 3u);
    QCoro::waitFor(store->scanOrphanLeftovers());
    EXPECT_EQ(store->orphanLeftovers().size(), 4u);
}

TEST_F(OrphanStoreTest, TheSelectionHoldsListedRowsOnly) {
    auto store = makeOrphanStore();
    const auto a = row("com.gone.a", "com.gone.a", 10), b = row("com.gone.b", "com.gone.b", 20);
    store->setOrphanLeftovers({a, b});
    store->toggleOrphanSelected("/not/listed");
    EXPECT_TRUE(store->orphanSelectedIDs().empty());
    // The unlisted path is dropped while the two listed rows are ticked, giving a count of 2 and
    // 10 + 20 = 30 bytes. Unticking a then leaves b's 20.
    store->setAllOrphansSelected(true, {a.id(), b.id(), "/not/listed"});
    EXPECT_EQ(store->orphanSelectedIDs(), (std::set<std::string>{a.id(), b.id()}));
    EXPECT_EQ(store->selectedOrphanCount(), 2);
    EXPECT_EQ(store->selectedOrphanBytes(), 30);
    store->toggleOrphanSelected(a.id());
    EXPECT_EQ(store->selectedOrphanBytes(), 20);
    store->setOrphanSelectedIDs({b.id(), "/gone/row"});
    store->setAllOrphansSelected(false, {"/gone/row"});
    EXPECT_EQ(store->orphanSelectedIDs(), std::set<std::string>{b.id()});

    store->requestOrphanCleanup();
    ASSERT_TRUE(store->orphanCleanupPlan());
    EXPECT_EQ(names(store->orphanCleanupPlan()->items), std::vector<std::string>{"com.gone.b"});
    // The rows were listed with isSelected unset, so the plan's copy carries the tick taken from
    // the selection.
    EXPECT_TRUE(store->orphanCleanupPlan()->items[0].isSelected);
    // The earlier plan is cleared first. A plan still missing after the next request then shows
    // that the request was refused while a deletion runs.
    store->setOrphanCleanupPlan(std::nullopt);
    store->setIsDeleting(true);
    store->requestOrphanCleanup();
    EXPECT_FALSE(store->orphanCleanupPlan());
}

// ---- Cleanup -------------------------------------------------------------------------

TEST_F(OrphanStoreTest, RowsWhoseOwnersAreBackAreKeptAndNamed) {
    // The first identifier in back returns as a running process and the others as installed apps.
    // This covers both kinds of evidence and both the singular and plural message.
    struct Case {
        const char* name;
        std::vector<std::string> back;
        std::vector<std::string> removed;
        std::string message;
    };
    const Case cases[] = {
        {"one owner runs again",
         {"com.gonea.app"},
         {"com.goneb.app", "com.gonec.app"},
         "com.gonea.app is open or back on this Mac, so its files were kept."},
        {"two owners are back",
         {"com.gonea.app", "com.gonec.app"},
         {"com.goneb.app"},
         "These apps are open or back on this Mac, so their files were kept: com.gonea.app, com.gonec.app."},
    };
    for (const auto& test : cases) {
        auto store = makeOrphanStore();
        running(test.back[0]);
        // Starts at 1 because the first owner is already running. In the second case com.gonea.app
        // runs, com.gonec.app is on disk, and com.goneb.app alone reaches the deleter.
        setInstalled([&](auto& index) {
            for (std::size_t i = 1; i < test.back.size(); ++i) index.diskBundleIDs.insert(test.back[i]);
        });
        const std::vector<UninstallItem> rows{row("com.gonea.app", "com.gonea.app", 10),
                                              row("com.goneb.app", "com.goneb.app", 20),
                                              row("com.gonec.app", "com.gonec.app", 30)};
        // The deleter is shared by both cases, so its record keeps growing. The check is for
        // exactly one call more than before.
        const auto before = deleter->recorded().size();
        confirmAll(*store, rows);

        const auto calls = deleter->recorded();
        ASSERT_EQ(calls.size(), before + 1) << test.name;
        std::vector<std::string> removed;
        for (const auto& url : calls.back().urls) removed.push_back(url.filename().string());
        EXPECT_EQ(removed, test.removed) << test.name;
        EXPECT_EQ(store->errorMessage(), test.message) << test.name;
        // Kept rows stay listed and the removed ones leave, so the list now equals the returned
        // owners in row order.
        EXPECT_EQ(names(store->orphanLeftovers()), test.back) << test.name;
        EXPECT_FALSE(store->orphanCleanupPlan());
        // Undoes the index for the next case. The first owner was never inserted, and erasing a
        // missing key does nothing.
        setInstalled([&](auto& index) {
            for (const auto& owner : test.back) index.diskBundleIDs.erase(owner);
        });
    }
}

// Neither row names an owner, so the link is the team identifier that starts the folder name.
// ABCDE12345 is among the installed teams and its row is kept; XYZZY12345 is not, and its row is
// removed.
TEST_F(OrphanStoreTest, AGroupContainerOfAnAppInstalledAgainIsKept) {
    auto store = makeOrphanStore();
    setInstalled([](auto& index) {
        index.evidence.userAppSignaturesRead = 5;
        index.evidence.teamIDs.insert("ABCDE12345");
    });
    auto back = row("ABCDE12345.com.gone.shared", std::nullopt, 10, C::groupContainers);
    // The message names a kept row without owners by its headline. row() built that from the full
    // folder name, so the test replaces it with the shorter text it expects.
    back.safetyInfo.headline = "com.gone.shared";
    auto gone = row("XYZZY12345.com.gone.other", std::nullopt, 10, C::groupContainers);
    confirmAll(*store, {back, gone});

    ASSERT_EQ(deleter->recorded().size(), 1u);
    EXPECT_EQ(deleter->recorded()[0].urls, std::vector<std::filesystem::path>{gone.path});
    EXPECT_EQ(store->errorMessage(), "com.gone.shared is open or back on this Mac, so its files were kept.");
}

// With the single row held back, the deleter is not called even with an empty list, and no
// deletion session is started.
TEST_F(OrphanStoreTest, EveryRowKeptRemovesNothingAndClaimsNothing) {
    auto store = makeOrphanStore();
    running("com.gone.a");
    confirmAll(*store, {row("com.gone.a", "com.gone.a", 10)});
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_EQ(store->errorMessage(), "com.gone.a is open or back on this Mac, so its files were kept.");
}

TEST_F(OrphanStoreTest, AfterAPartialFailureTheDeletedRowsLeaveTheListTheSavedScanAndTheSelection) {
    auto store = makeOrphanStore();
    const auto a = row("com.gone.a", "com.gone.a", 10), b = row("com.gone.b", "com.gone.b", 20);
    // A junk row inside the deleted folder goes too.
    store->setCacheItems({pathItem(a.path / "Cache")});
    // The scripted result splits one call: a goes to the Trash with 10 bytes, while b fails
    // because it is in use.
    DeletionReport partial;
    partial.deletedItems = {DeletedItem::make(a.path.string(), 10, std::nullopt, true)};
    partial.failedItems = {FailedDeletionItem::make(b.path.string(), std::nullopt, CleanFailureReason::inUse, 20, {})};
    partial.bytesMovedToTrash = 10;
    deleter->fixedReport = partial;

    confirmAll(*store, {a, b});

    EXPECT_EQ(names(store->orphanLeftovers()), std::vector<std::string>{"com.gone.b"});
    // The failed row keeps its tick, so the user can try again without selecting it anew.
    EXPECT_EQ(store->orphanSelectedIDs(), std::set<std::string>{b.id()});
    // The saved last scan forgets the deleted row only.
    EXPECT_TRUE(store->unpublished().lastScanForgottenPaths.contains(a.id()));
    EXPECT_FALSE(store->unpublished().lastScanForgottenPaths.contains(b.id()));
    EXPECT_TRUE(store->cacheItems().empty());
    EXPECT_FALSE(store->isDeleting());
    ASSERT_TRUE(store->manualDeletionSession());
    // Counts a's 10 bytes and leaves out the 20 of b, which is still on disk.
    EXPECT_EQ(store->totalMovedToTrashBytes(), 10);
    ASSERT_EQ(ledgerSessions().size(), 1u);
    EXPECT_EQ(ledgerSessions()[0].source, CleanupSource::leftovers);
    // A partial result does not raise the failure flag. That flag is seen set in the next test,
    // where the deleter throws.
    EXPECT_FALSE(store->takeLeftoverCleanupFailure());
}

TEST_F(OrphanStoreTest, AFailedCleanupKeepsEverythingAndIsReportedOnce) {
    auto store = makeOrphanStore();
    deleter->throws = true;
    const auto a = row("com.gone.a", "com.gone.a", 10);
    confirmAll(*store, {a});

    EXPECT_EQ(store->errorMessage(), "Unable to remove the selected leftovers. Please try again.");
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_FALSE(store->isDeleting());
    EXPECT_EQ(names(store->orphanLeftovers()), std::vector<std::string>{"com.gone.a"});
    EXPECT_EQ(store->orphanSelectedIDs(), std::set<std::string>{a.id()});
    EXPECT_TRUE(ledgerSessions().empty());
    // Taking the failure also clears it, so the second call returns false and the same failure is
    // not reported twice.
    EXPECT_TRUE(store->takeLeftoverCleanupFailure());
    EXPECT_FALSE(store->takeLeftoverCleanupFailure());
}

TEST_F(OrphanStoreTest, AConfirmationDuringAnotherCleanupRemovesNothing) {
    auto store = makeOrphanStore();
    auto ticked = row("com.gone.a", "com.gone.a", 10);
    ticked.isSelected = true;
    store->setOrphanLeftovers({ticked});
    store->setIsDeleting(true);
    // The plan is built by hand because requestOrphanCleanup() gives none while a deletion runs.
    // This reaches the second guard, inside the confirmation itself.
    QCoro::waitFor(store->confirmOrphanCleanup(OrphanCleanupPlan{{ticked}}));
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
}

// ---- Apps trashed by hand -----------------------------------------------------------------

class RemovedAppStoreTest : public OrphanStoreTest {
protected:
    RemovedAppStoreTest() {
        editor.name = "Editor";
        editor.bundleID = "com.example.editor";
        // This is a record of the app only. No bundle is created at this place, so a test that
        // needs one on disk calls bundle() itself.
        editor.bundleURL = home.roots().applications / "Editor.app";
    }
    std::optional<RemovedAppLeftoverPlan> plan(KestroStore& store, const std::vector<InstalledApp>& survivors = {}) {
        std::optional<RemovedAppLeftoverPlan> built;
        // The coroutine captures local variables by reference. That works because waitFor() blocks
        // until it ends, while the lambda and those locals are still alive.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            built = co_await store.removedAppLeftoverPlanFor(editor, survivors, home.home() / ".Trash/Editor.app");
        }());
        return built;
    }
    InstalledApp editor;
};

TEST_F(RemovedAppStoreTest, ThePlanOffersTheLeftoversNoSurvivorUsesInReviewOrder) {
    home.makeFolder("Library/Caches/com.example.editor");
    home.makeFolder("Library/Application Support/com.example.editor");
    // Tied to the app by display name rather than identifier, so it is offered but starts
    // unticked. Another app may have the same name, as the next test shows.
    home.makeFolder("Library/Application Support/Editor");
    home.writeFile("Library/Preferences/com.example.editor.plist");
    // Caches is given 300 bytes and the Application Support folder 100, yet Caches is listed
    // later: category ranks before size.
    bytesByName = {{"Caches/com.example.editor", 300}, {"Application Support/com.example.editor", 100}};
    auto store = makeOrphanStore();
    const auto built = plan(*store);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->app, editor);
    EXPECT_EQ(built->trashedBundleURL, home.home() / ".Trash/Editor.app");
    std::vector<std::pair<std::string, bool>> items;
    for (const auto& item : built->items)
        items.emplace_back((item.path.parent_path().filename() / item.path.filename()).string(), item.isSelected);
    // By category, larger first within one; only ties by identifier start ticked.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Application Support/Editor", false},
                                                                {"Application Support/com.example.editor", true},
                                                                {"Caches/com.example.editor", true},
                                                                {"Preferences/com.example.editor.plist", true}}));
}

// Each refusal is paired with a plan() call that succeeds on the same folder, so the survivor or
// the exclusion is shown to be the cause.
TEST_F(RemovedAppStoreTest, NothingLeftToOfferGivesNoPlan) {
    auto store = makeOrphanStore();
    // Only the bundle.
    bundle(home.roots().applications, "Editor", "com.example.editor");
    EXPECT_FALSE(plan(*store));
    // A leftover a survivor claims: another app called Editor.
    home.makeFolder("Library/Application Support/Editor");
    EXPECT_TRUE(plan(*store));
    InstalledApp namesake;
    namesake.name = "Editor";
    namesake.bundleID = "com.other.editor";
    namesake.bundleURL = home.home() / "Applications/Editor.app";
    // The namesake has another identifier and location, but its name alone is enough to claim the
    // Editor folder.
    EXPECT_FALSE(plan(*store, {namesake}));
    // A leftover the user excluded.
    std::filesystem::remove_all(home.path("Library/Application Support/Editor"));
    home.makeFolder("Library/Caches/com.example.editor");
    EXPECT_TRUE(plan(*store));
    // Stored in standardized form because exclusions are looked up by standardizedPath(); another
    // spelling of the path would not match.
    excluded.insert(standardizedPath(home.path("Library/Caches/com.example.editor")));
    EXPECT_FALSE(plan(*store));
}

TEST_F(RemovedAppStoreTest, ConfirmingRemovesTheTickedLeftoversOfAnAppStillGone) {
    home.makeFolder("Library/Caches/com.example.editor");
    home.makeFolder("Library/Application Support/Editor");
    auto store = makeOrphanStore();
    auto built = plan(*store);
    ASSERT_TRUE(built);
    // The plan must be the open one before it is confirmed, since a confirmation for a plan that
    // is no longer open does nothing.
    store->setRemovedAppLeftoverPlan(built);
    QCoro::waitFor(store->confirmRemovedAppLeftovers(*built));
    EXPECT_FALSE(store->removedAppLeftoverPlan());
    ASSERT_EQ(deleter->recorded().size(), 1u);
    // The folder called Editor matched by name and was left unticked, so the deleter gets the
    // cache folder alone.
    EXPECT_EQ(deleter->recorded()[0].urls,
              std::vector<std::filesystem::path>{home.path("Library/Caches/com.example.editor")});
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(RemovedAppStoreTest, AConfirmationThatCannotRemoveSaysWhy) {
    home.makeFolder("Library/Caches/com.example.editor");
    auto store = makeOrphanStore();
    const auto built = plan(*store);
    ASSERT_TRUE(built);

    // Another cleanup runs: the review closes and comes back later.
    store->setRemovedAppLeftoverPlan(built);
    store->setIsDeleting(true);
    QCoro::waitFor(store->confirmRemovedAppLeftovers(*built));
    EXPECT_FALSE(store->removedAppLeftoverPlan());
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. This review will open again when it's done.");
    EXPECT_TRUE(store->takeRemovedAppReviewHeldForAnotherClean());
    // Reading the held-back mark clears it, so the review is brought back once.
    EXPECT_FALSE(store->takeRemovedAppReviewHeldForAnotherClean());
    // Cleared so that the next two steps meet their own conditions and not the running cleanup.
    store->setIsDeleting(false);

    // The review was replaced meanwhile: nothing at all.
    store->setErrorMessage(std::nullopt);
    // Differs from the confirmed plan in the app's bundle path. The confirmation must leave this
    // newer review open and show no message.
    auto other = *built;
    other.app.bundleURL = home.roots().applications / "Other.app";
    store->setRemovedAppLeftoverPlan(other);
    QCoro::waitFor(store->confirmRemovedAppLeftovers(*built));
    EXPECT_EQ(store->removedAppLeftoverPlan(), other);
    EXPECT_FALSE(store->errorMessage());

    // The app is back.
    store->setRemovedAppLeftoverPlan(built);
    // The app returns in the home's Applications folder, not at the path in the plan, and its
    // return is still noticed.
    bundle(home.home() / "Applications", "Editor", "com.example.editor");
    QCoro::waitFor(store->confirmRemovedAppLeftovers(*built));
    EXPECT_FALSE(store->removedAppLeftoverPlan());
    EXPECT_EQ(store->errorMessage(), "Editor is on this Mac again, so its files were kept.");
    EXPECT_TRUE(deleter->recorded().empty());
}

TEST_F(RemovedAppStoreTest, AForgottenAppLeavesTheListsUnderEitherSpelling) {
    auto store = makeOrphanStore();
    const auto gone = home.roots().applications / "Editor.app";
    auto kept = installed(home.roots().applications, "Viewer", "com.example.viewer");
    store->setInstalledApps({app("Editor", gone), kept});
    store->setSelectedAppIDs({gone.string(), kept.id()});
    store->setRemovableBytesByAppID({{gone.string(), 10}, {kept.id(), 20}});
    // Resolves to the same bundle as gone but is a different string, so a plain text comparison
    // would miss the row.
    const auto spelled = home.roots().applications / "x/../Editor.app";

    // A request to forget Viewer leaves both rows in place, so the call does not simply drop
    // whatever path it is given.
    store->forgetRemovedApp(kept.bundleURL);
    EXPECT_EQ(store->installedApps().size(), 2u);

    store->forgetRemovedApp(spelled);
    EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{kept});
    EXPECT_EQ(store->selectedAppIDs(), std::set<std::string>{kept.id()});
    EXPECT_EQ(store->removableBytesByAppID(), (KestroStore::BytesByID{{kept.id(), 20}}));
    // Both spellings are recorded as forgotten, so a row saved under either one is covered.
    EXPECT_TRUE(store->unpublished().lastScanForgottenPaths.contains(spelled.string()));
    EXPECT_TRUE(store->unpublished().lastScanForgottenPaths.contains(gone.string()));
}

}  // namespace
}  // namespace vantorel::testing
