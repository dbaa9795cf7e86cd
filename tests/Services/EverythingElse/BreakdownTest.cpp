/*
 * Checks how measured folder sizes become a breakdown of a byte budget by group. A Fixture gathers
 * measured roots, and its build passes them to the breakdown together with claimed folders, the
 * budget and an optional Trash size. Claimed bytes come out of the folders that hold them, the
 * groups draw on the budget before macOS and the Trash, and what remains is system data. The order
 * of measuring matters, since it settles ties between folders of equal size. The last tests cover
 * leaving folders out by a predicate and the names a folder is shown under.
 */
#include <gtest/gtest.h>

#include <set>

#include "Services/EverythingElse/EverythingElseBreakdown.h"

namespace vantorel {
namespace {

namespace E = EverythingElseMeasureEvents;
using Group = EverythingElseGroup;
using Kind = EverythingElseMeasureRoot::Kind;

// A decimal gigabyte. The default floor has the same value: a folder of exactly GB is listed, one
// of GB - 1 is rolled up.
constexpr int64_t GB = 1'000'000'000;

struct Fixture {
    EverythingElseMeasurement measurement{ScanAccess::full};

    // Adds one measured root. Calls pile up: applying the empty plan again leaves the roots
    // already measured in place. The loose bytes belong to the root but to no listed folder.
    void measured(const std::string& path, Group group, Kind kind, std::vector<OverviewSizedItem> folders,
                  int64_t loose = 0) {
        EverythingElseMeasureRoot root{group, path, kind, false, {}};
        measurement.apply(E::Planned{{}});
        measurement.measuredRoots.emplace_back(root, std::move(folders), loose);
    }
    // Takes the budget before the claims, the reverse of the constructor's order. A Trash of
    // nullopt means its size is unknown, which is not the same as 0.
    EverythingElseBreakdown build(int64_t everythingElse, std::vector<OverviewSizedItem> claimed = {},
                                  std::optional<int64_t> trash = std::nullopt, bool recorded = false) const {
        return EverythingElseBreakdown(measurement, claimed, everythingElse, trash, recorded);
    }
};

TEST(EverythingElseBreakdown, FoldersBelowTheFloorAreRolledUp) {
    Fixture fixture;
    std::vector<OverviewSizedItem> folders{{"/h/Docs/big", GB}, {"/h/Docs/almost", GB - 1}};
    // The sizes run from 100 to 111, so small10 has 110 bytes and ties with the two folders added
    // below.
    for (int i = 0; i < 12; ++i) folders.emplace_back("/h/Docs/small" + std::to_string(i), 100 + i);
    // Equal sizes keep the order measured.
    folders.emplace_back("/h/Docs/tieA", 110);
    folders.emplace_back("/h/Docs/tieB", 110);
    fixture.measured("/h/Docs", Group::documents, Kind::children, folders, 3 * GB);
    const auto breakdown = fixture.build(100 * GB);
    const auto* documents = breakdown[Group::documents];
    ASSERT_TRUE(documents);
    ASSERT_EQ(documents->folders.size(), 1u);
    EXPECT_EQ(documents->folders[0].path, "/h/Docs/big");
    // "almost", the twelve small folders and the two ties make 15. The loose bytes are no folder
    // and do not raise the count.
    EXPECT_EQ(documents->smallerFolderCount, 15);
    std::vector<std::string> kept;
    for (const auto& folder : documents->smallerFolders) kept.push_back(folder.path);
    // Only the eight largest rolled-up folders are kept by path. The cut falls after small7 with
    // 107 bytes; small6 and below survive just in the count and the sum.
    EXPECT_EQ(kept, (std::vector<std::string>{"/h/Docs/almost", "/h/Docs/small11", "/h/Docs/small10", "/h/Docs/tieA",
                                              "/h/Docs/tieB", "/h/Docs/small9", "/h/Docs/small8", "/h/Docs/small7"}));
    int64_t smallSum = 2 * 110;
    for (int i = 0; i < 12; ++i) smallSum += 100 + i;
    // The loose 3 GB has no folder of its own, so it is added to the rolled-up bytes.
    EXPECT_EQ(documents->smallerBytes, GB - 1 + smallSum + 3 * GB);
    EXPECT_EQ(documents->bytes, GB + GB - 1 + smallSum + 3 * GB);
    // One group was measured, yet the breakdown has an entry for eight.
    EXPECT_EQ(breakdown.groups.size(), 8u);
    EXPECT_FALSE(breakdown.isApproximate);
}

TEST(EverythingElseBreakdown, NothingIsCountedTwice) {
    Fixture fixture;
    // An app cache the overview lists covers one folder wholly and another
    // in part; a game library counts before the app data that holds it.
    fixture.measured("/h/Library/Caches", Group::protectedCaches, Kind::children,
                     {{"/h/Library/Caches/app", 2 * GB}, {"/h/Library/Caches/mixed", 5 * GB}});
    fixture.measured("/h/Library/Application Support/Steam/steamapps/common", Group::otherApps, Kind::children,
                     {{"/h/Library/Application Support/Steam/steamapps/common/Game", 4 * GB}});
    fixture.measured("/h/Library/Application Support", Group::appData, Kind::children,
                     {{"/h/Library/Application Support/Steam", 6 * GB}});
    const auto breakdown =
        fixture.build(100 * GB, {{"/h/Library/Caches/app", 2 * GB}, {"/h/Library/Caches/mixed/part", 1 * GB}});
    const auto* caches = breakdown[Group::protectedCaches];
    ASSERT_EQ(caches->folders.size(), 1u);
    // The claimed part of 1 GB lies inside "mixed", so 5 - 1 = 4 GB count, while the folder still
    // remembers its measured 5 GB. The folder "app" is claimed whole and gives no entry.
    EXPECT_EQ(caches->folders[0],
              (EverythingElseFolder{"/h/Library/Caches/mixed", 4 * GB, 5 * GB, Group::protectedCaches}));
    EXPECT_EQ(breakdown.bytes(Group::otherApps), 4 * GB);
    // The game's 4 GB already count under otherApps, which leaves 6 - 4 = 2 GB of the Steam folder
    // for the app data.
    EXPECT_EQ(breakdown.bytes(Group::appData), 2 * GB);
}

TEST(EverythingElseBreakdown, GroupsMacOSAndTrashAreCappedByTheBudget) {
    Fixture fixture;
    fixture.measured("/h/Code", Group::developer, Kind::children, {{"/h/Code/a", 8 * GB}});
    fixture.measured("/h/Docs", Group::documents, Kind::children, {{"/h/Docs/b", 4 * GB}});
    fixture.measurement.macOSBytes = 3 * GB;
    const auto breakdown = fixture.build(10 * GB, {}, 1 * GB);
    EXPECT_EQ(breakdown.bytes(Group::developer), 8 * GB);
    // The developer group takes 8 of the 10 GB, so documents get the remaining 2 GB although 4
    // were measured. The cap applies to the group; its folder keeps the full 4 GB.
    EXPECT_EQ(breakdown.bytes(Group::documents), 2 * GB);
    EXPECT_EQ(breakdown[Group::documents]->folders[0].bytes, 4 * GB);
    // With the budget used up, macOS and the Trash drop to 0. They do not push system data below
    // zero, and the cut marks the result as approximate.
    EXPECT_EQ(breakdown.macOSBytes, 0);
    EXPECT_EQ(breakdown.trashBytes, 0);
    EXPECT_EQ(breakdown.systemDataBytes(), 0);
    EXPECT_TRUE(breakdown.isApproximate);

    // Without a macOS figure the Trash may take what is left.
    Fixture small;
    small.measured("/h/Code", Group::developer, Kind::children, {{"/h/Code/a", 2 * GB}});
    const auto loose = small.build(10 * GB, {}, 3 * GB);
    EXPECT_EQ(loose.macOSBytes, std::nullopt);
    EXPECT_EQ(loose.trashBytes, 3 * GB);
    // 10 - 2 for the group - 3 for the Trash leaves 5 GB. The managedByMacOS bucket has the same 5
    // GB, so the Trash is not part of it.
    EXPECT_EQ(loose.systemDataBytes(), 5 * GB);
    EXPECT_EQ(loose.bytes(EverythingElseBucket::managedByMacOS), 5 * GB);
    EXPECT_FALSE(loose.isApproximate);
    // The same sizes as before, but a recorded figure alone makes the result approximate.
    EXPECT_TRUE(small.build(10 * GB, {}, 3 * GB, true).isApproximate);

    // A negative budget is treated as 0, which caps the groups at 0 as well.
    const auto negative = small.build(-5);
    EXPECT_EQ(negative.everythingElseBytes, 0);
    EXPECT_EQ(negative.bytes(Group::developer), 0);
}

TEST(EverythingElseBreakdown, WholeRootsAreFoldersAndEmptyMeasurementsLeaveSystemData) {
    Fixture fixture;
    fixture.measured("/h/Library/Mail", Group::mailAndMessages, Kind::whole, {}, 2 * GB);
    fixture.measured("/h/Library/Messages", Group::mailAndMessages, Kind::whole, {}, 0);
    const auto breakdown = fixture.build(50 * GB);
    const auto* mail = breakdown[Group::mailAndMessages];
    // A whole root becomes one folder under its own path, with its loose bytes as the size.
    // Messages has 0 bytes and gets no folder.
    ASSERT_EQ(mail->folders.size(), 1u);
    EXPECT_EQ(mail->folders[0].path, "/h/Library/Mail");
    EXPECT_EQ(mail->smallerFolderCount, 0);

    const auto empty = Fixture().build(7 * GB, {}, 2 * GB);
    EXPECT_EQ(empty.measuredBytes(), 0);
    EXPECT_EQ(empty.systemDataBytes(), 5 * GB);
}

// Excluded roots and folders are passed over where they stand; the result
// is the breakdown of the measurement with them dropped, claims, whole
// roots and loose bytes included.
TEST(EverythingElseBreakdown, ExcludingIsBreakingDownTheMeasurementWithoutThem) {
    Fixture fixture;
    fixture.measured("/h/Docs", Group::documents, Kind::children,
                     {{"/h/Docs/big", 3 * GB}, {"/h/Docs/other", 2 * GB}, {"/h/Docs/small", GB / 2}}, GB);
    fixture.measured("/h/Library/Application Support", Group::appData, Kind::children,
                     {{"/h/Library/Application Support/Notes", 4 * GB}, {"/h/Library/Application Support/Tiny", 10}});
    fixture.measured("/h/Games", Group::otherApps, Kind::whole, {{"/h/Games/one", 5 * GB}, {"/h/Games/two", GB}}, GB);
    // The claim lies inside /h/Docs/other, so one exclusion below removes the folder that the
    // claim would reduce.
    const std::vector<OverviewSizedItem> claimed{{"/h/Docs/other/cache", GB}};
    const std::vector<std::set<std::string>> exclusions{
        {},
        {"/h/Docs/big"},
        {"/h/Docs/other"},
        {"/h/Docs"},
        {"/h/Games/one"},
        {"/h/Games"},
        {"/h/Docs/small", "/h/Library/Application Support/Notes"},
    };
    for (const auto& excluded : exclusions) {
        SCOPED_TRACE(::testing::PrintToString(excluded));
        // Matches full paths and not prefixes, so excluding /h/Docs works only because the root
        // itself is put to the predicate.
        const auto drops = [&](const std::string& path) { return excluded.contains(path); };
        const EverythingElseBreakdown filtered(fixture.measurement, claimed, 40 * GB, GB, false,
                                               EverythingElseBreakdown::defaultFloorBytes, drops);
        const EverythingElseBreakdown copied(fixture.measurement.droppingFolders(drops), claimed, 40 * GB, GB, false);
        EXPECT_EQ(filtered, copied);
    }
    // Each case above leaves something out: the exclusions are not ignored.
    const EverythingElseBreakdown whole(fixture.measurement, claimed, 40 * GB, GB, false);
    const EverythingElseBreakdown withoutGames(fixture.measurement, claimed, 40 * GB, GB, false,
                                               EverythingElseBreakdown::defaultFloorBytes,
                                               [](const std::string& path) { return path == "/h/Games/one"; });
    // The budget of 40 GB is far from used up, so no cap hides the difference: exactly the 5 GB of
    // the excluded folder are gone, though it sits inside a whole root.
    EXPECT_EQ(whole.bytes(Group::otherApps) - withoutGames.bytes(Group::otherApps), 5 * GB);
}

TEST(EverythingElseFolder, DisplayNameDropsATeamPrefix) {
    const auto shown = [](const std::string& name) { return EverythingElseFolder{"/g/" + name}.displayName(); };
    // A prefix goes only if it is ten capital letters or digits before a dot, with something after
    // the dot. Nine characters, a lower-case letter or an empty rest leave the name as it is.
    EXPECT_EQ(shown("ABCDE12345.com.example.app"), "com.example.app");
    EXPECT_EQ(shown("ABCDE1234.com.example.app"), "ABCDE1234.com.example.app");
    EXPECT_EQ(shown("ABCDe12345.com.example.app"), "ABCDe12345.com.example.app");
    EXPECT_EQ(shown("ABCDE12345."), "ABCDE12345.");
    EXPECT_EQ(EverythingElseFolder{"/h/Pictures/Photos Library.photoslibrary"}.name(), "Photos Library");
}

}  // namespace
}  // namespace vantorel
