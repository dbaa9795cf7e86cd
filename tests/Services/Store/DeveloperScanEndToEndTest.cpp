#include "CleaningFixture.h"

#include "Services/Deletion/FileDeleter.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Store/LiveGitStatusService.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/ProcessRunner.h"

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

    void elixirProject(const std::string& folder, bool withUncommittedChange) {
        home.writeFile(folder + "/mix.exs", "defmodule Shop.MixProject do end\n");
        home.writeFile(folder + "/mix.lock", "%{}\n");
        home.writeFile(folder + "/.gitignore", "/deps/\n");
        home.writeFileOfSize(folder + "/deps/plug/lib/plug.ex", 4096);
        git(folder, {"init", "-q"});
        git(folder, {"add", "mix.exs", "mix.lock", ".gitignore"});
        git(folder, {"commit", "-q", "-m", "first"});
        if (withUncommittedChange) home.writeFile(folder + "/mix.exs", "defmodule Draft.MixProject do end\n");
        // Idle: nothing in the project, git's own files included, is recent.
        const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
        for (const auto& entry : fs::recursive_directory_iterator(home.path(folder)))
            fs::last_write_time(entry.path(), old);
        fs::last_write_time(home.path(folder), old);
    }

    void git(const std::string& folder, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(),
                         {"-C", home.path(folder).string(), "-c", "user.name=t", "-c", "user.email=t@example.com"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    }

    std::unique_ptr<KestroStore> makeLiveStore() {
        KestroStore::Dependencies dependencies;
        dependencies.defaults = defaults;
        auto checker = std::make_shared<LiveGitStatusService>();
        auto sources = access.sources();
        sources.gitStatuses = [checker](const std::vector<fs::path>& folders, std::stop_token stop) {
            return checker->cleanupStatuses(folders, stop);
        };
        dependencies.scanSources = std::move(sources);
        dependencies.gitChecker = checker;
        dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
        apply(dependencies);
        // The real deleter and the real rules instead of the fakes.
        dependencies.cleaning.deleter = nullptr;
        dependencies.cleaning.isOfferedForCleanup = DeletionSafetyPolicy::isOfferedForCleanup;
        dependencies.cleaning.isExcluded = ExcludedPathsStore::isExcluded;
        dependencies.cleaning.fileExists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
        auto store = std::make_unique<KestroStore>(std::move(dependencies));
        return store;
    }

    static bool waitLong(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60000); }
};

std::set<std::string> toolNames(const KestroStore& store) {
    std::set<std::string> names;
    for (const auto& tool : store.devTools()) names.insert(tool.toolName);
    return names;
}

}  // namespace

TEST_F(DeveloperScanEndToEnd, AScanListsTheHomesToolsAndProjects) {
    auto store = makeLiveStore();
    store->requestScan({ScanStep::cachesAndDevTools});
    ASSERT_TRUE(waitLong([&] {
        return !store->isScanningAll() && !store->isScanningDeveloper() && !store->isScanningProjects() &&
               store->projectGroups().size() == 2;
    }));
    EXPECT_TRUE(toolNames(*store).contains("npm Cache"));
    std::set<std::string> projects;
    for (const auto& group : store->projectGroups()) {
        projects.insert(group.displayName);
        ASSERT_EQ(group.artifacts.size(), 1u) << group.displayName;
        EXPECT_EQ(group.artifacts.front().kind, DeletableArtifactKind::elixirDeps);
        EXPECT_EQ(group.artifacts.front().safetyInfo.level, SafetyLevel::safe);
        EXPECT_GE(group.artifacts.front().sizeBytes, 4096);
    }
    EXPECT_EQ(projects, (std::set<std::string>{"shop", "draft"}));
}

TEST_F(DeveloperScanEndToEnd, ASafeCleanTrashesDepsOfACleanRepositoryAndKeepsThemBesideUncommittedWork) {
    auto store = makeLiveStore();
    store->requestScan({ScanStep::cachesAndDevTools});
    ASSERT_TRUE(waitLong([&] {
        return !store->isScanningAll() && !store->isScanningDeveloper() && !store->isScanningProjects() &&
               store->projectGroups().size() == 2 && store->developerEnrichmentCount() == 0 &&
               std::all_of(store->projectGroups().begin(), store->projectGroups().end(), [](const ProjectGroup& group) {
                   return group.artifacts.front().gitStatus != GitWorktreeStatus::unknown;
               });
    }));
    // The safe rows of the finished scan, asked of real git and moved by the real deleter.
    const auto candidates = store->manualSafeCleanupCandidates(true);
    const auto summary = QCoro::waitFor(store->performManualSafeCleanNow(candidates, nullptr));
    EXPECT_FALSE(summary.failed);
    EXPECT_FALSE(fs::exists(home.path("Developer/shop/deps")));
    EXPECT_TRUE(fs::exists(home.path("Developer/shop/mix.exs")));
    EXPECT_TRUE(fs::exists(home.path("Developer/draft/deps/plug/lib/plug.ex")));
    EXPECT_TRUE(fs::exists(home.roots().homeTrash / "files/deps"));
}

}  // namespace vantorel::testing
