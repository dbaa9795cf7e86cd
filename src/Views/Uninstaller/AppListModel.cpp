#include "AppListModel.h"

#include <set>

namespace vantorel::Uninstaller {

namespace {

bool appListSameIDs(const std::vector<AppListModel::Row>& first, const std::vector<AppListModel::Row>& second) {
    if (first.size() != second.size()) return false;
    for (std::size_t k = 0; k < first.size(); ++k)
        if (first[k].id != second[k].id) return false;
    return true;
}

// `part` is `whole` with some rows left out, in the same order.
bool appListIsSubsequence(const std::vector<AppListModel::Row>& part, const std::vector<AppListModel::Row>& whole) {
    std::size_t k = 0;
    for (const auto& row : whole)
        if (k < part.size() && part[k].id == row.id) ++k;
    return k == part.size();
}

}  // namespace

AppListModel::AppListModel(QObject* parent) : QAbstractListModel(parent) {}

int AppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case RowIDRole:
        return QString::fromStdString(row.id);
    case KindRole:
        return row.kind;
    case BundlePathRole:
        return row.bundlePath;
    case SizeTextRole:
        return row.sizeText;
    case IsSizePendingRole:
        return row.isSizePending;
    case IsFromLastScanRole:
        return row.isFromLastScan;
    case IsSelectedRole:
        return row.isSelected;
    case GroupStateRole:
        return row.groupState;
    case DetailRole:
        return row.detail;
    case ActivityRole:
        return row.activity;
    case IsExpandedRole:
        return row.isExpanded;
    case IsSelectableRole:
        return row.isSelectable;
    case AccessibleValueRole:
        return row.accessibleValue;
    case CountLineRole:
        return row.countLine;
    }
    return {};
}

QHash<int, QByteArray> AppListModel::roleNames() const {
    return {
        {RowIDRole, "rowID"},
        {KindRole, "kind"},
        {NameRole, "name"},
        {BundlePathRole, "bundlePath"},
        {SizeTextRole, "sizeText"},
        {IsSizePendingRole, "isSizePending"},
        {IsFromLastScanRole, "isFromLastScan"},
        {IsSelectedRole, "isSelected"},
        {GroupStateRole, "groupState"},
        {DetailRole, "detail"},
        {ActivityRole, "activity"},
        {IsExpandedRole, "isExpanded"},
        {IsSelectableRole, "isSelectable"},
        {AccessibleValueRole, "accessibleValue"},
        {CountLineRole, "countLine"},
    };
}

int AppListModel::rowOf(const std::string& id) const {
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k].id == id) return static_cast<int>(k);
    return -1;
}

void AppListModel::apply(std::vector<Row> rows) {
    if (applyInPlace(rows)) return;
    if (rows.size() < rows_.size() && appListIsSubsequence(rows, rows_) && applyAsRemovals(rows)) return;
    if (rows.size() > rows_.size() && appListIsSubsequence(rows_, rows) && applyAsInsertions(rows)) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void AppListModel::replaceRow(int row, Row changed) {
    auto& kept = rows_[static_cast<std::size_t>(row)];
    if (kept == changed) return;
    kept = std::move(changed);
    emit dataChanged(index(row), index(row));
}

bool AppListModel::applyInPlace(const std::vector<Row>& rows) {
    if (!appListSameIDs(rows, rows_)) return false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows_[k] == rows[k]) continue;
        rows_[k] = rows[k];
        const auto changed = index(static_cast<int>(k));
        emit dataChanged(changed, changed);
    }
    return true;
}

bool AppListModel::applyAsRemovals(const std::vector<Row>& rows) {
    std::set<std::string> kept;
    for (const auto& row : rows) kept.insert(row.id);
    // From the end, so the indices still ahead stay right.
    for (int k = static_cast<int>(rows_.size()) - 1; k >= 0; --k) {
        if (kept.contains(rows_[static_cast<std::size_t>(k)].id)) continue;
        int first = k;
        while (first > 0 && !kept.contains(rows_[static_cast<std::size_t>(first - 1)].id)) --first;
        beginRemoveRows({}, first, k);
        rows_.erase(rows_.begin() + first, rows_.begin() + k + 1);
        endRemoveRows();
        k = first;
    }
    return applyInPlace(rows);
}

bool AppListModel::applyAsInsertions(const std::vector<Row>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k < rows_.size() && rows_[k].id == rows[k].id) continue;
        std::size_t last = k;
        // Runs of new rows go in together.
        while (last + 1 < rows.size() && (k >= rows_.size() || rows[last + 1].id != rows_[k].id)) ++last;
        if (k < rows_.size()) {
            // Stop the run where the old row turns up again.
            last = k;
            while (last + 1 < rows.size() && rows[last + 1].id != rows_[k].id) ++last;
        }
        beginInsertRows({}, static_cast<int>(k), static_cast<int>(last));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(k), rows.begin() + static_cast<std::ptrdiff_t>(k),
                     rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        endInsertRows();
        k = last;
    }
    return applyInPlace(rows);
}

}  // namespace vantorel::Uninstaller
