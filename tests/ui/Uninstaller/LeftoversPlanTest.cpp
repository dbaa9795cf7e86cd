/*
 * Checks how current leftovers and those saved from an earlier scan are merged into one plan of
 * sections and rows, with plain lists and no store or window. The tests build items, pass both
 * lists with the ticked ids and an order to makeLeftoversPlan, and compare what comes back. A plan
 * holds indexes and a flag for the list they belong to, not the items themselves. It can therefore
 * be read only beside the same two lists, unchanged, which is why leftoverPlanOrder takes them
 * again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Views/Uninstaller/LeftoversPlan.h"

namespace vantorel::Uninstaller {
namespace {

// With no name given, the headline falls back to the last part of the path, so "/h/Library/A" is
// shown as "A". The default reason puts items in one section, which lets the order tests read a
// single run of rows.
UninstallItem leftoverPlanItem(const std::string& path, int64_t bytes, MatchReason reason = MatchReason::bundleID,
                               const std::string& name = "", int daysOld = 40) {
    UninstallItem item;
    item.path = path;
    item.sizeBytes = bytes;
    item.matchReason = reason;
    item.safetyInfo.headline = name.empty() ? std::filesystem::path(path).filename().string() : name;
    // Dates count from the clock's epoch and not from today, so the result does not depend on the
    // day of the run. An age of 10 gives day 990 and an age of 50 gives day 950: the larger number
    // is the older item.
    item.lastModified = std::chrono::system_clock::time_point{} + std::chrono::days(1000 - daysOld);
    return item;
}

// The plan's rows, each as "<path>" or "saved:<path>", section by section.
std::vector<std::string> leftoverPlanOrder(const LeftoversPlan& plan, const std::vector<UninstallItem>& current,
                                           const std::vector<UninstallItem>& saved) {
    std::vector<std::string> order;
    for (const auto& section : plan.sections)
        for (const auto& entry : section.entries) {
            // Index 0 can occur twice in a plan, once for each list. The flag has to pick the list
            // before the index means anything.
            const auto& item = (entry.isFromLastScan ? saved : current)[static_cast<std::size_t>(entry.index)];
            order.push_back((entry.isFromLastScan ? "saved:" : "") + item.path.string());
        }
    return order;
}

// Stored text must match an order's name exactly, letter case included: "sizeAsc" is honoured
// while "SIZEASC" falls back to sizeDesc, as does a missing value.
TEST(LeftoversPlanTest, AStoredOrderThatIsMissingOrUnknownSortsLargestFirst) {
    struct Case {
        std::optional<std::string> stored;
        SortOption expected;
    };
    for (const auto& test : std::vector<Case>{{std::nullopt, SortOption::sizeDesc},
                                              {"sizeAsc", SortOption::sizeAsc},
                                              {"nameAZ", SortOption::nameAZ},
                                              {"dateOldest", SortOption::dateOldest},
                                              {"largest", SortOption::sizeDesc},
                                              {"SIZEASC", SortOption::sizeDesc},
                                              {"", SortOption::sizeDesc}})
        EXPECT_EQ(leftoversSortOption(test.stored), test.expected) << test.stored.value_or("<none>");
}

TEST(LeftoversPlanTest, SavedLeftoversShowOnlyUntilAFreshScanListsTheirPlainPath) {
    const std::vector<UninstallItem> saved{leftoverPlanItem("/h/Library/A", 10), leftoverPlanItem("/h/Library/B", 20),
                                           leftoverPlanItem("/h/Library/C", 30)};
    const std::set<std::string> none;
    std::vector<UninstallItem> current;
    auto plan = makeLeftoversPlan({current, saved, none, SortOption::sizeAsc});
    EXPECT_EQ(plan.savedShown, (std::vector<int>{0, 1, 2}));

    // B now has 25 bytes against the saved 20, so it is the path and not the whole item that hides
    // the saved copy. Saved indexes 0 and 2 remain, and ascending sizes 10, 25, 30 weave both
    // lists into one section.
    current = {leftoverPlanItem("/h/Library/B", 25)};
    plan = makeLeftoversPlan({current, saved, none, SortOption::sizeAsc});
    EXPECT_EQ(plan.savedShown, (std::vector<int>{0, 2}));
    EXPECT_EQ(leftoverPlanOrder(plan, current, saved),
              (std::vector<std::string>{"saved:/h/Library/A", "/h/Library/B", "saved:/h/Library/C"}));

    // Telling them apart goes by the plain path, not a standardized one.
    current = {leftoverPlanItem("/h/Library/./C", 30)};
    // The path with "./" names the same folder as saved C, yet its text differs, so index 2 stays
    // in savedShown and C has a row from each list.
    plan = makeLeftoversPlan({current, saved, none, SortOption::sizeAsc});
    EXPECT_EQ(plan.savedShown, (std::vector<int>{0, 1, 2}));
}

// Ties are built in on purpose: three items of 300 bytes, two of 100 and two that are 50 days old.
// Equal items keep list order, current before saved, and turning the direction round must not turn
// the ties round: one, three, four stay in that order under sizeDesc and sizeAsc alike.
TEST(LeftoversPlanTest, EachOrderIsStableWithCurrentLeftoversBeforeSavedOnes) {
    const std::vector<UninstallItem> current{
        leftoverPlanItem("/l/one", 300, MatchReason::bundleID, "beta", 10),
        leftoverPlanItem("/l/two", 100, MatchReason::bundleID, "Alpha", 50),
        leftoverPlanItem("/l/three", 300, MatchReason::bundleID, "gamma", 30),
    };
    const std::vector<UninstallItem> saved{
        leftoverPlanItem("/l/four", 300, MatchReason::bundleID, "ALPHA2", 20),
        leftoverPlanItem("/l/five", 100, MatchReason::bundleID, "delta", 50),
    };
    const std::set<std::string> none;
    struct Case {
        SortOption sort;
        std::vector<std::string> expected;
    };
    // For dateNewest the ages run 10, 20, 30, 50, 50, giving one, four, three, two, five. For
    // nameAZ the names run Alpha, ALPHA2, beta, delta, gamma, giving two, four, one, five, three.
    const std::vector<Case> cases{
        {SortOption::sizeDesc, {"/l/one", "/l/three", "saved:/l/four", "/l/two", "saved:/l/five"}},
        {SortOption::sizeAsc, {"/l/two", "saved:/l/five", "/l/one", "/l/three", "saved:/l/four"}},
        {SortOption::dateNewest, {"/l/one", "saved:/l/four", "/l/three", "/l/two", "saved:/l/five"}},
        {SortOption::dateOldest, {"/l/two", "saved:/l/five", "/l/three", "saved:/l/four", "/l/one"}},
        // By the shown name, letter case aside, never by the path.
        {SortOption::nameAZ, {"/l/two", "saved:/l/four", "/l/one", "saved:/l/five", "/l/three"}},
    };
    for (const auto& test : cases) {
        const auto plan = makeLeftoversPlan({current, saved, none, test.sort});
        // The order's raw name is added to the message, since the cases share this one line.
        EXPECT_EQ(leftoverPlanOrder(plan, current, saved), test.expected) << SortOptions::rawValue(test.sort);
    }
}

// The A to Z places made once per list order the rows exactly as collating
// their names does, equal names keeping the store's order; places made for
// other lists are not used.
TEST(LeftoversPlanTest, NamePlacesMadeOnceOrderAToZAsCollatingTheNamesDoes) {
    // The names hold accents, pairs that differ in letter case, and numbers at the start.
    // Comparing bytes would put "émile" after "Zoe", so a rank made that way would show up against
    // the collated order.
    const std::vector<std::string> names{"zoë",   "Zoe",      "émile", "Emile", "app b",
                                         "App B", "ångström", "10 x",  "2 x",   "B"};
    std::vector<UninstallItem> current;
    std::vector<UninstallItem> saved;
    // Steps of 7 through 10 names use each name three times in 30 items. Of those three, one has a
    // k divisible by 3 and goes to the saved list, and two go to the current one. So equal names
    // meet both within a list and across the lists, where the tie rule matters.
    for (std::size_t k = 0; k < 30; ++k) {
        auto item = leftoverPlanItem("/l/" + std::to_string(k), static_cast<int64_t>(k), MatchReason::bundleID,
                                     names[(k * 7) % names.size()]);
        (k % 3 ? current : saved).push_back(item);
    }
    const std::set<std::string> none;
    const auto ranks = leftoverNameRanks(current, saved);
    ASSERT_EQ(ranks.current.size(), current.size());
    ASSERT_EQ(ranks.saved.size(), saved.size());
    // The reference order: no ranks are passed, so the plan has to collate the names itself.
    const auto collated = makeLeftoversPlan({current, saved, none, SortOption::nameAZ});
    EXPECT_EQ(leftoverPlanOrder(makeLeftoversPlan({current, saved, none, SortOption::nameAZ, nullptr, &ranks}), current,
                                saved),
              leftoverPlanOrder(collated, current, saved));
    // Names equal but for letter case share a place.
    const auto placeOf = [&](const std::string& name) {
        // A rank list runs parallel to its item list, so the same k reads the name and its place.
        // The first item with the name is enough, as items of equal name share a place.
        for (std::size_t k = 0; k < current.size(); ++k)
            if (current[k].safetyInfo.headline.str() == name) return ranks.current[k];
        for (std::size_t k = 0; k < saved.size(); ++k)
            if (saved[k].safetyInfo.headline.str() == name) return ranks.saved[k];
        return -1;
    };
    EXPECT_EQ(placeOf("app b"), placeOf("App B"));
    // Letter case is set aside here: as bytes, the capital "B" would come before the small "a".
    EXPECT_LT(placeOf("app b"), placeOf("B"));
    EXPECT_LT(placeOf("B"), placeOf("Zoe"));

    // Places of another list: ignored, the names are collated.
    const auto shorter = leftoverNameRanks({current.begin(), current.end() - 1}, saved);
    // Leaving out the last current item gives 19 places for 20 current rows. The plan has to
    // notice the mismatch and still return the collated order.
    EXPECT_EQ(leftoverPlanOrder(makeLeftoversPlan({current, saved, none, SortOption::nameAZ, nullptr, &shorter}),
                                current, saved),
              leftoverPlanOrder(collated, current, saved));
}

TEST(LeftoversPlanTest, SectionsFollowTheReasonRankWithNameMatchesLastAndEmptyOnesLeftOut) {
    // The sizes work against the expected order: the name match is largest with 900 bytes, yet its
    // section must come last. Size sorts rows inside a section and has no say in the order of
    // sections.
    const std::vector<UninstallItem> current{
        leftoverPlanItem("/l/name", 900, MatchReason::appName),
        leftoverPlanItem("/l/catalog", 800, MatchReason::dotFolderCatalog),
        leftoverPlanItem("/l/bundle", 10, MatchReason::bundleID),
        leftoverPlanItem("/l/ledger", 700, MatchReason::ownerLedger),
        leftoverPlanItem("/l/bundle2", 20, MatchReason::bundleID),
    };
    const std::vector<UninstallItem> saved{leftoverPlanItem("/l/cross", 5, MatchReason::libraryCrossEvidence),
                                           leftoverPlanItem("/l/app", 5, MatchReason::appBundle)};
    const std::set<std::string> none;
    const auto plan = makeLeftoversPlan({current, saved, none, SortOption::sizeDesc});
    std::vector<MatchReason> reasons;
    for (const auto& section : plan.sections) reasons.push_back(section.reason);
    // Seven items make six sections, because the two bundleID items share one. A reason without
    // items gets no section at all.
    EXPECT_EQ(reasons, (std::vector<MatchReason>{MatchReason::appBundle, MatchReason::bundleID,
                                                 MatchReason::ownerLedger, MatchReason::dotFolderCatalog,
                                                 MatchReason::libraryCrossEvidence, MatchReason::appName}));
    ASSERT_EQ(plan.sections[1].entries.size(), 2U);
    // Entries 4 and 2 are positions in the current list: bundle2 with 20 bytes goes before bundle
    // with 10 under sizeDesc.
    EXPECT_EQ(plan.sections[1].entries[0], (LeftoverEntry{4, false}));
    EXPECT_EQ(plan.sections[1].entries[1], (LeftoverEntry{2, false}));
}

TEST(LeftoversPlanTest, SelectAllCountsCurrentLeftoversOnly) {
    const std::vector<UninstallItem> two{leftoverPlanItem("/l/a", 1), leftoverPlanItem("/l/b", 2)};
    const std::vector<UninstallItem> none;
    const std::vector<UninstallItem> saved{leftoverPlanItem("/l/s", 3)};
    struct Case {
        const char* name;
        // A pointer lets several cases share one list. The lists are declared before the cases, so
        // they outlive them.
        const std::vector<UninstallItem>* current;
        std::set<std::string> selected;
        SelectAllTriState state;
        bool canSelectAll;
    };
    // Ticked ids count only when a current leftover carries them. "/l/a" with an empty current
    // list gives none, and the additional "/l/s" of a saved row does not turn all into mixed.
    const std::vector<Case> cases{
        {"only saved rows", &none, {}, SelectAllTriState::none, false},
        {"a stale tick with only saved rows", &none, {"/l/a"}, SelectAllTriState::none, false},
        {"nothing ticked", &two, {}, SelectAllTriState::none, true},
        {"one of two", &two, {"/l/b"}, SelectAllTriState::mixed, true},
        {"both", &two, {"/l/a", "/l/b"}, SelectAllTriState::all, true},
        {"both and a saved one's id", &two, {"/l/a", "/l/b", "/l/s"}, SelectAllTriState::all, true},
    };
    for (const auto& test : cases) {
        const auto plan = makeLeftoversPlan({*test.current, saved, test.selected, SortOption::sizeDesc});
        EXPECT_EQ(plan.selectAll, test.state) << test.name;
        EXPECT_EQ(plan.canSelectAll, test.canSelectAll) << test.name;
    }
    // The result tells whether a click on the box ticks: it does from none and from mixed, and it
    // clears only from all.
    EXPECT_TRUE(leftoversSelectAllTicks(SelectAllTriState::none));
    EXPECT_TRUE(leftoversSelectAllTicks(SelectAllTriState::mixed));
    EXPECT_FALSE(leftoversSelectAllTicks(SelectAllTriState::all));
    // The ids are the path strings, in the order of the list.
    EXPECT_EQ(leftoverIDs(two), (std::vector<std::string>{"/l/a", "/l/b"}));
}

TEST(LeftoversPlanTest, NothingCurrentAndNothingSavedIsAnEmptyPlan) {
    const std::vector<UninstallItem> none;
    const std::set<std::string> ticks;
    // The empty plan is asked for with a name order, so collating has to cope with no names at
    // all.
    EXPECT_TRUE(makeLeftoversPlan({none, none, ticks, SortOption::nameAZ}).isEmpty());
}

}  // namespace
}  // namespace vantorel::Uninstaller
