/*
 * Checks how a project found on disk becomes a group of deletable artefacts, and what withholds it
 * or marks it for a closer look. The fixture prepares one Node project whose files are all 400
 * days old; a test then changes something, such as a recent file, an exclusion or a running shell,
 * and sizes the project again. Writing a file gives it today's date, so ageing has to come after
 * the last write wherever a test needs an idle project. Further tests run the reinstall text in a
 * real shell, drive the parallel group builder with a sizing function of their own, and call the
 * activity check directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Verdicts/StoreFiles.h"
#include "Utilities/ProcessRunner.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = ProjectCheckFirstReason;

namespace {

// Worked out once when the test program starts. It is a system clock date, whereas age() below
// needs the file clock, a separate type, and so computes its own.
const Date longAgo = std::chrono::system_clock::now() - std::chrono::days(400);

// Every item below `root`, and `root` itself, last changed long ago.
void age(const fs::path& root) {
    // Changing an item's time leaves its parent's time alone, so the order of the visits does not
    // matter. The iterator leaves out its starting folder, which is why root is set separately
    // afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::days(400));
    fs::last_write_time(root, fs::file_time_type::clock::now() - std::chrono::days(400));
}

class ProjectGroups : public fixtures::StoreFilesTest {
protected:
    // The base class is set up first. age() comes last because the files just written carry the
    // current time, and under the 90-day default a recently changed project is not listed at all.
    void SetUp() override {
        fixtures::StoreFilesTest::SetUp();
        home.writeFile("Developer/app/package.json", "{}");
        home.writeFile("Developer/app/package-lock.json", "{}");
        // These 4,096 bytes are the lower bound that the size check in the first test relies on.
        home.writeFileOfSize("Developer/app/node_modules/left-pad/index.js", 4096);
        home.writeFile("Developer/app/node_modules/.vite/deps.json", "{}");
        home.writeFile("Developer/app/src/index.js", "x");
        age(home.path("Developer/app"));
    }

    // Writes a store holding a single override, keyed by the canonical form of the path, and calls
    // relaunch() only once the file is in place.
    void overrideAt(const fs::path& path, const std::string& tag) {
        writeSupportFile(UserOverridesStore::fileName,
                         "{" + fixtures::overrideJSON(UserOverridesStore::canonicalKey(path), tag) + "}");
        relaunch();
    }

    // Describes a quiet machine: no working directories, and a process list that could be read.
    // That true matters, since an unreadable list withholds the project. 20000 is the number of
    // entries the activity check may visit.
    DevScanner::ProjectListingFilter filter(int staleDays) const {
        return {staleDays, std::chrono::system_clock::now(), {{}, true}, 20000, nullptr};
    }

    // Returns the group, or none when the project is not to be listed, together with the number of
    // artefacts sized. The defaults describe the fixture's project: type node and a threshold of
    // 90 days.
    std::pair<std::optional<ProjectGroup>, int> size(const char* project, int staleDays = 90,
                                                     std::vector<ProjectType> types = {ProjectType::node}) const {
        return DevScanner::sizeProjectGroup({home.path(project), std::move(types)}, ScanAccess::full,
                                            filter(staleDays));
    }

    fixtures::TempHome home;
};

}  // namespace

// The fixture has two artefact folders, one inside the other. Only the outer node_modules is
// expected, so the size of the Vite cache is not counted twice.
TEST_F(ProjectGroups, AnIdleProjectOffersItsOutermostArtefactAsCollected) {
    const auto [group, count] = size("Developer/app");
    ASSERT_TRUE(group);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(group->displayName, "app");
    EXPECT_EQ(group->rootPath, home.path("Developer/app"));
    ASSERT_EQ(group->artifacts.size(), 1u) << "the Vite cache goes with its node_modules";
    const auto& modules = group->artifacts.front();
    EXPECT_EQ(modules.path, home.path("Developer/app/node_modules"));
    EXPECT_EQ(modules.kind, DeletableArtifactKind::nodeModules);
    EXPECT_EQ(modules.safetyInfo.level, SafetyLevel::safe);
    EXPECT_EQ(modules.reinstallSafety, ReinstallSafetyStatus::reinstallable);
    EXPECT_EQ(modules.gitStatus, GitWorktreeStatus::unknown);
    EXPECT_EQ(modules.checkFirstReason, std::nullopt);
    EXPECT_GE(modules.sizeBytes, 4096);
    EXPECT_FALSE(modules.isSelected);
}

TEST_F(ProjectGroups, RecentWorkHidesTheProjectOrHoldsItAtCheckFirst) {
    // One new source file is enough to make the whole project recent, although everything else in
    // it is 400 days old.
    home.writeFile("Developer/app/src/today.js", "x");
    EXPECT_FALSE(size("Developer/app", 90).first) << "recent under a 90-day setting";

    // A threshold of 0 turns hiding off, but the recent work still has an effect: the artefact is
    // listed at medium with the reason usedRecently.
    const auto [held, count] = size("Developer/app", 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(held->artifacts.front().checkFirstReason, Reason::usedRecently);
    EXPECT_EQ(held->artifacts.front().safetyInfo.level, SafetyLevel::medium);

    overrideAt(home.path("Developer/app/node_modules"), "safe");
    const auto kept = size("Developer/app", 0).first;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->artifacts.front().safetyInfo.level, SafetyLevel::safe) << "the user's choice stands";
}

TEST_F(ProjectGroups, AProjectTooBigToCheckIsHeldUnderAnySetting) {
    for (const int setting : {0, 90}) {
        auto tight = filter(setting);
        // Outside node_modules the project already has four entries: two package files, src and
        // src/index.js. That is more than 3, so the check cannot finish, and the project is listed
        // as tooBigToCheck instead of being taken for idle.
        tight.activityEntryLimit = 3;
        const auto group =
            DevScanner::sizeProjectGroup({home.path("Developer/app"), {ProjectType::node}}, ScanAccess::full, tight)
                .first;
        ASSERT_TRUE(group) << setting;
        EXPECT_EQ(group->artifacts.front().checkFirstReason, Reason::tooBigToCheck);
        EXPECT_EQ(group->artifacts.front().safetyInfo.level, SafetyLevel::medium);
    }
}

TEST_F(ProjectGroups, AProjectInUseIsNotListed) {
    const auto app = home.path("Developer/app").string();
    struct Case {
        const char* name;
        std::optional<std::set<std::string>> workingDirectories;  // none: the process list cannot be read
        bool listed;
    };
    std::string upper = app;
    // The parameter is unsigned char because toupper has undefined behaviour for negative values,
    // which a plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // A working directory counts if it is the project or lies below it, whatever its case. Since
    // app2 merely begins with the same letters as app, a bare prefix comparison would wrongly
    // withhold the project there.
    const Case cases[] = {
        {"a shell inside it in another case", std::set<std::string>{upper + "/SRC"}, false},
        {"a shell in the project", std::set<std::string>{app}, false},
        {"a shell in a sibling with a longer name", std::set<std::string>{app + "2"}, true},
        {"nobody", std::set<std::string>{}, true},
        {"the process list cannot be read", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto live = filter(90);
        // An unreadable process list and an empty one both give an empty set; only the flag tells
        // them apart. With false the project is withheld, because nobody can say whether it is in
        // use.
        live.live = {c.workingDirectories.value_or(std::set<std::string>{}), c.workingDirectories.has_value()};
        const auto [group, count] =
            DevScanner::sizeProjectGroup({home.path("Developer/app"), {ProjectType::node}}, ScanAccess::full, live);
        EXPECT_EQ(group.has_value(), c.listed) << c.name;
        EXPECT_EQ(count, c.listed ? 1 : 0) << c.name;
    }
    home.makeFolder("Developer/app/.git");
    home.writeFile("Developer/app/.git/index.lock");
    EXPECT_FALSE(size("Developer/app").first) << "git is writing to it";
}

TEST_F(ProjectGroups, ExcludedAndRefusedArtefactsLeaveNothingToOffer) {
    // node_modules is the only artefact this project offers, so excluding it leaves no group and a
    // count of 0.
    ExcludedPathsStore::write(home.path("Developer/app/node_modules"), "node_modules", longAgo);
    EXPECT_EQ(size("Developer/app"), (std::pair<std::optional<ProjectGroup>, int>{std::nullopt, 0}));

    home.writeFile("infra/main.tf");
    home.makeFolder("infra/.terraform/providers");
    age(home.path("infra"));
    const auto terraform = size("infra", 90, {ProjectType::terraform}).first;
    ASSERT_TRUE(terraform);
    EXPECT_EQ(terraform->artifacts.front().safetyInfo.level, SafetyLevel::medium);
    home.writeFile("infra/.terraform/terraform.tfstate");
    // Ageing again is essential: the state file was written just now, and the project would
    // otherwise be hidden as recent, whatever became of the state file.
    age(home.path("infra"));
    EXPECT_FALSE(size("infra", 90, {ProjectType::terraform}).first);
}

TEST_F(ProjectGroups, ReinstallTextsRunTheRightToolInTheRightFolder) {
    // Rules are addressed by position below, so inserting or reordering entries in the catalogue
    // shifts what these numbers refer to.
    const auto& rules = ProjectArtifactCatalog::rules();
    // With both lock files present, pnpm is chosen over yarn. The folder plain is never created,
    // so no lock file is found there and the command falls back to npm.
    home.writeFile("pn/pnpm-lock.yaml");
    home.writeFile("pn/yarn.lock");
    home.writeFile("mobile/ios/Podfile");
    // Only wraps the path in quotes, which is correct for paths without a single quote;
    // shellQuoted handles the general case and is checked at the end.
    const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
    EXPECT_EQ(DevScanner::reinstallCommand(rules[0], home.path("pn")),
              "cd " + quoted(home.path("pn")) + " && pnpm install");
    EXPECT_EQ(DevScanner::reinstallCommand(rules[0], home.path("plain")),
              "cd " + quoted(home.path("plain")) + " && npm install");
    // Rule 22 installs in the ios subfolder, where its Podfile lies, while rule 21 runs the same
    // tool in the project folder itself.
    EXPECT_EQ(DevScanner::reinstallCommand(rules[22], home.path("mobile")),
              "cd " + quoted(home.path("mobile/ios")) + " && pod install");
    EXPECT_EQ(DevScanner::reinstallCommand(rules[21], home.path("plain")),
              "cd " + quoted(home.path("plain")) + " && pod install");
    EXPECT_EQ(DevScanner::reinstallCommand(rules[10], home.path("r")),
              "cd " + quoted(home.path("r")) + " && cargo build");
    EXPECT_EQ(DevScanner::reinstallCommand(rules[40], home.path("c")),
              "Re-run your usual CMake configure and build steps.");
    // A single quote cannot be escaped within single quotes, so the text is closed, an escaped
    // quote is added, and the quoting is opened again.
    EXPECT_EQ(DevScanner::shellQuoted("it's"), "'it'\\''s'");
}

TEST_F(ProjectGroups, AHostileFolderNameCannotRunCodeThroughTheReinstallText) {
    // Between double quotes this name would end the quoting, start a touch command and expand
    // $(id). Between single quotes the shell takes all of it literally.
    const std::string name = "a\"; touch pwned; \"$(id)";
    const auto root = home.makeFolder("Developer/" + name);
    const auto ran = home.path("ran.txt");
    // Takes the place of cargo and records the folder it was started in. It is found first because
    // its folder leads the PATH given to the shell, and it needs the execute permission set next.
    home.writeFile("bin/cargo", "#!/bin/sh\npwd > '" + ran.string() + "'\n");
    fs::permissions(home.path("bin/cargo"), fs::perms::owner_all);
    const auto text = DevScanner::reinstallCommand(ProjectArtifactCatalog::rules()[10], root);
    ASSERT_TRUE(text);
    const auto output =
        ProcessRunner::run("/bin/sh", {"-c", *text}, 30,
                           ProcessRunner::Environment{{"PATH", home.path("bin").string() + ":/usr/bin:/bin"}});
    ASSERT_TRUE(output && output->succeeded()) << (output ? output->stderrText() : "");
    std::ifstream file(ran);
    std::string directory;
    std::getline(file, directory);
    // A match means that cd received the entire folder name as one argument.
    EXPECT_EQ(directory, root.string());
    // A relative touch would leave its file wherever the shell stood at that moment, which is the
    // test's own folder before the cd and the project after it, so several places are searched.
    for (const auto& folder : {fs::current_path(), root, root.parent_path(), home.home()})
        EXPECT_FALSE(fs::exists(folder / "pwned")) << folder;
}

TEST(ProjectGroupBuilding, AtMostFourSizingsRunAndAFinishedOneMakesRoomForTheNext) {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int released = 0;
    // Replaces the real sizing and reads nothing from disk. Each call takes the next number and
    // blocks until released exceeds it, which lets the test decide which sizings may end. While
    // waiting, the condition variable gives up the mutex, so other sizings can still start.
    const auto sizer = [&](const DevScanner::ProjectCandidate& candidate, ScanAccess,
                           const DevScanner::ProjectListingFilter&) {
        std::unique_lock guard(lock);
        const int mine = started++;
        changed.notify_all();
        changed.wait(guard, [&] { return released > mine; });
        ProjectGroup group{candidate.root.filename().string(), candidate.root, {}, {}};
        // Even numbers return a group and odd ones do not, while every call reports one artefact.
        // Ten candidates therefore give 5 groups and a total of 10.
        return std::pair<std::optional<ProjectGroup>, int>{mine % 2 == 0 ? std::optional(group) : std::nullopt, 1};
    };
    std::vector<DevScanner::ProjectCandidate> candidates;
    for (int i = 0; i < 10; ++i) candidates.push_back({"/p/" + std::to_string(i), {ProjectType::node}});
    // Atomic because the callback may be called from a thread other than the one that reads it.
    std::atomic<int> heard = 0;
    DevScanner::GroupsBuilt built;
    // The builder runs on its own thread because it waits for sizings that the test has yet to
    // release.
    std::thread building([&] {
        built = DevScanner::buildProjectGroups(
            candidates, ScanAccess::full, {}, [&](const ProjectGroup&) { ++heard; }, {}, sizer);
    });
    const auto waitForStarts = [&](int count) {
        std::unique_lock guard(lock);
        // The time limit turns a sizing that fails to start into a false result instead of an
        // endless wait.
        return changed.wait_for(guard, 10s, [&] { return started == count; });
    };
    ASSERT_TRUE(waitForStarts(4));
    // Gives a fifth sizing time to start, if the limit of four did not hold, before the count is
    // checked again.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(started, 4) << "a fifth sizing started before any ended";
        // Only number 0 satisfies released > mine now, so exactly one sizing ends and exactly one
        // place becomes free.
        released = 1;
    }
    changed.notify_all();
    ASSERT_TRUE(waitForStarts(5));
    {
        std::lock_guard guard(lock);
        released = 10;
    }
    changed.notify_all();
    // The other thread assigns built without a lock, so it may be read only after the join.
    building.join();
    EXPECT_EQ(built.artifactsSized, 10);
    EXPECT_EQ(built.groups.size(), 5u);
    EXPECT_EQ(heard, 5);
}

TEST(ProjectActivity, TheWalkCountsEveryEntryUpToItsLimit) {
    fixtures::TempHome home;
    const auto project = home.makeFolder("Developer/big");
    home.makeFolder("Developer/big/src");
    // 19,999 files plus the src folder make 20,000 entries; the project folder itself is not
    // counted. Each temporary stream creates an empty file and closes it at once.
    for (int i = 0; i < 19999; ++i) std::ofstream(project / "src" / std::to_string(i));
    // Nothing is newer than a threshold in the future: only the count decides.
    const auto future = std::chrono::system_clock::now() + std::chrono::days(1);
    const auto activity = [&] {
        return ProjectActivityPolicy::activity(future, project, {}, ScanAccess::full, home.home(), 20000);
    };
    EXPECT_EQ(activity(), ProjectActivityPolicy::Activity::idle) << "20,000 entries";
    // The limit is inclusive: 20,000 entries still pass, and this one more tips the result to
    // tooBig.
    std::ofstream(project / "src" / "one-more");
    EXPECT_EQ(activity(), ProjectActivityPolicy::Activity::tooBig) << "20,001 entries";
}

TEST(ProjectActivity, OnlyWorkOutsideBuildOutputCounts) {
    fixtures::TempHome home;
    const auto project = home.makeFolder("Developer/app");
    home.writeFile("Developer/app/package.json", "{}");
    home.writeFile("Developer/app/node_modules/x/index.js", "x");
    home.writeFile("Developer/app/lib/build/out.o", "x");  // a "build" beside no marker of its rule
    home.writeFile("Developer/app/native/CMakeLists.txt", "x");
    home.writeFile("Developer/app/native/build/out.o", "x");     // CMake build output
    home.writeFile("Developer/app/deep/.next/cache.json", "x");  // pruned wherever it lies
    age(project);
    const auto since = std::chrono::system_clock::now() - std::chrono::days(180);
    const auto activity = [&](const std::vector<fs::path>& artifacts = {}) {
        return ProjectActivityPolicy::activity(since, project, artifacts, ScanAccess::full, home.home(), 20000);
    };
    using A = ProjectActivityPolicy::Activity;
    EXPECT_EQ(activity(), A::idle);
    for (const auto* pruned : {"node_modules/x/index.js", "native/build/out.o", "deep/.next/cache.json"}) {
        fs::last_write_time(project / pruned, fs::file_time_type::clock::now());
        EXPECT_EQ(activity(), A::idle) << pruned;
        // Puts the old date back so that the next round tests its own file alone.
        fs::last_write_time(project / pruned, fs::file_time_type::clock::now() - std::chrono::days(400));
    }
    fs::last_write_time(project / "lib/build/out.o", fs::file_time_type::clock::now());
    EXPECT_EQ(activity(), A::recent) << "a build folder no rule recognises is the user's";
    // Clears the recent date on lib/build/out.o, which would otherwise make the next check come
    // out as recent by itself.
    age(project);
    // Touching a file inside leaves this folder's own date unchanged, so the loop above did not
    // cover it. When the folder is passed as an artefact, its own date does count as activity.
    fs::last_write_time(project / "node_modules", fs::file_time_type::clock::now());
    EXPECT_EQ(activity({project / "node_modules"}), A::recent) << "the artefact's own date counts";
}
