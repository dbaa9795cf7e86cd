#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/Clock.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/StorageOverview/State/LocalSnapshotStore.h"

namespace vantorel::overview {

// The System Data card's row for the local snapshots: the count and the
// oldest day, or the verdict of the last removal; the Remove button with
// its confirmation, or "Open Disk Utility" where snapshots stay that the
// row never removes. Everything is read from the snapshot store; the plan
// of the open confirmation is the row's only state.
class OverviewSnapshotRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the overview view model")
    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // "remove", "diskUtility" or "" for no control.
    Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY changed)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY changed)
    Q_PROPERTY(QString info READ info CONSTANT)
    Q_PROPERTY(QString confirmationText READ confirmationText CONSTANT)
    Q_PROPERTY(QString diskUtilityHelp READ diskUtilityHelp CONSTANT)
    Q_PROPERTY(QString confirmationDiskUtilityHelp READ confirmationDiskUtilityHelp CONSTANT)

public:
    explicit OverviewSnapshotRowModel(QObject* parent = nullptr);

    void setStore(LocalSnapshotStore* store);
    LocalSnapshotStore* store() const { return store_; }
    void setDiskStore(DiskSummaryStore* store) { diskStore_ = store; }
    // The page's clock: the day texts and the age rule follow it.
    void setNow(Date now);
    Date now() const { return now_; }
    // Opens Disk Utility; the default looks the application up by its
    // identifier and opens the first match, where there is one.
    void setOpenDiskUtility(std::function<void()> open) { openDiskUtility_ = std::move(open); }

    bool isShown() const { return store_ && store_->isAvailable(); }
    QString detail() const;
    QString trailing() const;
    bool showsDiskUtility() const;
    bool isRemoving() const { return store_ && store_->isRemoving(); }
    QString removeTitle() const;
    bool hasPlan() const { return plan_.has_value(); }
    const std::optional<std::vector<LocalSnapshot>>& plan() const { return plan_; }
    QString confirmationTitle() const;
    static QString info();
    static QString confirmationText();
    static QString diskUtilityHelp();
    static QString confirmationDiskUtilityHelp();

    // "today", "yesterday" or the abbreviated month and the day, by the
    // local calendar.
    static QString dayText(Date date, Date now);

    // "Remove": the confirmation opens over the removable list as it is now.
    Q_INVOKABLE void beginRemoval();
    // "Cancel" or Escape.
    Q_INVOKABLE void cancelRemoval();
    // The confirmation's "Open Disk Utility": the popover goes first.
    Q_INVOKABLE void openDiskUtilityFromConfirmation();
    // "Remove Snapshots": the popover closes, the store removes the plan's
    // snapshots, then the disk figures catch up.
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void openDiskUtility();

signals:
    void changed();

private:
    QPointer<LocalSnapshotStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    QMetaObject::Connection storeConnections_[4];
    Date now_{};
    std::optional<std::vector<LocalSnapshot>> plan_;
    std::function<void()> openDiskUtility_;
};

}  // namespace vantorel::overview
