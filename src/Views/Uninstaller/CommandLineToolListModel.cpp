/*
 * Hands the fields of one row to QML by role: roleNames gives each role number the name a delegate
 * binds to, and data answers for that number from the row held in the inherited rows_.
 */
#include "CommandLineToolListModel.h"

namespace vantorel::Uninstaller {

QVariant CommandLineToolListModel::data(const QModelIndex& index, int role) const {
    // Checked before the cast below, where a row of -1 would turn into a huge unsigned index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case RowIDRole:
        return QString::fromStdString(row.key);
    case KindRole:
        return row.kind;
    case DetailRole:
        return row.detail;
    case SymbolRole:
        return row.symbol;
    case SizeTextRole:
        return row.sizeText;
    case TopMarginRole:
        return row.topMargin;
    case RunsInBackgroundRole:
        return row.runsInBackground;
    case IsSelectedRole:
        return row.isSelected;
    }
    return {};
}

// These names replace Qt's default ones, so a delegate reads the title as "title" and has no
// "display" role.
QHash<int, QByteArray> CommandLineToolListModel::roleNames() const {
    return {
        {RowIDRole, "rowID"},           {KindRole, "kind"},
        {TitleRole, "title"},           {DetailRole, "detail"},
        {SymbolRole, "symbol"},         {SizeTextRole, "sizeText"},
        {TopMarginRole, "topMargin"},   {RunsInBackgroundRole, "runsInBackground"},
        {IsSelectedRole, "isSelected"},
    };
}

}  // namespace vantorel::Uninstaller
