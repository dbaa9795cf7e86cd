/*
 * Gives tests of flows that talk to an IntentStore a store made of plain fields, and a way to
 * watch those flows. A test sets the fields, starts a flow through one of the started helpers, and
 * reads the flow's requests from calls in the order they were made. Setters write straight into
 * the fields the getters return. When a field changes while a flow waits, the test has to call
 * notify afterwards, as assigning a field tells nobody.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include "Services/EntryPoints/State/IntentStore.h"
#include "Utilities/State/WaitList.h"

namespace vantorel::testing {

// The central store as the router sees it: every answer set by the test,
// every call recorded, a forced scan and the settling of the cache step
// held until the test lets them go.
class FakeIntentStore final : public IntentStore {
public:
    Tab tab = Tab::other;
    std::set<std::string> selection;
    std::optional<std::pair<std::string, std::string>> focus;
    bool installedAppsSection = false;
    bool plan = false;
    bool fullDiskAccess = true;
    std::set<std::string> listed;
    bool deleting = false;
    bool interactiveClean = false;
    bool scanningAll = false;
    bool scanningProjects = false;
    bool scanningApps = false;
    ScanQueueState queue;
    std::optional<Date> lastScan;
    std::set<ScanStep> sessionResults;
    int64_t safeBytes = 0;
    // False makes cleanSafeItemsFromOverview return no task, as when a clean cannot start.
    bool cleanStarts = true;
    ScheduledCleaningSummary cleanSummary;

    // "ifNeeded", "scan" (forced), "everything", "through" (forced through
    // the queue), "clean", "review", "permission".
    std::vector<std::string> calls;
    WaitList scanGate;
    WaitList settleGate;
    // While this is false, waitUntilSettled ends without waiting, so settleGate matters only to
    // tests that turn it on.
    bool holdsSettling = false;
    // What a forced apps rescan does when it is requested.
    std::function<void()> onAppsRescan;

    bool exists() const override { return true; }
    Tab selectedTab() const override { return tab; }
    void setSelectedTab(Tab value) override { tab = value; }
    void showInstalledAppsSection() override { installedAppsSection = true; }
    std::set<std::string> selectedAppIDs() const override { return selection; }
    void setSelectedAppIDs(std::set<std::string> ids) override { selection = std::move(ids); }
    void setUninstallerFocus(const std::string& appID, const std::string& name) override { focus = {appID, name}; }
    bool hasUninstallPlan() const override { return plan; }
    bool hasFullDiskAccess() const override { return fullDiskAccess; }
    void refreshPermission() override { calls.push_back("permission"); }
    bool listsApp(const std::string& appID) const override { return listed.contains(appID); }
    QCoro::Task<> requestUninstallSelectedApps() override {
        calls.push_back("review");
        co_return;
    }
    bool isDeleting() const override { return deleting; }
    bool isInteractiveSafeCleanupInProgress() const override { return interactiveClean; }
    bool isScanningAll() const override { return scanningAll; }
    bool isScanningProjects() const override { return scanningProjects; }
    bool isScanningInstalledApps() const override { return scanningApps; }
    ScanQueueState scanQueue() const override { return queue; }
    std::optional<Date> lastScanCompletedAt() const override { return lastScan; }
    bool hasSessionResults(ScanStep step) const override { return sessionResults.contains(step); }
    int64_t safeRecoverableBytes() override { return safeBytes; }
    void requestScanIfNeeded(std::vector<ScanStep>) override { calls.push_back("ifNeeded"); }
    void requestScan(std::vector<ScanStep> steps) override {
        calls.push_back("scan");
        // Runs for a request of exactly the apps step, not for a list that merely contains it. It
        // runs before requestScan returns, so a test can change listed as if the rescan had found
        // an app.
        if (steps == std::vector<ScanStep>{ScanStep::apps} && onAppsRescan) onAppsRescan();
    }
    void scanEverything() override { calls.push_back("everything"); }
    QCoro::Task<> scanThroughQueue(ScanStep, bool forced) override {
        // The unforced form is recorded as throughIfNeeded, and both forms wait at scanGate.
        calls.push_back(forced ? "through" : "throughIfNeeded");
        co_await scanGate.wait();
    }
    QCoro::Task<> waitUntilSettled(ScanStep) override {
        if (holdsSettling) co_await settleGate.wait();
    }
    std::optional<QCoro::Task<ScheduledCleaningSummary>> cleanSafeItemsFromOverview(bool) override {
        // Recorded before cleanStarts is looked at, so an attempt that does not start shows up
        // too.
        calls.push_back("clean");
        if (!cleanStarts) return std::nullopt;
        // The summary is a parameter and not a capture: a coroutine copies its parameters into its
        // own frame, while captures would die with this temporary lambda.
        return [](ScheduledCleaningSummary summary) -> QCoro::Task<ScheduledCleaningSummary> {
            co_return summary;
        }(cleanSummary);
    }

    // The values changed: waiting flows look again once the loop turns.
    void notify() {
        // The signal carries no values. Listeners ask the getters again, so the fields have to be
        // set before this call.
        emit changed();
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    }
};

// Runs a flow and keeps its answer once it has one.
template <typename T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task) {
    // Shared between the caller and the coroutine below, whose task is dropped at once. A QCoro
    // coroutine starts right away and runs on without its task, so the answer may be there on
    // return or arrive later.
    auto answer = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> flow, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await std::move(flow);
    }(std::move(task), answer);
    return answer;
}

// A flow without a result needs its own form, since there is no optional of void. A flag tells
// that it has ended.
inline std::shared_ptr<bool> started(QCoro::Task<> task) {
    auto ended = std::make_shared<bool>(false);
    [](QCoro::Task<> flow, std::shared_ptr<bool> out) -> QCoro::Task<> {
        co_await std::move(flow);
        *out = true;
    }(std::move(task), ended);
    return ended;
}

}  // namespace vantorel::testing
