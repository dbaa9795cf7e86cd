/*
 * Checks how the model waits for full disk access and what it does once access is there. After
 * appear() it runs a probe on a worker and repeats it each second until the answer is yes. In the
 * sheet that closes the invitation on the overview tab; in onboarding it starts a scan of the
 * locked places and then reveals the findings. Tests steer this through a shared probe answer,
 * manual timers for the delays and a stubbed scan. Worker answers arrive in real time, so tests
 * wait for those and advance the manual clock for the rest.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Services/Store/ScanTestSupport.h"
#include "Services/Store/StoreFixture.h"
#include "Views/LookDeeper/LookDeeperModel.h"

namespace vantorel::LookDeeper {
namespace {

using Kind = OnboardingResultsCategory::Kind;
using Tab = KestroStore::Tab;

class LookDeeperModelTest : public testing::StoreTest {
protected:
    void SetUp() override {
        // The store starts without access, so a later yes can only come from the probe below.
        access.granted->store(false);
        auto made = dependencies();
        made.liveFullDiskAccessProbe = [this] {
            ++*probes;
            return probeAnswer->load();
        };
        store = makeStore(std::move(made));
        *probes = 0;  // the store's first value
        model.setStore(store.get());
        model.setTimers(timers);
        model.setOpenSettings([this] { ++settingsOpened; });
        model.setLockedPlacesScan([this](std::stop_token) -> QCoro::Task<LockedPlacesFindings> {
            // nextFindings is read when the scan runs, so a test has to fill it before the scan
            // starts.
            ++scans;
            co_return nextFindings;
        });
    }
    // A stopped poll ends on a later turn of the main thread, once its probe
    // or its sleep returns.
    void TearDown() override {
        model.disappear();
        // Each round wakes sleeps of up to a second and lets answers queued by the worker reach
        // the main thread, so the poll can end before the model and store are destroyed.
        for (int i = 0; i < 20; ++i) {
            timers->advance(1);
            QTest::qWait(5);
        }
    }

    // Waits in real time, up to 30 seconds, and never moves the manual timers. A condition that
    // depends on a delay needs advance() first.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }
    // Lets pending work run without moving time. One step can queue another, such as an answer
    // that resumes a coroutine that arms a timer, hence several rounds of events and zero-length
    // advances.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            timers->advance(0);
        }
    }

    // The probe runs on a worker while tests read and set these from the main thread, so both are
    // atomic.
    std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> probeAnswer = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<vantorel::testing::ManualFlowTimers> timers =
        std::make_shared<vantorel::testing::ManualFlowTimers>();
    // Declared before model so that it outlives it: the model holds a plain pointer to the store.
    std::unique_ptr<KestroStore> store;
    LookDeeperModel model;
    LockedPlacesFindings nextFindings;
    int settingsOpened = 0;
    int scans = 0;
};

TEST_F(LookDeeperModelTest, AccessAlreadyThereClosesTheSheetOnTheOverviewWithinOneProbe) {
    // Starts on another tab, so that the move to the overview is visible.
    store->setSelectedTab(Tab::largeFiles);
    probeAnswer->store(true);
    QSignalSpy finished(&model, &LookDeeperModel::finished);
    model.appear();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // No manual time has passed, so the first probe has to run straight from appear().
    EXPECT_EQ(*probes, 1);
    EXPECT_TRUE(store->hasFullDiskAccess()) << "the probed answer reaches the store";
    EXPECT_EQ(store->selectedTab(), Tab::overview);
    EXPECT_EQ(model.phase(), LookDeeperModel::Phase::asking) << "the sheet never scans";
    EXPECT_EQ(scans, 0);
}

TEST_F(LookDeeperModelTest, WithoutAccessItProbesOnceASecondUntilTheGrant) {
    model.appear();
    // The probe counts as it starts on its worker; the next one is armed
    // once its answer is back on the main thread.
    ASSERT_TRUE(waitUntil([&] { return *probes == 1 && timers->liveCount() > 0; }));
    settle();
    timers->advance(0.9);
    settle();
    EXPECT_EQ(*probes, 1) << "not before a second has passed";
    timers->advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return *probes == 2; }));

    probeAnswer->store(true);
    QSignalSpy finished(&model, &LookDeeperModel::finished);
    settle();
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // Probes ran at 0, 1 and 2 s. Five more seconds without a fourth show that the poll has
    // stopped, not merely paused.
    timers->advance(5);
    settle();
    EXPECT_EQ(*probes, 3) << "polling ends for good after the grant";
}

TEST_F(LookDeeperModelTest, OnboardingShowsTheScanningScreenAtLeastOneAndAHalfSeconds) {
    model.setContext(LookDeeperModel::Context::onboarding);
    nextFindings.bytes = 10;
    probeAnswer->store(true);
    model.appear();
    ASSERT_TRUE(waitUntil([&] { return model.phase() == LookDeeperModel::Phase::scanning; }));
    settle();
    // The scan has already run here, so only the minimum display time can keep the screen up: it
    // holds at 1.4 s and gives way at 1.4 + 0.1 = 1.5 s.
    EXPECT_EQ(scans, 1);
    timers->advance(1.4);
    settle();
    EXPECT_EQ(model.phase(), LookDeeperModel::Phase::scanning) << "a fast scan still shows its screen";
    timers->advance(0.1);
    settle();
    EXPECT_EQ(model.phase(), LookDeeperModel::Phase::revealed);
    EXPECT_EQ(model.smallFindingsMessage(),
              "Large Files and the uninstaller are ready, and Brisklet found a little more to clean too.");
}

TEST_F(LookDeeperModelTest, LeavingTheScreenWhileScanningDropsTheReveal) {
    model.setContext(LookDeeperModel::Context::onboarding);
    probeAnswer->store(true);
    model.appear();
    ASSERT_TRUE(waitUntil([&] { return model.phase() == LookDeeperModel::Phase::scanning; }));
    model.disappear();
    // Two seconds exceed the 1.5 s minimum, so the reveal would have happened by now had the
    // screen stayed. The phase stays frozen and the findings stay unset.
    timers->advance(2);
    settle();
    EXPECT_EQ(model.phase(), LookDeeperModel::Phase::scanning);
    EXPECT_FALSE(model.findings());
}

TEST_F(LookDeeperModelTest, TheRevealedButtonOpensTheTabOfTheLargestFinding) {
    // bytes alone decides between the two buttons, with the limit at 500 * 1024 * 1024 =
    // 524,288,000. Exactly that gives "Show me"; one byte less gives "Continue", which leaves the
    // tab alone even though a category is present. The category sizes only choose the tab, so they
    // need not add up to bytes; with no categories the tab is app caches.
    struct Case {
        const char* name;
        int64_t bytes;
        std::vector<OnboardingResultsCategory> categories;
        Tab expected;
        const char* button;
    };
    const Case cases[] = {
        {"developer artefacts largest",
         600'000'000,
         {{Kind::devArtifacts, 400}, {Kind::appCaches, 200}},
         Tab::devTools,
         "Show me"},
        {"app caches largest",
         600'000'000,
         {{Kind::appCaches, 400}, {Kind::devArtifacts, 200}},
         Tab::appCaches,
         "Show me"},
        {"no categories", 524'288'000, {}, Tab::appCaches, "Show me"},
        {"below the figure: Continue keeps the tab",
         524'287'999,
         {{Kind::devArtifacts, 400}},
         Tab::settings,
         "Continue"},
    };
    for (const auto& test : cases) {
        LookDeeperModel revealed;
        revealed.setStore(store.get());
        revealed.setTimers(timers);
        revealed.setContext(LookDeeperModel::Context::onboarding);
        // The scan refers to the loop's own test case, so it must be over before the iteration
        // ends.
        revealed.setLockedPlacesScan([&](std::stop_token) -> QCoro::Task<LockedPlacesFindings> {
            co_return LockedPlacesFindings{test.bytes, test.categories, false};
        });
        // No "Show me" case leads to settings, so staying there proves that Continue did not
        // switch tabs.
        store->setSelectedTab(Tab::settings);
        probeAnswer->store(true);
        revealed.appear();
        ASSERT_TRUE(waitUntil([&] { return revealed.phase() == LookDeeperModel::Phase::scanning; })) << test.name;
        settle();
        // Passes the 1.5 s minimum display time, so the reveal can follow.
        timers->advance(2);
        settle();
        ASSERT_EQ(revealed.phase(), LookDeeperModel::Phase::revealed) << test.name;
        EXPECT_EQ(revealed.finishTitle(), test.button) << test.name;
        QSignalSpy finished(&revealed, &LookDeeperModel::finished);
        revealed.finish();
        EXPECT_EQ(store->selectedTab(), test.expected) << test.name;
        EXPECT_EQ(finished.count(), 1) << test.name;
        // Ends the model's work and drains what is queued before the model goes out of scope,
        // since the next case shares the same timers.
        revealed.disappear();
        settle();
    }
}

TEST_F(LookDeeperModelTest, TheReturnHintShowsOnlyAfterLettingBriskletIn) {
    EXPECT_FALSE(model.didOpenSettings());
    QSignalSpy notNow(&model, &LookDeeperModel::notNowRequested);
    model.notNow();
    EXPECT_EQ(notNow.count(), 1);
    EXPECT_FALSE(model.didOpenSettings());

    model.letKestroIn();
    EXPECT_TRUE(model.didOpenSettings());
    EXPECT_EQ(settingsOpened, 1);
    // Opening the settings is no grant: the phase moves on only when a probe says yes.
    EXPECT_EQ(model.phase(), LookDeeperModel::Phase::asking);
}

TEST(LookDeeperTextsTest, LeadAndSmallFindingsMessages) {
    // The values are bytes, categories and whether projects are still being checked. That last
    // flag outranks the size: 5 and 0 bytes give the same text when it is set. Without it, zero
    // means nothing was found and anything small means a little more.
    const std::pair<LockedPlacesFindings, const char*> messages[] = {
        {{0, {}, false}, "Large Files and the uninstaller are ready. Nothing big was hiding in the locked folders."},
        {{5, {}, false}, "Large Files and the uninstaller are ready, and Brisklet found a little more to clean too."},
        {{5, {}, true},
         "Large Files and the uninstaller are ready. Brisklet is still checking your projects, so more may turn up."},
        {{0, {}, true},
         "Large Files and the uninstaller are ready. Brisklet is still checking your projects, so more may turn up."},
    };
    for (const auto& [findings, text] : messages) EXPECT_EQ(LookDeeperModel::smallFindingsMessage(findings), text);

    LookDeeperModel model;
    EXPECT_EQ(model.leadText(), "Some clutter hides in folders the system keeps locked.");
    // Onboarding alone keeps the general text; the longer lead also needs a finished clean.
    model.setContext(LookDeeperModel::Context::onboarding);
    EXPECT_EQ(model.leadText(), "Some clutter hides in folders the system keeps locked.");
    model.setDidClean(true);
    EXPECT_EQ(model.leadText(), "That was the easy part. More clutter hides in folders the system keeps locked.");
}

}  // namespace
}  // namespace vantorel::LookDeeper
