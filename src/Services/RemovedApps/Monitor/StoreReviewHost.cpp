/*
 * Adapts the central store to the interface the removed-app monitor works with. Store signals are
 * relayed straight to the host's own signals, and the queries and commands are forwarded as the
 * monitor calls them, with no value cached here. The store is held through a QPointer, which turns
 * null when the store is destroyed. From then on the queries answer false, the commands do nothing
 * and planning yields no plan.
 */
#include "Services/RemovedApps/Monitor/ReviewHost.h"
#include "Services/Store/KestroStore.h"

namespace vantorel {

StoreReviewHost::StoreReviewHost(KestroStore& store, QObject* parent) : ReviewHost(parent), store_(&store) {
    // Each store signal is chained to a host signal without a slot between them. Qt drops these
    // connections when either object is destroyed, so neither has to disconnect.
    connect(&store, &KestroStore::removedAppLeftoverPlanChanged, this, &ReviewHost::reviewPlanChanged);
    connect(&store, &KestroStore::manualDeletionSessionChanged, this, &ReviewHost::cleanupSummaryChanged);
    connect(&store, &KestroStore::isDeletingChanged, this, &ReviewHost::deletingChanged);
    connect(&store, &KestroStore::hasFullDiskAccessChanged, this, &ReviewHost::fullDiskAccessChanged);
    connect(&store, &KestroStore::isLookDeeperPresentedChanged, this, &ReviewHost::lookDeeperChanged);
    connect(&store, &KestroStore::gatesChanged, this, &ReviewHost::changed);
}

bool StoreReviewHost::hasReviewPlan() const {
    return store_ && store_->removedAppLeftoverPlan().has_value();
}

void StoreReviewHost::showReviewPlan(std::optional<RemovedAppLeftoverPlan> plan) {
    if (store_) store_->setRemovedAppLeftoverPlan(std::move(plan));
}

bool StoreReviewHost::hasCleanupSummary() const {
    return store_ && store_->manualDeletionSession() != nullptr;
}

bool StoreReviewHost::isDeleting() const {
    return store_ && store_->isDeleting();
}

// Wider than isDeleting: a manual clean counts too, even while the store deletes nothing.
bool StoreReviewHost::isAnyCleanInProgress() const {
    return store_ && (store_->isDeleting() || store_->isManualCleaningInProgress());
}

bool StoreReviewHost::hasFullDiskAccess() const {
    return store_ && store_->hasFullDiskAccess();
}

void StoreReviewHost::refreshPermission() {
    if (store_) store_->refreshPermission();
}

bool StoreReviewHost::isLookDeeperPresented() const {
    return store_ && store_->isLookDeeperPresented();
}

void StoreReviewHost::presentLookDeeper() {
    if (store_) store_->setIsLookDeeperPresented(true);
}

bool StoreReviewHost::isShowingReviewOrCleaning() const {
    return store_ && store_->isShowingReviewOrCleaning();
}

bool StoreReviewHost::showsError() const {
    return store_ && store_->errorMessage().has_value();
}

QCoro::Task<std::optional<RemovedAppLeftoverPlan>> StoreReviewHost::leftoverPlan(
    InstalledApp app, std::vector<InstalledApp> survivors, std::optional<std::filesystem::path> trashed) {
    // The store is read only before the suspension. Once the task has been obtained, this
    // coroutine awaits it and touches neither store_ nor another member, so the pointer needs no
    // second check afterwards.
    if (!store_) co_return std::nullopt;
    auto planning = store_->removedAppLeftoverPlanFor(std::move(app), std::move(survivors), std::move(trashed));
    co_return co_await planning;
}

bool StoreReviewHost::takeReviewHeldForAnotherClean() {
    return store_ && store_->takeRemovedAppReviewHeldForAnotherClean();
}

bool StoreReviewHost::takeLeftoverCleanupFailure() {
    return store_ && store_->takeLeftoverCleanupFailure();
}

void StoreReviewHost::forgetRemovedApp(const std::filesystem::path& bundle) {
    if (store_) store_->forgetRemovedApp(bundle);
}

}  // namespace vantorel
