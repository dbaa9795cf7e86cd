/*
 * Follows the scans that lean on each other: the developer tool run and the project discovery
 * after it, the steps queued at launch, the rescan once access is granted, and the stop of a
 * silent stream. Feeds stand in for the event sources, so a test decides when a stream speaks or
 * ends, and the flags, pending sets and records are checked between those moments. Where a drain
 * would disturb a look at the queue, the store is set to be uninstalling first, which keeps the
 * steps waiting.
 */
#include "ScanFlowFixture.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

using namespace DeveloperScanEvents;

class ScanStreamsTest : public ScanFlowTest {
protected:
    // The tool starts at 0 bytes; its size follows in a separate event that carries the tool's id.
    DevTool npmTool(const std::filesystem::path& folder) const {
        return DevTool::make("npm-cache", "npm Cache", {folder}, 0, {}, distantPast(), false, true, safety(),
                             ReinstallSafetyStatus::notApplicable);
    }
    // The group has a single artifact, node_modules, so its total equals the given bytes. Passing
    // 0 gives a project whose artifact still counts as pending.
    ProjectGroup measuredProject(const std::filesystem::path& root, int64_t bytes) const {
        auto group = project(root, {"node_modules"});
        group.artifacts[0].sizeBytes = bytes;
        return group;
    }
    // Lets a batch reach the store and its scheduled flush fire.
    template <typename Event>
    void publish(const std::shared_ptr<Feed<Event>>& feed, std::vector<Event> events) {
        feed->push(std::move(events));
        // Delivery has to come before the time step, because the flush is scheduled only when the
        // events arrive. A failed assertion leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(deliver(*timers, *feed));
        timers->advance(KestroStore::flushIntervalSeconds);
    }
};

TEST_F(ScanStreamsTest, TheDeveloperRunMergesToolEventsThenDiscoversProjectsUntilMeasured) {
    const auto npm = oldFolder(".npm/_cacache");
    const auto root = home.makeFolder("Projects/web");
    home.makeFolder("Projects/web/node_modules");
    home.writeFile("Projects/web/package.json", "{}");
    auto store = makeScanStore();
    auto tools = developer.add();
    auto found = projects.add();
    // The projects feed is already in place, as discovery starts by itself once the developer run
    // is over.
    auto scan = store->scanDeveloper();

    const auto tool = npmTool(npm);
    publish(tools, {DeveloperScanEvent{DevToolFound{tool}}});
    EXPECT_TRUE(store->devTools().empty()) << "a tool is listed once it is measured";
    EXPECT_EQ(store->pendingDevToolSizeIDs(), std::set<std::string>{tool.id});
    EXPECT_FALSE(store->isScanningProjects()) << "projects follow the developer run";

    // The size and the end of the stream come together and the test moves no time, so the end of
    // the run has to publish the tool.
    tools->push({DevToolSizeResolved{tool.id, {{standardizedPath(npm), 4096}}, 4096, Date{}}});
    tools->close();
    // Waits for the hand-over: the developer run is finished and discovery has begun.
    ASSERT_TRUE(pump([&] { return !store->isScanningDeveloper() && store->isScanningProjects(); }));
    ASSERT_EQ(store->devTools().size(), 1u);
    EXPECT_EQ(store->devTools()[0].sizeBytes, 4096);
    EXPECT_TRUE(store->pendingDevToolSizeIDs().empty());
    EXPECT_TRUE(store->scanRecords().contains(OverviewCategory::devTools));

    const auto artifact = standardizedPath(root / "node_modules");
    // Unlike a tool, a project is listed before it is measured. Its 0 bytes keep the artifact's
    // path in the pending set.
    publish(found, {DeveloperScanEvent{ProjectGroupFound{measuredProject(root, 0)}}});
    ASSERT_EQ(store->projectGroups().size(), 1u);
    EXPECT_EQ(store->pendingProjectArtifactPaths(), std::set<std::string>{artifact}) << "still measuring";

    // The same root comes again with 50 bytes, so the group takes the place of the first one and
    // the path leaves the pending set.
    publish(found, {DeveloperScanEvent{ProjectGroupFound{measuredProject(root, 50)}}});
    ASSERT_EQ(store->projectGroups().size(), 1u) << "the same project is replaced, not added";
    EXPECT_EQ(store->projectGroups()[0].totalBytes(), 50);
    EXPECT_TRUE(store->pendingProjectArtifactPaths().empty()) << "a measured artefact is no longer pending";

    found->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningProjects(); }));
    EXPECT_FALSE(store->unpublished().projectDiscoveryTask);
    // The stage returns to idle only now, after discovery and not after the developer run.
    EXPECT_EQ(store->cacheScanStage(), CacheScanStage::idle);
}

TEST_F(ScanStreamsTest, ProjectDiscoveryMayOutliveTheFullScan) {
    const auto root = home.makeFolder("Projects/app");
    home.makeFolder("Projects/app/node_modules");
    home.writeFile("Projects/app/package.json", "{}");
    auto store = makeScanStore();
    // The general and developer streams are closed before the scan starts and so end without an
    // event, while the projects stream stays open. That leaves discovery as the only part still
    // running.
    general.add()->close();
    developer.add()->close();
    auto found = projects.add();
    auto scan = store->scanAll();

    ASSERT_TRUE(pump([&] { return !store->isScanningAll(); }));
    EXPECT_TRUE(store->isScanningProjects());
    EXPECT_NE(store->cacheScanStage(), CacheScanStage::idle) << "the stage waits for the projects";
    // The developer tools record does not wait for the projects.
    EXPECT_TRUE(store->scanRecords().contains(OverviewCategory::devTools));

    // A batch that arrives after the full scan has ended must still reach the list.
    publish(found, {DeveloperScanEvent{ProjectGroupFound{measuredProject(root, 70)}}});
    EXPECT_EQ(store->projectGroups().size(), 1u);
    found->close();
    ASSERT_TRUE(pump([&] { return !store->isScanningProjects(); }));
    EXPECT_EQ(store->cacheScanStage(), CacheScanStage::idle);
    EXPECT_EQ(store->projectGroups().size(), 1u);
}

// The queue as it stands: the active step first, then the pending ones.
std::vector<ScanStep> queued(const KestroStore& store) {
    std::vector<ScanStep> steps;
    // The active step is optional and no longer part of the pending list, so joining the two gives
    // the same answer whether or not the drain has taken its first step.
    if (store.scanQueue().active) steps.push_back(*store.scanQueue().active);
    steps.insert(steps.end(), store.scanQueue().pending.begin(), store.scanQueue().pending.end());
    return steps;
}

TEST_F(ScanStreamsTest, LaunchScansQueueWhatThisRunHasNotLoadedUnforced) {
    using S = ScanStep;
    struct Case {
        const char* name;
        bool access;
        bool cachesLoaded;
        bool appsLoaded;
        std::vector<ScanStep> expected;
    };
    // Limited access allows only the junk step, so with the junk loaded nothing is left to queue.
    // With full access, the loaded junk and apps steps drop out of the four, and largeFiles and
    // leftovers keep their order.
    const Case cases[] = {
        {"full access, nothing loaded",
         true,
         false,
         false,
         {S::cachesAndDevTools, S::largeFiles, S::apps, S::leftovers}},
        {"limited access", false, false, false, {S::cachesAndDevTools}},
        {"limited access, junk loaded", false, true, false, {}},
        {"full access, junk and apps loaded", true, true, true, {S::largeFiles, S::leftovers}},
    };
    for (const auto& c : cases) {
        access.granted->store(c.access);
        // Each case gets its own store, so loaded flags and queued steps do not carry over; the
        // access flag is shared and is set anew first.
        auto store = makeScanStore();
        store->setIsUninstallingKestro(true);  // keeps the queue from draining while it is read
        store->setHasSessionCacheScan(c.cachesLoaded);
        store->setHasCompletedInstalledAppsScan(c.appsLoaded);
        store->startLaunchScans();
        EXPECT_EQ(queued(*store), c.expected) << c.name;
        // Launch steps are queued without being forced, unlike those of an explicit request.
        EXPECT_TRUE(store->unpublished().scanQueueForcedSteps.empty()) << c.name;
    }

    // Access is still granted from the last case above, which is why all four steps are expected
    // here.
    auto store = makeScanStore();
    store->setIsUninstallingKestro(true);
    store->requestScan({ScanStep::leftovers});
    store->startLaunchScans();
    EXPECT_EQ(queued(*store), (std::vector<ScanStep>{S::leftovers, S::cachesAndDevTools, S::largeFiles, S::apps}))
        << "a pending step keeps its place and is not queued twice";
    // Leftovers was forced by the explicit request and stays so; the three steps added at launch
    // do not join the forced set.
    EXPECT_EQ(store->unpublished().scanQueueForcedSteps, std::set<ScanStep>{S::leftovers});
}

TEST_F(ScanStreamsTest, AGrantedAccessStopsTheLimitedJunkScanAndRescansBeforeTheNewSteps) {
    access.granted->store(false);
    // Declared before the store, and so destroyed after it, because the runners inside the store
    // keep a reference to this list.
    std::vector<ScanStep> ran;
    auto dependencies = scanDependencies();
    for (auto step : {ScanStep::apps, ScanStep::leftovers})
        dependencies.scanStepRunners[step] = [&ran, step](KestroStore&, bool, std::stop_token) -> QCoro::Task<> {
            ran.push_back(step);
            co_return;
        };
    auto store = makeStore(std::move(dependencies));
    general.add();  // the limited scan never ends by itself
    store->requestScan({ScanStep::cachesAndDevTools});
    ASSERT_TRUE(pump([&] { return store->isScanningGeneral(); }));
    EXPECT_EQ(store->unpublished().generalResultsAccess, ScanAccess::limited);

    access.granted->store(true);
    // The flag alone does not reach the store's state, so the change is also applied to the store,
    // which then sees that its junk results came from limited access.
    store->applyFullDiskAccess(true);
    ASSERT_TRUE(store->cacheResultsNeedAccessRescan());
    store->scanAfterAccessGranted();
    // The junk step stands here twice on purpose: first the active limited scan that is being
    // stopped, then the pending rescan with full access. Dropping the second as a duplicate would
    // leave only the limited results.
    EXPECT_EQ(queued(*store), (std::vector<ScanStep>{ScanStep::cachesAndDevTools, ScanStep::cachesAndDevTools,
                                                     ScanStep::largeFiles, ScanStep::apps, ScanStep::leftovers}));
    // Only the junk rescan is forced; the steps that access has newly opened are queued as
    // ordinary ones.
    EXPECT_EQ(store->unpublished().scanQueueForcedSteps, std::set<ScanStep>{ScanStep::cachesAndDevTools});

    // The limited feed is never closed, so the drain can get past it only because cancelling wakes
    // the waiting stream.
    ASSERT_TRUE(pump([&] { return !store->unpublished().scanQueueTask; })) << "the cancelled scan ends at once";
    EXPECT_EQ(ran, (std::vector<ScanStep>{ScanStep::apps, ScanStep::leftovers}));
    // The results now count as made with full access, so no further rescan is asked for.
    EXPECT_EQ(store->unpublished().generalResultsAccess, ScanAccess::full);
    EXPECT_FALSE(store->cacheResultsNeedAccessRescan());
    EXPECT_TRUE(store->hasSessionResults(ScanStep::cachesAndDevTools));
    EXPECT_FALSE(store->isScanningAll());
}

TEST_F(ScanStreamsTest, AStoppedLargeFileStepEndsAtOnceWhileItsStreamIsSilent) {
    auto store = makeScanStore();
    auto models = knownStores.add();  // sends nothing and never ends by itself
    store->requestScan({ScanStep::largeFiles});
    ASSERT_TRUE(pump([&] { return store->isScanningLargeFiles(); }));
    store->stopScans();
    ASSERT_TRUE(pump([&] { return !store->isScanningLargeFiles(); }));
    // A stopped step must not pass for a finished one: it sets no completed flag and leaves no
    // record.
    EXPECT_FALSE(store->unpublished().hasCompletedLargeFileScan);
    EXPECT_FALSE(store->scanRecords().contains(OverviewCategory::largeFiles));
}

}  // namespace
}  // namespace vantorel::testing
