/*
 * Tests the watchdog that records when the main thread waits too long inside an event. Most cases
 * drive a watchdog of their own by hand, with eventBegins() and eventEnds() around a sleep or a
 * busy loop, and then read its stalls. Others check which system calls count as waiting and when
 * the signal for a stack is held back. The last one uses the watchdog of the running application,
 * where real timers supply the events.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "App/Automation/MainThreadWatchdog.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// Keeps the processor busy for the whole span, the counterpart to a sleep of similar length. The
// volatile sum gives the loop work that the compiler has to keep.
void spinFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    volatile unsigned sum = 0;
    while (std::chrono::steady_clock::now() < end) sum = sum + 1;
}

// One row of the table: what to do to a fresh watchdog, and whether that must leave a stall.
struct WatchdogCase {
    // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<void(MainThreadWatchdog&)> act;
    bool stalls;
};

class MainThreadWatchdogCases : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(MainThreadWatchdogCases, OnlyWaitingInsideAnEventIsAStall) {
    // The sleeps of 320 ms lie above the 250 ms limit and the busy spans of 400 ms even further,
    // so a case without a stall is not just one that ended too soon.
    MainThreadWatchdog watchdog(250ms, 5ms);
    GetParam().act(watchdog);
    const auto stalls = watchdog.stalls();
    // Exactly one, so the nested case also checks that a single wait is not recorded for both
    // events.
    ASSERT_EQ(stalls.size(), GetParam().stalls ? 1U : 0U);
    if (GetParam().stalls) {
        // Leaves 120 ms of slack below the 320 ms slept, for a wait that is noticed late.
        EXPECT_GE(stalls[0].waited, 200ms);
        // The waiting is a part of the event's whole duration, so it can never exceed it.
        EXPECT_GE(stalls[0].lasted, stalls[0].waited);
        // rfind() with position 0 matches only at the start, so this is a prefix test. In the
        // nested case it also shows that the stall bears the outer event's name, though the sleep
        // is in the inner one.
        EXPECT_EQ(stalls[0].during.rfind("Timer to QTimer, blocked in ", 0), 0U) << stalls[0].during;
        EXPECT_NE(stalls[0].during.find("; longest in "), std::string::npos) << stalls[0].during;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MainThreadWatchdogCases,
                         ::testing::Values(WatchdogCase{"SleepInAHandler",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            std::this_thread::sleep_for(320ms);
                                                            watchdog.eventEnds();
                                                        },
                                                        true},
                                           WatchdogCase{"SleepInANestedHandler",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            // The inner event begins and ends within the outer
                                                            // one, as when a handler leads to another delivery.
                                                            // Begins and ends have to pair up, hence the two
                                                            // eventEnds() calls.
                                                            watchdog.eventBegins("QObject", QEvent::MetaCall);
                                                            std::this_thread::sleep_for(320ms);
                                                            watchdog.eventEnds();
                                                            watchdog.eventEnds();
                                                        },
                                                        true},
                                           WatchdogCase{"WorkInAHandler",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            // Well over the limit in time, but the thread is
                                                            // working and not waiting.
                                                            spinFor(400ms);
                                                            watchdog.eventEnds();
                                                        },
                                                        false},
                                           WatchdogCase{"ANestedLoopIdling",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            // Tells the watchdog that the event loop itself is
                                                            // about to sleep for lack of events. The same 320 ms
                                                            // that would be a stall in a handler are then plain
                                                            // idling.
                                                            watchdog.dispatcherWillBlock();
                                                            std::this_thread::sleep_for(320ms);
                                                            watchdog.dispatcherWoke();
                                                            watchdog.eventEnds();
                                                        },
                                                        false},
                                           WatchdogCase{"SleepOutsideAnyEvent",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            // The sleep is over before the event begins, so
                                                            // there is no event to charge it to.
                                                            std::this_thread::sleep_for(320ms);
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            watchdog.eventEnds();
                                                        },
                                                        false},
                                           WatchdogCase{"JoinAThreadThatSleeps",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            // The main thread waits in join() and the other
                                                            // thread does nothing either, so the wait is a
                                                            // stall.
                                                            std::thread([] {
                                                                std::this_thread::sleep_for(320ms);
                                                            }).join();
                                                            watchdog.eventEnds();
                                                        },
                                                        true},
                                           WatchdogCase{"JoinAThreadThatWorks",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            // The main thread waits here just as long as the
                                                            // work takes, but the process is busy meanwhile, and
                                                            // that is not counted.
                                                            std::thread([] { spinFor(400ms); }).join();
                                                            watchdog.eventEnds();
                                                        },
                                                        false},
                                           WatchdogCase{"SleepWhileTheApplicationQuits",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            // Has to come before the event: from then on, even a
                                                            // long sleep in a handler is not recorded.
                                                            watchdog.applicationQuits();
                                                            watchdog.eventBegins("QTimer", QEvent::Timer);
                                                            std::this_thread::sleep_for(320ms);
                                                            watchdog.eventEnds();
                                                        },
                                                        false},
                                           WatchdogCase{"ShortWaitsInManyEvents",
                                                        [](MainThreadWatchdog& watchdog) {
                                                            // Eight waits of 60 ms make 480 ms, past the limit
                                                            // together, but each event stays far below it. Waits
                                                            // must not add up across events.
                                                            for (int i = 0; i < 8; ++i) {
                                                                watchdog.eventBegins("QTimer", QEvent::Timer);
                                                                std::this_thread::sleep_for(60ms);
                                                                watchdog.eventEnds();
                                                            }
                                                        },
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler waiting for the disk to take a file waits like one reading a
// pipe: only the process's own memory work and thread starts are no wait. A
// test host, whose stores write through to the disk, leaves out only the
// waits for the disk to take a file.
TEST(MainThreadWatchdog, AWaitForTheDiskToTakeAFileCountsAsWaiting) {
    // A system call with the two expected verdicts: the usual one, and the one for a test host.
    struct Call {
        const char* name;
        long number;
        bool waits;
        bool waitsInATestHost;
    };
    // The two columns differ for fsync and fdatasync alone. The number -1 stands for a thread that
    // is in no call and so waits for nothing.
    for (const auto& call :
         {Call{"fsync", SYS_fsync, true, false}, Call{"fdatasync", SYS_fdatasync, true, false},
          Call{"read", SYS_read, true, true}, Call{"wait4", SYS_wait4, true, true},
          Call{"renameat2", SYS_renameat2, true, true}, Call{"mmap", SYS_mmap, false, false},
          Call{"brk", SYS_brk, false, false}, Call{"clone3", SYS_clone3, false, false},
          Call{"rt_sigprocmask", SYS_rt_sigprocmask, false, false}, Call{"no call", -1, false, false}}) {
        EXPECT_EQ(MainThreadWatchdog::waitsOutside(call.number), call.waits) << call.name;
        // Passing false selects the test host's rule; the line above relies on the default.
        EXPECT_EQ(MainThreadWatchdog::waitsOutside(call.number, false), call.waitsInATestHost) << call.name;
    }
}

// A stall's stack is printed from inside the main thread, except while the
// sanitizer writes a report: its symbolizer then answers that thread, and a
// stack asked for from inside the report would hang the dying process.
std::atomic<int> stackSignals{0};

// Runs the same stall twice, first without and then with a child process that bears the
// symbolizer's name, and counts the signals that ask for a stack.
TEST(MainThreadWatchdog, NoStackIsAskedForWhileTheSanitizersSymbolizerRuns) {
    // The process id keeps test programs running side by side out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("watchdog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Removed however the case ends.
    const struct Removal {
        std::filesystem::path folder;
        ~Removal() {
            // The overload with an error code reports a failure without throwing, which matters in
            // a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal{folder};
    const auto symbolizer = folder / "llvm-symbolizer";
    std::filesystem::copy_file("/bin/sleep", symbolizer, std::filesystem::copy_options::overwrite_existing);
    for (const bool reporting : {false, true}) {
        SCOPED_TRACE(reporting ? "with a symbolizer" : "without");
        QProcess child;
        if (reporting) {
            // Thirty seconds outlast the stall by far, so the process is sure to be there
            // throughout.
            child.start(QString::fromStdString(symbolizer.string()), {QStringLiteral("30")});
            ASSERT_TRUE(child.waitForStarted());
        }
        MainThreadWatchdog watchdog(100ms, 5ms);
        // Installed once the watchdog exists and before the event begins, so a signal sent during
        // the stall lands in this counter.
        struct sigaction counting {};
        // Does nothing but raise an atomic counter, as little else is allowed inside a signal
        // handler.
        counting.sa_handler = [](int) { ++stackSignals; };
        ::sigemptyset(&counting.sa_mask);
        struct sigaction previous {};
        ::sigaction(MainThreadWatchdog::stackSignal(), &counting, &previous);
        // The counter is shared by both rounds, so it starts again from zero.
        stackSignals = 0;
        watchdog.eventBegins("QTimer", QEvent::Timer);
        // Three times the limit of 100 ms given above.
        std::this_thread::sleep_for(300ms);
        watchdog.eventEnds();
        ::sigaction(MainThreadWatchdog::stackSignal(), &previous, nullptr);
        EXPECT_EQ(watchdog.stalls().size(), 1U) << "the stall is recorded either way";
        // One signal for the one stall, or none while the symbolizer runs. The stall itself is
        // recorded in both rounds, so only the stack is given up.
        EXPECT_EQ(stackSignals.load(), reporting ? 0 : 1);
        if (reporting) {
            // Ends the child instead of waiting out its 30 seconds, and collects it before its
            // QProcess is destroyed.
            child.kill();
            child.waitForFinished();
        }
    }
}

// The test program's own application is watched: a timer's handler that
// sleeps is seen, named and, once taken here, fails no test.
TEST(MainThreadWatchdog, TheWatchedApplicationSeesAHandlerThatSleeps) {
    auto* application = WatchedApplication::current();
    // Needs the test program to run on a watched application; without one there is nothing to
    // check.
    ASSERT_NE(application, nullptr);
    // Drops what earlier tests may have left behind, so that the count below covers this test
    // alone.
    application->watchdog().takeStalls();
    // Fires once the loop below runs, so the sleep happens inside a genuine timer event.
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(320ms); });
    QEventLoop settle;
    // Due at 450 ms, after the 320 ms sleep has ended. The handler's event is thus complete when
    // the loop quits, and the idle time between the two must not add a second stall.
    QTimer::singleShot(450, &settle, &QEventLoop::quit);
    settle.exec();
    const auto stalls = application->watchdog().takeStalls();
    ASSERT_EQ(stalls.size(), 1U);
    EXPECT_GE(stalls[0].waited, 200ms);
}

}  // namespace
}  // namespace vantorel
