/*
 * Serves the uninstaller's rows to QML as a flat list. New sets of rows come in through apply,
 * which diffs them against the held ones and raises the row signals of the base class, while
 * replaceRow changes one row in place. Reads through data and through cellData both end in value,
 * so a delegate and a caller holding a bare row see the same values under the same names.
 */
#include "AppListModel.h"

#include <QVariantList>

#include "AppListDiff.h"

namespace vantorel::Uninstaller {

namespace {

QHash<int, QByteArray> appListRoleNames() {
    return {
        {AppListModel::RowIDRole, "rowID"},
        {AppListModel::KindRole, "kind"},
        {AppListModel::NameRole, "name"},
        {AppListModel::BundlePathRole, "bundlePath"},
        {AppListModel::SizeTextRole, "sizeText"},
        {AppListModel::IsSizePendingRole, "isSizePending"},
        {AppListModel::IsFromLastScanRole, "isFromLastScan"},
        {AppListModel::IsSelectedRole, "isSelected"},
        {AppListModel::GroupStateRole, "groupState"},
        {AppListModel::DetailRole, "detail"},
        {AppListModel::ActivityRole, "activity"},
        {AppListModel::IsExpandedRole, "isExpanded"},
        {AppListModel::IsSelectableRole, "isSelectable"},
        {AppListModel::AccessibleValueRole, "accessibleValue"},
        {AppListModel::CountLineRole, "countLine"},
        {AppListModel::FanRole, "fan"},
        {AppListModel::DriveLabelRole, "driveLabel"},
        {AppListModel::IsFromHomebrewRole, "isFromHomebrew"},
        {AppListModel::GroupSpokenNameRole, "groupSpokenName"},
    };
}

}  // namespace

AppListModel::AppListModel(QObject* parent) : AppListDiffModel(parent) {}

int AppListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children. The size leaves out the diff's gap,
    // which keeps the count right when a view asks between two row signals.
    return parent.isValid() ? 0 : static_cast<int>(rows_.rows.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    // Goes through the buffer's own indexing, not its items, so that a read in the middle of a
    // diff skips the gap.
    return value(rows_.rows[static_cast<std::size_t>(index.row())], role);
}

QVariantMap AppListModel::cellData(const Row& row) {
    // Built once and shared by every call. Its keys decide what a cell holds, so a role added to
    // the table reaches cells too, but it also needs a case in value or it comes out as an invalid
    // QVariant.
    static const auto names = appListRoleNames();
    QVariantMap cell;
    for (auto name = names.begin(); name != names.end(); ++name)
        cell.insert(QString::fromLatin1(name.value()), value(row, name.key()));
    return cell;
}

QVariant AppListModel::value(const Row& row, int role) {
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
    case DriveLabelRole:
        return row.driveLabel;
    case IsFromHomebrewRole:
        return row.isFromHomebrew;
    case GroupSpokenNameRole:
        return row.groupSpokenName;
    case FanRole: {
        QVariantList icons;
        // Each icon carries both its resting and its spread pose, so QML can animate between them
        // without asking the model again.
        for (const auto& slot : row.fan)
            icons.push_back(QVariantMap{{QStringLiteral("bundlePath"), slot.bundlePath},
                                        {QStringLiteral("restAngle"), slot.restAngle},
                                        {QStringLiteral("restOffset"), slot.restOffset},
                                        {QStringLiteral("spreadAngle"), slot.spreadAngle},
                                        {QStringLiteral("spreadOffset"), slot.spreadOffset},
                                        {QStringLiteral("isOnTop"), slot.isOnTop}});
        return icons;
    }
    }
    return {};
}

QHash<int, QByteArray> AppListModel::roleNames() const {
    return appListRoleNames();
}

int AppListModel::rowOf(const std::string& id) const {
    // Reads the items directly, which is right only outside a diff, when there is no gap. The
    // search is linear and gives -1 for an id that isn't listed.
    for (std::size_t k = 0; k < rows_.rows.items.size(); ++k)
        if (rows_.rows.items[k].id == id) return static_cast<int>(k);
    return -1;
}

void AppListModel::apply(std::vector<Row> rows) {
    // Rows are matched by id, so selections and scroll position survive as long as the kept rows
    // stay in the same order; otherwise the model resets.
    rows_.apply(std::move(rows), diffSignals());
}

void AppListModel::replaceRow(int row, Row changed) {
    // The row must be a current index: it isn't checked here, so a -1 from rowOf has to be caught
    // by the caller.
    auto& kept = rows_.rows.items[static_cast<std::size_t>(row)];
    // An equal row raises no signal, which spares the view a needless update.
    if (kept == changed) return;
    kept = std::move(changed);
    emit dataChanged(index(row), index(row));
}

}  // namespace vantorel::Uninstaller
