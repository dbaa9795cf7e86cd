/*
 * Keeps the texts and figures of one overview row in step with two stores. Setting a store, or a
 * call from the follower, leads to `rebuild`, which reads the stores afresh, caches the results
 * and emits `changed`; the getters then serve the cached values.
 */
#include "Views/EverythingElse/EverythingElseRowModel.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Overview/OverviewRules.h"

namespace vantorel::everythingElse {

// Waiting shares the measuring text, though `rowShimmers` leaves it still.
QString rowDetail(EverythingElsePhase phase) {
    const bool busy = phase == EverythingElsePhase::waiting || phase == EverythingElsePhase::measuring;
    return QString::fromStdString(localized(
        busy ? "Measuring what it holds…" : "macOS, your documents and photos, and files Brisklet doesn't sort"));
}

bool rowShimmers(EverythingElsePhase phase) {
    return phase == EverythingElsePhase::measuring;
}

EverythingElseRowModel::EverythingElseRowModel(QObject* parent) : QObject(parent), follower_([this] { rebuild(); }) {}

void EverythingElseRowModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    // The follower is handed both stores whichever one changed, so the other stays followed.
    follower_.follow({store_.data(), diskStore_.data()});
    emit storeChanged();
    rebuild();
}

void EverythingElseRowModel::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    follower_.follow({store_.data(), diskStore_.data()});
    emit storeChanged();
    rebuild();
}

QString EverythingElseRowModel::title() const {
    return QString::fromStdString(localized("Everything else"));
}

void EverythingElseRowModel::rebuild() {
    // This run reads the present figures, so a rebuild still pending would only repeat it.
    follower_.cancelPending();
    if (store_) {
        // With no disk store yet, the breakdown is made from zero totals.
        const int64_t total = diskStore_ ? diskStore_->totalDiskBytes() : 0;
        const int64_t free = diskStore_ ? diskStore_->freeDiskBytes() : 0;
        const auto breakdown = store_->overviewBreakdown(total, free);
        phase_ = store_->everythingElsePhase();
        bytes_ = breakdown.everythingElseBytes();
        shareText_ = overview::CategoryStyle::shareText(breakdown.share(bytes_));
    } else {
        phase_ = EverythingElsePhase::notMeasured;
        bytes_ = 0;
        shareText_ = overview::CategoryStyle::shareText(0);
    }
    sizeText_ = QString::fromStdString(formatStorageBytes(bytes_));
    emit changed();
}

// Does nothing without a store. Otherwise it selects the page and its tab before asking for the
// scan step.
void EverythingElseRowModel::open() {
    if (!store_) return;
    store_->setOverviewPage(OverviewPage::everythingElse);
    store_->setSelectedTab(KestroStore::Tab::overview);
    store_->requestScanIfNeeded({ScanStep::everythingElse});
}

}  // namespace vantorel::everythingElse
