/*
 * Checks how local Time Machine snapshots are read from tmutil's output, which of them may be
 * removed, and how a removal is judged afterwards. Stamps such as 2026-12-01-090000 are parsed to
 * dates, gathered in a sorted list, and split into kept and removable ones. Fake tools stand in
 * for tmutil and record their arguments, so no real snapshot is touched. The fixture fixes the
 * time zone before a stamp is read, because stamps are interpreted in local time.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Platform/ToolPaths.h"
#include "Services/StorageOverview/LocalSnapshots.h"
#include "support/FakeTools.h"
#include "support/LocalTimeZone.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// Stamps read in UTC, so a test's dates do not depend on the machine.
class LocalSnapshotsTest : public ::testing::Test {
protected:
    // Builds the expected date without the parser under test. timegm reads the fields as UTC
    // whatever the zone setting; the tm fields count years from 1900 and months from 0, hence the
    // subtractions.
    static Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        std::tm civil{};
        civil.tm_year = year - 1900;
        civil.tm_mon = month - 1;
        civil.tm_mday = day;
        civil.tm_hour = hour;
        civil.tm_min = minute;
        civil.tm_sec = second;
        return std::chrono::system_clock::from_time_t(::timegm(&civil));
    }
    // The date is dereferenced without a check, so the stamp must name a real moment. The suffix
    // changes the name but not the stamp, which lets two snapshots share one stamp.
    static LocalSnapshot snapshot(const std::string& stamp, const char* suffix = ".local") {
        return {"com.apple.TimeMachine." + stamp + suffix, stamp, *LocalSnapshotReader::date(stamp)};
    }

    fixtures::LocalTimeZone zone{"UTC0"};
};

// The shape and the calendar both have to fit. 29 February passes in 2024 but not in 2023, and
// hour 24, minute 60 and second 60 are refused instead of rolling over to the next unit. Missing
// digits and trailing text are refused too.
TEST_F(LocalSnapshotsTest, ReadsOnlyStampsThatNameARealMoment) {
    const struct {
        const char* stamp;
        std::optional<Date> date;
    } cases[] = {
        {"2026-12-01-083015", utc(2026, 12, 1, 8, 30, 15)},
        {"2026-12-31-235959", utc(2026, 12, 31, 23, 59, 59)},
        {"2024-02-29-120000", utc(2024, 2, 29, 12)},
        {"2023-02-29-120000", std::nullopt},
        {"2026-02-30-120000", std::nullopt},
        {"2026-13-01-120000", std::nullopt},
        {"2026-00-01-120000", std::nullopt},
        {"2026-12-00-120000", std::nullopt},
        {"2026-12-01-240000", std::nullopt},
        {"2026-12-01-126000", std::nullopt},
        {"2026-12-01-120060", std::nullopt},
        {"2026-12-01-12000", std::nullopt},
        {"026-12-01-120000", std::nullopt},
        {"2026-12-01-120000-1", std::nullopt},
        {"2026-12-01", std::nullopt},
        {"2026-1a-01-120000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalSnapshotReader::date(c.stamp), c.date) << c.stamp;
}

TEST_F(LocalSnapshotsTest, ParsesTheToolsLinesOldestFirst) {
    // The lines mix line endings and stray blanks, and one line ends with U+2028, given as its
    // three UTF-8 bytes. The literal is split after that escape because the c of "com" is a
    // hexadecimal digit and would otherwise be read as part of it.
    const std::string text =
        "Snapshots for disk /:\r\n"
        "com.apple.TimeMachine.2026-12-02-090000.local\n"
        "  com.apple.TimeMachine.2026-12-01-090000.backup\t\n"
        "com.apple.TimeMachine.2026-12-03-090000.local\xE2\x80\xA8"
        "com.apple.TimeMachine.2026-02-30-090000.local\n"
        "com.apple.TimeMachine.2026-12-02-090000.aaa\n";
    const auto list = LocalSnapshotReader::parse(text);
    // Six lines give four snapshots: the heading and the one dated 30 February drop out. The two
    // with the same stamp are ordered by name, so .aaa precedes .local.
    ASSERT_EQ(list.count(), 4u);
    EXPECT_EQ(list.names(),
              (std::vector<std::string>{
                  "com.apple.TimeMachine.2026-12-01-090000.backup", "com.apple.TimeMachine.2026-12-02-090000.aaa",
                  "com.apple.TimeMachine.2026-12-02-090000.local", "com.apple.TimeMachine.2026-12-03-090000.local"}));
    EXPECT_EQ(list.all().front().stamp, "2026-12-01-090000");
    EXPECT_TRUE(list.all().front().isFromLastBackup());
    EXPECT_EQ(list.oldest(), utc(2026, 12, 1, 9));
    EXPECT_EQ(list.newest(), utc(2026, 12, 3, 9));
    EXPECT_EQ(LocalSnapshotReader::parse("No snapshots\n").count(), 0u);
}

// Two stamps are kept: the newest of all, and the newest that ends in .backup. In the third case
// these are 3 December and 1 December, leaving 30 November and 2 December removable. When one
// snapshot is both, a single stamp is kept. Keeping goes by stamp and not by name, so both
// snapshots in the last case that share the newest stamp stay.
TEST_F(LocalSnapshotsTest, KeepsTheNewestAndTheNewestBackup) {
    const struct {
        const char* name;
        std::vector<LocalSnapshot> all;
        std::set<std::string> kept;
        size_t removable;
    } cases[] = {
        {"empty", {}, {}, 0},
        {"one snapshot", {snapshot("2026-12-01-090000")}, {"2026-12-01-090000"}, 0},
        {"an older backup",
         {snapshot("2026-12-01-090000", ".backup"), snapshot("2026-11-30-090000", ".backup"),
          snapshot("2026-12-02-090000"), snapshot("2026-12-03-090000")},
         {"2026-12-01-090000", "2026-12-03-090000"},
         2},
        {"the newest is the backup",
         {snapshot("2026-12-01-090000"), snapshot("2026-12-02-090000"), snapshot("2026-12-03-090000", ".backup")},
         {"2026-12-03-090000"},
         2},
        {"a kept stamp shared",
         {snapshot("2026-12-01-090000"), snapshot("2026-12-03-090000"), snapshot("2026-12-03-090000", ".x")},
         {"2026-12-03-090000"},
         1},
    };
    for (const auto& c : cases) {
        const LocalSnapshots list(c.all);
        EXPECT_EQ(list.keptStamps(), c.kept) << c.name;
        EXPECT_EQ(list.removable().size(), c.removable) << c.name;
        // The sizes alone could match with the wrong snapshots chosen, so this also checks that
        // nothing removable carries a kept stamp.
        for (const auto& gone : list.removable()) EXPECT_FALSE(c.kept.contains(gone.stamp)) << c.name;
    }
}

// The limit is exclusive: exactly 86'400 seconds is not yet old, one second more is. An empty list
// has no newest snapshot and is not old at any distance.
TEST_F(LocalSnapshotsTest, TheNewestIsOldOnlyAfterMoreThanADay) {
    const LocalSnapshots list({snapshot("2026-12-01-090000")});
    const Date newest = utc(2026, 12, 1, 9);
    EXPECT_FALSE(list.newestIsOld(newest + 86'400s));
    EXPECT_TRUE(list.newestIsOld(newest + 86'401s));
    EXPECT_FALSE(LocalSnapshots().newestIsOld(newest + 1000h));
}

TEST_F(LocalSnapshotsTest, ReadsThroughTheToolAndFailsWithIt) {
    {
        fixtures::FakeTool tool("tmutil", "echo 'com.apple.TimeMachine.2026-12-01-090000.local'");
        EXPECT_TRUE(LocalSnapshotReader::isAvailable());
        const auto list = LocalSnapshotReader::read();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 1u);
        EXPECT_EQ(tool.invocations(), (std::vector<std::vector<std::string>>{{"listlocalsnapshots", "/"}}));
    }
    {
        // The output is valid, but the exit status is 1. The status decides, so the reading fails
        // instead of returning a list that may be incomplete.
        fixtures::FakeTool tool("tmutil", "echo 'com.apple.TimeMachine.2026-12-01-090000.local'; exit 1");
        EXPECT_FALSE(LocalSnapshotReader::read());
    }
    {
        // A heading without snapshots is a successful reading of an empty list, which callers must
        // be able to tell from a failed one.
        fixtures::FakeTool tool("tmutil", "echo 'Snapshots for disk /:'");
        const auto list = LocalSnapshotReader::read();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 0u);
    }
    // The tool table is shared by the whole process, so it is saved here and restored at the end.
    // The checks in between use EXPECT, which continues after a failure, so the restore is still
    // reached.
    const auto table = ToolPaths::snapshot();
    ToolPaths::set("tmutil", "/nonexistent/tmutil");
    EXPECT_FALSE(LocalSnapshotReader::isAvailable());
    EXPECT_FALSE(LocalSnapshotReader::read());
    ToolPaths::restore(table);
}

TEST_F(LocalSnapshotsTest, DeletesStampsOneAfterTheOtherAndOnlyRealStamps) {
    // The tool fails each time, yet the second valid stamp is still passed to it: one failed
    // deletion does not stop the rest. Text that is not exactly a stamp, such as "--all", is
    // dropped before the tool is run.
    fixtures::FakeTool tool("tmutil", "exit 1");
    LocalSnapshotReader::deleteStamps(
        {"2026-12-01-090000", "--all", "2026-12-02-090000; rm -rf /", "2026-12-02-090000"});
    EXPECT_EQ(tool.invocations(), (std::vector<std::vector<std::string>>{
                                      {"deletelocalsnapshots", "2026-12-01-090000"},
                                      {"deletelocalsnapshots", "2026-12-02-090000"},
                                  }));
    // With no stamps the tool is not started, so the count of runs stays at 2.
    LocalSnapshotReader::deleteStamps({});
    EXPECT_EQ(tool.invocations().size(), 2u);
}

}  // namespace

namespace {

// Reuses the fixture's fixed time zone and its snapshot helper under a suite name of its own.
class RemovalVerdict : public LocalSnapshotsTest {};

// The verdict comes from looking for the targets in the later list. Of five targets, twoLeft still
// holds those of 2 and 4 November, so 3 are gone and 2 are left; the December snapshot was no
// target and does not count. The freed bytes appear only in a complete removal, and without a
// later list the result is unverified.
TEST_F(RemovalVerdict, JudgesFromTheListReadAfterwards) {
    std::vector<LocalSnapshot> five;
    // Pads with a literal zero, which gives valid stamps for the single-digit days used here.
    for (int day = 1; day <= 5; ++day) five.push_back(snapshot("2026-11-0" + std::to_string(day) + "-090000"));
    const LocalSnapshots twoLeft({five[1], five[3], snapshot("2026-12-01-090000")});
    const LocalSnapshots noneLeft({snapshot("2026-12-01-090000")});
    using Outcome = SnapshotRemovalOutcome;
    EXPECT_EQ(Outcome::judge(five, twoLeft, 3'000'000'000), Outcome::someLeft(3, 2));
    EXPECT_EQ(Outcome::judge(five, noneLeft, 3'000'000'000), Outcome::removed(5, 3'000'000'000));
    EXPECT_EQ(Outcome::judge(five, noneLeft, std::nullopt), Outcome::removed(5, std::nullopt));
    EXPECT_EQ(Outcome::judge(five, LocalSnapshots(five), 1), Outcome::noneRemoved());
    EXPECT_EQ(Outcome::judge({}, noneLeft, 1), Outcome::noneRemoved());
    EXPECT_EQ(Outcome::judge(five, std::nullopt, 1), Outcome::unverified());
}

}  // namespace
