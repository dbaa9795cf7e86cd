/*
 * Lets tests drive the celebration screen step by step, with time, helper status and retry results
 * all under their control. The timeline holds scheduled actions until a test advances it. The fake
 * services record what they are asked and turn each retry request into a coroutine that stays
 * suspended on a PendingRetry. A test finds that object in singleRetries or groupRetries and
 * resolves it, which resumes the waiting flow inside the same call. There is no locking, so tests
 * must use these types from one thread.
 */
#pragma once

#include <QObject>
#include <QUrl>

#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Platform/UserDefaults.h"
#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Views/Celebration/CelebrationController.h"
#include "Views/Celebration/CelebrationServices.h"

namespace vantorel::fixtures {

// Items from installLeftover sit directly under this folder, while those from failure sit under
// /Users/tester, so the path tells the two apart.
inline constexpr const char* installDataFolder = "/System/Volumes/Data/macOS Install Data";

// An empty name falls back to the id: failure("a", reason) has the name "a" and the path
// /Users/tester/a.
inline CleanFailureItem failure(const std::string& id, CleanFailureReason reason, std::string name = {},
                                DeletionRoute route = DeletionRoute::cache()) {
    if (name.empty()) name = id;
    return CleanFailureItem{id, "/Users/tester/" + id, name, reason, 1000, route, {}, {}};
}

inline CleanFailureItem installLeftover(const std::string& id, CleanFailureReason reason) {
    return CleanFailureItem{id, std::string(installDataFolder) + "/" + id, id, reason, 1000, DeletionRoute::cache(), {},
                            {}};
}

// A timeline that moves only when the test moves it; due steps run in order.
class ManualTimeline final : public CelebrationTimeline {
public:
    double secondsNow() const override { return now_; }
    // Stores an absolute due time, so a step scheduled from inside another step counts from the
    // time of that step. Steps with equal due times keep the order in which they were added.
    void after(double seconds, QObject*, std::function<void()> action) override {
        pending_.emplace(now_ + seconds, std::move(action));
    }
    // Steps that running actions add are picked up too if they fall due before the target. From
    // 100, advance(1) runs a step at 100.5, and if that step schedules another 0.25 later, it runs
    // at 100.75 in the same call.
    void advance(double seconds) {
        const double target = now_ + seconds;
        // The small tolerance lets a step run when rounding in summed seconds puts it just past
        // the target.
        while (!pending_.empty() && pending_.begin()->first <= target + 1e-9) {
            // Taken out of the map before it runs, so the action can schedule more steps and is
            // not found again by the loop.
            auto next = pending_.extract(pending_.begin());
            now_ = next.key();
            next.mapped()();
        }
        now_ = target;
    }
    bool idle() const { return pending_.empty(); }

private:
    double now_ = 100;
    std::multimap<double, std::function<void()>> pending_;
};

// A helper manager whose status the test sets, and which records what it is asked.
class RecordingHelperManager final : public PrivilegedHelperManager {
public:
    HelperServiceStatus current = HelperServiceStatus::notRegistered;
    // Set this before registerDaemon is called; it becomes both the returned status and the
    // current one.
    HelperServiceStatus afterRegistering = HelperServiceStatus::requiresApproval;
    int registerCalls = 0;
    int approvalOpenings = 0;

    HelperServiceStatus status() override { return current; }
    HelperServiceStatus registerDaemon() override {
        ++registerCalls;
        current = afterRegistering;
        return current;
    }
    void unregisterDaemon() override { current = HelperServiceStatus::notRegistered; }
    void openApprovalSettings() override { ++approvalOpenings; }
};

// One retry the fake store is running: the test answers it when it likes.
class PendingRetry {
public:
    std::vector<CleanFailureItem> items;
    // An empty answer is a valid result, so isAnswered, not this field, tells whether the retry is
    // finished.
    std::optional<std::int64_t> answer;
    bool isAnswered = false;

    // Resumes the waiting retry at once, on the test's thread.
    void resolve(std::optional<std::int64_t> freed) {
        // Stored before the resume, because waitFor reads the answer as soon as it continues.
        answer = freed;
        isAnswered = true;
        // The handle is cleared before resuming, so a second resolve cannot resume the same
        // suspension again.
        if (auto waiting = std::exchange(waiter_, {})) waiting.resume();
    }

    struct Awaiter {
        PendingRetry* pending;
        // A retry resolved before anyone awaits it continues without suspending.
        bool await_ready() const noexcept { return pending->isAnswered; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter_ = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::coroutine_handle<> waiter_;
};

// The store's side of the celebration, recorded; retries wait for the test.
class FakeCelebrationServices final : public CelebrationServices {
public:
    // Inside the initialisers the plain name means the parameter, which may be null. The store
    // therefore takes this->manager, which is already filled because manager is declared before
    // helperStore; keep that order.
    explicit FakeCelebrationServices(std::shared_ptr<RecordingHelperManager> manager = nullptr)
        : manager(manager ? manager : std::make_shared<RecordingHelperManager>()),
          helperStore(std::make_unique<PrivilegedHelperPreferenceStore>(this->manager)) {}
    // Retries the test left unanswered end here, so their flows finish.
    ~FakeCelebrationServices() override {
        for (auto& pending : retries_)
            if (!pending->isAnswered) pending->resolve(std::nullopt);
    }

    QCoro::Task<std::optional<std::int64_t>> retryFailure(CleanFailureItem item, Session) override {
        auto* pending = start({item});
        singleRetries.push_back(pending);
        return waitFor(pending);
    }
    QCoro::Task<std::optional<std::int64_t>> retryInstallLeftovers(std::vector<CleanFailureItem> items,
                                                                   Session) override {
        auto* pending = start(items);
        groupRetries.push_back(pending);
        return waitFor(pending);
    }
    std::int64_t lifetimeMovedToTrashBytes() const override { return lifetimeBytes; }
    PrivilegedHelperPreferenceStore& helper() override { return *helperStore; }
    UserDefaults& defaults() override { return userDefaults; }
    Date now() const override { return Date{std::chrono::seconds{1'800'000'000}}; }
    void revealInFileManager(const std::string& path) override { revealed.push_back(path); }
    void openLink(const QUrl& url) override {
        // Sampled at the moment of opening, so a test can check that the caller saved the flag
        // first.
        linkOpenedAfterRecording = userDefaults.boolean(SupportNudge::Keys::didOpenLink);
        openedLinks.push_back(url);
    }
    void openFullDiskAccessSettings() override { ++fullDiskAccessOpenings; }
    SupportNudge::Picker linePicker() const override {
        // Picks the first line whatever the count, which keeps the chosen text predictable.
        return [](std::size_t) { return std::size_t{0}; };
    }

    std::shared_ptr<RecordingHelperManager> manager;
    std::unique_ptr<PrivilegedHelperPreferenceStore> helperStore;
    InMemoryUserDefaults userDefaults;
    std::int64_t lifetimeBytes = 0;
    // Borrowed pointers in call order; retries_ owns the objects, so they stay valid as long as
    // these services do.
    std::vector<PendingRetry*> singleRetries;
    std::vector<PendingRetry*> groupRetries;
    std::vector<std::string> revealed;
    std::vector<QUrl> openedLinks;
    bool linkOpenedAfterRecording = false;
    int fullDiskAccessOpenings = 0;

private:
    PendingRetry* start(std::vector<CleanFailureItem> items) {
        auto& owned = retries_.emplace_back(std::make_unique<PendingRetry>());
        owned->items = std::move(items);
        return owned.get();
    }
    static QCoro::Task<std::optional<std::int64_t>> waitFor(PendingRetry* pending) {
        co_await *pending;
        co_return pending->answer;
    }
    // Held through unique_ptr so that growing the vector does not move a PendingRetry that a
    // suspended coroutine points to.
    std::vector<std::unique_ptr<PendingRetry>> retries_;
};

}  // namespace vantorel::fixtures
