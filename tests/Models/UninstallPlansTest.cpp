/*
 * Exercises the data model behind uninstalling: the categories and match reasons, the plan for one
 * app, the plan for several apps, the orphan plan and the grouping of apps into suites. Apps and
 * items are built in memory by two helpers, so paths serve as plain identifiers here. Selection
 * flags on the items drive the results: the tests flip a flag and ask the plan again, which shows
 * that totals, header state and suite warnings follow the current items. Suite grouping takes the
 * team lookup as a callback, which lets a map stand in for real bundles.
 */
#include <gtest/gtest.h>

#include "Models/AppSuiteGrouping.h"
#include "Models/UninstallPlans.h"

using namespace vantorel;
using C = UninstallCategory;
using Header = UninstallAppPlan::HeaderSelection;

namespace {

// The name is the file name without its last extension, so "/Applications/S/Uninstall S.app"
// becomes "Uninstall S". The suite tests depend on this, because the uninstaller is recognised by
// name when there is no identifier.
InstalledApp appAt(const std::string& path, std::optional<std::string> identifier = std::nullopt) {
    InstalledApp app;
    app.name = std::filesystem::path(path).stem().string();
    app.bundleURL = path;
    app.bundleID = std::move(identifier);
    return app;
}

// A value in keptFor marks the item as kept for that other app, which takes it out of what the
// header ticks.
UninstallItem item(const std::string& path, C category, bool selected, int64_t size = 10,
                   std::optional<std::string> keptFor = std::nullopt) {
    UninstallItem result;
    result.path = path;
    result.category = category;
    result.isSelected = selected;
    result.sizeBytes = size;
    result.keptForApp = std::move(keptFor);
    return result;
}

TEST(UninstallCategoryTest, ReviewListsFollowTheSortOrderNotTheDeclaration) {
    auto categories = allUninstallCategories();
    // std::sort does not keep the order of equal elements, so the fixed list below also needs each
    // category to have a sort order of its own.
    std::sort(categories.begin(), categories.end(), [](C a, C b) { return sortOrder(a) < sortOrder(b); });
    std::vector<std::string> names;
    for (auto category : categories) names.push_back(displayName(category));
    EXPECT_EQ(names, (std::vector<std::string>{"Application", "Application Support", "Home Folder Data", "Containers",
                                               "Group Containers", "Caches", "Saved State", "Logs", "Preferences",
                                               "Launch Agents", "Launch Daemons", "Other"}));
    for (auto category : allUninstallCategories()) EXPECT_EQ(uninstallCategory(rawValue(category)), category);
    // "Caches" is the display name of a category, not its raw value, so the lookup finds nothing.
    // Display names must not be used as stored keys.
    EXPECT_EQ(uninstallCategory("Caches"), std::nullopt);
}

TEST(UninstallCategoryTest, AFlatpaksOwnHomeIsNamedAppDataAndEveryOtherItemByItsCategory) {
    // The special name needs both the containers category and a path exactly one folder below
    // .var/app. A trailing slash makes no difference, but .var/app itself, a folder deeper inside,
    // or another category falls back to the category's name.
    const struct {
        C category;
        const char* path;
        const char* name;
    } cases[] = {
        {C::containers, "/home/u/.var/app/org.example.Flatapp", "App data"},
        {C::containers, "/home/u/.var/app/org.example.Flatapp/", "App data"},
        {C::containers, "/home/u/Library/Containers/com.example.app", "Containers"},
        {C::containers, "/home/u/.var/app", "Containers"},
        {C::containers, "/home/u/.var/app/org.example.Flatapp/config", "Containers"},
        {C::applicationSupport, "/home/u/.var/app/org.example.Flatapp", "Application Support"},
    };
    for (const auto& each : cases) EXPECT_EQ(displayName(each.category, each.path), each.name) << each.path;
}

TEST(MatchReasonTest, OnlyIdentityTiesAreHighConfidenceAndNameMatchesComeLast) {
    // Listed out of rank order on purpose, so that the sort below has something to do.
    std::vector<MatchReason> reasons{MatchReason::appName,     MatchReason::libraryCrossEvidence,
                                     MatchReason::groupID,     MatchReason::dotFolderCatalog,
                                     MatchReason::ownerLedger, MatchReason::bundleID,
                                     MatchReason::appBundle};
    std::sort(reasons.begin(), reasons.end(),
              [](MatchReason a, MatchReason b) { return leftoverSectionRank(a) < leftoverSectionRank(b); });
    EXPECT_EQ(reasons, (std::vector<MatchReason>{MatchReason::appBundle, MatchReason::bundleID, MatchReason::groupID,
                                                 MatchReason::ownerLedger, MatchReason::dotFolderCatalog,
                                                 MatchReason::libraryCrossEvidence, MatchReason::appName}));
    for (auto reason : reasons) {
        // Confidence is tied to rank: below 3 is high, from 3 on is not. A new reason that shifts
        // the ranks has to keep both functions in step with this limit.
        EXPECT_EQ(isHighConfidence(reason), leftoverSectionRank(reason) < 3) << rawValue(reason);
        EXPECT_EQ(matchReason(rawValue(reason)), reason);
    }
    EXPECT_EQ(rowNote(MatchReason::appName), "Matched by name, check this belongs to the app");
}

TEST(UninstallItemTest, TheIdIsTheStandardizedPath) {
    // The "." is dropped, "b/.." cancels out and the trailing slash goes, which leaves "/a/c". Two
    // spellings of one path therefore get one id, and the plan totals rely on that to count a
    // shared folder once.
    EXPECT_EQ(item("/a/./b/../c/", C::caches, false).id(), "/a/c");
    EXPECT_EQ(item("/a/c", C::caches, false).id(), item("/a/x/../c", C::caches, false).id());
}

TEST(UninstallAppPlanTest, TheHeaderTicksWhatIsNeitherKeptNorHomeFolderData) {
    // The first two items are the ones the header governs. The third is home folder data, ticked
    // by hand, and the fourth is kept for "B". The indexes used further down rely on make()
    // leaving this order alone.
    UninstallAppPlan plan =
        UninstallAppPlan::make(appAt("/Applications/A.app"), {
                                                                 item("/Applications/A.app", C::bundle, true),
                                                                 item("/h/Library/Caches/a", C::caches, true),
                                                                 item("/h/.a", C::homeFolderData, true),
                                                                 item("/h/Library/Logs/A", C::logs, false, 10, "B"),
                                                             });
    // The kept item is unticked, yet the header says all, because items it does not govern have no
    // say in its state.
    EXPECT_EQ(plan.headerSelection(), Header::all);
    plan.toggleAllFromHeader();
    // Unticking clears the home folder data as well, although the header would not have ticked it.
    for (const auto& entry : plan.items) EXPECT_FALSE(entry.isSelected) << entry.id();
    EXPECT_EQ(plan.headerSelection(), Header::none);
    plan.toggleAllFromHeader();
    EXPECT_EQ(plan.headerSelection(), Header::all);
    // Off and on again is not a round trip: home folder data ticked by hand stays off after the
    // second toggle and has to be ticked anew.
    EXPECT_FALSE(plan.items[2].isSelected);
    EXPECT_FALSE(plan.items[3].isSelected);
    plan.items[1].isSelected = false;
    EXPECT_EQ(plan.headerSelection(), Header::mixed);

    // With no item for the header to govern, the state must be none. A bare "are all of them
    // ticked" test would answer yes for an empty set.
    UninstallAppPlan nothingToTick =
        UninstallAppPlan::make(appAt("/Applications/B.app"),
                               {item("/h/.b", C::homeFolderData, false), item("/h/x", C::caches, false, 1, "Other")});
    EXPECT_EQ(nothingToTick.headerSelection(), Header::none);
    nothingToTick.toggleAllFromHeader();
    EXPECT_TRUE(nothingToTick.selectedItems().empty());
}

TEST(UninstallAppPlanTest, QuittingAndHomebrewFollowTheBundleItem) {
    auto app = appAt("/Applications/A.app");
    app.isRunning = true;
    app.homebrewCask = HomebrewCask{"a", "/opt/homebrew"};
    auto plan = UninstallAppPlan::make(
        app, {item("/Applications/A.app", C::bundle, true, 5), item("/h/Library/Caches/a", C::caches, true, 7)});
    EXPECT_TRUE(plan.removesThroughHomebrew);
    EXPECT_TRUE(plan.quitsAppFirst());
    EXPECT_EQ(plan.homebrewCask(), app.homebrewCask);
    // 5 for the bundle plus 7 for the cache.
    EXPECT_EQ(plan.selectedBytes(), 12);
    // With the bundle item unticked the app itself stays, so it need not quit and Homebrew must
    // not be asked to remove it, even though the cache is still selected.
    plan.items[0].isSelected = false;
    EXPECT_FALSE(plan.quitsAppFirst());
    EXPECT_EQ(plan.homebrewCask(), std::nullopt);
    // The third argument switches Homebrew off for an app that has a cask; the next line shows
    // that an app without one does not use it by default.
    EXPECT_FALSE(UninstallAppPlan::make(app, {}, false).removesThroughHomebrew);
    EXPECT_FALSE(UninstallAppPlan::make(appAt("/Applications/B.app"), {}).removesThroughHomebrew);
}

TEST(UninstallPlanTest, ASharedFolderCountsOnceAndOnlyRemovedBundlesMakeASuitePartial) {
    const auto a = appAt("/Applications/Suite/A.app");
    const auto b = appAt("/Applications/Suite/B.app");
    const auto uninstaller = appAt("/Applications/Suite/Suite Uninstaller.app");
    UninstallPlan plan;
    // Both plans hold the same shared folder under different spellings, and only the second has it
    // ticked at first.
    plan.apps = {
        UninstallAppPlan::make(a, {item(a.id(), C::bundle, false, 100), item("/h/shared", C::caches, false, 5)}),
        UninstallAppPlan::make(b, {item(b.id(), C::bundle, true, 200), item("/h/x/../shared", C::caches, true, 5)})};
    // 200 for B's bundle plus 5 for the shared folder. Ticking the folder in the first plan too
    // leaves the sum at 205, since equal ids count once.
    EXPECT_EQ(plan.totalSelectedBytes(), 205);
    EXPECT_EQ(plan.totalSelectedItems(), 2);
    plan.apps[0].items[1].isSelected = true;
    EXPECT_EQ(plan.totalSelectedBytes(), 205);

    // Without suite groups there is nothing to compare the removal against.
    EXPECT_TRUE(plan.partialSuites().empty());
    plan.suiteGroups = {{"/Applications/Suite", "Suite", {a.id(), b.id(), uninstaller.id()}, uninstaller.id()}};
    plan.suiteApps = {a, b, uninstaller};
    // The counts read 1 of 2: B's bundle is being removed, and the uninstaller is left out of the
    // total. A's ticked cache does not make A a removed part.
    EXPECT_EQ(plan.partialSuites(), (std::vector<PartialSuite>{{PartialSuite::Kind::someParts, "Suite",
                                                                "Suite Uninstaller", uninstaller.bundleURL, 1, 2}}));
    plan.apps[1].items[0].isSelected = false;
    EXPECT_TRUE(plan.partialSuites().empty());
}

TEST(OrphanCleanupPlanTest, TheIdFollowsTheItemsNotTheSelection) {
    OrphanCleanupPlan plan{{item("/b", C::caches, true, 3), item("/a", C::logs, false, 4)}};
    // The paths are sorted before they are joined, so "/b" given first still yields "/a|/b".
    // Ticking an item leaves the id alone, while adding one changes it.
    EXPECT_EQ(plan.id(), "/a|/b");
    plan.items[1].isSelected = true;
    EXPECT_EQ(plan.id(), "/a|/b");
    EXPECT_EQ(plan.totalSelectedBytes(), 7);
    plan.items.push_back(item("/c", C::other, false));
    EXPECT_EQ(plan.id(), "/a|/b|/c");
}

// ---- Suites ----------------------------------------------------------------

TEST(AppSuiteGroupingTest, AppsOfOneTeamInOneTopFolderFormASuite) {
    const std::vector<std::string> roots{"/Applications", "/Volumes/Drive/Applications"};
    // The cases in turn: one team written in two letter cases with a nested app, two teams, a
    // missing team, apps directly in Utilities, a folder inside Utilities, an app directly in the
    // root, and a folder with a single app.
    std::map<std::string, std::optional<std::string>> teams{
        {"/Applications/Suite/A.app", "ABCDE12345"},
        {"/Applications/Suite/Tools/B.app", "abcde12345"},
        {"/Applications/Mixed/A.app", "ABCDE12345"},
        {"/Applications/Mixed/B.app", "OTHER12345"},
        {"/Applications/Unsigned/A.app", std::nullopt},
        {"/Applications/Unsigned/B.app", "ABCDE12345"},
        {"/Applications/Utilities/A.app", "ABCDE12345"},
        {"/Applications/Utilities/B.app", "ABCDE12345"},
        {"/Applications/Utilities/Kit/A.app", "ABCDE12345"},
        {"/Applications/Utilities/Kit/B.app", "ABCDE12345"},
        {"/Applications/Lone.app", "ABCDE12345"},
        {"/Applications/Alone/Only.app", "ABCDE12345"},
    };
    std::vector<InstalledApp> apps;
    for (const auto& [path, team] : teams) apps.push_back(appAt(path));
    int reads = 0;
    const auto groups = AppSuiteGrouping::groups(apps, roots, [&](const std::filesystem::path& bundle) {
        ++reads;
        // at() throws for a path outside the table, so a lookup for an unexpected bundle fails the
        // test.
        return teams.at(bundle.string());
    });
    // Mixed and Unsigned drop out because their teams do not agree. Utilities is not itself a
    // suite, though Kit inside it is.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, "/Applications/Suite");
    EXPECT_EQ(groups[0].name, "Suite");
    EXPECT_EQ(groups[0].appIDs,
              (std::vector<std::string>{"/Applications/Suite/A.app", "/Applications/Suite/Tools/B.app"}));
    EXPECT_EQ(groups[0].uninstallerID, std::nullopt);
    EXPECT_EQ(groups[1].id, "/Applications/Utilities/Kit");
    // Of the 12 apps, Lone has no suite folder and Only has no companion. The limit of 10 leaves
    // room for no lookup on those two if the others are read once.
    EXPECT_LE(reads, 10);

    EXPECT_EQ(AppSuiteGrouping::groupKey("/Volumes/Drive/Applications/S/A.app", roots),
              "/Volumes/Drive/Applications/S");
    EXPECT_EQ(AppSuiteGrouping::groupKey("/Applications/A.app", roots), std::nullopt);
    EXPECT_EQ(AppSuiteGrouping::groupKey("/Other/S/A.app", roots), std::nullopt);
    // When roots lie inside one another, the inner one counts. Measured from "/Applications" the
    // key would have been "/Applications/Sub".
    EXPECT_EQ(AppSuiteGrouping::groupKey("/Applications/Sub/S/A.app", {"/Applications", "/Applications/Sub"}),
              "/Applications/Sub/S");
}

TEST(AppSuiteGroupingTest, TheUninstallerIsTheFirstMemberNamedOrIdentifiedSo) {
    const auto byName = appAt("/Applications/S/Suite Uninstaller.app");
    const auto byID = appAt("/Applications/S/Helper.app", "com.example.Uninstall-helper");
    const auto plain = appAt("/Applications/S/Main.app", "com.example.main");
    EXPECT_EQ(AppSuiteGrouping::uninstaller({byName, plain})->id(), byName.id());
    // Position in the list does not decide: byName comes earlier, yet byID is chosen. "Helper"
    // sorts before "Suite Uninstaller", and its identifier matches despite the capital U.
    EXPECT_EQ(AppSuiteGrouping::uninstaller({byName, byID, plain})->id(), byID.id());
    EXPECT_EQ(AppSuiteGrouping::uninstaller({plain}), std::nullopt);
}

TEST(AppSuiteGroupingTest, PartialRemovalsOfASuiteWithAnUninstallerAreReported) {
    const auto a = appAt("/Applications/S/A.app");
    const auto b = appAt("/Applications/S/B.app");
    const auto u = appAt("/Applications/S/Uninstall S.app");
    const std::vector<AppSuiteGroup> groups{{"/Applications/S", "S", {a.id(), b.id(), u.id()}, u.id()}};
    const std::vector<InstalledApp> apps{a, b, u};
    using Kind = PartialSuite::Kind;
    struct Case {
        std::set<std::string> removing;
        std::optional<Kind> kind;
        int picked;
    };
    // Removing just the uninstaller is reported with 0 parts picked, and one part of two as 1.
    // Removing both parts leaves none behind to warn about, so the uninstaller staying is no
    // reason for a report.
    const Case cases[] = {
        {{u.id()}, Kind::uninstallerRemoved, 0},
        {{a.id()}, Kind::someParts, 1},
        {{a.id(), b.id()}, std::nullopt, 0},
        {{}, std::nullopt, 0},
    };
    for (const auto& test : cases) {
        const auto result = AppSuiteGrouping::partialSuites(test.removing, groups, apps);
        // This has to stop the test on a mismatch, because result[0] is read right after it.
        ASSERT_EQ(result.size(), test.kind ? 1u : 0u);
        if (!test.kind) continue;
        EXPECT_EQ(result[0].kind, *test.kind);
        EXPECT_EQ(result[0].pickedCount, test.picked);
        EXPECT_EQ(result[0].totalCount, 2);
        EXPECT_EQ(result[0].uninstallerName, "Uninstall S");
    }
    auto withoutUninstaller = groups;
    // With no uninstaller to point the user to, the same partial removal goes unreported.
    withoutUninstaller[0].uninstallerID.reset();
    EXPECT_TRUE(AppSuiteGrouping::partialSuites({a.id()}, withoutUninstaller, apps).empty());
}

TEST(AppSuiteGroupingTest, ASuiteStandsOnceWhereItsFirstPresentMemberStands) {
    const auto a = appAt("/Applications/S/A.app");
    const auto b = appAt("/Applications/S/B.app");
    const auto x = appAt("/Applications/X.app");
    const std::vector<AppSuiteGroup> groups{{"/Applications/S", "S", {a.id(), b.id()}, std::nullopt}};
    // The suite takes the place of b, its first member in the list, and its apps follow the list's
    // order (b, a), not the group's (a, b).
    const auto entries = AppSuiteGrouping::entries({x, b, a}, groups);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id(), x.id());
    EXPECT_EQ(entries[1].id(), "group:/Applications/S");
    EXPECT_EQ(entries[1].apps, (std::vector<InstalledApp>{b, a}));
    // A suite with a single member present, as after filtering, is shown as a plain app without a
    // group.
    const auto filtered = AppSuiteGrouping::entries({a}, groups);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_FALSE(filtered[0].group);
}

}  // namespace
