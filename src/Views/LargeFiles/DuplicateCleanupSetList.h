#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "LargeFileSheetsPlan.h"

namespace vantorel::LargeFiles {

// The delete-extra-copies sheet's cards, one row per set with its copies.
// It shows the sheet model's request and keepers, which outlive it: a new
// request resets it, a tap changes the one row of the tapped set.
class DuplicateCleanupSetList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the delete-extra-copies sheet")

public:
    enum Role { SetIDRole = Qt::UserRole + 1, TitleRole, EachSizeRole, CopiesRole };

    explicit DuplicateCleanupSetList(QObject* parent = nullptr);

    // Null for no request.
    void present(const DuplicateCleanupRequest* request, const KeeperMap* keepers);
    void keeperMoved(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const DuplicateCleanupRequest* request_ = nullptr;
    const KeeperMap* keepers_ = nullptr;
};

}  // namespace vantorel::LargeFiles
