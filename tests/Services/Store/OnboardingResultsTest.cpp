#include <gtest/gtest.h>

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
        return CacheItem(key, CacheLocation{home.path("Library/Caches/" + folder), 10, Date{}, folder}, "App", false,
                         safety());
    }
    std::unique_ptr<KestroStore> store = makeStore();
};

TEST_F(OnboardingResultsTest, NothingOrOnlyZeroSizesGiveAnEmptySnapshot) {
    EXPECT_EQ(store->onboardingResultsSnapshot(KestroStore::Candidates{}), OnboardingResultsSnapshot{});
    EXPECT_TRUE(store->onboardingFindings({}).empty());
    const auto zero = store->onboardingResultsSnapshot({candidate(home.path("a"), 0), candidate(home.path("b"), 0)});
    EXPECT_EQ(zero.totalBytes, 0);
    EXPECT_TRUE(zero.categories.empty());
}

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
    const auto tool = devTool("cargo", {toolOnly, both});
    const auto group = project(projectRoot, {"node_modules"});
    store->setCacheItems({item});
    store->setDevTools({tool});
    store->setProjectGroups({group});
    const auto findings =
        store->onboardingFindings({candidate(both, 2048), candidate(toolOnly, 0),
                                   candidate(projectRoot / "node_modules", 1), candidate(home.path("unknown"), 5)});
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].icon, OnboardingFindingIcon{item}) << "a cache item over a tool";
    EXPECT_EQ(findings[0].id, standardizedPath(both));
    EXPECT_EQ(findings[0].title, "org.swift.swiftpm");
    EXPECT_EQ(findings[0].formattedSize, formatBytes(2048));
    EXPECT_EQ(findings[1].icon, OnboardingFindingIcon{tool});
    EXPECT_EQ(findings[1].formattedSize, "0 bytes");
    EXPECT_EQ(findings[2].icon, OnboardingFindingIcon{group});
    EXPECT_EQ(findings[3].icon, OnboardingFindingIcon{std::string("folder.fill")});
}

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
        const auto candidates = store->manualSafeCleanupCandidates(true);
        const auto findings = store->onboardingScanFindings(12);
        ASSERT_EQ(findings.size(), expected) << count;
        for (std::size_t i = 0; i < findings.size(); ++i)
            EXPECT_EQ(findings[i].id, standardizedPath(candidates[i].path)) << "the store's order";
    }
}

}  // namespace
}  // namespace vantorel
