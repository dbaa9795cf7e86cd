/*
 * Runs EverythingElseMeasurer on temporary homes and checks which events its stream delivers, how
 * often and in what order. Folder sizes come from Gates, which holds each measurement back until
 * the test opens its folder, or from FakeSizing, while tools and the system share come from
 * functions passed to the measurer. The tests start measureStream, usually drain it to its end and
 * then pick events out by type. Measuring runs on other threads, so whatever replaces the sizing
 * has to outlive the stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Services/EverythingElse/EverythingElseMeasurer.h"
#include "support/FakeSizing.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
namespace E = EverythingElseMeasureEvents;
using Group = EverythingElseGroup;
using Kind = EverythingElseMeasureRoot::Kind;
using Event = EverythingElseMeasureEvent;

// Measurements that each wait for their own folder's gate, recording the
// order in which they started.
class Gates {
public:
    // Runs on the measurer's threads. The paths are recorded before the wait, so started also
    // lists measurements that are still blocked. It returns once every asked path is open, with
    // 4096 bytes for each.
    FolderSizing::Sizes measure(const std::vector<std::string>& paths) {
        std::unique_lock guard(lock_);
        for (const auto& path : paths) started_.push_back(path);
        // One condition variable serves both directions, starts and openings. It takes notify_all,
        // since a single wake-up could go to a waiter whose own condition is still false.
        changed_.notify_all();
        // The wait gives up the lock, so other measurements can enter and the test can open gates
        // meanwhile. A gate opened beforehand lets its measurement pass at once.
        changed_.wait(guard, [&] {
            return std::all_of(paths.begin(), paths.end(), [&](const auto& path) { return open_.contains(path); });
        });
        FolderSizing::Sizes sizes;
        for (const auto& path : paths) sizes.emplace(path, 4096);
        return sizes;
    }
    // A gate stays open for good. Paths are compared as text, so they must be spelled just as the
    // measurer asks for them.
    void open(const fs::path& path) {
        std::lock_guard guard(lock_);
        open_.insert(path.string());
        changed_.notify_all();
    }
    // Counts paths, not calls, and has no time limit: if fewer paths ever start, the test hangs
    // instead of failing.
    void waitUntilStarted(size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return started_.size() >= count; });
    }
    // Returns a copy, so the caller can read it while other threads go on adding to the list.
    std::vector<std::string> started() {
        std::lock_guard guard(lock_);
        return started_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> open_;
};

// Finds no tools and no system share, which leaves the roots as the source of events. Callers use
// the returned temporary for one call, so the stream must not depend on the measurer living on.
EverythingElseMeasurer quietMeasurer() {
    return EverythingElseMeasurer({[](const fs::path&) { return std::vector<CommandLineToolInstall>{}; },
                                   [](const fs::path&) { return std::nullopt; }});
}

// next blocks until an event comes and returns an empty optional at the end, so this returns only
// once the producer has finished.
std::vector<Event> drain(EventStream<Event>& stream) {
    std::vector<Event> events;
    while (auto event = stream.next()) events.push_back(std::move(*event));
    return events;
}

// Keeps the order of delivery, which is what the plan order test compares.
std::vector<std::string> measuredPaths(const std::vector<Event>& events) {
    std::vector<std::string> paths;
    for (const auto& event : events)
        if (const auto* measured = std::get_if<E::Measured>(&event)) paths.push_back(measured->root.root.url.string());
    return paths;
}

TEST(EverythingElseMeasurer, MeasuresThreeRootsAtOnceAndDeliversThemInPlanOrder) {
    fixtures::TempHome machine;
    std::vector<EverythingElseMeasureRoot> roots;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const auto folder = machine.makeFolder("root" + std::to_string(i));
        roots.push_back({Group::documents, folder, Kind::whole, false, {}});
        paths.push_back(folder.string());
    }
    Gates gates;
    // Declared before the stream and so destroyed after it: the replacement and the gates it
    // refers to are still there while the producer winds down.
    FolderSizing::ReplacedMeasurement replaced(
        [&](const std::vector<std::string>& asked, bool) { return gates.measure(asked); });

    auto stream = quietMeasurer().measureStream(ScanAccess::full, machine.home(), roots, false);
    gates.waitUntilStarted(3);
    // The first three start side by side and may be recorded in any order, so they are compared as
    // a set.
    const auto first = gates.started();
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{paths[0], paths[1], paths[2]}));
    // Root 1 finishes while root 0 is still blocked. Its slot goes to root 3, the next in the
    // plan, without waiting for root 0.
    gates.open(paths[1]);
    gates.waitUntilStarted(4);
    EXPECT_EQ(gates.started()[3], paths[3]);
    for (const auto& path : paths) gates.open(path);

    const auto events = drain(stream);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), Event(E::Planned{roots}));
    // Root 1 was done before root 0, yet the results arrive in plan order, so a finished result
    // waits for those ahead of it.
    EXPECT_EQ(measuredPaths(events), paths);
    EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                             [](const Event& event) { return std::holds_alternative<E::Progress>(event); }));
}

TEST(EverythingElseMeasurer, ACancelledRunStartsNoFurtherRootAndEnds) {
    fixtures::TempHome machine;
    std::vector<EverythingElseMeasureRoot> roots;
    for (int i = 0; i < 5; ++i)
        roots.push_back({Group::documents, machine.makeFolder("root" + std::to_string(i)), Kind::whole, false, {}});
    Gates gates;
    FolderSizing::ReplacedMeasurement replaced(
        [&](const std::vector<std::string>& asked, bool) { return gates.measure(asked); });
    {
        auto stream = quietMeasurer().measureStream(ScanAccess::full, machine.home(), roots, false);
        gates.waitUntilStarted(3);
        // The cancel must come before the gates open, or a freed slot could rightly start root 3
        // first.
        stream.cancel();
        // The three running measurements still wait at their gates. Without this the producer
        // could not end and leaving the scope would hang.
        for (const auto& root : roots) gates.open(root.url);
        // Leaving the scope waits for the producer: it must come to an end.
    }
    EXPECT_EQ(gates.started().size(), 3u);
}

TEST(EverythingElseMeasurer, CountsLooseFilesOnlyWhereTheKindSaysSo) {
    fixtures::TempHome machine;
    machine.writeFileOfSize("box/one.bin", 4096);
    machine.writeFileOfSize("box/two.bin", 4096);
    // A link counts by the length of its target text, here 20 characters, not by what it points
    // to. With the two files that makes 4096 + 4096 + 20 = 8212 loose bytes.
    machine.makeSymlink("box/link", "/nonexistent/abcdefg");
    machine.makeFolder("box/Folder");
    machine.makeFolder("box/.hidden");
    const auto box = machine.path("box");
    fixtures::FakeSizing sizing;

    // Each tuple holds the kind, the number of folders expected and the loose bytes expected. Of
    // the two folders in the box each kind takes just one, and only children counts the files and
    // the link.
    for (const auto& [kind, folders, loose] :
         {std::tuple{Kind::children, 1, 8212}, std::tuple{Kind::childrenExcept, 1, 0},
          std::tuple{Kind::hiddenChildren, 1, 0}}) {
        auto stream = quietMeasurer().measureStream(ScanAccess::full, machine.home(),
                                                    {{Group::documents, box, kind, false, {}}}, false);
        const auto events = drain(stream);
        const auto found = std::find_if(events.begin(), events.end(),
                                        [](const Event& event) { return std::holds_alternative<E::Measured>(event); });
        ASSERT_NE(found, events.end());
        const auto& measured = std::get<E::Measured>(*found).root;
        EXPECT_EQ(static_cast<int>(measured.folders.size()), folders) << static_cast<int>(kind);
        EXPECT_EQ(measured.looseFileBytes, loose) << static_cast<int>(kind);
    }
    // A childrenExcept root leaves out its named children whatever their case.
    auto stream = quietMeasurer().measureStream(
        ScanAccess::full, machine.home(), {{Group::documents, box, Kind::childrenExcept, false, {"folder"}}}, false);
    const auto events = drain(stream);
    // Planned comes first, so the measured root is at index 1. With its one visible folder left
    // out, no progress is reported in between.
    EXPECT_TRUE(std::get<E::Measured>(events.at(1)).root.folders.empty());
}

TEST(EverythingElseMeasurer, ReportsProgressOncePerSizingChunk) {
    fixtures::TempHome machine;
    for (int i = 0; i < 130; ++i) machine.makeFolder("many/f" + std::to_string(i));
    fixtures::FakeSizing sizing;
    const auto root = EverythingElseMeasureRoot{Group::developer, machine.path("many"), Kind::children, false, {}};
    auto stream = quietMeasurer().measureStream(ScanAccess::full, machine.home(), {root}, false);
    const auto events = drain(stream);
    std::vector<double> fractions;
    for (const auto& event : events)
        if (const auto* progress = std::get_if<E::Progress>(&event)) fractions.push_back(progress->fraction);
    // Twelve reports for 130 folders: a chunk holds several folders, and progress is sent per
    // chunk, not per folder.
    EXPECT_EQ(fractions.size(), 12u);
    // The highest value is checked rather than the last, which leaves open the order in which
    // chunks report.
    EXPECT_EQ(*std::max_element(fractions.begin(), fractions.end()), 1.0);
    EXPECT_TRUE(std::holds_alternative<E::Measured>(events.back()));
    EXPECT_EQ(std::get<E::Measured>(events.back()).root.folders.size(), 130u);
}

TEST(EverythingElseMeasurer, APlannedRunReportsToolsSystemShareSkippedRootsAndGames) {
    fixtures::TempHome machine;
    const auto library = machine.base() / "Games";
    machine.makeFolder((library / "steamapps/common/Portal").string());
    machine.writeFile((library / "steamapps/appmanifest_400.acf").string(),
                      "\"appid\" \"400\"\n\"name\" \"Portal\"\n\"installdir\" \"Portal\"\n");
    // This installdir climbs out of steamapps/common, so the manifest must not become a game. The
    // list checked below holds Portal alone.
    machine.writeFile((library / "steamapps/appmanifest_9.acf").string(),
                      "\"appid\" \"9\"\n\"name\" \"Bad\"\n\"installdir\" \"../..\"\n");
    machine.makeFolder("Library/Caches");
    fixtures::FakeSizing sizing;
    // Both tools name the same folder, one with a trailing slash. The paths are brought to one
    // spelling and the first tool keeps the folder, so the event has a single entry.
    const EverythingElseMeasurer measurer({[&](const fs::path&) {
                                               CommandLineToolInstall first, second;
                                               first.name = "first";
                                               first.folder = machine.path(".tool/");
                                               second.name = "second";
                                               second.folder = machine.path(".tool");
                                               return std::vector{first, second};
                                           },
                                           [](const fs::path&) { return std::optional<int64_t>(5'000); }});
    // This call plans the roots itself from the home, the game library and an empty list of other
    // users' homes. The test therefore takes the expected roots from the Planned event.
    auto stream = measurer.measureStream(ScanAccess::full, machine.home(), std::vector{library},
                                         std::vector<fs::path>{}, machine.base() / "Users", true);
    const auto events = drain(stream);
    ASSERT_GE(events.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<E::Planned>(events[0]));
    const auto planned = std::get<E::Planned>(events[0]).roots;
    EXPECT_EQ(events[1], Event(E::CommandLineTools{{{machine.path(".tool").string(), "first"}}}));
    EXPECT_EQ(events[2], Event(E::MacOS{5'000}));

    // Every planned root ends exactly once, as measured or skipped.
    std::vector<EverythingElseMeasureRoot> ended;
    for (const auto& event : events) {
        if (const auto* measured = std::get_if<E::Measured>(&event)) ended.push_back(measured->root.root);
        if (const auto* skipped = std::get_if<E::Skipped>(&event)) ended.push_back(skipped->root);
    }
    // Comparing the two as sequences also checks that skipped and measured roots keep their places
    // in the plan.
    EXPECT_EQ(ended, planned);
    // The one game library gives the first root, which makes the Toolbox folder the second. The
    // flag is false because it is missing, not locked.
    EXPECT_TRUE(std::find(events.begin(), events.end(), Event(E::Skipped{planned[1], false})) !=
                events.end());  // the Toolbox folder is missing
    const auto games = std::find_if(events.begin(), events.end(),
                                    [](const Event& event) { return std::holds_alternative<E::SteamGames>(event); });
    ASSERT_NE(games, events.end());
    EXPECT_EQ(std::get<E::SteamGames>(*games).games,
              (std::vector<SteamGame>{{"400", "Portal", (library / "steamapps/common/Portal").string()}}));
    // Stepping back one event is valid because the first event is known to be Planned.
    EXPECT_TRUE(std::holds_alternative<E::Measured>(*(games - 1)));
}

TEST(EverythingElseMeasurer, ReadsTheSystemShareFromDiskutilOrTheSystemFolders) {
    {
        fixtures::FakeTool diskutil("diskutil", R"(cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CapacityInUse</key><integer>500000000000</integer></dict></plist>
EOF)");
        EXPECT_EQ(EverythingElseMeasurer::diskutilUsedBytes(), 500'000'000'000);
        EXPECT_EQ(diskutil.invocations(), (std::vector<std::vector<std::string>>{{"info", "-plist", "/"}}));
    }
    {
        // A failing tool gives no value instead of zero, so unknown stays distinct from nothing
        // used.
        fixtures::FakeTool failing("diskutil", "exit 1");
        EXPECT_EQ(EverythingElseMeasurer::diskutilUsedBytes(), std::nullopt);
    }
    // No value comes back if the key is absent, if it holds a string instead of an integer, or if
    // the text is no plist at all.
    EXPECT_EQ(EverythingElseMeasurer::parseSystemVolumeUsedBytes(
                  "<plist><dict><key>Other</key><integer>1</integer></dict></plist>"),
              std::nullopt);
    EXPECT_EQ(EverythingElseMeasurer::parseSystemVolumeUsedBytes(
                  "<plist><dict><key>CapacityInUse</key><string>1</string></dict></plist>"),
              std::nullopt);
    EXPECT_EQ(EverythingElseMeasurer::parseSystemVolumeUsedBytes("not a plist"), std::nullopt);

    fixtures::TempHome machine;
    const auto usr = machine.makeFolder((machine.base() / "usr").string());
    fixtures::FakeSizing sizing;
    // A missing folder adds nothing to the sum. Only when none of the folders exists is there no
    // value at all.
    EXPECT_EQ(EverythingElseMeasurer::systemShareBytes(machine.home(), {usr, machine.base() / "missing"}), 4096);
    EXPECT_EQ(EverythingElseMeasurer::systemShareBytes(machine.home(), {machine.base() / "missing"}), std::nullopt);
}

}  // namespace
}  // namespace vantorel
