/*
 * Crosses three ages, two staleness settings, three git answers and three user choices into 54
 * cases, each with its expected outcome written out by hand. For each case the fixture writes a
 * small Node project and the user's choice to disk; the test then asks the level function
 * directly, runs the scan, and hands the groups and git's answer to the store. Both view models
 * read that one store, so it must be filled and pending events run before their rows are checked.
 * The function, the scan and the pages are held to the same table entry, so a failure tells which
 * of them disagrees.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DeveloperSafety.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/Formatting.h"
#include "Views/DevTools/DevToolsViewModel.h"
#include "Views/Overview/OverviewViewModel.h"
#include "support/QmlHarness.h"
#include "ui/PageStoresFixture.h"

// One project artefact through the scan, git's answer and the user's level,
// read back from Developer Tools and from the Overview: both pages and the
// safe cleanup show the level one function gives.
namespace vantorel {
namespace {

using Activity = ProjectActivityPolicy::Activity;
// The choice as written to the overrides file: none means no entry at all, which differs from an
// entry of safe. The values index the names in describe, so both must keep one order.
enum class User { none, safe, medium };
// Hidden means no verdict, no group from the scan and no card. The outcome checkFirst stands for
// SafetyLevel::medium.
enum class Shows { hidden, safe, checkFirst };

// A staleness of 0 days: recent projects are then listed instead of hidden.
constexpr int off = 0;
// Days. It must stay below the 400 days by which scan moves the clock, or idle projects would
// count as recent.
constexpr int sixMonths = 180;

struct Case {
    // The function is told this age outright, while the scan has to reach the same one from the
    // files.
    Activity age;
    int staleDays;
    GitWorktreeStatus git;
    User user;
    Shows shows;
};

// Labels each failure with its inputs. The arrays are indexed by enum value (User::safe is 1 and
// picks "user safe"), so reordering an enum without its array would mislabel failures while the
// checks still pass.
std::string describe(const Case& c) {
    static constexpr const char* ages[] = {"recent", "idle", "too big"};
    static constexpr const char* users[] = {"no user level", "user safe", "user check first"};
    return std::string(ages[int(c.age)]) + ", staleness " + std::to_string(c.staleDays) + ", git " +
           std::string(rawValue(c.git)) + ", " + users[int(c.user)];
}

using G = GitWorktreeStatus;
using A = Activity;
// Read across the groups, safe needs a clean work tree and no user choice of medium; recent and
// too big projects also need the user to have chosen safe. Hidden appears only for recent projects
// with the setting on, and there neither git nor the user changes it.
constexpr Case cases[] = {
    // Idle: safe only beside a work tree git found clean, whatever the user
    // chose.
    {A::idle, sixMonths, G::clean, User::none, Shows::safe},
    {A::idle, sixMonths, G::clean, User::safe, Shows::safe},
    {A::idle, sixMonths, G::clean, User::medium, Shows::checkFirst},
    {A::idle, sixMonths, G::dirty, User::none, Shows::checkFirst},
    {A::idle, sixMonths, G::dirty, User::safe, Shows::checkFirst},
    {A::idle, sixMonths, G::dirty, User::medium, Shows::checkFirst},
    {A::idle, sixMonths, G::unknown, User::none, Shows::checkFirst},
    {A::idle, sixMonths, G::unknown, User::safe, Shows::checkFirst},
    {A::idle, sixMonths, G::unknown, User::medium, Shows::checkFirst},
    {A::idle, off, G::clean, User::none, Shows::safe},
    {A::idle, off, G::clean, User::safe, Shows::safe},
    {A::idle, off, G::clean, User::medium, Shows::checkFirst},
    {A::idle, off, G::dirty, User::none, Shows::checkFirst},
    {A::idle, off, G::dirty, User::safe, Shows::checkFirst},
    {A::idle, off, G::dirty, User::medium, Shows::checkFirst},
    {A::idle, off, G::unknown, User::none, Shows::checkFirst},
    {A::idle, off, G::unknown, User::safe, Shows::checkFirst},
    {A::idle, off, G::unknown, User::medium, Shows::checkFirst},
    // Recent: hidden while the setting is on; with it off, listed at
    // "Check First" unless the user chose otherwise.
    {A::recent, sixMonths, G::clean, User::none, Shows::hidden},
    {A::recent, sixMonths, G::clean, User::safe, Shows::hidden},
    {A::recent, sixMonths, G::clean, User::medium, Shows::hidden},
    {A::recent, sixMonths, G::dirty, User::none, Shows::hidden},
    {A::recent, sixMonths, G::dirty, User::safe, Shows::hidden},
    {A::recent, sixMonths, G::dirty, User::medium, Shows::hidden},
    {A::recent, sixMonths, G::unknown, User::none, Shows::hidden},
    {A::recent, sixMonths, G::unknown, User::safe, Shows::hidden},
    {A::recent, sixMonths, G::unknown, User::medium, Shows::hidden},
    {A::recent, off, G::clean, User::none, Shows::checkFirst},
    {A::recent, off, G::clean, User::safe, Shows::safe},
    {A::recent, off, G::clean, User::medium, Shows::checkFirst},
    {A::recent, off, G::dirty, User::none, Shows::checkFirst},
    {A::recent, off, G::dirty, User::safe, Shows::checkFirst},
    {A::recent, off, G::dirty, User::medium, Shows::checkFirst},
    {A::recent, off, G::unknown, User::none, Shows::checkFirst},
    {A::recent, off, G::unknown, User::safe, Shows::checkFirst},
    {A::recent, off, G::unknown, User::medium, Shows::checkFirst},
    // Too big to check: listed either way, at "Check First" unless the user
    // chose otherwise.
    {A::tooBig, sixMonths, G::clean, User::none, Shows::checkFirst},
    {A::tooBig, sixMonths, G::clean, User::safe, Shows::safe},
    {A::tooBig, sixMonths, G::clean, User::medium, Shows::checkFirst},
    {A::tooBig, sixMonths, G::dirty, User::none, Shows::checkFirst},
    {A::tooBig, sixMonths, G::dirty, User::safe, Shows::checkFirst},
    {A::tooBig, sixMonths, G::dirty, User::medium, Shows::checkFirst},
    {A::tooBig, sixMonths, G::unknown, User::none, Shows::checkFirst},
    {A::tooBig, sixMonths, G::unknown, User::safe, Shows::checkFirst},
    {A::tooBig, sixMonths, G::unknown, User::medium, Shows::checkFirst},
    {A::tooBig, off, G::clean, User::none, Shows::checkFirst},
    {A::tooBig, off, G::clean, User::safe, Shows::safe},
    {A::tooBig, off, G::clean, User::medium, Shows::checkFirst},
    {A::tooBig, off, G::dirty, User::none, Shows::checkFirst},
    {A::tooBig, off, G::dirty, User::safe, Shows::checkFirst},
    {A::tooBig, off, G::dirty, User::medium, Shows::checkFirst},
    {A::tooBig, off, G::unknown, User::none, Shows::checkFirst},
    {A::tooBig, off, G::unknown, User::safe, Shows::checkFirst},
    {A::tooBig, off, G::unknown, User::medium, Shows::checkFirst},
};

// The view models are members, so they outlive TearDown and have to be detached from the store
// there.
class ArtifactLevelAcrossPages : public fixtures::PageStoresFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The base goes first: the temporary home and the stores used below come from it.
    void SetUp() override {
        fixtures::PageStoresFixture::SetUp();
        project = home.path("Projects/app");
        home.writeFile("Projects/app/package.json", R"({"name": "app"})");
        home.writeFile("Projects/app/package-lock.json", R"({"lockfileVersion": 3})");
        // These files give the walk more than one entry, so a limit of one runs out. Being just
        // written, they also make the project recent when the filter takes the real time for now.
        for (const char* file : {"src/a.js", "src/b.js", "src/c.js"})
            home.writeFile(std::string("Projects/app/") + file, "1;\n");
        // The artefact needs a size above zero: with 0 bytes the check of the cleanup total would
        // pass whether or not the artefact was taken.
        home.writeFile("Projects/app/node_modules/left-pad/index.js", std::string(20'000, 'x'));
        artifact = project / "node_modules";
        devTools.setStore(store.get());
        // Every card shows, whatever its level.
        devTools.selectFilter(QStringLiteral("all"));
        overview.setDiskStore(disk.get());
        overview.setTrashStore(trash.get());
        overview.setStore(store.get());
    }
    // Undoes SetUp in reverse: view models first, then the overrides file and the entries loaded
    // from it, the base last.
    void TearDown() override {
        overview.setStore(nullptr);
        devTools.setStore(nullptr);
        std::error_code error;
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::filesystem::remove(AppSupportFolder::url() / UserOverridesStore::fileName, error);
        // This store is reached through a static function, not owned by the fixture, so entries it
        // has loaded would carry over into the next case.
        UserOverridesStore::store().forgetLoadedEntries();
        fixtures::PageStoresFixture::TearDown();
    }

    // Puts the choice in place through the file, as one made earlier would be. For User::none it
    // writes an empty object, so the file exists but names no artefact.
    void chooseLevel(User user) {
        nlohmann::json file = nlohmann::json::object();
        if (user != User::none)
            file[UserOverridesStore::canonicalKey(artifact)] = {{"overrideTag", user == User::safe ? "safe" : "medium"},
                                                                {"overrideDate", "2026-01-01T00:00:00Z"},
                                                                {"originalTag", "safe"}};
        // A failed assertion here leaves only this function, which is why the test calls it
        // through ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(AtomicFile::write(AppSupportFolder::url() / UserOverridesStore::fileName, file.dump()));
        // Has to come after the write and before the paths are read, or the paths could come from
        // entries loaded earlier.
        UserOverridesStore::store().forgetLoadedEntries();
        store->setUserOverridePaths(UserOverridesStore::allOverriddenPaths());
    }

    // The project as the scan finds it: its age set by the date the filter
    // takes for now, "too big" by a walk allowed one entry.
    std::optional<ProjectGroup> scan(Activity age, int staleDays) const {
        DevScanner::ProjectListingFilter filter;
        filter.staleDays = staleDays;
        const Date now = std::chrono::system_clock::now();
        // Moving the clock saves touching file times: files written today are 400 days old to the
        // filter, well past 180. Too big takes the later date as well, so the entry limit alone
        // decides that case.
        filter.now = age == Activity::recent ? now : now + std::chrono::days(400);
        if (age == Activity::tooBig) filter.activityEntryLimit = 1;
        // An empty optional means that the filter left the project out; the test counts on this
        // for the hidden cases.
        return DevScanner::sizeProjectGroup({project, {ProjectType::node}}, ScanAccess::full, filter).first;
    }

    DevTools::DevToolsViewModel devTools;
    overview::OverviewViewModel overview;
    std::filesystem::path project;
    std::filesystem::path artifact;
};

TEST_P(ArtifactLevelAcrossPages, BothPagesAndTheSafeCleanupReadTheOneLevel) {
    const auto& c = GetParam();
    const auto name = describe(c);
    ASSERT_NO_FATAL_FAILURE(chooseLevel(c.user));

    // The function itself.
    DeveloperSafety::ArtifactLevelInputs inputs;
    // The starting level is safe in each case, so a lower one can come only from the other four
    // inputs.
    inputs.automatic = SafetyLevel::safe;
    // With no choice the field stays unset, which matters: a recent project with the setting off
    // and a clean tree is checkFirst without a choice and safe with a choice of safe.
    if (c.user != User::none) inputs.chosen = c.user == User::safe ? SafetyLevel::safe : SafetyLevel::medium;
    inputs.activity = c.age;
    inputs.staleDays = c.staleDays;
    inputs.git = c.git;
    const auto verdict = DeveloperSafety::artifactVerdict(inputs);
    ASSERT_EQ(verdict.has_value(), c.shows != Shows::hidden) << name;
    if (verdict) EXPECT_EQ(verdict->level, c.shows == Shows::safe ? SafetyLevel::safe : SafetyLevel::medium) << name;

    // The scan, then git's answer, as the store receives them.
    const auto group = scan(c.age, c.staleDays);
    // The scan is given neither git's answer nor the user's level, so age and staleness alone must
    // settle whether there is a group.
    ASSERT_EQ(group.has_value(), c.shows != Shows::hidden) << name;
    store->setHasSessionCacheScan(true);
    store->setProjectGroups(group ? std::vector<ProjectGroup>{*group} : std::vector<ProjectGroup>{});
    if (group) store->setArtifactGitStatuses({artifact}, {c.git}, {{artifact.string(), c.git}});
    // Lets pending updates reach the view models before their rows are read.
    fixtures::QmlHarness::process();

    const bool safe = c.shows == Shows::safe;
    const bool checkFirst = c.shows == Shows::checkFirst;
    EXPECT_EQ(devTools.safeCount(), safe ? 1 : 0) << name;
    EXPECT_EQ(devTools.checkFirstCount(), checkFirst ? 1 : 0) << name;
    // A missing row gives a negative index, so the assertion also protects the index lookup below.
    const int card = devTools.rows()->rowOf("project:" + project.string());
    ASSERT_EQ(card >= 0, group.has_value()) << name;
    if (group)
        EXPECT_EQ(devTools.rows()
                      ->data(devTools.rows()->index(card), DevTools::DevToolsListModel::SafetyLevelRole)
                      .toString()
                      .toStdString(),
                  safe ? "safe" : "medium")
            << name;

    // The Overview offers, and the safe cleanup takes, exactly what
    // Developer Tools calls safe.
    const bool taken = safe;
    // Taken from the scan, so the test needn't assume how a file of 20,000 bytes is measured on
    // disk.
    const auto bytes = group ? group->artifacts.front().sizeBytes : 0;
    const auto& rows = overview.rows()->rows();
    // The Overview's rows follow the order of allOverviewCategories, so a category's position
    // there is its row number.
    const auto at = std::find(allOverviewCategories.begin(), allOverviewCategories.end(), OverviewCategory::devTools);
    const auto& row = rows[std::size_t(at - allOverviewCategories.begin())];
    EXPECT_EQ(row.status.toStdString(), taken ? formatBytes(bytes) + " safe to clean" : "Nothing safe to clean")
        << name;
    // The tray panel's figure and its clean read the same.
    EXPECT_EQ(store->safeCleanupSummary().totalBytes(), taken ? bytes : 0) << name;
    const auto candidates = store->manualSafeCleanupCandidates(true);
    EXPECT_EQ(candidates.size(), taken ? 1u : 0u) << name;
}

// Makes one test of each table entry, so each gets a new project and its own overrides file.
INSTANTIATE_TEST_SUITE_P(AgeStalenessGitAndUserLevel, ArtifactLevelAcrossPages, ::testing::ValuesIn(cases));

}  // namespace
}  // namespace vantorel
