/*
 * Checks the lookups of a DuplicateIndex by file id when one file is in two sets and when a set is
 * dropped.
 */
#include <gtest/gtest.h>

#include "Models/LargeFileDuplicates.h"

using namespace vantorel;

namespace {

TEST(DuplicateIndex, ARowInTwoSetsBelongsToTheLaterOne) {
    const DuplicateIndex index({{"first", {"/x", "/y"}, 900}, {"second", {"/x", "/z", "/w"}, 10}});
    // "First" frees 900 and "second" 2 x 10, so "second" comes later and its entries replace those
    // of /x in the three maps.
    EXPECT_EQ(index.groupIDByFileID().at("/x"), "second");
    EXPECT_EQ(index.rankByFileID().at("/x"), 1);
    EXPECT_EQ(index.copyCount("/x"), 3);
}

TEST(DuplicateIndex, ADroppedSetLeavesAllThreeMaps) {
    const DuplicateIndex index({{"three", {"/a", "/b", "/c"}, 10}, {"two", {"/d", "/e"}, 10}});
    const auto after = index.removing({"/a", "/d"});
    ASSERT_EQ(after.groups().size(), 1u);
    EXPECT_EQ(after.groups()[0], (DuplicateGroup{"three", {"/b", "/c"}, 10}));
    // /e was not removed itself; it must go because its set has one copy left.
    for (const auto* id : {"/a", "/d", "/e"}) {
        EXPECT_FALSE(after.groupIDByFileID().contains(id)) << id;
        EXPECT_FALSE(after.copyCountByFileID().contains(id)) << id;
        EXPECT_FALSE(after.rankByFileID().contains(id)) << id;
    }
    EXPECT_EQ(index.removing({}), index);
}

}  // namespace
