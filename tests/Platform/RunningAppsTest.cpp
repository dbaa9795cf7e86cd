/*
 * Exercises the list of running processes in two forms: the real one, checked against this test
 * process and a child it forks, and a fixed list whose processes and probe answers the tests
 * choose. The questions built on such a list, such as which bundle encloses a path or which copies
 * run from it, are asked of made-up paths. The shared instance and the quit request are global to
 * the program, so the tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/RunningApps.h"
#include "support/FixedRunningApps.h"

using namespace vantorel;

TEST(RunningApps, ProcListsThisProcessWithItsExecutable) {
    ProcRunningApps apps;
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(apps.executablePath(getpid()), self);
    const auto processes = apps.processes();
    const auto found =
        std::find_if(processes.begin(), processes.end(), [](const auto& process) { return process.pid == getpid(); });
    // This has to stop the test on failure, since found is dereferenced next.
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->executablePath, self);
    EXPECT_FALSE(found->bundlePath);  // a test binary lives in no ".app"
    EXPECT_TRUE(
        std::is_sorted(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

TEST(RunningApps, ProbeTellsALiveProcessFromAnExitedOne) {
    ProcRunningApps apps;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Until it is reaped, an exited child remains as a zombie and its pid still exists, so the
    // wait must come before the probe.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_EQ(apps.probe(getpid()), ProcessProbe::exists);
    EXPECT_EQ(apps.probe(child), ProcessProbe::absent);
    EXPECT_EQ(apps.executablePath(child), std::nullopt);
    // 0 and negative numbers address process groups, never one process.
    EXPECT_EQ(apps.probe(0), ProcessProbe::absent);
    // To kill, -1 means every process the caller may signal, so passing it on unchecked would look
    // like a live process.
    EXPECT_EQ(apps.probe(-1), ProcessProbe::absent);
}

TEST(RunningApps, EnclosingBundleIsTheInnermostApp) {
    struct Case {
        const char* path;
        std::optional<std::string> bundle;
    };
    // The Helper path has two enclosing bundles and the inner one wins. In "notes.application" the
    // letters ".app" do not end the folder's name, so it is no bundle.
    const Case cases[] = {
        {"/Applications/Mail.app/Contents/MacOS/Mail", "/Applications/Mail.app"},
        {"/Applications/Google Chrome.app/Contents/Frameworks/F.framework/Versions/1/Helpers/"
         "Helper.app/Contents/MacOS/Helper",
         "/Applications/Google Chrome.app/Contents/Frameworks/F.framework/Versions/1/Helpers/Helper.app"},
        {"/usr/bin/java", std::nullopt},
        {"/opt/apps/notes.application/bin/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(enclosingAppBundle(c.path), c.bundle) << c.path;
}

TEST(RunningApps, FixedListAnswersByBundleIdentifierAndProbe) {
    // The second list holds pids that probe as notPermitted; 12 needs no process entry for that,
    // and 13 is in neither list.
    FixedRunningApps apps(
        {FixedRunningApps::process(10, "/Applications/Mail.app/Contents/MacOS/Mail", "com.apple.mail"),
         FixedRunningApps::process(11, "/usr/bin/java")},
        {12});
    EXPECT_TRUE(apps.isAppRunning("com.apple.mail"));
    EXPECT_FALSE(apps.isAppRunning("com.apple.Mail"));
    // Process 11 was given no bundle identifier, and an empty query must not match it.
    EXPECT_FALSE(apps.isAppRunning(""));
    EXPECT_EQ(apps.probe(11), ProcessProbe::exists);
    EXPECT_EQ(apps.probe(12), ProcessProbe::notPermitted);
    EXPECT_EQ(apps.probe(13), ProcessProbe::absent);
    EXPECT_EQ(apps.executablePath(11), "/usr/bin/java");
    EXPECT_EQ(apps.processes().front().bundlePath, "/Applications/Mail.app");
}

TEST(RunningApps, SharedInstanceCanBeReplacedAndRestored) {
    auto previous = RunningApps::shared();
    auto fixed = std::make_shared<FixedRunningApps>();
    RunningApps::setShared(fixed);
    EXPECT_EQ(RunningApps::shared(), fixed);
    RunningApps::setShared(previous);
    EXPECT_EQ(RunningApps::shared(), previous);
}

TEST(RunningApps, CopiesOfABundleAreItsOwnSignallableProcessesOnly) {
    const FixedRunningApps apps(
        {FixedRunningApps::process(1, "/Applications/Tool.app/Contents/MacOS/Tool"),
         FixedRunningApps::process(2, "/Applications/Tool.app/Contents/Helpers/Helper.app/Contents/MacOS/Helper"),
         FixedRunningApps::process(3, "/Users/u/Applications/Tool.app/Contents/MacOS/Tool"),
         FixedRunningApps::process(4, "/Applications/Tool.application/Contents/MacOS/Tool"),
         FixedRunningApps::process(5, "/Applications/Tool.app/Contents/MacOS/Tool")},
        {5});
    // Pid 2 counts though its innermost bundle is Helper.app, because it lies below the folder
    // asked about. Pid 3 runs from a folder elsewhere, 4 only shares the leading letters, and 5
    // matches by path but is not permitted.
    EXPECT_EQ(apps.copiesRunningFrom("/Applications/Tool.app"), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(apps.copiesRunningFrom("").empty());
}

TEST(RunningApps, AQuitRequestGoesThroughTheInstalledRequestOnly) {
    const FixedRunningApps apps;
    EXPECT_FALSE(apps.requestQuit(42));  // nothing installed: nothing is asked
    std::vector<int32_t> asked;
    // The callback holds asked by reference, so it has to be uninstalled before this test returns.
    RunningApps::setQuitRequest([&](int32_t pid) {
        asked.push_back(pid);
        return pid == 42;
    });
    EXPECT_TRUE(apps.requestQuit(42));
    EXPECT_FALSE(apps.requestQuit(7));
    EXPECT_FALSE(apps.requestQuit(0));
    RunningApps::setQuitRequest({});
    // Pid 0 is missing here: it was turned down before the installed request was called.
    EXPECT_EQ(asked, (std::vector<int32_t>{42, 7}));
}
