#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/KestroStore.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Views/EverythingElse/EverythingElseGlass.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::everythingElse {

// ---- Rules of the page, free of any store ----

// The Trash size handed to the breakdown: 0 while it is being measured,
// none when it cannot be read.
std::optional<int64_t> trashBytesFor(TrashStore::Access access, int64_t bytes);
// A bucket's figure; none while unknown.
std::optional<int64_t> bucketFigure(EverythingElseBucket bucket, const EverythingElseBreakdown* breakdown);
QString statusLine(EverythingElsePhase phase, const EverythingElseMeasurement* measurement);
QString measuredHelp(bool isBusy, const EverythingElseMeasurement* measurement, Date now);
// "Needs Full Disk Access to measure: …" naming the locked groups, in group
// order; empty when none is locked.
QString lockedLine(const EverythingElseBreakdown* breakdown);
QString phaseKey(EverythingElsePhase phase);
// Lets go of a breakdown; the last hold on one frees its folders on a
// worker rather than in the middle of a frame.
void releaseBreakdown(std::shared_ptr<const EverythingElseBreakdown> breakdown);

// The Everything-else page and its header: the phase, the bucket figures,
// the status line, the footnote, the glass's texts, and the measure, stop
// and back actions. The breakdown is asked for once per burst of
// publications and only while a measurement is held to be shown.
class EverythingElsePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::TrashStore* trashStore READ trashStore WRITE setTrashStore NOTIFY storeChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool isMeasuring READ isMeasuring NOTIFY changed)
    Q_PROPERTY(bool hasSessionResults READ hasSessionResults NOTIFY changed)
    Q_PROPERTY(bool hasBreakdown READ hasBreakdown NOTIFY changed)
    // A breakdown for the present figures is being made on a worker; the
    // one held meanwhile (if any) is the last made.
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY changed)
    // {bucket, name, colorName, figure, isKnown, explanation}, bucket order.
    // Announced only when a figure changes: the cards are made again then.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
    Q_PROPERTY(QString statusLine READ statusLineText NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(QString footnoteInfo READ footnoteInfo CONSTANT)
    Q_PROPERTY(QString lockedLine READ lockedLineText NOTIFY changed)
    Q_PROPERTY(QString measureTitle READ measureTitle NOTIFY changed)
    Q_PROPERTY(QString measureSymbol READ measureSymbol NOTIFY changed)
    Q_PROPERTY(QString measureHelp READ measureHelp NOTIFY changed)
    Q_PROPERTY(QString glassTitle READ glassTitle NOTIFY changed)
    Q_PROPERTY(QString glassSubtitle READ glassSubtitle NOTIFY changed)
    Q_PROPERTY(bool glassShowsRing READ glassShowsRing NOTIFY changed)
    Q_PROPERTY(double ringFraction READ ringFraction NOTIFY changed)
    Q_PROPERTY(double ringCeiling READ ringCeiling NOTIFY changed)
    Q_PROPERTY(QString highlightedBucket READ highlightedBucket NOTIFY highlightedBucketChanged)

public:
    explicit EverythingElsePageModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);
    TrashStore* trashStore() const { return trashStore_; }
    void setTrashStore(TrashStore* store);

    EverythingElsePhase phaseValue() const { return phase_; }
    QString phaseName() const { return phaseKey(phase_); }
    bool isBusy() const { return phase_ == EverythingElsePhase::waiting || phase_ == EverythingElsePhase::measuring; }
    bool isMeasuring() const { return phase_ == EverythingElsePhase::measuring; }
    bool hasSessionResults() const;
    bool hasBreakdown() const { return breakdown_ != nullptr; }
    bool isPreparing() const { return isPreparing_; }
    const std::shared_ptr<const EverythingElseBreakdown>& breakdown() const { return breakdown_; }
    int breakdownReads() const { return breakdownReads_; }
    QVariantList figures() const { return figures_; }
    QString statusLineText() const;
    QString footnote() const;
    QString footnoteInfo() const;
    QString lockedLineText() const { return lockedLine(breakdown_.get()); }
    QString measureTitle() const;
    QString measureSymbol() const;
    QString measureHelp() const;
    QString glassTitle() const { return glass_.title; }
    QString glassSubtitle() const { return glass_.subtitle; }
    bool glassShowsRing() const { return glass_.showsRing; }
    double ringFraction() const { return glass_.fraction; }
    double ringCeiling() const { return glass_.ceiling; }
    QString highlightedBucket() const;
    std::optional<EverythingElseBucket> highlightedBucketValue() const { return highlighted_; }

    // The header's button: stops while busy, measures again otherwise.
    Q_INVOKABLE void measureOrStop();
    Q_INVOKABLE void measureAgain();
    Q_INVOKABLE void back();
    // A figure card's hover: entering takes the highlight, leaving gives it
    // back only when it still names the card left.
    Q_INVOKABLE void enterBucket(const QString& bucket);
    Q_INVOKABLE void leaveBucket(const QString& bucket);
    // Moves "Measured …" on to the clock's present.
    Q_INVOKABLE void tick();

    // Made by QML, the page asks for its breakdown once, with all three
    // stores in place, not once per store.
    void classBegin() override { isBeingMade_ = true; }
    void componentComplete() override;

signals:
    void storeChanged();
    void changed();
    void figuresChanged();
    void highlightedBucketChanged();

private:
    void rebuild();
    void storesDidChange();
    QVariantList figuresNow() const;

    QPointer<KestroStore> store_;
    QMetaObject::Connection landed_;
    QPointer<DiskSummaryStore> diskStore_;
    QPointer<TrashStore> trashStore_;
    kit::PublicationFollower follower_;
    QTimer clock_;
    Date now_{};
    EverythingElsePhase phase_ = EverythingElsePhase::notMeasured;
    std::shared_ptr<const EverythingElseBreakdown> breakdown_;
    QVariantList figures_;
    GlassContent glass_;
    std::optional<EverythingElseBucket> highlighted_;
    int breakdownReads_ = 0;
    bool isBeingMade_ = false;
    bool isPreparing_ = false;
};

}  // namespace vantorel::everythingElse
