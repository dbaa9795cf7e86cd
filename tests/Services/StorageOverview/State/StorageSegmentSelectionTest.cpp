/*
 * Replays short runs of clicks and pointer moves on a StorageSegmentSelection and checks the
 * chosen segment and the rows shown as emphasized. The two are kept apart: the pointer changes
 * only the emphasis, and when it leaves, the choice shows again. A second test pins the list of
 * segment ids and its order.
 */
#include <gtest/gtest.h>

#include "Services/StorageOverview/State/StorageSegmentSelection.h"

using namespace vantorel;

namespace {

struct Step {
    enum class Kind { point, click } kind;
    const char* id;  // "" reports the pointer over no segment
};

TEST(StorageSegmentSelection, ThePointersSegmentWinsAndASecondClickClears) {
    // Each case is played from its first step to its last, and only the end state is checked. In
    // "the pointer wins over the choice", apps stays selected while everythingElse alone is
    // emphasized.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* selected;
        std::vector<const char*> emphasized;  // of the rows asked below
    } cases[] = {
        {"nothing yet", {}, "", {}},
        {"a click chooses", {{Step::Kind::click, "largeFiles"}}, "largeFiles", {"largeFiles"}},
        {"the same click again clears", {{Step::Kind::click, "apps"}, {Step::Kind::click, "apps"}}, "", {}},
        {"another click moves it", {{Step::Kind::click, "apps"}, {Step::Kind::click, "free"}}, "free", {"free"}},
        {"the pointer wins over the choice",
         {{Step::Kind::click, "apps"}, {Step::Kind::point, "everythingElse"}},
         "apps",
         {"everythingElse"}},
        {"the pointer on the chosen segment",
         {{Step::Kind::click, "apps"}, {Step::Kind::point, "apps"}},
         "apps",
         {"apps"}},
        {"the pointer leaves: the choice shows again",
         {{Step::Kind::click, "apps"}, {Step::Kind::point, "devTools"}, {Step::Kind::point, ""}},
         "apps",
         {"apps"}},
    };
    // The two added ids are not segments. No case expects them, so a selection that emphasized
    // such a row would fail the comparison.
    const QStringList rows =
        StorageSegmentSelection::segmentIDs() + QStringList{"timeMachineSnapshots", "appleIntelligenceModels"};
    for (const auto& c : cases) {
        // A new selection for each case, so no click carries over into the next.
        StorageSegmentSelection selection;
        for (const auto& step : c.steps) {
            if (step.kind == Step::Kind::click)
                selection.selectStorageSegment(step.id);
            else
                selection.setHighlightedID(step.id);
        }
        EXPECT_EQ(selection.selectedStorageID(), c.selected) << c.name;
        // Filled in the order of rows, and list equality minds order, so a case with several
        // emphasized ids must name them in that order.
        QStringList emphasized;
        for (const auto& row : rows)
            if (selection.linkedRowState(row) == OverviewLinkedRowState::emphasized) emphasized << row;
        QStringList expected;
        for (const auto* id : c.emphasized) expected << id;
        EXPECT_EQ(emphasized, expected) << c.name;
    }
}

TEST(StorageSegmentSelection, SegmentsCarryTheCategoriesRawValuesThenTheRest) {
    EXPECT_EQ(StorageSegmentSelection::segmentIDs(),
              (QStringList{"appCaches", "devTools", "largeFiles", "apps", "leftovers", "everythingElse", "free"}));
}

}  // namespace
