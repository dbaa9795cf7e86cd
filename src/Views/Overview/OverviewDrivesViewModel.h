#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include "Services/StorageOverview/State/OtherDrivesCard.h"

namespace vantorel::overview {

// The texts of one drive row.
struct DriveRowContent {
    QString name;
    QString capacityText;  // empty without a capacity reading
    bool writable = false;
    bool canChoose = false;
    QUrl folder;

    // "12.3 GB used · 487.7 GB available"; empty without a reading.
    static QString capacityLine(const std::optional<VolumeCapacity>& capacity);
    static DriveRowContent of(const MountedCleanupDrive& drive, bool canChoose);

    bool operator==(const DriveRowContent&) const = default;
};

// The drives of the "Other Drives" card, one row per drive in the card's
// order. A refresh that lists the same drives changes only the rows whose
// texts or buttons differ.
class OverviewDriveListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the drives view model")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CapacityTextRole,
        WritableRole,
        CanChooseRole,
        FolderRole,
    };
    Q_ENUM(Role)

    explicit OverviewDriveListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<DriveRowContent>& rows() const { return rows_; }
    void apply(std::vector<DriveRowContent> rows);

private:
    std::vector<DriveRowContent> rows_;
};

// The "Other Drives" card over one OtherDrivesCard: the drive rows, the
// review of the chosen files, the status line and the receipt. The card
// runs the rules; this turns them into what the card's QML shows.
class OverviewDrivesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::OtherDrivesCard* card READ card CONSTANT)
    Q_PROPERTY(vantorel::overview::OverviewDriveListModel* drives READ drives CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool hasReview READ hasReview NOTIFY changed)
    Q_PROPERTY(QString reviewSubtitle READ reviewSubtitle NOTIFY changed)
    Q_PROPERTY(QStringList reviewPaths READ reviewPaths NOTIFY changed)
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY changed)
    Q_PROPERTY(QString receiptHeading READ receiptHeading CONSTANT)
    Q_PROPERTY(QStringList receiptLines READ receiptLines NOTIFY changed)
    Q_PROPERTY(QStringList receiptLineKinds READ receiptLineKinds NOTIFY changed)

public:
    using DriveReader = std::function<std::vector<MountedCleanupDrive>()>;
    explicit OverviewDrivesViewModel(QObject* parent = nullptr);
    // Lists the drives `readDrives` gives (tests).
    explicit OverviewDrivesViewModel(DriveReader readDrives, QObject* parent = nullptr);

    OtherDrivesCard* card() { return &card_; }
    OverviewDriveListModel* drives() { return &rows_; }
    bool isEmpty() const { return card_.drives().empty(); }
    bool hasReview() const { return card_.review().has_value(); }
    QString reviewSubtitle() const;
    QStringList reviewPaths() const;
    bool hasReceipt() const { return card_.cleanupReceipt().has_value(); }
    QString receiptHeading() const;
    QStringList receiptLines() const;
    QStringList receiptLineKinds() const;

    // The card came on screen: list the drives and follow the mount table.
    Q_INVOKABLE void appear();
    // The open dialog's answer for the drive listed at `folder`; empty when
    // cancelled. A drive that left while the dialog was open takes nothing.
    Q_INVOKABLE void choose(const QUrl& folder, const QList<QUrl>& urls);
    Q_INVOKABLE void cancelReview() { card_.cancelReview(); }
    // "Move to Trash": the review's files go to the drive's Trash.
    Q_INVOKABLE void confirmReview();
    Q_INVOKABLE void dismissReceipt() { card_.dismissReceipt(); }

signals:
    void changed();

private:
    void rebuild();

    OtherDrivesCard card_;
    OverviewDriveListModel rows_;
};

}  // namespace vantorel::overview
