/*
 * Checks how the watch agent is installed as a systemd user unit: the text of the unit, and the
 * systemctl calls made to register, query and remove it. The text tests call static functions and
 * touch no files. The others run the service in a temporary home with a fake systemctl that
 * records its arguments, so they compare the exact commands and their order. A socket file in that
 * home stands for a running user manager, and the service looks for it before it calls systemctl.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Services/RemovedApps/WatchAgentService.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// systemd expands % and $ even inside quotes, so each is doubled: `100%` becomes `100%%` and
// `$HOME` becomes `$$HOME`. Quotes and backslashes get a backslash, while spaces and semicolons
// are covered by the surrounding quotes. A path with a control character such as a newline or tab
// gives no word at all.
TEST(WatchAgentUnit, QuotesExecStartWordsSoNothingInThePathExpands) {
    const struct {
        std::string path;
        std::optional<std::string> quoted;
    } cases[] = {
        {"/opt/Brisklet.app/Contents/MacOS/local.vantorel.watch",
         "\"/opt/Brisklet.app/Contents/MacOS/local.vantorel.watch\""},
        {"/home/a b/My \"Apps\"/w", R"("/home/a b/My \"Apps\"/w")"},
        {"/x/100%/$HOME/${USER}/w", "\"/x/100%%/$$HOME/$${USER}/w\""},
        {"/x/back\\slash;rm -rf", "\"/x/back\\\\slash;rm -rf\""},
        {"/x/new\nline", std::nullopt},
        {"/x/tab\there", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(SystemdUserAgentService::quotedExecWord(example.path), example.quoted) << example.path;
}

TEST(WatchAgentUnit, TheUnitStartsThisBundlesAgentAndRestartsItAlways) {
    const auto text = SystemdUserAgentService::unitText("/opt/B.app/Contents/MacOS/local.vantorel.watch");
    ASSERT_TRUE(text);
    // The searches include the line end, so nothing may follow the quoted path on its line.
    EXPECT_NE(text->find("ExecStart=\"/opt/B.app/Contents/MacOS/local.vantorel.watch\"\n"), std::string::npos);
    EXPECT_NE(text->find("Restart=always\n"), std::string::npos);
    EXPECT_NE(text->find("WantedBy=default.target\n"), std::string::npos);
    // A newline in the path would otherwise start a second directive in the unit, so no text is
    // made.
    EXPECT_FALSE(SystemdUserAgentService::unitText("/opt/B.app/a\nExecStartPre=/bin/evil"));
}

// The agent and socket members are created through `home`, so `home` must stay declared before
// them.
class SystemdUserAgent : public ::testing::Test {
protected:
    SystemdUserAgentService::Settings settings() const {
        return {
            .agentExecutable = agent,
            .unitFolder = home.path(".config/systemd/user"),
            .userManagerSocket = socket,
        };
    }
    fs::path unitFile() const { return home.path(".config/systemd/user/local.vantorel.watch.service"); }

    fixtures::TempHome home;
    fs::path agent = home.writeFile("Applications/B.app/Contents/MacOS/local.vantorel.watch", "#!/bin/sh\n");
    fs::path socket = home.writeFile("run/systemd/private");
};

TEST_F(SystemdUserAgent, RegisteringWritesTheUnitThenEnablesAndStartsIt) {
    fixtures::FakeTool systemctl("systemctl", "exit 0");
    SystemdUserAgentService service(settings());
    EXPECT_EQ(service.registerAgent(), std::nullopt);
    std::ifstream unit(unitFile());
    std::string text((std::istreambuf_iterator<char>(unit)), {});
    EXPECT_NE(text.find("ExecStart=\"" + agent.string() + "\""), std::string::npos);
    // The reload comes first because systemd knows a newly written unit file only after it;
    // enabling before that could miss the unit.
    const auto runs = systemctl.invocations();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"--user", "daemon-reload"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"--user", "enable", "--now", "local.vantorel.watch.service"}));
}

TEST_F(SystemdUserAgent, UnregisteringDisablesStopsAndRemovesTheUnit) {
    fixtures::FakeTool systemctl("systemctl", "exit 0");
    SystemdUserAgentService service(settings());
    ASSERT_EQ(service.registerAgent(), std::nullopt);
    EXPECT_EQ(service.unregisterAgent(), std::nullopt);
    EXPECT_FALSE(fs::exists(unitFile()));
    const auto runs = systemctl.invocations();
    // The first two runs belong to the registration, so the third is the first one unregistering
    // makes. More may follow it, hence the lower bound.
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[2], (std::vector<std::string>{"--user", "disable", "--now", "local.vantorel.watch.service"}));
}

// The answer comes from what `is-enabled` prints and how it exits. A failure that prints only to
// the error stream counts as not registered, the same as a plain `disabled`.
TEST_F(SystemdUserAgent, StatusFollowsIsEnabled) {
    const struct {
        const char* script;
        WatchAgentStatus status;
    } cases[] = {
        {"echo enabled", WatchAgentStatus::enabled},
        {"echo disabled; exit 1", WatchAgentStatus::notRegistered},
        {"echo 'Failed to get unit file state' >&2; exit 1", WatchAgentStatus::notRegistered},
    };
    for (const auto& example : cases) {
        fixtures::FakeTool systemctl("systemctl", example.script);
        EXPECT_EQ(SystemdUserAgentService(settings()).status(), example.status) << example.script;
        ASSERT_EQ(systemctl.invocations().size(), 1u);
        EXPECT_EQ(systemctl.invocations()[0],
                  (std::vector<std::string>{"--user", "is-enabled", "local.vantorel.watch.service"}));
    }
}

TEST_F(SystemdUserAgent, WithoutAUserManagerTheAgentIsNotFoundAndCannotRegister) {
    fs::remove(socket);
    // This tool would answer `enabled`, so a status of notFound can only come from the missing
    // socket. The empty list of runs confirms that the tool was never asked.
    fixtures::FakeTool systemctl("systemctl", "echo enabled");
    SystemdUserAgentService service(settings());
    EXPECT_EQ(service.status(), WatchAgentStatus::notFound);
    EXPECT_TRUE(service.registerAgent());
    EXPECT_FALSE(fs::exists(unitFile()));
    EXPECT_TRUE(systemctl.invocations().empty());
}

TEST_F(SystemdUserAgent, AFailedEnableIsReported) {
    // The first argument is `--user`, so `$2` is the subcommand. The reload succeeds and only
    // `enable` fails; a returned value means an error.
    fixtures::FakeTool systemctl("systemctl", R"(case "$2" in enable) exit 1;; esac; exit 0)");
    EXPECT_TRUE(SystemdUserAgentService(settings()).registerAgent());
}

}  // namespace
