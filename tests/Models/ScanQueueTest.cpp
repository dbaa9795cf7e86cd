/*
 * Tests the scan steps, the queue that orders them and the choice of steps to run at launch. A
 * queue state is one optional active step plus a list of pending ones; steps are enqueued or moved
 * to the front, startNext makes the front one active, and finishing or clearing empties the two
 * halves separately. Most tests run a table of start states through one operation and compare the
 * whole resulting state, so a change to the wrong half shows up as well.
 */
#include <gtest/gtest.h>

#include "Models/ScanQueue.h"

using namespace vantorel;

namespace {

using Steps = std::vector<ScanStep>;
constexpr auto caches = ScanStep::cachesAndDevTools;
constexpr auto large = ScanStep::largeFiles;
constexpr auto apps = ScanStep::apps;
constexpr auto leftovers = ScanStep::leftovers;
constexpr auto everythingElse = ScanStep::everythingElse;
constexpr auto tools = ScanStep::commandLineTools;

// Sets both halves directly instead of going through enqueue, which allows states that enqueue
// would refuse, such as a step that is active and pending at once.
ScanQueueState queue(std::optional<ScanStep> active, Steps pending) {
    return {active, std::move(pending)};
}

}  // namespace

TEST(ScanStep, RawValuesAndTableColumns) {
    struct Row {
        ScanStep step;
        const char* raw;
        bool needsAccess;
        bool onDemand;
        std::vector<OverviewCategory> filled;
    };
    const Row rows[] = {
        {caches, "cachesAndDevTools", false, false, {OverviewCategory::appCaches, OverviewCategory::devTools}},
        {large, "largeFiles", true, false, {OverviewCategory::largeFiles}},
        {apps, "apps", true, false, {OverviewCategory::apps}},
        {leftovers, "leftovers", true, false, {OverviewCategory::leftovers}},
        {everythingElse, "everythingElse", false, true, {}},
        {tools, "commandLineTools", false, true, {}},
    };
    // Rows are matched to steps by position, so a difference in length has to stop the test before
    // the loop indexes past the end of the table.
    ASSERT_EQ(std::size(rows), allScanSteps.size());
    for (std::size_t i = 0; i < allScanSteps.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(allScanSteps[i], row.step) << row.raw;
        EXPECT_EQ(rawValue(row.step), row.raw);
        EXPECT_EQ(scanStepFromRawValue(row.raw), row.step);
        EXPECT_EQ(needsFullDiskAccess(row.step), row.needsAccess) << row.raw;
        EXPECT_EQ(runsOnlyOnDemand(row.step), row.onDemand) << row.raw;
        EXPECT_EQ(categories(row.step), row.filled) << row.raw;
        // The mapping must also hold backwards: appCaches and devTools both lead to the one step
        // that fills them. The two on-demand steps fill no category, so this loop does nothing for
        // them.
        for (auto category : row.filled) EXPECT_EQ(step(category), row.step);
    }
    for (const char* raw : {"EverythingElse", "", "apps "}) EXPECT_EQ(scanStepFromRawValue(raw), std::nullopt) << raw;
}

TEST(OverviewCategory, RawValuesInOrder) {
    const char* raws[] = {"appCaches", "devTools", "largeFiles", "apps", "leftovers"};
    for (std::size_t i = 0; i < allOverviewCategories.size(); ++i) {
        EXPECT_EQ(rawValue(allOverviewCategories[i]), raws[i]);
        EXPECT_EQ(overviewCategoryFromRawValue(raws[i]), allOverviewCategories[i]);
    }
    EXPECT_EQ(overviewCategoryFromRawValue("AppCaches"), std::nullopt);
}

// In the third case caches is active and apps pending. Enqueueing large, apps, caches appends only
// large, because apps is already waiting and caches is running, which leaves apps, large.
TEST(ScanQueueState, EnqueueSkipsActiveAndRepeatedSteps) {
    struct Case {
        ScanQueueState start;
        Steps steps;
        ScanQueueState expected;
    };
    const Case cases[] = {
        {queue({}, {}), {apps, apps, large}, queue({}, {apps, large})},
        {queue(caches, {}), {caches}, queue(caches, {})},
        {queue(caches, {apps}), {large, apps, caches}, queue(caches, {apps, large})},
        {queue({}, {leftovers}), {}, queue({}, {leftovers})},
    };
    for (const auto& c : cases) {
        auto state = c.start;
        state.enqueue(c.steps);
        EXPECT_EQ(state, c.expected);
    }
}

// Requested steps go to the front in the order of the request, not in their old pending order, and
// a repeated one counts once. An active step is left out unless requeue is set: with large active
// and apps, leftovers pending, asking for large, leftovers gives leftovers, apps without requeue
// and large, leftovers, apps with it.
TEST(ScanQueueState, PrioritizeMovesRequestedStepsToTheFront) {
    struct Case {
        ScanQueueState start;
        Steps steps;
        bool requeue;
        ScanQueueState expected;
    };
    const Case cases[] = {
        {queue(large, {apps, leftovers}), {large, leftovers}, false, queue(large, {leftovers, apps})},
        {queue(large, {apps, leftovers}), {large, leftovers}, true, queue(large, {large, leftovers, apps})},
        {queue({}, {apps}), {leftovers, apps, leftovers}, false, queue({}, {leftovers, apps})},
        {queue({}, {apps, large}), {}, true, queue({}, {apps, large})},
        {queue({}, {apps, large, caches}), {caches, large}, false, queue({}, {caches, large, apps})},
    };
    for (const auto& c : cases) {
        auto state = c.start;
        state.prioritize(c.steps, c.requeue);
        EXPECT_EQ(state, c.expected);
    }
}

TEST(ScanQueueState, RemoveTouchesOnlyPending) {
    auto state = queue(everythingElse, {});
    state.remove(everythingElse);
    EXPECT_EQ(state, queue(everythingElse, {}));

    // The same step is active and pending here, so only the waiting entry may go.
    state = queue(large, {large, apps});
    state.remove(large);
    EXPECT_EQ(state, queue(large, {apps}));
}

TEST(ScanQueueState, IsQueuedCountsPendingOnly) {
    EXPECT_FALSE(queue(apps, {}).isQueued(apps));
    EXPECT_TRUE(queue(apps, {apps}).isQueued(apps));
    EXPECT_TRUE(queue({}, {leftovers}).isQueued(leftovers));
}

// The active step and the pending list both count. Command-line tools make the answer true
// although they fill no category, and one other step is enough even when everythingElse is both
// active and queued.
TEST(ScanQueueState, CategoryScanIsAnythingButEverythingElse) {
    struct Case {
        ScanQueueState state;
        bool running;
    };
    const Case cases[] = {
        {queue({}, {}), false},
        {queue(everythingElse, {}), false},
        {queue({}, {everythingElse}), false},
        {queue({}, {tools}), true},
        {queue(apps, {}), true},
        {queue(everythingElse, {everythingElse, caches}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.state.isRunningCategoryScan(), c.running);
}

TEST(ScanQueueState, StartNextTakesTheFrontAndClearsWhenEmpty) {
    auto state = queue(large, {apps, leftovers});
    EXPECT_EQ(state.startNext(), apps);
    EXPECT_EQ(state, queue(apps, {leftovers}));

    // With nothing pending, startNext still drops the active step, so a finished scan does not
    // stay marked as running.
    state = queue(large, {});
    EXPECT_EQ(state.startNext(), std::nullopt);
    EXPECT_EQ(state, queue({}, {}));

    state = queue(large, {apps});
    state.finishActive();
    state.clearPending();
    EXPECT_EQ(state, queue({}, {}));
}

// Without access only caches remains, and once that is loaded the plan is empty. The on-demand
// steps stay out even with access granted and nothing loaded.
TEST(LaunchScanPlan, LeavesOutLoadedOnDemandAndAccessSteps) {
    struct Case {
        bool access;
        std::set<ScanStep> loaded;
        Steps expected;
    };
    const Case cases[] = {
        {true, {}, {caches, large, apps, leftovers}},
        {true, {large, apps}, {caches, leftovers}},
        {false, {}, {caches}},
        {false, {caches}, {}},
        {true, {caches, large, apps, leftovers}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchScanPlan::steps(c.access, c.loaded), c.expected);
}

TEST(ScanStepNames, NameEveryStepAsItStandsInsideASentence) {
    const std::pair<ScanStep, const char*> names[] = {
        {caches, "App Caches and Developer Tools"},
        {large, "Large Files"},
        {apps, "installed apps"},
        {leftovers, "leftovers from deleted apps"},
        {everythingElse, "Everything else"},
        {tools, "command-line tools"},
    };
    for (const auto& [step, name] : names) EXPECT_EQ(displayName(step), name);
}
