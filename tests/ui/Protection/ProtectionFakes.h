/*
 * Stands in for the scan engine so a test decides when background work ends and with what result.
 * The model calls the function objects built by `engine()`; a scan or move then blocks on one
 * condition variable until the test hands over an outcome, or, for a scan, until a stop is
 * requested. Outcomes and records share one mutex, and each outcome is used up by the run that
 * takes it. The free functions at the end release a gate and then pump events until the model
 * itself reports that it is idle.
 */
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "Services/Protection/State/ProtectionModel.h"
#include "support/EventPump.h"

namespace vantorel::protection::testing {

// Only the path and, if needed, the recorded size differ between detections; the other fields are
// fixed, so two calls with the same arguments compare equal.
inline VirusScanner::Detection detectionAt(const std::string& file, std::uint64_t size = 68) {
    return {file, "Eicar-Test.UNOFFICIAL", {1, 2, size, {}}};
}

// An engine whose scan and move wait at gates the test opens, and which
// records what the model asked of it. A scan that is stopped returns a
// stopped, incomplete report of what `detectionsWhenStopped` holds.
class GatedProtectionEngine {
public:
    bool installed = true;
    std::string progressPath;
    std::vector<VirusScanner::Detection> detectionsWhenStopped;
    // A scan that keeps running after its stop until the test finishes it,
    // so the stopping state holds.
    std::atomic<bool> ignoresStop = false;

    // The function objects keep `this`, so the fake must outlive the model and every run the model
    // has started. They read the fields when called, so a test can change `installed` after the
    // model is built.
    ProtectionModel::Engine engine() {
        ProtectionModel::Engine engine;
        engine.installed = [this]() -> std::optional<VirusScanner> {
            if (!installed) return std::nullopt;
            return VirusScanner{"/usr/bin/clamscan", std::nullopt};
        };
        engine.scan = [this](const VirusScanner&, const std::filesystem::path& root,
                             const VirusScanner::Cancellation& cancellation,
                             const VirusScanner::Activity& activity) -> VirusScanner::Result<VirusScanner::Report> {
            {
                // The inner block ends before `activity` is called, so the callback does not run
                // with `lock_` held.
                std::lock_guard guard(lock_);
                roots_.push_back(root);
            }
            if (!progressPath.empty()) activity(progressPath);
            std::unique_lock guard(lock_);
            // The flag is read once per run, so it must be set before the scan starts; a change
            // during the wait does not alter which wait is used.
            if (ignoresStop)
                wake_.wait(guard, [this] { return scanOutcome_.has_value(); });
            else
                wake_.wait(guard, cancellation.token(), [this] { return scanOutcome_.has_value(); });
            // A delivered outcome wins over a stop that arrived as well. Clearing the slot makes
            // the next scan wait for its own outcome.
            if (scanOutcome_) {
                auto outcome = std::move(*scanOutcome_);
                scanOutcome_.reset();
                return outcome;
            }
            // The two flags are incomplete, then stopped.
            return VirusScanner::Report{detectionsWhenStopped, true, true};
        };
        engine.moveToTrash = [this](const VirusScanner&,
                                    const VirusScanner::Detection& detection) -> VirusScanner::Result<std::int64_t> {
            std::unique_lock guard(lock_);
            // Recorded before the wait, so `moved()` already lists a move that is still pending.
            // No stop token takes part here: `finishMove` alone releases it.
            moved_.push_back(detection);
            wake_.wait(guard, [this] { return moveOutcome_.has_value(); });
            auto outcome = std::move(*moveOutcome_);
            moveOutcome_.reset();
            return outcome;
        };
        engine.play = [](ScanSound::Cue) {};
        return engine;
    }

    // May run before the scan reaches its wait: the stored outcome satisfies the wait condition at
    // once, so no wake-up is lost.
    void finishScan(VirusScanner::Result<VirusScanner::Report> outcome) {
        std::lock_guard guard(lock_);
        scanOutcome_ = std::move(outcome);
        wake_.notify_all();
    }
    void finishMove(VirusScanner::Result<std::int64_t> outcome) {
        std::lock_guard guard(lock_);
        moveOutcome_ = std::move(outcome);
        wake_.notify_all();
    }
    // Forgets outcomes no run took, before the next case.
    void clearOutcomes() {
        std::lock_guard guard(lock_);
        scanOutcome_.reset();
        moveOutcome_.reset();
        ignoresStop = false;
    }
    // Returns a copy taken under the lock, so a test may read it while a run is still active.
    std::vector<std::filesystem::path> roots() {
        std::lock_guard guard(lock_);
        return roots_;
    }
    std::vector<VirusScanner::Detection> moved() {
        std::lock_guard guard(lock_);
        return moved_;
    }

private:
    std::mutex lock_;
    // The `_any` variant is needed because its waits accept a stop token.
    std::condition_variable_any wake_;
    std::optional<VirusScanner::Result<VirusScanner::Report>> scanOutcome_;
    std::optional<VirusScanner::Result<std::int64_t>> moveOutcome_;
    std::vector<std::filesystem::path> roots_;
    std::vector<VirusScanner::Detection> moved_;
};

// Runs one scan of `root` to the end with `outcome`.
inline bool completeProtectionScan(ProtectionModel& model, GatedProtectionEngine& engine,
                                   const std::filesystem::path& root,
                                   VirusScanner::Result<VirusScanner::Report> outcome) {
    model.scan(root);
    // A refused scan, such as one with `installed` false, returns here before an outcome is
    // stored, so none is left over for a later scan.
    if (!model.isScanning()) return false;
    engine.finishScan(std::move(outcome));
    return fixtures::pumpEventsUntil([&] { return !model.isScanning(); });
}

// The caller must have started the move already. With none running, the outcome would stay stored
// and the next move would take it.
inline bool completeProtectionMove(ProtectionModel& model, GatedProtectionEngine& engine,
                                   VirusScanner::Result<std::int64_t> outcome) {
    engine.finishMove(std::move(outcome));
    return fixtures::pumpEventsUntil([&] { return !model.isRemoving(); });
}

}  // namespace vantorel::protection::testing
