/*
 * Checks how the store runs one long measurement step, publishes its partial results and derives a
 * breakdown from them. The scan source is replaced by feeds: a test adds a feed, starts a run,
 * pushes events into the feed and closes it to let the run complete. Pushed events show in the
 * store after the event loop has been driven with pump or deliver, so assertions follow one of
 * those calls. The tests also cover stopping a run, overlapping runs, reuse of the breakdown,
 * excluded folders and the actions attached to folder hints.
 */
#include "ScanFlowFixture.h"

namespace vantorel::testing {
namespace {

namespace E = EverythingElseMeasureEvents;
using Group = EverythingElseGroup;
using Kind = EverythingElseMeasureRoot::Kind;
using MeasurePhase = EverythingElsePhase;
using Event = EverythingElseMeasureEvent;

constexpr int64_t GB = 1'000'000'000;

class EverythingElseTest : public ScanFlowTest {
protected:
    // Each start of the source takes the next feed from measures, so a test adds its feed before
    // it requests the run. The lambdas capture the fixture and write into its vectors, which the
    // tests read back afterwards.
    std::unique_ptr<KestroStore> makeMeasuringStore() {
        auto dependencies = scanDependencies();
        dependencies.scanSources->everythingElse = [this](ScanAccess access) {
            accesses.push_back(access);
            return measures.next();
        };
        dependencies.openAppByBundleID = [this](const std::string& bundleID) { openedApps.push_back(bundleID); };
        return makeStore(std::move(dependencies));
    }
    // Feeds are closed before the base fixture goes down, because tests that stop a run midway
    // leave theirs open.
    void TearDown() override {
        measures.closeAll();
        ScanFlowTest::TearDown();
    }

    EverythingElseMeasureRoot root(const std::string& relative, Group group = Group::documents) const {
        return {group, home.path(relative), Kind::children, false, {}};
    }
    // Folder paths are given relative to the test home and turned into full path strings here. The
    // bytes listed are what the breakdown later adds to the root's group: Documents/Work with 2 GB
    // makes documents 2 GB.
    Event measured(const EverythingElseMeasureRoot& root, std::vector<std::pair<std::string, int64_t>> folders) const {
        std::vector<OverviewSizedItem> items;
        for (const auto& [relative, bytes] : folders) items.emplace_back(home.path(relative).string(), bytes);
        return E::Measured{EverythingElseMeasuredRoot(root, std::move(items), 0)};
    }
    // Runs one measurement through the scan queue to its end.
    void measureOnce(KestroStore& store, std::vector<Event> events) {
        auto feed = measures.add();
        store.requestScan({ScanStep::everythingElse});
        // Events are pushed and the feed closed without waiting for the run to start, so the feed
        // has to keep them until the run reads it.
        feed->push(std::move(events));
        feed->close();
        // Ready alone would not do: waiting for an idle queue as well lets the caller request the
        // next step without this one still being active.
        ASSERT_TRUE(
            pump([&] { return store.everythingElsePhase() == MeasurePhase::ready && !store.scanQueue().active; }));
    }

    Feeds<Event> measures;
    std::vector<ScanAccess> accesses;
    std::vector<std::string> openedApps;
};

TEST_F(EverythingElseTest, AMeasurementRunsAsTheQueuesStepAndCompletes) {
    auto store = makeMeasuringStore();
    EXPECT_EQ(store->everythingElsePhase(), MeasurePhase::notMeasured);
    // Before any measurement there is nothing to break down, so the result is null rather than an
    // empty breakdown.
    EXPECT_EQ(store->everythingElseBreakdown(100 * GB, 50 * GB, std::nullopt), nullptr);

    auto feed = measures.add();
    store->requestScan({ScanStep::everythingElse});
    ASSERT_TRUE(pump([&] { return store->isMeasuringEverythingElse(); }));
    EXPECT_EQ(store->everythingElsePhase(), MeasurePhase::measuring);
    const auto docs = root("Documents");
    feed->push({E::Planned{{docs}}, measured(docs, {{"Documents/Work", 2 * GB}})});
    ASSERT_TRUE(deliver(*timers, *feed));
    // The one planned root is already measured, yet the run counts as complete only once its feed
    // has closed.
    EXPECT_FALSE(store->everythingElseMeasurement()->isComplete);
    EXPECT_EQ(store->everythingElseMeasurement()->measuredRoots.size(), 1u);
    feed->close();
    ASSERT_TRUE(pump([&] { return store->everythingElsePhase() == MeasurePhase::ready; }));
    EXPECT_FALSE(store->isMeasuringEverythingElse());
    EXPECT_TRUE(store->everythingElseMeasurement()->completedAt);
    EXPECT_EQ(accesses, std::vector{ScanAccess::full});

    const auto breakdown = store->everythingElseBreakdown(100 * GB, 50 * GB, std::nullopt);
    ASSERT_TRUE(breakdown);
    // The unclaimed space is the first figure less the second: 100 GB - 50 GB = 50 GB. Only 2 GB
    // of it was found under documents, and the total is not cut down to what was measured.
    EXPECT_EQ(breakdown->everythingElseBytes, 50 * GB);
    EXPECT_EQ(breakdown->bytes(Group::documents), 2 * GB);
}

TEST_F(EverythingElseTest, StoppingBringsBackTheLastCompleteMeasurement) {
    auto store = makeMeasuringStore();
    // Stopping the very first run leaves nothing measured.
    auto first = measures.add();
    store->requestScan({ScanStep::everythingElse});
    ASSERT_TRUE(pump([&] { return store->isMeasuringEverythingElse(); }));
    store->stopEverythingElse();
    ASSERT_TRUE(pump([&] { return !store->isMeasuringEverythingElse() && !store->scanQueue().active; }));
    EXPECT_EQ(store->everythingElsePhase(), MeasurePhase::notMeasured);
    EXPECT_FALSE(store->everythingElseMeasurement());

    const auto docs = root("Documents");
    measureOnce(*store, {E::Planned{{docs}}, measured(docs, {{"Documents/Work", GB}})});
    // Kept to compare with later: a stopped run has to bring back exactly this measurement.
    const auto complete = store->everythingElseMeasurement();

    auto second = measures.add();
    store->measureEverythingElseAgain();
    ASSERT_TRUE(pump([&] { return store->isMeasuringEverythingElse(); }));
    // An empty plan is enough to make the running measurement differ from the completed one, which
    // the store no longer shows while the second run goes on.
    second->push({E::Planned{{}}});
    ASSERT_TRUE(deliver(*timers, *second));
    EXPECT_NE(store->everythingElseMeasurement(), complete);
    store->stopEverythingElse();
    ASSERT_TRUE(pump([&] { return !store->isMeasuringEverythingElse() && !store->scanQueue().active; }));
    EXPECT_EQ(store->everythingElseMeasurement(), complete);
    EXPECT_EQ(store->everythingElsePhase(), MeasurePhase::ready);
}

TEST_F(EverythingElseTest, ScanningEverythingStopsAMeasurement) {
    auto store = makeMeasuringStore();
    auto feed = measures.add();
    store->requestScan({ScanStep::everythingElse});
    // Waits for the step to be active, not merely queued, so that the full scan meets a running
    // measurement.
    ASSERT_TRUE(pump([&] { return store->scanQueue().active == ScanStep::everythingElse; }));
    store->scanEverything();
    ASSERT_TRUE(pump([&] { return !store->isMeasuringEverythingElse(); }));
    EXPECT_FALSE(store->scanQueue().isQueued(ScanStep::everythingElse));
    EXPECT_NE(store->scanQueue().active, ScanStep::everythingElse);
    EXPECT_FALSE(store->everythingElseMeasurement());
    // The full scan has started steps of its own; they are stopped and their feeds closed so that
    // none is left waiting when the test ends.
    store->stopScans();
    general.closeAll();
}

// Calls the measurement directly instead of through the queue, so two runs can overlap. The feeds
// are handed out in the order added, which gives the older run the first one.
TEST_F(EverythingElseTest, ANewerRunSilencesTheOlderOne) {
    auto store = makeMeasuringStore();
    auto older = measures.add();
    auto newer = measures.add();
    auto olderRun = startFlow([&](RunningFlow&) -> QCoro::Task<> { co_await store->measureEverythingElse(); });
    auto newerRun = startFlow([&](RunningFlow&) -> QCoro::Task<> { co_await store->measureEverythingElse(); });
    const auto docs = root("Documents");
    // The older plan names two roots and the newer one a single root, so a plan leaking from the
    // older run would show.
    older->push({E::Planned{{docs, docs}}});
    older->close();
    ASSERT_TRUE(pump([&] { return olderRun->isDone(); }));
    // The end of the older run must not clear the measuring flag, which now belongs to the newer
    // run.
    EXPECT_TRUE(store->isMeasuringEverythingElse());
    EXPECT_TRUE(store->everythingElseMeasurement()->plannedRoots.empty());
    newer->push({E::Planned{{docs}}});
    newer->close();
    ASSERT_TRUE(pump([&] { return newerRun->isDone(); }));
    EXPECT_EQ(store->everythingElseMeasurement()->plannedRoots, std::vector{docs});
    EXPECT_TRUE(store->everythingElseMeasurement()->isComplete);
    EXPECT_FALSE(store->isMeasuringEverythingElse());
}

// Breakdowns are compared as pointers: equal means the store handed out the same object again,
// different means it built a new one.
TEST_F(EverythingElseTest, TheBreakdownIsBuiltAgainOnlyWhenItsInputsChange) {
    auto store = makeMeasuringStore();
    auto feed = measures.add();
    store->requestScan({ScanStep::everythingElse});
    ASSERT_TRUE(pump([&] { return store->isMeasuringEverythingElse(); }));
    const auto docs = root("Documents"), code = root("Code", Group::developer);
    feed->push({E::Planned{{docs, code}}, measured(docs, {{"Documents/Work", 2 * GB}})});
    ASSERT_TRUE(deliver(*timers, *feed));

    const auto first = store->everythingElseBreakdown(100 * GB, 50 * GB, GB);
    EXPECT_EQ(store->everythingElseBreakdown(100 * GB, 50 * GB, GB), first);
    // Another total with the same unclaimed space changes nothing either.
    EXPECT_EQ(store->everythingElseBreakdown(101 * GB, 51 * GB, GB), first);
    // Progress within a root adds no measured bytes, so the breakdown stays valid.
    feed->push({E::Progress{code, 0.5}});
    ASSERT_TRUE(deliver(*timers, *feed));
    EXPECT_EQ(store->everythingElseBreakdown(100 * GB, 50 * GB, GB), first);
    feed->push({measured(code, {{"Code/app", 3 * GB}})});
    ASSERT_TRUE(deliver(*timers, *feed));
    const auto rebuilt = store->everythingElseBreakdown(100 * GB, 50 * GB, GB);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->bytes(Group::developer), 3 * GB);
    // The optional third figure is an input too: going from 1 GB to 2 GB forces a rebuild.
    EXPECT_NE(store->everythingElseBreakdown(100 * GB, 50 * GB, 2 * GB), rebuilt);
    feed->close();
}

TEST_F(EverythingElseTest, ExcludedFoldersLeaveTheBreakdown) {
    auto store = makeMeasuringStore();
    // This local hides the fixture's home, hence the this->home in the lines that follow.
    const auto home = root("");
    const auto projects =
        EverythingElseMeasureRoot{Group::developer, this->home.path("Projects"), Kind::children, false, {}};
    measureOnce(*store, {E::Planned{{projects, home}}, measured(projects, {{"Projects/app", 2 * GB}}),
                         measured(home, {{"ProjectsOld", 3 * GB}})});
    // Paths are excluded after the measurement, so the breakdown has to filter what was already
    // measured. The trailing slash must not prevent a match, and ProjectsOld, which merely begins
    // with the same letters, has to stay.
    store->setExcludedPaths({this->home.path("Projects").string() + "/"});
    const auto breakdown = store->everythingElseBreakdown(100 * GB, 50 * GB, std::nullopt);
    EXPECT_EQ(breakdown->bytes(Group::developer), 0);
    ASSERT_EQ(breakdown->bytes(Group::documents), 3 * GB);
    EXPECT_EQ((*breakdown)[Group::documents]->folders.at(0).path, this->home.path("ProjectsOld").string());
}

TEST_F(EverythingElseTest, AdviceActionsOpenAppsAndTabs) {
    auto store = makeMeasuringStore();
    const auto tool = home.path(".mytool").string();
    // The hint depends on this event: the folder below has the same path as the reported tool.
    measureOnce(*store, {E::Planned{{}}, E::CommandLineTools{{{tool, "mytool"}}}});
    const EverythingElseFolder folder{tool, 5 * GB, 5 * GB, Group::developer};
    auto hint = store->everythingElseFolderHint(folder);
    ASSERT_TRUE(hint);
    ASSERT_TRUE(hint->action);
    store->performEverythingElseHint(*hint->action);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::uninstaller);
    EXPECT_EQ(store->uninstallSection(), UninstallSection::commandLineTools);
    // The queue may already have started the step, so either state shows that the action requested
    // it.
    EXPECT_TRUE(store->scanQueue().isQueued(ScanStep::commandLineTools) ||
                store->scanQueue().active == ScanStep::commandLineTools);

    // Tool advice needs Full Disk Access.
    store->setHasFullDiskAccess(false);
    EXPECT_FALSE(store->everythingElseFolderHint(folder));

    store->performEverythingElseHint(EverythingElseFolderHint::OpenApp{"com.valvesoftware.steam", "Open Steam"});
    EXPECT_EQ(openedApps, std::vector<std::string>{"com.valvesoftware.steam"});
    store->performEverythingElseHint(EverythingElseFolderHint::ShowInDevTools{});
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::devTools);
}

}  // namespace
}  // namespace vantorel::testing
