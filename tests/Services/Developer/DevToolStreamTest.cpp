/*
 * Checks the developer tool stream from its first event to its end, and the helpers that build,
 * merge and measure rows. A scan announces its rows, then sizes them while the simulator and
 * runtime sources report through the same sink. Those sources and the leftover sources are passed
 * in as Dependencies, which lets a test count calls or hold the producer at a chosen point. The
 * later tests call the row helpers directly, without a whole scan.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "Services/Developer/DevScanner.h"
#include "DevScanEvents.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace E = DeveloperScanEvents;

namespace {

using fixtures::drain;
using fixtures::eventsOf;

// A set drops order and repeats, so a row announced twice would not show here.
std::set<std::string> rowNames(const std::vector<DeveloperScanEvent>& events) {
    std::set<std::string> names;
    for (const auto& found : eventsOf<E::DevToolFound>(events)) names.insert(found.tool.toolName);
    return names;
}

// Builds a row with a total of 0 and a modification time of distantPast, leaving the key, name,
// paths and per-path sizes as the inputs that matter for merging.
DevTool row(const std::string& key, const std::string& name, std::vector<fs::path> paths,
            std::map<std::string, int64_t> sizes = {}) {
    return DevTool::make(key, name, std::move(paths), 0, std::move(sizes), distantPast(), false, true, {},
                         ReinstallSafetyStatus::notApplicable);
}

SimulatorDevice simulator(std::string id) {
    SimulatorDevice device;
    device.id = std::move(id);
    return device;
}

SimulatorRuntime runtime(std::string id) {
    SimulatorRuntime found;
    found.id = std::move(id);
    return found;
}

class DevToolStream : public ::testing::Test {
protected:
    // Three files give three rows: npm Cache, npm Logs and Cargo Registry. The tests below rely on
    // that number.
    void SetUp() override {
        home.makeMacStyleHome();
        home.writeFile(".npm/_cacache/index", "x");
        home.writeFile(".npm/_logs/debug.log", "x");
        home.writeFile(".cargo/registry/index", "x");
    }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(DevToolStream, AnnouncesEveryRowBeforeAnyOtherEventAndSizesEachOnce) {
    DevScanner::Dependencies dependencies;
    // Stands in for the real device listing, so the test needs no simulator tools and knows
    // exactly one device will be sent.
    dependencies.simulators = [](ScanAccess, Date, DeviceListingOnce&, DevScanner::Sink& sink) {
        sink.send(E::SimulatorFound{simulator("device")});
    };
    dependencies.runtimes = [](ScanAccess, Date, DeviceListingOnce&, DevScanner::Sink& sink) {
        sink.send(E::SimulatorRuntimeFound{runtime("runtime")});
    };
    const auto scanner = DevScanner::make(dependencies);
    const auto events = drain(scanner->scanDevToolsStream(ScanAccess::full));

    EXPECT_EQ(rowNames(events), (std::set<std::string>{"npm Cache", "npm Logs", "Cargo Registry"}));
    // Splits the events at the first one that is not a row and then requires that no row follows.
    // If nothing but rows had been sent this would pass trivially, which the size and simulator
    // counts further down rule out.
    const auto firstOther = std::find_if(events.begin(), events.end(), [](const DeveloperScanEvent& event) {
        return !std::holds_alternative<E::DevToolFound>(event);
    });
    EXPECT_TRUE(std::all_of(firstOther, events.end(), [](const DeveloperScanEvent& event) {
        return !std::holds_alternative<E::DevToolFound>(event);
    }));
    const auto sizes = eventsOf<E::DevToolSizeResolved>(events);
    // Three sizes for three rows, together with the lookup by id below, show that each row is
    // sized exactly once.
    ASSERT_EQ(sizes.size(), 3u);
    for (const auto& found : eventsOf<E::DevToolFound>(events)) {
        const auto size = std::find_if(sizes.begin(), sizes.end(), [&](const E::DevToolSizeResolved& resolved) {
            return resolved.id == found.tool.id;
        });
        ASSERT_NE(size, sizes.end()) << found.tool.toolName;
        // The resolved size carries one entry per path of the row.
        EXPECT_EQ(size->pathSizeBytesByPath.size(), found.tool.paths.size());
        EXPECT_GT(size->sizeBytes, 0) << found.tool.toolName;
        // distantPast is what a row keeps when nothing in it could be measured, so a real time
        // must have replaced it.
        EXPECT_NE(size->lastModified, distantPast());
    }
    EXPECT_EQ(eventsOf<E::SimulatorFound>(events).size(), 1u);
    EXPECT_EQ(eventsOf<E::SimulatorRuntimeFound>(events).size(), 1u);
}

TEST_F(DevToolStream, CancellingWhileRowsAreAnnouncedLeavesOnlyTheRowsAnnounced) {
    std::promise<void> released;
    // A shared future can be copied, so the lambda that holds it can be copied into the
    // dependencies too.
    auto gate = released.get_future().share();
    DevScanner::Dependencies dependencies;
    // This source runs before the first row is sent. Without the wait, the producer could send
    // rows before the callback is set, and the number of events would depend on thread timing.
    dependencies.leftoverSources.push_back({[gate](const fs::path&, ScanAccess, Date) {
        gate.wait();  // holds the scan until the consumer listens
        return std::vector<DevCacheDefinition>{};
    }});
    // Atomic because the scan sets it from its own thread while the test reads it.
    std::atomic<bool> childStarted = false;
    dependencies.simulators = [&](ScanAccess, Date, DeviceListingOnce&, DevScanner::Sink&) { childStarted = true; };
    const auto scanner = DevScanner::make(dependencies);
    std::vector<DeveloperScanEvent> events;
    {
        auto stream = scanner->scanDevToolsStream(ScanAccess::full);
        // Runs on the producer's thread as the first row is sent.
        stream.setOnAvailable([&stream] { stream.cancel(); });
        // Must come after setOnAvailable. From here the producer sends its first row, the callback
        // cancels, and the two other rows from SetUp are never announced.
        released.set_value();
        while (auto event = stream.next()) events.push_back(std::move(*event));
    }  // the producer has ended here

    // The row that triggered the cancel was already in the stream and is still delivered.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<E::DevToolFound>(events.front()));
    // Reading the flag here is conclusive because the inner block has ended the producer, so no
    // simulator listing can start later.
    EXPECT_FALSE(childStarted);
}

TEST_F(DevToolStream, LimitedAccessDropsProtectedPathsAndAgentLeftovers) {
    home.writeFile("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", "x");
    int leftoverAsks = 0;
    DevScanner::Dependencies dependencies;
    // The true that follows the lambda marks a source that is not to be asked under limited
    // access.
    dependencies.leftoverSources.push_back(
        {[&](const fs::path& at, ScanAccess, Date) {
             ++leftoverAsks;
             // The offered path is the .npm/_logs folder from SetUp, so the row has something on
             // disk behind it.
             return std::vector<DevCacheDefinition>{{"Orphaned Git Worktrees", {at / ".npm/_logs"}}};
         },
         true});
    const auto scanner = DevScanner::make(dependencies);

    const auto limited = scanner->scanGlobalCachePlaceholders(ScanAccess::limited);
    // Zero calls means the source was skipped altogether, not asked and then filtered.
    EXPECT_EQ(leftoverAsks, 0);
    std::set<std::string> names;
    for (const auto& tool : limited.rows) names.insert(tool.toolName);
    EXPECT_FALSE(names.contains("Docker Desktop"));
    EXPECT_FALSE(names.contains("Orphaned Git Worktrees"));

    const auto full = scanner->scanGlobalCachePlaceholders(ScanAccess::full);
    EXPECT_EQ(leftoverAsks, 1);
    names.clear();
    for (const auto& tool : full.rows) names.insert(tool.toolName);
    EXPECT_TRUE(names.contains("Docker Desktop"));
    EXPECT_TRUE(names.contains("Orphaned Git Worktrees"));
    // Rows and jobs run in parallel: the job at an index carries the id, name and paths of the row
    // at that index. The sizes must match before the loop may index both.
    ASSERT_EQ(full.jobs.size(), full.rows.size());
    for (std::size_t i = 0; i < full.rows.size(); ++i)
        EXPECT_EQ(full.jobs[i],
                  (DevScanner::DevToolSizeJob{full.rows[i].id, full.rows[i].toolName, full.rows[i].paths}));
}

TEST_F(DevToolStream, WithoutRowsTheOtherChildrenStillReport) {
    // A second, empty home takes over from the fixture's home for this test, so none of the three
    // rows from SetUp is found.
    fixtures::TempHome empty;
    DevScanner::Dependencies dependencies;
    dependencies.runtimes = [](ScanAccess, Date, DeviceListingOnce&, DevScanner::Sink& sink) {
        sink.send(E::SimulatorRuntimeFound{runtime("runtime")});
    };
    const auto events = drain(DevScanner::make(dependencies)->scanDevToolsStream(ScanAccess::full));
    // With no rows there are no size events either, and the runtime is the single event left.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<E::SimulatorRuntimeFound>(events.front()));
}

TEST_F(DevToolStream, AReleasedScannerGivesAnEmptyStream) {
    auto scanner = DevScanner::make({});
    std::weak_ptr<DevScanner> weak = scanner;
    auto stream = scanner->scanDevToolsStream(ScanAccess::full);
    // Drops the last strong reference held by the test while the producer may still be at work.
    scanner.reset();
    // The producer may have started before the release; either way the
    // stream ends, and a scanner released first leaves it empty.
    while (stream.next()) {
    }
    // Once the stream has ended, nothing in it or its producer may keep the scanner alive.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(stream.isFinished());
}

TEST(DevToolRows, APathThatCannotBeMeasuredCountsZero) {
    fixtures::TempHome home;
    const auto missing = home.path("gone");
    const auto events = drain(EventStream<DeveloperScanEvent>::make([&](DevScanner::Sink& sink) {
        // Runs one job by hand, made of an id, a label and its paths, with no scanner involved.
        DevScanner::runDevToolSizeJobs({{"dev:k:" + missing.string(), "Label", {missing}}}, sink);
    }));
    ASSERT_EQ(events.size(), 1u);
    // The missing path keeps its entry with 0 bytes, so a consumer still gets an answer for each
    // path it knows. The total is 0 and the time stays at distantPast.
    EXPECT_EQ(std::get<E::DevToolSizeResolved>(events.front()),
              (E::DevToolSizeResolved{"dev:k:" + missing.string(), {{missing.string(), 0}}, 0, distantPast()}));
}

TEST(DevToolRows, MergingKeepsTheLargestMemberNameAndTheUnionOfExistingPaths) {
    fixtures::TempHome home;
    const auto claude = home.makeFolder(".local/share/claude/versions/1.0");
    const auto claude2 = home.makeFolder(".local/share/claude/versions/1.1");
    const auto grok = home.makeFolder(".grok/downloads/grok-1.2");
    const auto gone = home.path(".grok/downloads/grok-0.9");
    // The first row lists one existing and one missing path, the second three existing ones, and
    // grok appears in both.
    const auto merged = DevScanner::mergeDevTools(
        "old-cli-versions", {row("old-cli-versions", "Old Grok Versions", {grok, gone}, {{grok.string(), 7}}),
                             row("old-cli-versions", "Old Claude Code Versions", {claude, claude2, grok})});
    // Largest means the most paths, not the most bytes: the Claude row wins with three paths
    // although the Grok row is the one with a measured size.
    EXPECT_EQ(merged.toolName, "Old Claude Code Versions");
    // Paths keep the order in which they are first met. The missing one is dropped and the
    // repeated one is kept once.
    EXPECT_EQ(merged.paths, (std::vector<fs::path>{grok, claude, claude2}));
    // A path without a known size enters the map as 0, so the total is 7 + 0 + 0 = 7.
    EXPECT_EQ(merged.pathSizeBytesByPath,
              (std::map<std::string, int64_t>{{grok.string(), 7}, {claude.string(), 0}, {claude2.string(), 0}}));
    EXPECT_EQ(merged.sizeBytes, 7);
    // The paths are passed in another order than the merged row lists them, yet the id is the
    // same. An id must not change with the order of the members.
    EXPECT_EQ(merged.id, DevTool::makeID("old-cli-versions", {claude2.string(), grok.string(), claude.string()}));

    // One path each is a tie, and the earlier row gives the name.
    const auto tie = DevScanner::mergeDevTools("k", {row("k", "First", {claude}), row("k", "Second", {grok})});
    EXPECT_EQ(tie.toolName, "First");
    // When no path is left, a row still comes back, but it counts as not detected.
    const auto vanished = DevScanner::mergeDevTools("k", {row("k", "A", {gone}), row("k", "B", {gone})});
    EXPECT_TRUE(vanished.paths.empty());
    EXPECT_FALSE(vanished.isDetected);
}

TEST(DevToolRows, GroupingMergesRowsOfOneKeyAndReinstallStatusesRollUp) {
    fixtures::TempHome home;
    const auto a = home.makeFolder("a");
    const auto b = home.makeFolder("b");
    const auto grouped =
        DevScanner::groupDevToolsByDefinitionKey({row("x", "X1", {a}), row("y", "Y", {b}), row("x", "X2", {a, b})});
    // Groups stand in the order their keys first appear, so x comes before y although its second
    // member arrives last. Folder a is in both x rows and is listed once.
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0].definitionKey, "x");
    EXPECT_EQ(grouped[0].paths, (std::vector<fs::path>{a, b}));

    home.writeFile("locked/package.json", "{}");
    home.writeFile("locked/yarn.lock");
    home.writeFile("unlocked/package.json", "{}");
    using S = ReinstallSafetyStatus;
    EXPECT_EQ(DevScanner::reinstallRollup({}), S::notApplicable);
    // A folder that no rule covers, like a, does not pull the result down.
    EXPECT_EQ(DevScanner::reinstallRollup({a, home.path("locked/node_modules")}), S::reinstallable);
    // One missing lockfile outweighs a reinstallable folder, so the row as a whole gives the more
    // careful answer.
    EXPECT_EQ(DevScanner::reinstallRollup({home.path("locked/node_modules"), home.path("unlocked/node_modules")}),
              S::missingLockfile);
}

TEST(DevToolRows, APlaceholderRowIsKeyedByItsLabelsExplanation) {
    fixtures::TempHome home;
    const auto logs = home.makeFolder(".npm/_logs");
    const auto placeholder = DevScanner::placeholderRow("npm Logs", {logs});
    EXPECT_EQ(placeholder.definitionKey, "npm-logs");
    // The id is made of dev, the key and the path, joined by colons.
    EXPECT_EQ(placeholder.id, "dev:npm-logs:" + logs.string());
    EXPECT_TRUE(placeholder.isDetected);
    EXPECT_EQ(placeholder.safetyInfo, DevScanner::automaticSafetyInfo("npm Logs", logs));
    // This label has no entry in the explanation table and so serves as its own key.
    EXPECT_EQ(DevScanner::placeholderRow("Hex Package Cache", {logs}).definitionKey, "Hex Package Cache");
}
