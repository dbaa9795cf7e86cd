#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::LargeFiles {

// What the Trash confirmation sheet of large files shows: the selected files
// that may go to the Trash, largest first, the sets of which every copy is
// selected, the iCloud warning and the footer's texts. It follows the
// store's selection while shown; confirming acts on the selection at that
// moment, not on this copy.
class LargeFileDeletionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the window presenter")
    Q_PROPERTY(QVariantList files READ files NOTIFY changed)
    Q_PROPERTY(QStringList consumedSetLines READ consumedSetLines NOTIFY changed)
    Q_PROPERTY(QString iCloudWarning READ iCloudWarning NOTIFY changed)
    Q_PROPERTY(QString sizeLine READ sizeLine NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)

public:
    explicit LargeFileDeletionSheetModel(QObject* parent = nullptr);

    void setStore(KestroStore* store);
    // Built from explicit values (the store passes its two queries).
    void show(std::vector<LargeFile> files, std::vector<DuplicateGroup> consumedGroups);

    const std::vector<LargeFile>& sortedFiles() const { return sorted_; }
    QVariantList files() const;
    QStringList consumedSetLines() const;
    QString iCloudWarning() const;
    QString sizeLine() const;
    QString confirmTitle() const;
    int itemCount() const { return static_cast<int>(files_.size()); }

    void confirm();
    void cancel();

signals:
    void changed();

private:
    void refresh();

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<LargeFile> files_;
    std::vector<LargeFile> sorted_;
    std::vector<DuplicateGroup> consumed_;
};

}  // namespace vantorel::LargeFiles
