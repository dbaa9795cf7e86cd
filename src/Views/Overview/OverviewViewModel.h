#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/Store/KestroStore.h"
#include "Services/StorageOverview/State/StorageSegmentSelection.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Views/Kit/PublicationFollower.h"
#include "Views/Overview/OverviewCategoryListModel.h"
#include "Views/Overview/OverviewSegmentListModel.h"
#include "Views/Overview/OverviewModelsRowModel.h"
#include "Views/Overview/OverviewSnapshotRowModel.h"

namespace vantorel::overview {

// The overview page: the breakdown of the disk among the categories, the
// hero's scanning state, the five category rows, the storage segments with
// their hover and selection, the summary and the footnotes. One reaction
// per burst of publications, so the store's memoized breakdown is asked
// for once per burst. The QML only lays these out.
class OverviewViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY storeChanged)
    Q_PROPERTY(vantorel::TrashStore* trashStore READ trashStore WRITE setTrashStore NOTIFY storeChanged)
    Q_PROPERTY(bool storageFirst READ storageFirst WRITE setStorageFirst NOTIFY storageFirstChanged)
    Q_PROPERTY(vantorel::overview::OverviewCategoryListModel* rows READ rows CONSTANT)
    Q_PROPERTY(vantorel::overview::OverviewSegmentListModel* visibleSegments READ visibleSegments CONSTANT)
    Q_PROPERTY(vantorel::StorageSegmentSelection* selection READ selection CONSTANT)
    Q_PROPERTY(vantorel::overview::OverviewSnapshotRowModel* snapshotRow READ snapshotRow CONSTANT)
    Q_PROPERTY(vantorel::overview::OverviewModelsRowModel* modelsRow READ modelsRow CONSTANT)
    Q_PROPERTY(QStringList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(QStringList radarApps READ radarApps NOTIFY changed)
    // The seven runs of the summary bar: {id, label, bytes, color}.
    Q_PROPERTY(QVariantList barSegments READ barSegmentList NOTIFY changed)
    Q_PROPERTY(QString barAccessibilityText READ barAccessibilityText NOTIFY changed)
    Q_PROPERTY(bool hasDiskFigures READ hasDiskFigures NOTIFY changed)
    Q_PROPERTY(QString usedOfTotal READ usedOfTotal NOTIFY changed)
    Q_PROPERTY(QString usedText READ usedText NOTIFY changed)
    Q_PROPERTY(QString ofTotalText READ ofTotalText NOTIFY changed)
    Q_PROPERTY(QString freeText READ freeText NOTIFY changed)
    Q_PROPERTY(QString freeSizeText READ freeSizeText NOTIFY changed)
    Q_PROPERTY(QString freeShareText READ freeShareText NOTIFY changed)
    Q_PROPERTY(QString trashFootnote READ trashFootnote NOTIFY changed)
    Q_PROPERTY(QString scheduleFootnote READ scheduleFootnote NOTIFY changed)

public:
    explicit OverviewViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);
    TrashStore* trashStore() const { return trashStore_; }
    void setTrashStore(TrashStore* store);
    bool storageFirst() const { return storageFirst_; }
    void setStorageFirst(bool storageFirst);
    OverviewCategoryListModel* rows() { return &rows_; }
    OverviewSegmentListModel* visibleSegments() { return &segments_; }
    StorageSegmentSelection* selection() { return &selection_; }
    OverviewSnapshotRowModel* snapshotRow() { return &snapshotRow_; }
    OverviewModelsRowModel* modelsRow() { return &modelsRow_; }

    // The due date of the next scheduled clean for a reference date, while
    // scheduled cleaning is on. The application installs its registrar's
    // for every page; a page may be given its own.
    using DueDate = std::function<std::optional<Date>(Date)>;
    static void setSharedDueDate(DueDate dueDate);
    void setDueDate(DueDate dueDate);

    const OverviewBreakdown& breakdown() const { return breakdown_; }
    int breakdownReads() const { return breakdownReads_; }
    Date now() const { return now_; }

    // Section names in page order.
    QStringList sections() const;
    bool isScanning() const;
    QStringList radarApps() const;
    const std::vector<BarSegment>& segments() const { return bar_; }
    QVariantList barSegmentList() const;
    QString barAccessibilityText() const { return DiskBar::accessibilityText(bar_); }
    bool hasDiskFigures() const { return breakdown_.totalBytes > 0; }
    QString usedOfTotal() const { return summary_.usedOfTotal; }
    QString usedText() const { return summary_.used; }
    QString ofTotalText() const { return summary_.ofTotal; }
    QString freeText() const { return summary_.free; }
    QString freeSizeText() const;
    QString freeShareText() const;
    QString trashFootnote() const;
    QString scheduleFootnote() const;

    // A row's click, its "Scan" and its "Change filter".
    Q_INVOKABLE void openCategory(int row);
    Q_INVOKABLE void scanCategory(int row);
    Q_INVOKABLE void changeLargeFileFilter();
    Q_INVOKABLE void scanEverything();
    // The snapshot and model readings; none under a test host.
    Q_INVOKABLE void refreshReadings();
    // Moves the relative texts on to the clock's present.
    Q_INVOKABLE void tick();
    // The run of the bar a pointer at `x` of a bar `width` wide is over.
    Q_INVOKABLE QString segmentAt(double x, double width) const;
    // Each run's {x, width} for a bar `width` wide.
    Q_INVOKABLE QVariantList barLayout(double width) const;
    // The linked state of a row or card entry.
    Q_INVOKABLE bool isEmphasized(const QString& id) const { return selection_.isEmphasized(id); }

signals:
    void storeChanged();
    void storageFirstChanged();
    void changed();

private:
    void rebuild();
    CategoryRowInput rowInput(OverviewCategory category, const LargeFileFilterSnapshot& largeFileFilter) const;

    QPointer<KestroStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    QPointer<TrashStore> trashStore_;
    bool storageFirst_ = false;
    DueDate dueDate_;
    OverviewCategoryListModel rows_;
    OverviewSegmentListModel segments_;
    StorageSegmentSelection selection_;
    OverviewSnapshotRowModel snapshotRow_;
    OverviewModelsRowModel modelsRow_;
    kit::PublicationFollower follower_;
    QTimer clock_;
    Date now_{};
    OverviewBreakdown breakdown_;
    std::vector<BarSegment> bar_;
    SummaryTexts summary_;
    // Each category row's last inputs and the texts formatted for them.
    std::array<std::optional<std::pair<CategoryRowInput, CategoryRowContent>>, allOverviewCategories.size()>
        formattedRows_;
    int breakdownReads_ = 0;
};

}  // namespace vantorel::overview
