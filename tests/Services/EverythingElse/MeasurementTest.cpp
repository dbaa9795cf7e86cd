/*
 * Feeds made-up events to an EverythingElseMeasurement through apply and checks the state they add
 * up to, so the paths serve as keys and need not exist. The order of events matters, since a later
 * one may replace, cap or clear what an earlier one left. The derived figures are then read from
 * that state without another event. The last test leaves the measurement aside and checks the
 * tables that tie buckets, groups and raw values together.
 */
#include <gtest/gtest.h>

#include "Models/EverythingElse.h"

namespace vantorel {
namespace {

namespace E = EverythingElseMeasureEvents;
using Group = EverythingElseGroup;
using Kind = EverythingElseMeasureRoot::Kind;

EverythingElseMeasureRoot root(const std::string& path, Group group = Group::documents, Kind kind = Kind::children) {
    return {group, path, kind, false, {}};
}

TEST(EverythingElseMeasurement, ProgressNeverFallsNorPassesOne) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const auto a = root("/h/a");
    measurement.apply(E::Progress{a, 0.8});
    // A lower report after a higher one is ignored, so 0.8 stands.
    measurement.apply(E::Progress{a, 0.5});
    EXPECT_EQ(measurement.rootProgress.at(a), 0.8);
    measurement.apply(E::Progress{a, 1.7});
    EXPECT_EQ(measurement.rootProgress.at(a), 1.0);
    // Measuring a root removes its progress entry instead of leaving it at 1.0.
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(a, 5)});
    EXPECT_FALSE(measurement.rootProgress.contains(a));
}

TEST(EverythingElseMeasurement, RootsAreRecordedOnceAndAReMeasuredRootMovesToTheEnd) {
    EverythingElseMeasurement measurement(ScanAccess::limited);
    const auto a = root("/h/a"), b = root("/h/b");
    measurement.apply(E::Planned{{a, b}});
    // The flag picks the list: true files the root as locked, false as skipped. The repeated true
    // adds no second entry, and the later false does not unlock the root.
    measurement.apply(E::Skipped{a, true});
    measurement.apply(E::Skipped{a, true});
    measurement.apply(E::Skipped{a, false});
    EXPECT_EQ(measurement.lockedRoots, std::vector{a});
    EXPECT_EQ(measurement.skippedRoots, std::vector{a});
    EXPECT_TRUE(measurement.isLocked(Group::documents));

    measurement.apply(E::Measured{EverythingElseMeasuredRoot(a, 1)});
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(b, 2)});
    // The new result replaces the old one and goes to the end: a, b, a leaves b first, then a with
    // 3 bytes.
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(a, 3)});
    ASSERT_EQ(measurement.measuredRoots.size(), 2u);
    EXPECT_EQ(measurement.measuredRoots[0].root, b);
    EXPECT_EQ(measurement.measuredRoots[1].looseFileBytes, 3);

    measurement.apply(E::MacOS{-5});
    EXPECT_EQ(measurement.macOSBytes, 0);
    // Games are keyed by their folder, so of two that share /g/x the later one wins.
    measurement.apply(E::SteamGames{{{"1", "Old", "/g/x"}, {"2", "New", "/g/x"}}});
    EXPECT_EQ(measurement.steamGames.at("/g/x").name, "New");
    measurement.apply(E::CommandLineTools{{{"/t", "one"}}});
    measurement.apply(E::CommandLineTools{{{"/t", "two"}, {"/u", "three"}}});
    EXPECT_EQ(measurement.commandLineTools, (std::map<std::string, std::string>{{"/t", "two"}, {"/u", "three"}}));
}

TEST(EverythingElseMeasurement, WalkFiguresFollowTheCurrentRoot) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    // With nothing planned there is no root count to divide by, and both figures are 0.
    EXPECT_EQ(measurement.walkFraction(), 0);
    EXPECT_EQ(measurement.walkCeiling(), 0);
    EXPECT_FALSE(measurement.hasFinished(Group::documents));
    EXPECT_FALSE(measurement.hasFinished(Group::trash));

    const auto a = root("/h/a"), b = root("/h/b", Group::developer), c = root("/h/c", Group::developer);
    measurement.apply(E::Planned{{a, b, c}});
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(a, 1)});
    measurement.apply(E::Progress{b, 0.5});
    EXPECT_EQ(measurement.currentRoot(), b);
    // One of three roots is done and b is half way: (1 + 0.5) / 3 = 0.5. The ceiling counts b as
    // if it were done: (1 + 1) / 3.
    EXPECT_DOUBLE_EQ(measurement.walkFraction(), 0.5);
    EXPECT_DOUBLE_EQ(measurement.walkCeiling(), 2.0 / 3.0);
    // This list does not follow the plan, where documents came first, and the two developer roots
    // give one entry.
    EXPECT_EQ(measurement.plannedGroups(), (std::vector<Group>{Group::developer, Group::documents}));
    EXPECT_EQ(measurement.finishedGroupCount(), 1);
    // A group without planned roots counts as finished; one without folders
    // waits for the run's end.
    EXPECT_TRUE(measurement.hasFinished(Group::otherApps));
    EXPECT_FALSE(measurement.hasFinished(Group::trash));
    measurement.isComplete = true;
    EXPECT_TRUE(measurement.hasFinished(Group::trash));
    EXPECT_EQ(measurement.walkFraction(), 1);
}

TEST(EverythingElseMeasurement, DroppingFoldersKeepsLooseBytes) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const auto projects = root("/h/Projects"), other = root("/h/Other");
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(
        other, {OverviewSizedItem("/h/Other/a", 10), OverviewSizedItem("/h/Other/b", 20)}, 7)});
    measurement.apply(E::Measured{EverythingElseMeasuredRoot(projects, 3)});

    EXPECT_EQ(measurement.droppingFolders([](const std::string&) { return false; }), measurement);
    // The predicate is asked about roots as well as folders: Projects goes with its 3 loose bytes,
    // while Other loses one folder and keeps its 7.
    const auto dropped = measurement.droppingFolders(
        [](const std::string& path) { return path == "/h/Other/a" || path == "/h/Projects"; });
    ASSERT_EQ(dropped.measuredRoots.size(), 1u);
    EXPECT_EQ(dropped.measuredRoots[0].folders, std::vector{OverviewSizedItem("/h/Other/b", 20)});
    EXPECT_EQ(dropped.measuredRoots[0].looseFileBytes, 7);
}

TEST(EverythingElseGroups, BucketsHoldTheirGroupsInOrder) {
    EXPECT_EQ(EverythingElseGroups::groups(EverythingElseBucket::managedInApps),
              (std::vector<Group>{Group::otherApps, Group::mediaLibraries, Group::mailAndMessages, Group::trash}));
    EXPECT_EQ(EverythingElseGroups::groups(EverythingElseBucket::managedByMacOS),
              (std::vector<Group>{Group::otherUsers, Group::macOS, Group::systemData}));
    EXPECT_EQ(EverythingElseGroups::measured().size(), 8u);
    for (auto group : EverythingElseGroups::all())
        EXPECT_EQ(EverythingElseGroups::fromRawValue(EverythingElseGroups::rawValue(group)), group);
    // An unknown spelling gives no group rather than a default one.
    EXPECT_EQ(EverythingElseGroups::fromRawValue("OtherApps"), std::nullopt);
}

}  // namespace
}  // namespace vantorel
