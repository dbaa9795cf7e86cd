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
};

TEST_F(HelperEndToEnd, MovesARootOwnedCacheIntoTheUsersTrashOnceAnAdministratorApproves) {
    startHelper();
    ASSERT_EQ(ownerOf(victim()), 0u);

    EXPECT_EQ(runAs(4242, clientExecutable, {socket().string(), "helperVersionWithReply"}), R"({"version":"8"})");
    EXPECT_EQ(move(4242, victim().string()),
              R"({"failureCodes":{},"moved":[")" + victim().string() + R"("],"ownershipIncomplete":[],"refusal":0})");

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
    // nothing of the helper's environment.
    EXPECT_TRUE(std::regex_match(
        readText(base / "pkcheck.log"),
        std::regex("--action-id local\\.vantorel\\.helper\\.move --process \\d+,\\d+,4242 --allow-user-interaction\n")))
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
        "body=b'{\"op\":\"helperVersionWithReply\"}'\ns.sendall(struct.pack('>I',len(body))+body)\n"
        "try:\n    print('answered' if s.recv(4096) else 'closed')\n"
        "except ConnectionResetError:\n    print('closed')\n";
    if (fs::exists("/usr/bin/python3"))
        EXPECT_EQ(runAs(4242, "/usr/bin/python3", {"-c", python, socket().string()}), "closed");
    else
        ADD_FAILURE() << "/usr/bin/python3 is missing (scripts/bootstrap installs it)";

    EXPECT_EQ(move(0, victim().string()), refusal(HelperMoveRefusal::invalidPeer));
    EXPECT_EQ(move(4243, victim().string()),
              refusal(HelperMoveRefusal::accepted, R"({")" + victim().string() + R"(":-1})"));
    EXPECT_EQ(readText(base / "pkcheck.log"), "");  // nothing to approve so far

    writeText(base / "pkcheck.status", "3\n");
    EXPECT_EQ(move(4242, victim().string()), refusal(HelperMoveRefusal::notAdministrator));
    EXPECT_EQ(ownerOf(victim()), 0u);
    EXPECT_TRUE(fs::is_empty(home(4242) / ".local/share/Trash/files"));
    EXPECT_TRUE(fs::is_empty(home(4242) / ".local/share/Trash/info"));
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
    std::string pattern = (fs::temp_directory_path() / "vantorel-helper-idle-XXXXXX").string();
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
