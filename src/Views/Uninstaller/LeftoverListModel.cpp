#include "LeftoverListModel.h"

namespace vantorel::Uninstaller {

LeftoverListModel::LeftoverListModel(QObject* parent) : QAbstractListModel(parent) {}

int LeftoverListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LeftoverListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case RowIDRole:
        return QString::fromStdString(row.id);
    case KindRole:
        return row.kind;
    case LocationRole:
        return row.location;
    case HelpRole:
        return row.help;
    case SymbolRole:
        return row.symbol;
    case SizeTextRole:
        return row.sizeText;
    case IsSelectedRole:
        return row.isSelected;
    case IsFromLastScanRole:
        return row.isFromLastScan;
    case IsFirstSectionRole:
        return row.isFirstSection;
    case PathRole:
        return row.path;
    }
    return {};
}

QHash<int, QByteArray> LeftoverListModel::roleNames() const {
    return {
        {RowIDRole, "rowID"},
        {KindRole, "kind"},
        {TitleRole, "title"},
        {LocationRole, "location"},
        {HelpRole, "help"},
        {SymbolRole, "symbol"},
        {SizeTextRole, "sizeText"},
        {IsSelectedRole, "isSelected"},
        {IsFromLastScanRole, "isFromLastScan"},
        {IsFirstSectionRole, "isFirstSection"},
        {PathRole, "path"},
    };
}

int LeftoverListModel::rowOf(const std::string& id) const {
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k].id == id) return static_cast<int>(k);
    return -1;
}

void LeftoverListModel::apply(std::vector<Row> rows) {
    bool sameIDs = rows.size() == rows_.size();
    for (std::size_t k = 0; sameIDs && k < rows.size(); ++k) sameIDs = rows[k].id == rows_[k].id;
    if (!sameIDs) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == rows_[k]) continue;
        rows_[k] = std::move(rows[k]);
        const auto at = index(static_cast<int>(k));
        emit dataChanged(at, at);
    }
}

void LeftoverListModel::setSelected(int row, bool isSelected) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    auto& shown = rows_[static_cast<std::size_t>(row)];
    if (shown.isSelected == isSelected) return;
    shown.isSelected = isSelected;
    const auto at = index(row);
    emit dataChanged(at, at, {IsSelectedRole});
}

}  // namespace vantorel::Uninstaller
