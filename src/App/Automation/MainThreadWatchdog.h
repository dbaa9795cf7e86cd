#pragma once

#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <array>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel {

// Catches the main thread waiting while it handles an event: a blocking
// read, a child process waited for, a reply from the bus. A second thread
// samples the main thread's scheduler state while an event is being handled
// and adds up the time it spent asleep or in an uninterruptible wait; a
// handler that waits `limit` or longer is recorded as a stall, and the main
// thread's stack is printed at that moment.
//
// Time spent runnable counts as work, not waiting, and so does a page
// fault (a sanitizer build's code is read in as it runs) and a wait on a
// lock while another thread of the process computes (work handed to a
// thread, as the QML engine's loader does): a machine loaded by other
// processes or a sanitizer's slowness is never taken for a blocking call. A
// nested event loop idling between events is not waiting either: its
// handler's stretch ends when the loop is about to block, and a new one
// starts with its next event.
//
// A wait for the disk to take a file (fsync) is a wait like any other: a
// loaded disk holds it for seconds, so files are written on the process's
// background writer or a worker, never on the main thread.
//
// Only test builds use it: the window and end-to-end tests fail on any
// stall it records.
class MainThreadWatchdog {
public:
    struct Stall {
        std::string during;  // the event and its receiver's class
        std::chrono::milliseconds waited{};
        std::chrono::milliseconds lasted{};
    };

    explicit MainThreadWatchdog(std::chrono::milliseconds limit = std::chrono::milliseconds(250),
                                std::chrono::milliseconds sampleEvery = std::chrono::milliseconds(5));
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Called on the main thread around each event's delivery, and by its
    // event dispatcher before it sleeps and when it wakes.
    void eventBegins(const char* receiverClass, int eventType);
    void eventEnds();
    void dispatcherWillBlock();
    void dispatcherWoke();

    // Stalls recorded so far; `takeStalls` also forgets them.
    std::vector<Stall> stalls() const;
    std::vector<Stall> takeStalls();

    // The signal that makes the main thread print its stack at a stall.
    static int stackSignal();
    // Whether a thread asleep in system call `call` waits on something
    // outside its own address space; -1, no call, never does. A wait for
    // the disk to take a file counts only while `countingDiskSyncs`.
    static bool waitsOutside(long call, bool countingDiskSyncs = true);

    // A test host has no background writer: its stores write through to
    // the disk on its main thread as the tests set them up, so the disk's
    // pace there is the test's, not the window's. The application itself
    // (the end-to-end tests) counts every wait for the disk.
    void setCountsDiskSyncs(bool counts) { countsDiskSyncs_.store(counts); }

    // The application has begun to quit: it flushes its last files and
    // waits for them, which is what quitting is, not the window stalling.
    void applicationQuits() { quitting_.store(true); }

private:
    void beginStretch(const char* receiverClass, int eventType);
    void endStretch();
    void sample();

    std::atomic<bool> countsDiskSyncs_{true};
    std::atomic<bool> quitting_{false};
    const std::chrono::milliseconds limit_;
    const std::chrono::milliseconds sampleEvery_;
    const int mainThreadId_;

    // Main thread only.
    int depth_ = 0;
    bool idle_ = false;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    bool stretchOpen_ = false;
    std::uint64_t stretchSerial_ = 0;
    // Copied, not pointed at: a QML type's class name dies with its object.
    char receiverClass_[96] = {};
    int eventType_ = 0;
    std::chrono::steady_clock::time_point stretchStart_;
    std::chrono::steady_clock::time_point lastSample_;
    std::chrono::steady_clock::duration waited_{};
    std::map<long, std::chrono::steady_clock::duration> waitedIn_;  // by system call
    std::string blockedIn_;
    std::vector<Stall> stalls_;
    std::thread sampler_;
};

// The application of test builds: it reports every event it delivers to
// its watchdog.
class WatchedApplication : public QApplication {
public:
    WatchedApplication(int& argc, char** argv);
    ~WatchedApplication() override;
    WatchedApplication(const WatchedApplication&) = delete;
    WatchedApplication& operator=(const WatchedApplication&) = delete;

    bool notify(QObject* receiver, QEvent* event) override;
    MainThreadWatchdog& watchdog() { return watchdog_; }

    // The running one, if the application is watched.
    static WatchedApplication* current();

private:
    MainThreadWatchdog watchdog_;
};

}  // namespace vantorel
