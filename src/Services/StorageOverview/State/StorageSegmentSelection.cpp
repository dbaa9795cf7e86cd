/*
 * Keeps the highlighted and the chosen storage segment and derives from them which card rows stand
 * out. Both setters announce through changed(), and the row state is worked out afresh at each
 * call.
 */
#include "Services/StorageOverview/State/StorageSegmentSelection.h"

#include "Models/ScanQueue.h"

namespace vantorel {

QStringList StorageSegmentSelection::segmentIDs() {
    QStringList ids;
    for (const auto category : allOverviewCategories) {
        const auto raw = rawValue(category);
        ids << QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    ids << QStringLiteral("everythingElse") << QStringLiteral("free");
    return ids;
}

void StorageSegmentSelection::setHighlightedID(const QString& id) {
    highlightedID_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    emit changed();
}

void StorageSegmentSelection::selectStorageSegment(const QString& id) {
    selectedStorageID_ = selectedStorageID_ == id ? std::nullopt : std::optional<QString>(id);
    emit changed();
}

OverviewLinkedRowState StorageSegmentSelection::linkedRowState(const QString& rowID) const {
    // A row no segment stands for (the snapshots) never lights up, whatever
    // was reported.
    if (!segmentIDs().contains(rowID)) return OverviewLinkedRowState::normal;
    // With "free" highlighted and "everythingElse" chosen, only the "free" row is emphasized; once
    // the highlight is cleared, "everythingElse" is again. With neither set, every row is normal.
    const auto active = highlightedID_ ? highlightedID_ : selectedStorageID_;
    return active && *active == rowID ? OverviewLinkedRowState::emphasized : OverviewLinkedRowState::normal;
}

}  // namespace vantorel
