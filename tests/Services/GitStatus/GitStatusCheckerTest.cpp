/*
 * Checks when GitStatusChecker calls a folder clean, dirty or unknown, and how many git runs the
 * answer costs. Some tests pass in counting readers to look at caching, sessions and access;
 * others put a scripted git in place through FakeTool; the rest run the real git on repositories
 * built in a temporary home. One rule runs through them: if git cannot be asked or its answer
 * cannot be relied on, the result is unknown, not clean. Answers are kept for a session, so a test
 * that changes a repository calls clearSessionCache before it asks again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Platform/ToolPaths.h"
#include "Services/DevPolicies/GitRepositoryFinder.h"
#include "Services/GitStatus/GitStatusChecker.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
using Status = GitWorktreeStatus;

namespace {

// A repository checker whose git answers `answer` and counts its runs.
struct CountingReader {
    Status answer = Status::dirty;
    // Shared, so that the closure handed to the checker and the test look at the same counter, and
    // atomic, so that runs on other threads are counted correctly.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    // The answer is copied into the closure, so changing the field later does not affect a reader
    // already handed out.
    GitStatusChecker::ReadStatus reader() const {
        return [answer = answer, runs = runs](const fs::path&) {
            ++*runs;
            return answer;
        };
    }
};

// A folder reader that answers every folder `answer` and records what it was asked.
struct CountingFolderReader {
    Status answer = Status::clean;
    // A mutex cannot be copied. Behind a shared pointer it leaves the struct copyable, and each
    // reader and asked use the same lock.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::vector<std::string>>> runs =
        std::make_shared<std::vector<std::vector<std::string>>>();
    GitStatusChecker::ReadFolderStatuses reader() const {
        return [answer = answer, lock = lock, runs = runs](const fs::path&, const std::vector<std::string>& folders) {
            std::lock_guard guard(*lock);
            runs->push_back(folders);
            std::map<std::string, Status> answers;
            for (const auto& folder : folders) answers[folder] = answer;
            return answers;
        };
    }
    // Returns a copy taken under the lock, so the caller's list does not change while readers go
    // on recording.
    std::vector<std::vector<std::string>> asked() const {
        std::lock_guard guard(*lock);
        return *runs;
    }
};

// The arguments expected of a git run: the repository path as one argument, then flags that keep
// git from taking optional locks and from starting a file system monitor or hooks the repository
// has set up. Seven arguments come before the command, which is why the scripts below look for it
// in $8.
std::vector<std::string> gitArguments(const fs::path& repository, std::vector<std::string> command) {
    std::vector<std::string> arguments{
        "-C", repository.string(),       "--no-optional-locks", "-c", "core.fsmonitor=false",
        "-c", "core.hooksPath=/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

// With -z entries end in a NUL and paths are not quoted. In the normal mode a wholly untracked
// folder is one entry ending in a slash, the form the scripted answers below use.
const std::vector<std::string> statusCommand{"status", "--porcelain", "-z", "--untracked-files=normal",
                                             "--ignore-submodules=all"};
// The scope at the start of each line tells the repository's own filters from global and system
// ones. Git exits with 1 when nothing matches, so that status alone is no failure.
const std::vector<std::string> filterCommand{"config", "--show-scope", "--includes", "--get-regexp", "^filter\\."};

}  // namespace

TEST(GitStatusChecker, AnyFolderOfADirtyRepositoryIsDirtyBuildFoldersToo) {
    fixtures::TempHome home;
    home.makeFolder("repo/.git");
    home.makeFolder("repo/sub/assets");
    CountingReader git;
    CountingFolderReader folders;
    GitStatusChecker checker(git.reader(), folders.reader());
    // Of the paths in the repository only repo/sub/assets exists, so a folder need not be there
    // for its repository to be found. The last path lies in no repository and is clean without
    // asking git.
    const auto statuses =
        checker.cleanupStatuses({home.path("repo/node_modules"), home.path("repo/assets"), home.path("repo/sub/assets"),
                                 home.path("repo/sub/target"), "/vantorel-nowhere/assets"});
    EXPECT_EQ(statuses, (std::map<std::string, Status>{
                            {home.path("repo/node_modules").string(), Status::dirty},
                            {home.path("repo/assets").string(), Status::dirty},
                            {home.path("repo/sub/assets").string(), Status::dirty},
                            {home.path("repo/sub/target").string(), Status::dirty},
                            {"/vantorel-nowhere/assets", Status::clean},
                        }));
    EXPECT_EQ(*git.runs, 1) << "one repository, one run";
    EXPECT_TRUE(folders.asked().empty()) << "the repository's whole status already speaks for its build folders";
    // The folder named other was not asked about before, but its repository was. Answers are kept
    // per repository, so no new run is needed.
    checker.cleanupStatuses({home.path("repo/other"), home.path("repo/node_modules")});
    EXPECT_EQ(*git.runs, 1) << "asked once per session";
    checker.clearSessionCache();
    checker.cleanupStatuses({home.path("repo/other"), home.path("repo/node_modules")});
    EXPECT_EQ(*git.runs, 2);
}

TEST(GitStatusChecker, ARepositoryAtTheHomeFolderIsNeverAsked) {
    fixtures::TempHome home;
    home.makeFolder(".git");
    CountingReader git;
    GitStatusChecker checker(git.reader());
    // The reader would have said dirty. The result is unknown because a repository covering the
    // whole home is not asked for its status.
    EXPECT_EQ(checker.cleanupStatuses({home.path("notes")}).at(home.path("notes").string()), Status::unknown);
    EXPECT_EQ(*git.runs, 0);
}

TEST(GitStatusChecker, AnswersArrivingAfterANewSessionAreNotKept) {
    fixtures::TempHome home;
    home.makeFolder("repo/.git");
    std::atomic<int> runs = 0;
    // The reader needs the checker that owns it, which does not exist yet when the lambda is
    // written. The pointer is set before the first question, and the lambda must not run earlier.
    GitStatusChecker* self = nullptr;
    GitStatusChecker checker([&](const fs::path&) {
        ++runs;
        // This call comes back into the checker in the middle of a question, so the checker must
        // not hold a plain lock on its cache while a reader runs.
        self->clearSessionCache();  // a new scan starts while git runs
        return Status::clean;
    });
    self = &checker;
    const auto key = home.path("repo/assets").string();
    // The reader said clean, but for a session that is over by then. The answer is neither handed
    // out nor stored, and the second question runs git again.
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    EXPECT_EQ(runs, 2) << "nothing was cached";
}

TEST(GitStatusChecker, UnderLimitedAccessAGitDirectoryInAProtectedPlaceIsNotRead) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    home.makeFolder("Documents/store");
    // Here .git is a file that points to the real git directory, as in a linked worktree. The
    // repository is open to a limited run, but the directory it needs lies in Documents, which is
    // not.
    home.writeFile("repo/.git", "gitdir: " + home.path("Documents/store").string());
    CountingReader git{Status::clean};
    GitStatusChecker checker(git.reader());
    const auto key = home.path("repo/assets").string();
    checker.setAccess(ScanAccess::limited);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    // No clearSessionCache comes in between, so the earlier unknown must not stick once the access
    // changes.
    checker.setAccess(ScanAccess::full);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::clean);
}

TEST(GitStatusChecker, GitRunsWithFixedFlagsThePathAsOneArgumentAndNoGitVariables) {
    fixtures::TempHome home;
    // If this name ever reached a shell unquoted, it would be split at its spaces and the touch
    // command in it would run.
    const auto repository = home.makeFolder("my repo $(touch pwned)");
    const auto environmentFile = home.path("environment.txt");
    // For config the script exits with 1 and prints nothing, meaning no filters. For status it
    // saves its environment to a file and reports one changed file.
    fixtures::FakeTool git(
        "git", "case \"$8\" in config) exit 1;; esac\nenv > '" + environmentFile.string() + "'\necho ' M notes.txt'");
    ::setenv("GIT_DIR", "/elsewhere/.git", 1);
    ::setenv("GIT_CONFIG_COUNT", "1", 1);
    // The two variables are set in the test's own process, from which git would inherit them: one
    // points to another repository, the other announces extra settings. They are unset right after
    // the call, before the first check.
    const auto status = GitStatusChecker::invokeGit(repository, [] { return true; });
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_CONFIG_COUNT");

    EXPECT_EQ(status, Status::dirty);
    // The filters are listed first, because status can run a filter's command. It must not start
    // before the repository is known to define none.
    EXPECT_EQ(git.invocations(), (std::vector<std::vector<std::string>>{gitArguments(repository, filterCommand),
                                                                        gitArguments(repository, statusCommand)}));
    std::ifstream file(environmentFile);
    std::stringstream environment;
    environment << file.rdbuf();
    EXPECT_EQ(environment.str().find("GIT_"), std::string::npos) << environment.str();
    EXPECT_NE(environment.str().find("PATH="), std::string::npos) << "the rest of the environment is kept";
    EXPECT_FALSE(fs::exists(repository / "pwned"));
}

TEST(GitStatusChecker, RepositoriesGitCannotBeTrustedWithAreUnknown) {
    fixtures::TempHome home;
    // The submodules flag adds a .gitmodules file, and gitUsable is what the callback answers. The
    // expected runs show how far the check got: 0 if it stopped before git, 1 if the filter
    // listing ended it, 2 if status ran too.
    struct Case {
        const char* name;
        std::string script;
        bool submodules;
        bool gitUsable;
        Status expected;
        std::size_t runs;
    };
    // Opens a shell case on the git command. Each script adds what config does, closes the case
    // and may then say what status does. With nothing after the esac, status succeeds with no
    // output, which reads as clean.
    const std::string configThen = "case \"$8\" in config) ";
    // A filter of local or worktree scope stops the check, while global and system ones let status
    // run. For config, exit 1 means no filters only if nothing was printed. In the status output
    // blank lines count for nothing, and untracked entries ending in a build folder, such as
    // crates/cli/target/, are no work, while notes/ and src/new.rs are.
    const Case cases[] = {
        {"submodules", "exit 0", true, true, Status::unknown, 0},
        {"no usable git", "exit 0", false, false, Status::unknown, 0},
        {"filter in the repository", configThen + "printf 'local\\tfilter.lfs.clean git-lfs\\n'; exit 0;; esac", false,
         true, Status::unknown, 1},
        {"filter in a worktree", configThen + "printf 'worktree\\tfilter.x.smudge cat\\n'; exit 0;; esac", false, true,
         Status::unknown, 1},
        {"filter unreadable", configThen + "exit 2;; esac", false, true, Status::unknown, 1},
        {"status 1 with output", configThen + "echo junk; exit 1;; esac", false, true, Status::unknown, 1},
        {"global and system filters only",
         configThen + "printf 'global\\tfilter.lfs.clean x\\nsystem\\tfilter.y.clean z\\n'; exit 0;; esac", false, true,
         Status::clean, 2},
        {"status fails", configThen + "exit 1;; esac\nexit 128", false, true, Status::unknown, 2},
        {"clean", configThen + "exit 1;; esac\nprintf '\\n  \\n'", false, true, Status::clean, 2},
        {"only untracked build folders",
         configThen + "exit 1;; esac\nprintf '?? node_modules/\\0?? crates/cli/target/\\0'", false, true, Status::clean,
         2},
        {"untracked work beside them", configThen + "exit 1;; esac\nprintf '?? node_modules/\\0?? src/new.rs\\0'",
         false, true, Status::dirty, 2},
        {"an untracked folder of work", configThen + "exit 1;; esac\nprintf '?? notes/\\0'", false, true, Status::dirty,
         2},
        // A name in Latin-1 (quotePath off) is not UTF-8, and no less a change or a filter.
        {"change named in Latin-1", configThen + "exit 1;; esac\nprintf ' M caf\\351\\n'", false, true, Status::dirty,
         2},
        {"filter valued in Latin-1", configThen + "printf 'local\\tfilter.x.clean caf\\351\\n'; exit 0;; esac", false,
         true, Status::unknown, 1},
    };
    for (const auto& c : cases) {
        const auto repository = home.makeFolder(std::string("repos/") + c.name);
        if (c.submodules) home.writeFile((repository / ".gitmodules").string());
        // A new fake for each case, so the invocations counted below belong to that case alone.
        fixtures::FakeTool git("git", c.script);
        EXPECT_EQ(GitStatusChecker::invokeGit(repository, [&] { return c.gitUsable; }), c.expected) << c.name;
        EXPECT_EQ(git.invocations().size(), c.runs) << c.name;
    }
}

TEST(GitStatusChecker, RealGitTellsCleanFromDirtyAndIgnoresNothingItMustNotRun) {
    fixtures::TempHome home;
    const auto repository = home.makeFolder("repo");
    // The name and address are passed along because commit fails on a machine that has none set.
    // The ASSERT leaves only this lambda: a failed step is recorded, but the test goes on.
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-C", repository.string(), "-c", "user.name=t", "-c", "user.email=t@x"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    };
    run({"init", "-q"});
    home.writeFile("repo/README", "hello");
    run({"add", "README"});
    run({"commit", "-q", "-m", "first"});
    // Git does not track empty folders, so this one leaves the status clean.
    home.makeFolder("repo/assets");

    GitStatusChecker checker;
    // Clears the cache first. Otherwise the answer would describe the repository as it was before
    // the latest change.
    const auto ask = [&](const char* relative) {
        checker.clearSessionCache();
        return checker.cleanupStatuses({home.path(relative)}).at(home.path(relative).string());
    };
    EXPECT_EQ(ask("repo/assets"), Status::clean);
    home.writeFile("repo/README", "changed");
    EXPECT_EQ(ask("repo/assets"), Status::dirty);
    EXPECT_EQ(ask("repo/node_modules"), Status::dirty) << "a build folder beside uncommitted work";
    run({"checkout", "--", "README"});
    // Build output git was never told to ignore is no work; anything else
    // untracked is.
    home.writeFile("repo/node_modules/a/index.js", "1");
    home.writeFile("repo/target/debug/app", "1");
    EXPECT_EQ(ask("repo/node_modules"), Status::clean);
    EXPECT_EQ(ask("repo/assets"), Status::clean);
    home.writeFile("repo/notes.md", "draft");
    EXPECT_EQ(ask("repo/node_modules"), Status::dirty);
    EXPECT_EQ(ask("repo/target"), Status::dirty);
    // Takes away the last uncommitted work, so that the unknown below can come only from the
    // filter.
    fs::remove(home.path("repo/notes.md"));
    // By default git config writes to the repository's own settings, which gives the filter local
    // scope. A tree without changes then turns from clean to unknown.
    run({"config", "filter.show.clean", "cat"});
    EXPECT_EQ(ask("repo/assets"), Status::unknown);
}

namespace {

// Real git over folders of a fixture home.
struct FixtureGit {
    // Held by reference, so the home must outlive this object.
    const fixtures::TempHome& home;

    // Options placed before the command apply to this run alone. They supply the identity and the
    // branch name, so the result does not depend on the settings of the machine.
    void operator()(const std::string& folder, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", home.path(folder).string(), "-c", "user.name=t", "-c",
                                             "user.email=t@example.com", "-c", "init.defaultBranch=main"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    }
    // A new repository at `folder` holding everything in it, committed.
    void commitEverything(const std::string& folder) const {
        (*this)(folder, {"init", "-q"});
        (*this)(folder, {"add", "-A"});
        (*this)(folder, {"commit", "-q", "-m", "first"});
    }
};

// A folder missing from the answers counts as unknown, so a gap is never taken for clean.
Status answerFor(const std::map<std::string, Status>& answers, const std::string& folder) {
    const auto found = answers.find(folder);
    return found == answers.end() ? Status::unknown : found->second;
}

}  // namespace

TEST(GitStatusChecker, RebuildableFoldersHoldingUncommittedWorkAreDirty) {
    fixtures::TempHome home;
    const FixtureGit git{home};
    // For each case make builds a project whose folder must read as clean, and change then adds
    // the uncommitted work. The folder is asked after both steps.
    struct Case {
        const char* name;
        const char* folder;  // asked, below the case's project
        std::function<void(const std::string& project)> make;
        std::function<void(const std::string& project)> change;
        Status afterChange;
    };
    // The cases differ in where the work lies: in tracked files inside the build folder, in new
    // files beside them, in a repository of its own inside an ignored folder, or elsewhere in the
    // project. In the last kind nothing in the asked folder changes, and it still has to turn
    // dirty.
    const Case cases[] = {
        {"CMake toolchain kept in build", "build",
         [&](const std::string& p) {
             home.writeFile(p + "/CMakeLists.txt", "project(x)\n");
             home.writeFile(p + "/.gitignore", "build/*\n!build/toolchain.cmake\n");
             home.writeFile(p + "/build/toolchain.cmake", "set(CMAKE_C_COMPILER clang)\n");
             git.commitEverything(p);
             // Written after the commit but ignored, so the first answer is still clean.
             home.writeFile(p + "/build/CMakeCache.txt", "output");
         },
         [&](const std::string& p) { home.writeFile(p + "/build/toolchain.cmake", "set(CMAKE_C_COMPILER gcc)\n"); },
         Status::dirty},
        {"CMake toolchain deleted", "build",
         [&](const std::string& p) {
             home.writeFile(p + "/build/toolchain.cmake", "set(X 1)\n");
             git.commitEverything(p);
         },
         [&](const std::string& p) { fs::remove(home.path(p + "/build/toolchain.cmake")); }, Status::dirty},
        {"new file beside a tracked one", "build",
         [&](const std::string& p) {
             home.writeFile(p + "/build/toolchain.cmake", "set(X 1)\n");
             git.commitEverything(p);
         },
         [&](const std::string& p) { home.writeFile(p + "/build/arm-toolchain.cmake", "set(X 2)\n"); }, Status::dirty},
        {"committed node_modules package", "node_modules",
         [&](const std::string& p) {
             home.writeFile(p + "/package.json", "{}");
             home.writeFile(p + "/node_modules/left-pad/index.js", "module.exports = 1;\n");
             git.commitEverything(p);
         },
         [&](const std::string& p) { home.writeFile(p + "/node_modules/left-pad/index.js", "patched\n"); },
         Status::dirty},
        {"target that is a repository", "target",
         [&](const std::string& p) {
             home.writeFile(p + "/Cargo.toml", "[package]\n");
             home.writeFile(p + "/.gitignore", "/target\n");
             git.commitEverything(p);
             home.writeFile(p + "/target/notes.md", "plan\n");
             // The outer repository ignores target and cannot show changes in it. They are found
             // only if the inner repository is asked as well.
             git.commitEverything(p + "/target");
         },
         [&](const std::string& p) { home.writeFile(p + "/target/notes.md", "new plan\n"); }, Status::dirty},
        {"package cloned into node_modules", "node_modules",
         [&](const std::string& p) {
             home.writeFile(p + "/package.json", "{}");
             home.writeFile(p + "/.gitignore", "node_modules/\n");
             git.commitEverything(p);
             home.writeFile(p + "/node_modules/@acme/widget/index.js", "v1\n");
             // The inner repository lies two levels below node_modules, under a scope folder, so
             // looking only at the direct children would miss it.
             git.commitEverything(p + "/node_modules/@acme/widget");
         },
         [&](const std::string& p) { home.writeFile(p + "/node_modules/@acme/widget/index.js", "fix\n"); },
         Status::dirty},
        // Work elsewhere in the project keeps its build output too: that
        // output is what the work was last built with.
        {"ignored output beside other work", "dist",
         [&](const std::string& p) {
             home.writeFile(p + "/.gitignore", "dist/\n");
             home.writeFile(p + "/main.js", "1\n");
             git.commitEverything(p);
             home.writeFile(p + "/dist/main.js", "1\n");
         },
         [&](const std::string& p) { home.writeFile(p + "/main.js", "2\n"); }, Status::dirty},
        {"untracked file beside ignored output", "target",
         [&](const std::string& p) {
             home.writeFile(p + "/.gitignore", "/target\n");
             home.writeFile(p + "/src/main.rs", "fn main() {}\n");
             git.commitEverything(p);
             home.writeFile(p + "/target/debug/app", "1\n");
         },
         [&](const std::string& p) { home.writeFile(p + "/src/lib.rs", "pub fn f() {}\n"); }, Status::dirty},
    };
    GitStatusChecker checker;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto project = "repos/" + std::to_string(i);
        c.make(project);
        const auto folder = home.path(project + "/" + c.folder);
        const auto ask = [&] {
            checker.clearSessionCache();
            return checker.cleanupStatuses({folder}).at(folder.string());
        };
        // Without this first check, a folder that was dirty from the start would pass the second
        // one for the wrong reason.
        EXPECT_EQ(ask(), Status::clean) << c.name << ", as committed";
        c.change(project);
        EXPECT_EQ(ask(), c.afterChange) << c.name;
    }
}

TEST(GitStatusChecker, TheBuildFoldersOfOneRepositoryCostOneStatusBetweenThem) {
    fixtures::TempHome home;
    const FixtureGit git{home};
    home.writeFile("web/.gitignore", "node_modules/\ndist/\nout/\n.next/\n");
    home.writeFile("web/package.json", "{}");
    git.commitEverything("web");
    for (const char* folder : {"node_modules/a", "dist", "out", ".next"})
        home.writeFile(std::string("web/") + folder + "/f");
    // Made after the commit, this is the only uncommitted work. It lies outside all four folders,
    // which are ignored.
    home.writeFile("web/package.json", "{\"name\": \"changed\"}");

    // Records the arguments and then hands them to the real git. The quoted "$@" keeps each
    // argument whole, and exec passes output and exit status through unchanged.
    fixtures::FakeTool counted("git", "exec /usr/bin/git \"$@\"");
    GitStatusChecker checker;
    std::vector<fs::path> folders;
    for (const char* folder : {"node_modules", "dist", "out", ".next"}) folders.push_back(home.path("web") / folder);
    const auto statuses = checker.cleanupStatuses(folders);
    for (const auto& folder : folders) EXPECT_EQ(statuses.at(folder.string()), Status::dirty) << folder;
    // Four folders cost two runs in all, the filter listing and one status. The dirty status
    // answers for every folder, so no listing of tracked files follows.
    EXPECT_EQ(counted.invocations(),
              (std::vector<std::vector<std::string>>{gitArguments(home.path("web"), filterCommand),
                                                     gitArguments(home.path("web"), statusCommand)}));
}

TEST(GitStatusChecker, WithoutAnAnswerFromGitATrackedRebuildableFolderIsUnknown) {
    fixtures::TempHome home;
    const auto repository = home.makeFolder("repo");
    // One entry as git ls-files --stage prints it: mode, object id and stage, then a tab and the
    // path, ended by a NUL. Mode 100644 is an ordinary file, while 160000, used in a case below,
    // is a commit of another repository.
    const std::string tracked = "printf '100644 e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 0\\tbuild/toolchain.cmake\\0'";
    struct Case {
        const char* name;
        std::string script;
        bool gitUsable;
        Status expected;
    };
    // The scripts tell three questions apart: what is tracked, which filters are set, and the
    // status. If nothing is tracked the folder is clean, but a failure or a hang in any of them
    // gives unknown. In the rename case -z puts the new path first and the old one second, so only
    // the second field shows that a file left build.
    const Case cases[] = {
        {"no git", "exit 0", false, Status::unknown},
        {"listing hangs", "sleep 30", true, Status::unknown},
        {"listing fails", "exit 128", true, Status::unknown},
        {"nothing tracked", "exit 0", true, Status::clean},
        {"a repository recorded inside", "printf '160000 e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 0\\tbuild/dep\\0'",
         true, Status::unknown},
        {"filter in the repository",
         "case \"$*\" in *ls-files*) " + tracked + ";; *config*) printf 'local\\tfilter.a.clean x\\n';; esac", true,
         Status::unknown},
        {"status hangs", "case \"$*\" in *ls-files*) " + tracked + ";; *config*) exit 1;; *) sleep 30;; esac", true,
         Status::unknown},
        {"status fails", "case \"$*\" in *ls-files*) " + tracked + ";; *config*) exit 1;; *) exit 128;; esac", true,
         Status::unknown},
        {"tracked and unchanged", "case \"$*\" in *ls-files*) " + tracked + ";; *config*) exit 1;; esac", true,
         Status::clean},
        {"renamed out of the folder",
         "case \"$*\" in *ls-files*) " + tracked +
             ";; *config*) exit 1;; *) printf 'R  cmake/t.cmake\\0build/toolchain.cmake\\0';; esac",
         true, Status::dirty},
    };
    for (const auto& c : cases) {
        fixtures::FakeTool git("git", c.script);
        const auto started = std::chrono::steady_clock::now();
        // Folders are named relative to the repository, and the answers use the same relative
        // names as keys.
        const auto answers =
            GitStatusChecker::invokeGitForFolders(repository, {"build"}, [&] { return c.gitUsable; }, {1, 1});
        EXPECT_EQ(answerFor(answers, "build"), c.expected) << c.name;
        // The hanging scripts sleep for 30 seconds, so an end within 15 shows that the call gave
        // up by itself and did not wait for them.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
    }
}

TEST(GitStatusChecker, WithoutGitNoRebuildableFolderOfARepositoryIsClean) {
    fixtures::TempHome home;
    const FixtureGit git{home};
    home.writeFile("repo/.gitignore", "node_modules/\n");
    git.commitEverything("repo");
    home.writeFile("repo/node_modules/a/index.js");
    home.writeFile("loose/node_modules/a/index.js");
    // The tool table is shared by the whole process. It is saved here and restored before the
    // checks, so later tests find git again.
    const auto table = ToolPaths::snapshot();
    ToolPaths::set("git", home.path("no-such-git").string());
    GitStatusChecker checker;
    const auto statuses = checker.cleanupStatuses({home.path("repo/node_modules"), home.path("loose/node_modules")});
    ToolPaths::restore(table);
    // This folder is ignored and nothing in it is tracked, but only git could confirm that, so the
    // answer is unknown.
    EXPECT_EQ(statuses.at(home.path("repo/node_modules").string()), Status::unknown);
    // The temporary home may itself lie in a checkout (the build tree's): then
    // that repository is the one nobody could ask.
    const auto outer = GitRepositoryFinder::enclosingRepository(home.path("loose"));
    EXPECT_EQ(statuses.at(home.path("loose/node_modules").string()), outer ? Status::unknown : Status::clean)
        << "no repository, nothing to ask";
}

TEST(GitStatusChecker, ARepositoryAtTheHomeFolderIsAskedOnlyWhatItTracksInARebuildableFolder) {
    fixtures::TempHome home;
    const FixtureGit git{home};
    // Ignores everything in the home but this file and node_modules. The folder has to be brought
    // back before its contents, because git does not look inside an ignored folder.
    home.writeFile(".gitignore", "*\n!.gitignore\n!node_modules/\n!node_modules/**\n");
    home.writeFile("node_modules/tool/index.js", "1\n");
    git.commitEverything("");
    // Changes a file that is already committed, so the listing of tracked files finds it and its
    // status shows the edit.
    home.writeFile("node_modules/tool/index.js", "2\n");
    home.writeFile("dist/out.js", "1\n");
    GitStatusChecker checker;
    // The folder node_modules holds a tracked file that changed, and dist holds nothing tracked.
    // The folder notes is not a rebuildable one, so answering for it would take the status of the
    // whole home.
    const auto statuses = checker.cleanupStatuses({home.path("node_modules"), home.path("dist"), home.path("notes")});
    EXPECT_EQ(statuses.at(home.path("node_modules").string()), Status::dirty);
    EXPECT_EQ(statuses.at(home.path("dist").string()), Status::clean);
    EXPECT_EQ(statuses.at(home.path("notes").string()), Status::unknown) << "the whole home is never asked";
}
