/*
 * Checks the plain values that describe what a scan found: a tool's folders, an index of duplicate
 * sets, a cleanup request and a project's artifacts. Each test builds its value from literals and
 * reads back what the value derives from them, such as ids, order, ranks and totals. The index is
 * const here: removing and withDisplaySizes hand back another index, so a result can be compared
 * with the one it came from.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Models/DeveloperFindings.h"
#include "Models/LargeFileDuplicates.h"

using namespace vantorel;

TEST(DevTool, IdentityIgnoresTheOrderOfItsFolders) {
    const auto tool = DevTool::make("npm-cache", "npm", {"/b", "/a/../a"}, 0, {}, Date{}, false, true, {},
                                    ReinstallSafetyStatus::notApplicable);
    // The path list is cleaned but keeps the order given, while the id lists the folders sorted.
    EXPECT_EQ(tool.standardizedPaths, (std::vector<std::string>{"/b", "/a"}));
    EXPECT_EQ(tool.id, "dev:npm-cache:/a|/b");
    EXPECT_EQ(DevTool::makeID("k", {}), "dev:k:");
}

TEST(DuplicateIndex, OrdersByReclaimableBytesThenID) {
    const DuplicateIndex index(
        {{"a", {"a1", "a2", "a3"}, 100}, {"b", {"b1", "b2"}, 200}, {"c", {"c1", "c2", "c3", "c4", "c5"}, 50}});
    // A set frees its size times the copies beyond one: a gives 2 x 100, b 1 x 200 and c 4 x 50.
    // They tie at 200, so the ids alone decide the order.
    ASSERT_EQ(index.groups().size(), 3u);
    EXPECT_EQ(index.groups()[0].id, "a");
    EXPECT_EQ(index.groups()[1].id, "b");
    EXPECT_EQ(index.groups()[2].id, "c");
    // Ranks count from zero, so the second set has rank 1.
    EXPECT_EQ(index.rankByFileID().at("b2"), 1);
    EXPECT_EQ(index.copyCount("c5"), 5);
    EXPECT_EQ(index.copyCount("z"), std::nullopt);
}

TEST(DuplicateIndex, RemovingKeepsSetsOfTwoOrMore) {
    const DuplicateIndex index({{"three", {"a", "b", "c"}, 10}, {"two", {"d", "e"}, 10}});
    const auto after = index.removing({"a", "d"});
    ASSERT_EQ(after.groups().size(), 1u);
    EXPECT_EQ(after.groups()[0], (DuplicateGroup{"three", {"b", "c"}, 10}));
    // Losing d leaves e alone in its set, so the set goes and e goes with it.
    EXPECT_FALSE(after.groupIDByFileID().contains("e"));
    EXPECT_EQ(index.removing({}), index);
}

TEST(DuplicateIndex, DisplaySizesTakeTheSmallestCurrentCopy) {
    const DuplicateIndex index({{"g", {"a", "b"}, 1000}, {"h", {"c", "d"}, 70}});
    // Rows identified by bare names, as the index keys them.
    LargeFile a = LargeFile::make({.path = "a", .sizeBytes = 1000}),
              b = LargeFile::make({.path = "b", .sizeBytes = 990});
    const auto sized = index.withDisplaySizes({a, b});
    // The rows now say 1000 and 990, so the set shows 990; h has no rows here and keeps its 70.
    EXPECT_EQ(sized.groups()[0].sizeBytes, 990);
    EXPECT_EQ(sized.groups()[1].sizeBytes, 70);
    EXPECT_EQ(DuplicateIndex::empty().withDisplaySizes({a}), DuplicateIndex::empty());
}

TEST(DuplicateCleanupRequest, IdentityFollowsTheOrderOfItsSets) {
    const DuplicateCopySet first{"x", {}, ""}, second{"y", {}, ""};
    const DuplicateCleanupRequest forward{{first, second}}, backward{{second, first}};
    EXPECT_EQ(forward.id(), "x|y");
    EXPECT_EQ(backward.id(), "y|x");
    EXPECT_EQ(DuplicateCleanupRequest{}.id(), "");
}

TEST(ProjectGroup, TheTotalOfHugeArtifactsStopsAtTheLargestFigure) {
    ProjectGroup group{"app", "/p/app", {ProjectType::node}, {}};
    // The first size leaves room for 10 more bytes, so a plain signed sum would overflow at the
    // second. The third checks that the total stays at the limit once it is there.
    for (const auto size : {std::numeric_limits<int64_t>::max() - 10, int64_t{4096}, int64_t{4096}}) {
        ProjectCacheArtifact artifact;
        artifact.sizeBytes = size;
        group.artifacts.push_back(artifact);
    }
    EXPECT_EQ(group.totalBytes(), std::numeric_limits<int64_t>::max());
}
