/*
 * Runs the general junk scan over a temporary home and checks the stream of events it sends. A
 * scan announces its findings first, each with size zero, and then sends one size per location;
 * measuring may already run on other threads while the walk goes on. The fixtures collect the
 * events and sort them into findings, paths and sizes, and FakeSizing mostly takes the place of
 * real measuring so that sizes, timing and the number of runs can be controlled. It has to exist
 * before the scan starts. The cancelling tests read the stream by hand instead, with measuring
 * held at a gate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <thread>

#include "Services/Junk/CacheScanner.h"
#include "Services/Safety/JunkLocations.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/FolderSizing.h"
#include "ScanEvents.h"
#include "support/FakeSizing.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A home with junk of every phase that does not need system folders.
class JunkHome : public ::testing::Test {
protected:
    JunkHome() {
        home.makeMacStyleHome();
        home.makeFolder("Library/Caches/com.example.editor/data");
        home.writeFile("Library/Caches/com.example.player/blob", "b");
        home.writeFile("Library/Application Support/Chatter/Local State", "{}");
        home.writeFile("Library/Application Support/Chatter/GPUCache/data_0", "g");
        home.writeFile("Library/iTunes/iPhone Software Updates/update.ipsw", "u");
        home.writeFile("Library/Logs/tool.log", "log");
        home.writeFile("Library/Logs/DiagnosticReports/tool.ips", "r");
        home.writeFile("Library/Containers/com.example.notes/Data/Library/Caches/thumbnails/t.png", "t");
        home.writeFile("Downloads/movie.mov.crdownload", "partial");
        // The age is set against the manual clock, not the system's, so the download is exactly
        // eight days old to a scan given this clock. The tests of this class pass the clock to
        // each scan for that reason.
        home.setModificationTime("Downloads/movie.mov.crdownload", clock->now() - 8 * 24h);
    }

    std::string path(std::string_view relative) const { return home.path(relative).string(); }

    fixtures::TempHome home;
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
};

// Returns events.size() when there is no size event, so a caller comparing it with the number of
// findings also passes for a stream made of findings alone; the tests check the number of sizes
// separately.
std::size_t indexOfFirstSize(const std::vector<CacheScanEvent>& events) {
    const auto found = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return std::holds_alternative<CacheScanEvents::SizeResolved>(event);
    });
    return static_cast<std::size_t>(found - events.begin());
}

}  // namespace

TEST_F(JunkHome, EveryFindingPrecedesEverySizeAndEachLocationGetsOneSize) {
    fixtures::FakeSizing sizing;
    const auto events = fixtures::scan(ScanAccess::full, clock);

    const auto announced = fixtures::announcedPaths(events);
    for (const auto* relative :
         {"Library/Caches/com.example.editor", "Library/Application Support/Chatter/GPUCache",
          "Library/iTunes/iPhone Software Updates", "Library/Logs/tool.log", "Library/Logs/DiagnosticReports",
          "Library/Containers/com.example.notes/Data/Library/Caches/thumbnails", "Downloads/movie.mov.crdownload"})
        EXPECT_TRUE(announced.contains(path(relative))) << relative;

    const auto firstSize = indexOfFirstSize(events);
    // The first size must sit right behind the last finding: with eight findings its index is 8. A
    // finding sent after a size would be counted on the right but not on the left.
    EXPECT_EQ(firstSize, fixtures::foundItems(events).size());
    for (const auto& item : fixtures::foundItems(events)) {
        ASSERT_EQ(item.locations().size(), 1u);
        // The announcement itself carries no size; the real one arrives later in a SizeResolved
        // event and is matched to the finding by path.
        EXPECT_EQ(item.locations().front().sizeBytes, 0);
        EXPECT_EQ(item.appName, item.safetyInfo.headline);
    }
    // Counting per path catches a location sized twice, which the set built below would hide.
    std::map<std::string, int> sizesPerPath;
    for (const auto& size : fixtures::sizeEvents(events)) {
        ++sizesPerPath[size.path];
        EXPECT_EQ(size.sizeBytes, 4096) << size.path;
    }
    std::set<std::string> sized;
    for (const auto& [sizedPath, count] : sizesPerPath) {
        EXPECT_EQ(count, 1) << sizedPath;
        sized.insert(sizedPath);
    }
    // Equality works in both directions: no announced path is left without a size, and no size
    // comes for a path that was not announced.
    EXPECT_EQ(sized, announced);
}

TEST_F(JunkHome, NeverAnnouncesClaimedExcludedOrTakenPaths) {
    home.makeFolder("Library/Caches/Homebrew/downloads");  // the developer scan's
    home.makeFolder("Library/Caches/com.docker.docker");   // never reported by name
    home.writeFile("Library/Caches/loose.db", "x");        // files in the caches folder are not reported
    home.makeFolder("Library/Caches/.hidden-tool/data");   // nor are hidden entries
    // The link leads to a cache folder that is itself a finding. Following it would offer the same
    // contents a second time under another path.
    home.makeSymlink("Library/Caches/linked", home.path("Library/Caches/com.example.player"));
    home.writeFile("Library/Application Support/Slack/Local State", "{}");
    home.makeFolder("Library/Application Support/Slack/Code Cache");  // claimed by the developer scan
    // Code Cache and GPUCache lie side by side in the same app folder, so the test shows that a
    // claim covers single folders and not the whole app.
    home.makeFolder("Library/Application Support/Slack/GPUCache");    // not claimed
    const auto excluded = home.makeFolder("Library/Caches/com.example.private");
    ASSERT_TRUE(ExcludedPathsStore::write(excluded, "private", clock->now()));

    fixtures::FakeSizing sizing;
    const auto events = fixtures::scan(ScanAccess::full, clock);
    // The store is reached through static functions and is not an object owned by this test, so
    // the exclusion is taken out by hand, before any assertion can end the test.
    ExcludedPathsStore::remove(excluded);

    const auto announced = fixtures::announcedPaths(events);
    for (const auto* relative : {"Library/Caches/Homebrew", "Library/Caches/com.docker.docker",
                                 "Library/Caches/loose.db", "Library/Caches/.hidden-tool", "Library/Caches/linked",
                                 "Library/Application Support/Slack/Code Cache", "Library/Caches/com.example.private"})
        EXPECT_FALSE(announced.contains(path(relative))) << relative;
    EXPECT_TRUE(announced.contains(path("Library/Application Support/Slack/GPUCache")));
    // No location is announced twice.
    EXPECT_EQ(announced.size(), fixtures::foundItems(events).size());
}

// What the user excluded inside a finding stays when it is cleaned, so the
// finding's size leaves it out; an excluded finding is not announced at all.
TEST_F(JunkHome, ExcludedPathsInsideAFindingAreNotCounted) {
    struct Case {
        const char* name;
        const char* finding;
        const char* excluded;
    };
    const Case cases[] = {
        {"excluded sub-folder of an app cache", "Library/Caches/com.example.editor",
         "Library/Caches/com.example.editor/Cache"},
        {"excluded crash report", "Library/Logs/DiagnosticReports", "Library/Logs/DiagnosticReports/app.crash"},
        {"excluded finding", "Library/Caches/com.example.player", "Library/Caches/com.example.player"},
    };
    // No FakeSizing in this test: the sizes must come from real files, because the check subtracts
    // one measured size from another.
    home.writeFileOfSize("Library/Caches/com.example.editor/data/blob", 64 * 1024);
    home.writeFileOfSize("Library/Caches/com.example.editor/Cache/big", 512 * 1024);
    home.writeFileOfSize("Library/Caches/com.example.player/p", 64 * 1024);
    home.writeFileOfSize("Library/Logs/DiagnosticReports/app.crash", 512 * 1024);
    home.writeFileOfSize("Library/Logs/DiagnosticReports/other.crash", 64 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sizes are taken before the exclusion is written, so they describe the complete
        // folders.
        const auto whole = FolderSizing::directoryByteSizeIfMeasurable(home.path(c.finding));
        const auto excludedBytes = FolderSizing::directoryByteSizeIfMeasurable(home.path(c.excluded));
        ASSERT_TRUE(whole && excludedBytes);
        // A lower bound for the excluded part. If it measured close to zero, a scan that ignored
        // exclusions could pass the subtraction below.
        EXPECT_GE(*excludedBytes, 64 * 1024);
        const auto excluded = fs::weakly_canonical(home.path(c.excluded));
        ASSERT_TRUE(ExcludedPathsStore::write(excluded, "mine", clock->now()));
        const auto events = fixtures::scan(ScanAccess::full, clock);
        // Taken out before the next round, so that each case runs with its own exclusion only.
        ExcludedPathsStore::remove(excluded);

        const auto sizes = fixtures::sizeEvents(events);
        const auto sized =
            std::find_if(sizes.begin(), sizes.end(), [&](const auto& size) { return size.path == path(c.finding); });
        // One side is a string_view so that the characters are compared; == on two const char*
        // would compare addresses.
        if (std::string_view(c.finding) == c.excluded) {
            EXPECT_FALSE(fixtures::announcedPaths(events).contains(path(c.finding)));
            EXPECT_EQ(sized, sizes.end());
            continue;
        }
        ASSERT_NE(sized, sizes.end());
        // For the editor cache the excluded folder holds a 512 KiB file beside a 64 KiB one, so
        // roughly 64 KiB plus the folders' own blocks remain. Measured values are used instead of
        // fixed numbers because space on disk depends on the file system.
        EXPECT_EQ(sized->sizeBytes, *whole - *excludedBytes);
    }
}

TEST_F(JunkHome, LimitedAccessAnnouncesNothingInsideAProtectedPlace) {
    home.makeFolder("Documents/tool logs");
    // The link's own path is in the readable Logs folder; only its target is in Documents. A check
    // of the path alone would let it through, so the target has to be taken into account.
    home.makeSymlink("Library/Logs/linked", home.path("Documents/tool logs"));
    home.makeFolder("Library/Caches/com.apple.Music/artwork");
    home.makeFolder("Library/Messages/Caches/Previews");

    fixtures::FakeSizing sizing;
    // Both scans see the same home, so a difference between the two sets can only come from the
    // access level.
    const auto full = fixtures::announcedPaths(fixtures::scan(ScanAccess::full, clock));
    const auto limited = fixtures::announcedPaths(fixtures::scan(ScanAccess::limited, clock));

    // The home holds junk in protected places, which full access finds.
    for (const auto* relative : {"Library/Logs/linked", "Downloads/movie.mov.crdownload",
                                 "Library/Containers/com.example.notes/Data/Library/Caches/thumbnails"})
        EXPECT_TRUE(full.contains(path(relative))) << relative;
    // Each path is checked against the rule itself and not against a fixed list, so protected
    // places not named here, such as those under Messages, are covered too.
    for (const auto& announced : limited)
        EXPECT_TRUE(ProtectedLocations::isReadable(announced, ScanAccess::limited, home.home())) << announced;
    // Keeps the loop above from passing on an empty set: limited access must still find what lies
    // in readable places.
    EXPECT_TRUE(limited.contains(path("Library/Logs/tool.log")));
    EXPECT_FALSE(limited.contains(path("Library/Logs/linked")));
}

TEST_F(JunkHome, ACachesFolderThatCannotBeListedLeavesTheOtherPhasesRunning) {
    fixtures::FakeSizing sizing;
    // First round: the caches folder is missing. Second round: a plain file stands in its place,
    // so the path exists but cannot be listed.
    for (const bool replaceWithFile : {false, true}) {
        fs::remove_all(home.path("Library/Caches"));
        if (replaceWithFile) home.writeFile("Library/Caches", "not a folder");
        const auto events = fixtures::scan(ScanAccess::full, clock);
        const auto announced = fixtures::announcedPaths(events);
        EXPECT_TRUE(announced.contains(path("Library/Logs/tool.log"))) << replaceWithFile;
        EXPECT_TRUE(announced.contains(path("Library/Application Support/Chatter/GPUCache"))) << replaceWithFile;
        EXPECT_EQ(fixtures::sizeEvents(events).size(), announced.size());
    }
}

TEST_F(JunkHome, CancellingDuringTheSecondPhaseSendsNoSize) {
    // Sizes can only come once the gate opens, and it opens after the cancel.
    std::atomic<bool> gate{false};
    fixtures::FakeSizing sizing(fixtures::afterGate(gate));
    const auto scanner = CacheScanner::make(clock);
    // Locals are destroyed in reverse order, so the stream goes before the scanner, the FakeSizing
    // and the gate that its work uses. Keep this order of declarations.
    auto stream = scanner->scanGeneralStream(ScanAccess::full);
    std::vector<CacheScanEvent> events;
    bool cancelled = false;
    while (auto event = stream.next()) {
        events.push_back(*event);
        const auto* found = std::get_if<CacheScanEvents::Found>(&*event);
        // Application folders are read in the phase after the caches folder, so the first such
        // path shows that the second phase has begun and findings of the first have already been
        // received.
        if (found && found->item.path().string().find("/Application Support/") != std::string::npos) {
            stream.cancel();
            cancelled = true;
            break;
        }
    }
    ASSERT_TRUE(cancelled);
    // Opened only now, so that measuring already waiting at the gate can finish. Sizes become
    // possible from here on, and the drain below shows that none is passed on after the cancel.
    gate = true;
    while (auto event = stream.next()) events.push_back(*event);
    EXPECT_TRUE(stream.isFinished());
    EXPECT_TRUE(fixtures::sizeEvents(events).empty());
    // Findings received before the cancel stay valid; cancelling only stops what would have
    // followed.
    EXPECT_TRUE(fixtures::announcedPaths(events).contains(path("Library/Caches/com.example.editor")));
}

// The caches folder's entries are weighed on several threads and the app
// folders and containers read beside them: the findings still come phase by
// phase, the caches folder's in its listing order, the same on every scan.
TEST_F(JunkHome, FindingsComeInPhaseOrderTheSameOnEveryScan) {
    // Forty folders in each place give the threads enough work to finish out of order. With only a
    // few, a scan that sent results as they became ready might still look sorted.
    for (int i = 0; i < 40; ++i) home.writeFile(fmt::format("Library/Caches/com.example.many{:02}/blob", i), "b");
    for (int i = 0; i < 40; ++i) {
        const auto app = fmt::format("Library/Application Support/Chatter {:02}", i);
        home.writeFile(app + "/Local State", "{}");
        home.writeFile(app + "/GPUCache/data_0", "g");
    }
    fixtures::FakeSizing sizing;
    const auto pathsOf = [](const std::vector<CacheScanEvent>& events) {
        std::vector<std::string> paths;
        for (const auto& item : fixtures::foundItems(events)) paths.push_back(item.standardizedPaths().front());
        return paths;
    };
    const auto first = pathsOf(fixtures::scan(ScanAccess::full, clock));

    // The caches folder's findings come first, in the folder's listing order.
    const auto caches = home.path("Library/Caches");
    std::vector<std::string> cachesFound;
    for (const auto& found : first)
        if (fs::path(found).parent_path() == caches) cachesFound.push_back(found);
    // Forty made here plus the editor and player folders from the fixture.
    ASSERT_GE(cachesFound.size(), 42u);
    // The first cachesFound.size() findings must be exactly the ones filtered out above. A finding
    // from another phase slipped in between them would shift the prefix and break the equality.
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(cachesFound.size())),
              cachesFound);
    // The entries of `folder` among `paths`, in the folder's listing order.
    const auto inListingOrder = [](const fs::path& folder, const std::vector<std::string>& paths) {
        std::vector<std::string> listed;
        // Walks the folder's own listing and keeps the entries that were found, so the expected
        // order comes from the disk and not from sorted names. A folder that cannot be read gives
        // an empty list, which then fails the comparison.
        for (const auto& entry : CacheDiscoveryPaths::visibleEntries(folder).value_or(std::vector<fs::path>{}))
            if (std::find(paths.begin(), paths.end(), entry.string()) != paths.end()) listed.push_back(entry.string());
        return listed;
    };
    EXPECT_EQ(cachesFound, inListingOrder(caches, cachesFound));
    // So do the app folders' findings, in the app folders' listing order.
    const auto appFolders = home.path("Library/Application Support");
    std::vector<std::string> appsFound;
    // A finding such as Application Support/Chatter 07/GPUCache is two levels below the app
    // folders, so its grandparent is tested and its parent, the app's folder, is kept for
    // comparison with the listing.
    for (const auto& found : first)
        if (fs::path(found).parent_path().parent_path() == appFolders)
            appsFound.push_back(fs::path(found).parent_path());
    ASSERT_EQ(appsFound.size(), 41u);  // the fixture's own app folder too
    EXPECT_EQ(appsFound, inListingOrder(appFolders, appsFound));
    const auto indexOf = [&](std::string_view relative) {
        // A missing path gives first.size(). The three comparisons below form a chain that ends in
        // "less than first.size()", so they prove that all three paths were found as well as their
        // order.
        return std::find(first.begin(), first.end(), path(relative)) - first.begin();
    };
    EXPECT_LT(indexOf("Library/Application Support/Chatter/GPUCache"),
              indexOf("Library/Containers/com.example.notes/Data/Library/Caches/thumbnails"));
    EXPECT_LT(indexOf("Library/Containers/com.example.notes/Data/Library/Caches/thumbnails"),
              indexOf("Library/Logs/tool.log"));
    EXPECT_LT(indexOf("Library/Logs/tool.log"), static_cast<std::ptrdiff_t>(first.size()));
    for (int again = 0; again < 3; ++again) EXPECT_EQ(pathsOf(fixtures::scan(ScanAccess::full, clock)), first);
}

// However the runs fall (measuring starts with the first finding, so they
// follow the timing of the walk), every location is measured in exactly one
// run, the runs cut the announcement order into consecutive stretches of at
// most 64, at most four measure at once, and no size precedes a finding.
TEST(CacheSizeJobs, EveryLocationIsMeasuredOnceInConsecutiveRunsAtMostFourAtOnce) {
    // 1 is the smallest scan; 65 is one more than a run may hold, so it takes at least two runs;
    // 757 is 11 times 64 plus 53, so it takes at least twelve, enough to reach the limit of four
    // at once.
    for (const int count : {1, 65, 757}) {
        fixtures::TempHome home;
        home.makeMacStyleHome();
        for (int i = 0; i < count; ++i) home.makeFolder(fmt::format("Library/Caches/com.example.app{:03}", i));
        // Each run lingers a moment so that runs overlap.
        fixtures::FakeSizing sizing(fixtures::fourKilobytesEach, 20ms);
        const auto events = fixtures::scan(ScanAccess::full);

        std::vector<std::string> announced;
        for (const auto& item : fixtures::foundItems(events)) announced.push_back(item.standardizedPaths().front());
        ASSERT_EQ(announced.size(), static_cast<std::size_t>(count));
        // Measuring overlaps the walk, so early runs may be done while folders are still being
        // announced. Their sizes must be held back until the last finding is out.
        EXPECT_EQ(indexOfFirstSize(events), announced.size()) << count;
        EXPECT_EQ(fixtures::sizeEvents(events).size(), announced.size()) << count;
        // The runs in the order of their first folder's announcement, put
        // together, give the announcement order again.
        const auto announcedAt = [&](const std::string& path) {
            return std::find(announced.begin(), announced.end(), path) - announced.begin();
        };
        auto runs = sizing.runs();
        for (const auto& run : runs) {
            ASSERT_FALSE(run.paths.empty());
            EXPECT_LE(run.paths.size(), FolderSizing::maxChunkSize) << count;
        }
        // Runs may start in any order on their threads, so they are first put back in announcement
        // order by their first folder.
        std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
            return announcedAt(a.paths.front()) < announcedAt(b.paths.front());
        });
        std::vector<std::string> measured;
        for (const auto& run : runs) measured.insert(measured.end(), run.paths.begin(), run.paths.end());
        // This one equality covers several rules. A folder measured twice or left out changes the
        // length, and a run that skipped a folder shows too: runs {a, c} and {b} join to a, c, b
        // and not a, b, c.
        EXPECT_EQ(measured, announced) << count;
        EXPECT_LE(sizing.mostAtOnce(), 4) << count;
    }
}

TEST(CacheSizeJobs, ALocationThatCannotBeMeasuredGetsSizeZero) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    // Something in it: a folder holding nothing is no finding, whatever it weighs.
    home.writeFile("Library/Caches/com.example.measured/blob", "b");
    home.makeFolder("Library/Caches/com.example.silent");
    fixtures::FakeSizing sizing([](const std::vector<std::string>& paths, bool) {
        FolderSizing::Sizes sizes;
        // Leaving the path out of the map is how a measurement says that it got no size.
        for (const auto& path : paths)
            if (path.find("silent") == std::string::npos) sizes.emplace(path, 8192);
        return sizes;
    });
    std::map<std::string, int64_t> sizes;
    for (const auto& size : fixtures::sizeEvents(fixtures::scan(ScanAccess::full))) sizes[size.path] = size.sizeBytes;
    // The unmeasured folder still gets its size event, with 0, so a reader waiting for one size
    // per finding is not left waiting.
    EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{home.path("Library/Caches/com.example.measured").string(), 8192},
                                                     {home.path("Library/Caches/com.example.silent").string(), 0}}));
}

TEST(CacheScanner, AnEmptyHomeGivesAnEmptyStreamThatEnds) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    fixtures::FakeSizing sizing;
    EXPECT_TRUE(fixtures::scan(ScanAccess::full).empty());
    // With nothing announced, no measurement may be started either.
    EXPECT_TRUE(sizing.runs().empty());
}

TEST(CacheSizeJobs, CancellingWhileMeasuringStartsNoFurtherRun) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    for (int i = 0; i < 20; ++i) home.makeFolder(fmt::format("Library/Caches/com.example.app{:02}", i));
    std::atomic<bool> gate{false};
    fixtures::FakeSizing sizing(fixtures::afterGate(gate));
    const auto scanner = CacheScanner::make();
    auto stream = scanner->scanGeneralStream(ScanAccess::full);
    std::vector<CacheScanEvent> events;
    // The closed gate keeps sizes from arriving, so the first twenty events are the twenty
    // findings.
    while (events.size() < 20)
        if (auto event = stream.next()) events.push_back(*event);
    // The runs that start wait at the gate: four of them, or fewer when they
    // took every folder between them.
    const auto foldersInRuns = [&] {
        std::size_t folders = 0;
        for (const auto& run : sizing.runs()) folders += run.paths.size();
        return folders;
    };
    // The runs start on other threads, so the test polls for them. The deadline turns a scan that
    // never starts enough runs into a failed assertion instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sizing.runs().size() < 4 && foldersInRuns() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const auto started = sizing.runs().size();
    // How the folders are shared out depends on timing: runs of 1, 5 and 14, for example, take all
    // twenty with only three runs. Both outcomes are steady states in which no further run could
    // start before the gate opens.
    ASSERT_TRUE(started == 4 || foldersInRuns() == 20);
    // The cancel must come before the gate opens. The other way round, a finished run could make
    // room for a new one and the count below would depend on timing.
    stream.cancel();
    gate = true;
    while (auto event = stream.next()) events.push_back(*event);
    // Replacing the stream drops the old one and waits for its threads. Only after that is the
    // number of runs final; counted earlier, a late run could be missed.
    stream = EventStream<CacheScanEvent>::empty();  // joins the scan
    EXPECT_EQ(sizing.runs().size(), started);
    EXPECT_TRUE(fixtures::sizeEvents(events).empty());
}

// What a cleanup that moved a folder's contents leaves behind weighs the
// folder's own blocks and nothing more: it is no finding.
TEST(CacheSizeJobs, AFolderHoldingNothingButItselfMeasuresZero) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    home.makeFolder("Library/Caches/com.example.emptied");
    home.makeFolder("Library/Caches/com.example.nested/inner");
    home.writeFile("Library/Caches/com.example.full/blob", "b");
    fixtures::FakeSizing sizing([](const std::vector<std::string>& paths, bool) {
        FolderSizing::Sizes sizes;
        // Each folder weighs the same here, so the 0 expected for the emptied one cannot come from
        // the measurement. It comes from the scan seeing that the folder has no entries.
        for (const auto& path : paths) sizes.emplace(path, 4096);
        return sizes;
    });
    std::map<std::string, int64_t> sizes;
    for (const auto& size : fixtures::sizeEvents(fixtures::scan(ScanAccess::full))) sizes[size.path] = size.sizeBytes;
    // The nested folder holds only another empty folder, yet keeps its 4096: an entry of any kind
    // directly inside is enough.
    EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{home.path("Library/Caches/com.example.emptied").string(), 0},
                                                     {home.path("Library/Caches/com.example.full").string(), 4096},
                                                     {home.path("Library/Caches/com.example.nested").string(), 4096}}));
}

// Each size carries its location's own modification date, however the size
// was come by: walked, given by another measurement, or not measured at all.
TEST(CacheSizeJobs, EachSizeCarriesItsLocationsOwnDate) {
    // Whole seconds, so the date can be compared for equality after being stored in and read back
    // from the file system.
    const Date folderDate = Date{} + 1'700'000'000s;
    // nullopt installs no FakeSizing, so the folder is really walked; the second gives a size
    // without a walk; the third gives none.
    const std::vector<std::optional<FolderSizing::Measurement>> measurements{std::nullopt, fixtures::fourKilobytesEach,
                                                                             fixtures::measuresNothing};
    for (std::size_t index = 0; index < measurements.size(); ++index) {
        fixtures::TempHome home;
        home.makeMacStyleHome();
        home.writeFile("Library/Caches/com.example.dated/blob", "b");
        // Set after the file is written, because creating an entry changes the folder's own
        // modification time.
        home.setModificationTime("Library/Caches/com.example.dated", folderDate);
        // Declared inside the loop, so each round's replacement is gone before the next begins and
        // cannot reach a round that should measure for real.
        std::optional<fixtures::FakeSizing> sizing;
        if (measurements[index]) sizing.emplace(*measurements[index]);
        const auto sizes = fixtures::sizeEvents(fixtures::scan(ScanAccess::full));
        ASSERT_EQ(sizes.size(), 1u) << index;
        EXPECT_EQ(sizes.front().path, home.path("Library/Caches/com.example.dated").string()) << index;
        EXPECT_EQ(sizes.front().lastModified, folderDate) << index;
    }
}
