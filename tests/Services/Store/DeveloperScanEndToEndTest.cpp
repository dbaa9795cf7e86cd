/*
 * Lays out a small home on disk, lets a store scan it through live sources and /usr/bin/git, and
 * checks how safe each found row is rated and what a clean then moves. The fixture writes the npm
 * cache and both projects before a store is made, and the projects are backdated last, once git
 * has finished writing. The tests wait until the scan and the git lookups have settled before they
 * read a row, since both run on after the request. Two tests then read ratings, filters and
 * candidates, and the last one cleans and looks at the disk and the Trash.
 */
#include "CleaningFixture.h"

#include "Services/Cleaning/DeletionConfirmation.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Store/LiveGitStatusService.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// The live scan sources, real git and the real deleter over a fixture home:
// an npm cache, and two idle Elixir projects in git repositories, one with
// an uncommitted change.
class DeveloperScanEndToEnd : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
        home.writeFileOfSize(".npm/_cacache/content/blob", 8192);
        elixirProject("Developer/shop", false);
        elixirProject("Developer/draft", true);
    }

    // The order matters: files, then the commit, then the edit that leaves the worktree dirty,
    // then the backdating. An edit after the backdating would make the project look recent, and an
    // edit before the commit would be committed with the rest, leaving both projects clean.
    void elixirProject(const std::string& folder, bool withUncommittedChange) {
        home.writeFile(folder + "/mix.exs", "defmodule Shop.MixProject do end\n");
        home.writeFile(folder + "/mix.lock", "%{}\n");
        // Keeps deps out of git's sight. Without it git would report the folder as untracked in
        // both projects, and shop could no longer stand for a repository with nothing uncommitted.
        home.writeFile(folder + "/.gitignore", "/deps/\n");
        home.writeFileOfSize(folder + "/deps/plug/lib/plug.ex", 4096);
        git(folder, {"init", "-q"});
        git(folder, {"add", "mix.exs", "mix.lock", ".gitignore"});
        git(folder, {"commit", "-q", "-m", "first"});
        // Only the tracked mix.exs changes, and nothing commits it afterwards, so git reports
        // draft as modified while shop still matches its commit.
        if (withUncommittedChange) home.writeFile(folder + "/mix.exs", "defmodule Draft.MixProject do end\n");
        // Idle: nothing in the project, git's own files included, is recent.
        const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
        // The iterator goes into .git as well, but it does not yield the folder it starts from,
        // which is why that one gets its time separately afterwards.
        for (const auto& entry : fs::recursive_directory_iterator(home.path(folder)))
            fs::last_write_time(entry.path(), old);
        fs::last_write_time(home.path(folder), old);
    }

    // Takes the arguments by value because it puts its own in front: {"init", "-q"} becomes -C,
    // the project's path, the two identity settings, then init -q. The identity lets the commit
    // work on a machine where git has no user configured.
    void git(const std::string& folder, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(),
                         {"-C", home.path(folder).string(), "-c", "user.name=t", "-c", "user.email=t@example.com"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        // The output is tested before it is read, as git may not have started at all. A failure
        // here leaves only this helper; the fixture carries on with its next step.
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    }

    // With `everythingDirty`, git answers that every folder asked about
    // sits beside uncommitted work, as for a home kept in a repository.
    std::unique_ptr<KestroStore> makeLiveStore(bool everythingDirty = false) {
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        auto checker = std::make_shared<LiveGitStatusService>();
        auto sources = access.sources();
        // The real lookup runs in either mode, and its answers are overwritten only when asked. A
        // folder git had no answer for gets an entry too, so two folders found clean and unknown
        // both come back dirty. The keys are standardized paths. The checker is captured by value
        // and so lives as long as the lambda.
        sources.gitStatuses = [checker, everythingDirty](const std::vector<fs::path>& folders, std::stop_token stop) {
            auto statuses = checker->cleanupStatuses(folders, stop);
            if (everythingDirty)
                for (const auto& folder : folders) statuses[standardizedPath(folder)] = GitWorktreeStatus::dirty;
            return statuses;
        };
        dependencies.scanSources = std::move(sources);
        dependencies.gitChecker = checker;
        dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
        // Has to come before the cleaning members are replaced below, or it could put the fakes
        // back over them.
        apply(dependencies);
        // The real deleter and the real rules instead of the fakes.
        dependencies.cleaning.deleter = nullptr;
        dependencies.cleaning.isOfferedForCleanup = DeletionSafetyPolicy::isOfferedForCleanup;
        dependencies.cleaning.isExcluded = ExcludedPathsStore::isExcluded;
        // The overload with an error code answers false when a path cannot be looked up, where the
        // other one would throw.
        dependencies.cleaning.fileExists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
        auto store = std::make_unique<KestroStore>(std::move(dependencies));
        return store;
    }

    // Keeps the event loop running while it polls, so queued results can arrive, and gives up with
    // false after 60 seconds.
    static bool waitLong(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60000); }

    // The scan, its projects and the git states of all it found, settled.
    static bool scannedAndEnriched(KestroStore& store) {
        store.requestScan({ScanStep::cachesAndDevTools});
        return waitLong([&] {
            // Flags that are down do not prove that the scan has finished, as they may not have
            // been raised yet. The demand for two groups closes that gap, and it also keeps all_of
            // from passing on an empty list.
            return !store.isScanningAll() && !store.isScanningDeveloper() && !store.isScanningProjects() &&
                   store.projectGroups().size() == 2 && store.developerEnrichmentCount() == 0 &&
                   !store.devToolRepoStatusByPath().empty() &&
                   std::all_of(store.projectGroups().begin(), store.projectGroups().end(),
                               [](const ProjectGroup& group) {
                                   return group.artifacts.front().gitStatus != GitWorktreeStatus::unknown;
                               });
        });
    }
};

std::set<std::string> toolNames(const KestroStore& store) {
    std::set<std::string> names;
    for (const auto& tool : store.devTools()) names.insert(tool.toolName);
    return names;
}

}  // namespace

TEST_F(DeveloperScanEndToEnd, AScanListsTheHomesToolsAndProjectsAndHoldsUncommittedWorkAtCheckFirst) {
    auto store = makeLiveStore();
    ASSERT_TRUE(scannedAndEnriched(*store));
    EXPECT_TRUE(toolNames(*store).contains("npm Cache"));
    // Filled in the loop and compared whole at the end, so a project that is missing, extra or
    // wrongly named fails as surely as a wrong level.
    std::map<std::string, SafetyLevel> levels;
    for (const auto& group : store->projectGroups()) {
        ASSERT_EQ(group.artifacts.size(), 1u) << group.displayName;
        const auto& deps = group.artifacts.front();
        EXPECT_EQ(deps.kind, DeletableArtifactKind::elixirDeps);
        // A lower bound, since the one file in deps already has 4096 bytes.
        EXPECT_GE(deps.sizeBytes, 4096);
        levels[group.displayName] = deps.safetyInfo.level;
        // The level is what the badge, the chips and the subtitle read.
        EXPECT_EQ(store->showsRow(deps, SafetyFilter::safe), deps.gitStatus == GitWorktreeStatus::clean)
            << group.displayName;
        // Comparing two booleans tests both directions: draft has to show under this filter, and
        // shop must not.
        EXPECT_EQ(store->showsRow(deps, SafetyFilter::checkFirst), deps.gitStatus == GitWorktreeStatus::dirty)
            << group.displayName;
    }
    // The project edited since its last commit says "Check First" everywhere.
    EXPECT_EQ(levels,
              (std::map<std::string, SafetyLevel>{{"shop", SafetyLevel::safe}, {"draft", SafetyLevel::medium}}));
}

// Every git answer is forced to dirty here, so even shop, whose repository is clean, and the npm
// cache, which lies in no project, have to be held at medium.
TEST_F(DeveloperScanEndToEnd, ToolsAndArtefactsBesideUncommittedWorkAreNeitherSafeNorOfferedToTheSafeClean) {
    auto store = makeLiveStore(true);
    ASSERT_TRUE(scannedAndEnriched(*store));
    const auto npm = std::find_if(store->devTools().begin(), store->devTools().end(),
                                  [](const DevTool& tool) { return tool.toolName == "npm Cache"; });
    ASSERT_NE(npm, store->devTools().end());
    EXPECT_EQ(npm->safetyInfo.level, SafetyLevel::medium);
    EXPECT_FALSE(store->showsRow(*npm, SafetyFilter::safe));
    for (const auto& group : store->projectGroups())
        EXPECT_EQ(group.artifacts.front().safetyInfo.level, SafetyLevel::medium) << group.displayName;
    // Passes only on an empty list, and otherwise names each path that was offered.
    for (const auto& candidate : store->manualSafeCleanupCandidates(true))
        ADD_FAILURE() << "offered to the safe clean: " << candidate.path;

    // Chosen by hand, every one of them is listed to check first.
    store->scanSelection().setDevToolIDs({npm->id});
    std::set<std::string> artifacts;
    for (const auto& group : store->projectGroups()) artifacts.insert(group.artifacts.front().id());
    store->scanSelection().setArtifactIDs(artifacts);
    const DeletionConfirmation sheet(store->deletionCandidates(), {});
    const auto groups = sheet.groupedBenign();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().first, SafetyLevel::medium);
    // The single medium group holds as many entries as the sheet has candidates, so none was left
    // out of the grouping.
    EXPECT_EQ(groups.front().second.size(), sheet.candidates().size());
    // One npm cache and one artefact from each of the two projects make three; the home may offer
    // more.
    EXPECT_GE(sheet.candidates().size(), 3u);

    // Back to automatic keeps the hold: the changes are still there.
    store->resetDevToolToAutomatic(npm->id);
    // Looked up afresh, because the reset may have replaced the row that the earlier iterator
    // points to.
    const auto reset = std::find_if(store->devTools().begin(), store->devTools().end(),
                                    [](const DevTool& tool) { return tool.toolName == "npm Cache"; });
    ASSERT_NE(reset, store->devTools().end());
    EXPECT_EQ(reset->safetyInfo.level, SafetyLevel::medium);
    // The first artefact of the first group. Either project will do, as both are dirty in this
    // store.
    store->resetProjectArtifactToAutomatic(0, 0);
    EXPECT_EQ(store->projectGroups()[0].artifacts[0].safetyInfo.level, SafetyLevel::medium);
}

TEST_F(DeveloperScanEndToEnd, ASafeCleanTrashesDepsOfACleanRepositoryAndKeepsThemBesideUncommittedWork) {
    auto store = makeLiveStore();
    store->requestScan({ScanStep::cachesAndDevTools});
    // The same wait as in scannedAndEnriched, except that it does not ask for a git status of the
    // developer tools.
    ASSERT_TRUE(waitLong([&] {
        return !store->isScanningAll() && !store->isScanningDeveloper() && !store->isScanningProjects() &&
               store->projectGroups().size() == 2 && store->developerEnrichmentCount() == 0 &&
               std::all_of(store->projectGroups().begin(), store->projectGroups().end(), [](const ProjectGroup& group) {
                   return group.artifacts.front().gitStatus != GitWorktreeStatus::unknown;
               });
    }));
    // The safe rows of the finished scan, asked of real git and moved by the real deleter.
    const auto candidates = store->manualSafeCleanupCandidates(true);
    // Blocks until the clean has finished, so the checks below see the disk as it was left.
    const auto summary = QCoro::waitFor(store->performManualSafeCleanNow(candidates, nullptr));
    EXPECT_FALSE(summary.failed);
    EXPECT_FALSE(fs::exists(home.path("Developer/shop/deps")));
    EXPECT_TRUE(fs::exists(home.path("Developer/shop/mix.exs")));
    EXPECT_TRUE(fs::exists(home.path("Developer/draft/deps/plug/lib/plug.ex")));
    // Both projects have a folder called deps, so this name alone does not tell which one was
    // moved; the checks on shop and draft above settle that.
    EXPECT_TRUE(fs::exists(home.roots().homeTrash / "files/deps"));
}

}  // namespace vantorel::testing
