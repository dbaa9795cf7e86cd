/*
 * Turns bar segments into list rows and brings attached views up to date with the smallest set of
 * row changes. The static `visibleRows` computes a fresh list without touching the model. Handing
 * that list to `apply` edits `rows_` in place, and views then read it back through `rowCount` and
 * `data`.
 */
#include "Views/Overview/OverviewSegmentListModel.h"

#include <algorithm>

#include "Utilities/Formatting.h"

namespace vantorel::overview {

OverviewSegmentListModel::OverviewSegmentListModel(QObject* parent) : QAbstractListModel(parent) {}

int OverviewSegmentListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which is one of its rows, has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant OverviewSegmentListModel::data(const QModelIndex& index, int role) const {
    // Also rejects a row past the end or an index of another model, so the access below stays in
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.segment.id;
    case Qt::DisplayRole:
    case LabelRole:
        return row.segment.label;
    case ColorRole:
        return row.segment.color;
    case SizeTextRole:
        return row.sizeText;
    case ShareTextRole:
        return row.shareText;
    case DiameterRole:
        return row.diameter;
    case SymbolRole:
        return row.segment.id == QLatin1String("free") ? QStringLiteral("internaldrive")
                                                       : QStringLiteral("folder.fill");
    case NoteRole:
        return row.note;
    default:
        return {};
    }
}

QHash<int, QByteArray> OverviewSegmentListModel::roleNames() const {
    return {
        {IdRole, "segmentID"},        {LabelRole, "label"},       {ColorRole, "color"},   {SizeTextRole, "sizeText"},
        {ShareTextRole, "shareText"}, {DiameterRole, "diameter"}, {SymbolRole, "symbol"}, {NoteRole, "note"}};
}

std::vector<OverviewSegmentListModel::Row> OverviewSegmentListModel::visibleRows(
    const std::vector<BarSegment>& segments, int64_t totalBytes) {
    // Taken over the whole list before any row is built, because each diameter is relative to it.
    int64_t largest = 0;
    for (const auto& segment : segments) largest = std::max(largest, segment.bytes);
    std::vector<Row> rows;
    rows.reserve(segments.size());
    for (const auto& segment : segments) {
        if (segment.bytes <= 0) continue;
        // A total of 0 gives a share of 0 instead of a division by zero, and a segment larger than
        // the total is held at 1. 250 bytes of 1000 give 0.25.
        const double share = totalBytes > 0 ? std::clamp(double(segment.bytes) / double(totalBytes), 0.0, 1.0) : 0;
        rows.push_back({segment,
                        QString::fromStdString(formatStorageBytes(segment.bytes)),
                        CategoryStyle::shareText(share),
                        bubbleDiameter(segment.bytes, largest),
                        {}});
    }
    return rows;
}

// Ids must be unique and shared ones in the same relative order. From a, b, d to a, c, d: b is
// removed, c is inserted at 1, and d then matches at 2. Swapped ids would leave surplus rows at
// the end.
void OverviewSegmentListModel::apply(std::vector<Row> rows) {
    const auto holds = [](const std::vector<Row>& list, const QString& id) {
        return std::any_of(list.begin(), list.end(), [&](const Row& row) { return row.segment.id == id; });
    };
    // Both lists follow the bar's fixed order, so removals and insertions
    // at their places turn the old list into the new one.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        // Walking from the back keeps the lower indexes valid after an erase.
        if (holds(rows, rows_[size_t(i)].segment.id)) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i < rows_.size() && rows_[i].segment.id == rows[i].segment.id) {
            // An unchanged row emits nothing, so its delegate isn't refreshed.
            if (!(rows_[i] == rows[i])) {
                rows_[i] = rows[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        // Rows before `i` already match the new list, so `i` is at most the current size and a
        // valid place to insert.
        beginInsertRows({}, int(i), int(i));
        rows_.insert(rows_.begin() + long(i), rows[i]);
        endInsertRows();
    }
}

}  // namespace vantorel::overview
