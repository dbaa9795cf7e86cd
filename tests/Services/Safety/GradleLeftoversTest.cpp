/*
 * Checks when the folders Gradle leaves in a home may be deleted. Tests lay out a temporary home
 * on disk, then ask for the kind of a path, the process numbers in its daemon log names, or the
 * refusal itself. The fixture's refused() supplies a process check backed by the running set, so a
 * test changes that set between two calls to change the answer. Tests that call
 * gradleLeftoverRefusesDeletion without that argument use its default check instead.
 */
#include <gtest/gtest.h>

#include "ScopedRunningApps.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"
#include "support/FixedRunningApps.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;
using namespace std::chrono_literals;

namespace {

class Gradle : public ::testing::Test {
protected:
    fixtures::TempHome home;
    // Whole seconds, so file times derived from it do not depend on how finely the file system
    // stores them.
    Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::set<int32_t> running;

    // The lambda reads the set through this at each call, so later changes to running are seen. It
    // must not outlive the fixture.
    std::function<bool(int32_t)> isRunning() const {
        return [this](int32_t pid) { return running.contains(pid); };
    }
    bool refused(const std::string& relative) const {
        return gradleLeftoverRefusesDeletion(home.path(relative), home.homePath(), now, isRunning());
    }
};

}  // namespace

TEST_F(Gradle, KindsByPathShape) {
    const auto hp = home.homePath();
    struct Case {
        std::string path;
        std::optional<GradleLeftover> kind;
    };
    // A daemon folder counts only by its own numeric name: registry.bin inside it, the word beta
    // and the empty name after a trailing slash all give no kind.
    const Case cases[] = {
        {hp + "/.gradle/.tmp", GradleLeftover::tmpFolder},
        {hp + "/.gradle/daemon/8.5", GradleLeftover::daemonVersionFolder},
        {hp + "/.gradle/daemon/8.5/registry.bin", std::nullopt},
        {hp + "/.gradle/daemon/beta", std::nullopt},
        {hp + "/.gradle/daemon/", std::nullopt},
        {hp + "/.gradle/.tmp/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gradleLeftover(c.path, hp), c.kind) << c.path;
    EXPECT_EQ(evaluate(hp + "/.gradle/daemon/8.5"), DeletionSafetyDecision::allowed);
    EXPECT_EQ(evaluate(hp + "/.gradle/daemon/beta"), DeletionSafetyDecision::notWhitelisted);
}

TEST_F(Gradle, DaemonLogNumbers) {
    // 99999999999 exceeds the int32_t maximum of 2147483647, so it is dropped like the names with
    // a letter, no digits or a further suffix. Zero is kept.
    for (const char* name : {"daemon-12345.out.log", "daemon-0.out.log", "daemon-99999999999.out.log",
                             "daemon-12a.out.log", "daemon-.out.log", "registry.bin", "daemon-7.out.log.1"})
        home.writeFile(std::string(".gradle/daemon/8.5/") + name);
    auto pids = gradleDaemonPids(home.path(".gradle/daemon/8.5"));
    ASSERT_TRUE(pids);
    // Directory iteration has no fixed order, hence the sort before comparing.
    std::sort(pids->begin(), pids->end());
    EXPECT_EQ(*pids, (std::vector<int32_t>{0, 12345}));
    // A missing folder gives no list at all, which a caller can tell apart from a folder without
    // daemon logs.
    EXPECT_EQ(gradleDaemonPids(home.path(".gradle/daemon/missing")), std::nullopt);
}

TEST_F(Gradle, DaemonFolderRefusedWhileItsDaemonRuns) {
    home.writeFile(".gradle/daemon/8.5/daemon-12345.out.log");
    running = {12345};
    EXPECT_TRUE(refused(".gradle/daemon/8.5"));
    running.clear();
    EXPECT_FALSE(refused(".gradle/daemon/8.5"));
    EXPECT_FALSE(refused(".gradle/daemon/8.5/registry.bin")) << "not a leftover: not this rule's to refuse";
}

TEST_F(Gradle, DaemonRunningTestLooksAtTheExecutable) {
    // Processes 200 and 201 have a readable executable, 202 exists without one, and 203 is absent.
    fixtures::ScopedRunningApps apps(FixedRunningApps(
        {FixedRunningApps::process(200, "/Library/Java/JavaVirtualMachines/jdk/Contents/Home/bin/java"),
         FixedRunningApps::process(201, "/usr/bin/python3")},
        {202}));
    EXPECT_TRUE(isGradleDaemonRunning(200));
    EXPECT_FALSE(isGradleDaemonRunning(201)) << "a reused process number held by another program";
    EXPECT_TRUE(isGradleDaemonRunning(202)) << "someone else's process whose executable cannot be read";
    EXPECT_FALSE(isGradleDaemonRunning(203));
    // Numbers that cannot name a single process count as running, which leads to keeping the
    // folder.
    EXPECT_TRUE(isGradleDaemonRunning(0));
    EXPECT_TRUE(isGradleDaemonRunning(-5));

    home.writeFile(".gradle/daemon/8.5/daemon-200.out.log");
    home.writeFile(".gradle/daemon/8.6/daemon-201.out.log");
    EXPECT_TRUE(gradleLeftoverRefusesDeletion(home.path(".gradle/daemon/8.5"), home.homePath(), now));
    EXPECT_FALSE(gradleLeftoverRefusesDeletion(home.path(".gradle/daemon/8.6"), home.homePath(), now));
}

TEST_F(Gradle, ZeroNumberRefusesItsFolder) {
    home.writeFile(".gradle/daemon/8.5/daemon-0.out.log");
    EXPECT_TRUE(gradleLeftoverRefusesDeletion(home.path(".gradle/daemon/8.5"), home.homePath(), now));
}

TEST_F(Gradle, ScratchFolderNeedsAWeekOfQuietAndNoRunningDaemon) {
    home.writeFile(".gradle/.tmp/old.bin");
    home.writeFile(".gradle/.tmp/recent.bin");
    home.writeFile(".gradle/daemon/8.5/daemon-300.out.log");
    home.setModificationTime(".gradle/.tmp/old.bin", now - 30 * 24h);
    home.setModificationTime(".gradle/.tmp/recent.bin", now - 6 * 24h);
    // Set after the files are written, because creating entries renews the folder's own time.
    home.setModificationTime(".gradle/.tmp", now - 30 * 24h);
    EXPECT_TRUE(refused(".gradle/.tmp")) << "one entry changed six days ago";

    home.setModificationTime(".gradle/.tmp/recent.bin", now - 8 * 24h);
    EXPECT_FALSE(refused(".gradle/.tmp")) << "daemon folders exist but none runs";

    running = {300};
    EXPECT_TRUE(refused(".gradle/.tmp")) << "a daemon runs";
    running.clear();

    home.setModificationTime(".gradle/.tmp/old.bin", now + 24h);
    EXPECT_TRUE(refused(".gradle/.tmp")) << "a date in the future";
}

TEST_F(Gradle, LinkedGradleFoldersRefuseEverything) {
    home.writeFile("real-gradle/daemon/8.5/daemon-1.out.log");
    home.makeFolder("real-gradle/.tmp");
    // The folder is old enough and running is empty, so only the link is left as a ground to
    // refuse.
    home.setModificationTime("real-gradle/.tmp", now - 30 * 24h);
    home.makeSymlink(".gradle", home.path("real-gradle"));
    EXPECT_TRUE(refused(".gradle/daemon/8.5"));
    EXPECT_TRUE(refused(".gradle/.tmp"));
}

TEST_F(Gradle, LinkedDaemonFolderRefusesTheScratchFolder) {
    home.makeFolder("elsewhere/8.5");
    home.makeFolder(".gradle/.tmp");
    home.setModificationTime(".gradle/.tmp", now - 30 * 24h);
    home.makeSymlink(".gradle/daemon", home.path("elsewhere"));
    // The scratch folder itself is real and 30 days old; the linked daemon folder beside it is
    // enough to refuse it.
    EXPECT_TRUE(refused(".gradle/.tmp"));
    EXPECT_TRUE(refused(".gradle/daemon/8.5"));
}
