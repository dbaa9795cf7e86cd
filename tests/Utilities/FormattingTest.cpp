/*
 * Checks the text helpers for sizes, numbers, relative dates, durations, home-relative paths and
 * application names. The tests mostly run a table of inputs through one function and print the
 * failing input. Expected dates are built from local wall-clock parts, and the sweep over time
 * zones changes the process's TZ variable, so it has to put the variable back before another test
 * reads the local calendar. The display-path and bundle-name tests call functions that take no
 * home argument, so each creates its TempHome first and keeps it until the last expectation.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <plist/plist.h>

#include "Platform/AppBundles.h"
#include "Utilities/Formatting.h"
#include "Utilities/TimeTagline.h"
#include "support/TempHome.h"

using namespace vantorel;
using std::chrono::seconds;

TEST(Formatting, FileStyleSizes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000, and the precision grows with the unit: KB is whole, MB has one decimal,
    // GB and TB have two, with trailing zeros dropped. Rounding comes before the choice of unit,
    // so 999'960'000, which is 999.96 MB, would round to 1000.0 MB and is shown as "1 GB".
    // Negative counts read as zero, down to the smallest 64-bit value, which has no positive
    // counterpart to negate to.
    const Case cases[] = {
        {0, "0 bytes"},
        {-5, "0 bytes"},
        {std::numeric_limits<std::int64_t>::min(), "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // 1000 KB after rounding is the next unit
        {1'000'000, "1 MB"},
        {1'050'000, "1.1 MB"},
        {1'500'000, "1.5 MB"},
        {999'960'000, "1 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'234'567'890, "1.23 GB"},
        {2'000'000'000'000, "2 TB"},
        {5'000'000'000'000'000, "5,000 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372.04 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

TEST(Formatting, OneDecimalSizesRoundToNearestOrDown) {
    struct Case {
        std::int64_t bytes;
        const char* nearest;
        const char* down;
    };
    // Here the unit is chosen before rounding and the digits are not grouped. 999'960'000 is
    // 999.96 MB: to the nearest tenth it reads "1000 MB", without moving to GB, and rounded down
    // "999.9 MB". TB is the last unit, so larger values just grow in digits.
    const Case cases[] = {
        {0, "0 bytes", "0 bytes"},
        {-1, "0 bytes", "0 bytes"},
        {999, "999 bytes", "999 bytes"},
        {1'000, "1 KB", "1 KB"},
        {1'050, "1.1 KB", "1 KB"},
        {1'999, "2 KB", "1.9 KB"},
        {999'960'000, "1000 MB", "999.9 MB"},
        {12'500'000'000, "12.5 GB", "12.5 GB"},
        {1'000'000'000'000'000, "1000 TB", "1000 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatStorageBytes(c.bytes), c.nearest) << c.bytes;
        EXPECT_EQ(formatBytesRoundedDown(c.bytes), c.down) << c.bytes;
    }
}

TEST(Formatting, PlaceholdersAreFilledInOrderOrByPosition) {
    EXPECT_EQ(formatLocalized("%lld of %@", {3LL, std::string("five")}), "3 of five");
    EXPECT_EQ(formatLocalized("%2$@ then %1$@", {std::string("a"), std::string("b")}), "b then a");
    // 0.25 is exact in binary and so a true tie between 0.2 and 0.3; it goes to the even digit, as
    // printf does it.
    EXPECT_EQ(formatLocalized("%.1f seconds", {0.25}), "0.2 seconds");
    // printf would read the "% s" in "100% sure" as a conversion with a space flag. Here it has to
    // stay as text and take no argument, or the 7 would land in the wrong place.
    EXPECT_EQ(formatLocalized("100% sure, %lld%%", {7LL}), "100% sure, 7%");
    EXPECT_EQ(formatGroupedInteger(1234567), "1,234,567");
    EXPECT_EQ(formatGroupedInteger(-1000), "-1,000");
    EXPECT_EQ(formatGroupedInteger(999), "999");
}

TEST(Formatting, CompactAgoText) {
    const Date to{seconds{1'700'000'000}};
    struct Case {
        double elapsed;
        const char* text;
    };
    // Every unit is cut down, not rounded: 3'599 seconds are 59.98 minutes and read "59m ago".
    // Seconds are also cut to tens, so 59 reads "50s ago". Less than ten seconds, or a start that
    // lies in the future, reads "just now", and days are the largest unit.
    const Case cases[] = {
        {-30, "just now"},
        {0, "just now"},
        {9.9, "just now"},
        {10, "10s ago"},
        {59, "50s ago"},
        {60, "1m ago"},
        {3'599, "59m ago"},
        {3'600, "1h ago"},
        {86'399, "23h ago"},
        {86'400, "1d ago"},
        {10 * 86'400 + 5, "10d ago"},
    };
    for (const auto& c : cases) {
        // A negative elapsed time puts the start after the end. The cast goes to the clock's own
        // tick and not to whole seconds, so 9.9 really tests a moment just short of ten.
        const auto from = to - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(c.elapsed));
        EXPECT_EQ(compactAgoText(from, to), c.text) << c.elapsed;
    }
}

namespace {
// A local wall-clock time, so the cases hold in any time zone.
Date localDate(int year, int month, int day, int hour, int minute = 0) {
    // tm counts years from 1900 and months from 0. The -1 in tm_isdst lets mktime find out whether
    // summer time applies on that date; a 0 would shift summer dates by an hour. mktime also
    // carries a day past the month's end into the next month, so March 32 becomes April 1, which
    // the time zone test relies on.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}
}  // namespace

TEST(Formatting, RelativeDateTextByLocalCalendar) {
    const Date reference = localDate(2024, 3, 15, 12);
    struct Case {
        Date date;
        const char* text;
    };
    // The day words follow calendar days, not hours: March 14 at 00:05 is almost 36 hours back and
    // still "Yesterday". Other dates use the largest whole unit that has passed, cut down: March 5
    // is ten days back and reads "1 week ago", and January 10 is two months and five days back and
    // reads "2 months ago".
    const Case cases[] = {
        {localDate(2024, 3, 15, 0, 1), "Today"},
        {localDate(2024, 3, 15, 23, 59), "Today"},
        {localDate(2024, 3, 16, 23, 0), "Tomorrow"},
        {localDate(2024, 3, 14, 0, 5), "Yesterday"},
        {localDate(2024, 3, 12, 12), "3 days ago"},
        {localDate(2024, 3, 17, 9), "In 1 day"},  // two calendar days on, 45 hours away
        {localDate(2024, 3, 5, 12), "1 week ago"},
        {localDate(2024, 3, 29, 12), "In 2 weeks"},
        {localDate(2024, 1, 10, 12), "2 months ago"},
        {localDate(2022, 12, 1, 12), "1 year ago"},
        {localDate(2026, 4, 1, 12), "In 2 years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeDateText(c.date, reference), c.text) << std::chrono::system_clock::to_time_t(c.date);
    // Month ends: a month from the last day of January is Feb 29 in a leap year.
    EXPECT_EQ(relativeDateText(localDate(2024, 2, 28, 12), localDate(2024, 1, 31, 12)), "In 4 weeks");
    // Day 31 is held to the end of the shorter month, so these 29 days already make a month, while
    // the 28 days of the case above are still four weeks.
    EXPECT_EQ(relativeDateText(localDate(2024, 2, 29, 12), localDate(2024, 1, 31, 12)), "In 1 month");
    EXPECT_EQ(relativeDateText(localDate(2024, 3, 31, 12), localDate(2024, 1, 31, 12)), "In 2 months");
}

namespace {
// Runs `body` with the process's time zone set to `zone`, then puts the
// zone back; false when the machine has no data for the zone.
template <typename Body>
bool withTimeZone(const char* zone, Body body) {
    // tzset reports no error for a name it can't find; the C library then uses UTC, and the body
    // would run without the change of offset it is meant to cross.
    if (!std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone)) return false;
    // The text is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable. The optional keeps an unset variable apart from an empty one.
    const char* was = std::getenv("TZ");
    const std::optional<std::string> previous = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv("TZ", zone, 1);
    ::tzset();
    // A return inside the body leaves only the body, so the old zone is still restored afterwards.
    body();
    // A variable that was unset is removed again. Setting it to an empty text would mean UTC and
    // not the machine's own zone.
    previous ? ::setenv("TZ", previous->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    return true;
}

// The same local time `days` calendar days earlier, by the C library's own
// calendar: what the calendar moves must agree with, hour by hour.
std::time_t daysBeforeByMktime(std::time_t moment, int days) {
    std::tm local{};
    localtime_r(&moment, &local);
    // The day may drop to zero or below; mktime carries it into the month before. March 10, 2024
    // less 30 days is day -20, which becomes February 9.
    local.tm_mday -= days;
    // localtime_r filled in the summer time flag of the starting moment. Keeping it would move the
    // result by an hour whenever the other day has a different offset, so mktime has to decide
    // afresh.
    local.tm_isdst = -1;
    return std::mktime(&local);
}
}  // namespace

// Days moved across changes of offset (an hour, half an hour, a whole day
// skipped) land where mktime puts them, and the day words follow the local
// calendar there.
TEST(Formatting, CalendarDaysAgreeWithTheCLibraryAcrossChangesOfOffset) {
    struct Zone {
        const char* name;
        int year, month, day;     // around a change of offset
        bool checksWords = true;  // false where a whole day is skipped
    };
    // New York loses an hour in March and gains one in November, Lord Howe Island moves by half an
    // hour, and Apia went from December 29 straight to December 31.
    const Zone zones[] = {
        {"America/New_York", 2024, 3, 10},   {"America/New_York", 2024, 11, 3},     {"Europe/London", 2024, 3, 31},
        {"Australia/Lord_Howe", 2024, 4, 7}, {"Pacific/Apia", 2011, 12, 30, false},
    };
    int zonesRun = 0;
    for (const auto& zone : zones) {
        // A zone without data adds 0 and is passed over. The dates are built inside the lambda
        // because localDate must run after the zone has been switched.
        zonesRun += withTimeZone(zone.name, [&] {
            const Date middle = localDate(zone.year, zone.month, zone.day, 12);
            // Every half hour over four days around the change, each moved by 1, 2 and 30 days.
            for (int step = -96; step <= 96; ++step) {
                // The steps are elapsed time, 48 hours to each side, so local times that the
                // change skips don't come up and those it repeats come up twice.
                const Date date = middle + std::chrono::minutes(30 * step);
                const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
                for (const int days : {1, 2, 30}) {
                    const auto expected = std::chrono::system_clock::from_time_t(daysBeforeByMktime(seconds, days));
                    EXPECT_EQ(calendarDaysBefore(date, days), expected)
                        << zone.name << " " << seconds << " less " << days << " days";
                }
                if (!zone.checksWords) continue;
                // An hour earlier is today or, past midnight, yesterday.
                const std::time_t hourEarlier = seconds - 3600;
                std::tm now{};
                std::tm earlier{};
                localtime_r(&seconds, &now);
                localtime_r(&hourEarlier, &earlier);
                // The two moments are one hour apart, so comparing the day of the month is enough
                // to tell whether midnight lies between them.
                EXPECT_EQ(relativeDateText(date - std::chrono::hours(1), date),
                          earlier.tm_mday == now.tm_mday ? "Today" : "Yesterday")
                    << zone.name << " " << seconds;
            }
            if (!zone.checksWords) return;
            // The calendar day before, whatever its length, reads "Yesterday".
            const Date dayAfter = localDate(zone.year, zone.month, zone.day + 1, 0, 30);
            const Date dayBefore = localDate(zone.year, zone.month, zone.day - 1, 0, 30);
            // Only about an hour lies between 23:30 and 00:30, yet the calendar day differs.
            EXPECT_EQ(relativeDateText(localDate(zone.year, zone.month, zone.day, 23, 30), dayAfter), "Yesterday")
                << zone.name;
            // The reverse case: well over 24 hours lie between 00:30 and 11:00 on the next day,
            // and it is still "Tomorrow".
            EXPECT_EQ(relativeDateText(localDate(zone.year, zone.month, zone.day, 11), dayBefore), "Tomorrow")
                << zone.name;
            // The two noons can have different offsets. In London, January 31 to March 31 is an
            // hour short of 60 full days, and it must still count as two whole months.
            EXPECT_EQ(relativeDateText(localDate(zone.year, zone.month - 2, zone.day, 12), middle), "2 months ago")
                << zone.name;
        });
    }
    // If every zone were passed over, the test would succeed without having checked anything.
    ASSERT_GT(zonesRun, 0) << "no time zone data: scripts/bootstrap installs tzdata";
}

TEST(TimeTagline, CleanupDurations) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Below one second the text has one decimal and never goes under 0.1, even for zero or
    // negative input. From there on, whole seconds are rounded before they are split into minutes,
    // so 59.5 becomes 60 and reads "1m 0s", not "60 seconds". Minutes are not turned into hours:
    // 3'725 is 62 × 60 + 5.
    const Case cases[] = {
        {0, "0.1 seconds"}, {0.04, "0.1 seconds"}, {-3, "0.1 seconds"},  {0.5, "0.5 seconds"},
        {1.4, "1 second"},  {1.5, "2 seconds"},    {59.4, "59 seconds"}, {59.5, "1m 0s"},
        {61, "1m 1s"},      {3'600, "60m 0s"},     {3'725, "62m 5s"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeTagline::timeText(c.seconds), c.text) << c.seconds;
}

TEST(Formatting, AbbreviatingHome) {
    struct Case {
        const char* path;
        const char* home;
        const char* text;
    };
    // The home must match up to the end of a path component, so "/Users/ab" is not below
    // "/Users/a". A home of "/" or an empty one abbreviates nothing; otherwise every absolute path
    // would begin with a tilde.
    const Case cases[] = {
        {"/Users/a", "/Users/a/", "~"},
        {"/Users/a/Library/Caches", "/Users/a", "~/Library/Caches"},
        {"/Users/a/Library/Caches", "/Users/a/", "~/Library/Caches"},
        {"/Users/ab/Documents", "/Users/a", "/Users/ab/Documents"},
        {"/Applications/Foo.app", "/Users/a", "/Applications/Foo.app"},
        {"/Users/a", "/", "/Users/a"},
        {"/Users/a", "", "/Users/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(abbreviatingHome(c.path, c.home), c.text) << c.path << " | " << c.home;
}

TEST(Formatting, DisplayPathsAndShortLabelsUseTheCurrentHome) {
    fixtures::TempHome home;
    EXPECT_EQ(displayDirectoryPath(home.path("Library/./Caches/../Logs")), "~/Library/Logs");
    EXPECT_EQ(displayDirectoryPath(home.home()), "~");
    struct Case {
        std::filesystem::path url;
        std::string label;
    };
    // The label names the folder that holds the item, not the item itself. Below Library/Caches it
    // also names the next folder, which tells whose cache it is. Outside the home the folder's
    // full path is shown, even for another user's folder right beside it.
    const Case cases[] = {
        {home.path("notes.txt"), "Home folder"},
        {home.path("Library/file"), "Library"},
        {home.path("Library/Caches/com.example/data"), "Caches \u203A com.example"},
        {home.path("Library/Application Support/Foo/"), "Application Support"},  // a trailing slash changes nothing
        {home.path("Documents/report.pdf"), "~/Documents"},
        {"/Applications/Foo.app", "/Applications"},
        {home.base() / "Users/other/file", (home.base() / "Users/other").string()},
    };
    for (const auto& c : cases) EXPECT_EQ(shortLocationLabel(c.url), c.label) << c.url;
}

TEST(Formatting, AppNameWithoutExtension) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The extension is matched in any letter case, but only as a whole, so ".application" stays. A
    // name that is nothing but ".app" is kept, since removing it would leave an empty text.
    const Case cases[] = {
        {"Safari.app", "Safari"}, {"Safari.APP", "Safari"}, {".app", ".app"},
        {"a.app", "a"},           {"Notes", "Notes"},       {"Foo.application", "Foo.application"},
    };
    for (const auto& c : cases) EXPECT_EQ(appNameWithoutExtension(c.name), c.text) << c.name;
}

namespace {
// Real bundles often carry binary property lists.
void writeBinaryInfoPlist(const fixtures::TempHome& home, const std::filesystem::path& bundle,
                          const std::string& identifier) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each node put into it, so freeing the root at the end
    // frees them all.
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string("1.2"));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The length is passed along because binary data contains zero bytes, at which a plain C
    // string would end.
    home.writeFile((bundle / "Contents/Info.plist").string(), std::string(bytes, length));
    std::free(bytes);
    plist_free(root);
}
}  // namespace

TEST(Formatting, AppDisplayNameFindsInstalledBundles) {
    fixtures::TempHome home;
    const auto apps = home.roots().applications;
    const fixtures::FixtureTree machine(apps);
    machine.writeAppBundle("", "Google Chrome", "com.google.Chrome");
    writeBinaryInfoPlist(home, apps / "Adobe/Photoshop.app", "com.adobe.Photoshop");
    // Only an exact ".app" is an application; "X.APP" is neither taken nor entered.
    writeBinaryInfoPlist(home, apps / "Adobe/Shouting.APP", "com.adobe.Shouting");
    home.tree().writeAppBundle("Applications", "Personal", "org.example.personal");
    // Inner has a valid identifier but lies inside another bundle, so a search that entered
    // bundles would find it and fail the table below.
    machine.writeAppBundle("Nested.app/Contents/Helpers", "Inner", "org.example.inner");
    // This bundle stays in the searched folder during all the lookups, which shows that an
    // unreadable property list doesn't stop the search.
    home.writeFile((apps / "Broken.app/Contents/Info.plist").string(), "not a property list");

    struct Case {
        const char* identifier;
        std::optional<std::string> name;
    };
    // Identifiers match in any letter case. Photoshop's property list holds no name at all, so
    // that name can only come from the bundle's file name.
    const Case cases[] = {
        {"com.google.Chrome", "Google Chrome"}, {"COM.GOOGLE.CHROME", "Google Chrome"},
        {"com.adobe.Photoshop", "Photoshop"},   {"org.example.personal", "Personal"},
        {"com.adobe.Shouting", std::nullopt},   {"org.example.inner", std::nullopt},  // bundles are not entered
        {"com.example.missing", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(appDisplayName(c.identifier), c.name) << c.identifier;

    // The property list of "Shouting.APP" can be read when asked for directly, so the missing name
    // above is due to its extension and not to its contents.
    const auto info = AppBundles::infoDictionary(apps / "Adobe/Shouting.APP");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("CFBundleShortVersionString", ""), "1.2");
    EXPECT_FALSE(AppBundles::infoDictionary(apps / "Broken.app"));
}

TEST(Formatting, AppDisplayNamePrefersTheApplicationsRoot) {
    fixtures::TempHome home;
    // The copy in the home is written first and also sorts first by name, so neither order can
    // explain why "Original" wins.
    home.tree().writeAppBundle("Applications", "Copy", "com.example.same");
    home.tree().writeAppBundle(home.roots().applications.string(), "Original", "com.example.same");
    EXPECT_EQ(appDisplayName("com.example.same"), "Original");
}
