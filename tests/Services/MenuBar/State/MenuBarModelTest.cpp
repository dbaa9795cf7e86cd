/*
 * Drives a menu bar model through scans, quiet refreshes, cleans and notification answers, with
 * hand-driven fakes for the store, power, clock and timers. A test puts a result into the store
 * with haveResult, then opens one of the store's gates to let the held scan, refresh or clean go
 * on. It then reads state(), the store's counters and the notices that the transport recorded.
 * Time has two parts that move separately: clock->advance ages a result, while timers->advance
 * runs out the quiet time, the progress poll and the hold on a finished clean.
 */
#include <gtest/gtest.h>

#include "FakeMenuStore.h"
#include "Services/MenuBar/State/MenuBarModel.h"
#include "Utilities/Formatting.h"
#include "support/ManualClock.h"
#include "support/ManualTimers.h"
#include "support/RecordingNotificationTransport.h"

namespace vantorel::testing {
namespace {

using namespace std::chrono_literals;
using Kind = MenuState::Kind;
// The step expected from both a launch scan and scanNow. The flag recorded beside it tells them
// apart: false for the launch scan, true for scanNow.
constexpr ScanStep caches = ScanStep::cachesAndDevTools;

// Members are built in the order they are declared: the center needs the transport and the timers,
// and the model needs the center for its notifier, so that order has to stay.
class MenuBarModelTest : public ::testing::Test {
protected:
    MenuBarModelTest() {
        // Keeps the kind at each change, so a test can show that a state was never passed through,
        // which a look at the final state can't. The constructor body runs once all members exist,
        // so kinds is ready although it is declared after the model.
        QObject::connect(&model, &MenuBarModel::stateChanged, [this] { kinds.push_back(model.state().kind); });
    }

    // Lets every held scan, refresh and clean end, so no coroutine is left
    // waiting when the test ends.
    static void releaseAll(FakeMenuStore& held) {
        // One pass may not be enough: a coroutine freed at the clean gate may go on to wait at a
        // gate that this round has already opened.
        for (int round = 0; round < 5; ++round) {
            held.scanGate.open();
            held.settleGate.open();
            held.cleanGate.open();
        }
    }

    // Runs before the fixture's members are destroyed, so resumed coroutines still find the model
    // and the store. It covers the fixture's own store; a test that makes another one has to
    // release that itself.
    void TearDown() override { releaseAll(*store); }

    // Attached with the launch scan, which ends with `bytes` safe.
    void attachWithResult(int64_t bytes) {
        // The scan starts here and is held at the gate. The result has to be in the store before
        // the gate opens, because the resumed scan reads it. Its time is the clock's present time,
        // from which later tests count its age.
        model.attach(store, true);
        store->haveResult(bytes, clock->now());
        store->scanGate.open();
    }

    // The scan flag goes up or down and stays there past the quiet time.
    void storeScan(bool scanning) {
        store->setScanning(scanning);
        timers->advance(MenuBarModel::scanFlagQuiet);
    }

    // Bodies in the order of posting, so one comparison checks the texts, their order and that
    // nothing else was posted.
    std::vector<QString> noticeBodies() const {
        std::vector<QString> bodies;
        for (const auto& notice : transport->posted) bodies.push_back(notice.body);
        return bodies;
    }

    std::shared_ptr<FakeMenuStore> store = std::make_shared<FakeMenuStore>();
    std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
    std::shared_ptr<fixtures::ManualTimers> timers = std::make_shared<fixtures::ManualTimers>();
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
    std::shared_ptr<fixtures::RecordingNotificationTransport> transport =
        std::make_shared<fixtures::RecordingNotificationTransport>();
    UserNotificationCenter center{transport, timers};
    // The empty environment makes the notifier behave as in an ordinary run; under a test host it
    // would post nothing. With bindStore empty, each test attaches its store by hand.
    MenuBarModel model{{.bindStore = {},
                        .notifier = std::make_shared<MenuScanNotifier>(center, TestHost::Environment{}),
                        .timers = timers,
                        .power = power,
                        .clock = clock}};
    std::vector<Kind> kinds;
};

// Three attaches leave one scan behind. The last one asks for a deferred scan, yet it must not
// mark one as pending after the first attach has already scanned.
TEST_F(MenuBarModelTest, StartsCheckingAndAttachesOnce) {
    EXPECT_EQ(model.state(), MenuState::checking());
    model.attach(store, true);
    model.attach(store, true);
    model.attach(store, false);
    EXPECT_EQ(store->scans, (std::vector<std::pair<ScanStep, bool>>{{caches, false}}));
    EXPECT_FALSE(model.launchScanPending());
}

// With false as its second argument, attach leaves the launch scan pending until the menu opens.
// If the store is seen scanning before that, the pending scan is given up.
TEST_F(MenuBarModelTest, ADeferredLaunchScanWaitsForTheMenuAndAWindowScanReplacesIt) {
    model.attach(store, false);
    EXPECT_TRUE(store->scans.empty());
    EXPECT_TRUE(model.launchScanPending());
    model.menuDidOpen();
    EXPECT_EQ(store->scans, (std::vector<std::pair<ScanStep, bool>>{{caches, false}}));

    // A second model is needed because the first has just used up its deferred scan.
    MenuBarModel other{{.bindStore = {}, .notifier = {}, .timers = timers, .power = power, .clock = clock}};
    auto otherStore = std::make_shared<FakeMenuStore>();
    other.attach(otherStore, false);
    otherStore->setScanning(true);
    timers->advance(MenuBarModel::scanFlagQuiet);
    EXPECT_FALSE(other.launchScanPending()) << "the window's scan stands in for the deferred one";
    // The result goes in while the flag is still up: the model picks it up once the flag has
    // stayed down for the quiet time, so it must be there by then.
    otherStore->haveResult(5000, clock->now());
    otherStore->setScanning(false);
    timers->advance(MenuBarModel::scanFlagQuiet);
    EXPECT_EQ(other.state(), MenuState::ready(5000, clock->now()));
    // The pending scan is gone and the result is fresh, so opening the menu starts nothing.
    other.menuDidOpen();
    EXPECT_TRUE(otherStore->scans.empty());
    releaseAll(*otherStore);
}

// Pins the border between the two states: 0 bytes is clear, and 1 byte is already ready.
TEST_F(MenuBarModelTest, TheResultShowsClearForNothingAndReadyFromOneByte) {
    attachWithResult(0);
    EXPECT_EQ(model.state(), MenuState::clear(clock->now()));
    model.scanNow();
    store->haveResult(1, clock->now());
    store->scanGate.open();
    EXPECT_EQ(model.state(), MenuState::ready(1, clock->now()));
}

// The ages add up: after 30 minutes the result is shown as it is, and after 30 + 31 = 61 minutes
// opening the menu asks for a refresh.
TEST_F(MenuBarModelTest, OpeningShowsTheStoredResultAndRefreshesAnHourOldOneQuietly) {
    attachWithResult(4096);
    // Kept aside because the clock moves on, while the state must go on showing the time of the
    // scan and not the time of opening.
    const auto found = clock->now();
    // Drops what the launch scan recorded, so the count of checking at the end covers the refresh
    // alone.
    kinds.clear();
    clock->advance(30min);
    model.menuDidOpen();
    EXPECT_EQ(model.state(), MenuState::ready(4096, found));
    EXPECT_EQ(store->scans.size(), 1u);
    EXPECT_EQ(store->forcedRequests, 0);

    clock->advance(31min);
    model.menuDidOpen();
    EXPECT_EQ(store->forcedRequests, 1);
    EXPECT_TRUE(model.isBackgroundRefreshRunning());
    model.menuDidOpen();
    EXPECT_EQ(store->forcedRequests, 1) << "one refresh at a time";

    // The refresh's result arrives through the scan flag.
    storeScan(true);
    store->haveResult(8192, clock->now());
    storeScan(false);
    // The new figure came in through the flag; the refresh itself is held at this gate and ends
    // when it opens.
    store->settleGate.open();
    EXPECT_EQ(model.state(), MenuState::ready(8192, clock->now()));
    EXPECT_FALSE(model.isBackgroundRefreshRunning());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::checking), 0) << "a refresh never shows checking";
}

// Each obstacle is set on its own at an age of 61 minutes and then taken away. The last wake does
// refresh, which shows that nothing else was holding it back and that the refused wakes did not
// use up the refresh.
TEST_F(MenuBarModelTest, WakingRefreshesAnHourOldResultUnlessSavingPowerOrBusy) {
    attachWithResult(4096);
    power->wake();
    EXPECT_EQ(store->forcedRequests, 0) << "a fresh result stays";
    clock->advance(61min);
    power->lowPower = true;
    power->wake();
    EXPECT_EQ(store->forcedRequests, 0);
    power->lowPower = false;
    store->deleting = true;
    power->wake();
    EXPECT_EQ(store->forcedRequests, 0);
    store->deleting = false;
    power->wake();
    EXPECT_EQ(store->forcedRequests, 1);
}

TEST_F(MenuBarModelTest, ACleanShowsProgressUpToItsTotalThenHoldsTheResult) {
    attachWithResult(3000);
    // The planned total is the sum of the offered sizes, 1000 + 2000 = 3000, and the bar is
    // measured against it.
    store->offer({1000, 2000});
    store->cleanSummary = summaryOf(2, 3500);
    ASSERT_TRUE(model.clean());
    EXPECT_EQ(model.state(), MenuState::cleaning(0, 3000));
    EXPECT_FALSE(model.canClean());
    EXPECT_FALSE(model.canScan());

    store->progress->ingest(DeletionProgressEvent::itemFinished(1000));
    // Progress is polled, so what the store ingests shows in the state when the next poll fires.
    timers->advance(MenuBarModel::progressPoll);
    EXPECT_EQ(model.state(), MenuState::cleaning(1000, 3000));
    EXPECT_DOUBLE_EQ(model.barFraction(), 1.0 / 3);
    // Brings the sum to 1000 + 2500 = 3500, past the plan, and the shown figure stops at 3000.
    store->progress->ingest(DeletionProgressEvent::itemFinished(2500));
    timers->advance(MenuBarModel::progressPoll);
    EXPECT_EQ(model.state(), MenuState::cleaning(3000, 3000)) << "never more than the planned total";

    // Emptied before the clean ends, since after the hold the model settles on what can still be
    // cleaned, here nothing.
    store->offer({});
    store->cleanGate.open();
    // The final figure is the 3500 from the summary, not the capped 3000 of the progress.
    EXPECT_EQ(model.state(), MenuState::cleaned(3500));
    EXPECT_EQ(store->celebrations, std::vector<int64_t>{3500});
    EXPECT_TRUE(model.canScan());
    // One millisecond short of the hold, then the last one, to pin the exact moment at which the
    // result gives way.
    timers->advance(MenuBarModel::cleanedHold - 1ms);
    EXPECT_EQ(model.state().kind, Kind::cleaned);
    timers->advance(1ms);
    EXPECT_EQ(model.state(), MenuState::clear(*store->lastScan));
    EXPECT_TRUE(transport->posted.empty()) << "a clean from the panel posts nothing";
}

// The summaries give an item count, bytes, and flags for skipped and failed. The failed case
// reports 10 bytes with no item moved, so bytes alone must not lead to the cleaned state.
TEST_F(MenuBarModelTest, ACleanThatMovesNothingNeverShowsCleaned) {
    struct Case {
        const char* name;
        ScheduledCleaningSummary summary;
    };
    for (const auto& [name, summary] : {Case{"nothing moved", summaryOf(0, 0)}, Case{"skipped", summaryOf(0, 0, true)},
                                        Case{"failed", summaryOf(0, 10, false, true)}}) {
        SCOPED_TRACE(name);
        // The same model serves all three cases, so from the second on the attach in here starts
        // no scan; the call then just renews the stored result.
        attachWithResult(500);
        store->offer({500});
        store->cleanSummary = summary;
        kinds.clear();
        ASSERT_TRUE(model.clean());
        store->cleanGate.open();
        EXPECT_EQ(model.state(), MenuState::ready(500, *store->lastScan)) << "settles on what is still there";
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::cleaned), 0);
    }
}

// The refusals are tried one by one: nothing on offer, an interactive clean running, a deletion
// running. The count of cleans at the end must still be zero.
TEST_F(MenuBarModelTest, NoCleanStartsWhenNothingIsCleanableOrAnotherCleanRuns) {
    attachWithResult(500);
    // The stored result says 500 bytes but nothing is on offer. The refused clean corrects the
    // state to clear instead of leaving a stale figure.
    store->offer({});
    EXPECT_FALSE(model.clean());
    EXPECT_EQ(model.state(), MenuState::clear(*store->lastScan)) << "settled on the clean figure";

    // A new result with something on offer, so the refusals that follow can come only from the
    // running clean or deletion.
    model.scanNow();
    store->haveResult(500, clock->now());
    store->scanGate.open();
    store->offer({500});
    store->interactiveCleanRuns = true;
    EXPECT_FALSE(model.clean());
    store->interactiveCleanRuns = false;
    store->deleting = true;
    EXPECT_FALSE(model.clean());
    model.scanNow();
    EXPECT_EQ(store->scans.size(), 2u) << "no scan while a deletion runs";
    EXPECT_EQ(store->cleans, 0);
}

// The launch scan is still held at its gate when scanNow asks for another, so one opening of the
// gate has two scans to end. One state and one notice must come out of it.
TEST_F(MenuBarModelTest, TheScanRowRestartsAScanButNeverInterruptsAClean) {
    model.attach(store, true);
    model.scanNow();
    EXPECT_EQ(store->scans.back(), std::make_pair(caches, true));
    store->haveResult(700, clock->now());
    store->scanGate.open();
    EXPECT_EQ(model.state(), MenuState::ready(700, clock->now())) << "only the newest scan resolves";
    // Nothing here calls setPanelVisible, so the panel counts as hidden from the start.
    ASSERT_EQ(transport->posted.size(), 1u) << "the panel is hidden: the result is posted";
    EXPECT_EQ(transport->posted[0].body, QString::fromStdString(formatBytes(700)) + " ready to clean.");

    store->offer({700});
    ASSERT_TRUE(model.clean());
    model.scanNow();
    EXPECT_EQ(store->scans.size(), 2u);
    EXPECT_EQ(model.state().kind, Kind::cleaning);
}

// An answer given while a caches scan is queued is kept until that scan ends, and then cleans.
// Opening the menu in between drops it: the result shows as ready and the store sees no clean.
TEST_F(MenuBarModelTest, TheNotificationsCleanWaitsForAQueuedScanUnlessTheMenuOpens) {
    for (const bool menuOpens : {false, true}) {
        SCOPED_TRACE(menuOpens ? "menu opens" : "menu stays shut");
        auto localStore = std::make_shared<FakeMenuStore>();
        MenuBarModel local{{.bindStore = {}, .notifier = {}, .timers = timers, .power = power, .clock = clock}};
        local.attach(localStore, true);
        localStore->queue.pending = {caches};
        local.performCleanFromNotification();
        EXPECT_TRUE(local.notificationCleanAwaitsScan());
        if (menuOpens) local.menuDidOpen();

        // Result, offer and empty queue must all be in place before the gate opens, because the
        // waiting clean goes ahead as soon as the scan has ended.
        localStore->haveResult(900, clock->now());
        localStore->offer({900});
        localStore->queue = {};
        localStore->scanGate.open();
        EXPECT_EQ(localStore->cleans, menuOpens ? 0 : 1);
        EXPECT_EQ(local.state().kind, menuOpens ? Kind::ready : Kind::cleaning);
        releaseAll(*localStore);
    }

    // Checking with no caches scan anywhere: the answer is dropped.
    model.attach(store, true);
    model.performCleanFromNotification();
    EXPECT_FALSE(model.notificationCleanAwaitsScan());
}

// With the panel hidden two notices come out, the confirmation and the all clear; with it open,
// none.
TEST_F(MenuBarModelTest, TheNotificationsCleanConfirmsOnlyWhileThePanelIsHidden) {
    for (const bool panelVisible : {false, true}) {
        SCOPED_TRACE(panelVisible ? "panel open" : "panel hidden");
        // The transport is shared by both rounds, so the notices of the first must not count in
        // the second.
        transport->posted.clear();
        auto localStore = std::make_shared<FakeMenuStore>();
        MenuBarModel local{{.bindStore = {},
                            .notifier = std::make_shared<MenuScanNotifier>(center, TestHost::Environment{}),
                            .timers = timers,
                            .power = power,
                            .clock = clock}};
        local.attach(localStore, true);
        localStore->haveResult(1200, clock->now());
        localStore->scanGate.open();
        local.setPanelVisible(panelVisible);
        localStore->offer({1200});
        localStore->cleanSummary = summaryOf(1, 1200);
        local.performCleanFromNotification();
        localStore->cleanGate.open();
        EXPECT_EQ(local.state(), MenuState::cleaned(1200));
        // The launch scan also ended while the panel was hidden, yet no notice of it is expected:
        // the confirmation stands alone.
        const auto expected =
            panelVisible ? std::vector<QString>{} : std::vector<QString>{"Empty the trash to reclaim the space."};
        EXPECT_EQ(noticeBodies(), expected);
        // Lets the hold run out, so the second answer no longer meets the cleaned state.
        timers->advance(MenuBarModel::cleanedHold);

        // Now all clear: the answer says so instead of cleaning.
        localStore->offer({});
        local.performCleanFromNotification();
        // Still the one clean from the first answer.
        EXPECT_EQ(localStore->cleans, 1);
        EXPECT_EQ(transport->posted.size(), panelVisible ? 0u : 2u);
        if (!panelVisible) {
            EXPECT_EQ(transport->posted.back().body, "You're all clear.");
        }
        releaseAll(*localStore);
    }
}

// The store object stays but reports itself gone. The one recorded scan is the one attach started,
// and no later call may add another or change the state.
TEST_F(MenuBarModelTest, WithoutAStoreNothingHappens) {
    model.attach(store, true);
    store->alive = false;
    model.menuDidOpen();
    model.scanNow();
    EXPECT_FALSE(model.clean());
    model.performCleanFromNotification();
    EXPECT_EQ(store->scans.size(), 1u);
    EXPECT_EQ(model.state(), MenuState::checking());
}

TEST_F(MenuBarModelTest, TheBarIsEmptyForAnEmptyTotalAndThePhrasesAreEight) {
    // No clean is under way, so there is no total to divide by, and the fraction has to be a plain
    // 0.
    EXPECT_EQ(model.barFraction(), 0);
    EXPECT_EQ(MenuBarModel::checkingPhrases().size(), 8);
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_EQ(MenuBarModel::checkingPhrases().back(), QString::fromUtf8("Lifting the rug\u2026"));
}

}  // namespace
}  // namespace vantorel::testing
