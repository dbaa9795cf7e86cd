/*
 * Builds small lists of tools, devices, runtimes and projects in memory, turns them into a plan
 * with makePlan and checks its rows, order, counts, card boxes and select-all entries. The
 * builders fill in the few fields that a case turns on, and DevLists keeps the lists together and
 * passes them on for each plan. A plan refers to rows by id and by index, so the helpers that turn
 * it back into names need the same, unchanged lists. The last test compares plans reordered from
 * another sort order with plans made directly, over random lists.
 */
#include <gtest/gtest.h>

#include <QCollator>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Utilities/StandardizedPath.h"
#include "Views/DevTools/DevToolsPlan.h"

namespace vantorel::DevTools {
namespace {

// Decimal units, so that 100 MB and 900 MB add up to exactly 1 GB in the project cases.
constexpr int64_t MB = 1'000'000;
constexpr int64_t GB = 1'000 * MB;

// The headline matters where a card's summary is checked, since that text is joined from the
// headlines of the artefacts shown.
SafetyInfo verdict(SafetyLevel level, const std::string& headline = "x") {
    return SafetyInfo{level, headline, "", "", {}};
}

// The name also serves as key, headline and default path, so two tools built with one name match
// each other. The cases use this to pair a saved row with a live one.
DevTool tool(const std::string& name, SafetyLevel level, int64_t bytes, bool detected = true,
             std::vector<std::filesystem::path> paths = {}) {
    if (paths.empty()) paths = {"/home/u/.cache/" + name};
    return DevTool::make(name, name, std::move(paths), bytes, {}, Date{}, false, detected, verdict(level, name),
                         ReinstallSafetyStatus::notApplicable);
}

// Callers that pass the result to group can leave the root empty: group sets both root and path
// anew. The folder name doubles as headline, so an expected summary reads as a list of folders.
ProjectCacheArtifact artifact(const std::string& root, const std::string& folder, SafetyLevel level, int64_t bytes,
                              Date modified = Date{}) {
    ProjectCacheArtifact made;
    made.path = root + "/" + folder;
    made.projectRoot = root;
    made.sizeBytes = bytes;
    made.lastModified = modified;
    made.safetyInfo = verdict(level, folder);
    return made;
}

// Moves the artefacts under the group's own root, keeping only their last path component:
// "/node_modules" in group "A" becomes "/home/u/Projects/A/node_modules". Groups of one name share
// a root, which is how a saved project is made to match a live one.
ProjectGroup group(const std::string& name, std::vector<ProjectCacheArtifact> artifacts) {
    ProjectGroup made;
    made.displayName = name;
    made.rootPath = "/home/u/Projects/" + name;
    for (auto& item : artifacts) {
        item.projectRoot = made.rootPath;
        item.path = made.rootPath / item.path.filename();
    }
    made.artifacts = std::move(artifacts);
    return made;
}

// An absent size or boot date is a case of its own, apart from 0 bytes or an early date; the sort
// and select-all tests depend on it.
SimulatorDevice device(const std::string& id, SafetyLevel level, std::optional<int64_t> size,
                       std::optional<Date> booted = std::nullopt) {
    SimulatorDevice made;
    made.id = id;
    made.deviceName = id;
    made.sizeOnDisk = size;
    made.lastBootedAt = booted;
    made.safetyInfo = verdict(level, id);
    return made;
}

// The build is the same in each runtime, so only id, level and size tell two of them apart.
SimulatorRuntime runtime(const std::string& id, SafetyLevel level, int64_t bytes) {
    SimulatorRuntime made;
    made.id = id;
    made.build = "21A5268";
    made.sizeBytes = bytes;
    made.safetyInfo = verdict(level, id);
    return made;
}

// The store's lists of one case.
struct DevLists {
    std::vector<DevTool> tools;
    std::vector<SimulatorDevice> simulators;
    // Kept apart from the other simulators: running devices appear in their section but can't be
    // selected.
    std::vector<SimulatorDevice> running;
    std::vector<SimulatorRuntime> runtimes;
    std::vector<ProjectGroup> groups;
    // Rows of the last scan. They fill in where no live row matches, and are shown without being
    // offered to select-all.
    LastScanRows saved;
    Selections selections;
    bool isScanningProjects = false;

    // Makes a new plan from the lists as they stand, so a test can change a list and call again.
    // The predicate receives a row's paths and answers whether the safe cleanup shows it as
    // removed; left empty, it removes nothing.
    DevToolsPlan plan(SafetyFilter filter, SortOption sort = SortOption::sizeDesc,
                      std::function<bool(const std::vector<std::string>&)> removed = {}) const {
        return makePlan({tools, simulators, running, runtimes, groups, saved, filter, sort, &selections,
                         isScanningProjects, std::move(removed)});
    }
};

// Skips the first four characters of the id and keeps the next two, so the tools of tests using
// this need names of exactly two characters, such as "T1".
std::vector<std::string> toolNames(const DevToolsPlan& plan) {
    std::vector<std::string> names;
    for (const auto& key : plan.tools)
        names.push_back((key.isFromLastScan ? "saved " : "") + std::string(key.id.substr(4, 2)));
    return names;
}

// An index counts within the saved or the live list, depending on isFromLastScan; reading it
// against the other list would name the wrong project.
std::vector<std::string> cardNames(const DevToolsPlan& plan, const DevLists& lists) {
    std::vector<std::string> names;
    for (const auto& card : plan.projects)
        names.push_back(card.key.isFromLastScan ? "saved " + lists.saved.projectGroups[card.key.index].displayName
                                                : lists.groups[card.key.index].displayName);
    return names;
}

// A card's summary, as it is drawn.
std::string cardSummary(const DevToolsPlan& plan, const DevLists& lists, std::size_t card) {
    // Only the visible artefacts are passed on, so one that the filter hides adds nothing to the
    // text.
    const auto& key = plan.projects[card].key;
    const auto& group = key.isFromLastScan ? lists.saved.projectGroups[key.index] : lists.groups[key.index];
    return projectSummary(group, plan.projects[card].visibleArtifactIndices);
}

// T3 is left out for its unknown level and T4 for being undetected. The saved U1 is undetected
// too, and would lead the list at 50 MB if it counted. The saved T2 gives way to the live one,
// leaving T2 at 20 MB, then T1 and X1 at 10 MB each.
TEST(DevToolsPlan, ToolsJoinSavedRowsNoLiveRowReplacedAndLeaveOutNotSureAndUndetected) {
    DevLists lists;
    lists.tools = {tool("T1", SafetyLevel::safe, 10 * MB), tool("T2", SafetyLevel::medium, 20 * MB),
                   tool("T3", SafetyLevel::unknown, 5 * MB), tool("T4", SafetyLevel::safe, 1 * MB, false)};
    lists.saved.devTools = {tool("T2", SafetyLevel::medium, 20 * MB), tool("X1", SafetyLevel::safe, 10 * MB),
                            tool("U1", SafetyLevel::safe, 50 * MB, false)};

    const auto all = lists.plan(SafetyFilter::all);
    // X is saved and as large as T1: it follows the live row.
    EXPECT_EQ(toolNames(all), (std::vector<std::string>{"T2", "T1", "saved X1"}));
    // These indices keep the store's order (T1, then T2) and cover live tools only, while the rows
    // above put T2 first.
    EXPECT_EQ(all.filteredToolIndices, (std::vector<int>{0, 1}));
    EXPECT_EQ(toolNames(lists.plan(SafetyFilter::safe)), (std::vector<std::string>{"T1", "saved X1"}));
    EXPECT_EQ(toolNames(lists.plan(SafetyFilter::checkFirst)), (std::vector<std::string>{"T2"}));
    EXPECT_TRUE(all.hasLastScanRows);
    EXPECT_EQ(all.firstRowID, std::optional<std::string>("tool:" + lists.tools[1].id));
}

// The live T1 still holds back its saved twin although it is not shown itself. If saved rows were
// matched against the visible rows alone, T1 would come back as "saved T1" in the middle of the
// cleanup.
TEST(DevToolsPlan, AToolTheSafeCleanupShowsRemovedLeavesTheListAndSelectAllAndItsSavedRowStaysHidden) {
    DevLists lists;
    lists.tools = {tool("T1", SafetyLevel::safe, 10 * MB), tool("T2", SafetyLevel::safe, 20 * MB)};
    lists.saved.devTools = {tool("T1", SafetyLevel::safe, 10 * MB)};
    const auto removed = lists.tools[0].standardizedPaths;
    const auto plan =
        lists.plan(SafetyFilter::all, SortOption::sizeDesc, [&](const auto& paths) { return paths == removed; });
    EXPECT_EQ(toolNames(plan), (std::vector<std::string>{"T2"}));
    ASSERT_EQ(plan.selectAllEntries.size(), 1u);
    EXPECT_EQ(plan.selectAllEntries[0].key.id, lists.tools[1].id);
}

// An unknown size sorts as 0 bytes and a missing boot date as older than a real one, so "unsized"
// comes last in both descending orders and first in both ascending ones.
TEST(DevToolsPlan, DevicesSortBySizeAndBootDateWithUnknownsAsZeroAndNever) {
    DevLists lists;
    const Date booted = Date{} + std::chrono::hours(1000);
    lists.simulators = {device("unsized", SafetyLevel::safe, std::nullopt),
                        device("big", SafetyLevel::safe, 2 * GB, booted)};
    struct Case {
        SortOption sort;
        std::vector<std::string> order;
    };
    for (const auto& [sort, order] : std::vector<Case>{{SortOption::sizeDesc, {"big", "unsized"}},
                                                       {SortOption::sizeAsc, {"unsized", "big"}},
                                                       {SortOption::dateNewest, {"big", "unsized"}},
                                                       {SortOption::dateOldest, {"unsized", "big"}}}) {
        std::vector<std::string> ids;
        for (const auto& key : lists.plan(SafetyFilter::all, sort).simulators) ids.emplace_back(key.id);
        EXPECT_EQ(ids, order) << SortOptions::rawValue(sort);
    }
}

// A running device is enough to show the section even though the plan's simulators list is empty.
// It is listed by index on its own, suppresses the saved row of the same id and gives no
// select-all entry; the first row is then the section itself.
TEST(DevToolsPlan, RunningDevicesShowTheSimulatorSectionAloneAndReplaceTheirSavedRow) {
    DevLists lists;
    lists.running = {device("booted", SafetyLevel::safe, 1 * GB)};
    lists.saved.simulatorDevices = {device("booted", SafetyLevel::safe, 1 * GB)};
    const auto plan = lists.plan(SafetyFilter::all);
    EXPECT_TRUE(plan.simulatorSectionVisible);
    EXPECT_FALSE(plan.runtimeSectionVisible);
    EXPECT_TRUE(plan.simulators.empty());
    EXPECT_EQ(plan.runningSimulatorIndices, (std::vector<int>{0}));
    EXPECT_TRUE(plan.selectAllEntries.empty());
    EXPECT_EQ(plan.firstRowID, std::optional<std::string>("simulators"));
}

// "slack" and "Slack" compare equal, and their sizes of 1 and 2 must not break the tie: falling
// back on largest first would put "Slack" ahead.
TEST(DevToolsPlan, NamesCompareWithoutCaseAndKeepTheirOrderWhenEqual) {
    DevLists lists;
    lists.tools = {tool("slack", SafetyLevel::safe, 1), tool("Slack", SafetyLevel::safe, 2),
                   tool("apple", SafetyLevel::safe, 3)};
    std::vector<std::string> names;
    for (const auto& key : lists.plan(SafetyFilter::all, SortOption::nameAZ).tools)
        names.push_back(lists.tools[key.index].toolName);
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "slack", "Slack"}));
}

// Names compare through keys kept from one plan to the next: the order is a
// collator's (case folded, digits by value, accents counted, equal names in
// store order), and a plan made from kept keys orders them the same.
TEST(DevToolsPlan, NameOrderIsTheCollatorsOrderAndStaysTheSameFromKeptKeys) {
    // The list mixes case, accents and numbers on purpose. "Node 2" and "node 2" are equal and
    // stay in this order, and both come before "node 10" because digits compare by value.
    const std::vector<std::string> names{"node 10", "Node 2", "émile",  "Emile",    "zoë", "Zoe",    "apple",
                                         "Apple",   "éclair", "eclair", "ÅNGSTRÖM", "b",   "node 2", "Émile"};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    auto expected = names;
    // The sort has to be stable: names that differ only in case compare equal, and the expected
    // list must keep them in store order.
    std::ranges::stable_sort(expected, [&](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a).toCaseFolded(), QString::fromStdString(b).toCaseFolded()) < 0;
    });

    DevLists lists;
    // Keys and paths come from the position, so names are free to hold spaces and accents. All
    // sizes are 1 and so can't influence the order.
    for (std::size_t k = 0; k < names.size(); ++k) {
        lists.tools.push_back(
            DevTool::make("key" + std::to_string(k), names[k], {"/home/u/.cache/t" + std::to_string(k)}, 1, {}, Date{},
                          false, true, verdict(SafetyLevel::safe, names[k]), ReinstallSafetyStatus::notApplicable));
        auto made = group("p" + std::to_string(k), {artifact("", "node_modules", SafetyLevel::safe, 1)});
        // Set after the group is built, so the root path keeps its plain name and only the
        // displayed one varies.
        made.displayName = names[k];
        lists.groups.push_back(std::move(made));
    }
    // The second pass asks for the same names again, so it runs on the sort keys that the first
    // one left behind.
    for (int pass = 0; pass < 2; ++pass) {
        const auto plan = lists.plan(SafetyFilter::all, SortOption::nameAZ);
        std::vector<std::string> tools;
        for (const auto& key : plan.tools) tools.push_back(lists.tools[key.index].toolName);
        EXPECT_EQ(tools, expected) << "pass " << pass;
        EXPECT_EQ(cardNames(plan, lists), expected) << "pass " << pass;
    }
}

// The flag tells that the last scan left rows, not that one is on screen: the only saved tool
// gives way to the live T1, and the flag is still true.
TEST(DevToolsPlan, HasLastScanRowsStaysTrueWhenLiveRowsReplaceEverySavedRow) {
    DevLists lists;
    lists.tools = {tool("T1", SafetyLevel::safe, 1)};
    lists.saved.devTools = {tool("T1", SafetyLevel::safe, 1)};
    const auto plan = lists.plan(SafetyFilter::all);
    EXPECT_TRUE(plan.hasLastScanRows);
    EXPECT_EQ(toolNames(plan), (std::vector<std::string>{"T1"}));
}

// Live A [node_modules S 100 MB, target C 900 MB used recently], B [vendor
// S 500 MB], C [.build N 2 GB]; saved A' (A's root) and D [dist S 500 MB].
DevLists projectFixture() {
    DevLists lists;
    auto target = artifact("", "target", SafetyLevel::medium, 900 * MB);
    // The reason replaces the joined headlines in the card's summary whenever this artefact is
    // shown.
    target.checkFirstReason = ProjectCheckFirstReason::usedRecently;
    // C is the largest at 2 GB but holds only an artefact of unknown level, so it must give no
    // card and count on no chip.
    lists.groups = {group("A", {artifact("", "node_modules", SafetyLevel::safe, 100 * MB), target}),
                    group("B", {artifact("", "vendor", SafetyLevel::safe, 500 * MB)}),
                    group("C", {artifact("", ".build", SafetyLevel::unknown, 2 * GB)})};
    lists.saved.projectGroups = {group("A", {artifact("", "node_modules", SafetyLevel::safe, 100 * MB)}),
                                 group("D", {artifact("", "dist", SafetyLevel::safe, 500 * MB)})};
    return lists;
}

// Under the safe filter A comes first by its full 100 + 900 MB; by its visible 100 MB it would
// come last. B and D tie at 500 MB, where the live card goes ahead of the saved one.
TEST(DevToolsPlan, ProjectCardsFollowTheFilterAndSortAndSavedCardsFollowLiveOnesOfEqualTotal) {
    const auto lists = projectFixture();
    const auto safe = lists.plan(SafetyFilter::safe);
    // A sorts by its whole total (1 GB) while its card shows the safe 100 MB.
    EXPECT_EQ(cardNames(safe, lists), (std::vector<std::string>{"A", "B", "saved D"}));
    EXPECT_EQ(safe.projects[0].visibleBytes, 100 * MB);
    EXPECT_EQ(safe.projects[0].level, SafetyLevel::safe);
    EXPECT_EQ(cardSummary(safe, lists, 0), "node_modules");

    // Only A has a check-first artefact, so its card now shows the 900 MB target alone and takes
    // that artefact's level.
    const auto checkFirst = lists.plan(SafetyFilter::checkFirst);
    EXPECT_EQ(cardNames(checkFirst, lists), (std::vector<std::string>{"A"}));
    EXPECT_EQ(checkFirst.projects[0].visibleBytes, 900 * MB);
    EXPECT_EQ(checkFirst.projects[0].level, SafetyLevel::medium);
    EXPECT_EQ(cardSummary(checkFirst, lists, 0),
              "Worked on in the last 6 months. With \"Projects count as stale after\" set to Off, recent projects are "
              "listed, but Brisklet won't clean them without asking.");

    const auto all = lists.plan(SafetyFilter::all);
    EXPECT_EQ(cardNames(all, lists), (std::vector<std::string>{"A", "B", "saved D"}));
    // With both artefacts of A visible, the reason of one outweighs the headlines of both.
    EXPECT_EQ(cardSummary(all, lists, 0), cardSummary(checkFirst, lists, 0));
    // Chips count artefacts, not cards. The four are node_modules and target of A, vendor of B and
    // dist of the saved D; the saved A is replaced and C is not sure. Three of them are safe and
    // one is check first.
    EXPECT_EQ(all.chipCount(SafetyFilter::all), 4);
    EXPECT_EQ(all.chipCount(SafetyFilter::safe), 3);
    EXPECT_EQ(all.chipCount(SafetyFilter::checkFirst), 1);
}

// Both groups show an artefact dated hour 10. Only the target dated hour 1000, which the safe
// filter hides, puts "Hidden" ahead; by visible dates the two would tie.
TEST(DevToolsPlan, NewestPlacesAGroupByItsNewestArtefactEvenAHiddenOne) {
    DevLists lists;
    const Date old = Date{} + std::chrono::hours(10);
    const Date recent = Date{} + std::chrono::hours(1000);
    lists.groups = {group("Old", {artifact("", "dist", SafetyLevel::safe, 1, old)}),
                    group("Hidden", {artifact("", "dist", SafetyLevel::safe, 1, old),
                                     artifact("", "target", SafetyLevel::medium, 1, recent)})};
    EXPECT_EQ(cardNames(lists.plan(SafetyFilter::safe, SortOption::dateNewest), lists),
              (std::vector<std::string>{"Hidden", "Old"}));
}

// Display order here is by size, so "large" at 9 MB comes before "small" although it was added
// second. With no visible artefact the summary is empty.
TEST(DevToolsPlan, ASummaryWithoutReasonJoinsTheShownHeadlinesInDisplayOrder) {
    DevLists lists;
    lists.groups = {group(
        "A", {artifact("", "small", SafetyLevel::safe, 1 * MB), artifact("", "large", SafetyLevel::safe, 9 * MB)})};
    EXPECT_EQ(cardSummary(lists.plan(SafetyFilter::all), lists, 0), "large, small");
    EXPECT_EQ(projectSummary(lists.groups[0], {}), "");
}

// Under the safe filter "one" and "two" are eligible and "three" is not. One of the two is ticked,
// so the box is mixed.
TEST(DevToolsPlan, TheCardBoxCountsItsEligibleArtefactsEvenOnesTheSafeCleanupRemoves) {
    DevLists lists;
    lists.groups = {group("A", {artifact("", "one", SafetyLevel::safe, 1), artifact("", "two", SafetyLevel::safe, 2),
                                artifact("", "three", SafetyLevel::medium, 3)})};
    lists.selections.artifactIDs = {lists.groups[0].artifacts[0].id()};
    const auto safe = lists.plan(SafetyFilter::safe);
    EXPECT_EQ(safe.projects[0].eligibleArtifactIndices, (std::vector<int>{0, 1}));
    EXPECT_EQ(safe.projects[0].boxState, SelectAllTriState::mixed);

    // The cleanup removes "one": it leaves the rows, size and select-all, not the box.
    const auto removed = lists.groups[0].artifacts[0].path.string();
    // Removing "one" leaves a single visible row of 2 bytes, yet the box still counts it. Were it
    // dropped, only the unticked "two" would remain and the box would jump from mixed to empty
    // during the cleanup.
    const auto cleaning = lists.plan(SafetyFilter::safe, SortOption::sizeDesc,
                                     [&](const auto& paths) { return paths.front() == removed; });
    EXPECT_EQ(cleaning.projects[0].visibleArtifactIndices, (std::vector<int>{1}));
    EXPECT_EQ(cleaning.projects[0].visibleBytes, 2);
    EXPECT_EQ(cleaning.projects[0].eligibleArtifactIndices, (std::vector<int>{0, 1}));
    EXPECT_EQ(cleaning.projects[0].boxState, SelectAllTriState::mixed);
    ASSERT_EQ(cleaning.selectAllEntries.size(), 1u);
    EXPECT_EQ(cleaning.selectAllEntries[0].key.artifactID, lists.groups[0].artifacts[1].id());

    // Both eligible artefacts are now ticked, so the box is full; "three" is unticked but outside
    // this filter and doesn't hold it back.
    lists.selections.artifactIDs.insert(lists.groups[0].artifacts[1].id());
    EXPECT_EQ(lists.plan(SafetyFilter::safe).projects[0].boxState, SelectAllTriState::all);
}

// Type names follow "Project" in the order given, and a project without types gets the bare word.
TEST(DevToolsPlan, IconLabelsNameTheProjectTypes) {
    auto typed = group("A", {});
    typed.inferredTypes = {ProjectType::node, ProjectType::rust};
    EXPECT_EQ(projectIconLabel(typed), "Project, Node, Rust");
    EXPECT_EQ(projectIconLabel(group("B", {})), "Project");
}

// While a safe entry is unticked, the button acts on safe entries alone: the first click selects
// the tool and leaves the check-first artefact out.
TEST(DevToolsPlan, SelectAllIsSafeFirstOverASafeToolAndACheckFirstArtefact) {
    DevLists lists;
    lists.tools = {tool("T1", SafetyLevel::safe, 10 * MB)};
    lists.groups = {group("A", {artifact("", "target", SafetyLevel::medium, 5 * MB)})};
    SelectAll model(lists.plan(SafetyFilter::all).selectAllEntries, SafetyFilter::all);
    EXPECT_EQ(model.title(), "Select All Safe");
    const auto first = model.toggled();
    ASSERT_EQ(first.select.size(), 1u);
    EXPECT_EQ(first.select[0].kind, SelectAllKey::Kind::tool);

    // The ticked state is part of the entries, so a changed selection needs a new plan and a new
    // model; the earlier model would still see the tool as unticked.
    lists.selections.devToolIDs = {lists.tools[0].id};
    SelectAll ticked(lists.plan(SafetyFilter::all).selectAllEntries, SafetyFilter::all);
    // With the safe tool ticked, the check-first artefact is offered through a separate link. The
    // first part of the pair is its label, the second the change that it makes.
    const auto link = ticked.checkFirstLink();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->first.starts_with("Also select 1 Check First items")) << link->first;
    ASSERT_EQ(link->second.select.size(), 1u);
    EXPECT_EQ(link->second.select[0],
              (SelectAllKey{SelectAllKey::Kind::artifact, lists.groups[0].id(), lists.groups[0].artifacts[0].id()}));
    // Without taking the link, a click clears the tool.
    EXPECT_EQ(ticked.toggled().deselect.size(), 1u);
}

// Of the four rows only the unsized simulator can be selected: the tool is saved, the device is
// running and the runtime is not sure. The chips also count the saved tool, giving two in all, one
// safe and one check first.
TEST(DevToolsPlan, SavedRowsRunningDevicesAndNotSureRowsAreNeverEntriesButSavedRowsCountOnChips) {
    DevLists lists;
    lists.saved.devTools = {tool("X1", SafetyLevel::safe, 1)};
    lists.running = {device("booted", SafetyLevel::safe, 1)};
    lists.runtimes = {runtime("ios17", SafetyLevel::unknown, 5 * GB)};
    lists.simulators = {device("unsized", SafetyLevel::medium, std::nullopt)};
    const auto plan = lists.plan(SafetyFilter::all);
    ASSERT_EQ(plan.selectAllEntries.size(), 1u);
    EXPECT_EQ(plan.selectAllEntries[0].key.kind, SelectAllKey::Kind::simulator);
    // An unknown size adds 0 bytes to the selection instead of keeping the row out.
    EXPECT_EQ(plan.selectAllEntries[0].bytes, 0);
    EXPECT_EQ(plan.chipCounts, (std::array<int, 3>{2, 1, 1}));

    // A row of unknown level is not counted even on the chip for all.
    DevLists notSure;
    notSure.runtimes = {runtime("ios17", SafetyLevel::unknown, 5 * GB)};
    EXPECT_EQ(notSure.plan(SafetyFilter::all).chipCounts, (std::array<int, 3>{0, 0, 0}));
}

// Nested projects can both list one folder. The group id is part of the key so that the two rows
// keep separate ticks.
TEST(DevToolsPlan, OneArtefactPathUnderTwoGroupIDsIsTwoKeys) {
    const SelectAllKey first{SelectAllKey::Kind::artifact, "/p/a", "/p/a/node_modules"};
    const SelectAllKey second{SelectAllKey::Kind::artifact, "/p", "/p/a/node_modules"};
    EXPECT_NE(first, second);
}

// Takes one set of lists through a search: nothing found yet, cards while still looking, cards
// when done, and nothing at all.
TEST(DevToolsPlan, TheProjectsSectionShowsItsSearchAndPlaceholdersOnlyWhileLooking) {
    DevLists lists;
    lists.isScanningProjects = true;
    auto plan = lists.plan(SafetyFilter::all);
    EXPECT_EQ(plan.projectsSection, ProjectsSection::searching);
    // While a search runs the count is present even at 0, which differs from the absent count
    // after it.
    EXPECT_EQ(plan.projectSearchFound, 0);
    EXPECT_FALSE(plan.showsTrailingPlaceholder);
    EXPECT_EQ(plan.firstRowID, std::optional<std::string>("projects"));

    lists.groups = {group("A", {artifact("", "dist", SafetyLevel::safe, 1)})};
    lists.saved.projectGroups = {group("D", {artifact("", "dist", SafetyLevel::safe, 1)})};
    plan = lists.plan(SafetyFilter::all);
    EXPECT_EQ(plan.projectsSection, ProjectsSection::cards);
    // Saved cards are no finds of this search.
    EXPECT_EQ(plan.projectSearchFound, 1);
    // The placeholder follows cards that are already there; while none had been found, the
    // section's own searching state took its place.
    EXPECT_TRUE(plan.showsTrailingPlaceholder);

    lists.isScanningProjects = false;
    plan = lists.plan(SafetyFilter::all);
    EXPECT_EQ(plan.projectsSection, ProjectsSection::cards);
    // The optional is empty here, not 0: once the search has ended there is no count to show.
    EXPECT_FALSE(plan.projectSearchFound);
    EXPECT_FALSE(plan.showsTrailingPlaceholder);

    // Without cards and without a running search the section goes away.
    lists.groups.clear();
    lists.saved.projectGroups.clear();
    EXPECT_EQ(lists.plan(SafetyFilter::all).projectsSection, ProjectsSection::hidden);
}

// At 10 GB the saved tool is the first row of its list, but a saved row isn't taken as the plan's
// first; the simulators section is, though its device has only 1 byte.
TEST(DevToolsPlan, ASavedToolFirstDoesNotCountAsTheFirstRowWhenSimulatorsShow) {
    DevLists lists;
    lists.saved.devTools = {tool("X1", SafetyLevel::safe, 10 * GB)};
    lists.simulators = {device("phone", SafetyLevel::safe, 1)};
    EXPECT_EQ(lists.plan(SafetyFilter::all).firstRowID, std::optional<std::string>("simulators"));
}

// Two headlines seen for the first time in one card, with no known name
// between them: the second one's arrival must not leave the first ranked
// level with it.
TEST(DevToolsPlan, NewHeadlinesOfOneCardRankAgainstEachOtherByName) {
    DevLists lists;
    // No other test may use these made-up headlines: a name met before already has its rank, and
    // the first meeting of two new names would go untried.
    lists.groups = {group("P", {artifact("", "qqfirstseen-b", SafetyLevel::safe, 1),
                                artifact("", "qqfirstseen-a", SafetyLevel::safe, 2)})};
    const auto plan = lists.plan(SafetyFilter::all, SortOption::nameAZ);
    ASSERT_EQ(plan.projects.size(), 1u);
    EXPECT_EQ(plan.projects[0].visibleArtifactIndices, (std::vector<int>{1, 0}));
}

// Random lists with ties of every key: tools, devices and runtimes live and
// saved, cards of a few and of many artefacts, saved cards under live roots,
// a selection and rows the safe cleanup shows removed.
DevLists randomLists(std::mt19937& random) {
    // Gives a number from 0 to below - 1, so below must be at least 1. The ranges are kept small
    // to make ties frequent: sizes take three values and dates four.
    const auto draw = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto level = [&] { return allSafetyLevels[static_cast<std::size_t>(draw(3))]; };
    const auto date = [&] { return Date{} + std::chrono::hours(draw(4)); };
    const char* words[] = {"alpha", "Alpha", "beta", "Émile", "emile", "node 10", "node 2"};
    const auto word = [&] { return std::string(words[draw(std::size(words))]); };
    DevLists lists;
    // The limit is drawn anew at each turn, so the list ends at the first draw that is not above
    // k. As draw(6) gives at most 5, there are at most five tools.
    for (int k = 0; k < draw(6); ++k)
        lists.tools.push_back(tool("tl" + std::to_string(k) + word(), level(), draw(3) * MB, draw(5) > 0));
    // Saved names use even numbers only and a newly drawn word, so some match a live tool in full
    // and others stand alone.
    for (int k = 0; k < draw(4); ++k)
        lists.saved.devTools.push_back(tool("tl" + std::to_string(2 * k) + word(), level(), draw(3) * MB));
    // One device in three has no size, and a known size may be 0, so unknown and zero sizes meet
    // in one list and must tie.
    for (int k = 0; k < draw(5); ++k) {
        lists.simulators.push_back(device("d" + std::to_string(k), level(),
                                          draw(3) ? std::optional<int64_t>(draw(3)) : std::nullopt,
                                          draw(2) ? std::optional<Date>(date()) : std::nullopt));
        lists.simulators.back().safetyInfo.headline = word();
    }
    for (int k = 0; k < draw(3); ++k)
        lists.saved.simulatorDevices.push_back(device("d" + std::to_string(3 * k), level(), draw(3)));
    for (int k = 0; k < draw(4); ++k) lists.runtimes.push_back(runtime("r" + std::to_string(k), level(), draw(3)));
    for (int k = 0; k < draw(3); ++k)
        lists.saved.simulatorRuntimes.push_back(runtime("r" + std::to_string(2 * k), level(), draw(3)));
    // Three groups in four get 1 to 4 artefacts, the rest 7 to 12.
    const auto makeGroup = [&](const std::string& name) {
        std::vector<ProjectCacheArtifact> artifacts;
        const int count = draw(4) ? 1 + draw(4) : 7 + draw(6);
        // The number at the end keeps paths within a group distinct even when the same word is
        // drawn twice.
        for (int a = 0; a < count; ++a)
            artifacts.push_back(artifact("", word() + std::to_string(a), level(), draw(3) * MB, date()));
        // Headlines are drawn again without the number, so that artefacts of one card can share a
        // name.
        for (auto& made : artifacts) made.safetyInfo.headline = word();
        auto made = group(name, std::move(artifacts));
        // Displayed names may repeat between groups, while the roots stay distinct because they
        // were built from the numbered name.
        made.displayName = word();
        return made;
    };
    // At least three groups, since the smallest limit is 3 + 0.
    for (int g = 0; g < 3 + draw(12); ++g) lists.groups.push_back(makeGroup("g" + std::to_string(g)));
    // A "g" name can share its root with a live group and is then replaced by it; an "old" name
    // has no live counterpart.
    for (int g = 0; g < draw(6); ++g)
        lists.saved.projectGroups.push_back(makeGroup(draw(2) ? "g" + std::to_string(g) : "old" + std::to_string(g)));
    for (const auto& made : lists.groups)
        for (const auto& item : made.artifacts)
            if (draw(3) == 0) lists.selections.artifactIDs.insert(item.id());
    lists.isScanningProjects = draw(2);
    return lists;
}

// Every order reached from every other one by reordering the plan made in
// it equals the plan made anew in that order, under each filter.
TEST(DevToolsPlan, APlanReorderedEqualsThePlanMadeInThatOrder) {
    // The fixed seed makes a run repeatable. The generator carries on from one round to the next,
    // so the lists of a failing round come back only by running the earlier rounds too.
    std::mt19937 random(63);
    for (int seed = 0; seed < 60; ++seed) {
        const auto lists = randomLists(random);
        // About one group in four has its first artefact shown as removed. The paths are stored in
        // standardized form because the plan passes them to the predicate in that form.
        std::set<std::string> removedPaths;
        for (const auto& made : lists.groups)
            if (random() % 4 == 0) removedPaths.insert(standardizedPath(made.artifacts[0].path));
        const auto removed = [&](const std::vector<std::string>& paths) {
            return std::ranges::any_of(paths, [&](const std::string& path) { return removedPaths.contains(path); });
        };
        // Made once for each set of lists and used for all filters and orders, so keys that
        // depended on either, or were spoilt by an earlier reordering, would show up as a
        // difference.
        auto keys = makeProjectSortKeys(lists.groups, lists.saved.projectGroups);
        for (const auto filter : SafetyFilters::allCases)
            for (const auto from : SortOptions::allCases)
                for (const auto to : SortOptions::allCases) {
                    SCOPED_TRACE(::testing::Message()
                                 << "seed " << seed << ", " << SafetyFilters::rawValue(filter) << ", "
                                 << SortOptions::rawValue(from) << " to " << SortOptions::rawValue(to));
                    // The reference is built from nothing in the target order. Pairs with the same
                    // order on both sides are included: reordering must then change nothing.
                    const auto expected = lists.plan(filter, to, removed);
                    // The inputs name the target order, while the plan handed to reorderedPlan was
                    // made in the starting one; lists, filter, selection and predicate have to be
                    // the same for both.
                    const PlanInputs inputs{lists.tools,
                                            lists.simulators,
                                            lists.running,
                                            lists.runtimes,
                                            lists.groups,
                                            lists.saved,
                                            filter,
                                            to,
                                            &lists.selections,
                                            lists.isScanningProjects,
                                            removed};
                    // Compares whole plans, so counts, boxes and select-all entries have to
                    // survive the reordering along with the rows.
                    EXPECT_EQ(reorderedPlan(lists.plan(filter, from, removed), inputs, keys), expected);
                }
    }
}

}  // namespace
}  // namespace vantorel::DevTools
