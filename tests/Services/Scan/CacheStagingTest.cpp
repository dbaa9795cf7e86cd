/*
 * Holds the incremental staging of cache rows to the result of the plain merge that derives each
 * row again. The main test sends the same random batches through both and compares rows, published
 * rows and pending folders after each one, with state carried from batch to batch. The shorter
 * tests fix single rules: who keeps a shared folder, when republishing declines, and what
 * assigning rows from outside does. The policy is supplied in two shapes, one per row for the
 * staging and one per list for the plain merge.
 */
#include <gtest/gtest.h>

#include <random>

#include "Services/Scan/CacheStaging.h"
#include "Services/Scan/ScanRowMerging.h"

namespace vantorel {
namespace {

CacheLocation location(const std::string& path, int64_t bytes) {
    return {path, bytes, Date{}, std::filesystem::path(path).filename().string()};
}

CacheItem keyed(const std::string& key, std::vector<CacheLocation> locations) {
    return CacheItem(key, std::move(locations), "App " + key, false, {SafetyLevel::safe, "Headline", "Why", "", {}});
}

// No key is given, so such a row stands for its folder alone and competes for it with the keyed
// rows.
CacheItem pathOnly(CacheLocation where) {
    return CacheItem(std::nullopt, std::move(where), "Folder", false, {SafetyLevel::medium, "Folder", "Why", "", {}});
}

// The policy stand-in: folders named "refused…" are never offered.
std::optional<CacheItem> offered(const CacheItem& item) {
    std::vector<CacheLocation> kept;
    for (const auto& where : item.locations())
        if (!where.path.filename().string().starts_with("refused")) kept.push_back(where);
    if (kept.empty()) return std::nullopt;
    // An untouched row is returned as it is; only a row that lost a folder is rebuilt. A row that
    // lost all of them gives no answer and is left out.
    if (kept.size() == item.locations().size()) return item;
    return item.withLocations(std::move(kept));
}

// mergeCacheBatch filters a whole list, while staging.merge filters row by row. Both must apply
// the same rule, or the comparison below would measure the filter instead of the merge.
std::vector<CacheItem> offeredRows(const std::vector<CacheItem>& items) {
    std::vector<CacheItem> result;
    for (const auto& item : items)
        if (auto kept = offered(item)) result.push_back(std::move(*kept));
    return result;
}

// Id and size side by side, so a difference in order or total shows as short text before the full
// rows are compared.
std::vector<std::string> ids(const std::vector<CacheItem>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.id() + "=" + std::to_string(row.sizeBytes()));
    return result;
}

// Random batches over a small pool of folders, so rows of different
// explanations and path-only rows keep competing for the same folders,
// folders are measured, re-measured and emptied, and some are refused.
class Batches {
public:
    // One seed gives one sequence of batches, so a failing seed can be replayed. The numbers drawn
    // may differ between standard libraries, since the distribution's method is not fixed by the
    // standard.
    explicit Batches(unsigned seed) : random_(seed) {}

    std::string folder() {
        // Of the numbers 0 to 23 only 3 and 14 leave 3 when divided by 11, so refused3 and
        // refused14 are the refused folders.
        const int n = pick(24);
        const std::string name = (n % 11 == 3 ? "refused" : "f") + std::to_string(n);
        // The same folder written in another way now and then.
        return pick(6) == 0 ? "/c/./" + name : "/c/" + name;
    }

    std::vector<CacheItem> found() {
        std::vector<CacheItem> rows;
        for (int i = pick(5); i > 0; --i) {
            if (pick(3) == 0) {
                rows.push_back(pathOnly(location(folder(), pick(4) * 10)));
                continue;
            }
            std::vector<CacheLocation> locations;
            // One to three folders of 0, 10, 20 or 30 bytes. The same folder can come up twice
            // within a row, and zero stands for not measured yet.
            for (int l = 1 + pick(3); l > 0; --l) locations.push_back(location(folder(), pick(4) * 10));
            rows.push_back(keyed("k" + std::to_string(pick(7)), std::move(locations)));
        }
        return rows;
    }

    CacheSizeUpdates sizes() {
        CacheSizeUpdates updates;
        // Sizes are -7, 0, 7, 14 or 21, so some updates empty a folder. A repeated name overwrites
        // the earlier entry, and f3 and f14 match no found folder because those numbers are
        // written as refused.
        for (int i = pick(5); i > 0; --i)
            updates["/c/f" + std::to_string(pick(24))] = {static_cast<int64_t>(pick(5) * 7) - 7, Date{}};
        return updates;
    }

private:
    // Gives 0 to below - 1, so below has to be at least 1.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    std::mt19937 random_;
};

TEST(CacheStaging, GivesTheSameRowsAsReDerivingEveryRowFromScratch) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Batches batches(seed);
        CacheStaging staging;
        std::vector<CacheItem> published;
        std::vector<CacheItem> reference;
        std::vector<CacheItem> referencePublished;
        // Each side keeps its own pending set across batches. Sharing one would let either merge
        // hide a difference in the other.
        std::set<std::string> stagingPending;
        std::set<std::string> referencePending;
        for (int batch = 0; batch < 30; ++batch) {
            const auto found = batches.found();
            const auto sizes = batches.sizes();
            const auto changes = staging.merge(found, sizes, stagingPending, offered);
            // The changes describe this batch only, so they have to be applied to the published
            // rows before the next merge.
            ASSERT_TRUE(ScanRowMerging::republishCacheItems(staging.rows(), published, changes));
            reference =
                ScanRowMerging::mergeCacheBatch(std::move(reference), found, sizes, referencePending, offeredRows);
            referencePublished = ScanRowMerging::publishedCacheItems(reference, referencePublished);
            ASSERT_EQ(ids(staging.rows()), ids(reference)) << "seed " << seed << ", batch " << batch;
            ASSERT_EQ(staging.rows(), reference) << "seed " << seed << ", batch " << batch;
            ASSERT_EQ(published, referencePublished) << "seed " << seed << ", batch " << batch;
            ASSERT_EQ(stagingPending, referencePending) << "seed " << seed << ", batch " << batch;
        }
    }
}

TEST(CacheStaging, RepublishingRefusesAListInAnotherOrder) {
    CacheStaging staging;
    std::set<std::string> pending;
    const auto changes = staging.merge({keyed("a", {location("/c/a", 5)})}, {}, pending, offered);
    // The smaller row stands before the larger, against the order of the staged rows. Republishing
    // in place then declines and must leave the list exactly as it was.
    std::vector<CacheItem> published{keyed("x", {location("/c/x", 1)}), keyed("y", {location("/c/y", 9)})};
    const auto before = published;
    EXPECT_FALSE(ScanRowMerging::republishCacheItems(staging.rows(), published, changes));
    EXPECT_EQ(published, before);
}

TEST(CacheStaging, ALargerRowTakesASharedFolderFromAStagedRowThatComesLater) {
    CacheStaging staging;
    std::set<std::string> pending;
    staging.merge({keyed("small", {location("/c/shared", 5), location("/c/own", 5)})}, {}, pending, offered);
    // With 55 bytes against 10 the new row outranks the staged one and takes the shared folder,
    // leaving small with /c/own only.
    staging.merge({keyed("large", {location("/c/shared", 5), location("/c/big", 50)})}, {}, pending, offered);
    ASSERT_EQ(staging.size(), 2u);
    EXPECT_EQ(staging.rows()[0].id(), "def:large");
    EXPECT_EQ(staging.rows()[0].standardizedPaths(), (std::vector<std::string>{"/c/big", "/c/shared"}));
    EXPECT_EQ(staging.rows()[1].standardizedPaths(), std::vector<std::string>{"/c/own"});

    // A smaller newcomer does not take it back.
    staging.merge({pathOnly(location("/c/shared", 1))}, {}, pending, offered);
    // The newcomer's only folder belongs to a larger row, so nothing is left of it and no third
    // row appears.
    EXPECT_EQ(staging.size(), 2u);
}

TEST(CacheStaging, RowsAssignedFromOutsideAreIndexedBeforeTheNextBatch) {
    CacheStaging staging;
    std::set<std::string> pending;
    staging.merge({keyed("a", {location("/c/a", 5)}), keyed("b", {location("/c/b", 6)})}, {}, pending, offered);
    // Replaces the rows without going through merge. What the staging noted about /c/a and /c/b is
    // then out of date and has to be rebuilt before sizes are applied.
    staging = std::vector{keyed("b", {location("/c/b", 6)})};
    // Zero bytes empty the remaining row, while the size for /c/a finds no row to belong to.
    staging.merge({}, {{"/c/b", {0, Date{}}}, {"/c/a", {9, Date{}}}}, pending, offered);
    EXPECT_TRUE(staging.empty()) << "the emptied row goes and the dropped row is not revived";
}

}  // namespace
}  // namespace vantorel
