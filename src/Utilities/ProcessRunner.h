#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Starts an outside tool, gathers its output, and bounds how long the
// caller waits. Past the deadline the tool gets SIGTERM, then SIGKILL two
// seconds on, and two seconds after that the caller is released whatever
// happened. The tool leads its own process group and signals go to the
// group, so its children end with it, also when this process exits first.
// Its input is /dev/null: a tool waiting for input gets EOF, not a hang.
namespace ProcessRunner {

// Output kept in memory per run (both streams together). A tool that writes
// more is stopped as at a deadline and its run counts as failed.
inline constexpr std::size_t defaultOutputLimit = std::size_t{64} << 20;

struct Output {
    // The exit code when the tool exited normally; the signal number when a
    // signal ended it (15 for a terminate, 9 for a kill), as the platform's
    // termination status reports it; -1 when the runner gave up before the
    // tool's output ended.
    std::int32_t status = 0;
    // Raw bytes, in the order the tool wrote them to each stream; at most the
    // run's output limit together.
    std::string stdout;
    std::string stderr;
    // Set once the time-out expired, even if the tool then exited on its
    // own before a signal reached it.
    bool timedOut = false;
    // The caller stopped the run before the tool ended.
    bool stopped = false;
    // The tool wrote more than the output limit and was stopped.
    bool outputLimitReached = false;

    // The bytes as text, or empty when they are not valid UTF-8.
    std::string stdoutText() const;
    std::string stderrText() const;
    bool succeeded() const { return !timedOut && !stopped && !outputLimitReached && status == 0; }

    bool operator==(const Output&) const = default;
};

// Variable name to value. When given, it replaces the tool's whole
// environment; when absent, the tool inherits this process's environment.
using Environment = std::map<std::string, std::string>;

// Runs `executablePath` with `arguments` (passed as they are, no shell) and
// blocks until it ends or the runner gives up: at most `timeout` seconds plus
// four. Empty when the tool could not be started at all (missing, not
// executable). Once the tool has closed both streams the runner still waits
// for its exit, under the same deadline, so a tool that closes its output and
// lingers is terminated like any other.
std::optional<Output> run(const std::string& executablePath, const std::vector<std::string>& arguments, double timeout,
                          const std::optional<Environment>& environment = std::nullopt);

// The same with a stop: once `stop` is requested the tool and its group are
// stopped at once (terminate, then kill two seconds later) and the run ends
// as `stopped`; and with its own bound on the output kept.
struct Options {
    std::optional<Environment> environment;
    std::stop_token stop;
    std::size_t outputLimit = defaultOutputLimit;
};
std::optional<Output> run(const std::string& executablePath, const std::vector<std::string>& arguments, double timeout,
                          const Options& options);

// The same run on a thread of its own, so an asynchronous caller does not
// block. The future may be dropped without waiting for the tool; appstate
// code awaits it from a background task or hands the completion back to the
// main thread itself.
std::future<std::optional<Output>> runAsync(std::string executablePath, std::vector<std::string> arguments,
                                            double timeout, std::optional<Environment> environment = std::nullopt);

// The same with a completion called exactly once, on the runner's thread.
void runAsync(std::string executablePath, std::vector<std::string> arguments, double timeout,
              std::optional<Environment> environment, std::function<void(std::optional<Output>)> completion);

// Streaming: for tools that run as long as their work takes (a virus scan
// of a whole disk) and whose output is read as it comes. Standard output and
// standard error share one pipe, so their lines arrive in the order the tool
// wrote them. There is no deadline: only the tool's end or a stop ends the
// run, and a stop ends the tool's whole group at once (terminate, then kill
// two seconds later).
struct StreamOptions {
    std::optional<Environment> environment;
    // Requested before the launch: nothing is started.
    std::stop_token stop;
    // A line (without its line feed) longer than this is dropped whole and
    // counted, so one endless line cannot exhaust memory.
    std::size_t lineLimit = std::size_t{4} << 20;
};

struct StreamOutcome {
    enum class Start {
        started,
        stoppedBeforeLaunch,
        failed,
    };
    Start start = Start::started;
    // The errno of a launch that failed.
    int launchError = 0;
    // As Output::status.
    std::int32_t status = 0;
    bool stopped = false;
    std::size_t droppedLines = 0;

    bool operator==(const StreamOutcome&) const = default;
};

// Runs the tool and calls `line` on the calling thread with each line it
// writes, split only at line feeds (a carriage return or any other byte stays
// in the line), the last unterminated piece included. Blocks until the tool
// has ended and been collected.
StreamOutcome runStreaming(const std::string& executablePath, const std::vector<std::string>& arguments,
                           const StreamOptions& options, const std::function<void(std::string_view line)>& line);

}  // namespace ProcessRunner
}  // namespace vantorel
