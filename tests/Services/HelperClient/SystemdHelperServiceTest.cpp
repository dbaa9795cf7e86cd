/*
 * Runs SystemdHelperService against shell scripts in the place of systemctl and pkexec, so that
 * registration, approval and removal need neither root nor a running systemd. Tests and scripts
 * talk through small files in a temporary home. A typical test writes the exit status that pkexec
 * shall give, registers, sees requiresApproval, writes the release file and takes the final status
 * from settled().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Services/HelperClient/HelperServiceManager.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Invocations = std::vector<std::vector<std::string>>;

// systemd as fake tools: the socket unit is enabled while a state file
// exists; pkexec's install waits until the test releases it (the open
// administrator's prompt), then exits with the test's answer, enabling the
// unit on 0.
class SystemdFixture : public ::testing::Test {
protected:
    // In the pkexec script $1 is the helper's path and $2 the option. An install deletes the
    // release file once seen, so one release() lets one install through, and it reads its answer
    // only afterwards, so a test may still change that while the prompt is open. An uninstall
    // waits for nothing and removes the enabled file whatever its exit status.
    SystemdFixture()
        : systemctl("systemctl",
                    "if [ -e '" + state("enabled") + "' ]; then echo enabled; exit 0; else echo disabled; exit 1; fi"),
          pkexec("pkexec", "if [ \"$2\" = --uninstall ]; then rm -f '" + state("enabled") + "'; exit $(cat '" +
                               state("uninstallAnswer") + "'); fi\n" + "while [ ! -e '" + state("release") +
                               "' ]; do sleep 0.01; done\nrm -f '" + state("release") + "'\nanswer=$(cat '" +
                               state("answer") + "')\nif [ \"$answer\" = 0 ]; then touch '" + state("enabled") +
                               "'; fi\nexit $answer") {
        // The defaults are a running systemd, a helper in the bundle and an administrator who
        // agrees; tests take away one of them to reach the other outcomes.
        fs::create_directories(runtime());
        home.writeFile(helper().string(), "#!/bin/sh\n");
        answer("answer", 0);
        answer("uninstallAnswer", 0);
    }

    std::string state(const std::string& name) const { return (home.base() / name).string(); }
    fs::path runtime() const { return home.base() / "run/systemd/system"; }
    fs::path helper() const { return home.base() / "Vantorel.app/Contents/MacOS/local.vantorel.helper"; }
    // The temporary stream closes at the end of the statement, so a script started next reads the
    // whole number. The shell's $(cat ...) strips the line break.
    void answer(const std::string& file, int status) const { std::ofstream(state(file)) << status << "\n"; }
    void release() const { std::ofstream(state("release")) << "go\n"; }

    SystemdHelperService service() const {
        return SystemdHelperService({.helperExecutable = helper(), .systemdRuntime = runtime()});
    }

    // The status once the prompt has closed.
    static HelperServiceStatus settled(SystemdHelperService& service) {
        // At least 1ms for each of 30'000 turns gives the prompt 30 seconds or more. After that
        // requiresApproval is returned as it is and fails the caller's comparison.
        for (int spins = 0; service.status() == HelperServiceStatus::requiresApproval && spins < 30'000; ++spins)
            std::this_thread::sleep_for(1ms);
        return service.status();
    }

    // Declared before the tools, because their scripts are built from state(), which reads it.
    fixtures::TempHome home;
    fixtures::FakeTool systemctl;
    fixtures::FakeTool pkexec;
};

TEST_F(SystemdFixture, IsNotFoundWhereSystemdDoesNotRun) {
    fs::remove_all(home.base() / "run");
    auto helperService = service();
    EXPECT_EQ(helperService.status(), HelperServiceStatus::notFound);
    // The missing runtime folder settles the answer; systemctl is not asked.
    EXPECT_TRUE(systemctl.invocations().empty());
}

TEST_F(SystemdFixture, IsEnabledExactlyWhileTheSocketUnitIs) {
    auto helperService = service();
    EXPECT_EQ(helperService.status(), HelperServiceStatus::notRegistered);
    // Changes the unit behind the service's back. The second status() has to run systemctl again,
    // hence the two invocations below.
    std::ofstream(state("enabled")) << "";
    EXPECT_EQ(helperService.status(), HelperServiceStatus::enabled);
    EXPECT_EQ(systemctl.invocations(), (Invocations{{"is-enabled", "local.vantorel.helper.socket"},
                                                    {"is-enabled", "local.vantorel.helper.socket"}}));
}

TEST_F(SystemdFixture, WaitsForApprovalWhileThePromptIsOpenThenReadsTheUnit) {
    for (const auto& [status, expected] :
         {std::pair{0, HelperServiceStatus::enabled}, std::pair{126, HelperServiceStatus::notRegistered},
          std::pair{127, HelperServiceStatus::notRegistered}}) {
        // The round that answers 0 leaves this file behind, and the next one would read as enabled
        // without it being removed.
        fs::remove(state("enabled"));
        answer("answer", status);
        auto helperService = service();
        EXPECT_EQ(helperService.registerService(), std::nullopt);
        EXPECT_EQ(helperService.status(), HelperServiceStatus::requiresApproval);
        helperService.openApprovalPrompt();  // already open: nothing more
        helperService.registerService();
        release();
        EXPECT_EQ(settled(helperService), expected) << status;
    }
    // One pkexec for each of the three rounds: the extra openApprovalPrompt() and
    // registerService() in a round start none while the prompt is open.
    const Invocations three(3, {helper().string(), "--install"});
    EXPECT_EQ(pkexec.invocations(), three);
}

TEST_F(SystemdFixture, ReopensTheApprovalPromptOnlyWhenNoneIsOpen) {
    answer("answer", 126);
    auto helperService = service();
    helperService.registerService();
    release();
    // The first prompt must have closed by here, or the next call would find it open and start
    // nothing.
    ASSERT_EQ(settled(helperService), HelperServiceStatus::notRegistered);
    helperService.openApprovalPrompt();
    EXPECT_EQ(helperService.status(), HelperServiceStatus::requiresApproval);
    answer("answer", 0);
    release();
    EXPECT_EQ(settled(helperService), HelperServiceStatus::enabled);
    EXPECT_EQ(pkexec.invocations().size(), 2u);
}

TEST_F(SystemdFixture, UnregisteringRunsTheHelpersUninstallAndSaysWhyItFailed) {
    std::ofstream(state("enabled")) << "";
    auto helperService = service();
    EXPECT_EQ(helperService.unregisterService(), std::nullopt);
    EXPECT_EQ(helperService.status(), HelperServiceStatus::notRegistered);
    EXPECT_EQ(pkexec.invocations(), (Invocations{{helper().string(), "--uninstall"}}));

    // Statuses of a failed removal become texts: 126 has a wording of its own, while 1 is reported
    // by its number.
    answer("uninstallAnswer", 126);
    EXPECT_EQ(helperService.unregisterService(), "the administrator did not approve");
    answer("uninstallAnswer", 1);
    EXPECT_EQ(helperService.unregisterService(), "the helper's removal ended with status 1");
}

TEST_F(SystemdFixture, ABundleWithoutTheHelperCannotRegister) {
    fs::remove(helper());
    auto helperService = service();
    EXPECT_EQ(helperService.registerService(), "the helper is missing from the application bundle");
    // The helper is looked for before any prompt opens.
    EXPECT_TRUE(pkexec.invocations().empty());
}

}  // namespace
