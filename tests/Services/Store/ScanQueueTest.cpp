/*
 * Checks the queue of scan steps: what a request puts into it, how a drain task works through it,
 * and what holds, delays or stops that drain. A request fills the queue at once, while the steps
 * advance only as the test pumps the event loop, so the pending steps can be read right after a
 * request. Several tests swap the apps and leftovers steps for runners that just record
 * themselves, which makes the order of execution visible.
 */
#include "ScanFlowFixture.h"

namespace vantorel::testing {
namespace {

class ScanQueueTest : public ScanFlowTest {
protected:
    // A scan store whose apps and leftovers scans are this test's: each
    // stamps its record unless the test left it out.
    std::unique_ptr<KestroStore> makeStoreWithStepRunners(const std::set<OverviewCategory>& stamping) {
        auto dependencies = scanDependencies();
        for (auto [step, category] : {std::pair{ScanStep::apps, OverviewCategory::apps},
                                      std::pair{ScanStep::leftovers, OverviewCategory::leftovers}}) {
            // The loop's values are copied into each runner, since it is called long after the
            // loop has ended. The list of steps is held by reference, so the fixture has to
            // outlive the store.
            dependencies.scanStepRunners[step] = [&ran = ran, step = step, category = category,
                                                  stamps = stamping.contains(category)](
                                                     KestroStore& store, bool, std::stop_token) -> QCoro::Task<> {
                ran.push_back(step);
                // A category left out of the set finishes its step without a new record, so an
                // older record stays as it was.
                if (stamps) store.stampScanRecords({category}, Clock::shared()->now(), std::nullopt);
                co_return;
            };
        }
        return makeStore(std::move(dependencies));
    }
    // Steps in the order their runners were called; a test that builds several stores clears it
    // between them.
    std::vector<ScanStep> ran;
};

TEST_F(ScanQueueTest, ScanEverythingWithFullAccessQueuesFourForcedSteps) {
    auto store = makeScanStore();
    store->scanEverything();
    const std::vector<ScanStep> expected{ScanStep::cachesAndDevTools, ScanStep::largeFiles, ScanStep::apps,
                                         ScanStep::leftovers};
    // Nothing has been pumped yet, so the first step is still pending and not active.
    EXPECT_EQ(store->scanQueue().pending, expected);
    EXPECT_EQ(store->unpublished().scanQueueForcedSteps, std::set<ScanStep>(expected.begin(), expected.end()));
    ASSERT_TRUE(store->unpublished().scanQueueTask);
}

TEST_F(ScanQueueTest, ScanEverythingWithoutFullAccessQueuesOnlyTheJunkStep) {
    access.granted->store(false);
    auto store = makeScanStore();
    store->scanEverything();
    // Without access the other three steps are not queued at all, rather than queued and skipped
    // later.
    EXPECT_EQ(store->scanQueue().pending, std::vector<ScanStep>{ScanStep::cachesAndDevTools});
}

TEST_F(ScanQueueTest, TheFinishedSoundPlaysOnceOnlyWhenEveryRecordIsFresh) {
    struct Case {
        const char* name;
        std::set<OverviewCategory> stamping;
        int sounds;
    };
    const Case cases[] = {
        {"every category stamped", {OverviewCategory::apps, OverviewCategory::leftovers}, 1},
        {"leftovers keep an older record", {OverviewCategory::apps}, 0},
    };
    for (const auto& c : cases) {
        soundsPlayed = 0;
        ran.clear();
        // Gives leftovers a record with the earliest default date before the store is built. In
        // the second case nothing renews it, so one record stays old and the sound must not play.
        ScanRecordStore(defaults).save(ScanRecord{Date{}, 1, 1, {}, {}, {}}, OverviewCategory::leftovers);
        auto store = makeStoreWithStepRunners(c.stamping);
        store->scanEverything();
        ASSERT_TRUE(pump([&] { return !store->unpublished().scanQueueTask; })) << c.name;
        EXPECT_EQ(ran, (std::vector<ScanStep>{ScanStep::apps, ScanStep::leftovers})) << c.name;
        EXPECT_EQ(soundsPlayed, c.sounds) << c.name;
        // The request is used up even when no sound was played, so it cannot carry over to a later
        // drain.
        EXPECT_FALSE(store->unpublished().scanEverythingSoundRequest) << c.name;
    }
}

TEST_F(ScanQueueTest, StopScansDuringTheLargeFileStepLeavesNoDrainAndNoSound) {
    auto store = makeStoreWithStepRunners({OverviewCategory::apps, OverviewCategory::leftovers});
    auto models = knownStores.add();
    store->scanEverything();
    ASSERT_TRUE(pump([&] { return store->scanQueue().active == ScanStep::largeFiles; }));
    // The step becoming active and the scan reporting itself are waited for separately, so that
    // the stop hits a scan that is really under way.
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles(); }));
    store->stopScans();
    // No pumping happens between stopScans and these checks: the tasks, the active step and the
    // pending steps have to be gone when the call returns.
    EXPECT_FALSE(store->unpublished().scanQueueTask);
    EXPECT_FALSE(store->unpublished().scanQueueStepTask);
    EXPECT_FALSE(store->scanQueue().active);
    EXPECT_TRUE(store->scanQueue().pending.empty());

    // The stream ends after the stop. That late end must not revive the drain, or the apps and
    // leftovers steps that were pending would run and the sound could play.
    models->close();
    settle();
    EXPECT_FALSE(store->isScanningLargeFiles());
    EXPECT_FALSE(store->unpublished().scanQueueTask);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(soundsPlayed, 0);
}

TEST_F(ScanQueueTest, AHangingJunkStreamLetsTheDrainMoveOnAfterItsPatience) {
    auto store = makeStoreWithStepRunners({});
    auto hanging = general.add();
    store->requestScan({ScanStep::cachesAndDevTools, ScanStep::leftovers});
    ASSERT_TRUE(pump([&] { return store->isScanningGeneral(); }));
    // One second short of the patience the drain still waits for the junk step; the second advance
    // below completes it exactly.
    timers->advance(store->unpublished().cacheStepPatience - 1);
    settle();
    EXPECT_TRUE(ran.empty());
    timers->advance(1);
    ASSERT_TRUE(pump([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<ScanStep>{ScanStep::leftovers});
    // Running out of patience only frees the queue; it does not cancel the junk scan, whose stream
    // is still open.
    EXPECT_TRUE(store->isScanningAll()) << "the junk scan goes on";
}

TEST_F(ScanQueueTest, AnIfNeededLargeFileRequestWithoutAccessChangesNothing) {
    access.granted->store(false);
    auto store = makeScanStore();
    store->requestScanIfNeeded({ScanStep::largeFiles});
    EXPECT_TRUE(store->scanQueue().pending.empty());
    EXPECT_FALSE(store->unpublished().scanQueueTask);
}

TEST_F(ScanQueueTest, AHeldQueueRunsRequestsMadeDuringTheBodyAfterIt) {
    auto store = makeStoreWithStepRunners({});
    bool bodyRan = false;
    auto hold = store->withScanQueueHeld([&]() -> QCoro::Task<> {
        // The request is accepted while the queue is held, but its drain may start only after the
        // body has returned.
        store->requestScan({ScanStep::leftovers});
        bodyRan = true;
        EXPECT_FALSE(store->unpublished().scanQueueTask) << "no drain while held";
        co_return;
    });
    // No further request is made, so releasing the hold must itself start the drain.
    ASSERT_TRUE(pump([&] { return !ran.empty(); }));
    EXPECT_TRUE(bodyRan);
    EXPECT_FALSE(store->unpublished().isScanQueueHeld);
}

}  // namespace
}  // namespace vantorel::testing
