#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    GitStatusChecker::ReadStatus reader() const {
        return [answer = answer, runs = runs](const fs::path&) {
            ++*runs;
            return answer;
        };
    }
};

std::vector<std::string> gitArguments(const fs::path& repository, std::vector<std::string> command) {
    std::vector<std::string> arguments{
        "-C", repository.string(),       "--no-optional-locks", "-c", "core.fsmonitor=false",
        "-c", "core.hooksPath=/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

const std::vector<std::string> statusCommand{"status", "--porcelain", "--ignore-submodules=all"};
const std::vector<std::string> filterCommand{"config", "--show-scope", "--includes", "--get-regexp", "^filter\\."};

}  // namespace

TEST(GitStatusChecker, AnyFolderOfADirtyRepositoryIsDirtyButRebuildableOnesStayClean) {
    fixtures::TempHome home;
    home.makeFolder("repo/.git");
    home.makeFolder("repo/sub/assets");
    CountingReader git;
    GitStatusChecker checker(git.reader());
    const auto statuses =
        checker.cleanupStatuses({home.path("repo/node_modules"), home.path("repo/assets"), home.path("repo/sub/assets"),
                                 home.path("repo/sub/target"), "/vantorel-nowhere/assets"});
    EXPECT_EQ(statuses, (std::map<std::string, Status>{
                            {home.path("repo/node_modules").string(), Status::clean},
                            {home.path("repo/assets").string(), Status::dirty},
                            {home.path("repo/sub/assets").string(), Status::dirty},
                            {home.path("repo/sub/target").string(), Status::clean},
                            {"/vantorel-nowhere/assets", Status::clean},
                        }));
    EXPECT_EQ(*git.runs, 1) << "one repository, one run";
    checker.cleanupStatuses({home.path("repo/other")});
    EXPECT_EQ(*git.runs, 1) << "asked once per session";
    checker.clearSessionCache();
    checker.cleanupStatuses({home.path("repo/other")});
    EXPECT_EQ(*git.runs, 2);
}

TEST(GitStatusChecker, ARepositoryAtTheHomeFolderIsNeverAsked) {
    fixtures::TempHome home;
    home.makeFolder(".git");
    CountingReader git;
    GitStatusChecker checker(git.reader());
    EXPECT_EQ(checker.cleanupStatuses({home.path("notes")}).at(home.path("notes").string()), Status::unknown);
    EXPECT_EQ(*git.runs, 0);
}

TEST(GitStatusChecker, AnswersArrivingAfterANewSessionAreNotKept) {
    fixtures::TempHome home;
    home.makeFolder("repo/.git");
    std::atomic<int> runs = 0;
    GitStatusChecker* self = nullptr;
    GitStatusChecker checker([&](const fs::path&) {
        ++runs;
        self->clearSessionCache();  // a new scan starts while git runs
        return Status::clean;
    });
    self = &checker;
    const auto key = home.path("repo/assets").string();
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    EXPECT_EQ(runs, 2) << "nothing was cached";
}

TEST(GitStatusChecker, UnderLimitedAccessAGitDirectoryInAProtectedPlaceIsNotRead) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    home.makeFolder("Documents/store");
    home.writeFile("repo/.git", "gitdir: " + home.path("Documents/store").string());
    CountingReader git{Status::clean};
    GitStatusChecker checker(git.reader());
    const auto key = home.path("repo/assets").string();
    checker.setAccess(ScanAccess::limited);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::unknown);
    checker.setAccess(ScanAccess::full);
    EXPECT_EQ(checker.cleanupStatuses({home.path("repo/assets")}).at(key), Status::clean);
}

TEST(GitStatusChecker, GitRunsWithFixedFlagsThePathAsOneArgumentAndNoGitVariables) {
    fixtures::TempHome home;
    const auto repository = home.makeFolder("my repo $(touch pwned)");
    const auto environmentFile = home.path("environment.txt");
    fixtures::FakeTool git(
        "git", "case \"$8\" in config) exit 1;; esac\nenv > '" + environmentFile.string() + "'\necho ' M notes.txt'");
    ::setenv("GIT_DIR", "/elsewhere/.git", 1);
    ::setenv("GIT_CONFIG_COUNT", "1", 1);
    const auto status = GitStatusChecker::invokeGit(repository, [] { return true; });
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_CONFIG_COUNT");

    EXPECT_EQ(status, Status::dirty);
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
    struct Case {
        const char* name;
        std::string script;
        bool submodules;
        bool gitUsable;
        Status expected;
        std::size_t runs;
    };
    const std::string configThen = "case \"$8\" in config) ";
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
    };
    for (const auto& c : cases) {
        const auto repository = home.makeFolder(std::string("repos/") + c.name);
        if (c.submodules) home.writeFile((repository / ".gitmodules").string());
        fixtures::FakeTool git("git", c.script);
        EXPECT_EQ(GitStatusChecker::invokeGit(repository, [&] { return c.gitUsable; }), c.expected) << c.name;
        EXPECT_EQ(git.invocations().size(), c.runs) << c.name;
    }
}

TEST(GitStatusChecker, RealGitTellsCleanFromDirtyAndIgnoresNothingItMustNotRun) {
    fixtures::TempHome home;
    const auto repository = home.makeFolder("repo");
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-C", repository.string(), "-c", "user.name=t", "-c", "user.email=t@x"});
        const auto output = ProcessRunner::run("/usr/bin/git", arguments, 30);
        ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "git did not start");
    };
    run({"init", "-q"});
    home.writeFile("repo/README", "hello");
    run({"add", "README"});
    run({"commit", "-q", "-m", "first"});
    home.makeFolder("repo/assets");

    GitStatusChecker checker;
    const auto ask = [&](const char* relative) {
        checker.clearSessionCache();
        return checker.cleanupStatuses({home.path(relative)}).at(home.path(relative).string());
    };
    EXPECT_EQ(ask("repo/assets"), Status::clean);
    home.writeFile("repo/README", "changed");
    EXPECT_EQ(ask("repo/assets"), Status::dirty);
    EXPECT_EQ(ask("repo/node_modules"), Status::clean);
    run({"config", "filter.show.clean", "cat"});
    EXPECT_EQ(ask("repo/assets"), Status::unknown);
}
