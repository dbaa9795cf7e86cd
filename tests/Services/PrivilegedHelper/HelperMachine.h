#pragma once

// The machine a test of the real helper runs on: its own user database in a
// private mount namespace, two users' homes, a root-owned cache, the
// helper's settings naming one client program, and a fake pkcheck. The test
// target defines VANTOREL_HELPER_EXECUTABLE.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"
#include "Utilities/ProcessEnvironment.h"
#include "Utilities/ProcessRunner.h"

extern char** environ;

namespace vantorel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string helperExecutable = VANTOREL_HELPER_EXECUTABLE;

inline void writeText(const fs::path& file, const std::string& text, mode_t mode = 0644) {
    std::ofstream(file) << text;
    fs::permissions(file, static_cast<fs::perms>(mode));
}

inline std::string digestOf(const fs::path& file) {
    const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto digest = sha256OfDescriptor(opened);
    ::close(opened);
    return digest.value_or("");
}

inline uid_t ownerOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// The machine a test helper serves: its user database, two users' homes,
// a root-owned cache in the first one's, the settings and a fake pkcheck.
class HelperMachine : public ::testing::Test {
protected:
    // The client program the helper is configured to serve.
    virtual std::string builtClient() const = 0;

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
        fs::copy_file(builtClient(), clientExecutable);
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

        writePkcheck("echo \"$@\" >> " + (base / "pkcheck.log").string() + "\n/usr/bin/env >> " +
                     (base / "pkcheck.env").string() + "\nread status < " + (base / "pkcheck.status").string() +
                     "\nexit $status\n");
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
        endPkchecks();
        std::error_code ignored;
        if (!base.empty()) fs::remove_all(base, ignored);
    }

    // The fake pkcheck: `body` after a line that records its process, so
    // the case's end reaches it wherever the helper left it.
    void writePkcheck(const std::string& body) const {
        writeText(base / "pkcheck", "#!/bin/sh\necho $$ >> " + (base / "pkcheck.pids").string() + "\n" + body, 0755);
    }

    // Every fake pkcheck the helper started, with all it started: the
    // helper gives each a process group of its own, which a helper killed
    // mid-request never ends, and a test that fails early never releases.
    void endPkchecks() const {
        std::ifstream pids(base / "pkcheck.pids");
        for (pid_t pid = 0; pids >> pid;)
            if (pid > 1) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            }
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

    // This process's environment without the loader variables the helper
    // refuses, plus `extra`: what a client of a test runs with.
    static ProcessRunner::Environment clientEnvironment(const ProcessRunner::Environment& extra = {}) {
        auto environment = processEnvironment();
        for (const char* variable : {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"}) environment.erase(variable);
        for (const auto& [name, value] : extra) environment[name] = value;
        return environment;
    }

    // What the program printed, run as `uid` (root runs it as it is), with
    // `extra` in its environment.
    std::string runAs(uid_t uid, const std::string& program, std::vector<std::string> arguments,
                      const ProcessRunner::Environment& extra = {}) {
        std::string executable = program;
        if (uid != 0) {
            arguments.insert(arguments.begin(), {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                                                 "--clear-groups", "--", program});
            executable = "/usr/bin/setpriv";
        }
        const auto output = ProcessRunner::run(executable, arguments, 90, clientEnvironment(extra));
        EXPECT_TRUE(output && output->status == 0) << program << (output ? output->stderr : "");
        std::string text = output ? output->stdout : "";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::string move(uid_t uid, const std::string& path, const std::string& client = {}) {
        return runAs(uid, client.empty() ? clientExecutable : client,
                     {socket().string(), "moveToTrashWithAuthorizationWithPaths", path});
    }

    // The reply to an authorized move, as the test client prints it.
    static std::string moveReply(const KestroHelperProtocol::MoveOutcome& outcome) {
        return KestroHelperProtocol::encodeMoveReply(KestroHelperProtocol::Operation::moveToTrashWithAuthorization,
                                                     outcome);
    }
    static std::string refusal(KestroHelperProtocol::HelperMoveRefusal refusal,
                               const std::map<std::string, int>& failures = {}) {
        return moveReply({{}, {}, failures, refusal});
    }

    fs::path base;
    std::string clientExecutable;  // the configured one
    pid_t helper = 0;
};

}  // namespace vantorel
