// The real helper, as root in a mount namespace of its own whose user
// database is a fixture, and a client of it run as other users.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "Platform/Trash.h"
#include "HelperMachine.h"
#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"
#include "Utilities/ProcessRunner.h"

extern char** environ;

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
using namespace std::chrono_literals;

namespace {

const std::string idleLine = "KestroHelper: idle, exiting until the next request";

class HelperEndToEnd : public HelperMachine {
protected:
    std::string builtClient() const override { return VANTOREL_HELPER_TEST_CLIENT; }

    // The client's bytes in another file, which the helper does not serve.
    std::string copyOfClient() const {
        fs::create_directories(base / "copy");
        const fs::path copy = base / "copy/helper_test_client";
        if (!fs::exists(copy)) {
            fs::copy_file(clientExecutable, copy);
            fs::permissions(copy, fs::perms(0755));
        }
        return copy.string();
    }

    std::vector<std::string> authorizedMove(const std::string& path) const {
        return {socket().string(), "moveToTrashWithAuthorizationWithPaths", path};
    }
};

TEST_F(HelperEndToEnd, MovesARootOwnedCacheIntoTheUsersTrashOnceAnAdministratorApproves) {
    startHelper();
    ASSERT_EQ(ownerOf(victim()), 0u);

    EXPECT_EQ(runAs(4242, clientExecutable, {socket().string(), "helperVersionWithReply"}), R"({"version":"8"})");
    EXPECT_EQ(move(4242, victim().string()), moveReply({{victim().string()}, {}, {}, HelperMoveRefusal::accepted}));

    const fs::path trashed = home(4242) / ".local/share/Trash/files/victim";
    const fs::path info = home(4242) / ".local/share/Trash/info/victim.trashinfo";
    EXPECT_FALSE(fs::exists(victim()));
    for (const auto& item : {trashed, trashed / "inner", trashed / "inner/data", info})
        EXPECT_EQ(ownerOf(item), 4242u) << item;
    EXPECT_EQ(readText(trashed / "inner/data"), "cached bytes");
    EXPECT_TRUE(std::regex_match(readText(info),
                                 std::regex("\\[Trash Info\\]\nPath=" + Trash::percentEncodedPath(victim().string()) +
                                            "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << readText(info);

    // polkit was asked about the very process, by an absolute path and with
    // nothing of the helper's environment, and told what moves.
    EXPECT_TRUE(std::regex_match(readText(base / "pkcheck.log"),
                                 std::regex("--action-id local\\.vantorel\\.helper\\.move --process \\d+,\\d+,4242 "
                                            "--allow-user-interaction --detail paths " +
                                            victim().string() + " --detail count 1\n")))
        << readText(base / "pkcheck.log");
    const std::string environment = readText(base / "pkcheck.env");
    EXPECT_EQ(environment.find("ASAN_OPTIONS"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("HOME="), std::string::npos) << environment;
}

TEST_F(HelperEndToEnd, RefusesOtherExecutablesRootOtherUsersAndADeniedApproval) {
    startHelper();
    fs::create_directories(base / "copy");
    const fs::path copy = base / "copy/helper_test_client";
    fs::copy_file(clientExecutable, copy);
    fs::permissions(copy, fs::perms(0755));

    // The same bytes elsewhere, and another program speaking the protocol:
    // closed unanswered.
    EXPECT_EQ(move(4242, victim().string(), copy.string()), "closed");
    const std::string python =
        "import socket,struct,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
        "body=b'{\"op\":\"helperVersionWithReply\"}'\n"
        // The helper may close before the request is even written.
        "try:\n    s.sendall(struct.pack('>I',len(body))+body)\n"
        "    print('answered' if s.recv(4096) else 'closed')\n"
        "except (ConnectionResetError, BrokenPipeError):\n    print('closed')\n";
    if (fs::exists("/usr/bin/python3"))
        EXPECT_EQ(runAs(4242, "/usr/bin/python3", {"-c", python, socket().string()}), "closed");
    else
        ADD_FAILURE() << "/usr/bin/python3 is missing (scripts/bootstrap installs it)";

    EXPECT_EQ(move(0, victim().string()), refusal(HelperMoveRefusal::invalidPeer));
    EXPECT_EQ(move(4243, victim().string()), refusal(HelperMoveRefusal::accepted, {{victim().string(), -1}}));
    EXPECT_EQ(readText(base / "pkcheck.log"), "");  // nothing to approve so far

    writeText(base / "pkcheck.status", "3\n");
    EXPECT_EQ(move(4242, victim().string()), refusal(HelperMoveRefusal::notAdministrator));
    EXPECT_EQ(ownerOf(victim()), 0u);
    EXPECT_TRUE(fs::is_empty(home(4242) / ".local/share/Trash/files"));
    EXPECT_TRUE(fs::is_empty(home(4242) / ".local/share/Trash/info"));
}

TEST_F(HelperEndToEnd, AForkedChildRunningAnotherProgramIsRefusedOnItsParentsConnection) {
    startHelper();
    // The served client connects; its child, running anything else, sends on
    // that connection while the client still runs: closed unanswered.
    std::vector<std::string> arguments{"--fork-exec", copyOfClient()};
    for (const auto& argument : authorizedMove(victim().string())) arguments.push_back(argument);
    EXPECT_EQ(runAs(4242, clientExecutable, arguments), "closed");
    EXPECT_EQ(ownerOf(victim()), 0u);
    EXPECT_EQ(readText(base / "pkcheck.log"), "");
    EXPECT_NE(readText(base / "helper.log").find("whose request process"), std::string::npos)
        << readText(base / "helper.log");
}

TEST_F(HelperEndToEnd, ARequestWrittenByAChildThatThenBecomesTheClientIsRefused) {
    // The first request waits a second for its approval; the child's request
    // is read only after that, when the child already runs the client.
    writePkcheck("sleep 1\nexit 0\n");
    const fs::path second = home(4242) / "Library/Caches/second";
    fs::create_directories(second);
    startHelper();

    EXPECT_EQ(runAs(4242, clientExecutable,
                    {"--handoff", copyOfClient(), socket().string(), victim().string(), second.string()}),
              moveReply({{victim().string()}, {}, {}, HelperMoveRefusal::accepted}) + "\nclosed");
    EXPECT_FALSE(fs::exists(victim()));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(ownerOf(second), 0u);
}

TEST_F(HelperEndToEnd, ASenderThatRunsCodeOfItsUsersOrIsTracedIsRefused) {
    startHelper();
    fs::create_directories(base / "plugin");
    const fs::path plugin = base / "plugin/libplugin.so";
    fs::copy_file(VANTOREL_HELPER_TEST_PLUGIN, plugin);
    ASSERT_EQ(::chown(plugin.c_str(), 4242, 4242), 0);
    const std::string move = "moveToTrashWithAuthorizationWithPaths";
    // Environment variables go to the client alone, through env: setpriv
    // itself loads nothing of the test's.
    auto withEnvironment = [&](std::vector<std::string> variables) {
        variables.push_back(clientExecutable);
        for (const auto& argument : authorizedMove(victim().string())) variables.push_back(argument);
        return variables;
    };
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        // A preloaded library that really loads (the sanitizer's own check of
        // the load order would refuse it first).
        {"LD_PRELOAD", "/usr/bin/env",
         withEnvironment({"LD_PRELOAD=" + plugin.string(), "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"})},
        {"LD_LIBRARY_PATH", "/usr/bin/env", withEnvironment({"LD_LIBRARY_PATH=" + (base / "plugin").string()})},
        {"LD_AUDIT", "/usr/bin/env", withEnvironment({"LD_AUDIT=" + (base / "plugin/audit.so").string()})},
        {"a tracer", clientExecutable, {"--traced", socket().string(), move, victim().string()}},
        {"a library its user owns, loaded at run time",
         clientExecutable,
         {"--load", plugin.string(), socket().string(), move, victim().string()}},
        // What a preloaded library leaves once it has copied its code into
        // memory, unmapped its file and erased itself from the environment.
        {"code in memory with no file behind it",
         clientExecutable,
         {"--anonymous-code", socket().string(), move, victim().string()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runAs(4242, c.program, c.arguments), "closed") << c.name;
        EXPECT_EQ(ownerOf(victim()), 0u) << c.name;
    }
    EXPECT_EQ(readText(base / "pkcheck.log"), "");
    EXPECT_NE(readText(base / "helper.log").find("is traced by process"), std::string::npos)
        << readText(base / "helper.log");
    EXPECT_NE(readText(base / "helper.log").find("runs code from memory with no file behind it"), std::string::npos)
        << readText(base / "helper.log");

    // The same client, plainly, is served.
    EXPECT_EQ(this->move(4242, victim().string()),
              moveReply({{victim().string()}, {}, {}, HelperMoveRefusal::accepted}));
}

TEST_F(HelperEndToEnd, MovesExactlyTheNamedBytesNeverTheirReplacementCharacterNeighbour) {
    const fs::path caches = home(4242) / "Library/Caches";
    const std::string named = (caches / "leftover-\xe9").string();
    const std::string neighbour = (caches / "leftover-\xef\xbf\xbd").string();
    for (const auto& path : {named, neighbour}) {
        fs::create_directories(path);
        writeText(fs::path(path) / "data", path);
    }
    startHelper();

    EXPECT_EQ(move(4242, named), moveReply({{named}, {}, {}, HelperMoveRefusal::accepted}));
    const fs::path trashed = home(4242) / ".local/share/Trash/files/leftover-\xe9";
    EXPECT_FALSE(fs::exists(named));
    EXPECT_EQ(readText(trashed / "data"), named);
    EXPECT_EQ(ownerOf(trashed / "data"), 4242u);
    EXPECT_EQ(readText(fs::path(neighbour) / "data"), neighbour);
    EXPECT_EQ(ownerOf(neighbour), 0u);
    EXPECT_EQ(ownerOf(fs::path(neighbour) / "data"), 0u);
    // The dialog names the byte that is no text as an escape.
    EXPECT_NE(readText(base / "pkcheck.log").find("/leftover-\\xE9 --detail count 1"), std::string::npos)
        << readText(base / "pkcheck.log");
}

TEST_F(HelperEndToEnd, AdministratorsAreMembersOfTheSudoGroup) {
    for (const auto& [name, gid, answer] : {std::tuple{"alex", "4242", "yes"}, std::tuple{"sam", "4243", "no"}}) {
        auto arguments = inNamespace({clientExecutable, "--is-administrator", name, gid});
        const std::string tool = arguments.front();
        arguments.erase(arguments.begin());
        const auto output = ProcessRunner::run(tool, arguments, 60);
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(output->stdout, std::string(answer) + "\n") << name << output->stderr;
    }
}

TEST(HelperIdleExit, AHelperNeverConnectedExitsWithItsLine) {
    // In /tmp: a socket's path must stay short wherever the build lies.
    std::string pattern = "/tmp/vantorel-helper-idle-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    writeText(base / "helper.json", R"({"clients":[]})");
    const auto output = ProcessRunner::run(
        helperExecutable,
        {"--socket", (base / "helper.sock").string(), "--config", (base / "helper.json").string(), "--idle", "0.2"},
        60);
    fs::remove_all(base);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, 0) << output->stderr;
    EXPECT_NE(output->stderr.find(idleLine), std::string::npos) << output->stderr;
}

}  // namespace
