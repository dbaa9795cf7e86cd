/*
 * Runs real shell tools through ProcessRunner and checks what comes back: the bytes of both
 * streams, the status, and why a run ended. Scripts are passed to /bin/sh with "sh" as $0, so a
 * path given after it is $1, where a script leaves the pid of a process that the test checks or
 * cleans up afterwards. Time is measured on the steady clock around the blocking call, with bounds
 * that tell one way of ending from another. The later tests cover the streaming form, which hands
 * over lines as they arrive instead of collecting the output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>
#include <unistd.h>

#include "Utilities/ProcessRunner.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

std::optional<ProcessRunner::Output> runShell(const std::string& script, double timeout) {
    return ProcessRunner::run("/bin/sh", {"-c", script}, timeout);
}

// Runs the script and measures how long the runner took.
struct TimedRun {
    std::optional<ProcessRunner::Output> output;
    double seconds;
};

TimedRun timedShell(const std::string& script, double timeout) {
    const auto start = std::chrono::steady_clock::now();
    auto output = runShell(script, timeout);
    return {std::move(output), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// The i / 4096 term makes neighbouring 4096-byte blocks differ. Without it they would be
// identical, since 31 * 4096 is a multiple of 256, and a lost or swapped block could go unnoticed.
// With salt 1, byte 0 is 1 and byte 4096 is 2. The salt keeps the two streams apart, so output
// delivered to the wrong one is noticed too.
std::string patternOfSize(std::size_t bytes, char salt) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 31 + salt + i / 4096) & 0xFF);
    return data;
}

}  // namespace

TEST(ProcessRunner, LargeOutputOnBothStreamsArrivesCompleteAndInOrder) {
    fixtures::TempHome temp;
    // 1 MiB and 10 MiB, both far beyond what a pipe holds by default, so the tool can finish only
    // if the runner keeps reading.
    for (const std::size_t bytes : {std::size_t{1} << 20, std::size_t{10} << 20}) {
        const auto out = patternOfSize(bytes, 1);
        const auto err = patternOfSize(bytes, 7);
        const auto outFile = temp.writeFile("out.bin", out);
        const auto errFile = temp.writeFile("err.bin", err);
        // Both streams written at once, so a runner that drains one stream at
        // a time would deadlock on the other's full pipe.
        const auto output = runShell("cat '" + outFile.string() + "' & cat '" + errFile.string() + "' >&2; wait", 60);
        ASSERT_TRUE(output) << bytes;
        EXPECT_EQ(output->status, 0);
        EXPECT_FALSE(output->timedOut);
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a failure prints the size
        // received and not megabytes of binary data.
        EXPECT_TRUE(output->stdout == out) << "stdout of " << bytes << " bytes: got " << output->stdout.size();
        EXPECT_TRUE(output->stderr == err) << "stderr of " << bytes << " bytes: got " << output->stderr.size();
    }
}

// The deadline ladder: terminate at the deadline, kill two seconds later,
// give up two seconds after that. One test per rung so the slow ones run side
// by side.
struct DeadlineCase {
    const char* name;
    const char* script;  // $1 is a file where a script may leave a child's pid
    double timeout;
    // The number of the signal that ended the tool, or -1 when the runner gave up before the run
    // had ended.
    std::int32_t status;
    // Bounds in seconds for the whole run. With a time-out of 1 the rungs fall at 1, 3 and 5
    // seconds, and the windows 0.9 to 1.8, 2.9 to 3.8 and 4.9 to 5.8 do not overlap, so the
    // elapsed time alone tells which rung ended the run.
    double earliest;
    double latest;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; otherwise
// it would dump the raw bytes of the struct.
void PrintTo(const DeadlineCase& c, std::ostream* out) {
    *out << c.name;
}

class ProcessRunnerDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ProcessRunnerDeadline, EndsOnTheExpectedRung) {
    const auto& c = GetParam();
    fixtures::TempHome temp;
    const auto pidFile = temp.path("child.pid");
    const auto start = std::chrono::steady_clock::now();
    const auto output = ProcessRunner::run("/bin/sh", {"-c", c.script, "sh", pidFile.string()}, c.timeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stays 0 when the script wrote no pid file, because reading from a stream that failed to open
    // leaves it alone. The check for a positive value matters: kill with pid 0 would signal this
    // test's own process group.
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    // Done before the assertions, since a failing ASSERT returns at once and would leave the child
    // running. The child started through setsid is outside the tool's group, so the runner's kill
    // does not reach it.
    if (child > 0) ::kill(child, SIGKILL);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->timedOut);
    EXPECT_EQ(output->status, c.status);
    EXPECT_FALSE(output->succeeded());
    EXPECT_GE(seconds, c.earliest);
    EXPECT_LT(seconds, c.latest);
}

// With exec, sleep takes over the shell's process, so the signal goes straight to it and its end
// is the tool's end. A TERM ignored through trap stays ignored across exec, which is how sleep
// comes to ignore it in the third case. In the last case the shell dies at the kill, but the sleep
// in its own session still holds the output open, so the run lasts until the final rung and
// reports -1. The function at the end turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Ladder, ProcessRunnerDeadline,
    ::testing::Values(DeadlineCase{"ZeroTimeoutTerminatesOnTheFirstPass", "exec sleep 30", 0, SIGTERM, 0, 1.0},
                      DeadlineCase{"ObeyingTerminateEndsAtTheDeadline", "exec sleep 30", 1, SIGTERM, 0.9, 1.8},
                      DeadlineCase{"IgnoringTerminateIsKilledTwoSecondsLater", "trap '' TERM; exec sleep 30", 1,
                                   SIGKILL, 2.9, 3.8},
                      // What the tool started is in its group and is killed with it.
                      DeadlineCase{"ChildIgnoringTerminateIsKilledWithTheTool",
                                   "trap '' TERM; sleep 30 & echo $! > \"$1\"; wait", 1, SIGKILL, 2.9, 3.8},
                      DeadlineCase{"ChildLeavingTheGroupAndKeepingTheOutputOpenIsGivenUpOn",
                                   "trap '' TERM; setsid sleep 30 & echo $! > \"$1\"; wait", 1, -1, 4.9, 5.8}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a process has ended (gone, or a zombie nobody collected yet),
// waiting up to two seconds for it.
bool processEnds(pid_t pid) {
    // 40 attempts 50 ms apart make up the two seconds.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // The stat file vanishes with the process, so failing to read a line means it is gone.
        if (!std::getline(stat, text)) return true;
        // The state letter follows the command name in parentheses. In "123 (sleep) Z 1" the match
        // is at index 10 and the letter at index 12.
        const auto state = text.find(") ");
        if (state != std::string::npos && text[state + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The process whose id a script left in `pidFile` has ended; killed if not,
// so a failing test leaves nothing behind.
void expectProcessEnded(const std::filesystem::path& pidFile) {
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    // A missing or empty pid file leaves 0, and going on would make the kill below hit this
    // process's own group. The ASSERT leaves only this helper; the calling test continues.
    ASSERT_GT(pid, 0);
    const bool ended = processEnds(pid);
    if (!ended) ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(ProcessRunner, StoppingARunEndsTheToolAndEverythingItStarted) {
    fixtures::TempHome temp;
    const auto pidFile = temp.path("grandchild.pid");
    // The grandchild holds the output open and ignores a terminate.
    const std::string script = "trap '' TERM; sleep 60 & echo $! > \"$1\"; wait";
    std::stop_source stop;
    // The run blocks the test's thread, so the stop has to come from another one. 300 ms gives the
    // shell time to set its trap and write the pid.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    ProcessRunner::Options options;
    options.stop = stop.get_token();
    // The 600-second time-out is far away, so only the stop can end this run early. The kill is
    // due at about 0.3 + 2 = 2.3 seconds.
    const auto output = ProcessRunner::run("/bin/sh", {"-c", script, "sh", pidFile.string()}, 600, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before an ASSERT in this test can return, because destroying a thread that is still
    // joinable terminates the process.
    stopper.join();
    expectProcessEnded(pidFile);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->stopped);
    EXPECT_FALSE(output->timedOut);
    EXPECT_FALSE(output->succeeded());
    // Terminate ignored, so the kill two seconds after the stop ends it.
    EXPECT_LT(seconds, 3.5);
}

// The tool yes writes without end, so a run that finishes within three seconds was ended by the
// limit and not by the tool or the 60-second time-out.
TEST(ProcessRunner, OutputPastTheLimitStopsTheRunAsFailed) {
    ProcessRunner::Options options;
    options.outputLimit = std::size_t{1} << 20;
    const auto start = std::chrono::steady_clock::now();
    const auto output = ProcessRunner::run("/bin/sh", {"-c", "exec yes"}, 60, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->outputLimitReached);
    // What is kept is cut to exactly the limit, 1,048,576 bytes, even if the tool had written more
    // by then.
    EXPECT_EQ(output->stdout.size(), options.outputLimit);
    EXPECT_FALSE(output->timedOut);
    EXPECT_FALSE(output->succeeded());
    EXPECT_LT(seconds, 3.0);

    // Within the limit nothing changes.
    const auto small = ProcessRunner::run("/bin/sh", {"-c", "head -c 1048576 /dev/zero"}, 60, options);
    ASSERT_TRUE(small);
    // The tool wrote exactly 1,048,576 bytes, the same as the limit. Meeting the limit is still a
    // success; only going past it counts as reaching it.
    EXPECT_FALSE(small->outputLimitReached);
    EXPECT_TRUE(small->succeeded());
    EXPECT_EQ(small->stdout.size(), options.outputLimit);
}

TEST(ProcessRunnerDeathTest, AToolStillRunningWhenTheProcessExitsDoesNotOutliveIt) {
    fixtures::TempHome temp;
    const auto pidFile = temp.path("tool.pid");
    // The block runs in a child process that exits while a detached thread is still inside run;
    // joining that thread would wait for the whole sleep. The shell writes its own pid and then
    // becomes sleep through exec, so the file names the tool itself. The child waits up to 100 *
    // 20 ms for that file before exiting. std::exit does not destroy the block's surrounding
    // locals, so the folder is still there when the parent reads the pid.
    EXPECT_EXIT(
        {
            std::thread([&] {
                ProcessRunner::run("/bin/sh", {"-c", "echo $$ > \"$1\"; exec sleep 60", "sh", pidFile.string()}, 600);
            }).detach();
            for (int attempt = 0; attempt < 100 && !std::filesystem::exists(pidFile); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    expectProcessEnded(pidFile);
}

TEST(ProcessRunner, TerminateReachesTheToolEvenWhenThisProcessIgnoresIt) {
    // An ignored signal survives exec; the tool must start with default
    // handling or it could never be terminated.
    const auto previous = std::signal(SIGTERM, SIG_IGN);
    const auto run = timedShell("exec sleep 30", 0.3);
    // Restored before the assertions, so a failure cannot leave SIGTERM ignored for the tests that
    // follow.
    std::signal(SIGTERM, previous);
    ASSERT_TRUE(run.output);
    // If the ignored signal had been passed on, the tool would last until the kill, about 2.3
    // seconds in, and report SIGKILL instead.
    EXPECT_EQ(run.output->status, SIGTERM);
    EXPECT_LT(run.seconds, 1.5);
}

TEST(ProcessRunner, ToolsThatCannotStartGiveNothing) {
    fixtures::TempHome temp;
    const auto plainFile = temp.writeFile("not-executable.sh", "#!/bin/sh\necho hi\n");
    const auto folder = temp.makeFolder("a-folder");
    // An empty path, a missing file, a plain text file and a folder. Each must give an empty
    // optional, not an Output with a failing status, so callers can tell a failed launch from a
    // tool that failed.
    const std::string paths[] = {"", temp.path("missing").string(), plainFile.string(), folder.string()};
    for (const auto& path : paths) EXPECT_FALSE(ProcessRunner::run(path, {}, 5)) << path;
}

TEST(ProcessRunner, StandardInputIsTheNullDevice) {
    // Give this process a standard input that never ends, so a tool that
    // inherited it would wait until the time-out.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Keeps the real standard input so it can be put back before the first assertion on the
    // result, which might return early.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    // The write end of the pipe stays open in this process during the run, so a cat reading the
    // pipe would never see its end. From the null device it ends at once and only "done" is
    // printed.
    const auto run = timedShell("cat; echo done", 3);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(run.output);
    EXPECT_FALSE(run.output->timedOut);
    EXPECT_EQ(run.output->stdout, "done\n");
    EXPECT_LT(run.seconds, 2.0);
}

TEST(ProcessRunner, StatusAndSuccessTable) {
    struct Case {
        const char* script;
        double timeout;
        // Holds the exit code, or the signal number when a signal ended the tool.
        std::int32_t status;
        bool timedOut;
        bool succeeded;
    };
    // Success needs both status 0 and an end before the deadline. In the last case the trap kills
    // the sleep and exits with 0 after the terminate at 0.2 seconds, so the status is 0 but the
    // run is still marked as timed out. Its sleep writes to /dev/null so that it does not hold the
    // output pipes open.
    const Case cases[] = {
        {"exit 0", 10, 0, false, true},
        {"exit 1", 10, 1, false, false},
        {"echo oops >&2; exit 3", 10, 3, false, false},
        {"kill -KILL $$", 10, SIGKILL, false, false},
        // Ends by itself with 0 after being asked to terminate: still no success.
        {"sleep 30 >/dev/null 2>&1 & trap 'kill $!; exit 0' TERM; wait", 0.2, 0, true, false},
    };
    for (const auto& c : cases) {
        const auto output = runShell(c.script, c.timeout);
        ASSERT_TRUE(output) << c.script;
        EXPECT_EQ(output->status, c.status) << c.script;
        EXPECT_EQ(output->timedOut, c.timedOut) << c.script;
        EXPECT_EQ(output->succeeded(), c.succeeded) << c.script;
    }
}

TEST(ProcessRunner, TextIsEmptyUnlessTheBytesAreValidUtf8) {
    fixtures::TempHome temp;
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The invalid entries each break a different UTF-8 rule. For example, C0 AF would decode to
    // 2F, a slash, which must be written as the single byte 2F.
    const Case cases[] = {
        {"plain", true},
        {"h\xC3\xA9llo \xF0\x9F\x98\x80", true},
        {"\xFF\xFE"
         "abc",
         false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"ok\xE2\x82", false},        // cut short
    };
    for (const auto& c : cases) {
        const auto file = temp.writeFile("bytes.bin", c.bytes);
        const auto output = runShell("cat '" + file.string() + "'; cat '" + file.string() + "' >&2", 10);
        ASSERT_TRUE(output);
        // The raw bytes are kept whether valid or not; only the text accessors turn invalid output
        // into an empty string.
        EXPECT_EQ(output->stdout, c.bytes);
        EXPECT_EQ(output->stderr, c.bytes);
        EXPECT_EQ(output->stdoutText(), c.valid ? c.bytes : "");
        EXPECT_EQ(output->stderrText(), c.valid ? c.bytes : "");
    }
}

TEST(ProcessRunner, ArgumentsPassAsTheyAreAndEnvironmentReplacesTheInheritedOne) {
    const auto echoed = ProcessRunner::run("/usr/bin/printf", {"%s|", "two words", "$HOME", "*", ""}, 10);
    ASSERT_TRUE(echoed);
    // printf repeats its format for each argument, so four arguments give four bars, and the two
    // bars at the end show that the empty argument arrived. No shell is involved, so $HOME and *
    // stay as written.
    EXPECT_EQ(echoed->stdout, "two words|$HOME|*||");

    const auto replaced = ProcessRunner::run("/usr/bin/env", {}, 10, ProcessRunner::Environment{{"ONLY", "this"}});
    ASSERT_TRUE(replaced);
    // The given environment is the whole environment: nothing of this process's own is merged in.
    EXPECT_EQ(replaced->stdout, "ONLY=this\n");

    const auto inherited = ProcessRunner::run("/usr/bin/env", {}, 10);
    ASSERT_TRUE(inherited);
    EXPECT_NE(inherited->stdout.find("HOME=" + std::string(std::getenv("HOME"))), std::string::npos);
}

TEST(ProcessRunner, AsynchronousRunsDeliverTheSameResult) {
    auto future = ProcessRunner::runAsync("/bin/sh", {"-c", "echo out; echo err >&2; exit 4"}, 10);
    // The callback refers to this promise, so it has to outlive the call. Waiting on its future at
    // the end of the test ensures that the value has been delivered first.
    std::promise<std::optional<ProcessRunner::Output>> delivered;
    ProcessRunner::runAsync(
        "/nonexistent/tool", {}, 10, std::nullopt,
        [&](std::optional<ProcessRunner::Output> output) { delivered.set_value(std::move(output)); });
    const auto output = future.get();
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (ProcessRunner::Output{.status = 4, .stdout = "out\n", .stderr = "err\n"}));
    // get waits for the callback and returns its optional, which is empty because the tool could
    // not start.
    EXPECT_FALSE(delivered.get_future().get());
}

namespace {

struct StreamedRun {
    ProcessRunner::StreamOutcome outcome;
    std::vector<std::string> lines;
};

// The entries of extra become $1 and onwards in the script, since "sh" takes the place of $0.
StreamedRun streamShell(const std::string& script, ProcessRunner::StreamOptions options = {},
                        const std::vector<std::string>& extra = {}) {
    StreamedRun run;
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Each line is copied into a string of its own, so the result does not depend on how long the
    // view stays valid.
    run.outcome = ProcessRunner::runStreaming("/bin/sh", arguments, options,
                                              [&](std::string_view line) { run.lines.emplace_back(line); });
    return run;
}

}  // namespace

TEST(ProcessRunnerStreaming, LinesSplitOnlyAtLineFeedsFromBothStreamsInOrder) {
    const auto run =
        streamShell("printf 'one\\r\\013\\n'; printf 'two\\n' >&2; printf '\\n\\342\\200\\250three'; exit 3");
    EXPECT_EQ(run.outcome.start, ProcessRunner::StreamOutcome::Start::started);
    EXPECT_EQ(run.outcome.status, 3);
    EXPECT_FALSE(run.outcome.stopped);
    // A carriage return, a vertical tab (octal 013) and the line separator U+2028 (octal 342 200
    // 250) all stay inside their lines. The empty line is delivered, and so is "three", although
    // no line feed ends it.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"one\r\x0b", "two", "", "\xE2\x80\xA8three"}));
}

TEST(ProcessRunnerStreaming, ALineOverTheLimitIsDroppedWholeAndCounted) {
    ProcessRunner::StreamOptions options;
    options.lineLimit = 8;
    // Written in pieces, so the limit is met across reads.
    const auto run = streamShell(
        "printf 'short\\n'; printf '0123456'; sleep 0.05; printf '789abc\\nexactly8\\n'; printf 'endless-tail'",
        options);
    // With a limit of 8, "0123456" still fits at 7 bytes, but the next piece brings the line to 13
    // and all of it is dropped, including what came first. "exactly8" has 8 bytes and is kept. The
    // 12-byte tail without a line feed is the second line counted as dropped.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"short", "exactly8"}));
    EXPECT_EQ(run.outcome.droppedLines, 2u);
}

TEST(ProcessRunnerStreaming, AStopBeforeTheLaunchStartsNothingAndALaterStopEndsTheGroup) {
    fixtures::TempHome temp;
    std::stop_source early;
    // Requested before the call, so the runner must notice it without launching; the marker file
    // would show that the script had run.
    early.request_stop();
    const auto marker = temp.path("started");
    ProcessRunner::StreamOptions options;
    options.stop = early.get_token();
    const auto notStarted = streamShell("touch \"$1\"", options, {marker.string()});
    EXPECT_EQ(notStarted.outcome.start, ProcessRunner::StreamOutcome::Start::stoppedBeforeLaunch);
    EXPECT_TRUE(notStarted.outcome.stopped);
    EXPECT_FALSE(std::filesystem::exists(marker));

    const auto pidFile = temp.path("grandchild.pid");
    std::stop_source stop;
    options.stop = stop.get_token();
    StreamedRun run;
    // Stopped once the first line is in: no timing involved.
    run.outcome = ProcessRunner::runStreaming(
        "/bin/sh", {"-c", "sleep 60 & echo $! > \"$1\"; echo ready; wait", "sh", pidFile.string()}, options,
        [&](std::string_view line) {
            run.lines.emplace_back(line);
            // The stop is requested from inside the line callback, so the runner has to cope with
            // it while delivering output. The pid is written before "ready" is printed, so the
            // file is complete by then.
            stop.request_stop();
        });
    EXPECT_EQ(run.lines, std::vector<std::string>{"ready"});
    EXPECT_TRUE(run.outcome.stopped);
    EXPECT_EQ(run.outcome.status, SIGTERM);
    expectProcessEnded(pidFile);
}

TEST(ProcessRunnerStreaming, AToolThatCannotStartGivesTheSystemsError) {
    // The callback fails the test if a line arrives, since nothing ran that could have written
    // one.
    const auto outcome =
        ProcessRunner::runStreaming("/nonexistent/tool", {}, {}, [](std::string_view) { ADD_FAILURE(); });
    EXPECT_EQ(outcome.start, ProcessRunner::StreamOutcome::Start::failed);
    EXPECT_EQ(outcome.launchError, ENOENT);
}

TEST(ProcessRunnerStreaming, AToolIgnoringTheStopIsKilledWithoutBusyWaiting) {
    std::stop_source stop;
    ProcessRunner::StreamOptions options;
    options.stop = stop.get_token();
    // This clock counts only CPU time used by the calling thread, so sleeping in a wait adds
    // nothing, while a loop polling through the two seconds of grace would add about two seconds.
    timespec before{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const auto outcome = ProcessRunner::runStreaming("/bin/sh", {"-c", "trap '' TERM; echo ready; sleep 60 & wait"},
                                                     options, [&](std::string_view) { stop.request_stop(); });
    timespec after{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.status, SIGKILL);
    // Two seconds of grace before the kill; waiting them costs next to no CPU.
    const double cpu =
        static_cast<double>(after.tv_sec - before.tv_sec) + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.5);
}
