#include "Utilities/ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <stop_token>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Utilities/TextFiles.h"

extern char** environ;

namespace vantorel::ProcessRunner {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto pollInterval = 250ms;
constexpr auto gracePeriod = 2s;
constexpr std::size_t readBufferSize = 64 * 1024;
// Longer time-outs are "no time-out" in practice; the cap keeps the deadline
// arithmetic from overflowing.
constexpr double longestTimeout = 100.0 * 365 * 24 * 3600;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;

    // Close-on-exec, so tools started by other threads at the same moment do
    // not inherit our ends and keep the pipe open.
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
        return true;
    }
};

// Leaves the descriptor as it is when its flags cannot be read: the loop
// still works, only less smoothly.
void makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The tools running now, by process group, so that none outlives this
// process: at exit each group still listed is killed.
class RunningGroups {
public:
    static RunningGroups& shared() {
        // Never destroyed: the exit handler may run after static destructors.
        static auto* groups = new RunningGroups;
        return *groups;
    }
    void add(pid_t group) {
        std::call_once(registered_, [] { std::atexit([] { RunningGroups::shared().killAll(); }); });
        std::lock_guard guard(lock_);
        groups_.insert(group);
    }
    void remove(pid_t group) {
        std::lock_guard guard(lock_);
        groups_.erase(group);
    }
    void killAll() {
        std::lock_guard guard(lock_);
        for (const pid_t group : groups_) ::kill(-group, SIGKILL);
    }

private:
    std::mutex lock_;
    std::set<pid_t> groups_;
    std::once_flag registered_;
};

// The terminate, kill and give-up steps once the deadline has passed or the
// caller stopped the run; each step grants the tool two more seconds. Every
// signal goes to the tool's whole process group.
class Deadline {
public:
    Deadline(pid_t group, double timeout, std::stop_token stop)
        : group_(group),
          due_(SteadyClock::now() +
               std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout))),
          stop_(std::move(stop)) {}

    // A stop is acted on at once, then the steps keep their pace.
    bool passed() const { return SteadyClock::now() >= due_ || (stopRequested() && !terminated_); }
    bool timedOut() const { return timedOut_; }
    bool killed() const { return killed_; }
    bool stopRequested() const { return cutShort_ || stop_.stop_requested(); }
    bool stoppedByCaller() const { return stoppedByCaller_; }
    // Ends the run early for a reason of the runner's own (too much output).
    void cutShort() { cutShort_ = true; }

    // Takes the next step; false when the runner gives up.
    bool escalate() {
        if (!terminated_) {
            if (stopRequested() && SteadyClock::now() < due_)
                stoppedByCaller_ = !cutShort_;
            else
                timedOut_ = true;
            signalGroup(SIGTERM);
            terminated_ = true;
        } else if (!killed_) {
            signalGroup(SIGKILL);
            killed_ = true;
        } else {
            return false;
        }
        due_ = SteadyClock::now() + gracePeriod;
        return true;
    }

    // How long one wait may last: the poll interval, or less when the next
    // step is due sooner.
    int waitMilliseconds() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - SteadyClock::now());
        return static_cast<int>(std::clamp<std::chrono::milliseconds>(left, 0ms, pollInterval).count());
    }

private:
    void signalGroup(int signal) const {
        // The group is gone once every member ended; the tool itself may
        // still be a zombie waiting to be collected, which needs no signal.
        if (::kill(-group_, signal) != 0) ::kill(group_, signal);
    }

    pid_t group_;
    SteadyClock::time_point due_;
    std::stop_token stop_;
    bool terminated_ = false;
    bool killed_ = false;
    bool timedOut_ = false;
    bool cutShort_ = false;
    bool stoppedByCaller_ = false;
};

struct DrainResult {
    std::string stdout;
    std::string stderr;
    bool reachedEOF = false;
    bool overflowed = false;
};

// Reads until the descriptor would block or ends; false when it ended. Bytes
// past `room` are read and dropped, and `overflowed` set.
bool drainReadable(int fd, std::vector<char>& buffer, std::string& into, std::size_t& room, bool& overflowed) {
    while (true) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            const auto kept = std::min(room, static_cast<std::size_t>(count));
            into.append(buffer.data(), kept);
            room -= kept;
            if (kept < static_cast<std::size_t>(count)) {
                overflowed = true;
                return true;
            }
        } else if (count == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

DrainResult drainPipes(int stdoutFd, int stderrFd, Deadline& deadline, std::size_t outputLimit) {
    DrainResult result;
    std::size_t room = outputLimit;
    std::vector<char> buffer(readBufferSize);
    struct Stream {
        int fd;
        std::string* bytes;
        bool open;
    };
    Stream streams[2] = {{stdoutFd, &result.stdout, true}, {stderrFd, &result.stderr, true}};
    while (true) {
        if (!streams[0].open && !streams[1].open) {
            result.reachedEOF = true;
            return result;
        }
        if (deadline.passed()) {
            if (!deadline.escalate()) return result;
            continue;
        }
        pollfd fds[2];
        Stream* polled[2];
        nfds_t count = 0;
        for (auto& stream : streams) {
            if (!stream.open) continue;
            fds[count] = {stream.fd, POLLIN, 0};
            polled[count++] = &stream;
        }
        const int ready = ::poll(fds, count, deadline.waitMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents != 0)
                polled[i]->open = drainReadable(fds[i].fd, buffer, *polled[i]->bytes, room, result.overflowed);
        }
        if (result.overflowed) return result;
    }
}

std::int32_t terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return -1;
}

// Waits for the tool's exit under the same deadline as the reading loop;
// empty when the runner gives up. A process descriptor lets the wait wake at
// the exit itself; without one the wait falls back to short sleeps.
std::optional<std::int32_t> waitForExit(pid_t pid, Deadline& deadline) {
    FileDescriptor exitNotice(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    while (true) {
        // Seen before it is collected: while the tool is not collected its id
        // cannot be reused, so what it left in its group after a stop can
        // still be killed by that id.
        siginfo_t exited{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            exited.si_pid == pid && deadline.stopRequested())
            ::kill(-pid, SIGKILL);
        int waitStatus = 0;
        const pid_t reaped = ::waitpid(pid, &waitStatus, WNOHANG);
        if (reaped == pid) return terminationStatus(waitStatus);
        if (reaped < 0 && errno != EINTR) return -1;
        if (deadline.passed()) {
            if (!deadline.escalate()) return std::nullopt;
            continue;
        }
        if (exitNotice.get() >= 0) {
            pollfd fd{exitNotice.get(), POLLIN, 0};
            ::poll(&fd, 1, deadline.waitMilliseconds());
        } else {
            std::this_thread::sleep_for(
                std::min<std::chrono::milliseconds>(10ms, std::chrono::milliseconds(deadline.waitMilliseconds())));
        }
    }
}

// A tool given up on is still collected once it dies, so no zombie is left
// behind; the caller does not wait for that.
void abandon(pid_t pid, bool alreadyKilled) {
    if (!alreadyKilled && ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool configure(int stdoutFd, int stderrFd) {
        // The tool starts with default signal handling and nothing blocked,
        // whatever this process ignores or masks (a tool that inherits an
        // ignored SIGTERM could not be terminated).
        sigset_t everything;
        ::sigfillset(&everything);
        ::sigdelset(&everything, SIGKILL);
        ::sigdelset(&everything, SIGSTOP);
        sigset_t nothing;
        ::sigemptyset(&nothing);
        return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, stdoutFd, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, stderrFd, STDERR_FILENO) == 0 &&
               ::posix_spawnattr_setsigdefault(&attributes_, &everything) == 0 &&
               ::posix_spawnattr_setsigmask(&attributes_, &nothing) == 0 &&
               // A group of its own: stopping the tool reaches everything it started.
               ::posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP) == 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The new process's id, or empty when it could not be started. The C library
// reports a failed exec (missing file, no permission, bad format) as the
// spawn's own error.
std::optional<pid_t> spawn(const std::string& executablePath, const std::vector<std::string>& arguments,
                           const std::optional<Environment>& environment, int stdoutFd, int stderrFd,
                           int* launchError = nullptr) {
    SpawnSetup setup;
    if (!setup.configure(stdoutFd, stderrFd)) {
        if (launchError) *launchError = errno != 0 ? errno : EINVAL;
        return std::nullopt;
    }
    std::vector<std::string> argv{executablePath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPointers = nullTerminated(argv);
    std::vector<std::string> envp;
    if (environment) {
        for (const auto& [name, value] : *environment) envp.push_back(name + "=" + value);
    }
    auto envpPointers = nullTerminated(envp);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, executablePath.c_str(), setup.actions(), setup.attributes(),
                                    argvPointers.data(), environment ? envpPointers.data() : environ);
    if (error != 0) {
        if (launchError) *launchError = error;
        return std::nullopt;
    }
    return pid;
}

double sanitizedTimeout(double timeout) {
    if (std::isnan(timeout) || timeout < 0) return 0;
    return std::min(timeout, longestTimeout);
}

// Cuts the bytes of a stream into lines as they arrive. A line that grows
// past the limit is dropped whole: its bytes are discarded up to the next line
// feed.
class LineSplitter {
public:
    LineSplitter(std::size_t limit, const std::function<void(std::string_view)>& line) : limit_(limit), line_(line) {}

    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto end = bytes.find('\n');
            const auto piece = bytes.substr(0, end);
            if (!dropping_) {
                if (pending_.empty() && end != std::string_view::npos && piece.size() <= limit_) {
                    line_(piece);  // the common case: no copy
                } else if (pending_.size() + piece.size() > limit_) {
                    pending_.clear();
                    dropping_ = true;
                    ++dropped_;
                } else {
                    pending_.append(piece);
                    if (end != std::string_view::npos) {
                        line_(pending_);
                        pending_.clear();
                    }
                }
            }
            if (end == std::string_view::npos) return;
            dropping_ = false;
            bytes.remove_prefix(end + 1);
        }
    }

    void finish() {
        if (!dropping_ && !pending_.empty()) line_(pending_);
        pending_.clear();
    }

    std::size_t dropped() const { return dropped_; }

private:
    std::size_t limit_;
    const std::function<void(std::string_view)>& line_;
    std::string pending_;
    bool dropping_ = false;
    std::size_t dropped_ = 0;
};

// Wakes a poll from another thread the moment a stop is requested.
class StopWake {
public:
    explicit StopWake(const std::stop_token& stop)
        : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), callback_(stop, Signal{fd_.get()}) {}
    int fd() const { return fd_.get(); }
    void clear() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
    }

private:
    struct Signal {
        int fd;
        void operator()() const {
            if (fd < 0) return;
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        }
    };
    FileDescriptor fd_;
    std::stop_callback<Signal> callback_;
};

// Reads the merged stream until it ends or the runner gives up on the tool;
// false when it gave up.
bool streamLines(int fd, const StopWake& wake, Deadline& deadline, LineSplitter& lines) {
    std::vector<char> buffer(readBufferSize);
    while (true) {
        if (deadline.passed()) {
            if (!deadline.escalate()) return false;
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, wake.fd() >= 0 ? 2 : 1, deadline.waitMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The stop was noted by the deadline; a wake left readable would
        // turn the wait into a busy loop.
        if (wake.fd() >= 0 && fds[1].revents != 0) wake.clear();
        if (fds[0].revents == 0) continue;
        while (true) {
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count > 0) {
                lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
            } else if (count == 0) {
                return true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else {
                return true;
            }
            if (deadline.passed()) break;
        }
    }
}

}  // namespace

std::string Output::stdoutText() const {
    return isValidUtf8(stdout) ? stdout : std::string();
}
std::string Output::stderrText() const {
    return isValidUtf8(stderr) ? stderr : std::string();
}

std::optional<Output> run(const std::string& executablePath, const std::vector<std::string>& arguments, double timeout,
                          const std::optional<Environment>& environment) {
    return run(executablePath, arguments, timeout, Options{environment, {}, defaultOutputLimit});
}

std::optional<Output> run(const std::string& executablePath, const std::vector<std::string>& arguments, double timeout,
                          const Options& options) {
    Pipe stdoutPipe;
    Pipe stderrPipe;
    if (executablePath.empty() || !stdoutPipe.open() || !stderrPipe.open()) return std::nullopt;
    const auto pid =
        spawn(executablePath, arguments, options.environment, stdoutPipe.writeEnd.get(), stderrPipe.writeEnd.get());
    if (!pid) return std::nullopt;
    RunningGroups::shared().add(*pid);
    // Only the tool may hold the writing ends, or the streams never end.
    stdoutPipe.writeEnd.reset();
    stderrPipe.writeEnd.reset();
    makeNonBlocking(stdoutPipe.readEnd.get());
    makeNonBlocking(stderrPipe.readEnd.get());

    Deadline deadline(*pid, sanitizedTimeout(timeout), options.stop);
    auto drained = drainPipes(stdoutPipe.readEnd.get(), stderrPipe.readEnd.get(), deadline, options.outputLimit);
    Output output{.status = -1, .stdout = std::move(drained.stdout), .stderr = std::move(drained.stderr)};
    if (drained.overflowed) deadline.cutShort();
    const auto finish = [&] {
        output.timedOut = deadline.timedOut();
        output.stopped = deadline.stoppedByCaller();
        output.outputLimitReached = drained.overflowed;
    };
    if (drained.reachedEOF || drained.overflowed) {
        if (const auto status = waitForExit(*pid, deadline)) {
            RunningGroups::shared().remove(*pid);
            output.status = *status;
            finish();
            return output;
        }
    }
    RunningGroups::shared().remove(*pid);
    abandon(*pid, deadline.killed());
    finish();
    if (!output.stopped && !output.outputLimitReached) output.timedOut = true;
    return output;
}

StreamOutcome runStreaming(const std::string& executablePath, const std::vector<std::string>& arguments,
                           const StreamOptions& options, const std::function<void(std::string_view line)>& line) {
    StreamOutcome outcome;
    if (options.stop.stop_requested()) {
        outcome.start = StreamOutcome::Start::stoppedBeforeLaunch;
        outcome.stopped = true;
        return outcome;
    }
    Pipe pipe;
    if (executablePath.empty() || !pipe.open()) {
        outcome.start = StreamOutcome::Start::failed;
        outcome.launchError = executablePath.empty() ? ENOENT : errno;
        return outcome;
    }
    int launchError = 0;
    const auto pid =
        spawn(executablePath, arguments, options.environment, pipe.writeEnd.get(), pipe.writeEnd.get(), &launchError);
    if (!pid) {
        outcome.start = StreamOutcome::Start::failed;
        outcome.launchError = launchError;
        return outcome;
    }
    RunningGroups::shared().add(*pid);
    pipe.writeEnd.reset();
    makeNonBlocking(pipe.readEnd.get());

    // A stop that came between the check above and the launch is seen by the
    // first pass of the loop, so the tool is either never started or ended.
    StopWake wake(options.stop);
    Deadline deadline(*pid, longestTimeout, options.stop);
    LineSplitter lines(options.lineLimit, line);
    const bool ended = streamLines(pipe.readEnd.get(), wake, deadline, lines);
    if (ended) lines.finish();
    outcome.droppedLines = lines.dropped();
    std::optional<std::int32_t> status;
    if (ended) status = waitForExit(*pid, deadline);
    RunningGroups::shared().remove(*pid);
    if (!status) abandon(*pid, deadline.killed());
    outcome.status = status.value_or(-1);
    outcome.stopped = deadline.stoppedByCaller() || options.stop.stop_requested();
    return outcome;
}

std::future<std::optional<Output>> runAsync(std::string executablePath, std::vector<std::string> arguments,
                                            double timeout, std::optional<Environment> environment) {
    auto promise = std::make_shared<std::promise<std::optional<Output>>>();
    auto future = promise->get_future();
    runAsync(std::move(executablePath), std::move(arguments), timeout, std::move(environment),
             [promise](std::optional<Output> output) { promise->set_value(std::move(output)); });
    return future;
}

void runAsync(std::string executablePath, std::vector<std::string> arguments, double timeout,
              std::optional<Environment> environment, std::function<void(std::optional<Output>)> completion) {
    // Detached so that a caller that drops the future is not held until the
    // tool ends; the thread owns everything it touches.
    std::thread([executablePath = std::move(executablePath), arguments = std::move(arguments), timeout,
                 environment = std::move(environment), completion = std::move(completion)] {
        completion(run(executablePath, arguments, timeout, environment));
    }).detach();
}

}  // namespace vantorel::ProcessRunner
