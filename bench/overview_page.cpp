// The overview page during a scan: 10,000 cache items with two folders
// each, 2,000 developer tools, 5,000 project artefacts and 1,000 large files
// arrive in publications of 250 rows, with the page's view model and its
// list models attached and the disk figures fixed. Timed on the main
// thread's CPU clock: the page's reaction to each publication (its one
// deferred rebuild, the store's breakdown included), how many breakdowns it
// read for it, and one highlight of a storage segment. In the same run, the
// bare breakdown of the same live rows is built for each publication as the
// honest floor. The longest reaction is named with what it met: whether it
// claimed every item again, and the page faults and forced switches of the
// thread meanwhile; with OVERVIEW_BENCH_TRACE set, every publication is.
//
//   bench_overview_page [work-folder]
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Views/Overview/OverviewViewModel.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

// The four list lengths below are whole multiples of this, so no batch comes up short: 40
// publications of cache items, 8 of tools, 20 of artefacts and 4 of large files, 72 in all.
constexpr int overviewBenchBatch = 250;
constexpr int overviewBenchCacheItems = 10'000;
constexpr int overviewBenchTools = 2'000;
constexpr int overviewBenchArtifacts = 5'000;
constexpr int overviewBenchLargeFiles = 1'000;
// These two figures feed both the page's disk store and the bare breakdown; the comparison after
// each publication needs them to be the same on both sides.
constexpr int64_t overviewBenchTotal = int64_t{1} << 40;
constexpr int64_t overviewBenchFree = int64_t{300} << 30;

// One draw picks the level: safe fills two of the four slots, so about half the rows are safe, a
// quarter medium and a quarter unknown.
SafetyInfo overviewBenchSafety(std::mt19937_64& random) {
    static const SafetyLevel levels[] = {SafetyLevel::safe, SafetyLevel::medium, SafetyLevel::safe,
                                         SafetyLevel::unknown};
    return SafetyInfo{levels[random() % 4], "Bench row", "", "", {}};
}

// Decides which rows enter the bare breakdown. It has to agree with the rows the store counts as
// live, or the comparison with the page's breakdown prints a difference for the publication. Large
// files carry no level here and are added without this test.
bool overviewBenchCounts(const SafetyInfo& safety) {
    return safety.level != SafetyLevel::unknown;
}

// Indexed by turn % 4, so the order must follow the cases of the publishing switch: 0 is cache
// items, 3 is large files.
constexpr const char* overviewBenchKinds[] = {"cache items", "developer tools", "project artefacts", "large files"};

struct OverviewBenchFigure {
    double median = 0;
    double longest = 0;
};

// Needs at least one time, since the longest is read straight through the iterator that
// max_element returns.
OverviewBenchFigure overviewBenchFigure(const std::vector<double>& times) {
    return {median(times), *std::max_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto machine = makeMachine(argc, argv, "vantorel-overview-page");
    printLoad("at the start");
    // The fixed seed makes the generator yield the same sequence in each run, which keeps runs
    // comparable. Adding or removing a draw shifts the sizes and levels of the rows built after
    // it.
    std::mt19937_64 random(58);
    const auto& home = machine.home;

    std::vector<CacheItem> cacheItems;
    for (int k = 0; k < overviewBenchCacheItems; ++k) {
        const auto key = "com.example.app" + std::to_string(k);
        // Both folders of an item share its one safety level, so an item adds either two live rows
        // to the bare breakdown or none.
        cacheItems.emplace_back(
            key,
            std::vector<CacheLocation>{
                CacheLocation{home / "Library/Caches" / key, static_cast<int64_t>(random() % 900'000'000), Date{}, key},
                CacheLocation{home / "Library/Application Support" / key / "Cache",
                              static_cast<int64_t>(random() % 90'000'000), Date{}, "Cache"}},
            "App " + std::to_string(k), false, overviewBenchSafety(random));
    }
    std::vector<DevTool> tools;
    for (int k = 0; k < overviewBenchTools; ++k) {
        const auto name = "tool" + std::to_string(k);
        // Each tool gets exactly one path, and the bare breakdown below reads only the first path
        // of a tool. Giving tools more paths here means changing that loop too.
        tools.push_back(DevTool::make(name, name, {home / ".cache" / name},
                                      static_cast<int64_t>(random() % 900'000'000), {}, Date{}, false, true,
                                      overviewBenchSafety(random), ReinstallSafetyStatus::notApplicable));
    }
    std::vector<ProjectGroup> groups;
    for (int k = 0; k < overviewBenchArtifacts; ++k) {
        // Every fourth artefact opens a new group, so artefact k lands in group k / 4 as build k %
        // 4: k = 5 becomes project1/build1. The 5,000 artefacts make 1,250 groups of four, a ratio
        // that the publishing step and the bare breakdown both rely on.
        if (k % 4 == 0) {
            groups.emplace_back();
            groups.back().displayName = "project" + std::to_string(k / 4);
            groups.back().rootPath = home / "Projects" / groups.back().displayName;
        }
        ProjectCacheArtifact artifact;
        artifact.path = groups.back().rootPath / ("build" + std::to_string(k % 4));
        artifact.projectRoot = groups.back().rootPath;
        artifact.sizeBytes = static_cast<int64_t>(random() % 900'000'000);
        artifact.safetyInfo = overviewBenchSafety(random);
        groups.back().artifacts.push_back(std::move(artifact));
    }
    std::vector<LargeFile> largeFiles;
    for (int k = 0; k < overviewBenchLargeFiles; ++k) {
        LargeFile::Fields fields;
        fields.path = home / "Movies" / ("clip" + std::to_string(k) + ".mov");
        // Sizes run from 100,000,000 to 4,099,999,999 bytes, which needs the 64-bit type.
        fields.sizeBytes = 100'000'000 + static_cast<int64_t>(random() % 4'000'000'000ULL);
        largeFiles.push_back(LargeFile::make(fields, home));
    }

    KestroStore store(storeDependencies());
    store.setHasFullDiskAccess(true);
    // A scan in progress: each category shows its growing live rows.
    store.setIsScanningGeneral(true);
    store.setIsScanningDeveloper(true);
    store.setIsScanningLargeFiles(true);
    // The callback returns the same capacity at each call, so the real disk's free space cannot
    // change the page's breakdown during the run.
    DiskSummaryStore disk([] { return std::optional(VolumeCapacity{overviewBenchTotal, overviewBenchFree}); });
    overview::OverviewViewModel page;
    page.setStore(&store);
    page.setDiskStore(&disk);
    // Runs what attaching the two stores has queued, so that this work is not charged to the first
    // publication.
    QCoreApplication::processEvents();

    // The publications, the four kinds in turn.
    std::size_t cacheShown = 0;
    // These counters hold how many rows of each list have been published so far. For artefacts the
    // count is of artefacts, not of groups.
    std::size_t toolsShown = 0;
    std::size_t artifactsShown = 0;
    std::size_t filesShown = 0;
    // This vector and those declared after it, down to the forced switches, gain one entry per
    // publication, so one index means the same publication in all of them. The report on the
    // longest reaction depends on that.
    std::vector<double> reactions;
    std::vector<double> publications;
    std::vector<double> bare;
    std::vector<int> kinds;  // which list each publication grew
    // What else each reaction met: whether it claimed every item again, and
    // the page faults and forced switches its thread took meanwhile.
    std::vector<int> wholeClaims;
    std::vector<long> faults;
    std::vector<long> switches;
    const bool trace = std::getenv("OVERVIEW_BENCH_TRACE") != nullptr;
    // The extremes start at opposite ends so that the first publication sets both.
    int mostReads = 0;
    int fewestReads = 1 << 30;
    std::size_t liveItems = 0;
    // The turn number also advances when a list has run out and its turn is skipped. Large files
    // are complete after turn 15, so turn 19 publishes nothing, while the cache items go on until
    // turn 156.
    for (int turn = 0;; ++turn) {
        // Grows one list by a batch and hands it to the store; returns false, leaving the store
        // alone, once that list is fully shown.
        const auto publish = [&]() -> bool {
            switch (turn % 4) {
            case 0:
                if (cacheShown >= cacheItems.size()) return false;
                cacheShown = std::min(cacheItems.size(), cacheShown + overviewBenchBatch);
                // The store is given the whole prefix shown so far, not just the 250 new rows, so
                // building that copy is part of the publication's time and grows with the list.
                store.setCacheItems({cacheItems.begin(), cacheItems.begin() + static_cast<long>(cacheShown)});
                return true;
            case 1:
                if (toolsShown >= tools.size()) return false;
                toolsShown = std::min(tools.size(), toolsShown + overviewBenchBatch);
                store.setDevTools({tools.begin(), tools.begin() + static_cast<long>(toolsShown)});
                return true;
            case 2:
                if (artifactsShown >= overviewBenchArtifacts) return false;
                artifactsShown = std::min<std::size_t>(overviewBenchArtifacts, artifactsShown + overviewBenchBatch);
                // Groups are published whole, so the count is rounded up: 250 artefacts give (250
                // + 3) / 4 = 63 groups, which hold 252 artefacts, while 500 give exactly 125
                // groups.
                store.setProjectGroups({groups.begin(), groups.begin() + static_cast<long>((artifactsShown + 3) / 4)});
                return true;
            default:
                if (filesShown >= largeFiles.size()) return false;
                filesShown = std::min(largeFiles.size(), filesShown + overviewBenchBatch);
                store.setLargeFiles(
                    std::vector<LargeFile>(largeFiles.begin(), largeFiles.begin() + static_cast<long>(filesShown)));
                return true;
            }
        };
        // Tested before publishing, so the loop ends only when all four lists are complete and not
        // when the first one runs out.
        if (cacheShown >= cacheItems.size() && toolsShown >= tools.size() && artifactsShown >= overviewBenchArtifacts &&
            filesShown >= largeFiles.size())
            break;
        const double publishStart = threadMilliseconds();
        // A skipped turn leaves here before anything is recorded, which keeps the vectors in step.
        if (!publish()) continue;
        publications.push_back(threadMilliseconds() - publishStart);
        kinds.push_back(turn % 4);

        // The page's reaction: the deferred rebuild on the next turn.
        const int readsBefore = page.breakdownReads();
        // The counters of the page and the store only matter as differences, so they are read
        // after the publication and before the event loop turns.
        const int wholeBefore = store.overviewWholeClaims();
        // The thread's usage figures are running totals since it started, hence one reading before
        // and one after. Both are taken outside the timed stretch.
        rusage usageBefore{};
        ::getrusage(RUSAGE_THREAD, &usageBefore);
        const double start = threadMilliseconds();
        // Turns the event loop until the page has read a breakdown. The limit of 100 turns keeps a
        // page that never rebuilds from hanging the run; such a publication counts zero reads and
        // misses the target of one build.
        for (int spin = 0; spin < 100 && page.breakdownReads() == readsBefore; ++spin)
            QCoreApplication::processEvents();
        // One more turn runs what the rebuild itself queued, and lets a second rebuild show up in
        // the read count.
        QCoreApplication::processEvents();
        reactions.push_back(threadMilliseconds() - start);
        rusage usageAfter{};
        ::getrusage(RUSAGE_THREAD, &usageAfter);
        wholeClaims.push_back(store.overviewWholeClaims() - wholeBefore);
        // Minor and major faults are added together, so the figure does not tell whether a page
        // had to come from disk.
        faults.push_back(usageAfter.ru_minflt - usageBefore.ru_minflt + usageAfter.ru_majflt - usageBefore.ru_majflt);
        switches.push_back(usageAfter.ru_nivcsw - usageBefore.ru_nivcsw);
        const int reads = page.breakdownReads() - readsBefore;
        mostReads = std::max(mostReads, reads);
        fewestReads = std::min(fewestReads, reads);

        // The bare breakdown of the same live rows, gathered beforehand.
        std::map<OverviewCategory, OverviewCategorySource> sources;
        // Gathering the rows comes after the reaction was timed and before the bare timing starts,
        // so it is charged to neither.
        std::vector<OverviewSizedItem> caches;
        for (std::size_t k = 0; k < cacheShown; ++k)
            if (overviewBenchCounts(cacheItems[k].safetyInfo))
                for (const auto& location : cacheItems[k].locations())
                    caches.emplace_back(location.path.string(), location.sizeBytes);
        std::vector<OverviewSizedItem> developer;
        for (std::size_t k = 0; k < toolsShown; ++k)
            if (overviewBenchCounts(tools[k].safetyInfo))
                developer.emplace_back(tools[k].paths.front().string(), tools[k].sizeBytes);
        // The same rounding as in the publishing step, so that the artefacts of a partly counted
        // group are included on both sides.
        for (std::size_t g = 0; g < (artifactsShown + 3) / 4; ++g)
            for (const auto& artifact : groups[g].artifacts)
                if (overviewBenchCounts(artifact.safetyInfo))
                    developer.emplace_back(artifact.path.string(), artifact.sizeBytes);
        std::vector<OverviewSizedItem> files;
        for (std::size_t k = 0; k < filesShown; ++k)
            files.emplace_back(largeFiles[k].path.string(), largeFiles[k].sizeBytes);
        // Counted before the lists are moved into the sources. The value left after the loop is
        // the total that the summary prints.
        liveItems = caches.size() + developer.size() + files.size();
        sources[OverviewCategory::appCaches] = OverviewCategorySource::live(std::move(caches));
        sources[OverviewCategory::devTools] = OverviewCategorySource::live(std::move(developer));
        sources[OverviewCategory::largeFiles] = OverviewCategorySource::live(std::move(files));
        // Only the constructor is timed, which makes this the floor that the page's reaction is
        // measured against.
        const double bareStart = threadMilliseconds();
        const OverviewBreakdown breakdown(overviewBenchTotal, overviewBenchFree, sources);
        bare.push_back(threadMilliseconds() - bareStart);
        // Checks that the page shows the result of the rows just published and not of an earlier
        // state. A difference is printed and the run goes on.
        if (!(breakdown == page.breakdown()))
            std::printf("publication %zu: the page's breakdown differs from the bare one\n", reactions.size());
        if (trace)
            std::printf(
                "publication %zu (%s): reaction %.3f ms (%s, %ld page faults, %ld forced switches), bare %.3f "
                "ms, %zu live items\n",
                reactions.size(), overviewBenchKinds[kinds.back()], reactions.back(),
                wholeClaims.back() > 0 ? "every item claimed" : "added items claimed", faults.back(), switches.back(),
                bare.back(), liveItems);
    }

    // A highlight: the emphasis only, no breakdown.
    std::vector<double> highlights;
    const int readsBeforeHighlights = page.breakdownReads();
    const auto ids = StorageSegmentSelection::segmentIDs();
    for (int k = 0; k < 40; ++k) {
        const double start = threadMilliseconds();
        // The identifiers are taken in a cycle, so the list of them must not be empty. The event
        // loop turn that follows is timed as well, so updates the highlight queues are included.
        page.selection()->setHighlightedID(ids[k % ids.size()]);
        QCoreApplication::processEvents();
        highlights.push_back(threadMilliseconds() - start);
    }
    // Must come out as zero for the highlight target, since any breakdown read during the 40
    // highlights is counted here.
    const int highlightReads = page.breakdownReads() - readsBeforeHighlights;

    const auto reaction = overviewBenchFigure(reactions);
    const auto publication = overviewBenchFigure(publications);
    const auto floor = overviewBenchFigure(bare);
    const auto highlight = overviewBenchFigure(highlights);
    std::printf("%zu publications of %d rows, %zu live items at the end\n", reactions.size(), overviewBenchBatch,
                liveItems);
    std::printf("%-36s median %8.3f ms   longest %8.3f ms\n", "page reaction per publication", reaction.median,
                reaction.longest);
    std::printf("%-36s median %8.3f ms   longest %8.3f ms\n", "bare breakdown of the same rows", floor.median,
                floor.longest);
    std::printf("%-36s median %8.3f ms   longest %8.3f ms\n", "the store's publication itself", publication.median,
                publication.longest);
    std::printf("%-36s median %8.3f ms   longest %8.3f ms\n", "one highlight", highlight.median, highlight.longest);
    std::printf("breakdown reads per publication: %d to %d; during %zu highlights: %d\n", fewestReads, mostReads,
                highlights.size(), highlightReads);
    // The position of the longest reaction also picks its kind, claims, faults, switches and bare
    // time from the other vectors. It counts from zero and is printed one higher.
    const auto longest = size_t(std::max_element(reactions.begin(), reactions.end()) - reactions.begin());
    std::printf(
        "longest reaction: publication %zu of %zu (%s), %.3f ms, %s, %ld page faults, %ld forced switches; its bare "
        "breakdown %.3f ms\n",
        longest + 1, reactions.size(), overviewBenchKinds[kinds[longest]], reactions[longest],
        wholeClaims[longest] > 0 ? "every item claimed" : "added items claimed", faults[longest], switches[longest],
        bare[longest]);
    std::printf("reactions that claimed every item: %ld of %zu\n",
                std::count_if(wholeClaims.begin(), wholeClaims.end(), [](int claims) { return claims > 0; }),
                reactions.size());
    // Compares the medians, not the longest times: a reaction of 3 ms over a bare build of 2 ms
    // gives 1.50, which still meets the target.
    const double ratio = reaction.median / floor.median;
    std::printf(
        "targets: longest at most 16 ms %s; median %.2f x bare, at most 1.5 %s; one build per publication "
        "%s; a highlight at most 0.5 ms without a build %s\n",
        reaction.longest <= 16 ? "met" : "missed", ratio, ratio <= 1.5 ? "met" : "missed",
        mostReads == 1 && fewestReads == 1 ? "met" : "missed",
        highlight.longest <= 0.5 && highlightReads == 0 ? "met" : "missed");
    const double load = printLoad("at the end");
    std::filesystem::remove_all(machine.work);
    // A single line of name and value pairs. Here builds_per_publication is the highest count seen
    // and highlight_ms is the longest highlight, not the median.
    std::printf(
        "overview_page reaction_median_ms=%.3f reaction_max_ms=%.3f bare_median_ms=%.3f ratio_bare=%.2f "
        "builds_per_publication=%d highlight_ms=%.3f highlight_builds=%d load=%.2f\n",
        reaction.median, reaction.longest, floor.median, ratio, mostReads, highlight.longest, highlightReads, load);
    // The exit status is zero whether or not the targets were met, so the outcome has to be read
    // from the printed lines.
    return 0;
}
