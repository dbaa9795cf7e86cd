/*
 * Puts the store behind three narrow interfaces: one for the menu, one for the schedule registrar
 * and one for cleanup notices. The menu and schedule wrappers hold the store through a QPointer,
 * so they neither own it nor keep it alive. Once it is destroyed they answer with false, zero, an
 * empty value or a task that ends at once. A scheduled clean runs from the registrar's access
 * object into performScheduledClean, which consults the preference before any cleanup starts.
 */
#include <QPointer>

#include "Services/Store/KestroStore.h"
#include "Services/Store/StoreBindings.h"

namespace vantorel {

QCoro::Task<ScheduledCleaningSummary> KestroStore::performScheduledClean(
    const ScheduledCleaningPreferenceStore& preferences) {
    // preferences is held by reference and read only here, before the first co_await. A disabled
    // schedule yields a default summary and performSafeCleanup is not called.
    if (!preferences.isEnabled()) co_return ScheduledCleaningSummary{};
    auto run = performSafeCleanup(CleanupTrigger::scheduled, true, false, std::nullopt, {});
    co_return co_await std::move(run);
}

namespace {

class StoreForMenu final : public MenuStore {
public:
    explicit StoreForMenu(KestroStore& store) : store_(&store) {
        // Relays signal to signal, so the menu can listen to this adapter alone. Qt drops the
        // connection when either object is destroyed.
        connect(&store, &KestroStore::isScanningAllChanged, this, &MenuStore::isScanningAllChanged);
    }

    bool exists() const override { return !store_.isNull(); }
    bool isScanningAll() const override { return store_ && store_->isScanningAll(); }
    std::optional<Date> lastScanCompletedAt() const override {
        return store_ ? store_->lastScanCompletedAt() : std::nullopt;
    }
    bool isDeleting() const override { return store_ && store_->isDeleting(); }
    ScanQueueState scanQueue() const override { return store_ ? store_->scanQueue() : ScanQueueState{}; }
    bool hasSessionResults(ScanStep step) const override { return store_ && store_->hasSessionResults(step); }
    // A store that has gone also gives 0, the same answer as nothing to recover; exists() tells
    // the two apart.
    int64_t safeRecoverableBytes() override { return store_ ? store_->safeCleanupSummary().totalBytes() : 0; }
    bool isInteractiveSafeCleanupInProgress() const override {
        return store_ && store_->isInteractiveSafeCleanupInProgress();
    }
    std::vector<DeletionCandidate> manualSafeCleanupCandidates(bool includingProjects) override {
        return store_ ? store_->manualSafeCleanupCandidates(includingProjects) : std::vector<DeletionCandidate>{};
    }
    QCoro::Task<> scanThroughQueue(ScanStep step, bool forced) override {
        // Checked once, when the coroutine starts. Nothing after the await touches the store or
        // this adapter.
        if (!store_) co_return;
        co_await store_->scanThroughQueue(step, forced);
    }
    void requestScans(std::vector<ScanStep> steps) override {
        if (store_) store_->requestScan(steps);
    }
    QCoro::Task<> waitUntilSettled(ScanStep step) override {
        if (!store_) co_return;
        co_await store_->waitUntilSettled(step);
    }
    QCoro::Task<ScheduledCleaningSummary> performManualSafeCleanNow(
        std::vector<DeletionCandidate> candidates, std::shared_ptr<DeletionProgressBuffer> progress) override {
        if (!store_) co_return ScheduledCleaningSummary{};
        auto cleaning = store_->performManualSafeCleanNow(std::move(candidates), std::move(progress));
        co_return co_await std::move(cleaning);
    }
    void publishOnboardingCelebrationIfNeeded(int64_t movedToTrashBytes) override {
        if (store_) store_->publishOnboardingCelebrationIfNeeded(movedToTrashBytes);
    }

private:
    // Becomes null by itself when the store is destroyed, which is what the checks above rely on.
    QPointer<KestroStore> store_;
};

class NoticesForCleanup final : public ScheduledCleanupNotifier {
public:
    // notices must not be null, because the forwarding methods dereference it unchecked. Shared
    // ownership keeps it alive as long as this notifier.
    explicit NoticesForCleanup(std::shared_ptr<ScheduledCleanupNotices> notices) : notices_(std::move(notices)) {}

    void notifyScheduledCleanFinished(int64_t bytesMovedToTrash, int deletedCount) override {
        notices_->notifyScheduledCleanFinished(bytesMovedToTrash, deletedCount);
    }
    void notifyScheduledCleanFailed() override { notices_->notifyScheduledCleanFailed(); }
    void notifyNothingEligible() override { notices_->notifyNothingEligible(); }

private:
    std::shared_ptr<ScheduledCleanupNotices> notices_;
};

}  // namespace

std::shared_ptr<MenuStore> menuStoreOver(KestroStore& store) {
    // The shared pointer owns the adapter only; the store's lifetime stays with its owner.
    return std::make_shared<StoreForMenu>(store);
}

ScheduleRegistrar::StoreAccess scheduleAccessOver(KestroStore& store) {
    // Each lambda captures its own copy, and each copy turns null when the store dies.
    QPointer<KestroStore> weak(&store);
    return {
        .exists = [weak] { return !weak.isNull(); },
        .performScheduledClean =
            [weak](ScheduledCleaningPreferenceStore& preferences) -> QCoro::Task<ScheduledCleaningSummary> {
            // The coroutine's own copy of the pointer: the lambda may be gone
            // before the clean ends.
            QPointer<KestroStore> store = weak;
            // A clean asked for after the store has gone returns the same default summary as a
            // disabled schedule.
            if (!store) co_return ScheduledCleaningSummary{};
            auto cleaning = store->performScheduledClean(preferences);
            co_return co_await std::move(cleaning);
        },
        .isReviewingOrCleaning = [weak] { return weak && weak->isReviewingOrCleaning(); },
    };
}

std::shared_ptr<ScheduledCleanupNotifier> scheduledCleanupNotifierOver(
    std::shared_ptr<ScheduledCleanupNotices> notices) {
    return std::make_shared<NoticesForCleanup>(std::move(notices));
}

}  // namespace vantorel
