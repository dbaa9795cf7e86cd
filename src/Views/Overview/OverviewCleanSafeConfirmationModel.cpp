/*
 * Keeps the confirmation's content in step with two stores. Setting either store, a call from the
 * follower or a call from QML all end in refresh, which computes the content afresh and signals
 * only a real difference. The title, explanation and rows are all read from that one stored
 * content, so they always belong together.
 */
#include "Views/Overview/OverviewCleanSafeConfirmationModel.h"

namespace vantorel::overview {

OverviewCleanSafeConfirmationModel::OverviewCleanSafeConfirmationModel(QObject* parent)
    : QObject(parent), follower_([this] { refresh(); }) {
    // Gives the getters valid content before a store is set.
    content_ = confirmation(std::nullopt, std::nullopt, {});
}

void OverviewCleanSafeConfirmationModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    // The follower is handed both stores again, whichever one changed, so the other stays
    // followed.
    follower_.follow({store_.data(), diskStore_.data()});
    emit storeChanged();
    refresh();
}

void OverviewCleanSafeConfirmationModel::setDiskStore(DiskSummaryStore* store) {
    if (diskStore_ == store) return;
    diskStore_ = store;
    follower_.follow({store_.data(), diskStore_.data()});
    emit storeChanged();
    refresh();
}

void OverviewCleanSafeConfirmationModel::refresh() {
    // The figures are read right now, so a refresh still pending would only repeat the work.
    follower_.cancelPending();
    ConfirmationContent content;
    if (store_) {
        // Without a disk store both sizes are passed as 0; the Safe bytes are still shown.
        const int64_t total = diskStore_ ? diskStore_->totalDiskBytes() : 0;
        const int64_t free = diskStore_ ? diskStore_->freeDiskBytes() : 0;
        content =
            confirmation(store_->safeCleanupBytes(OverviewCategory::appCaches),
                         store_->safeCleanupBytes(OverviewCategory::devTools), store_->overviewBreakdown(total, free));
    } else {
        content = confirmation(std::nullopt, std::nullopt, {});
    }
    // Equal content ends here, so bindings are not evaluated again for nothing.
    if (content == content_) return;
    content_ = std::move(content);
    emit changed();
}

QVariantList OverviewCleanSafeConfirmationModel::rows() const {
    QVariantList list;
    for (const auto& row : content_.rows)
        list << QVariantMap{{QStringLiteral("category"), QString::fromLatin1(rawValue(row.category))},
                            {QStringLiteral("name"), row.name},
                            {QStringLiteral("symbol"), CategoryStyle::symbol(row.category)},
                            {QStringLiteral("tileColor"), CategoryStyle::tileColor(row.category)},
                            {QStringLiteral("safeText"), row.safeText},
                            {QStringLiteral("totalText"), row.totalText}};
    return list;
}

}  // namespace vantorel::overview
