/*
 * Checks the pure functions behind the overview page: disk bar geometry, category names and
 * colours, category rows, the cleaning confirmation, the summary and the footnotes. Inputs are
 * built by hand, mostly through overviewFixtureBreakdown and overviewRowInput, and the results are
 * compared with exact texts or numbers, so a change of wording shows up here. No window, store or
 * disk is involved, and the tests share no state. Sizes in the texts are decimal, while the
 * large-file filter counts 1024 MB as 1 GB.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "Views/Overview/OverviewRules.h"

namespace vantorel::overview {
namespace {

using std::chrono::seconds;

// Each category given counts as recorded with its bytes; one left out gets no source at all.
// Whatever part of total less free the categories don't claim ends up in the "everything else"
// segment.
OverviewBreakdown overviewFixtureBreakdown(int64_t total, int64_t free, std::map<OverviewCategory, int64_t> bytes) {
    std::map<OverviewCategory, OverviewCategorySource> sources;
    for (const auto& [category, value] : bytes) sources[category] = OverviewCategorySource::recorded(value);
    return OverviewBreakdown(total, free, sources);
}

// ---- Bar geometry -----------------------------------------------------------

TEST(OverviewDiskBarRules, WidthsShareTheDrawableWidthWithAFloorOfFourTakenFromTheWidest) {
    struct Case {
        const char* what;
        std::vector<int64_t> values;
        double width;
        std::vector<double> expected;
    };
    // Gaps of 2 between runs come off first. For {1, 999} in 102 that leaves 100, shared as 0.1
    // and 99.9; the first is raised to 4 and the 3.9 it gained comes off the widest, leaving 96.
    // For {2, 499, 499} in 104 the shares are 0.2, 49.9 and 49.9; the missing 3.8 comes off the
    // first of the equal pair, giving 46.1. Three runs in a width of 3 can't even fit their gaps,
    // so each takes the floor of 4 and the bar overflows.
    const Case cases[] = {
        {"nothing", {}, 300, {}},
        {"all empty", {0, 0}, 300, {0, 0}},
        {"a sliver is raised and the widest pays", {1, 999}, 102, {4, 96}},
        {"of two equal widest runs only the first shrinks", {2, 499, 499}, 104, {4, 46.1, 49.9}},
        {"narrower than its gaps every run is four", {5, 5, 5}, 3, {4, 4, 4}},
        {"even split", {1, 1}, 202, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto widths = DiskBar::widths(c.values, c.width);
        // Asserted, not just expected, because the loop below indexes the expected list by the
        // same position.
        ASSERT_EQ(widths.size(), c.expected.size());
        // The shares come from floating-point division, so they are compared within a small
        // tolerance.
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.expected[i], 1e-9) << i;
    }
}

TEST(OverviewDiskBarRules, OnlyFreeAboveZeroFillsTheBarAndTheOthersLieAtZero) {
    // Seven values, as in the real bar, with free space last. A single drawn run has no gaps to
    // reserve, so it gets the whole 300.
    const std::vector<int64_t> values{0, 0, 0, 0, 0, 0, 500};
    const auto placements = DiskBar::layout(values, 300);
    ASSERT_EQ(placements.size(), 7u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(placements[i], (BarPlacement{0, 0})) << i;
    EXPECT_EQ(placements[6], (BarPlacement{0, 300}));
}

TEST(OverviewDiskBarRules, LayoutReservesGapsOnlyBetweenDrawnRuns) {
    // Two runs are drawn, so one gap of 2 comes off 202 and each gets 100. The empty run takes no
    // gap of its own: it lies at 100, where the first run ends, and the third starts at 102.
    const auto placements = DiskBar::layout({100, 0, 100}, 202);
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0], (BarPlacement{0, 100}));
    EXPECT_EQ(placements[1], (BarPlacement{100, 0}));
    EXPECT_EQ(placements[2], (BarPlacement{102, 100}));
}

TEST(OverviewDiskBarRules, APointerPicksTheRunItIsOverOrTheNearestWithTiesToTheLeft) {
    // The layout from the test above, with an empty run at 100 that a pointer must not pick.
    const std::vector<BarPlacement> placements{{0, 100}, {100, 0}, {102, 100}};
    struct Case {
        double x;
        std::optional<int> expected;
    };
    // The gap runs from 100 to 102. At 101 both neighbours are 1 away and the left one wins; at
    // 101.5 the right one is nearer. Positions beyond either end, 400 and -20, go to the last and
    // the first run, and no position gives index 1.
    const Case cases[] = {
        {50, 0},    {100, 0},  // the right edge belongs to the run
        {100.5, 0}, {101, 0},  // midway in the gap: the left one
        {101.5, 2}, {150, 2}, {400, 2}, {-20, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskBar::segmentIndex(c.x, placements), c.expected) << c.x;
    // With nothing drawn there is no nearest run, so the result is empty and not index 0.
    EXPECT_EQ(DiskBar::segmentIndex(10, {{0, 0}, {0, 0}}), std::nullopt);
}

TEST(OverviewDiskBarRules, TheAccessibilityTextNamesOnlyTheDrawnRuns) {
    // Used space is 112.3 GB less 100 GB, and App Caches claims all 12.3 GB of it. The rest is
    // therefore zero and goes unnamed, like the categories that have no bytes.
    const auto breakdown =
        overviewFixtureBreakdown(112'300'000'000, 100'000'000'000, {{OverviewCategory::appCaches, 12'300'000'000}});
    const auto segments = barSegments(breakdown);
    ASSERT_EQ(segments.size(), 7u);
    EXPECT_EQ(DiskBar::accessibilityText(segments), "App Caches 12.3 GB, Free 100 GB");
}

TEST(OverviewDiskBarRules, BarSegmentsAreAlwaysTheSevenInOrderWithTheUnclaimedRest) {
    const auto breakdown = overviewFixtureBreakdown(1000, 400, {{OverviewCategory::devTools, 100}});
    const auto segments = barSegments(breakdown);
    QStringList ids;
    for (const auto& segment : segments) ids << segment.id;
    // The order is fixed, and categories without bytes keep their place with zero. The checks
    // below index by position and rely on this.
    EXPECT_EQ(ids.join(','), "appCaches,devTools,largeFiles,apps,leftovers,everythingElse,free");
    EXPECT_EQ(segments[1].bytes, 100);
    EXPECT_EQ(segments[5].bytes, 500);  // 600 used less 100 claimed
    EXPECT_EQ(segments[5].color, "everythingElse");
    EXPECT_EQ(segments[6].bytes, 400);
    // The colour name is not the id here: the segment's id is "free".
    EXPECT_EQ(segments[6].color, "freeSpace");
}

TEST(OverviewDiskBarRules, BubblesAre109ForTheLargestAndShrinkByTheSquareRoot) {
    // The values fit 72 + 37 * sqrt(bytes / largest). A quarter of the largest gives a root of
    // 0.5, so 72 + 18.5 = 90.5, and a tiny category still stays above 72.
    EXPECT_DOUBLE_EQ(bubbleDiameter(400, 400), 109);
    EXPECT_DOUBLE_EQ(bubbleDiameter(100, 400), 90.5);
    EXPECT_GT(bubbleDiameter(1, 400), 72);
}

// ---- Style ------------------------------------------------------------------

TEST(OverviewCategoryStyleRules, ShareTextsRoundToATenthWithASliverAndAFloor) {
    // 0.0009 is 0.09%, which is more than nothing but below the smallest step, so it becomes
    // "<0.1%"; 0.001 just reaches that step. Zero and negative shares both give a bare "0%" with
    // no decimal.
    const std::pair<double, const char*> cases[] = {
        {0.0009, "<0.1%"}, {0.001, "0.1%"}, {0.5, "50.0%"}, {-0.2, "0%"}, {0, "0%"}, {1, "100.0%"},
    };
    for (const auto& [share, expected] : cases) EXPECT_EQ(CategoryStyle::shareText(share), expected) << share;
}

TEST(OverviewCategoryStyleRules, EachCategoryHasItsNameSymbolAndColours) {
    struct Case {
        OverviewCategory category;
        const char* name;
        const char* symbol;
        const char* tile;
    };
    const Case cases[] = {
        {OverviewCategory::appCaches, "App Caches", "internaldrive.fill", "appCachesTile"},
        {OverviewCategory::devTools, "Developer Tools", "hammer.fill", "devToolsTile"},
        {OverviewCategory::largeFiles, "Large Files", "doc.fill", "largeFiles"},
        {OverviewCategory::apps, "Installed apps", "square.grid.2x2.fill", "apps"},
        {OverviewCategory::leftovers, "Leftovers from deleted apps", "shippingbox.fill", "leftoversTile"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryStyle::name(c.category), c.name);
        EXPECT_EQ(CategoryStyle::symbol(c.category), c.symbol);
        EXPECT_EQ(CategoryStyle::tileColor(c.category), c.tile);
        // The plain colour is named by the category's raw value, while the tile's colour is a
        // separate name that the table spells out.
        EXPECT_EQ(CategoryStyle::color(c.category), QString::fromLatin1(rawValue(c.category)));
    }
}

TEST(OverviewCategoryStyleRules, TheLargeFilesLineNamesTheCountSizeAndAge) {
    // The filter is a size in MB and an age in days. Zero days drops the age part, 30 reads as "a
    // month" and 180 as "6 months". A count of 0 becomes "No files" and 1 takes the singular.
    EXPECT_EQ(largeFilesLine(0, {100, 0}), "No files over 100 MB");
    EXPECT_EQ(largeFilesLine(0, {100, 30}), "No files over 100 MB not used in a month");
    EXPECT_EQ(largeFilesLine(12, {500, 180}), "12 files over 500 MB not used in 6 months");
    EXPECT_EQ(largeFilesLine(1, {1024, 0}), "1 file over 1 GB");
    EXPECT_EQ(largeFilesLine(1, {1024, 30}), "1 file over 1 GB not used in a month");
}

// ---- Category rows ----------------------------------------------------------

CategoryRowInput overviewRowInput(OverviewCategory category, OverviewCategoryPhase phase) {
    CategoryRowInput input;
    input.category = category;
    input.phase = phase;
    input.bytes = 2'000'000'000;
    input.share = 0.02;
    // A fixed moment and not the real clock, so that the ages in the help text come out the same
    // on each run.
    input.now = Date{} + seconds(1'000'000);
    return input;
}

TEST(OverviewCategoryRowRules, EachPhaseSaysWhatItShouldAndOffersTheRightControl) {
    using Phase = OverviewCategoryPhase;
    using C = OverviewCategory;
    ScanRecord record;
    // 290 seconds before the input's `now`, or 4 minutes 50 seconds. The expected "4m ago" shows
    // that minutes are cut off, not rounded.
    record.completedAt = Date{} + seconds(1'000'000 - 290);
    record.bytes = 900;
    // The recorded count shows through as "7 items" where no safe bytes are known.
    record.count = 7;

    struct Case {
        const char* what;
        CategoryRowInput input;
        const char* status;
        RowTrailing trailing;
        bool badge;
        const char* help;
    };
    // Applies `change` to a fresh base input and returns it, so cases can't affect one another.
    // The parameter is `auto`, since each lambda has its own type.
    auto input = [](C category, Phase phase, auto change) {
        auto value = overviewRowInput(category, phase);
        change(value);
        return value;
    };
    const auto none = [](CategoryRowInput&) {};
    // Phase and record act together. While waiting, a record leaves "Up next" in place but brings
    // back the figure and the age of the scan; when not scanned, the record also supplies the
    // status, and without one the row offers a scan. The review badge is expected on large files,
    // apps and leftovers that have a figure, and not on caches or tools. An empty large-files
    // result offers to change the filter instead of showing a figure.
    const Case cases[] = {
        {"large files without access", input(C::largeFiles, Phase::needsAccess, none), "Needs Full Disk Access",
         RowTrailing::lock, false, ""},
        {"tools wait behind the caches", input(C::devTools, Phase::waiting, none), "Up next", RowTrailing::nothing,
         false, ""},
        {"tools wait with a record",
         input(C::devTools, Phase::waiting,
               [&](auto& v) {
                   // The flag and the record are separate fields, so a recorded case has to set
                   // both.
                   v.isRecorded = true;
                   v.record = record;
               }),
         "Up next", RowTrailing::figure, false, "Scanned 4m ago"},
        {"never scanned", input(C::devTools, Phase::notScanned, none), "Not scanned yet", RowTrailing::scan, false, ""},
        {"safe bytes", input(C::appCaches, Phase::ready, [](auto& v) { v.safeBytes = 1'500'000; }),
         "1.5 MB safe to clean", RowTrailing::figure, false, ""},
        {"no safe bytes", input(C::appCaches, Phase::ready, [](auto& v) { v.safeBytes = 0; }), "Nothing safe to clean",
         RowTrailing::figure, false, ""},
        {"no large files",
         input(C::largeFiles, Phase::ready,
               [](auto& v) {
                   // The count is left at its default, which reads as no files found.
                   v.largeFileFilter = {100, 0};
               }),
         "No files over 100 MB", RowTrailing::changeFilter, false, ""},
        {"twelve large files",
         input(C::largeFiles, Phase::ready,
               [](auto& v) {
                   v.largeFilesCount = 12;
                   v.largeFileFilter = {500, 180};
               }),
         "12 files over 500 MB not used in 6 months", RowTrailing::figure, true, ""},
        {"stale apps",
         input(C::apps, Phase::ready,
               [](auto& v) {
                   v.appsCount = 4;
                   // Three of the four apps are stale, and that number replaces the plain count;
                   // the next case leaves it out and gets "4 apps".
                   v.appsNotOpenedIn90Days = 3;
               }),
         "3 not opened in 90 days", RowTrailing::figure, true, ""},
        {"no stale apps", input(C::apps, Phase::ready, [](auto& v) { v.appsCount = 4; }), "4 apps", RowTrailing::figure,
         true, ""},
        {"apps measuring", input(C::apps, Phase::scanning, none), "Measuring each app and its files…",
         RowTrailing::figure, true, ""},
        {"apps listing", input(C::apps, Phase::scanning, [](auto& v) { v.isScanningInstalledApps = true; }),
         "Scanning…", RowTrailing::figure, true, ""},
        {"nothing left behind", input(C::leftovers, Phase::ready, none), "Nothing left behind", RowTrailing::figure,
         true, ""},
        {"a cache record without safe bytes",
         input(C::appCaches, Phase::notScanned,
               [&](auto& v) {
                   v.isRecorded = true;
                   v.record = record;
               }),
         "7 items", RowTrailing::figure, false, "Scanned 4m ago"},
        {"a cache record with safe bytes",
         input(C::appCaches, Phase::notScanned,
               [&](auto& v) {
                   v.isRecorded = true;
                   v.record = record;
                   // Zero safe bytes is an answer, "Nothing safe to clean", while a record without
                   // the value, as in the case above, falls back to its count. The change is made
                   // on the input's own copy, so the shared `record` stays as it was.
                   v.record->safeBytes = 0;
               }),
         "Nothing safe to clean", RowTrailing::figure, false, "Scanned 4m ago"},
        {"an empty large-files record",
         input(C::largeFiles, Phase::notScanned,
               [&](auto& v) {
                   v.isRecorded = true;
                   v.record = record;
                   // A recorded count of zero is treated like a fresh scan that found nothing: the
                   // row offers the filter, yet keeps the age of the scan.
                   v.record->count = 0;
               }),
         "No files over 100 MB", RowTrailing::changeFilter, false, "Scanned 4m ago"},
        {"a large-files record made before the size changed",
         input(C::largeFiles, Phase::notScanned,
               [&](auto& v) {
                   v.isRecorded = true;
                   v.record = record;
                   v.record->count = 1;
                   // The record carries the filter it was made with. Its one file was counted over
                   // 100 MB, so the status must name 100 and not the 500 chosen since; otherwise
                   // the old count would be shown against a limit it was never measured by.
                   v.record->largeFileFilter = LargeFileFilterSnapshot{100, 0};
                   v.largeFileFilter = {500, 0};
               }),
         "1 file over 100 MB", RowTrailing::figure, true, "Scanned 4m ago"},
        {"one app", input(C::apps, Phase::ready, [](auto& v) { v.appsCount = 1; }), "1 app", RowTrailing::figure, true,
         ""},
        {"one leftover", input(C::leftovers, Phase::ready, [](auto& v) { v.leftoversCount = 1; }), "1 item",
         RowTrailing::figure, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = categoryRow(c.input);
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.trailing, c.trailing);
        EXPECT_EQ(row.showsReviewBadge, c.badge);
        EXPECT_EQ(row.help, c.help);
        // These two are not columns of the table because they follow from the input: the size is
        // secondary exactly when it comes from a record, and the row shimmers exactly while it is
        // scanning.
        EXPECT_EQ(row.isSizeSecondary, c.input.isRecorded);
        EXPECT_EQ(row.isShimmering, c.input.phase == Phase::scanning);
    }
}

TEST(OverviewCategoryRowRules, TheFigureIsTheShareAndTheStorageSize) {
    auto input = overviewRowInput(OverviewCategory::appCaches, OverviewCategoryPhase::ready);
    // Zero gives "0 bytes" and a bare "0%". The second half rounds to a tenth: 12.345 GB to 12.3
    // GB, and 0.1234, or 12.34%, to 12.3%.
    input.bytes = 0;
    input.share = 0;
    auto row = categoryRow(input);
    EXPECT_EQ(row.sizeText, "0 bytes");
    EXPECT_EQ(row.shareText, "0%");
    input.bytes = 12'345'000'000;
    input.share = 0.1234;
    row = categoryRow(input);
    EXPECT_EQ(row.sizeText, "12.3 GB");
    EXPECT_EQ(row.shareText, "12.3%");
}

// The disk's "Installed apps" figure gives each byte to the first category
// that lists it: beside it the row says what the apps' own total (the App
// Uninstaller's) holds beyond it, and where that went.
TEST(OverviewCategoryRowRules, TheAppsRowSaysWhatItsFigureLeavesOutOfTheAppsOwnTotal) {
    using Phase = OverviewCategoryPhase;
    // Three nested sizes: the apps' own total, the part of it listed on this disk, and the part
    // the row's figure keeps. Total less listed lies on other drives, and listed less kept was
    // counted in the rows above. In the "both" case that is 10 - 7 = 3 MB and 7 - 4 = 3 MB; with
    // the cache it is 44.3 - 12.6 = 31.7 MB. A part that comes to zero is left out of the
    // sentence, and when both do there is no note.
    const struct {
        const char* what;
        Phase phase;
        int64_t appsBytes, listedBytes, claimedBytes;
        const char* note;
    } cases[] = {
        {"every byte is the apps'", Phase::ready, 6'000'000, 6'000'000, 6'000'000, ""},
        {"App Caches lists a cache of theirs", Phase::ready, 44'300'000, 44'300'000, 12'600'000,
         "44.3 MB in all; 31.7 MB of it counted in the rows above"},
        {"an app on another drive", Phase::ready, 5'000'000, 3'000'000, 3'000'000,
         "5 MB in all; 2 MB of it on other drives"},
        {"both", Phase::ready, 10'000'000, 7'000'000, 4'000'000,
         "10 MB in all; 3 MB of it counted in the rows above, 3 MB on other drives"},
        {"a figure still being measured says nothing", Phase::scanning, 44'300'000, 44'300'000, 12'600'000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = overviewRowInput(OverviewCategory::apps, c.phase);
        input.appsBytes = c.appsBytes;
        input.appsListedBytes = c.listedBytes;
        // The row's own figure is the claimed size, which replaces the 2 GB of the base input.
        input.bytes = c.claimedBytes;
        EXPECT_EQ(categoryRow(input).note, c.note);
        // No other category says so: their figures are their pages'.
        input.category = OverviewCategory::appCaches;
        EXPECT_EQ(categoryRow(input).note, "");
    }
}

// ---- Confirmation, summary, footnotes ---------------------------------------

TEST(OverviewConfirmationRules, TheTitleAddsTheSafeBytesAndEachCategoryShowsAgainstItsTotal) {
    const auto breakdown = overviewFixtureBreakdown(
        500'000'000'000, 100'000'000'000,
        {{OverviewCategory::appCaches, 12'300'000'000}, {OverviewCategory::devTools, 2'000'000'000}});
    // The first argument is the safe bytes of App Caches, the second those of the developer tools:
    // 3.4 MB + 1.5 MB gives the 4.9 MB in the title. The totals beside them come from the
    // breakdown.
    const auto content = confirmation(3'400'000, 1'000'000 + 500'000, breakdown);
    EXPECT_EQ(content.title, "Move 4.9 MB to the Trash?");
    EXPECT_EQ(content.explanation,
              "Only items marked Safe. They rebuild when needed, and you can put anything back from the Trash.");
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0].name, "App Caches");
    // Joined here with nothing in between, so the two parts must bring the " of " and its spaces
    // themselves.
    EXPECT_EQ(content.rows[0].safeText + content.rows[0].totalText, "3.4 MB of 12.3 GB");
    EXPECT_EQ(content.rows[1].name, "Developer Tools");
    EXPECT_EQ(content.rows[1].safeText + content.rows[1].totalText, "1.5 MB of 2 GB");

    // Zero safe bytes drops the developer tools row, although the breakdown still holds 2 GB for
    // that category.
    const auto cachesOnly = confirmation(1'500'000, 0, breakdown);
    ASSERT_EQ(cachesOnly.rows.size(), 1u);
    EXPECT_EQ(cachesOnly.rows[0].safeText + cachesOnly.rows[0].totalText, "1.5 MB of 12.3 GB");
    EXPECT_EQ(cachesOnly.title, "Move 1.5 MB to the Trash?");

    // Unknown safe bytes count as zero in the title and give no rows, even with no breakdown to
    // compare with.
    const auto nothing = confirmation(std::nullopt, std::nullopt, {});
    EXPECT_TRUE(nothing.rows.empty());
    EXPECT_EQ(nothing.title, "Move 0 bytes to the Trash?");
}

TEST(OverviewSummaryRules, TheSummaryWaitsForFiguresThenNamesUsedTotalAndFree) {
    // Without figures one text carries the waiting message and `used` stays empty, so no made-up
    // zero appears.
    EXPECT_EQ(summaryTexts({}).usedOfTotal, "Waiting for disk information");
    EXPECT_EQ(summaryTexts({}).used, "");
    // Used is total less free, 500 - 120 = 380 GB, so it is right even with no category recorded.
    const auto texts = summaryTexts(overviewFixtureBreakdown(500'000'000'000, 120'000'000'000, {}));
    EXPECT_EQ(texts.usedOfTotal, "380 GB of 500 GB used");
    EXPECT_EQ(texts.used, "380 GB used");
    EXPECT_EQ(texts.ofTotal, "of 500 GB");
    EXPECT_EQ(texts.free, "120 GB free");
}

TEST(OverviewFootnoteRules, TheTrashLineNeedsAReadableGigabyte) {
    struct Case {
        int64_t bytes;
        TrashReading reading;
        const char* expected;
    };
    // The limit is exactly 1,000,000,000 bytes and includes it: one byte less gives no line. The 5
    // GB cases are well above it and still give nothing, since a size counts only once the Trash
    // has been read.
    const Case cases[] = {
        {999'999'999, TrashReading::readable, ""},
        {1'000'000'000, TrashReading::readable,
         "1 GB of the used space is already in the Trash. Emptying it in the file manager frees it."},
        {5'000'000'000, TrashReading::measuring, ""},
        {5'000'000'000, TrashReading::unreadable, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trashFootnote(c.bytes, c.reading), c.expected) << c.bytes;
}

TEST(OverviewFootnoteRules, TheScheduleLineNamesTheDayAndTimeAndAPastDateMeansNow) {
    EXPECT_EQ(scheduleFootnote(std::nullopt, Date{}), "");
    // The real clock, as the text names days relative to now and in local time.
    const auto now = std::chrono::system_clock::now();
    // Builds the expected time with the default locale and the local time zone, so the test holds
    // on machines with other settings.
    const auto expectedTime = [](Date date) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
        return shortTimeText(QDateTime::fromSecsSinceEpoch(seconds).time(), QLocale());
    };
    // Thirty hours back falls on an earlier day, yet the line must say today with the time of
    // `now`: a missed clean is due at once, not in the past.
    EXPECT_EQ(scheduleFootnote(now - std::chrono::hours(30), now),
              QStringLiteral("Next scheduled clean: Today at ") + expectedTime(now));
    const auto line = scheduleFootnote(now + std::chrono::minutes(1), now);
    // The day is left unchecked because a minute from now may already be tomorrow when the test
    // runs just before midnight.
    EXPECT_TRUE(line.startsWith("Next scheduled clean: ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(expectedTime(now + std::chrono::minutes(1)))) << line.toStdString();
}

TEST(OverviewFootnoteRules, TheScheduleTimeIsTheShortStyleWithoutSecondsInEveryLocale) {
    // The 13 seconds occur in none of the expected texts, so finding "13" in a result means that
    // seconds were printed.
    const QTime time(22, 58, 13);
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale::c(), "22:58"},
        {QLocale(QLocale::German, QLocale::Germany), "22:58"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "10:58\u202fPM"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "22.58"},
    };
    for (const auto& c : cases) {
        const QString text = shortTimeText(time, c.locale);
        EXPECT_FALSE(text.contains(QStringLiteral("13"))) << text.toStdString();
        // The English text may hold U+202F, a narrow no-break space, or a plain space before PM,
        // depending on the locale data Qt carries. Both are accepted; for the other locales the
        // replacement changes nothing.
        EXPECT_TRUE(text == QString::fromUtf8(c.expected) ||
                    text == QString::fromUtf8(c.expected).replace(QChar(0x202f), QLatin1Char(' ')))
            << c.locale.name().toStdString() << ": " << text.toStdString();
    }
}

}  // namespace
}  // namespace vantorel::overview
