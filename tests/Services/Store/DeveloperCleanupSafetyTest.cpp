#include "CleaningFixture.h"

#include "Services/Deletion/FileDeleter.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"
#include "Services/Store/LiveGitStatusService.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/ProcessRunner.h"

// The one-click safe clean and the scheduled clean take developer findings
// without a question. Through the live scan sources, real git and the real
// deleter over a fixture home: build folders that hold uncommitted work and
// the home's own folders stay where they are, while a node_modules that git
// ignores still goes to the Trash.
namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// Edits to committed files inside rebuildable folders, by path below the home.
const std::map<std::string, std::string> trackedEdits{
    {"Developer/tool/build/toolchain.cmake", "set(CMAKE_C_COMPILER /opt/cross/gcc)\n"},
    {"Developer/web/node_modules/left-pad/index.js", "module.exports = 'patched';\n"},
    {"Developer/crate/target/notes.md", "unsaved thoughts\n"},
};
// The user's own files in folders named like build output, beside stray markers.
const std::map<std::string, std::string> homeFiles{
    {"bin/backup.sh", "#!/bin/sh\n"},
    {"build/notes.txt", "mine\n"},
    {"vendor/tool/tool.php", "<?php\n"},
    {"obj/model.obj", "v 0 0 0\n"},
    {"Downloads/node_modules/thing/index.js", "mine\n"},
};

class DeveloperCleanupSafety : public CleaningTest {
protected:
    void SetUp() override {
        home.makeMacStyleHome();
        // A CMake project keeping its cross toolchain in build/, edited since the last commit.
        home.writeFile("Developer/tool/CMakeLists.txt", "project(tool)\n");
        home.writeFile("Developer/tool/.gitignore", "build/*\n!build/toolchain.cmake\n");
        home.writeFile("Developer/tool/build/toolchain.cmake", "set(CMAKE_C_COMPILER clang)\n");
        commitEverything("Developer/tool");
        home.writeFileOfSize("Developer/tool/build/CMakeCache.txt", 4096);
        // A Node project with its packages committed, one of them patched in place.
        home.writeFile("Developer/web/package.json", "{}");
        home.writeFile("Developer/web/package-lock.json", "{}");
        home.writeFile("Developer/web/node_modules/left-pad/index.js", "module.exports = 1;\n");
        home.writeFileOfSize("Developer/web/node_modules/left-pad/big.js", 4096);
        commitEverything("Developer/web");
        // A Rust project whose target folder is a repository of its own, edited.
        home.writeFile("Developer/crate/Cargo.toml", "[package]\nname = \"crate\"\n");
        home.writeFile("Developer/crate/.gitignore", "/target\n");
        commitEverything("Developer/crate");
        home.writeFile("Developer/crate/target/notes.md", "plan\n");
        home.writeFileOfSize("Developer/crate/target/debug/crate", 4096);
        commitEverything("Developer/crate/target");
        // A Node project whose node_modules is only what npm installed: the one thing to clean.
        home.writeFile("Developer/site/package.json", "{}");
        home.writeFile("Developer/site/package-lock.json", "{}");
        home.writeFile("Developer/site/.gitignore", "node_modules/\n");
        commitEverything("Developer/site");
        home.writeFileOfSize("Developer/site/node_modules/react/index.js", 4096);
        // Stray markers in the home and in Downloads.
        for (const char* marker : {"Downloaded.sln", "CMakeLists.txt", "composer.json", "composer.lock"})
            home.writeFile(marker, "{}");
        home.writeFile("Downloads/package.json", "{}");
        home.writeFile("Downloads/package-lock.json", "{}");
        for (const auto& [file, text] : homeFiles) home.writeFile(file, text);
        // Long untouched, so no project is held back as recently worked on.
        const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
        for (const auto& entry : fs::recursive_directory_iterator(home.home()))
            if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
        fs::last_write_time(home.home(), old);
    }

    void git(const std::string& folder, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", home.path(folder).string(), "-c", "user.name=t", "-c",
                                             "user.email=t@example.com", "-c", "init.defaultBranch=main"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    }
    void commitEverything(const std::string& folder) const {
        git(folder, {"init", "-q"});
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-q", "-m", "first"});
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
        return std::make_unique<KestroStore>(std::move(dependencies));
    }

    // A full scan, its project discovery and the git states of what it found, settled.
    static bool scanned(KestroStore& store) {
        store.requestScan({ScanStep::cachesAndDevTools});
        return QTest::qWaitFor(
            [&] {
                return !store.isScanningAll() && !store.isScanningDeveloper() && !store.isScanningProjects() &&
                       store.projectGroups().size() >= 4 && store.developerEnrichmentCount() == 0;
            },
            60000);
    }

    // The edits of the fixture, after the commits that the scan must see.
    void editTrackedWork() const {
        for (const auto& [file, text] : trackedEdits) home.writeFile(file, text);
    }

    // Every piece of the user's work is where it was, unchanged, and the
    // one rebuildable folder went to the fixture Trash.
    void expectOnlyTheInstalledPackagesMoved() const {
        for (const auto* files : {&trackedEdits, &homeFiles})
            for (const auto& [file, text] : *files) {
                std::ifstream in(home.path(file));
                std::stringstream held;
                held << in.rdbuf();
                EXPECT_EQ(held.str(), text) << file;
            }
        EXPECT_FALSE(fs::exists(home.path("Developer/site/node_modules")));
        EXPECT_TRUE(fs::exists(home.roots().homeTrash / "files/node_modules/react/index.js"));
        std::set<std::string> trashed;
        for (const auto& entry : fs::directory_iterator(home.roots().homeTrash / "files"))
            trashed.insert(entry.path().filename().string());
        for (const char* name : {"build", "target", "bin", "vendor", "obj"})
            EXPECT_FALSE(trashed.contains(name)) << name;
        EXPECT_EQ(std::count_if(trashed.begin(), trashed.end(),
                                [](const std::string& name) { return name.starts_with("node_modules"); }),
                  1);
    }
};

std::map<std::string, GitWorktreeStatus> artifactStatuses(const KestroStore& store, const fs::path& home) {
    std::map<std::string, GitWorktreeStatus> statuses;
    for (const auto& group : store.projectGroups())
        for (const auto& artifact : group.artifacts)
            statuses[fs::relative(artifact.path, home).string()] = artifact.gitStatus;
    return statuses;
}

}  // namespace

TEST_F(DeveloperCleanupSafety, TheSafeCleanLeavesUncommittedWorkInBuildFoldersAndTheHomesOwnFolders) {
    editTrackedWork();
    auto store = makeLiveStore();
    ASSERT_TRUE(scanned(*store)) << store->projectGroups().size();
    // Listed with their changes ("Local changes nearby"); nothing of the home or Downloads is listed.
    EXPECT_EQ(artifactStatuses(*store, home.home()), (std::map<std::string, GitWorktreeStatus>{
                                                         {"Developer/tool/build", GitWorktreeStatus::dirty},
                                                         {"Developer/web/node_modules", GitWorktreeStatus::dirty},
                                                         {"Developer/crate/target", GitWorktreeStatus::dirty},
                                                         {"Developer/site/node_modules", GitWorktreeStatus::clean},
                                                     }));

    const auto summary =
        QCoro::waitFor(store->performManualSafeCleanNow(store->manualSafeCleanupCandidates(true), nullptr));
    EXPECT_FALSE(summary.failed);
    expectOnlyTheInstalledPackagesMoved();
}

TEST_F(DeveloperCleanupSafety, ASafeCleanAsksGitAgainAtTheMomentItMoves) {
    // The scan saw every project as committed; the edits come after it.
    auto store = makeLiveStore();
    ASSERT_TRUE(scanned(*store)) << store->projectGroups().size();
    const auto candidates = store->manualSafeCleanupCandidates(true);
    std::set<std::string> offered;
    for (const auto& candidate : candidates) offered.insert(fs::relative(candidate.path, home.home()).string());
    for (const char* folder : {"Developer/tool/build", "Developer/web/node_modules", "Developer/crate/target",
                               "Developer/site/node_modules"})
        ASSERT_TRUE(offered.contains(folder)) << folder << " was clean at the scan";
    editTrackedWork();
    const auto summary = QCoro::waitFor(store->performManualSafeCleanNow(candidates, nullptr));
    EXPECT_FALSE(summary.failed);
    expectOnlyTheInstalledPackagesMoved();
}

TEST_F(DeveloperCleanupSafety, TheScheduledCleanScansThenLeavesTheSameFolders) {
    editTrackedWork();
    auto store = makeLiveStore();
    ScheduledCleaningPreferenceStore schedule(std::make_shared<InMemoryUserDefaults>());
    schedule.setIsEnabled(true);
    const auto summary = QCoro::waitFor(store->performScheduledClean(schedule));
    EXPECT_FALSE(summary.failed);
    expectOnlyTheInstalledPackagesMoved();
}

}  // namespace vantorel::testing
