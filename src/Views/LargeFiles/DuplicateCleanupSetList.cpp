/*
 * Serves a cleanup request to QML as a flat list, reading it through pointers and keeping no copy.
 * `present` swaps both pointers within a model reset, and `data` builds each value when a view
 * asks for it. The keepers can change behind their pointer, so whoever changes one must call
 * `keeperMoved` for views to notice.
 */
#include "DuplicateCleanupSetList.h"

#include <QVariantList>
#include <QVariantMap>

#include "Utilities/State/QtText.h"

namespace vantorel::LargeFiles {

DuplicateCleanupSetList::DuplicateCleanupSetList(QObject* parent) : QAbstractListModel(parent) {}

void DuplicateCleanupSetList::present(const DuplicateCleanupRequest* request, const KeeperMap* keepers) {
    beginResetModel();
    request_ = request;
    keepers_ = keepers;
    endResetModel();
}

void DuplicateCleanupSetList::keeperMoved(int row) {
    // While no request is shown the count is 0, so each row is turned away here.
    if (row < 0 || row >= rowCount()) return;
    // Only the copies depend on the keeper; the set's id, title and size stay as they are.
    emit dataChanged(index(row), index(row), {CopiesRole});
}

int DuplicateCleanupSetList::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for a row's children, and a flat list has none.
    return parent.isValid() || !request_ ? 0 : static_cast<int>(request_->sets.size());
}

QVariant DuplicateCleanupSetList::data(const QModelIndex& index, int role) const {
    // `checkIndex` also holds the row against `rowCount`, which keeps the subscript below within
    // the sets.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !request_) return {};
    const auto& set = request_->sets[static_cast<std::size_t>(index.row())];
    switch (role) {
    case SetIDRole:
        return qtText(set.id);
    case TitleRole:
        return qtText(extraCopySetTitle(set));
    case EachSizeRole:
        return qtText(extraCopySetEachSize(set));
    case CopiesRole: {
        // Without a keeper map, the set's own suggestion is marked.
        const auto keeper = keepers_ ? keeperID(set, *keepers_) : set.suggestedKeeperID;
        QVariantList copies;
        for (const auto& copy : set.copies) {
            const bool isKeeper = copy.id == keeper;
            copies.push_back(QVariantMap{
                {QStringLiteral("id"), qtText(copy.id)},
                {QStringLiteral("folderPath"), qtText(copy.path.parent_path().string())},
                // Named as Large Files names it: the home as "~".
                {QStringLiteral("location"), qtText(copy.locationLabel)},
                {QStringLiteral("isKeeper"), isKeeper},
                {QStringLiteral("syncsWithICloud"), copy.syncsWithICloud},
                {QStringLiteral("accessibleName"), qtText(extraCopyAccessibilityLabel(copy))},
                {QStringLiteral("accessibleValue"), qtText(extraCopyAccessibilityValue(isKeeper))},
            });
        }
        return copies;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> DuplicateCleanupSetList::roleNames() const {
    return {{SetIDRole, "setID"}, {TitleRole, "title"}, {EachSizeRole, "eachSize"}, {CopiesRole, "copies"}};
}

}  // namespace vantorel::LargeFiles
