/*
 * Checks the figures shown after a first scan: the findings with their icons, the totals by
 * category, and how the store keeps them between reads. The early tests pass candidates in and
 * compare the computed result. The later ones read without candidates, where the store answers
 * from kept reads that any change to its lists must outdate. With large lists those reads are
 * computed on a worker, so the tests also cover changes made while it runs and a store destroyed
 * before it ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "StoreFixture.h"
#include "Utilities/Formatting.h"

namespace vantorel {
namespace {

using Kind = OnboardingResultsCategory::Kind;

// The first scan's findings and results as the store computes them from its
// safe-cleanup candidates.
class OnboardingResultsTest : public testing::StoreTest {
protected:
    static DeletionCandidate candidate(const std::filesystem::path& path, int64_t bytes) {
        DeletionCandidate made;
        made.title = path.filename().string();
        made.path = path;
        made.sizeBytes = bytes;
        return made;
    }
    // A cache item of one folder whose name is `folder`, with the given key.
    CacheItem namedItem(const std::optional<std::string>& key, const std::string& folder) const {
        // Key and folder name are given separately, so a case can set one against the other.
        return CacheItem(key, CacheLocation{home.path("Library/Caches/" + folder), 10, Date{}, folder}, "App", false,
                         safety());
    }
    // Made while the fixture is constructed, before SetUp runs, and destroyed before the members
    // of the base class.
    std::unique_ptr<KestroStore> store = makeStore();
};

TEST_F(OnboardingResultsTest, NothingOrOnlyZeroSizesGiveAnEmptySnapshot) {
    // The type is spelled out to pick the overload that computes from a given list; the call
    // without arguments reads the store's own candidates.
    EXPECT_EQ(store->onboardingResultsSnapshot(KestroStore::Candidates{}), OnboardingResultsSnapshot{});
    EXPECT_TRUE(store->onboardingFindings({}).empty());
    // A kind that adds up to zero is left out instead of being listed with no bytes.
    const auto zero = store->onboardingResultsSnapshot({candidate(home.path("a"), 0), candidate(home.path("b"), 0)});
    EXPECT_EQ(zero.totalBytes, 0);
    EXPECT_TRUE(zero.categories.empty());
}

// The two paths without a cache item count as development artefacts, 20 + 15 = 35. The two cache
// items tie at 20, so kind order puts app caches before browser caches.
TEST_F(OnboardingResultsTest, TheCategoriesAddUpToTheTotalLargestFirstTiesInKindOrder) {
    const auto plain = home.path("Library/Caches/com.example.app");
    const auto safari = home.path("Library/Caches/com.apple.Safari");
    store->setCacheItems({pathItem(plain), pathItem(safari)});
    const auto snapshot = store->onboardingResultsSnapshot({candidate(plain, 20), candidate(safari, 20),
                                                            candidate(home.path("Code/app/node_modules"), 20),
                                                            candidate(home.path(".cargo/registry"), 15)});
    EXPECT_EQ(snapshot.totalBytes, 75);
    EXPECT_EQ(snapshot.categories, (std::vector<OnboardingResultsCategory>{
                                       {Kind::devArtifacts, 35}, {Kind::appCaches, 20}, {Kind::browserCaches, 20}}));
    int64_t sum = 0;
    for (const auto& category : snapshot.categories) sum += category.bytes;
    EXPECT_EQ(sum, snapshot.totalBytes);
}

// A browser's folder name wins over the key and is matched without regard to case: the first case
// has a log key and is still a browser cache. The system folder name is matched by exact case, so
// the upper-case spelling falls back to app caches. A key alone can also decide, as with zen.
TEST_F(OnboardingResultsTest, EachCacheItemIsJudgedByItsKeyAndItsFolderName) {
    struct Case {
        std::optional<std::string> key;
        std::string folder;
        Kind expected;
    } const cases[] = {
        {"applogs", "COM.APPLE.SAFARI.x", Kind::browserCaches},
        {"applogs", "logs", Kind::systemJunk},
        {std::nullopt, "com.apple.ATS", Kind::systemJunk},
        {std::nullopt, "COM.APPLE.ATS", Kind::appCaches},
        {"zen", "anything", Kind::browserCaches},
        {std::nullopt, "com.example.app", Kind::appCaches},
    };
    for (const auto& [key, folder, expected] : cases) {
        const auto item = namedItem(key, folder);
        store->setCacheItems({item});
        const auto snapshot = store->onboardingResultsSnapshot({candidate(item.locations()[0].path, 10)});
        ASSERT_EQ(snapshot.categories.size(), 1u) << folder;
        EXPECT_EQ(snapshot.categories[0].kind, expected) << key.value_or("no key") << " " << folder;
    }
}

// Both items list the same folder but are of different kinds, so swapping their order in the list
// shows which one the path is given to.
TEST_F(OnboardingResultsTest, APathClaimedTwiceBelongsToTheFirstItem) {
    const auto shared = home.path("Library/Caches/com.google.Chrome");
    auto browser = pathItem(shared);
    const auto other = CacheItem(std::optional<std::string>("applogs"), CacheLocation{shared, 10, Date{}, "logs"},
                                 "Logs", false, safety());
    store->setCacheItems({browser, other});
    EXPECT_EQ(store->resultsCategories({candidate(shared, 5)}),
              (std::vector<OnboardingResultsCategory>{{Kind::browserCaches, 5}}));
    store->setCacheItems({other, browser});
    EXPECT_EQ(store->resultsCategories({candidate(shared, 5)}),
              (std::vector<OnboardingResultsCategory>{{Kind::systemJunk, 5}}));
}

TEST_F(OnboardingResultsTest, FindingsTakeTheIconOfWhatListsTheirPath) {
    const auto both = home.path("Library/Caches/org.swift.swiftpm");
    const auto toolOnly = home.path(".cargo/registry");
    const auto projectRoot = home.path("Code/web");
    const auto item = pathItem(both);
    // Lists a folder of its own and the one the cache item has, so both the tool's icon and the
    // item's precedence can be checked.
    const auto tool = devTool("cargo", {toolOnly, both});
    const auto group = project(projectRoot, {"node_modules"});
    store->setCacheItems({item});
    store->setDevTools({tool});
    store->setProjectGroups({group});
    // Findings come back in the order of the candidates: one per kind of owner, then a path that
    // nothing lists, which gets the plain folder icon.
    const auto findings =
        store->onboardingFindings({candidate(both, 2048), candidate(toolOnly, 0),
                                   candidate(projectRoot / "node_modules", 1), candidate(home.path("unknown"), 5)});
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].icon, OnboardingFindingIcon{item}) << "a cache item over a tool";
    EXPECT_EQ(findings[0].id, standardizedPath(both));
    EXPECT_EQ(findings[0].title, "org.swift.swiftpm");
    EXPECT_EQ(findings[0].formattedSize, formatBytes(2048));
    EXPECT_EQ(findings[1].icon, OnboardingFindingIcon{tool});
    // Unlike the categories, the findings keep a candidate of zero bytes.
    EXPECT_EQ(findings[1].formattedSize, "0 bytes");
    EXPECT_EQ(findings[2].icon, OnboardingFindingIcon{group});
    EXPECT_EQ(findings[3].icon, OnboardingFindingIcon{std::string("folder.fill")});
}

// Twelve is an upper limit: 30 candidates are cut to 12, while 5 or none are returned as they are.
TEST_F(OnboardingResultsTest, ScanFindingsTakeTheFirstOfTheStoresCandidates) {
    struct Case {
        int candidates;
        std::size_t expected;
    } const cases[] = {{30, 12}, {5, 5}, {0, 0}};
    for (const auto& [count, expected] : cases) {
        std::vector<CacheItem> items;
        for (int i = 0; i < count; ++i) {
            auto made = pathItem(home.path("Library/Caches/app" + std::to_string(i)), 100 + i);
            made.gitStatus = GitWorktreeStatus::clean;
            items.push_back(made);
        }
        store->setCacheItems(items);
        // Read separately so that the findings are held to the store's own order and not to one
        // assumed here.
        const auto candidates = store->manualSafeCleanupCandidates(true);
        const auto findings = store->onboardingScanFindings(12);
        ASSERT_EQ(findings.size(), expected) << count;
        for (std::size_t i = 0; i < findings.size(); ++i)
            EXPECT_EQ(findings[i].id, standardizedPath(candidates[i].path)) << "the store's order";
    }
}

TEST_F(OnboardingResultsTest, TheRevealAndTheResultsComputeOncePerChangeOfWhatTheyRead) {
    // The deletion policy is asked once per folder and scan; the reveal's
    // polls and the results' reads compute once per publication.
    auto made = dependencies();
    // Shared with the callback, which moves into the store, so the count can still be read here.
    auto asked = std::make_shared<int>(0);
    made.cleaning.isOfferedForCleanup = [asked](const std::filesystem::path&) {
        ++*asked;
        return true;
    };
    const auto counted = makeStore(std::move(made));
    const auto cleanItem = [&](const std::filesystem::path& path, int64_t bytes) {
        auto item = pathItem(path, bytes);
        item.gitStatus = GitWorktreeStatus::clean;
        return item;
    };
    const auto plain = home.path("Library/Caches/com.example.app");
    const auto music = home.path("Library/Caches/com.apple.Music");
    counted->setCacheItems({cleanItem(plain, 100)});
    EXPECT_EQ(counted->onboardingResultsSnapshot().totalBytes, 100);
    const int once = *asked;
    // A count of zero would make the comparisons below hold without proving anything.
    ASSERT_GT(once, 0);
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_EQ(counted->onboardingScanFindings(12).size(), 1u);
        EXPECT_EQ(counted->onboardingResultsSnapshot().totalBytes, 100);
    }
    EXPECT_EQ(*asked, once) << "an unchanged list is not computed again";
    // A new scan asks the policy again, but only once its lists are read
    // afresh: the kept reads stand until something is published.
    ++counted->unpublished().scanGeneration;
    (void)counted->onboardingScanFindings(12);
    (void)counted->onboardingResultsSnapshot();
    EXPECT_EQ(*asked, once);
    (void)counted->manualSafeCleanupCandidates(true);
    (void)counted->manualSafeCleanupCandidates(true);
    // Two direct reads after the new generation add one round of questions, not two: the second is
    // answered from what the first learned.
    EXPECT_EQ(*asked, 2 * once) << "once per folder and scan";

    const auto tool = devTool("cargo", {home.path(".cargo/registry")}, 20);
    auto group = project(home.path("Code/web"), {"node_modules"});
    group.artifacts[0].safetyInfo = safety();
    group.artifacts[0].reinstallSafety = ReinstallSafetyStatus::notApplicable;
    group.artifacts[0].gitStatus = GitWorktreeStatus::clean;
    // The steps build on each other, so their order matters. 300 + 7 = 307; the tool adds nothing
    // until it is known clean, then 20 for 327; the project's artefact adds 50 for 377. Taking
    // access back drops the music row's 7, and granting it again does not bring the row back.
    // Publishing the caches once more restores 377, and without them 20 + 50 = 70 remain.
    const struct {
        const char* change;
        std::function<void()> apply;
        int64_t total;
    } changes[] = {
        {"a new size",
         [&] {
             counted->setCacheItems({cleanItem(plain, 300), cleanItem(music, 7)});
         },
         307},
        {"a tool not yet known clean", [&] { counted->setDevTools({tool}); }, 307},
        {"its folders known clean",
         [&] {
             counted->setDevToolRepoStatusByPath({{tool.standardizedPaths[0], GitWorktreeStatus::clean}});
         },
         327},
        {"a project", [&] { counted->setProjectGroups({group}); }, 377},
        // Taking access back also drops the rows it had revealed.
        {"access taken back", [&] { counted->setHasFullDiskAccess(false); }, 370},
        {"access granted", [&] { counted->setHasFullDiskAccess(true); }, 370},
        {"the locked row found again",
         [&] {
             counted->setCacheItems({cleanItem(plain, 300), cleanItem(music, 7)});
         },
         377},
        {"the cache gone", [&] { counted->setCacheItems({}); }, 70},
    };
    for (const auto& [change, apply, total] : changes) {
        (void)counted->onboardingScanFindings(12);
        // The read just before filled the kept findings, so a change that fails to outdate them
        // would show up below as old figures.
        apply();
        const auto fresh = counted->manualSafeCleanupCandidates(true);
        // The kept read on the left has to equal a computation from the fresh candidates on the
        // right.
        EXPECT_EQ(counted->onboardingResultsSnapshot(), counted->onboardingResultsSnapshot(fresh)) << change;
        EXPECT_EQ(counted->onboardingResultsSnapshot().totalBytes, total) << change;
        const auto findings = counted->onboardingScanFindings(12);
        // At most four candidates exist in these steps, so the limit of twelve never cuts the
        // list.
        ASSERT_EQ(findings.size(), fresh.size()) << change;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].id, standardizedPath(fresh[i].path)) << change;
            EXPECT_EQ(findings[i].formattedSize, formatBytes(fresh[i].sizeBytes)) << change;
        }
    }
}

// A slot on the same thread runs inside the setter that emits the signal. The kept reads must
// therefore be outdated before the signal goes out, or the slot would still get the old total.
TEST_F(OnboardingResultsTest, AReadInTheSlotOfAPublicationSeesWhatWasPublished) {
    const auto path = home.path("Library/Caches/com.example.app");
    auto item = pathItem(path, 100);
    item.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({item});
    // Fills the kept read with 100, the value a slot would see if it were outdated too late.
    ASSERT_EQ(store->onboardingResultsSnapshot().totalBytes, 100);
    std::vector<int64_t> seen;
    const auto read = [&] { seen.push_back(store->onboardingResultsSnapshot().totalBytes); };
    QObject::connect(store.get(), &KestroStore::cacheItemsChanged, store.get(), read);
    QObject::connect(store.get(), &KestroStore::devToolRepoStatusByPathChanged, store.get(), read);
    auto larger = pathItem(path, 300);
    larger.gitStatus = GitWorktreeStatus::clean;
    store->setCacheItems({larger});
    const auto tool = devTool("cargo", {home.path(".cargo/registry")}, 20);
    store->setDevTools({tool});
    store->setDevToolRepoStatusByPath({{tool.standardizedPaths[0], GitWorktreeStatus::clean}});
    // The larger item gives 300. Setting the tools has no slot connected here and records nothing;
    // their clean status then adds 20.
    EXPECT_EQ(seen, (std::vector<int64_t>{300, 320}));
}

TEST_F(OnboardingResultsTest, AWorkerReadsThePublishedListsThemselvesAndNoChangeReachesWhatItHolds) {
    const auto a = home.path("Library/Caches/a");
    const auto b = home.path("Library/Caches/b");
    store->setCacheItems({pathItem(a, 10), pathItem(b, 20)});
    // The address is kept, not the contents, to tell a change in place from a newly made list.
    const auto* published = &store->cacheItems();
    // Alone, the list changes where it stands.
    store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({standardizedPath(b)}));
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(&store->cacheItems(), published);

    store->setCacheItems({pathItem(a, 10), pathItem(b, 20)});
    const auto held = store->cacheItemsShared();
    EXPECT_EQ(held.get(), &store->cacheItems()) << "taken as it is, not copied";
    // While a reader holds it, a change in place goes to a copy, and so does
    // a publication: what the reader holds stays as it was.
    store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({standardizedPath(b)}));
    ASSERT_EQ(store->cacheItems().size(), 1u);
    ASSERT_EQ(held->size(), 2u);
    EXPECT_EQ((*held)[1].paths(), (std::vector<std::filesystem::path>{b}));
    store->setCacheItems({});
    EXPECT_EQ(held->size(), 2u);
    // A change that removes nothing leaves the list, held or not, alone.
    const auto heldNow = store->devToolsShared();
    store->removeScanRows(KestroStore::GoneTest::atStandardizedPaths({standardizedPath(a)}));
    // Compares the pointers, so a new list with equal contents would fail here.
    EXPECT_EQ(store->devToolsShared(), heldNow);
}

TEST_F(OnboardingResultsTest, TheRevealsPollOverALargeListComputesOnAWorkerAndKeepsOnlyCurrentFigures) {
    // Every list counts as large here, so each poll that finds the kept
    // reads out of date hands the work to a worker thread.
    store->unpublished().keptReadsInBackgroundFrom = 1;
    // The signal may have come before the wait begins, and the spy's wait only notices new ones,
    // so the count is looked at first.
    const auto landed = [&](QSignalSpy& spy) { return spy.count() > 0 || spy.wait(30'000); };
    const auto cleanItems = [&](const std::vector<std::pair<std::string, int64_t>>& made) {
        std::vector<CacheItem> items;
        for (const auto& [name, bytes] : made) {
            auto item = pathItem(home.path("Library/Caches/" + name), bytes);
            item.gitStatus = GitWorktreeStatus::clean;
            items.push_back(item);
        }
        return items;
    };
    // Holds the kept figures against a direct computation. Two polls in a row must return the same
    // pointer, which they can only do while the kept reads are current. An assertion that fails in
    // here leaves this lambda, not the test.
    const auto expectMatchesAFreshComputation = [&](const char* when) {
        const auto fresh = store->manualSafeCleanupCandidates(true);
        const auto shared = store->onboardingScanFindingsForReveal(12);
        ASSERT_NE(shared, nullptr) << when;
        EXPECT_EQ(store->onboardingScanFindingsForReveal(12), shared) << when << ": the kept list, shared, not copied";
        const auto& findings = *shared;
        ASSERT_EQ(findings.size(), std::min<std::size_t>(12, fresh.size())) << when;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].id, standardizedPath(fresh[i].path)) << when;
            EXPECT_EQ(findings[i].formattedSize, formatBytes(fresh[i].sizeBytes)) << when;
        }
        EXPECT_EQ(store->onboardingResultsSnapshot(), store->onboardingResultsSnapshot(fresh)) << when;
    };

    // A worker that ends before its landing is awaited lands at once, and
    // the poll that started it already answers with the fresh figures.
    const auto landsAtOnce = [&] { return store->areKeptSafeCleanupReadsCurrent(); };
    store->setCacheItems(cleanItems({{"a", 300}, {"b", 100}, {"c", 200}}));
    {
        // The spy has to exist before the poll, or a worker that lands quickly would go unnoticed.
        QSignalSpy spy(store.get(), &KestroStore::keptSafeCleanupReadsLanded);
        // Copied out of the shared list, so the checks look at what this poll answered and not at
        // what landed later.
        const auto first = *store->onboardingScanFindingsForReveal(12);
        if (landsAtOnce()) {
            EXPECT_EQ(first.size(), 3u);
        } else {
            EXPECT_TRUE(first.empty()) << "nothing has landed yet";
            ASSERT_TRUE(landed(spy));
        }
    }
    ASSERT_TRUE(store->areKeptSafeCleanupReadsCurrent());
    expectMatchesAFreshComputation("landed");
    EXPECT_EQ(store->onboardingResultsSnapshot().totalBytes, 600);

    // A publication while the worker runs: what lands answers for the old
    // lists, so it is shown to the reveal but never kept as current.
    store->setCacheItems(cleanItems({{"a", 300}, {"b", 100}, {"c", 200}, {"d", 1000}}));
    {
        QSignalSpy spy(store.get(), &KestroStore::keptSafeCleanupReadsLanded);
        (void)store->onboardingScanFindingsForReveal(12);
        // Replaces the lists the worker was started for. Whether it ends before or after this
        // line, its figures no longer match what is published.
        store->setCacheItems(cleanItems({{"a", 300}, {"e", 5000}}));
        ASSERT_TRUE(landed(spy));
    }
    EXPECT_FALSE(store->areKeptSafeCleanupReadsCurrent()) << "the lists changed while it ran";
    {
        QSignalSpy spy(store.get(), &KestroStore::keptSafeCleanupReadsLanded);
        // Two answers are right here, depending on the worker's speed: the new list of two led by
        // e with 5000, or the earlier list of four led by d with 1000.
        const auto meanwhile = *store->onboardingScanFindingsForReveal(12);
        if (landsAtOnce()) {
            ASSERT_EQ(meanwhile.size(), 2u);
            EXPECT_EQ(meanwhile[0].id, standardizedPath(home.path("Library/Caches/e")));
        } else {
            ASSERT_EQ(meanwhile.size(), 4u) << "the last computation's findings until the next lands";
            EXPECT_EQ(meanwhile[0].id, standardizedPath(home.path("Library/Caches/d")));
            ASSERT_TRUE(landed(spy));
        }
    }
    ASSERT_TRUE(store->areKeptSafeCleanupReadsCurrent());
    expectMatchesAFreshComputation("after the second publication");
    EXPECT_EQ(store->onboardingResultsSnapshot().totalBytes, 5300);

    // The results' read likewise: the latest figures until the worker's
    // land, never a computation on the main thread, then the fresh ones.
    EXPECT_EQ(store->onboardingResultsSnapshotForResults().totalBytes, 5300);
    store->setCacheItems(cleanItems({{"a", 300}, {"e", 5000}, {"f", 700}}));
    {
        QSignalSpy spy(store.get(), &KestroStore::keptSafeCleanupReadsLanded);
        // This read must return the previous total however fast the worker is, so there is no
        // second branch as there was for the reveal. The new figures land during the wait below,
        // and 5300 + 700 makes 6000.
        EXPECT_EQ(store->onboardingResultsSnapshotForResults().totalBytes, 5300) << "the latest figures meanwhile";
        EXPECT_FALSE(store->areKeptSafeCleanupReadsCurrent()) << "computed on the worker, not in place";
        ASSERT_TRUE(landed(spy));
    }
    ASSERT_TRUE(store->areKeptSafeCleanupReadsCurrent());
    EXPECT_EQ(store->onboardingResultsSnapshotForResults().totalBytes, 6000);
    expectMatchesAFreshComputation("after the results' read");
}

TEST_F(OnboardingResultsTest, AStoreDestroyedWhileItsWorkerComputesWaitsForItAndIsNeverReachedAfter) {
    // The deletion policy holds the worker mid-computation until the store
    // is being destroyed.
    auto made = dependencies();
    // Both flags are shared because the callback's copies live in the store and its worker. The
    // count of owners of this one is checked at the end.
    auto inside = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    made.cleaning.isOfferedForCleanup = [inside, release](const std::filesystem::path&) {
        inside->store(true);
        while (!release->load()) std::this_thread::yield();
        return true;
    };
    // Moved and not copied: a callback left behind here would go on holding the flag and spoil the
    // count of owners.
    auto doomed = makeStore(std::move(made));
    doomed->unpublished().keptReadsInBackgroundFrom = 1;
    auto item = pathItem(home.path("Library/Caches/com.example.app"), 100);
    item.gitStatus = GitWorktreeStatus::clean;
    doomed->setCacheItems({item});
    EXPECT_TRUE(doomed->onboardingScanFindingsForReveal(12)->empty()) << "computed on the worker";
    // Bounds the wait, so a worker that never starts fails the check below instead of spinning
    // forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!inside->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(inside->load()) << "the worker asks the policy";

    std::atomic<bool> destroying = false;
    // The main thread is about to block in the store's destructor, so another thread has to let
    // the worker go on.
    std::thread releaser([&] {
        while (!destroying.load()) std::this_thread::yield();
        release->store(true);
    });
    // Set right before the destruction. The worker may be released shortly before or during it,
    // and in both cases the store has to wait until it has ended.
    destroying = true;
    doomed.reset();
    releaser.join();
    // Only this test's own pointer may be left; a worker still running, or a leaked copy of the
    // callback, would raise the count.
    EXPECT_EQ(inside.use_count(), 1) << "the worker and its copy of the policy are gone with the store";
    // A landing announced meanwhile reaches no store.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace vantorel
