/*
 * Checks how deletion candidates in protected places are turned into findings, and how the store
 * scans for them. The first tests call the findings' factory directly with a made-up home folder
 * and a recording categorizer, so no file has to exist. One more test has a store group candidates
 * into result categories. The last two run a whole scan on a manually driven clock: one ends
 * because all work has settled, the other because the patience ran out.
 */
#include <gtest/gtest.h>

#include "Platform/PlatformRoots.h"
#include "ScanFlowFixture.h"
#include "Services/Store/LockedPlacesFindings.h"

namespace vantorel::testing {
namespace {

using Kind = OnboardingResultsCategory::Kind;

DeletionCandidate candidate(const std::filesystem::path& path, int64_t bytes) {
    DeletionCandidate made;
    made.title = path.filename().string();
    made.path = path;
    made.sizeBytes = bytes;
    return made;
}

class LockedPlacesFindingsTest : public StoreTest {
protected:
    std::filesystem::path homePath = "/Users/ann";
    std::vector<std::vector<DeletionCandidate>> categorized;
    // The returned function captures this fixture, so it must not outlive the test. It puts the
    // whole sum under one kind, which lets a test read the bytes that passed the filter straight
    // from the categories.
    LockedPlacesFindings::Categorize recordingCategorizer() {
        return [this](const std::vector<DeletionCandidate>& locked) {
            categorized.push_back(locked);
            int64_t bytes = 0;
            for (const auto& each : locked) bytes += each.sizeBytes;
            return bytes > 0 ? std::vector<OnboardingResultsCategory>{{Kind::appCaches, bytes}}
                             : std::vector<OnboardingResultsCategory>{};
        };
    }
};

// The container (300) and Safari (200) paths count, giving 500; the 5000 bytes in Library/Caches
// do not. The third path matches only if its dot segments are resolved and case is ignored, as it
// reduces to library/Safari/LocalStorage.
TEST_F(LockedPlacesFindingsTest, OnlyCandidatesInProtectedPlacesCountInTheirOrder) {
    const auto findings =
        LockedPlacesFindings::from({candidate(homePath / "Library/Containers/com.app/Data/Library/Caches", 300),
                                    candidate(homePath / "Library/Caches/com.outside", 5000),
                                    candidate(homePath / "library/safari/../Safari/LocalStorage", 200)},
                                   recordingCategorizer(), homePath);
    EXPECT_EQ(findings.bytes, 500);
    ASSERT_EQ(categorized.size(), 1u);
    ASSERT_EQ(categorized[0].size(), 2u) << "the safe candidate outside the places adds nothing";
    EXPECT_EQ(categorized[0][0].sizeBytes, 300) << "order kept";
    EXPECT_EQ(findings.categories, (std::vector<OnboardingResultsCategory>{{Kind::appCaches, 500}}));
    EXPECT_FALSE(findings.isPartial);
}

TEST_F(LockedPlacesFindingsTest, LeadsWithTheFigureFromFiveHundredMebibytes) {
    // The limit is inclusive: 500 × 1024 × 1024 is 524,288,000, and one byte less no longer leads.
    const std::pair<int64_t, bool> cases[] = {{524'288'000, true}, {524'287'999, false}, {0, false}};
    for (const auto& [bytes, leads] : cases) {
        const auto findings = LockedPlacesFindings::from({candidate(homePath / "Documents/cache", bytes)},
                                                         recordingCategorizer(), homePath);
        EXPECT_EQ(findings.isWorthLeadingWith(), leads) << bytes;
    }
}

// The last candidate has no cache item and still lands among the development artefacts. The two
// sums of 30 tie, so app caches come before system junk.
TEST_F(LockedPlacesFindingsTest, ResultsCategoriesGroupByTheCacheItemOfEachPath) {
    auto store = makeStore();
    const auto chrome = home.path("Library/Caches/com.google.Chrome");
    const auto logs = home.path("Library/Caches/com.apple.ATS");
    const auto plain = home.path("Library/Caches/com.example.app");
    store->setCacheItems({pathItem(chrome), pathItem(logs), pathItem(plain)});
    const auto categories = store->resultsCategories({candidate(chrome, 10), candidate(logs, 30), candidate(plain, 30),
                                                      candidate(home.path("Code/app/node_modules"), 5)});
    EXPECT_EQ(categories,
              (std::vector<OnboardingResultsCategory>{
                  {Kind::appCaches, 30}, {Kind::systemJunk, 30}, {Kind::browserCaches, 10}, {Kind::devArtifacts, 5}}))
        << "largest first, ties in kind order";
    EXPECT_TRUE(store->resultsCategories({}).empty());
}

class ScanLockedPlacesTest : public ScanFlowTest {};

TEST_F(ScanLockedPlacesTest, SettledWorkGivesCompleteFindingsWithoutWaiting) {
    auto store = makeScanStore();
    // All three sources are closed before the scan starts, so none of them can hold it open.
    general.add()->close();
    developer.add()->close();
    projects.add()->close();
    auto scan = store->scanLockedPlaces();
    // Enrichment ends on its own threads; once it has, one poll of the
    // flow's (manual) clock finds the work settled.
    ASSERT_TRUE(pump([&] {
        return !store->isScanningAll() && !store->isScanningProjects() && !store->isEnrichingDeveloper() &&
               !store->isEnrichingGeneral();
    }));
    // Taken before the clock is moved, so the difference below measures only the time spent
    // polling.
    const double settledAt = timers->now();
    std::optional<LockedPlacesFindings> findings;
    ASSERT_TRUE(pump([&] {
        timers->advance(KestroStore::lockedPlacesPollSeconds);
        // The scan is moved from when its result is taken, so the check on findings keeps a later
        // round from touching it again.
        if (!findings && scan.isReady()) findings = QCoro::waitFor(std::move(scan));
        return findings.has_value();
    }));
    EXPECT_LT(timers->now() - settledAt, KestroStore::lockedPlacesSettleSeconds)
        << "settled before the patience ran out";
    EXPECT_FALSE(findings->isPartial);
}

TEST_F(ScanLockedPlacesTest, DiscoveryStillRunningReturnsPartialAfterThePatience) {
    auto store = makeScanStore();
    general.add()->close();
    developer.add()->close();
    auto discovery = projects.add();
    auto scan = store->scanLockedPlaces();
    ASSERT_TRUE(pump([&] { return !store->isScanningAll(); }));
    ASSERT_TRUE(store->isScanningProjects());

    // The two steps add up to 30.25 seconds, so the scan has to give up after 29.5 and no later
    // than that.
    timers->advance(29.5);
    settle();
    EXPECT_FALSE(scan.isReady()) << "still within the patience";
    timers->advance(0.75);
    settle();
    ASSERT_TRUE(scan.isReady());
    const auto findings = QCoro::waitFor(std::move(scan));
    EXPECT_TRUE(findings.isPartial);
    // Closed only now: an earlier end could have let the scan settle and return complete findings.
    discovery->close();
}

}  // namespace
}  // namespace vantorel::testing
