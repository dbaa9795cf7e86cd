#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/KestroStore.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::everythingElse {

// The detail line of the overview's Everything-else row in each phase, and
// whether it shimmers.
QString rowDetail(EverythingElsePhase phase);
bool rowShimmers(EverythingElsePhase phase);

// The overview's door to the Everything-else page: the unclaimed space's
// share and size from the overview breakdown, its wording by the
// measurement's phase, and the click that opens the page and asks for the
// measurement when this launch holds none.
class EverythingElseRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool shimmers READ shimmers NOTIFY changed)
    Q_PROPERTY(QString shareText READ shareText NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(qint64 bytes READ bytes NOTIFY changed)

public:
    explicit EverythingElseRowModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);

    QString title() const;
    QString detail() const { return rowDetail(phase_); }
    bool shimmers() const { return rowShimmers(phase_); }
    QString shareText() const { return shareText_; }
    QString sizeText() const { return sizeText_; }
    qint64 bytes() const { return bytes_; }

    Q_INVOKABLE void open();

signals:
    void storeChanged();
    void changed();

private:
    void rebuild();

    QPointer<KestroStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    kit::PublicationFollower follower_;
    EverythingElsePhase phase_ = EverythingElsePhase::notMeasured;
    QString shareText_;
    QString sizeText_;
    qint64 bytes_ = 0;
};

}  // namespace vantorel::everythingElse
