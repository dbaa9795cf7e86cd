#include "MainThreadWatchdog.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantorel {

namespace {

int currentThreadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

// A small file of /proc, whole; empty when it cannot be read. Plain reads:
// a thread or child that ends meanwhile makes the read fail ("No such
// process"), which a stream would throw out of.
std::string procFileText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            text.clear();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The scheduler state of one of this process's threads: 'R' running or
// runnable, 'S' asleep, 'D' in an uninterruptible wait; '?' when unknown.
char watchedThreadState(int threadId) {
    const std::string line = procFileText("/proc/self/task/" + std::to_string(threadId) + "/stat");
    // The command name may hold spaces and parentheses; the state follows
    // the last closing one.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return '?';
    return line[close + 2];
}

// The system call the thread is blocked in, or -1.
long watchedThreadSyscallNumber(int threadId) {
    const std::string text = procFileText("/proc/self/task/" + std::to_string(threadId) + "/syscall");
    long number = -1;
    if (std::sscanf(text.c_str(), "%ld", &number) != 1) return -1;
    return number;
}

// Whether the sanitizer is writing a report (a crash, an error it found): it
// then runs its symbolizer as a child of this process and reads its answers
// on the reporting thread. Interrupting that thread to print a stack would
// ask the symbolizer from inside itself and hang the dying process.
bool sanitizerIsReporting() {
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        std::istringstream children(procFileText((task->path() / "children").string()));
        for (long child = 0; children >> child;)
            if (procFileText("/proc/" + std::to_string(child) + "/comm").find("symbolizer") != std::string::npos)
                return true;
    }
    return false;
}

// The watchdogs' own samplers, which are never the work a thread waits for.
std::mutex samplersLock;
std::vector<int> samplerThreads;

bool isSamplerThread(int thread) {
    std::lock_guard lock(samplersLock);
    return std::find(samplerThreads.begin(), samplerThreads.end(), thread) != samplerThreads.end();
}

// Whether a thread of this process other than `mainThread` and the samplers
// is running, waiting for a processor, or held in a page fault outside any
// system call (its code or memory read in as it runs, as the main thread's
// may be): a main thread waiting on a lock while one does is waiting for
// work, not for the outside world. Qt's raster engine, for one, splits a
// large fill over threads of its own and waits on a semaphore for them.
bool anotherThreadComputes(int mainThread) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const int thread = std::atoi(entry.path().filename().c_str());
        if (thread == mainThread || thread <= 0 || isSamplerThread(thread)) continue;
        const char state = watchedThreadState(thread);
        if (state == 'R' || (state == 'D' && watchedThreadSyscallNumber(thread) == -1)) return true;
    }
    return false;
}

// Calls that wait only on this process's own address space or on memory
// being reclaimed: an allocator's work on a crowded machine, not the outside
// world a handler must not wait for.
bool managesMemory(long number) {
    return number == SYS_mmap || number == SYS_munmap || number == SYS_mprotect || number == SYS_madvise ||
           number == SYS_brk || number == SYS_mremap;
}

// Calls that start a thread (its stack mapped, its signals masked around
// the start): the same crowding holds them, never the outside world.
bool startsAThread(long number) {
    return number == SYS_clone || number == SYS_clone3 || number == SYS_rt_sigprocmask;
}

// A system call's name for the few a handler blocks in, else its number.
std::string syscallName(long number) {
    switch (number) {
    case SYS_read:
        return "read";
    case SYS_write:
        return "write";
    case SYS_poll:
        return "poll";
    case SYS_ppoll:
        return "ppoll";
    case SYS_select:
        return "select";
    case SYS_pselect6:
        return "pselect6";
    case SYS_epoll_wait:
        return "epoll_wait";
    case SYS_wait4:
        return "wait4";
    case SYS_waitid:
        return "waitid";
    case SYS_futex:
        return "futex";
    case SYS_nanosleep:
        return "nanosleep";
    case SYS_clock_nanosleep:
        return "clock_nanosleep";
    case SYS_fsync:
        return "fsync";
    case SYS_fdatasync:
        return "fdatasync";
    case SYS_openat:
        return "openat";
    case SYS_connect:
        return "connect";
    case SYS_recvmsg:
        return "recvmsg";
    case SYS_sendmsg:
        return "sendmsg";
    case SYS_getdents64:
        return "getdents64";
    case SYS_statx:
        return "statx";
    case SYS_newfstatat:
        return "newfstatat";
    case SYS_rename:
        return "rename";
    case SYS_renameat2:
        return "renameat2";
    default:
        return "system call " + std::to_string(number);
    }
}

// What the thread is blocked in; empty when it is in no system call.
std::string watchedThreadSyscall(int threadId) {
    const long number = watchedThreadSyscallNumber(threadId);
    return number < 0 ? std::string() : syscallName(number);
}

// The main thread's stack, printed from inside it when it first waits past
// the limit in one event, so a failing test says where it waited.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

// Set while the main thread prints its stack: the sanitizer's symbolizer
// answers through a pipe the main thread reads, for hundreds of
// milliseconds on a loaded machine the first time. That wait is the
// watchdog's own, not the handler's, and is not counted.
std::atomic<bool> printingStack{false};

void printWatchedStack(int) {
    const int saved = errno;
    printingStack = true;
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    }
    printingStack = false;
    errno = saved;
}

std::chrono::milliseconds wholeMilliseconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span);
}

WatchedApplication* runningWatchedApplication = nullptr;

}  // namespace

int MainThreadWatchdog::stackSignal() {
    return SIGRTMIN + 3;
}

bool MainThreadWatchdog::waitsOutside(long call, bool countingDiskSyncs) {
    // A thread in no system call is faulting pages in, not waiting.
    if (!countingDiskSyncs && (call == SYS_fsync || call == SYS_fdatasync)) return false;
    return call >= 0 && !managesMemory(call) && !startsAThread(call);
}

MainThreadWatchdog::MainThreadWatchdog(std::chrono::milliseconds limit, std::chrono::milliseconds sampleEvery)
    : limit_(limit), sampleEvery_(sampleEvery), mainThreadId_(currentThreadId()) {
    struct sigaction action {};
    action.sa_handler = printWatchedStack;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(stackSignal(), &action, nullptr);
    sampler_ = std::thread([this] {
        const int samplerThreadId = currentThreadId();
        {
            std::lock_guard registry(samplersLock);
            samplerThreads.push_back(samplerThreadId);
        }
        std::unique_lock lock(mutex_);
        while (!stop_) {
            stopping_.wait_for(lock, sampleEvery_);
            if (stop_ || !stretchOpen_) continue;
            const auto serial = stretchSerial_;
            lock.unlock();
            // Asleep or in an uninterruptible wait, and not merely waiting on
            // a lock for another thread's work: waiting.
            const bool printing = printingStack;
            const char state = watchedThreadState(mainThreadId_);
            const long call = state == 'S' || state == 'D' ? watchedThreadSyscallNumber(mainThreadId_) : -1;
            const bool waiting = !quitting_.load() && waitsOutside(call, countsDiskSyncs_.load()) && !printing &&
                                 !printingStack && (call != SYS_futex || !anotherThreadComputes(mainThreadId_));
            lock.lock();
            // The stretch may have ended while the state was read.
            if (!stretchOpen_ || serial != stretchSerial_) continue;
            const auto now = std::chrono::steady_clock::now();
            if (waiting) {
                waited_ += now - lastSample_;
                waitedIn_[call] += now - lastSample_;
            }
            lastSample_ = now;
            if (waited_ >= limit_ && blockedIn_.empty()) {
                blockedIn_ = watchedThreadSyscall(mainThreadId_);
                if (blockedIn_.empty()) blockedIn_ = "?";
                if (!sanitizerIsReporting()) ::syscall(SYS_tgkill, ::getpid(), mainThreadId_, stackSignal());
            }
        }
        std::lock_guard registry(samplersLock);
        samplerThreads.erase(std::find(samplerThreads.begin(), samplerThreads.end(), samplerThreadId));
    });
}

MainThreadWatchdog::~MainThreadWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    sampler_.join();
}

void MainThreadWatchdog::eventBegins(const char* receiverClass, int eventType) {
    if (depth_++ == 0 || idle_) beginStretch(receiverClass, eventType);
    idle_ = false;
}

void MainThreadWatchdog::eventEnds() {
    if (depth_ > 0 && --depth_ == 0) endStretch();
}

void MainThreadWatchdog::dispatcherWillBlock() {
    if (depth_ == 0) return;
    endStretch();
    idle_ = true;
}

void MainThreadWatchdog::dispatcherWoke() {
    if (depth_ == 0 || !idle_) return;
    idle_ = false;
    beginStretch("a nested event loop", 0);
}

void MainThreadWatchdog::beginStretch(const char* receiverClass, int eventType) {
    std::lock_guard lock(mutex_);
    std::strncpy(receiverClass_, receiverClass ? receiverClass : "", sizeof receiverClass_ - 1);
    eventType_ = eventType;
    stretchOpen_ = true;
    ++stretchSerial_;
    stretchStart_ = lastSample_ = std::chrono::steady_clock::now();
    waited_ = {};
    waitedIn_.clear();
    blockedIn_.clear();
}

void MainThreadWatchdog::endStretch() {
    std::lock_guard lock(mutex_);
    if (!stretchOpen_) return;
    stretchOpen_ = false;
    if (waited_ < limit_) return;
    const char* eventName = eventType_ == 0 ? nullptr : QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType_);
    std::string during = eventName ? std::string(eventName) + " to " + receiverClass_ : std::string(receiverClass_);
    if (!blockedIn_.empty() && blockedIn_ != "?") during += ", blocked in " + blockedIn_;
    // Where the limit was crossed need not be where most of the time went.
    const auto longest = std::max_element(waitedIn_.begin(), waitedIn_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (longest != waitedIn_.end())
        during += "; longest in " + syscallName(longest->first) + " (" +
                  std::to_string(wholeMilliseconds(longest->second).count()) + " ms)";
    stalls_.push_back({std::move(during), wholeMilliseconds(waited_),
                       wholeMilliseconds(std::chrono::steady_clock::now() - stretchStart_)});
    std::fprintf(stderr, "main thread waited %lld ms in one event (%s)\n",
                 static_cast<long long>(stalls_.back().waited.count()), stalls_.back().during.c_str());
}

std::vector<MainThreadWatchdog::Stall> MainThreadWatchdog::stalls() const {
    std::lock_guard lock(mutex_);
    return stalls_;
}

std::vector<MainThreadWatchdog::Stall> MainThreadWatchdog::takeStalls() {
    std::lock_guard lock(mutex_);
    return std::exchange(stalls_, {});
}

WatchedApplication::WatchedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    runningWatchedApplication = this;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { watchdog_.dispatcherWillBlock(); },
            Qt::DirectConnection);
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::awake, this, [this] { watchdog_.dispatcherWoke(); },
            Qt::DirectConnection);
    }
}

WatchedApplication::~WatchedApplication() {
    runningWatchedApplication = nullptr;
}

bool WatchedApplication::notify(QObject* receiver, QEvent* event) {
    // Events sent on other threads are theirs to wait in.
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    watchdog_.eventBegins(receiver ? receiver->metaObject()->className() : nullptr, static_cast<int>(event->type()));
    struct Ends {
        MainThreadWatchdog& watchdog;
        ~Ends() { watchdog.eventEnds(); }
    } ends{watchdog_};
    return QApplication::notify(receiver, event);
}

WatchedApplication* WatchedApplication::current() {
    return runningWatchedApplication;
}

}  // namespace vantorel
