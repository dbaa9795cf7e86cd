/*
 * Runs scheduled cleans against scripted scan streams and a timer the test controls. The run holds
 * the scan queue, scans caches when there are no cache rows, then tools and projects, and only
 * afterwards picks items and sends them to the deleter, followed by a notice. A test adds its
 * streams before starting the run, keeps the run going in the background and pushes events while
 * it pumps the event loop. Closing a stream ends that scan, so an open one keeps the run waiting
 * until its patience is spent.
 */
#include "CleaningFixture.h"
#include "ScanFlowFixture.h"

#include <algorithm>

#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"

// A scheduled clean runs the store's own scans first, under the scan
// queue's hold, and only then chooses what it cleans.
namespace vantorel::testing {
namespace {

// The schedule's preferences over their own defaults, switched on or off.
std::unique_ptr<ScheduledCleaningPreferenceStore> schedule(bool enabled) {
    // The defaults live in memory, so switching the schedule on or off here leaves the machine's
    // real preferences alone.
    auto preferences = std::make_unique<ScheduledCleaningPreferenceStore>(std::make_shared<InMemoryUserDefaults>());
    preferences->setIsEnabled(enabled);
    return preferences;
}

// The scheduled cleanup's notices, as posted.
struct RecordingNotices final : ScheduledCleanupNotifier {
    std::vector<std::string> posted;
    // Only the item count goes into the text, so tests can compare a notice without knowing the
    // bytes freed.
    void notifyScheduledCleanFinished(int64_t, int deletedCount) override {
        posted.push_back("finished " + std::to_string(deletedCount));
    }
    void notifyScheduledCleanFailed() override { posted.push_back("failed"); }
    void notifyNothingEligible() override { posted.push_back("nothing eligible"); }
};

// Lets a test start a task without blocking on it: the optional stays empty while the task runs
// and is filled when it ends. The target is held by reference, so it has to outlive the coroutine.
template <typename T>
QCoro::Task<> storeInto(std::optional<T>& out, QCoro::Task<T> task) {
    out = co_await std::move(task);
}

class ScheduledRescan : public ScanFlowTest, protected CleaningFakes {
protected:
    // ScanFlowTest is the first base and is therefore built first, so its home already exists when
    // the cleaning fakes receive it. The Git answers are set to clean so that they do not keep
    // items out.
    ScheduledRescan() : CleaningFakes(home) {
        gitAnswer = GitWorktreeStatus::clean;
        gitChecker = std::make_shared<FixedGitChecker>(GitWorktreeStatus::clean);
    }

    // The scan setup comes first and the cleaning fakes are laid over it. The notifier is set
    // last, so the recording one is what the store gets.
    KestroStore::Dependencies rescanDependencies() {
        auto dependencies = scanDependencies();
        apply(dependencies);
        dependencies.cleaning.notifier = notices;
        return dependencies;
    }
    std::unique_ptr<KestroStore> makeRescanStore() { return makeStore(rescanDependencies()); }

    // A row is announced with 0 bytes and gets its size from a later event, so a test has to push
    // this one before the measured event for the same folder.
    static CacheScanEvent found(const std::filesystem::path& folder) {
        return CacheScanEvents::Found{CacheItem(
            std::nullopt, CacheLocation{folder, 0, Date{}, folder.filename().string()}, "Folder", false, safety())};
    }

    // The size is matched to its row by the standardised path, so both events have to be made from
    // the same folder.
    static CacheScanEvent measured(const std::filesystem::path& folder, int64_t bytes) {
        return CacheScanEvents::SizeResolved{standardizedPath(folder), bytes, Date{}};
    }

    DevTool tool(const std::filesystem::path& folder) const {
        return DevTool::make("swiftpm", "SwiftPM", {folder}, 300, {{standardizedPath(folder), 300}}, Date{}, false,
                             true, safety(), ReinstallSafetyStatus::notApplicable);
    }

    std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();

    // Flattens the calls and sorts the paths, so a comparison does not depend on how the store
    // groups or orders its deletions.
    std::vector<std::string> deletedPaths() {
        std::vector<std::string> paths;
        for (const auto& call : deleter->recorded())
            for (const auto& url : call.urls) paths.push_back(url.string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(ScheduledRescan, ScansCachesAndToolsUnderTheHeldQueueBeforeChoosingWhatToClean) {
    bool queuedStepRan = false;
    bool scansDoneWhenQueuedStepRan = false;
    auto dependencies = rescanDependencies();
    dependencies.scanStepRunners[ScanStep::leftovers] = [&](KestroStore& store, bool,
                                                            std::stop_token) -> QCoro::Task<> {
        queuedStepRan = true;
        scansDoneWhenQueuedStepRan = !store.isScanningGeneral() && !store.isScanningDeveloper();
        co_return;
    };
    auto store = makeStore(std::move(dependencies));
    const auto cache = oldFolder("Library/Caches/com.example.viewer");
    const auto toolFolder = oldFolder("Library/Caches/org.swift.swiftpm");
    // The streams have to be registered before the run starts, since its scans take them up. They
    // stay open, so each scan waits for the test to push events and close them.
    auto caches = general.add();
    auto tools = developer.add();

    std::optional<ScheduledCleaningSummary> summary;
    auto run = storeInto(summary, store->performScheduledClean(*schedule(true)));
    ASSERT_TRUE(pump([&] { return store->isScanningGeneral(); })) << "no cache rows yet: the cache scan runs first";
    EXPECT_TRUE(store->unpublished().isScanQueueHeld);
    // Asking for a scan during the hold must queue it, not drop it: it does not run here, but it
    // does run after the clean is over.
    store->requestScan({ScanStep::leftovers});
    settle();
    EXPECT_FALSE(queuedStepRan) << "the held queue keeps other scans waiting";
    EXPECT_TRUE(deleter->recorded().empty());

    caches->push({found(cache), measured(cache, 4096)});
    caches->close();
    ASSERT_TRUE(pump([&] { return store->isScanningDeveloper(); }));
    // From here on this variable hides the helper of the same name, so the cache events have to be
    // built above this point.
    const auto found = tool(toolFolder);
    tools->push({DeveloperScanEvents::DevToolFound{found},
                 DeveloperScanEvents::DevToolSizeResolved{found.id, found.pathSizeBytesByPath, 300, Date{}}});
    tools->close();
    ASSERT_TRUE(pump([&] { return summary.has_value(); }));
    EXPECT_EQ(deletedPaths(), (std::vector<std::string>{cache.string(), toolFolder.string()}))
        << "both rows were found by the rescan, so they were chosen after it";
    EXPECT_EQ(summary->deletedCount, 2);
    EXPECT_EQ(notices->posted, std::vector<std::string>{"finished 2"});
    EXPECT_FALSE(summary->skippedForAnotherClean);
    ASSERT_TRUE(pump([&] { return queuedStepRan; }));
    EXPECT_TRUE(scansDoneWhenQueuedStepRan);
    EXPECT_FALSE(store->unpublished().isScanQueueHeld);
    ASSERT_EQ(history.archive().entries.size(), 1u);
    EXPECT_EQ(history.archive().entries[0].trigger, CleanupTrigger::scheduled);
}

// The check for the switch comes before everything else: no scan stream is taken, the existing row
// is not cleaned, and not even the notice for nothing eligible is posted.
TEST_F(ScheduledRescan, AFeatureSwitchedOffScansAndCleansNothing) {
    auto store = makeRescanStore();
    store->setCacheItems({pathItem(oldFolder("Library/Caches/kept"), 10)});
    EXPECT_EQ(QCoro::waitFor(store->performScheduledClean(*schedule(false))), ScheduledCleaningSummary{});
    EXPECT_EQ(general.used + developer.used, 0u);
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_TRUE(notices->posted.empty());
}

// Project discovery that outlives the patience keeps going, and the clean
// goes on without the artefacts it has not finished judging.
class ScheduledRescanDiscovery : public ScheduledRescan, public ::testing::WithParamInterface<bool> {};

// Both cases share one setup and differ in whether the discovery stream is closed. Closed in time,
// the artefact is cleaned with the cache row; left open, the cache row is cleaned alone.
TEST_P(ScheduledRescanDiscovery, ArtefactsAreCleanedOnlyWhenDiscoveryEndsWithinThePatience) {
    const bool slow = GetParam();
    auto store = makeRescanStore();
    const auto cache = oldFolder("Library/Caches/com.example.kept");
    auto item = pathItem(cache, 10);
    item.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({item});
    const auto root = home.makeFolder("Projects/site");
    home.writeFile("Projects/site/package.json", "{}");
    auto group = project(root, {"node_modules"});
    auto& artifact = group.artifacts[0];
    home.makeFolder("Projects/site/node_modules");
    // The artefact is made fully eligible by hand, so that in the slow case unfinished discovery
    // is the one reason for leaving it out.
    artifact.safetyInfo = safety();
    artifact.gitStatus = GitWorktreeStatus::clean;
    artifact.reinstallSafety = ReinstallSafetyStatus::reinstallable;
    // The tool scan's stream is closed with no events, so that step ends at once and the run can
    // move on to waiting for projects.
    developer.add()->close();
    auto discovery = projects.add();

    std::optional<ScheduledCleaningSummary> summary;
    auto run = storeInto(summary, store->performScheduledClean(*schedule(true)));
    ASSERT_TRUE(pump([&] { return store->isScanningProjects(); }));
    discovery->push({DeveloperScanEvents::ProjectGroupFound{group}});
    ASSERT_TRUE(deliver(*timers, *discovery));
    ASSERT_TRUE(pump([&] { return !store->isEnrichingGeneral(); })) << "the cache rows' refresh ends first";
    // Found projects are collected and published at intervals. Advancing the timer by one interval
    // puts the artefact on the list, so its absence from the slow clean cannot be blamed on an
    // empty list.
    timers->advance(KestroStore::flushIntervalSeconds);
    ASSERT_FALSE(store->projectGroups().empty()) << "the artefact is on the list while discovery runs";
    if (!slow) discovery->close();

    // Stops one step short of the limit to show that the run is still waiting, and the slow case
    // then advances by the last 1. When discovery was closed, the run can finish without that
    // step.
    timers->advance(store->unpublished().cacheStepPatience - 1);
    settle();
    if (slow) {
        EXPECT_FALSE(summary) << "the clean waits for discovery up to its patience";
        timers->advance(1);
    }
    ASSERT_TRUE(pump([&] { return summary.has_value(); }));

    EXPECT_EQ(general.used, 0u) << "cache rows were there: only their safety data is refreshed";
    EXPECT_EQ(developer.used, 1u);
    std::vector<std::string> expected{cache.string()};
    if (!slow) expected.push_back(artifact.path.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deletedPaths(), expected);
    EXPECT_EQ(store->isScanningProjects(), slow) << "a slow discovery is never cancelled";
}

// Bool supplies false and true, and the generator turns them into readable test names, with true
// standing for the slow discovery.
INSTANTIATE_TEST_SUITE_P(Discovery, ScheduledRescanDiscovery, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "PastThePatience" : "WithinThePatience"; });

}  // namespace
}  // namespace vantorel::testing
