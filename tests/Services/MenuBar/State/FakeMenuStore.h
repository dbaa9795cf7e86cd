/*
 * Gives the menu's tests a store and a power source whose answers are plain fields set by the
 * test. Scans, settling and cleans are coroutines that note the call where a test counts it, then
 * wait at a gate until the test opens it. That lets a test look at the menu in the middle of an
 * operation without timing anything.
 */
#pragma once

#include <set>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "Services/MenuBar/State/MenuStore.h"
#include "Utilities/State/WaitList.h"
#include "support/CleaningSummary.h"

namespace vantorel::testing {

using fixtures::summaryOf;

// Holds coroutines until the test opens it; opening releases every one.
class Gate {
public:
    QCoro::Task<> wait() { co_await waiters_.wait(); }
    void open() { waiters_.resumeAll(); }

private:
    WaitList waiters_;
};

// The central store as the menu sees it, with every answer set by the test
// and every scan and clean held at a gate.
class FakeMenuStore final : public MenuStore {
public:
    bool alive = true;
    bool scanning = false;
    bool deleting = false;
    bool interactiveCleanRuns = false;
    std::optional<Date> lastScan;
    ScanQueueState queue;
    std::set<ScanStep> sessionResults;
    int64_t safeBytes = 0;
    std::vector<DeletionCandidate> candidates;
    ScheduledCleaningSummary cleanSummary;

    std::vector<std::pair<ScanStep, bool>> scans;
    int forcedRequests = 0;
    int cleans = 0;
    std::vector<int64_t> celebrations;
    // The buffer of the latest clean, stored before the clean waits at cleanGate, so a test can
    // reach it while the clean is held.
    std::shared_ptr<DeletionProgressBuffer> progress;
    Gate scanGate;
    Gate settleGate;
    Gate cleanGate;

    bool exists() const override { return alive; }
    bool isScanningAll() const override { return scanning; }
    std::optional<Date> lastScanCompletedAt() const override { return lastScan; }
    bool isDeleting() const override { return deleting; }
    ScanQueueState scanQueue() const override { return queue; }
    bool hasSessionResults(ScanStep step) const override { return sessionResults.contains(step); }
    int64_t safeRecoverableBytes() override { return safeBytes; }
    bool isInteractiveSafeCleanupInProgress() const override { return interactiveCleanRuns; }
    std::vector<DeletionCandidate> manualSafeCleanupCandidates(bool includingProjects) override {
        // Without projects the answer is empty, so a caller that forgets to include them finds
        // nothing to clean.
        return includingProjects ? candidates : std::vector<DeletionCandidate>{};
    }
    QCoro::Task<> scanThroughQueue(ScanStep step, bool forced) override {
        // Noted before the wait, so a test can check which scan was asked for while it is still
        // held.
        scans.emplace_back(step, forced);
        co_await scanGate.wait();
    }
    // Counts the requests only; the steps asked for are not kept.
    void requestScans(std::vector<ScanStep>) override { ++forcedRequests; }
    QCoro::Task<> waitUntilSettled(ScanStep) override { co_await settleGate.wait(); }
    QCoro::Task<ScheduledCleaningSummary> performManualSafeCleanNow(
        std::vector<DeletionCandidate>, std::shared_ptr<DeletionProgressBuffer> buffer) override {
        ++cleans;
        progress = std::move(buffer);
        co_await cleanGate.wait();
        // Copied after the gate opens, so a test may still set cleanSummary while the clean is
        // held.
        ScheduledCleaningSummary summary = cleanSummary;
        co_return summary;
    }
    void publishOnboardingCelebrationIfNeeded(int64_t bytes) override { celebrations.push_back(bytes); }

    void setScanning(bool value) {
        // Set before the signal, so that a slot asking isScanningAll sees the new value.
        scanning = value;
        emit isScanningAllChanged();
    }
    // A caches scan ended at `at` with `bytes` safe to clean.
    void haveResult(int64_t bytes, Date at) {
        // Sends no signal: the new values are seen the next time someone asks for them.
        safeBytes = bytes;
        lastScan = at;
        sessionResults.insert(ScanStep::cachesAndDevTools);
    }
    // Replaces the earlier offer. The path takes the number of candidates already added, so sizes
    // 5 and 7 become /tmp/item0 and /tmp/item1.
    void offer(std::vector<int64_t> sizes) {
        candidates.clear();
        for (auto size : sizes) {
            DeletionCandidate candidate;
            candidate.title = "item";
            candidate.path = "/tmp/item" + std::to_string(candidates.size());
            candidate.sizeBytes = size;
            candidates.push_back(std::move(candidate));
        }
    }
};

// Waking and the power-saving mode, as the test says.
class FakePower final : public SystemPower {
public:
    bool lowPower = false;
    bool isLowPowerModeEnabled() const override { return lowPower; }
    void wake() { emit didWake(); }
};

}  // namespace vantorel::testing
