/*
 * Builds a selection model from literal rows and checks what its select-all control offers at each
 * stage. With all rows showing, the toggle picks the safe rows first, a link then adds the rest,
 * and a full selection turns the toggle into a deselect. A change is a pair of id lists: the rows
 * to select, then the rows to deselect.
 */
#include <gtest/gtest.h>

#include "Services/Cleaning/SafeFirstSelectAll.h"

using namespace vantorel;

namespace {

using Model = SafeFirstSelectAll<std::string>;
using Change = Model::Change;

// An entry reads id, safe, selected and size in bytes.
Model model(std::vector<Model::Entry> entries, SafetyFilter filter = SafetyFilter::all) {
    return Model(std::move(entries), filter);
}

}  // namespace

TEST(SafeFirstSelectAll, EmptyListIsDisabledWithoutLink) {
    const auto m = model({});
    EXPECT_EQ(m.state(), SelectAllTriState::none);
    EXPECT_EQ(m.title(), "Select All");
    EXPECT_FALSE(m.isEnabled());
    EXPECT_FALSE(m.checkFirstLink());
}

TEST(SafeFirstSelectAll, SafeFilterSelectsEveryRowAtOnce) {
    // c is already selected, so the change names s and d alone, though d is not a safe row.
    const auto m = model({{"s", true, false, 1}, {"c", false, true, 2}, {"d", false, false, 3}}, SafetyFilter::safe);
    EXPECT_FALSE(m.isSafeFirst());
    EXPECT_EQ(m.title(), "Select All");
    EXPECT_EQ(m.toggled(), (Change{{"s", "d"}, {}}));
}

TEST(SafeFirstSelectAll, SafeRowsFirstThenTheLinkThenDeselectAll) {
    auto m = model({{"s", true, false, 1}, {"c", false, false, 1'000'000'000}});
    EXPECT_EQ(m.title(), "Select All Safe");
    EXPECT_EQ(m.toggled(), (Change{{"s"}, {}}));
    EXPECT_FALSE(m.checkFirstLink());  // offered only once the safe rows are selected

    m = model({{"s", true, true, 1}, {"c", false, false, 1'000'000'000}});
    const auto link = m.checkFirstLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->first, "Also select 1 Check First items (1 GB)");
    EXPECT_EQ(link->second, (Change{{"c"}, {}}));

    m = model({{"s", true, true, 1}, {"c", false, true, 1}});
    EXPECT_EQ(m.title(), "Select All");
    EXPECT_EQ(m.toggled(), (Change{{}, {"s", "c"}}));
    EXPECT_FALSE(m.checkFirstLink());
}

TEST(SafeFirstSelectAll, OnlyCheckFirstRowsNeedASelectionToEnable) {
    // The link adds up the rows it would select, so 2 GB and 1 GB read as 3 GB.
    auto m = model({{"a", false, false, 2'000'000'000}, {"b", false, false, 1'000'000'000}});
    EXPECT_TRUE(m.isSafeFirst());
    EXPECT_FALSE(m.isEnabled());
    const auto link = m.checkFirstLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->first, "Select 2 Check First items (3 GB)");
    EXPECT_EQ(link->second, (Change{{"a", "b"}, {}}));

    // One selected row enables the toggle, which then clears a and leaves b alone.
    m = model({{"a", false, true, 1}, {"b", false, false, 1}});
    EXPECT_TRUE(m.isEnabled());
    EXPECT_EQ(m.toggled(), (Change{{}, {"a"}}));
}
