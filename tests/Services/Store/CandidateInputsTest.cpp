#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

class CandidateInputsTest : public StoreTest {
protected:
    CacheItem cleanItem(const fs::path& path) const {
        auto item = pathItem(path, 100);
        item.gitStatus = GitWorktreeStatus::clean;
        return item;
    }
    static std::vector<fs::path> paths(const KestroStore::Candidates& candidates) {
        std::vector<fs::path> listed;
        for (const auto& candidate : candidates) listed.push_back(candidate.path);
        return listed;
    }
};

// The deletion policy's answers are kept for a scan, but an exclusion or an
// override changes what it refuses: the candidates follow at once, not at the
// next scan.
TEST_F(CandidateInputsTest, SafeCleanCandidatesFollowAnExclusionOrAnOverrideAtOnce) {
    auto made = dependencies();
    auto refused = std::make_shared<std::set<std::string>>();
    made.cleaning.isOfferedForCleanup = [refused](const fs::path& path) { return !refused->contains(path.string()); };
    const auto store = makeStore(std::move(made));
    const auto a = home.path("Library/Caches/com.example.a");
    const auto b = home.path("Library/Caches/com.example.b");
    store->setCacheItems({cleanItem(a), cleanItem(b)});
    ASSERT_EQ(paths(store->manualSafeCleanupCandidates(true)), (std::vector<fs::path>{a, b}));

    refused->insert(a.string());
    store->refreshExcludedPaths();
    EXPECT_EQ(paths(store->manualSafeCleanupCandidates(true)), (std::vector<fs::path>{b}));

    refused->clear();
    refused->insert(b.string());
    store->setUserOverridePaths({b.string()});
    EXPECT_EQ(paths(store->manualSafeCleanupCandidates(true)), (std::vector<fs::path>{a}));
}

}  // namespace
}  // namespace vantorel::testing
