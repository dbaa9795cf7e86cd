/*
 * Tests how live and saved cache rows become one filtered, sorted list with chip counts, and how
 * stored texts, filter rules and the context menu behave around it. A plan holds entries of an
 * index and a flag, and the flag tells which of the two input lists the index points into, so the
 * tests read a plan together with the lists it was made from. Small cases pin single rules with
 * literal results. A randomized case then compares makeListPlan with plainPlan, a slower and more
 * direct computation of the same answer.
 */
#include <gtest/gtest.h>

#include <QCollator>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Views/AppCaches/AppCachesListPlan.h"

namespace vantorel::AppCaches {
namespace {

// Decimal, not 1,048,576: the menu test relies on 3'000 * MB reading as "3 GB".
constexpr int64_t MB = 1'000'000;

// The name serves as key, folder and app name at once, so two findings with the same name share an
// id. That is how a saved row is made to collide with a live one.
CacheItem finding(const std::string& name, SafetyLevel level, int64_t bytes, Date modified = {}) {
    CacheLocation location{"/home/u/Library/Caches/" + name, bytes, modified, name};
    return CacheItem(name, location, name, false, SafetyInfo{level, "", "", "", {}});
}

// Resolves entries against the same two vectors, in the same order, that the plan was built from;
// other vectors would give wrong names or run out of range. The "saved " prefix lets one list of
// strings check both order and origin.
std::vector<std::string> namesOf(const ListPlan& plan, const std::vector<CacheItem>& live,
                                 const std::vector<CacheItem>& saved) {
    std::vector<std::string> names;
    for (const auto& entry : plan.sortedEntries)
        names.push_back((entry.isFromLastScan ? "saved " : "") +
                        (entry.isFromLastScan ? saved : live)[entry.index].appName);
    return names;
}

TEST(AppCachesListPlan, SavedRowsJoinLiveOnesUnlessALiveRowHasTheirIdAndNotSureCountsNowhere) {
    const std::vector<CacheItem> live{finding("A", SafetyLevel::safe, 10 * MB),
                                      finding("B", SafetyLevel::medium, 20 * MB),
                                      finding("C", SafetyLevel::unknown, 5 * MB)};
    const std::vector<CacheItem> saved{finding("B", SafetyLevel::medium, 20 * MB),
                                       finding("D", SafetyLevel::safe, 10 * MB)};

    // Saved B is dropped because live B has its id, and C is left out because its level is
    // unknown. That leaves B with 20 MB, then A and D with 10 MB each.
    const auto plan = makeListPlan({live, saved, SafetyFilter::all, SortOption::sizeDesc, {}});

    // Equal sizes: the live A stays ahead of the saved D.
    EXPECT_EQ(namesOf(plan, live, saved), (std::vector<std::string>{"B", "A", "saved D"}));
    // Holds live rows only, as indices into the live list in sorted order: B is live[1] and A is
    // live[0]. The saved D is in sortedEntries but not here.
    EXPECT_EQ(plan.sortedVisibleIndices, (std::vector<int>{1, 0}));
    // A, B and D make three for "all", A and D two for "safe", B one for "checkFirst". C adds to
    // none of them, and the second B is not counted again.
    EXPECT_EQ(plan.chipCounts, (std::map<SafetyFilter, int>{
                                   {SafetyFilter::all, 3}, {SafetyFilter::safe, 2}, {SafetyFilter::checkFirst, 1}}));
}

TEST(AppCachesListPlan, NothingAtAllGivesAnEmptyPlanWithoutChipCounts) {
    const std::vector<CacheItem> none;
    const auto plan = makeListPlan({none, none, SafetyFilter::all, SortOption::sizeDesc, {}});
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_TRUE(plan.chipCounts.empty());
    // A filter without an entry in the map reads as zero, so callers need no lookup of their own.
    EXPECT_EQ(plan.chipCount(SafetyFilter::safe), 0);
}

TEST(AppCachesListPlan, AFilterThatMatchesNothingListsNothingButStillCounts) {
    const std::vector<CacheItem> live{finding("B", SafetyLevel::medium, 20 * MB),
                                      finding("C", SafetyLevel::unknown, 5 * MB)};
    // Neither row is safe, so the list is empty, yet counts are taken before the filter: B adds
    // one to "checkFirst" and one to "all", while C with its unknown level adds nothing.
    const auto plan = makeListPlan({live, {}, SafetyFilter::safe, SortOption::sizeDesc, {}});
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_EQ(plan.chipCount(SafetyFilter::checkFirst), 1);
    EXPECT_EQ(plan.chipCount(SafetyFilter::all), 1);
}

TEST(AppCachesListPlan, RowsHiddenByASafeCleanupLeaveTheListButKeepTheirChipCount) {
    const std::vector<CacheItem> live{finding("A", SafetyLevel::safe, 1), finding("B", SafetyLevel::safe, 2)};
    // The last argument tells which live rows to hide. It takes B out of the list, but the chip
    // still counts both A and B.
    const auto plan = makeListPlan({live, {}, SafetyFilter::safe, SortOption::sizeDesc, [](const CacheItem& item) {
                                        return item.appName == "B";
                                    }});
    EXPECT_EQ(namesOf(plan, live, {}), (std::vector<std::string>{"A"}));
    EXPECT_EQ(plan.chipCount(SafetyFilter::safe), 2);
}

TEST(AppCachesListPlan, EachSortOrderIsStableAndNamesIgnoreLetterCase) {
    const auto day = std::chrono::hours(24);
    const Date base{};
    // Holds ties on purpose: "slack" and "Slack" share size 3, "slack" and "arc" share day 2, and
    // the two slacks are one name when case is ignored.
    const std::vector<CacheItem> live{
        finding("slack", SafetyLevel::safe, 3, base + 2 * day), finding("Zoom", SafetyLevel::safe, 1, base + 3 * day),
        finding("Slack", SafetyLevel::safe, 3, base + 1 * day), finding("arc", SafetyLevel::safe, 2, base + 2 * day)};
    struct Case {
        SortOption sort;
        std::vector<std::string> expected;
    };
    // Ties keep the input order in both directions, so ascending is not descending reversed:
    // "slack" at index 0 precedes "Slack" at index 2 under sizeDesc and sizeAsc alike. By date,
    // "slack" precedes "arc" both ways for the same reason.
    const Case cases[] = {
        {SortOption::sizeDesc, {"slack", "Slack", "arc", "Zoom"}},
        {SortOption::sizeAsc, {"Zoom", "arc", "slack", "Slack"}},
        {SortOption::dateNewest, {"Zoom", "slack", "arc", "Slack"}},
        {SortOption::dateOldest, {"Slack", "slack", "arc", "Zoom"}},
        {SortOption::nameAZ, {"arc", "slack", "Slack", "Zoom"}},
    };
    for (const auto& c : cases) {
        const auto plan = makeListPlan({live, {}, SafetyFilter::all, c.sort, {}});
        EXPECT_EQ(namesOf(plan, live, {}), c.expected) << SortOptions::rawValue(c.sort);
    }
}

// The plan worked out the plain way: every row filtered, then one stable
// sort comparing the folded names through the collator each time.
ListPlan plainPlan(const std::vector<CacheItem>& live, const std::vector<CacheItem>& saved, SafetyFilter filter,
                   SortOption sort, const std::function<bool(const CacheItem&)>& hidden) {
    // Keeps the item for comparing next to the entry that goes into the plan. The pointers lead
    // into live and saved, which stay unchanged while the rows are in use.
    struct Row {
        const CacheItem* item;
        Entry entry;
    };
    std::vector<Row> rows;
    ListPlan plan;
    std::map<SafetyFilter, int> counts;
    // One row can add to several chips: a safe row counts under "all" and "safe", an unknown one
    // under none.
    auto count = [&](const CacheItem& item) {
        for (const auto f : SafetyFilters::allCases)
            if (SafetyFilters::matches(f, item.safetyInfo)) ++counts[f];
    };
    for (int k = 0; k < static_cast<int>(live.size()); ++k) {
        // Counting comes before the filter and the hidden test, so the chip numbers depend on
        // neither.
        count(live[k]);
        if (SafetyFilters::matches(filter, live[k].safetyInfo) && !hidden(live[k]))
            rows.push_back({&live[k], {k, false}});
    }
    for (int k = 0; k < static_cast<int>(saved.size()); ++k) {
        // Compares with the whole live list, not just the listed rows. A saved row therefore stays
        // out even when its live twin is filtered away or hidden, and it is skipped before it can
        // be counted.
        if (std::ranges::any_of(live, [&](const CacheItem& item) { return item.id() == saved[k].id(); })) continue;
        count(saved[k]);
        // The hidden predicate is not asked about saved rows; it applies to live ones alone.
        if (SafetyFilters::matches(filter, saved[k].safetyInfo)) rows.push_back({&saved[k], {k, true}});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto folded = [](const CacheItem* item) { return QString::fromStdString(item->appName).toCaseFolded(); };
    // Rows arrive as live then saved, each in input order, and the stable sort keeps that order
    // among equals. This is the tie rule that makeListPlan has to reproduce.
    std::ranges::stable_sort(rows, [&](const Row& a, const Row& b) {
        switch (sort) {
        case SortOption::sizeDesc:
            return a.item->sizeBytes() > b.item->sizeBytes();
        case SortOption::sizeAsc:
            return a.item->sizeBytes() < b.item->sizeBytes();
        case SortOption::dateNewest:
            return a.item->lastModified() > b.item->lastModified();
        case SortOption::dateOldest:
            return a.item->lastModified() < b.item->lastModified();
        case SortOption::nameAZ:
            // Folding makes "Zoom" and "zoom" the same text before the collator sees them, so they
            // tie and fall back to input order.
            return collator.sortKey(folded(a.item)).compare(collator.sortKey(folded(b.item))) < 0;
        }
        return false;
    });
    for (const auto& row : rows) {
        if (!row.entry.isFromLastScan) plan.sortedVisibleIndices.push_back(row.entry.index);
        plan.sortedEntries.push_back(row.entry);
    }
    for (const auto& [f, n] : counts)
        if (n > 0) plan.chipCounts.emplace(f, n);
    return plan;
}

TEST(AppCachesListPlan, EveryFilterAndOrderEqualsThePlainSortAsNamesComeAndGo) {
    // Few distinct sizes, dates and names, so ties are common; names differ
    // in letter case and accents; some saved rows share a live row's id.
    std::mt19937 random(7);
    const std::vector<std::string> stems{"Zoom", "zoom", "arc", "Arc", "Éclair", "eclair", "slack", "Ölkarte", "b"};
    const SafetyLevel levels[] = {SafetyLevel::safe, SafetyLevel::medium, SafetyLevel::unknown};
    // All draws come from one generator with a fixed seed, so a failing round fails again when the
    // same build is rerun.
    auto makeRows = [&](const std::string& prefix, int count, int round) {
        std::vector<CacheItem> rows;
        for (int k = 0; k < count; ++k) {
            // Round 0 uses the nine bare stems, which makes equal names very common. Later rounds
            // append a number from 0 to 39, giving up to 360 different names.
            const auto name = stems[random() % stems.size()] + (round > 0 ? " " + std::to_string(random() % 40) : "");
            // Twice as many keys as rows: 300 live rows draw from k0 to k599 and 200 saved rows
            // from k0 to k399. Since both calls pass the prefix "k", many saved rows meet a live
            // id.
            const auto key = prefix + std::to_string(random() % (count * 2));
            rows.push_back(
                CacheItem(key,
                          CacheLocation{"/home/u/Library/Caches/" + key, static_cast<int64_t>(random() % 5) * MB,
                                        Date{} + std::chrono::hours(random() % 6), key},
                          name, false, SafetyInfo{levels[random() % 3], "", "", "", {}}));
        }
        return rows;
    };
    for (int round = 0; round < 3; ++round) {
        // Keys repeat within a list too; the plain way takes the first.
        auto live = makeRows("k", 300, round);
        auto saved = makeRows("k", 200, round);
        // Sizes run from 0 to 4 MB in whole steps, so this hides about a fifth of the live rows.
        const auto hidden = [](const CacheItem& item) { return item.sizeBytes() == 3 * MB; };
        for (const auto filter : SafetyFilters::allCases)
            for (const auto sort : SortOptions::allCases)
                for (const bool hiding : {false, true}) {
                    // Without hiding, makeListPlan gets an empty function and has to treat it as
                    // "hide nothing".
                    const std::function<bool(const CacheItem&)> hide =
                        hiding ? std::function<bool(const CacheItem&)>(hidden) : nullptr;
                    // plainPlan calls its predicate without testing it first, so it needs a real
                    // function that answers false where makeListPlan gets an empty one.
                    const auto expected = plainPlan(
                        live, saved, filter, sort, hiding ? hide : [](const CacheItem&) { return false; });
                    // Twice: the second plan finds what the first one kept.
                    for (int again = 0; again < 2; ++again)
                        EXPECT_EQ(makeListPlan({live, saved, filter, sort, hide}), expected)
                            << "round " << round << " " << SafetyFilters::rawValue(filter) << " "
                            << SortOptions::rawValue(sort) << (hiding ? " hiding" : "");
                }
    }
}

// A missing value and an unreadable one differ for the filter: nothing stored gives "safe", while
// "Safe" in the wrong letter case gives "all". For the sort order both give sizeDesc.
TEST(AppCachesListPlan, StoredTextsReadAsTheirValueOrFallBack) {
    EXPECT_EQ(storedSafetyFilter(std::nullopt), SafetyFilter::safe);
    EXPECT_EQ(storedSafetyFilter("checkFirst"), SafetyFilter::checkFirst);
    EXPECT_EQ(storedSafetyFilter("Safe"), SafetyFilter::all);
    EXPECT_EQ(storedSafetyFilter(""), SafetyFilter::all);
    EXPECT_EQ(storedSortOption(std::nullopt), SortOption::sizeDesc);
    EXPECT_EQ(storedSortOption("nameAZ"), SortOption::nameAZ);
    EXPECT_EQ(storedSortOption("NameAZ"), SortOption::sizeDesc);
}

TEST(AppCachesListPlan, SafetyFiltersMatchTheirLevelAndNeverAnUnknownOne) {
    struct Case {
        SafetyFilter filter;
        bool safe, medium, unknown;
    };
    // Columns are the expected matches for the safe, medium and unknown levels. The last column is
    // false throughout, so even "all" leaves unknown rows out.
    const Case cases[] = {{SafetyFilter::all, true, true, false},
                          {SafetyFilter::safe, true, false, false},
                          {SafetyFilter::checkFirst, false, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(SafetyFilters::matches(c.filter, {SafetyLevel::safe, "", "", "", {}}), c.safe);
        EXPECT_EQ(SafetyFilters::matches(c.filter, {SafetyLevel::medium, "", "", "", {}}), c.medium);
        EXPECT_EQ(SafetyFilters::matches(c.filter, {SafetyLevel::unknown, "", "", "", {}}), c.unknown);
    }
    // The chips of the two levels wear the levels' own symbols.
    EXPECT_EQ(SafetyFilters::chipSymbolName(SafetyFilter::safe, true), symbolName(SafetyLevel::safe, true));
    EXPECT_EQ(SafetyFilters::chipSymbolName(SafetyFilter::checkFirst, false), symbolName(SafetyLevel::medium, false));
    EXPECT_EQ(SafetyFilters::shortcutDigit(SafetyFilter::checkFirst), '3');
    // Each tooltip names the shortcut that works here, the digit the chip row binds.
    for (const auto filter : {SafetyFilter::all, SafetyFilter::safe, SafetyFilter::checkFirst})
        EXPECT_TRUE(SafetyFilters::tooltipHint(filter).ends_with(std::string("(Ctrl+Alt+") +
                                                                 SafetyFilters::shortcutDigit(filter) + ")"))
            << SafetyFilters::tooltipHint(filter);
    // The loop compares the hint with shortcutDigit alone and would pass if both changed together,
    // so one full literal pins the wording and the digit.
    EXPECT_EQ(SafetyFilters::tooltipHint(SafetyFilter::all), "Show all items (Ctrl+Alt+1)");
}

TEST(AppCachesContextMenu, ExclusionThenSeparatorThenTheFileManagerEntriesLargestFirst) {
    // The smaller location comes first, so the submenu order checked below can come only from
    // sorting by size.
    const std::vector<ScanRowLocation> locations{{"/tmp/x/small", 10 * MB}, {"/tmp/x/big", 3'000 * MB}};
    const auto entries = contextMenuEntries([] {}, locations);
    // Stops the test here on a wrong size, as the lines below index up to entries[3].
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].title, "Exclude from scans");
    EXPECT_EQ(entries[1].kind, ScanRowMenuEntry::Kind::separator);
    EXPECT_EQ(entries[2].title, "Show in File Manager");
    ASSERT_EQ(entries[2].entries.size(), 2u);
    // 3'000 * MB is 3,000,000,000 bytes, shown in decimal units as 3 GB.
    EXPECT_EQ(entries[2].entries[0].title, "/tmp/x/big — 3 GB");
    EXPECT_EQ(entries[3].title, "Copy Paths");

    // Without locations the separator goes along with the file manager entries, so no stray line
    // ends the menu.
    const auto onlyExclusion = contextMenuEntries([] {}, {});
    ASSERT_EQ(onlyExclusion.size(), 1u);
    EXPECT_EQ(onlyExclusion[0].title, "Exclude from scans");
    // An empty callback drops the exclusion entry as well, which leaves no menu at all.
    EXPECT_TRUE(contextMenuEntries({}, {}).empty());
}

}  // namespace
}  // namespace vantorel::AppCaches
