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
#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"
#include "Utilities/ProcessRunner.h"

extern char** environ;

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string helperExecutable = VANTOREL_HELPER_EXECUTABLE;
const std::string builtClient = VANTOREL_HELPER_TEST_CLIENT;
const std::string idleLine = "KestroHelper: idle, exiting until the next request";

void writeText(const fs::path& file, const std::string& text, mode_t mode = 0644) {
    std::ofstream(file) << text;
    fs::permissions(file, static_cast<fs::perms>(mode));
}

std::string digestOf(const fs::path& file) {
    const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto digest = sha256OfDescriptor(opened);
    ::close(opened);
    return digest.value_or("");
}

uid_t ownerOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// The machine a test helper serves: its user database, two users' homes,
// a root-owned cache in the first one's, the settings and a fake pkcheck.
class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto refused = ProcessRunner::run("/usr/bin/unshare", {"--mount", "--", "/bin/true"}, 30);
        if (!refused || refused->status != 0)
            GTEST_SKIP() << "this machine refuses a private mount namespace (unshare -m): "
                         << (refused ? refused->stderr : std::string("unshare could not start"));

        // In /tmp, and the client copied there: the other users must reach
        // both, wherever the build tree lies and whoever may enter it.
        std::string pattern = "/tmp/vantorel-helper-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        fs::permissions(base, fs::perms(0755));
        fs::create_directories(base / "bin");
        clientExecutable = (base / "bin/helper_test_client").string();
        fs::copy_file(builtClient, clientExecutable);
        fs::permissions(clientExecutable, fs::perms(0755));
        fs::create_directories(base / "etc");
        writeText(base / "etc/passwd", "root:x:0:0:root:/root:/bin/sh\nalex:x:4242:4242::" + home(4242).string() +
                                           ":/bin/sh\nsam:x:4243:4243::" + home(4243).string() + ":/bin/sh\n");
        writeText(base / "etc/group", "root:x:0:\nsudo:x:27:alex\nalex:x:4242:\nsam:x:4243:\n");
        for (uid_t uid : {4242u, 4243u}) {
            for (const char* folder : {"", ".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files",
                                       ".local/share/Trash/info", "Library", "Library/Caches"}) {
                fs::create_directories(home(uid) / folder);
                ASSERT_EQ(::chown((home(uid) / folder).c_str(), uid, uid), 0);
            }
        }
        fs::create_directories(victim() / "inner");
        writeText(victim() / "inner/data", "cached bytes");

        writeText(base / "pkcheck",
                  "#!/bin/sh\necho \"$@\" >> " + (base / "pkcheck.log").string() + "\n/usr/bin/env >> " +
                      (base / "pkcheck.env").string() + "\nread status < " + (base / "pkcheck.status").string() +
                      "\nexit $status\n",
                  0755);
        writeText(base / "pkcheck.status", "0\n");
        writeText(base / "helper.json", R"({"clients":[{"path":")" + clientExecutable + R"(","sha256":")" +
                                            digestOf(clientExecutable) + R"("}],"pkcheck":")" +
                                            (base / "pkcheck").string() + "\"}");
    }

    void TearDown() override {
        if (helper > 0) {
            ::kill(helper, SIGTERM);
            int status = 0;
            ::waitpid(helper, &status, 0);
        }
        std::error_code ignored;
        if (!base.empty()) fs::remove_all(base, ignored);
    }

    fs::path home(uid_t uid) const { return base / "home" / std::to_string(uid); }
    fs::path victim() const { return home(4242) / "Library/Caches/victim"; }
    fs::path socket() const { return base / "helper.sock"; }

    // A command in a mount namespace of its own, where the fixture's user
    // database stands in for the machine's.
    std::vector<std::string> inNamespace(std::vector<std::string> command) const {
        std::vector<std::string> arguments{"/usr/bin/unshare",
                                           "--mount",
                                           "--propagation",
                                           "private",
                                           "--",
                                           "/bin/sh",
                                           "-c",
                                           "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/group && "
                                           "shift 2 && exec \"$@\"",
                                           "sh",
                                           (base / "etc/passwd").string(),
                                           (base / "etc/group").string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    void startHelper() {
        const auto arguments = inNamespace({helperExecutable, "--socket", socket().string(), "--config",
                                            (base / "helper.json").string(), "--idle", "60"});
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (base / "helper.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        ASSERT_EQ(::posix_spawn(&helper, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!fs::exists(socket()) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            ASSERT_EQ(::waitpid(helper, &status, WNOHANG), 0) << readText(base / "helper.log");
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(fs::exists(socket())) << readText(base / "helper.log");
    }

    // What the program printed, run as `uid` (root runs it as it is).
    std::string runAs(uid_t uid, const std::string& program, std::vector<std::string> arguments) {
        std::string executable = program;
        if (uid != 0) {
            arguments.insert(arguments.begin(), {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                                 "--clear-groups", "--", program});
            executable = "/usr/bin/setpriv";
        }
        const auto output = ProcessRunner::run(executable, arguments, 90);
        EXPECT_TRUE(output && output->status == 0) << program << (output ? output->stderr : "");
        std::string text = output ? output->stdout : "";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::string move(uid_t uid, const std::string& path, const std::string& client = {}) {
        return runAs(uid, client.empty() ? clientExecutable : client,
                     {socket().string(), "moveToTrashWithAuthorizationWithPaths", path});
    }

    static std::string refusal(HelperMoveRefusal refusal, const std::string& failures = "{}") {
        return R"({"failureCodes":)" + failures + R"(,"moved":[],"ownershipIncomplete":[],"refusal":)" +
               std::to_string(static_cast<int>(refusal)) + "}";
    }

    fs::path base;
    std::string clientExecutable;  // the configured one
    pid_t helper = 0;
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
