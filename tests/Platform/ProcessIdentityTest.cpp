/*
 * Checks how ProcessIdentity decides whether a running process may speak for an executable. One
 * test feeds raw environment blocks to the scan for loader variables; the other starts real shells
 * through WaitingShell, each with a chosen environment, and asks about the live process. A shell
 * has to report that it runs before it is asked about, and it then stays blocked on its input, so
 * there is a process to inspect for the whole check.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Platform/ProcessIdentity.h"

namespace vantorel {
namespace {

using namespace std::string_literals;

TEST(ProcessIdentity, TheLoadersVariablesAreFoundInAnEnvironmentBlock) {
    // The s suffix gives each block its full length, so the zero bytes between entries reach the
    // scan; a plain C string would end at the first one.
    const struct {
        std::string block;
        std::string_view found;
    } cases[] = {
        {"HOME=/home/pat\0PATH=/usr/bin\0"s, ""},
        {"HOME=/home/pat\0LD_PRELOAD=/tmp/libx.so\0"s, "LD_PRELOAD"},
        {"LD_AUDIT=/tmp/liba.so"s, "LD_AUDIT"},
        {"LD_LIBRARY_PATH=/tmp\0"s, "LD_LIBRARY_PATH"},
        // Set but empty loads nothing; a longer name is another variable.
        {"LD_PRELOAD=\0"s, ""},
        {"LD_PRELOADED=1\0MY_LD_AUDIT=1\0LD_AUDITX=/x\0"s, ""},
        {"XLD_PRELOAD=/x\0 LD_PRELOAD=/x\0"s, ""},
        {""s, ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ProcessIdentity::loaderVariableIn(testCase.block), testCase.found) << testCase.block;
}

// A shell that says it runs, then waits for its input to end; ended and
// reaped when the value goes.
class WaitingShell {
public:
    explicit WaitingShell(std::vector<std::string> environment) {
        int output[2], input[2];
        if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The read keeps the shell alive: nothing is ever written to its input.
        std::vector<std::string> arguments{"/bin/sh", "-c", "echo ready; read line"};
        std::vector<char*> argv, envp;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // A failed spawn leaves the pid unspecified; -1 keeps the read below and the destructor
        // from acting on it.
        if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(input[0]);
        input_ = input[1];
        // Its word comes once it runs the shell, not before.
        char word[6] = {};
        // The write end is closed on this side by now, so a shell that dies silently gives end of
        // file instead of a read that never returns. The sixth byte of word stays zero and ends
        // the string.
        ready_ = pid_ > 0 && ::read(output[0], word, 5) == 5 && std::string(word) == "ready";
        ::close(output[0]);
    }
    ~WaitingShell() {
        if (input_ >= 0) ::close(input_);
        // kill with -1 would signal every process this user may signal, so a failed spawn must not
        // get that far.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would close the same descriptor and kill the same pid a second time.
    WaitingShell(const WaitingShell&) = delete;
    WaitingShell& operator=(const WaitingShell&) = delete;

    pid_t pid() const { return pid_; }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

// A process speaks for an executable only when it runs that very file and
// nothing was loaded into it from its environment.
TEST(ProcessIdentity, AProcessSpeaksForTheFileItRunsOnlyWithoutLoaderVariables) {
    const struct {
        const char* name;
        std::vector<std::string> environment;
        const char* executable;
        bool speaks;
    } cases[] = {
        {"the file it runs, reached through a link", {"PATH=/usr/bin"}, "/bin/sh", true},
        {"another file", {"PATH=/usr/bin"}, "/bin/true", false},
        {"under LD_PRELOAD", {"LD_PRELOAD=/nonexistent/libspeaksforme.so"}, "/bin/sh", false},
        {"under LD_AUDIT", {"LD_AUDIT=/nonexistent/libaudit.so"}, "/bin/sh", false},
        {"a missing file", {}, "/nonexistent/program", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WaitingShell shell(testCase.environment);
        ASSERT_TRUE(shell.ready());
        const auto problem = ProcessIdentity::problemSpeakingFor(shell.pid(), testCase.executable);
        EXPECT_EQ(!problem, testCase.speaks) << problem.value_or("");
    }
}

}  // namespace
}  // namespace vantorel
