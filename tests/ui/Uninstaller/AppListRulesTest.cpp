/*
 * Checks the rules that turn scanned apps, saved apps, suites, totals and the user's search and
 * order into the list of entries shown. The tests of the whole list fill an AppListInputs and an
 * AppListState, run makeAppListPlan and compare the names it lists; the others call the matching,
 * sorting, size and label functions directly. Where an order is too long to write out, the
 * expected list is worked out a second way, by a plain stable sort or by matching and sorting
 * afresh. Opening times count back from the fixed listNow, so the relative days do not depend on
 * when the tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Models/AppSuiteGrouping.h"
#include "Views/Uninstaller/AppListRules.h"

namespace vantorel::Uninstaller {
namespace {

constexpr auto listDay = std::chrono::hours(24);
constexpr auto listHour = std::chrono::hours(1);
constexpr auto listMinute = std::chrono::minutes(1);

// The path is made from folder and name, so two apps of the same name need different folders to
// have different paths. The identifier holds the name too, so a search can hit an app through
// either.
InstalledApp listApp(const std::string& name, int64_t bundleBytes = 0, std::optional<Date> opened = std::nullopt,
                     const std::string& folder = "/home/u/Applications") {
    InstalledApp app;
    app.name = name;
    app.bundleURL = folder + "/" + name + ".app";
    app.bundleID = "com.example." + name;
    app.bundleSizeBytes = bundleBytes;
    app.lastOpened = opened;
    return app;
}

// A suite appears as its name in brackets and a single app as its plain name, so one list of
// strings shows order and grouping together. An entry without a group must hold at least one app,
// because front() is taken unchecked.
std::vector<std::string> namesOf(const AppListPlan& plan) {
    std::vector<std::string> names;
    for (const auto& entry : plan.entries)
        names.push_back(entry.group ? "[" + entry.group->name + "]" : entry.apps.front().name);
    return names;
}

std::vector<std::string> namesOf(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

// Noon, so an hour or a minute before is still the same day.
const Date listNow = Date{} + listDay * 20'000 + listHour * 12;

TEST(AppListRulesTest, SavedAppsFillTheListUntilTheScanFindsThemAgainAndAreNeverDoubled) {
    AppListInputs inputs;
    inputs.savedApps = {listApp("Cobalt"), listApp("Alpha"), listApp("Bravo")};
    // The saved apps go in as Cobalt, Alpha, Bravo and, with a default state and no totals, come
    // out by name.
    auto plan = makeAppListPlan(inputs, {});
    EXPECT_EQ(namesOf(plan), (std::vector<std::string>{"Alpha", "Bravo", "Cobalt"}));
    EXPECT_EQ(plan.savedPaths.size(), 3u);

    // Bravo is now both scanned and saved. It must still be listed once, and its path must leave
    // savedPaths, which keeps the paths of the apps known only from the saved list.
    inputs.installedApps = {listApp("Bravo")};
    plan = makeAppListPlan(inputs, {});
    EXPECT_EQ(namesOf(plan), (std::vector<std::string>{"Alpha", "Bravo", "Cobalt"}));
    EXPECT_FALSE(plan.savedPaths.contains("/home/u/Applications/Bravo.app"));
    EXPECT_TRUE(plan.savedPaths.contains("/home/u/Applications/Alpha.app"));
}

TEST(AppListRulesTest, SizeOrdersWaitForEveryTotalAndKeepEqualTotalsInInputOrder) {
    AppListInputs inputs;
    inputs.installedApps = {listApp("Small", 10), listApp("Big", 300), listApp("Tie", 300), listApp("Mid", 50)};
    AppListState state;
    state.selectedSort = AppSortOption::largest;
    // One total missing: name order, whatever was chosen.
    for (const auto& app : inputs.installedApps) inputs.removableBytesByAppID[app.id()] = app.bundleSizeBytes;
    inputs.removableBytesByAppID.erase(inputs.installedApps.front().id());
    EXPECT_EQ(currentSort(inputs, state), AppSortOption::nameAZ);
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Big", "Mid", "Small", "Tie"}));

    inputs.removableBytesByAppID[inputs.installedApps.front().id()] = 10;
    inputs.hasMeasuredAllTotals = true;
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Big", "Tie", "Mid", "Small"}));
    state.selectedSort = AppSortOption::smallest;
    // Smallest first is not largest first reversed: Big and Tie both total 300, so Big stays ahead
    // of Tie in either direction, as in installedApps.
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Small", "Mid", "Big", "Tie"}));
}

TEST(AppListRulesTest, RecencyPutsOpenedAppsFirstNewestFirstAndTiesByName) {
    AppListInputs inputs;
    const auto yesterday = listNow - listDay;
    inputs.installedApps = {listApp("Never B"), listApp("Old", 0, listNow - listDay * 40), listApp("Zed", 0, yesterday),
                            listApp("Ant", 0, yesterday), listApp("never a")};
    AppListState state;
    state.selectedSort = AppSortOption::recentlyUsed;
    // Ant and Zed were opened at the same moment, so the name decides, though Zed comes first in
    // the input. Apps never opened go after even the one from 40 days ago, and among them case is
    // ignored: comparing bytes would put "Never B" before "never a".
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)),
              (std::vector<std::string>{"Ant", "Zed", "Old", "never a", "Never B"}));
}

// Every order compares keys taken once per app (names through kept
// collation keys); the result is the order of a plain stable sort with the
// public comparisons, and a second sort, from kept keys, gives it again.
TEST(AppListRulesTest, EveryOrderEqualsAPlainStableSortWithThePublicComparisons) {
    // Several stems differ only in case or accent, such as Émile and emile. There a comparison of
    // bytes would part from a comparison of names.
    const std::vector<std::string> stems{"Photo", "photo", "Émile", "emile", "Zoë", "zoe", "Ångström", "b", "B"};
    AppListInputs inputs;
    std::vector<InstalledApp> apps;
    for (int k = 0; k < 60; ++k) {
        // As 7 and the nine stems share no factor, k * 7 runs through all of them in a mixed
        // order: 0, 7, 5, 3 and so on. Each fourth name goes without the suffix.
        const auto name = stems[static_cast<std::size_t>(k * 7) % stems.size()] + (k % 4 ? " Editor" : "");
        std::optional<Date> opened;
        // Each fifth app was never opened and the rest share three moments, while the totals take
        // only six values. Every order therefore meets many ties, and a sort that is not stable
        // would show.
        if (k % 5) opened = listNow - listDay * (k % 3);
        // Sixty apps share at most 18 names, so each gets a numbered folder. Without it, apps of
        // equal name would share a path and a swap between them could go unseen.
        apps.push_back(listApp(name, (k % 6) * 100, opened, "/home/u/Applications/" + std::to_string(k)));
        inputs.removableBytesByAppID[apps.back().id()] = (k % 6) * 100;
    }
    inputs.hasMeasuredAllTotals = true;
    for (const auto sort : allAppSortOptions()) {
        auto expected = apps;
        switch (sort) {
        case AppSortOption::largest:
            std::ranges::stable_sort(expected, [&](const auto& a, const auto& b) {
                return removableBytes(inputs, a) > removableBytes(inputs, b);
            });
            break;
        case AppSortOption::smallest:
            std::ranges::stable_sort(expected, [&](const auto& a, const auto& b) {
                return removableBytes(inputs, a) < removableBytes(inputs, b);
            });
            break;
        case AppSortOption::nameAZ:
            std::ranges::stable_sort(expected,
                                     [](const auto& a, const auto& b) { return comesBeforeByName(a.name, b.name); });
            break;
        case AppSortOption::recentlyUsed:
            std::ranges::stable_sort(expected, newerUse);
            break;
        }
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(sortedApps(apps, sort, inputs), expected) << rawValue(sort) << ", pass " << pass;
    }

    // Entries by name: a suite by its own name among single apps.
    std::vector<AppListEntry> entries;
    for (const auto& app : apps) entries.push_back(AppListEntry{std::nullopt, {app}});
    entries.push_back(
        AppListEntry{AppSuiteGroup{"/home/u/Applications/Suite", "émile suite", {}, std::nullopt}, {apps[0], apps[1]}});
    auto expected = entries;
    // The suite's members are apps 0 and 1, "Photo" and "b Editor", which by name belong the other
    // way round. sortedEntries must therefore order the apps inside a suite as well as the
    // entries.
    for (auto& entry : expected)
        if (entry.group) entry.apps = sortedApps(entry.apps, AppSortOption::nameAZ, inputs);
    std::ranges::stable_sort(expected, [](const AppListEntry& a, const AppListEntry& b) {
        return comesBeforeByName(a.group ? a.group->name : a.apps.front().name,
                                 b.group ? b.group->name : b.apps.front().name);
    });
    EXPECT_EQ(sortedEntries(entries, AppSortOption::nameAZ, inputs), expected);
}

TEST(AppListRulesTest, ASuiteSortsByItsNewestMemberOrItsMembersSumAndItsMembersFollowTheAppOrder) {
    AppListInputs inputs;
    const auto studio = listApp("Studio", 100, listNow - listDay * 30, "/home/u/Applications/Studio");
    const auto pro = listApp("Studio Pro", 100, listNow - listHour, "/home/u/Applications/Studio");
    // Chosen to lie between the members: its 150 is more than either one's 100 but less than their
    // sum of 200, and its day falls between one hour and 30 days. A suite judged by a single size
    // or by its oldest member would change places with it.
    const auto single = listApp("Single", 150, listNow - listDay);
    inputs.installedApps = {studio, pro, single};
    inputs.groups = {AppSuiteGroup{"/home/u/Applications/Studio", "Studio", {studio.id(), pro.id()}, std::nullopt}};
    for (const auto& app : inputs.installedApps) inputs.removableBytesByAppID[app.id()] = app.bundleSizeBytes;
    inputs.hasMeasuredAllTotals = true;

    AppListState state;
    state.selectedSort = AppSortOption::recentlyUsed;
    auto plan = makeAppListPlan(inputs, state);
    EXPECT_EQ(namesOf(plan), (std::vector<std::string>{"[Studio]", "Single"}));
    EXPECT_EQ(namesOf(plan.entries.front().apps), (std::vector<std::string>{"Studio Pro", "Studio"}));

    state.selectedSort = AppSortOption::largest;  // 200 against 150
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"[Studio]", "Single"}));
    state.selectedSort = AppSortOption::smallest;
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Single", "[Studio]"}));
}

TEST(AppListRulesTest, SearchesTrimFoldCaseMatchIdentifiersAndSuiteNamesAndNeverGroup) {
    const auto studio = listApp("Canvas", 0, std::nullopt, "/home/u/Applications/Studio");
    const auto helper = listApp("Helper", 0, std::nullopt, "/home/u/Applications/Studio");
    auto slack = listApp("Chat");
    // The name Chat does not hold the searched word; only this identifier does, and in another
    // case.
    slack.bundleID = "com.tinyspeck.Slack";
    const std::vector<InstalledApp> apps{studio, helper, slack, listApp("Slackline")};
    const std::vector<AppSuiteGroup> groups{
        AppSuiteGroup{"/home/u/Applications/Studio", "Studio", {studio.id(), helper.id()}, std::nullopt}};
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // Matches come back in the order of the apps given, not sorted. "studio" finds Canvas and
    // Helper through their suite, as neither has the word in its name or identifier.
    const Case cases[] = {
        {"  SLACK ", {"Chat", "Slackline"}},
        {"slack", {"Chat", "Slackline"}},
        {"\tstudio", {"Canvas", "Helper"}},
        {"   ", {"Canvas", "Helper", "Chat", "Slackline"}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(matchingApps(apps, c.query, std::nullopt, groups)), c.names) << c.query;

    AppListInputs inputs;
    inputs.installedApps = apps;
    inputs.groups = groups;
    AppListState state;
    // Spaces alone are no search, so the plan still groups the suite. With a real word its members
    // are listed one by one and the suite's own entry is gone.
    state.query = "   ";
    EXPECT_FALSE(isSearching(state));
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Chat", "Slackline", "[Studio]"}));
    state.query = "studio";
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, state)), (std::vector<std::string>{"Canvas", "Helper"}));
}

// One source serves every keystroke and order of a search, as the screen
// keeps it between them: each plan lists what matching then sorting the
// apps afresh lists, whatever searches and orders came before.
TEST(AppListRulesTest, AKeptSourceListsEachSearchAsMatchingAndSortingAfreshWould) {
    const std::vector<std::string> stems{"Photo Édit", "photo edit", "Émile", "Zoë", "Ångström", "Studio Pro"};
    AppListInputs inputs;
    for (int k = 0; k < 40; ++k) {
        std::optional<Date> opened;
        if (k % 4) opened = listNow - listDay * (k % 7);
        // The first six apps share one folder and become the members of the suite below.
        const auto folder =
            k < 6 ? std::string("/home/u/Applications/Studio") : "/home/u/Applications/" + std::to_string(k);
        inputs.installedApps.push_back(
            listApp(stems[static_cast<std::size_t>(k) % stems.size()] + " " + std::to_string(k % 9), (k % 5) * 100,
                    opened, folder));
        inputs.removableBytesByAppID[inputs.installedApps.back().id()] = (k % 5) * 100;
    }
    inputs.savedApps = {listApp("Photo Saved", 300, std::nullopt, "/home/u/Old")};
    inputs.groups = {AppSuiteGroup{"/home/u/Applications/Studio", "Lumen Suite", {}, std::nullopt}};
    for (int k = 0; k < 6; ++k)
        inputs.groups.front().appIDs.push_back(inputs.installedApps[static_cast<std::size_t>(k)].id());
    inputs.hasMeasuredAllTotals = true;
    // Built once and passed to each plan below. The expected lists start from source.apps too, so
    // this test covers matching, sorting and grouping, not how the source joins saved and scanned
    // apps.
    const auto source = makeAppListSource(inputs);
    // App 25 has the same name, "photo edit 7", since 7 and 25 leave the same remainders by 6 and
    // by 9. The single result expected at the end shows that the focus picks its app by id, not by
    // text.
    const UninstallerFocus focus{inputs.installedApps[7].id(), inputs.installedApps[7].name};

    // Five orders times nine queries must give 45 comparisons, five of them grouped, since only
    // the empty query is no search.
    int compared = 0;
    // The order largest comes first and last, so the source must still serve it after the other
    // orders have used it. The queries grow as in typing, then change case, accent and field,
    // match nothing with "zzz" and end empty.
    for (const auto sort : {AppSortOption::largest, AppSortOption::recentlyUsed, AppSortOption::nameAZ,
                            AppSortOption::smallest, AppSortOption::largest})
        for (const std::string query : {"p", "ph", "PHOTO ", "photo e", "é", "lumen", "com.example.z", "zzz", ""}) {
            AppListState state;
            state.query = query;
            state.selectedSort = sort;
            const auto kept = makeAppListPlan(inputs, state, source);
            if (!isSearching(state)) {
                // Grouped: the entries and each suite's members as sorting
                // the grouped entries afresh orders them.
                const auto grouped = sortedEntries(AppSuiteGrouping::entries(source.apps, inputs.groups),
                                                   currentSort(inputs, state), inputs);
                // Stops on a different number of entries, because the loop reads kept.entries at
                // the positions of grouped.
                ASSERT_EQ(kept.entries.size(), grouped.size());
                for (std::size_t k = 0; k < grouped.size(); ++k)
                    EXPECT_EQ(namesOf(kept.entries[k].apps), namesOf(grouped[k].apps)) << rawValue(sort) << " " << k;
                ++compared;
                continue;
            }
            const auto afresh = sortedApps(matchingApps(source.apps, query, std::nullopt, inputs.groups), sort, inputs);
            EXPECT_EQ(namesOf(kept), namesOf(afresh)) << rawValue(sort) << " \"" << query << "\"";
            ++compared;
        }
    AppListState focused;
    focused.query = focus.name;
    focused.focus = focus;
    EXPECT_EQ(namesOf(makeAppListPlan(inputs, focused, source)), (std::vector<std::string>{focus.name}));
    EXPECT_EQ(compared, 45);
}

TEST(AppListRulesTest, AFocusListsOnlyItsAppUntilTheTextChanges) {
    const auto sketch = listApp("Sketch");
    const auto sketchpad = listApp("Sketchpad");
    const std::vector<InstalledApp> apps{sketchpad, sketch};
    const UninstallerFocus focus{sketch.id(), "Sketch"};
    // Sketchpad contains "Sketch" as well and would match a plain search. While the text equals
    // the focus's name, only the focused app is listed.
    EXPECT_EQ(namesOf(matchingApps(apps, "Sketch", focus, {})), (std::vector<std::string>{"Sketch"}));
    // One more letter than the focus's name and the text counts again, so the focused app itself
    // drops out.
    EXPECT_EQ(namesOf(matchingApps(apps, "Sketchp", focus, {})), (std::vector<std::string>{"Sketchpad"}));
    // When the focused app is not among the apps, the result is empty; it does not fall back to a
    // text match on Sketchpad.
    EXPECT_TRUE(namesOf(matchingApps({sketchpad}, "Sketch", focus, {})).empty());
    AppListState state;
    // The query stays empty here: a focus alone counts as searching.
    state.focus = focus;
    EXPECT_TRUE(isSearching(state));
}

TEST(AppListRulesTest, SizesComeFromTheLastScanUntilMeasuredAndWaitWhileNothingIsKnown) {
    const auto measured = listApp("Measured", 40);
    const auto saved = listApp("Saved", 40);
    const auto zero = listApp("Zero");
    AppListInputs inputs;
    inputs.installedApps = {measured, saved, zero};
    // Saved sizes are keyed by bundle path, measured totals by app id.
    inputs.savedBytesByAppPath[saved.bundleURL.string()] = 900;
    inputs.savedBytesByAppPath[measured.bundleURL.string()] = 800;
    inputs.removableBytesByAppID[measured.id()] = 1'000;

    struct Case {
        InstalledApp app;
        bool fromLastScan;
        AppRowSize size;
    };
    // The size gives the bytes, whether the row still waits, and whether the value is from the
    // last scan. Gone has neither a total nor a saved size, so its bundle's own 70 bytes stand in,
    // while Saved shows its saved 900 and not its bundle's 40.
    const Case cases[] = {
        {measured, false, {1'000, false, false}},  // live beats saved once measured
        {saved, false, {900, false, true}},        // not measured yet: the saved value, marked
        {saved, true, {900, false, true}},
        {zero, false, {0, true, false}},  // nothing known, totals incomplete
        {listApp("Gone", 70), true, {70, false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(displayedSize(inputs, c.app, c.fromLastScan), c.size) << c.app.name;

    // With all totals in, an app that has none shows a plain 0 instead of waiting.
    inputs.hasMeasuredAllTotals = true;
    EXPECT_EQ(displayedSize(inputs, zero, false), (AppRowSize{0, false, false}));
    // A group of a saved and a live member sums both and is marked.
    EXPECT_EQ(displayedSize(inputs, {measured, listApp("Gone", 70)}, {"/home/u/Applications/Gone.app"}),
              (AppRowSize{1'070, false, true}));
}

TEST(AppListRulesTest, ActivityShowsOnlyUnderRecencyWithItsRelativeDay) {
    const auto today = listApp("Today", 0, listNow - listMinute);
    const auto yesterday = listApp("Yesterday", 0, listNow - listDay);
    EXPECT_FALSE(activityLabel(AppSortOption::nameAZ, today, listNow));
    EXPECT_FALSE(activityLabel(AppSortOption::largest, today, listNow));
    EXPECT_EQ(activityLabel(AppSortOption::recentlyUsed, listApp("Never"), listNow), "Not opened");
    EXPECT_EQ(activityLabel(AppSortOption::recentlyUsed, today, listNow), "Opened today");
    EXPECT_EQ(activityLabel(AppSortOption::recentlyUsed, yesterday, listNow), "Opened yesterday");
    // A group takes the label of its newest member, wherever that stands in the list.
    EXPECT_EQ(activityLabel(AppSortOption::recentlyUsed, std::vector<InstalledApp>{yesterday, today}, listNow),
              "Opened today");
    // An empty group gets no label at all, unlike a single app never opened, which gets "Not
    // opened".
    EXPECT_FALSE(activityLabel(AppSortOption::recentlyUsed, std::vector<InstalledApp>{}, listNow));
}

TEST(AppListRulesTest, ASearchForThisApplicationNeedsTwoLettersOfEitherName) {
    // The queries that count are, after trimming and ignoring case, the beginning of one of the
    // two names or the whole of it, from two letters up. A full name with more text after it
    // misses.
    const std::pair<const char*, bool> cases[] = {
        {"v", false},       {"b", false},       {"vantorel app", false}, {"  VANT ", true}, {"br", true},
        {"Brisklet", true}, {"vantorel", true}, {"brisklets", false},    {"", false},
    };
    for (const auto& [query, expected] : cases) EXPECT_EQ(searchesForKestro(query), expected) << query;
}

TEST(AppListRulesTest, SortLabelsAndGroupLines) {
    EXPECT_EQ(displayName(AppSortOption::largest), "Size (largest first)");
    EXPECT_EQ(displayName(AppSortOption::smallest), "Size (smallest first)");
    EXPECT_EQ(displayName(AppSortOption::nameAZ), "Name (A to Z)");
    EXPECT_EQ(displayName(AppSortOption::recentlyUsed), "Recently used");
    EXPECT_EQ(shortDisplayName(AppSortOption::largest), "Largest");
    EXPECT_EQ(shortDisplayName(AppSortOption::smallest), "Smallest");
    EXPECT_EQ(shortDisplayName(AppSortOption::nameAZ), "Name");
    EXPECT_EQ(shortDisplayName(AppSortOption::recentlyUsed), "Used");
    // Each option must come back unchanged from its raw value; text that is no raw value gives no
    // option, as the next check shows.
    for (const auto option : allAppSortOptions()) EXPECT_EQ(appSortOption(rawValue(option)), option);
    EXPECT_FALSE(appSortOption("sizeDesc"));

    // The selected part is left out at zero.
    EXPECT_EQ(groupCountLine(4, 0), "4 apps");
    EXPECT_EQ(groupCountLine(4, 1), "4 apps · 1 selected");
    EXPECT_EQ(groupSelection({"a", "b", "c"}, {}), GroupSelection::none);
    EXPECT_EQ(groupSelection({"a", "b", "c"}, {"a", "b"}), GroupSelection::mixed);
    // The selected "z" is not in the group and makes no difference: what counts is whether all,
    // some or none of the group's own ids are selected.
    EXPECT_EQ(groupSelection({"a", "b", "c"}, {"a", "b", "c", "z"}), GroupSelection::all);
}

}  // namespace
}  // namespace vantorel::Uninstaller
