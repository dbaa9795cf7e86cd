#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Views/AppCaches/AppCachesListPlan.h"

namespace vantorel::AppCaches {
namespace {

constexpr int64_t MB = 1'000'000;

CacheItem finding(const std::string& name, SafetyLevel level, int64_t bytes, Date modified = {}) {
    CacheLocation location{"/home/u/Library/Caches/" + name, bytes, modified, name};
    return CacheItem(name, location, name, false, SafetyInfo{level, "", "", "", {}});
}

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

    const auto plan = makeListPlan({live, saved, SafetyFilter::all, SortOption::sizeDesc, {}});

    // Equal sizes: the live A stays ahead of the saved D.
    EXPECT_EQ(namesOf(plan, live, saved), (std::vector<std::string>{"B", "A", "saved D"}));
    EXPECT_EQ(plan.sortedVisibleIndices, (std::vector<int>{1, 0}));
    EXPECT_EQ(plan.chipCounts, (std::map<SafetyFilter, int>{
                                   {SafetyFilter::all, 3}, {SafetyFilter::safe, 2}, {SafetyFilter::checkFirst, 1}}));
}

TEST(AppCachesListPlan, NothingAtAllGivesAnEmptyPlanWithoutChipCounts) {
    const std::vector<CacheItem> none;
    const auto plan = makeListPlan({none, none, SafetyFilter::all, SortOption::sizeDesc, {}});
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_TRUE(plan.chipCounts.empty());
    EXPECT_EQ(plan.chipCount(SafetyFilter::safe), 0);
}

TEST(AppCachesListPlan, AFilterThatMatchesNothingListsNothingButStillCounts) {
    const std::vector<CacheItem> live{finding("B", SafetyLevel::medium, 20 * MB),
                                      finding("C", SafetyLevel::unknown, 5 * MB)};
    const auto plan = makeListPlan({live, {}, SafetyFilter::safe, SortOption::sizeDesc, {}});
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_EQ(plan.chipCount(SafetyFilter::checkFirst), 1);
    EXPECT_EQ(plan.chipCount(SafetyFilter::all), 1);
}

TEST(AppCachesListPlan, RowsHiddenByASafeCleanupLeaveTheListButKeepTheirChipCount) {
    const std::vector<CacheItem> live{finding("A", SafetyLevel::safe, 1), finding("B", SafetyLevel::safe, 2)};
    const auto plan = makeListPlan({live, {}, SafetyFilter::safe, SortOption::sizeDesc, [](const CacheItem& item) {
                                        return item.appName == "B";
                                    }});
    EXPECT_EQ(namesOf(plan, live, {}), (std::vector<std::string>{"A"}));
    EXPECT_EQ(plan.chipCount(SafetyFilter::safe), 2);
}

TEST(AppCachesListPlan, EachSortOrderIsStableAndNamesIgnoreLetterCase) {
    const auto day = std::chrono::hours(24);
    const Date base{};
    const std::vector<CacheItem> live{
        finding("slack", SafetyLevel::safe, 3, base + 2 * day), finding("Zoom", SafetyLevel::safe, 1, base + 3 * day),
        finding("Slack", SafetyLevel::safe, 3, base + 1 * day), finding("arc", SafetyLevel::safe, 2, base + 2 * day)};
    struct Case {
        SortOption sort;
        std::vector<std::string> expected;
    };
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
    EXPECT_EQ(SafetyFilters::tooltipHint(SafetyFilter::all), "Show all items (Ctrl+Alt+1)");
}

TEST(AppCachesContextMenu, ExclusionThenSeparatorThenTheFileManagerEntriesLargestFirst) {
    const std::vector<ScanRowLocation> locations{{"/tmp/x/small", 10 * MB}, {"/tmp/x/big", 3'000 * MB}};
    const auto entries = contextMenuEntries([] {}, locations);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].title, "Exclude from scans");
    EXPECT_EQ(entries[1].kind, ScanRowMenuEntry::Kind::separator);
    EXPECT_EQ(entries[2].title, "Show in Finder");
    ASSERT_EQ(entries[2].entries.size(), 2u);
    EXPECT_EQ(entries[2].entries[0].title, "/tmp/x/big — 3 GB");
    EXPECT_EQ(entries[3].title, "Copy Paths");

    const auto onlyExclusion = contextMenuEntries([] {}, {});
    ASSERT_EQ(onlyExclusion.size(), 1u);
    EXPECT_EQ(onlyExclusion[0].title, "Exclude from scans");
    EXPECT_TRUE(contextMenuEntries({}, {}).empty());
}

}  // namespace
}  // namespace vantorel::AppCaches
