#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/KestroStore.h"
#include "Services/TrashStore/State/TrashStore.h"

namespace vantorel::window {

// Keeps the disk and Trash figures of the window fresh while its content
// is on screen: both are measured when the content appears; the disk is read
// on leaving the foreground and again on return, after the Trash; and the
// disk is read again when the Trash size changes, when an app-cache,
// developer or large-file scan ends, and when a deletion report comes or
// goes. Bursts are left to the stores, which coalesce reads and passes.
class DiskSummaryRefresh : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storesChanged)
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY storesChanged)
    Q_PROPERTY(vantorel::TrashStore* trashStore READ trashStore WRITE setTrashStore NOTIFY storesChanged)

public:
    explicit DiskSummaryRefresh(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);
    TrashStore* trashStore() const { return trashStore_; }
    void setTrashStore(TrashStore* store);

    Q_INVOKABLE void contentAppeared();
    Q_INVOKABLE void applicationWillResignActive();
    Q_INVOKABLE void applicationDidBecomeActive();
    // Qt's application state, as QML reports it.
    Q_INVOKABLE void applicationStateChanged(int state);

signals:
    void storesChanged();

private:
    void refreshDisk();
    void workFlagsChanged();
    void deletionReportChanged();

    QPointer<KestroStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    QPointer<TrashStore> trashStore_;
    QList<QMetaObject::Connection> storeConnections_;
    QMetaObject::Connection trashConnection_;
    bool wasScanningGeneral_ = false;
    bool wasScanningDeveloper_ = false;
    bool wasScanningLargeFiles_ = false;
    bool wasCleaningBrowsers_ = false;
    std::optional<std::string> reportID_;
    qint64 trashBytes_ = 0;
    bool isActive_ = true;
};

}  // namespace vantorel::window
