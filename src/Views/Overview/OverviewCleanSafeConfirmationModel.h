#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/KestroStore.h"
#include "Views/Kit/PublicationFollower.h"
#include "Views/Overview/OverviewRules.h"

namespace vantorel::overview {

// What the clean-safe confirmation says: the total that moves, the
// sentence on what Safe means, and a row per category with Safe bytes set
// against the category's size on the disk.
class OverviewCleanSafeConfirmationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // {category, name, symbol, tileColor, safeText, totalText}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit OverviewCleanSafeConfirmationModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);

    const ConfirmationContent& content() const { return content_; }
    QString title() const { return content_.title; }
    QString explanation() const { return content_.explanation; }
    QVariantList rows() const;

    // Reads the figures again; the popup calls it as it opens.
    Q_INVOKABLE void refresh();

signals:
    void storeChanged();
    void changed();

private:
    QPointer<KestroStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    kit::PublicationFollower follower_;
    ConfirmationContent content_;
};

}  // namespace vantorel::overview
