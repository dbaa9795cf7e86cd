/*
 * Decides when the disk is read again by comparing what the stores report now with what was
 * remembered earlier. The setters for the main store and the Trash drop the old connections, take
 * a snapshot of the new store and then connect, so later signals are measured against that
 * snapshot. Scan ends, changed report ids and changed Trash sizes lead to refreshDisk, while the
 * application's state has its own pair of methods. A missing store just skips its part.
 */
#include "Views/Window/DiskSummaryRefresh.h"

#include "Services/Store/ScanFlows.h"

namespace vantorel::window {

DiskSummaryRefresh::DiskSummaryRefresh(QObject* parent) : QObject(parent) {}

void DiskSummaryRefresh::setStore(KestroStore* store) {
    if (store_ == store) return;
    // A signal from the old store would otherwise still run the handlers, which read whatever
    // store_ points to now.
    for (const auto& connection : storeConnections_) disconnect(connection);
    storeConnections_.clear();
    store_ = store;
    if (store_) {
        // If a scan is already running at this point, its flag starts as true, so its end is still
        // noticed. A report that already exists is remembered by id and does not count as new.
        wasScanningGeneral_ = store_->isScanningGeneral();
        wasScanningDeveloper_ = store_->isScanningDeveloper();
        wasScanningLargeFiles_ = store_->isScanningLargeFiles();
        wasCleaningBrowsers_ = store_->browserCacheCleanup().isCleaning;
        const auto& report = store_->lastDeletionReport();
        reportID_ = report ? std::optional(report->id) : std::nullopt;
        const auto flags = &DiskSummaryRefresh::workFlagsChanged;
        storeConnections_ << connect(store_, &KestroStore::isScanningGeneralChanged, this, flags);
        storeConnections_ << connect(store_, &KestroStore::isScanningDeveloperChanged, this, flags);
        storeConnections_ << connect(store_, &KestroStore::isScanningLargeFilesChanged, this, flags);
        storeConnections_ << connect(store_, &KestroStore::browserCacheCleanupChanged, this, flags);
        storeConnections_ << connect(store_, &KestroStore::lastDeletionReportChanged, this,
                                     &DiskSummaryRefresh::deletionReportChanged);
    }
    emit storesChanged();
}

void DiskSummaryRefresh::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    emit storesChanged();
}

void DiskSummaryRefresh::setTrashStore(TrashStore* store) {
    if (trashStore_ == store) return;
    disconnect(trashConnection_);
    trashStore_ = store;
    // Emptying the Trash elsewhere frees disk space too. The store announces
    // every pass; only a new size counts.
    if (trashStore_) {
        trashBytes_ = trashStore_->trashBytes();
        trashConnection_ = connect(trashStore_, &TrashStore::trashBytesChanged, this, [this] {
            // With 500 bytes remembered, an announcement of 500 is dropped, while 200 is stored
            // and starts one read.
            if (!trashStore_ || trashStore_->trashBytes() == trashBytes_) return;
            trashBytes_ = trashStore_->trashBytes();
            refreshDisk();
        });
    }
    emit storesChanged();
}

void DiskSummaryRefresh::refreshDisk() {
    if (diskStore_) diskStore_->refresh(false);
}

void DiskSummaryRefresh::contentAppeared() {
    refreshDisk();
    if (trashStore_) trashStore_->requestRefresh(QStringLiteral("window content appeared"));
}

void DiskSummaryRefresh::applicationWillResignActive() {
    if (diskStore_) diskStore_->markBackgrounded();
}

void DiskSummaryRefresh::applicationDidBecomeActive() {
    QPointer<TrashStore> trash(trashStore_);
    // The flow holds guarded pointers instead of this, so it does not need this object while
    // suspended. The disk pointer is tested only after the Trash pass, since that store may be
    // destroyed during the wait.
    QPointer<DiskSummaryStore> disk(diskStore_);
    // The Trash first, then the read that waits for the one taken on leaving.
    startFlow([trash, disk](RunningFlow&) -> QCoro::Task<> {
        if (trash) co_await trash->refresh(QStringLiteral("application became active"));
        if (disk) co_await disk->refreshAfterForegroundReturn();
    });
}

void DiskSummaryRefresh::applicationStateChanged(int state) {
    const bool active = state == Qt::ApplicationActive;
    // Inactive, hidden and suspended all count as not active, so moves between them do nothing
    // more. As isActive_ starts true, a first report of the active state does nothing either.
    if (active == isActive_) return;
    isActive_ = active;
    if (active)
        applicationDidBecomeActive();
    else
        applicationWillResignActive();
}

void DiskSummaryRefresh::workFlagsChanged() {
    if (!store_) return;
    // Only the end of a scan, or of the browser page's cleanup (which keeps
    // no deletion report), reads the disk again.
    const bool ended = (wasScanningGeneral_ && !store_->isScanningGeneral()) ||
                       (wasScanningDeveloper_ && !store_->isScanningDeveloper()) ||
                       (wasScanningLargeFiles_ && !store_->isScanningLargeFiles()) ||
                       (wasCleaningBrowsers_ && !store_->browserCacheCleanup().isCleaning);
    // One handler serves four signals, so all flags are updated each time. An ended scan is then
    // stored as false and the next signal does not count it again.
    wasScanningGeneral_ = store_->isScanningGeneral();
    wasScanningDeveloper_ = store_->isScanningDeveloper();
    wasScanningLargeFiles_ = store_->isScanningLargeFiles();
    wasCleaningBrowsers_ = store_->browserCacheCleanup().isCleaning;
    if (ended) refreshDisk();
}

void DiskSummaryRefresh::deletionReportChanged() {
    if (!store_) return;
    const auto& report = store_->lastDeletionReport();
    auto id = report ? std::optional(report->id) : std::nullopt;
    // Comparing optionals also catches a report that was cleared.
    if (id == reportID_) return;
    reportID_ = std::move(id);
    refreshDisk();
}

}  // namespace vantorel::window
