/*
 * Supplies the fakes and the fixture that let a real monitor run without a service manager, a
 * message bus, a window or a wall-clock wait. The fixture hands the same shared fakes to the
 * monitor and to the test, so the test sets a state or raises a signal on one side and reads
 * recorded calls on the other. Records are written to and read from a temporary home, which makes
 * the disk part real. Preferences and fake states that matter at start have to be set before the
 * monitor is made or attached. After that, settle() waits for something to happen and pump() gives
 * unwanted things a chance to happen.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Platform/UserDefaults.h"
#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/Store/ScanTestSupport.h"
#include "support/TempHome.h"

namespace vantorel::testing {

// The service manager as the monitor sees it, answering what the test says.
class FakeAgentService final : public WatchAgentService {
public:
    WatchAgentStatus status() override {
        // A service manager that is slow to answer, while a test holds it.
        while (holdStatusReads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Taken only after the wait. A held read would otherwise block setStatus() and the
        // counters too. It also means that a read is counted when it ends, not when it begins.
        std::lock_guard guard(lock);
        ++statusReads;
        lastStatusReadThread = std::this_thread::get_id();
        return currentStatus;
    }
    // Returns the error text, or nothing on success. A refused attempt still counts and leaves the
    // status alone: with "no manager" set, one call gives a count of 1 and a status of
    // notRegistered.
    std::optional<std::string> registerAgent() override {
        std::lock_guard guard(lock);
        ++registrations;
        if (registerFailure) return registerFailure;
        currentStatus = WatchAgentStatus::enabled;
        return std::nullopt;
    }
    // Succeeds whatever the status was, and counts the call even if nothing was registered.
    std::optional<std::string> unregisterAgent() override {
        std::lock_guard guard(lock);
        ++unregistrations;
        currentStatus = WatchAgentStatus::notRegistered;
        return std::nullopt;
    }
    // Nothing is signalled, so a monitor learns of the change only when it next asks for the
    // status.
    void setStatus(WatchAgentStatus status) {
        std::lock_guard guard(lock);
        currentStatus = status;
    }
    int registerCount() {
        std::lock_guard guard(lock);
        return registrations;
    }
    int unregisterCount() {
        std::lock_guard guard(lock);
        return unregistrations;
    }

    // Status calls arrive from a background thread while the test reads the counters from its own.
    std::mutex lock;
    WatchAgentStatus currentStatus = WatchAgentStatus::notRegistered;
    // While this holds a text, registrations fail with it. Empty lets them succeed.
    std::optional<std::string> registerFailure;
    int registrations = 0;
    int unregistrations = 0;
    int statusReads = 0;
    std::thread::id lastStatusReadThread;
    // Atomic because status() polls it without the lock, and a test may clear it from yet another
    // thread.
    std::atomic<bool> holdStatusReads = false;
};

// Outgoing calls are only recorded and bring no reply, so a probe stays unanswered until the test
// calls answer().
class FakeChannel final : public WatchChannel {
public:
    void announceOwner(const std::string& path) override { owners.push_back(path); }
    void ping() override { ++pings; }
    // Passes the path on exactly as given. Whether it names the right agent is left to the
    // receiver.
    void answer(const std::string& path) { emit pong(QString::fromStdString(path)); }

    std::vector<std::string> owners;
    int pings = 0;
};

// The store's side of a review, set by the test.
class FakeReviewHost final : public ReviewHost {
public:
    bool hasReviewPlan() const override { return plan.has_value(); }
    // An empty value closes the sheet. Only real plans are logged, so the length of `shownPlans`
    // is the number of times a sheet was opened.
    void showReviewPlan(std::optional<RemovedAppLeftoverPlan> shown) override {
        // The id has to be read before the move below takes the plan out of `shown`.
        if (shown) shownPlans.push_back(shown->id());
        // The new state is in place before the signal goes out, so a listener that asks
        // hasReviewPlan() gets the new answer.
        plan = std::move(shown);
        emit reviewPlanChanged();
    }
    bool hasCleanupSummary() const override { return summary; }
    bool isDeleting() const override { return deleting; }
    bool isAnyCleanInProgress() const override { return deleting; }
    bool hasFullDiskAccess() const override { return access; }
    void refreshPermission() override { ++permissionRefreshes; }
    bool isLookDeeperPresented() const override { return lookDeeper; }
    void presentLookDeeper() override {
        lookDeeper = true;
        emit lookDeeperChanged();
    }
    // An open plan is not part of this answer. The monitor's own sheet shows up in
    // hasReviewPlan(), while `busy` stands for some other review.
    bool isShowingReviewOrCleaning() const override { return busy || deleting; }
    bool showsError() const override { return error; }
    QCoro::Task<std::optional<RemovedAppLeftoverPlan>> leftoverPlan(InstalledApp app, std::vector<InstalledApp>,
                                                                    std::optional<std::filesystem::path>) override {
        // Counted before the early exit, so a request that gets no plan is still seen.
        ++planRequests;
        if (!offersPlan) co_return std::nullopt;
        UninstallItem item;
        // Only a made-up path, with no file behind it: /x/Applications/Foo.app gives
        // /x/Applications/Library/Foo.plist.
        item.path = app.bundleURL.parent_path() / "Library" / (app.name + ".plist");
        co_return RemovedAppLeftoverPlan{app, {item}, std::nullopt};
    }
    // Reading clears the flag, so one held confirmation is reported once and can't send a later
    // review back to the queue. The failure flag below works the same way.
    bool takeReviewHeldForAnotherClean() override { return std::exchange(held, false); }
    bool takeLeftoverCleanupFailure() override { return std::exchange(cleanupFailed, false); }
    void forgetRemovedApp(const std::filesystem::path& bundle) override { forgotten.push_back(bundle); }

    // The user's moves on the sheet.
    void dismissSheet() { showReviewPlan(std::nullopt); }
    // The summary appears before the plan goes. In the other order, a listener would see the sheet
    // close with no summary and could not tell this from dismissSheet().
    void confirmSheet() {
        summary = true;
        emit cleanupSummaryChanged();
        showReviewPlan(std::nullopt);
    }
    void confirmDuringAnotherClean() {
        // Set before the sheet closes for the same reason: it is the only mark that sets this
        // closing apart from a plain dismissal.
        held = true;
        showReviewPlan(std::nullopt);
    }
    void closeSummary(bool failed) {
        // Has to be in place before the signal, because a listener may ask for the failure as soon
        // as the summary is gone.
        cleanupFailed = failed;
        summary = false;
        emit cleanupSummaryChanged();
    }
    // Announces the change. Tests that assign `deleting` directly do so to change the state
    // without a signal.
    void setDeleting(bool value) {
        deleting = value;
        emit deletingChanged();
        emit changed();
    }
    void grantAccess() {
        access = true;
        emit fullDiskAccessChanged();
    }

    std::optional<RemovedAppLeftoverPlan> plan;
    bool summary = false;
    bool deleting = false;
    // Granted by default, so that a review goes straight to its plan unless a test takes the
    // access away.
    bool access = true;
    bool lookDeeper = false;
    bool busy = false;
    bool error = false;
    bool held = false;
    bool cleanupFailed = false;
    bool offersPlan = true;
    int planRequests = 0;
    int permissionRefreshes = 0;
    std::vector<std::string> shownPlans;
    std::vector<std::filesystem::path> forgotten;
};

// Shared between the test and the window callbacks. Revealing and closing also flip `onScreen`,
// while hiding and terminating are only counted.
struct WindowLog {
    bool onScreen = false;
    int reveals = 0;
    int closes = 0;
    int hides = 0;
    int terminations = 0;
    bool showsMenuBarIcon = false;
};

// A presence watch whose changes the test reports.
struct ManualPresenceWatch final : RemovedAppReviewMonitor::PresenceWatch {
    // The parameter hides the member of the same name, so the move takes from the parameter and
    // fills the member.
    explicit ManualPresenceWatch(std::function<void(std::set<std::string>)> onChange) : onChange(std::move(onChange)) {}
    // The test calls this with the bundle ids it wants to report, written in lower case:
    // com.example.foo for an app whose bundle says com.example.Foo.
    std::function<void(std::set<std::string>)> onChange;
};

class MonitorTest : public ::testing::Test {
protected:
    // The base constructor runs before that of a derived fixture and before the test body, so both
    // can override these two defaults, as long as they do it before making the monitor.
    MonitorTest() {
        defaults->set("hasCompletedOnboarding", true);
        defaults->set("removedApps.offerLeftoverReview", true);
    }
    // Runs after the test body, when monitors held there are already destroyed, but while the
    // timers and the other members still exist.
    ~MonitorTest() override {
        // A monitor that went while its probe slept has asked the sleep to
        // end on the next turn of these timers: give it that turn, or the
        // probe waits on them for ever and is never freed.
        timers->advance(0);
        QCoreApplication::processEvents();
    }

    // Each call builds a new value around the same shared fakes. A test can change a field, such
    // as managesLiveAgent or the roots, before it moves the value into a monitor of its own.
    RemovedAppReviewMonitor::Dependencies dependencies() {
        RemovedAppReviewMonitor::Dependencies made;
        made.defaults = defaults;
        made.agentService = service;
        made.channel = channel;
        made.timers = timers;
        made.ownAgentExecutable = agent;
        made.managesLiveAgent = true;
        // The temporary Applications folder is the only root. There are no other copies and no
        // remembered drives, so whether an app is back depends only on what a test writes into
        // that folder.
        made.places = {
            .handoffRoot = handoffRoot,
            .home = home.home(),
            .trash = home.path(".local/share/Trash/files"),
            .roots = [applications = applications] { return std::vector<std::filesystem::path>{applications}; },
            .otherCopyExists = [](const InstalledApp&) { return false; },
            .now = [] { return std::chrono::system_clock::now(); },
            .rememberedDriveApps = [](const std::string&) { return std::vector<InstalledApp>{}; },
        };
        // The callbacks hold the log by shared pointer, so it lives as long as any of them does.
        made.window = {
            .isOnScreen = [log = window] { return log->onScreen; },
            .reveal =
                [log = window] {
                    ++log->reveals;
                    log->onScreen = true;
                },
            .closeWithoutQuitting =
                [log = window] {
                    ++log->closes;
                    log->onScreen = false;
                },
            .hideApplication = [log = window] { ++log->hides; },
            .terminate = [log = window] { ++log->terminations; },
            .showsMenuBarIcon = [log = window] { return log->showsMenuBarIcon; },
        };
        made.openLoginItemsSettings = [this] { ++loginItemsOpened; };
        // The folders to watch are ignored, because changes come from the test alone. This
        // callback and the one above capture the fixture itself, so a monitor must not outlive it.
        made.presenceWatch = [this](std::vector<std::filesystem::path>, std::function<void(std::set<std::string>)> on) {
            auto watch = std::make_unique<ManualPresenceWatch>(std::move(on));
            // The monitor owns the watch. This plain pointer is good only while the monitor keeps
            // it, and it is not reset when the watch goes.
            presence = watch.get();
            ++presenceWatchesStarted;
            return watch;
        };
        return made;
    }

    std::unique_ptr<RemovedAppReviewMonitor> makeMonitor() {
        auto monitor = std::make_unique<RemovedAppReviewMonitor>(dependencies());
        // Connected after construction, so the list starts with the first change announced from
        // here on, such as those made by attaching.
        QObject::connect(monitor.get(), &RemovedAppReviewMonitor::watcherHealthChanged,
                         [this, raw = monitor.get()] { healths.push_back(raw->watcherHealth()); });
        return monitor;
    }

    std::filesystem::path appPath(const std::string& name) const { return applications / (name + ".app"); }

    // Writes the record an agent would leave, without creating the bundle, so the app counts as
    // removed. "Foo" gives Applications/Foo.app and com.example.Foo. Calls with the same name but
    // different file numbers give separate records.
    void handOff(const std::string& name, std::uint64_t fileNumber = 7) {
        RemovedAppHandoff::enqueue(handoffRoot,
                                   {appPath(name).string(), "com.example." + name, name, fileNumber, std::nullopt});
    }

    // Reads the folder anew on each call, so the result shows what is on disk now and not what the
    // monitor has queued.
    std::vector<std::string> pendingPaths() const {
        std::vector<std::string> paths;
        for (const auto& record : RemovedAppHandoff::pending(handoffRoot, std::chrono::system_clock::now()))
            paths.push_back(record.path);
        return paths;
    }

    // The tests assert on the result, since a wait can end without the condition having come true.
    bool settle(const std::function<bool()>& done) { return pumpUntil(*timers, done); }
    // Lets queued turns and finished background work arrive.
    void pump() {
        // Twenty rounds with a 1 ms sleep leave other threads at least 20 ms. Advancing by 0 moves
        // no time forward, so nothing that is due later gets triggered. Tests use this before
        // checking that something did not happen.
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
            timers->advance(0);
            QThread::msleep(1);
        }
    }

    // Declared first because the paths below are built from it. Members go in reverse order, so
    // the folder also outlives them.
    fixtures::TempHome home;
    std::filesystem::path applications = home.makeFolder("Applications");
    std::filesystem::path handoffRoot = home.path(".local/share/Vantorel");
    std::filesystem::path agent = home.writeFile("Bundle/Brisklet.app/Contents/MacOS/local.vantorel.watch", "agent");
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeAgentService> service = std::make_shared<FakeAgentService>();
    std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
    std::shared_ptr<ManualFlowTimers> timers = std::make_shared<ManualFlowTimers>();
    std::shared_ptr<FakeReviewHost> host = std::make_shared<FakeReviewHost>();
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    std::vector<WatcherHealth> healths;
    // Null until a monitor starts its first watch, so tests wait for it before they call onChange.
    ManualPresenceWatch* presence = nullptr;
    int presenceWatchesStarted = 0;
    int loginItemsOpened = 0;
};

}  // namespace vantorel::testing
