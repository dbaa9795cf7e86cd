/*
 * Adapts a KestroStore to the IntentStore interface, passing reads and commands through while the
 * store lives. The adapter holds the store weakly: once it is destroyed, reads fall back to
 * neutral values, commands do nothing and the awaitable calls finish at once. Scan, app list and
 * queue signals, and the store's destruction, all arrive as the one changed signal, so a listener
 * has to read the state again to learn what happened.
 */
#include <QPointer>

#include "Services/Store/KestroStore.h"
#include "Services/Store/StoreBindings.h"

namespace vantorel {

namespace {

class StoreForIntents final : public IntentStore {
public:
    explicit StoreForIntents(KestroStore& store) : store_(&store) {
        for (auto signal : {&KestroStore::isScanningAllChanged, &KestroStore::isScanningProjectsChanged,
                            &KestroStore::isScanningInstalledAppsChanged, &KestroStore::installedAppsChanged,
                            &KestroStore::scanQueueChanged})
            connect(&store, signal, this, &IntentStore::changed);
        // A wait on a store that went away ends.
        connect(&store, &QObject::destroyed, this, &IntentStore::changed);
    }

    // QPointer is cleared before QObject emits destroyed, so a listener woken by that signal
    // already gets false here.
    bool exists() const override { return !store_.isNull(); }

    // Tabs without a counterpart in the interface read as other, the same answer as for a store
    // that is gone.
    Tab selectedTab() const override {
        if (!store_) return Tab::other;
        switch (store_->selectedTab()) {
        case KestroStore::Tab::overview:
            return Tab::overview;
        case KestroStore::Tab::uninstaller:
            return Tab::uninstaller;
        default:
            return Tab::other;
        }
    }
    void setSelectedTab(Tab tab) override {
        // The value other names no particular tab, so writing it back is ignored: a store on some
        // third tab reads as other and stays where it is.
        if (!store_ || tab == Tab::other) return;
        store_->setSelectedTab(tab == Tab::overview ? KestroStore::Tab::overview : KestroStore::Tab::uninstaller);
    }
    void showInstalledAppsSection() override {
        if (store_) store_->setUninstallSection(UninstallSection::installedApps);
    }
    std::set<std::string> selectedAppIDs() const override {
        return store_ ? store_->selectedAppIDs() : std::set<std::string>{};
    }
    void setSelectedAppIDs(std::set<std::string> ids) override {
        if (store_) store_->setSelectedAppIDs(std::move(ids));
    }
    void setUninstallerFocus(const std::string& appID, const std::string& name) override {
        if (store_) store_->setUninstallerFocus(UninstallerFocus{appID, name});
    }
    // With the store gone this and the other flags read false, as if nothing were under way; ask
    // exists() to tell the two cases apart.
    bool hasUninstallPlan() const override { return store_ && store_->uninstallPlan().has_value(); }
    bool hasFullDiskAccess() const override { return store_ && store_->hasFullDiskAccess(); }
    void refreshPermission() override {
        if (store_) store_->refreshPermission();
    }
    bool listsApp(const std::string& appID) const override {
        if (!store_) return false;
        for (const auto& app : store_->installedApps())
            if (app.id() == appID) return true;
        return false;
    }
    QCoro::Task<> requestUninstallSelectedApps() override {
        // Works on a local copy of the pointer and reads no member after the await, so this body
        // does not need the adapter again when it resumes.
        QPointer<KestroStore> store = store_;
        if (!store) co_return;
        co_await store->requestUninstallSelectedApps();
    }

    bool isDeleting() const override { return store_ && store_->isDeleting(); }
    bool isInteractiveSafeCleanupInProgress() const override {
        return store_ && store_->isInteractiveSafeCleanupInProgress();
    }
    bool isScanningAll() const override { return store_ && store_->isScanningAll(); }
    bool isScanningProjects() const override { return store_ && store_->isScanningProjects(); }
    bool isScanningInstalledApps() const override { return store_ && store_->isScanningInstalledApps(); }
    ScanQueueState scanQueue() const override { return store_ ? store_->scanQueue() : ScanQueueState{}; }
    std::optional<Date> lastScanCompletedAt() const override {
        return store_ ? store_->lastScanCompletedAt() : std::nullopt;
    }
    bool hasSessionResults(ScanStep step) const override { return store_ && store_->hasSessionResults(step); }
    // A result of 0 can mean nothing to recover or no store.
    int64_t safeRecoverableBytes() override { return store_ ? store_->safeCleanupSummary().totalBytes() : 0; }
    void requestScanIfNeeded(std::vector<ScanStep> steps) override {
        if (store_) store_->requestScanIfNeeded(steps);
    }
    void requestScan(std::vector<ScanStep> steps) override {
        if (store_) store_->requestScan(steps);
    }
    void scanEverything() override {
        if (store_) store_->scanEverything();
    }
    QCoro::Task<> scanThroughQueue(ScanStep step, bool forced) override {
        QPointer<KestroStore> store = store_;
        if (!store) co_return;
        co_await store->scanThroughQueue(step, forced);
    }
    QCoro::Task<> waitUntilSettled(ScanStep step) override {
        QPointer<KestroStore> store = store_;
        if (!store) co_return;
        co_await store->waitUntilSettled(step);
    }
    std::optional<QCoro::Task<ScheduledCleaningSummary>> cleanSafeItemsFromOverview(bool reduceMotion) override {
        // Without a store there is no cleaning to await, so the caller gets no task instead of an
        // empty summary.
        if (!store_) return std::nullopt;
        return store_->cleanSafeItemsFromOverview(reduceMotion);
    }

private:
    // Does not own the store; test it before each use.
    QPointer<KestroStore> store_;
};

}  // namespace

std::shared_ptr<IntentStore> intentStoreOver(KestroStore& store) {
    // The caller shares ownership of the adapter only; keeping it does not keep the store alive.
    return std::make_shared<StoreForIntents>(store);
}

}  // namespace vantorel
