#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DuplicateCleanupSetList.h"
#include "LargeFileSheetsPlan.h"
#include "Models/LargeFileDuplicates.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::LargeFiles {

// The delete-extra-copies sheet: the store's pending request, set by set,
// with the copy each set keeps. The chosen keepers live as long as the
// request; a new request starts again from its suggestions. Confirming
// hands every set's keeper to the store, which reads the files again
// before any copy moves. A tap changes only its own card and the totals,
// so a sheet of thousands of sets answers at once.
class DuplicateCleanupSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the window presenter")
    Q_PROPERTY(vantorel::LargeFiles::DuplicateCleanupSetList* sets READ setList CONSTANT)
    Q_PROPERTY(QString iCloudWarning READ iCloudWarning NOTIFY changed)
    Q_PROPERTY(QString footerLine READ footerLine NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)

public:
    explicit DuplicateCleanupSheetModel(QObject* parent = nullptr);

    void setStore(KestroStore* store);
    // Without a store: shows this request (tests, screenshots).
    void show(std::optional<DuplicateCleanupRequest> request);

    const KeeperMap& keepers() const { return keepers_; }
    DuplicateCleanupSetList* setList() { return &setList_; }
    QString iCloudWarning() const;
    QString footerLine() const;
    QString confirmTitle() const;

    Q_INVOKABLE void chooseKeeper(const QString& setID, const QString& copyID);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void follow();

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<DuplicateCleanupRequest> request_;
    KeeperMap keepers_;
    ExtraCopyTotals totals_;
    std::unordered_map<std::string, int> rowBySetID_;
    DuplicateCleanupSetList setList_;
};

}  // namespace vantorel::LargeFiles
