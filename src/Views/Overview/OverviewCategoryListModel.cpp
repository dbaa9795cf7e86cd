/*
 * Serves one row per overview category to QML, with a role for each piece of the row's content.
 * The constructor builds the rows once from the fixed category list, and apply later swaps in new
 * contents without adding, removing or moving any. Row numbers and positions in
 * allOverviewCategories therefore always correspond, which data relies on.
 */
#include "Views/Overview/OverviewCategoryListModel.h"

namespace vantorel::overview {

OverviewCategoryListModel::OverviewCategoryListModel(QObject* parent) : QAbstractListModel(parent) {
    // Names, symbols and colours are there from the start, so the card has its rows before the
    // first apply; the remaining fields keep their defaults until then.
    for (const auto category : allOverviewCategories) {
        CategoryRowContent row;
        row.name = CategoryStyle::name(category);
        row.symbol = CategoryStyle::symbol(category);
        row.tileColor = CategoryStyle::tileColor(category);
        rows_.push_back(row);
    }
}

int OverviewCategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString OverviewCategoryListModel::trailingName(RowTrailing trailing) {
    switch (trailing) {
    case RowTrailing::nothing:
        return QStringLiteral("nothing");
    case RowTrailing::lock:
        return QStringLiteral("lock");
    case RowTrailing::scan:
        return QStringLiteral("scan");
    case RowTrailing::changeFilter:
        return QStringLiteral("changeFilter");
    case RowTrailing::figure:
        return QStringLiteral("figure");
    }
    // Reached only by a value outside the listed enumerators; with no default case above, the
    // compiler can warn when a new one is left out.
    return {};
}

QVariant OverviewCategoryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[size_t(index.row())];
    switch (role) {
    case CategoryRole:
        // The content carries no category of its own here; it is looked up by row number, so rows
        // given to apply must keep the category order.
        return QString::fromLatin1(rawValue(allOverviewCategories[size_t(index.row())]));
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case SymbolRole:
        return row.symbol;
    case TileColorRole:
        return row.tileColor;
    case StatusRole:
        return row.status;
    case IsShimmeringRole:
        return row.isShimmering;
    case ShowsReviewBadgeRole:
        return row.showsReviewBadge;
    case TrailingRole:
        return trailingName(row.trailing);
    case ShareTextRole:
        return row.shareText;
    case SizeTextRole:
        return row.sizeText;
    case IsSizeSecondaryRole:
        return row.isSizeSecondary;
    case HelpRole:
        return row.help;
    case AccessibleNameRole: {
        // Joins what the row shows into one spoken text: name and status, then share and size only
        // when the row displays figures, then a note if there is one. A figure row without a note
        // reads "name, status, share, size".
        QStringList parts{row.name, row.status};
        if (row.trailing == RowTrailing::figure) parts << row.shareText << row.sizeText;
        if (!row.note.isEmpty()) parts << row.note;
        return parts.join(QStringLiteral(", "));
    }
    case NoteRole:
        return row.note;
    default:
        return {};
    }
}

QHash<int, QByteArray> OverviewCategoryListModel::roleNames() const {
    return {
        {CategoryRole, "category"},
        {NameRole, "name"},
        {SymbolRole, "symbol"},
        {TileColorRole, "tileColor"},
        {StatusRole, "status"},
        {IsShimmeringRole, "isShimmering"},
        {ShowsReviewBadgeRole, "showsReviewBadge"},
        {TrailingRole, "trailing"},
        {ShareTextRole, "shareText"},
        {SizeTextRole, "sizeText"},
        {IsSizeSecondaryRole, "isSizeSecondary"},
        {HelpRole, "help"},
        {AccessibleNameRole, "accessibleName"},
        {NoteRole, "note"},
    };
}

void OverviewCategoryListModel::apply(std::vector<CategoryRowContent> rows) {
    // A set of another size is dropped whole and the present rows stay, since writing it would
    // break the match between rows and categories.
    if (rows.size() != rows_.size()) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Equal rows are skipped, so views update only the delegates whose content changed.
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        const auto at = index(int(i));
        emit dataChanged(at, at);
    }
}

}  // namespace vantorel::overview
