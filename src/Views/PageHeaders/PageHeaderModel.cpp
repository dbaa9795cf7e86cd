/*
 * Keeps the page header's subtitle and timing inputs in step with the store, the list settings and
 * the clock. Every setter, store publication and timer tick ends in refresh(), which computes both
 * values anew and signals only when one of them differs.
 */
#include "PageHeaderModel.h"

#include "PageSubtitles.h"

namespace vantorel::PageHeaders {

PageHeaderModel::PageHeaderModel(QObject* parent)
    : QObject(parent), clock_(Clock::shared()), changes_([this] { refresh(); }) {
    redraw_.setInterval(redrawIntervalMs);
    connect(&redraw_, &QTimer::timeout, this, &PageHeaderModel::refresh);
    redraw_.start();
}

void PageHeaderModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    // The duplicates object is followed beside the store, so its publications refresh the header
    // too.
    if (store)
        changes_.follow({store, &store->largeFileDuplicates()});
    else
        changes_.follow({});
    // Refreshing before storeChanged() lets its handlers read the header of the new store.
    refresh();
    emit storeChanged();
}

void PageHeaderModel::setLargeFilesSearchQuery(const QString& query) {
    if (largeFilesSearchQuery() == query) return;
    largeFilesList_.searchQuery = query.toStdString();
    emit largeFilesListChanged();
    refresh();
}

void PageHeaderModel::setDuplicatesOnly(bool only) {
    if (largeFilesList_.duplicatesOnly == only) return;
    largeFilesList_.duplicatesOnly = only;
    emit largeFilesListChanged();
    refresh();
}

void PageHeaderModel::setClock(std::shared_ptr<const Clock> clock) {
    clock_ = std::move(clock);
    refresh();
}

QString PageHeaderModel::timingIdentity() const {
    return timing_ ? QString::fromStdString(timing_->identity) : QString();
}

void PageHeaderModel::refresh() {
    QString subtitle;
    std::optional<ScanTimingInputs> timing;
    if (store_) {
        if (auto text = selectedPageSubtitle(*store_, clock_->now(), largeFilesList_))
            subtitle = QString::fromStdString(*text);
        timing = scanTimingInputs(*store_);
    }
    // Most ticks leave the text as it was, and stopping here spares QML needless updates. Without
    // a store both values are empty, which clears the old header.
    if (subtitle == subtitle_ && timing == timing_) return;
    subtitle_ = std::move(subtitle);
    timing_ = std::move(timing);
    emit headerChanged();
}

}  // namespace vantorel::PageHeaders
