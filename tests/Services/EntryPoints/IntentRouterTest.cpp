/*
 * Runs the router's clean, scan and uninstall flows against a fake store and checks the answer,
 * the store calls and the refusals shown. A started flow runs up to its first wait, so its result
 * stays empty until the test changes the store and then wakes it through notify or a gate. The
 * flow looks at the store again after waking, which is why tests set the new state first. The fake
 * logs its work as short words such as clean or review, and tests compare that log to see which
 * steps ran and in what order.
 */
#include <gtest/gtest.h>

#include "FakeIntentStore.h"
#include "Services/EntryPoints/State/IntentRouter.h"
#include "Utilities/Formatting.h"
#include "support/CleaningSummary.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

namespace vantorel::testing {
namespace {

using namespace std::chrono_literals;
using Tab = IntentStore::Tab;
using CleanKind = IntentRouter::CleanOutcome::Kind;
using ScanKind = IntentRouter::ScanOutcome::Kind;
constexpr ScanStep caches = ScanStep::cachesAndDevTools;

class IntentRouterTest : public ::testing::Test {
protected:
    // Opening one gate can carry a flow on to its next wait, so both are opened several times. The
    // store and the router are still alive at this point, so a resumed flow can use them.
    void TearDown() override {
        // No flow may be left waiting when the test ends.
        for (int round = 0; round < 3; ++round) {
            store->scanGate.resumeAll();
            store->settleGate.resumeAll();
        }
    }

    // A cache scan of this run ended at `at` with `bytes` safe to clean.
    void haveResults(int64_t bytes, Date at) {
        store->sessionResults.insert(caches);
        store->safeBytes = bytes;
        store->lastScan = at;
    }

    // Declared before the router, whose initializer copies this pointer; members are built in
    // declaration order, so the other way round the copy would read an unbuilt pointer.
    std::shared_ptr<FakeIntentStore> store = std::make_shared<FakeIntentStore>();
    fixtures::ManualClock clock;
    bool onboarded = true;
    int reveals = 0;
    std::vector<std::pair<std::string, std::string>> refusals;
    IntentRouter router{{
        .store = store,
        .reveal = [this] { ++reveals; },
        .onboardingDone = [this] { return onboarded; },
        .reviewUninstall = {},
        .showRefusal = [this](const std::string& title,
                              const std::string& detail) { refusals.emplace_back(title, detail); },
    }};
};

TEST_F(IntentRouterTest, BeforeOnboardingEveryFlowOnlyRevealsTheWindow) {
    onboarded = false;
    store->tab = Tab::other;
    const auto clean = started(router.cleanSafeJunk(false, clock.now()));
    const auto scan = started(router.scanMac());
    const auto uninstall = started(router.showUninstaller("/Applications/Notes.app", "Notes"));
    ASSERT_TRUE(clean->has_value() && scan->has_value() && *uninstall);
    EXPECT_EQ((*clean)->dialog(), "Finish setting up Brisklet first.");
    EXPECT_EQ((*scan)->dialog(), "Finish setting up Brisklet first.");
    EXPECT_EQ(reveals, 3);
    EXPECT_EQ(store->tab, Tab::other);
    EXPECT_TRUE(store->selection.empty());
    EXPECT_TRUE(store->calls.empty());
    EXPECT_TRUE(refusals.empty());
}

TEST_F(IntentRouterTest, WhileDeletingCleanAndScanAnswerBusyWithoutWaiting) {
    store->deleting = true;
    // Settling is held back here, so a flow that waited for the deletion to end would have no
    // answer yet and fail the assertion below.
    store->holdsSettling = true;
    const auto clean = started(router.cleanSafeJunk(false, clock.now()));
    const auto scan = started(router.scanMac());
    ASSERT_TRUE(clean->has_value() && scan->has_value());
    EXPECT_EQ((*clean)->dialog(), "Brisklet is already cleaning.");
    EXPECT_EQ((*scan)->dialog(), "Brisklet is cleaning right now. Scan again when it's done.");
    EXPECT_EQ(store->tab, Tab::overview);
    EXPECT_TRUE(store->calls.empty());

    // The overview's own safe clean keeps a clean out, but not a scan.
    store->deleting = false;
    store->interactiveClean = true;
    // Fresh results are in place, so the busy answer can only come from the running interactive
    // clean.
    haveResults(10, clock.now());
    EXPECT_EQ((*started(router.cleanSafeJunk(false, clock.now())))->kind, CleanKind::busy);
    store->holdsSettling = false;
    EXPECT_EQ((*started(router.scanMac()))->kind, ScanKind::found);
}

TEST_F(IntentRouterTest, ResultsUpToAnHourOldAreCleanedWithoutRescanning) {
    struct Case {
        std::chrono::seconds age;
        bool rescans;
    };
    // An age of exactly 3600 seconds still counts as fresh and 3601 does not. A scan stamped 60
    // seconds in the future, as after the clock is set back, is fresh too.
    for (const auto& c : {Case{0s, false}, Case{3600s, false}, Case{3601s, true}, Case{-60s, false}}) {
        SCOPED_TRACE(c.age.count());
        store->calls.clear();
        haveResults(5'000'000, clock.now() - c.age);
        store->cleanSummary = fixtures::summaryOf(2, 5'000'000);
        const auto clean = started(router.cleanSafeJunk(false, clock.now()));
        if (c.rescans) {
            EXPECT_FALSE(clean->has_value());
            store->scanGate.resumeAll();
        }
        ASSERT_TRUE(clean->has_value());
        EXPECT_EQ((*clean)->kind, CleanKind::cleaned);
        const std::vector<std::string> expected =
            c.rescans ? std::vector<std::string>{"through", "clean"} : std::vector<std::string>{"clean"};
        EXPECT_EQ(store->calls, expected);
    }
}

TEST_F(IntentRouterTest, ACleanDuringTheFullScanWaitsForItAndCleansWithoutASecondScan) {
    store->scanningAll = true;
    store->scanningProjects = true;
    const auto clean = started(router.cleanSafeJunk(false, clock.now()));
    EXPECT_FALSE(clean->has_value());
    haveResults(1'000, clock.now() - 2h);  // would be stale, but the scan just ran
    // Both flags must be down before the flow goes on. Each is cleared before notify, since the
    // woken flow checks the flags and would otherwise go back to waiting.
    store->scanningAll = false;
    store->notify();
    EXPECT_FALSE(clean->has_value()) << "projects are still being scanned";
    store->scanningProjects = false;
    store->notify();
    ASSERT_TRUE(clean->has_value());
    EXPECT_EQ(store->calls, std::vector<std::string>{"clean"});
}

TEST_F(IntentRouterTest, CleanAnswersForEachStateOfTheResults) {
    // The field starts is whether the fake lets a clean begin, and cleans is whether the flow gets
    // as far as asking for one. In the third case the request is logged although nothing starts,
    // and the answer is the same as with nothing to clean.
    struct Case {
        const char* name;
        bool results;
        int64_t safe;
        bool starts;
        ScheduledCleaningSummary summary;
        std::string dialog;
        bool cleans;
    };
    auto failing = [](int64_t bytes, int failures) {
        auto summary = fixtures::summaryOf(1, bytes);
        summary.failedItems.resize(static_cast<std::size_t>(failures));
        return summary;
    };
    const std::string size = formatBytes(2'500'000);
    const Case cases[] = {
        {"no results", false, 0, true, {}, "The scan stopped before it finished, so nothing was cleaned.", false},
        {"nothing safe", true, 0, true, {}, "No junk to clean right now.", false},
        {"clean did not start", true, 10, false, {}, "No junk to clean right now.", true},
        {"moved nothing", true, 10, true, failing(0, 2),
         "Brisklet couldn't move the junk to the Trash. Open Brisklet to see why.", true},
        {"moved with failures", true, 10, true, failing(2'500'000, 3),
         "Moved " + size + " of junk to the Trash. 3 items couldn't be moved.", true},
        {"moved with one failure", true, 10, true, failing(2'500'000, 1),
         "Moved " + size + " of junk to the Trash. 1 item couldn't be moved.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->calls.clear();
        store->sessionResults.clear();
        if (c.results) haveResults(c.safe, clock.now());
        store->cleanStarts = c.starts;
        store->cleanSummary = c.summary;
        // One hour on, results stamped now are at the limit and still count, so cases with results
        // need no scan. The case without results waits at the gate, and the scan then ends with
        // none.
        const auto clean = started(router.cleanSafeJunk(false, clock.now() + 1h));
        store->scanGate.resumeAll();
        ASSERT_TRUE(clean->has_value());
        EXPECT_EQ((*clean)->dialog(), c.dialog);
        EXPECT_EQ(std::count(store->calls.begin(), store->calls.end(), "clean"), c.cleans ? 1 : 0);
    }
}

TEST_F(IntentRouterTest, TheMovedSizeIsBoldInTheStyledAnswerOnly) {
    const IntentRouter::CleanOutcome cleaned{CleanKind::cleaned, 2'500'000, 3};
    const auto styled = cleaned.styledAnswer();
    EXPECT_EQ(styled.text, cleaned.dialog());
    EXPECT_EQ(styled.marked("**", "**"),
              "Moved **" + formatBytes(2'500'000) + "** of junk to the Trash. 3 items couldn't be moved.");
    const IntentRouter::ScanOutcome found{ScanKind::found, 7'000};
    EXPECT_EQ(found.styledAnswer().marked("<", ">"),
              "Found <" + formatBytes(7'000) + "> of junk that's safe to clean.");
    // Zero bytes and a busy answer contain no figure to stress, so no range is set, even with a
    // failed item to report.
    for (const auto& plain : {IntentRouter::ScanOutcome{ScanKind::found, 0}.styledAnswer(),
                              IntentRouter::CleanOutcome{CleanKind::cleaned, 0, 1}.styledAnswer(),
                              IntentRouter::CleanOutcome{CleanKind::busy}.styledAnswer()})
        EXPECT_FALSE(plain.bold) << plain.text;
    // A size whose formatted form does not occur in the text gives no range rather than a wrong
    // one.
    EXPECT_FALSE(StyledAnswer::bolding(5, "no figure here").bold);
}

TEST_F(IntentRouterTest, TheFailureNoteCountsItems) {
    EXPECT_EQ(IntentRouter::CleanOutcome::failureNote(0), "");
    EXPECT_EQ(IntentRouter::CleanOutcome::failureNote(1), " 1 item couldn't be moved.");
    EXPECT_EQ(IntentRouter::CleanOutcome::failureNote(12), " 12 items couldn't be moved.");
}

TEST_F(IntentRouterTest, ACleanThatFindsANewCleanRunningAfterItsWaitAnswersBusy) {
    // Two hours old, so the clean has to rescan first and stops at the gate, which leaves room for
    // another deletion to begin meanwhile.
    haveResults(10, clock.now() - 2h);
    const auto clean = started(router.cleanSafeJunk(false, clock.now()));
    store->deleting = true;
    store->scanGate.resumeAll();
    ASSERT_TRUE(clean->has_value());
    EXPECT_EQ((*clean)->kind, CleanKind::busy);
    // The busy check is made again after the wait: the log has the scan but no clean.
    EXPECT_EQ(store->calls, std::vector<std::string>{"through"});
}

TEST_F(IntentRouterTest, AScanQueuesEverythingOrOnlyTheCacheStepBesideARunningCategoryScan) {
    const auto scan = started(router.scanMac());
    ASSERT_TRUE(scan->has_value());
    // Without cache results from this run the answer is that the scan stopped, which is kept apart
    // from a finished scan that found nothing, as checked at the end.
    EXPECT_EQ((*scan)->dialog(), "The scan stopped before it finished.");
    EXPECT_EQ(store->calls, std::vector<std::string>{"everything"});

    store->calls.clear();
    // A pending category step stands for a scan already under way; the router then asks only for
    // the cache step instead of queuing everything on top.
    store->queue.pending = {ScanStep::largeFiles};
    haveResults(3'000'000, clock.now());
    const auto second = started(router.scanMac());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ(store->calls, std::vector<std::string>{"ifNeeded"});
    EXPECT_EQ((*second)->dialog(), "Found " + formatBytes(3'000'000) + " of junk that's safe to clean.");

    store->safeBytes = 0;
    EXPECT_EQ((*started(router.scanMac()))->dialog(), "No junk to clean right now.");
}

// ---- The uninstaller ------------------------------------------------------------

class UninstallerFlowTest : public IntentRouterTest {
protected:
    // Declared first because both paths are built from it. The folder for present is created on
    // disk, while missing is only a path.
    fixtures::TempHome home;
    std::string present = home.makeFolder("Apps/Present.app").string();
    std::string missing = home.path("Apps/Missing.app").string();
};

TEST_F(UninstallerFlowTest, AListedAppThatIsThereOpensTheReview) {
    store->listed = {present};
    const auto flow = started(router.showUninstaller(present, "Present"));
    ASSERT_TRUE(*flow);
    EXPECT_EQ(store->tab, Tab::uninstaller);
    EXPECT_TRUE(store->installedAppsSection);
    EXPECT_EQ(store->selection, std::set<std::string>{present});
    EXPECT_EQ(store->focus, std::make_pair(present, std::string("Present")));
    // The permission is checked first, then the app list is brought up to date, and the review
    // opens last because it needs the app to be in that list.
    EXPECT_EQ(store->calls, (std::vector<std::string>{"permission", "ifNeeded", "review"}));
    EXPECT_TRUE(refusals.empty());
}

TEST_F(UninstallerFlowTest, WithoutFullDiskAccessTheUninstallerOnlyOpensOnTheApp) {
    store->fullDiskAccess = false;
    const auto flow = started(router.showUninstaller(missing, "Missing"));
    ASSERT_TRUE(*flow);
    // The app is selected although it is not on disk: without the access the flow ends after the
    // permission check, before it looks for the bundle or could refuse.
    EXPECT_EQ(store->selection, std::set<std::string>{missing});
    EXPECT_EQ(store->calls, std::vector<std::string>{"permission"});
    EXPECT_TRUE(refusals.empty());
}

TEST_F(UninstallerFlowTest, ADeletedBundleIsNoLongerThere) {
    const auto flow = started(router.showUninstaller(missing, "Missing"));
    ASSERT_TRUE(*flow);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], IntentRouter::refusal(IntentRouter::UninstallMiss::gone, "Missing"));
    EXPECT_EQ(refusals[0].first, "Missing is no longer there");

    // Listed, but deleted since the list was made: gone as well.
    refusals.clear();
    store->listed = {missing};
    ASSERT_TRUE(*started(router.showUninstaller(missing, "Missing")));
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].first, "Missing is no longer there");
}

TEST_F(UninstallerFlowTest, ABundleOutsideTheFoldersIsRescannedOnceThenRefused) {
    // The forced rescan puts the apps step into the queue here; without it the flow would have
    // nothing to wait for.
    store->onAppsRescan = [this] { store->queue.pending = {ScanStep::apps}; };
    const auto flow = started(router.showUninstaller(present, "Present"));
    EXPECT_FALSE(*flow) << "waits for the forced rescan";
    store->queue.pending.clear();
    // The step moves from queued to running. The flow has to wait through both, since the list is
    // complete only when neither holds.
    store->scanningApps = true;
    store->notify();
    EXPECT_FALSE(*flow);
    store->scanningApps = false;
    store->notify();
    ASSERT_TRUE(*flow);
    // The app is still unlisted after the rescan; one attempt is enough for the refusal, so the
    // flow does not loop.
    EXPECT_EQ(std::count(store->calls.begin(), store->calls.end(), "scan"), 1);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].first, "Brisklet could not find Present in its app list");
    EXPECT_NE(refusals[0].second.find("Check where Present is installed"), std::string::npos);
}

TEST_F(UninstallerFlowTest, TheRescanThatListsTheAppOpensTheReview) {
    store->onAppsRescan = [this] { store->queue.pending = {ScanStep::apps}; };
    const auto flow = started(router.showUninstaller(present, "Present"));
    store->queue.pending.clear();
    store->listed = {present};
    store->notify();
    ASSERT_TRUE(*flow);
    EXPECT_EQ(store->calls.back(), "review");
    EXPECT_TRUE(refusals.empty());
}

TEST_F(UninstallerFlowTest, MovingOnWhileTheFlowWaitsShowsNothing) {
    struct Case {
        const char* name;
        std::function<void(FakeIntentStore&)> moveOn;
    };
    const Case cases[] = {
        {"another tab", [](FakeIntentStore& s) { s.tab = Tab::overview; }},
        {"another selection", [](FakeIntentStore& s) { s.selection = {"/Applications/Other.app"}; }},
        {"a review opened", [](FakeIntentStore& s) { s.plan = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so what the last one left behind is reset; tab and selection
        // are set again by the flow itself when it starts.
        store->plan = false;
        store->calls.clear();
        store->queue.pending = {ScanStep::apps};
        const auto flow = started(router.showUninstaller(present, "Present"));
        EXPECT_FALSE(*flow);
        c.moveOn(*store);
        store->queue.pending.clear();
        store->notify();
        ASSERT_TRUE(*flow);
        EXPECT_TRUE(refusals.empty());
        EXPECT_EQ(std::count(store->calls.begin(), store->calls.end(), "review"), 0);
        // The app is not listed, so a flow that carried on would force a scan; none in the log
        // shows that it ended.
        EXPECT_EQ(std::count(store->calls.begin(), store->calls.end(), "scan"), 0);
    }
}

}  // namespace
}  // namespace vantorel::testing
