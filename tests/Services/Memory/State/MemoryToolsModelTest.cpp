/*
 * Drives MemoryToolsModel through a FakeDesktop, which supplies the figures, the processes and the
 * quit and exit hooks. The app list is read on a worker thread and reaches the model through the
 * event loop, so the tests pump events until the expected state shows. Because those reads use
 * objects on the test's stack, tests that start several wait for all of them before returning. The
 * last test uses the live environment and a real child process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/EventPump.h"
#include "Services/Memory/State/MemoryToolsModel.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

using fixtures::pumpEventsUntil;

// A desktop of bundle apps whose exits the test reports itself.
struct FakeDesktop {
    fixtures::TempHome temp;
    // Copied on the model's reading thread while a test adds or ends apps.
    std::mutex processesLock;
    std::vector<ProcessTable::Entry> processes;
    std::optional<MemoryFigures> figures = MemoryFigures{8 << 20, MemoryFigures::Snapshot{1 << 20, std::nullopt}};
    int figureReads = 0;
    int clears = 0;
    bool deliverQuit = true;
    std::vector<std::int32_t> quitRequests;
    std::map<std::int32_t, std::function<void()>> exits;
    std::atomic<int> processReads = 0;

    // The folder and its exe link are made before the entry is added under the lock, so a reading
    // thread never meets an entry whose link is not there yet.
    void app(std::int32_t pid, const std::string& name) {
        const auto folder = temp.makeFolder(temp.base().string() + "/proc/" + std::to_string(pid));
        fs::create_symlink("/Applications/" + name + ".app/Contents/MacOS/x", folder / "exe");
        const std::scoped_lock lock(processesLock);
        processes.push_back({pid, folder});
    }
    void exit(std::int32_t pid) {
        {
            // The lock ends with this block, before the exit is reported. A callback that read the
            // processes on this thread would otherwise lock the mutex twice.
            const std::scoped_lock lock(processesLock);
            std::erase_if(processes, [&](const ProcessTable::Entry& entry) { return entry.pid == pid; });
        }
        // The entry is already gone when the model hears of the exit, so the read that follows
        // finds the shorter list. at() throws if the model never asked to watch this process.
        exits.at(pid)();
    }

    // The hooks keep a pointer to this desktop, so it must outlive the model and its reads. The
    // tests declare it before the model for that reason.
    MemoryToolsModel::Environment environment() {
        MemoryToolsModel::Environment environment;
        environment.readFigures = [this] {
            ++figureReads;
            return figures.value_or(MemoryFigures{8 << 20, std::nullopt});
        };
        // Read on the model's worker thread: the count tells a test when no
        // read touches this desktop any more.
        environment.userProcesses = [this] {
            auto copy = [&] {
                const std::scoped_lock lock(processesLock);
                return processes;
            }();
            // Counted after the copy is made: counting first would let a test end while the list
            // was still being read.
            ++processReads;
            return copy;
        };
        // No bus apps and no file manager, and the own process is 1, so the apps of these tests
        // are listed for their bundle paths alone.
        environment.session = [] { return QuittableApps::Session{{}, std::nullopt, 1}; };
        environment.requestQuit = [this](std::int32_t pid) {
            quitRequests.push_back(pid);
            return deliverQuit;
        };
        environment.watchExit = [this](std::int32_t pid, std::function<void()> exited) {
            exits[pid] = std::move(exited);
            // A plain object stands in for the watch. Destroying it does not remove the callback
            // from exits, which the test calls itself.
            return std::make_unique<QObject>();
        };
        environment.clearCaches = [this] { ++clears; };
        return environment;
    }
};

std::vector<std::string> names(const MemoryToolsModel& model) {
    std::vector<std::string> list;
    for (const auto& app : model.apps()) list.push_back(app.shownName());
    return list;
}

}  // namespace

TEST(MemoryToolsModel, AQuitRequestSaysWhetherItWasDeliveredAndTheRowGoesWhenTheAppExits) {
    FakeDesktop desktop;
    desktop.app(40, "Notes");
    desktop.app(41, "Mail");
    MemoryToolsModel model(desktop.environment());
    EXPECT_TRUE(model.apps().empty());
    model.refresh();
    ASSERT_TRUE(pumpEventsUntil([&] { return model.apps().size() == 2; }));
    // Mail comes first by name, though Notes was added first and has the lower process number.
    EXPECT_EQ(names(model), (std::vector<std::string>{"Mail", "Notes"}));

    model.askToQuit(40);
    EXPECT_EQ(model.pendingQuitName(), "Notes");
    model.cancelQuit();
    EXPECT_FALSE(model.hasPendingQuit());
    EXPECT_FALSE(model.hasMessage());

    model.askToQuit(40);
    model.confirmQuit();
    // The pending request is cleared at once, while the message arrives through the event loop.
    EXPECT_FALSE(model.hasPendingQuit());
    ASSERT_TRUE(pumpEventsUntil([&] { return model.hasMessage(); }));
    EXPECT_EQ(model.messageText(), "Quit requested for Notes.");
    EXPECT_EQ(desktop.quitRequests, std::vector<std::int32_t>{40});

    // The test does not call refresh here: the reported exit alone must make the model read the
    // list again.
    desktop.exit(40);
    ASSERT_TRUE(pumpEventsUntil([&] { return model.apps().size() == 1; }));
    EXPECT_EQ(names(model), std::vector<std::string>{"Mail"});
    EXPECT_EQ(model.messageText(), "Quit requested for Notes.");  // a refresh keeps it

    desktop.deliverQuit = false;
    model.askToQuit(41);
    model.confirmQuit();
    // Waits for the new wording, because the message about Notes is still there and hasMessage
    // would be true at once.
    ASSERT_TRUE(pumpEventsUntil([&] { return model.messageText().startsWith("Could"); }));
    EXPECT_EQ(model.messageText(), "Could not request quit for Mail.");
    EXPECT_EQ(names(model), std::vector<std::string>{"Mail"});
}

TEST(MemoryToolsModel, ClearingTheCacheSaysSoAndReadsEverythingAgain) {
    FakeDesktop desktop;
    desktop.figures.reset();
    MemoryToolsModel model(desktop.environment());
    EXPECT_EQ(model.figures().figures().size(), 1u);  // only the physical size until a read succeeds

    desktop.figures = MemoryFigures{8 << 20, MemoryFigures::Snapshot{1 << 20, 4096}};
    desktop.app(7, "Late");
    // Pressed twice to show that a second clear is carried out and reported like the first.
    for (int press = 0; press < 2; ++press) {
        model.clearCache();
        EXPECT_EQ(model.messageText(), QString::fromUtf8("Brisklet\u2019s RAM cache cleared."));
    }
    EXPECT_EQ(desktop.clears, 2);
    // Checked without pumping events: the new figures, now with free pages and compressed memory,
    // must be in place when clearCache returns.
    EXPECT_EQ(model.figures().figures().size(), 3u);
    // Each press starts its own read. Waiting for both keeps a worker from reaching into the
    // desktop after the test has ended.
    ASSERT_TRUE(pumpEventsUntil([&] { return desktop.processReads == 2 && !model.apps().empty(); }));
    EXPECT_EQ(names(model), std::vector<std::string>{"Late"});
}

TEST(MemoryToolsModel, TheAppListIsReadOffTheMainThreadAndOnlyTheLatestReadIsShown) {
    FakeDesktop desktop;
    desktop.app(40, "Notes");
    std::atomic<int> sessions = 0;
    std::atomic<int> sessionsAnswered = 0;
    std::atomic<bool> onMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    auto environment = desktop.environment();
    environment.session = [&] {
        // Once true it stays true, so a single call on the main thread is enough to fail the test,
        // whatever the later calls do.
        onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
        // The first read meets a program that is slow to answer the bus.
        if (++sessions == 1) std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ++sessionsAnswered;
        return QuittableApps::Session{{}, std::nullopt, 1};
    };
    MemoryToolsModel model(std::move(environment));

    const auto start = std::chrono::steady_clock::now();
    model.refresh();
    // The first session answer takes 800 ms, so a refresh that waited for it could not return
    // within 700.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    desktop.app(41, "Mail");
    model.refresh();
    ASSERT_TRUE(pumpEventsUntil([&] { return model.apps().size() == 2; }));
    // The slow first read ends later and must not bring back its shorter
    // list. Once both reads have answered and read the desktop, nothing of
    // this test is touched from their threads any more.
    ASSERT_TRUE(pumpEventsUntil([&] { return sessionsAnswered == 2 && desktop.processReads == 2; }));
    // The counters show only that the workers are done reading. A late result may still be queued
    // for the main thread, so events run for another second to give it the chance to appear.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < until;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(names(model), (std::vector<std::string>{"Mail", "Notes"}));
    EXPECT_FALSE(onMainThread);
}

TEST(MemoryToolsModel, ByteCountsPastTheSignedRangeShowAsItsLargestValue) {
    EXPECT_EQ(MemoryToolsModel::byteText(UINT64_MAX), MemoryToolsModel::byteText(INT64_MAX));
    // Guards the check above: it would also pass if every count gave the same text.
    EXPECT_NE(MemoryToolsModel::byteText(1024), MemoryToolsModel::byteText(INT64_MAX));
}

TEST(MemoryToolsModel, TheLiveExitWatchWakesWhenTheProcessEnds) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // Must stop the test when fork fails: the process number would be -1, and kill with -1 signals
    // every process the user may signal.
    ASSERT_GT(child, 0);
    bool exited = false;
    const auto watch = MemoryToolsModel::liveEnvironment().watchExit(child, [&] { exited = true; });
    // Gives a watch that fires too early the chance to do so while the child is still alive.
    QCoreApplication::processEvents();
    EXPECT_FALSE(exited);
    ::kill(child, SIGKILL);
    // The child is reaped only after this, so the watch has to wake on the exit itself. Until then
    // the process number cannot be given to another process.
    EXPECT_TRUE(pumpEventsUntil([&] { return exited; }));
    ::waitpid(child, nullptr, 0);
}
