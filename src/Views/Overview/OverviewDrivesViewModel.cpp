/*
 * Turns the state of one OtherDrivesCard into rows and texts for QML. Whenever the card reports a
 * change, rebuild derives all rows anew, lets the list model work out what differs, and then emits
 * one signal for the remaining properties, which read the card directly. Calls from QML go the
 * other way: they are passed to the card, and their effect comes back through its change signal. A
 * drive's folder URL is its identity throughout, both for matching rows and for finding the drive
 * a dialog was opened for.
 */
#include "Views/Overview/OverviewDrivesViewModel.h"

#include <algorithm>

#include "Services/Store/ScanFlows.h"
#include "Utilities/Formatting.h"
#include "Utilities/State/QtText.h"

namespace vantorel::overview {

// ---- Row texts ---------------------------------------------------------------

QString DriveRowContent::capacityLine(const std::optional<VolumeCapacity>& capacity) {
    if (!capacity) return {};
    // Clamped at zero, since a reading may give more available than total: 100 total with 120
    // available shows 0 used, not a negative size.
    const int64_t used = std::max<int64_t>(0, capacity->totalBytes - capacity->availableBytes);
    return QString::fromStdString(formatLocalized(
        "%@ used · %@ available", {formatStorageBytes(used), formatStorageBytes(capacity->availableBytes)}));
}

DriveRowContent DriveRowContent::of(const MountedCleanupDrive& drive, bool canChoose) {
    return {QString::fromStdString(drive.name), capacityLine(drive.capacity), drive.writable, canChoose,
            QUrl::fromLocalFile(QString::fromStdString(drive.url.string()))};
}

// ---- List model --------------------------------------------------------------

OverviewDriveListModel::OverviewDriveListModel(QObject* parent) : QAbstractListModel(parent) {}

int OverviewDriveListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OverviewDriveListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case CapacityTextRole:
        return row.capacityText;
    case WritableRole:
        return row.writable;
    case CanChooseRole:
        return row.canChoose;
    case FolderRole:
        return row.folder;
    default:
        return {};
    }
}

QHash<int, QByteArray> OverviewDriveListModel::roleNames() const {
    return {{NameRole, "name"},
            {CapacityTextRole, "capacityText"},
            {WritableRole, "writable"},
            {CanChooseRole, "canChoose"},
            {FolderRole, "folder"}};
}

void OverviewDriveListModel::apply(std::vector<DriveRowContent> rows) {
    // The same drives in the same order keep their delegates; anything else
    // is a new list.
    const bool sameDrives =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const DriveRowContent& a, const DriveRowContent& b) { return a.folder == b.folder; });
    // Drives are compared by folder and position, so an added, removed or moved drive resets the
    // list, while a renamed one or a new capacity does not.
    if (!sameDrives) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Here both lists have the same length and order, so each row can be compared and replaced
        // in place.
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        const auto at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
}

// ---- View model --------------------------------------------------------------

OverviewDrivesViewModel::OverviewDrivesViewModel(QObject* parent)
    : OverviewDrivesViewModel(MountedCleanupDrive::read, parent) {}

OverviewDrivesViewModel::OverviewDrivesViewModel(DriveReader readDrives, QObject* parent)
    : QObject(parent), card_(std::move(readDrives)) {
    // Covers every property notified by changed, including review and receipt, not only the drive
    // rows.
    connect(&card_, &OtherDrivesCard::changed, this, &OverviewDrivesViewModel::rebuild);
}

void OverviewDrivesViewModel::rebuild() {
    std::vector<DriveRowContent> rows;
    rows.reserve(card_.drives().size());
    for (const auto& drive : card_.drives()) rows.push_back(DriveRowContent::of(drive, card_.canChoose(drive)));
    // The rows are applied before changed goes out, so QML reacting to the signal already finds
    // the new list.
    rows_.apply(std::move(rows));
    emit changed();
}

QString OverviewDrivesViewModel::reviewSubtitle() const {
    // Empty without a review; the drive's name exists only inside one.
    if (!card_.review()) return {};
    return QString::fromStdString(formatLocalized("Review the selected files on %@.", {card_.review()->drive.name}));
}

QStringList OverviewDrivesViewModel::reviewPaths() const {
    QStringList paths;
    if (card_.review())
        for (const auto& file : card_.review()->files) paths << QString::fromStdString(file.url.string());
    return paths;
}

QString OverviewDrivesViewModel::receiptHeading() const {
    return qtText(CleanupReceipt::heading());
}

QStringList OverviewDrivesViewModel::receiptLines() const {
    QStringList lines;
    if (card_.cleanupReceipt())
        for (const auto& line : card_.cleanupReceipt()->lines()) lines << qtText(line.text);
    return lines;
}

// Runs over the same lines as receiptLines, so entry i here names the kind of text i there; the
// two lists must stay parallel.
QStringList OverviewDrivesViewModel::receiptLineKinds() const {
    // Indexed by the numeric value of the line's kind, so the names must follow the enum's order,
    // and a kind added there needs its name here.
    static const char* const driveReceiptKinds[] = {"movedBytes", "movedCount", "removed", "failed", "skipped"};
    QStringList kinds;
    if (card_.cleanupReceipt())
        for (const auto& line : card_.cleanupReceipt()->lines())
            kinds << QLatin1String(driveReceiptKinds[static_cast<int>(line.kind)]);
    return kinds;
}

void OverviewDrivesViewModel::appear() {
    card_.refresh();
    card_.startWatchingMounts();
}

void OverviewDrivesViewModel::choose(const QUrl& folder, const QList<QUrl>& urls) {
    const auto& drives = card_.drives();
    const auto drive = std::find_if(drives.begin(), drives.end(), [&](const MountedCleanupDrive& listed) {
        // The URL is built exactly as DriveRowContent::of builds a row's folder, so the value QML
        // hands back from a row compares equal.
        return QUrl::fromLocalFile(QString::fromStdString(listed.url.string())) == folder;
    });
    // The drive has left the list since the dialog opened, so the chosen files are dropped.
    if (drive == drives.end()) return;
    std::vector<std::filesystem::path> paths;
    for (const auto& url : urls)
        // The dialog answers with file URLs; anything else is no file of
        // the drive and fails the drive's checks.
        paths.emplace_back(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
    // A copy: the review keeps the record even when the list changes.
    const MountedCleanupDrive chosenOn = *drive;
    // An empty selection from a cancelled dialog is passed on as well; the card decides what it
    // means.
    card_.choose(chosenOn, paths);
}

void OverviewDrivesViewModel::confirmReview() {
    if (!card_.review()) return;
    QPointer<OverviewDrivesViewModel> self(this);
    // The flow gets its own copy, so it cleans exactly the files confirmed here even if the card's
    // review is cleared or replaced meanwhile.
    auto review = *card_.review();
    startFlow([self, review = std::move(review)](RunningFlow&) -> QCoro::Task<> {
        // The card is a member of this object, so if the view model is already gone when the flow
        // starts, nothing is cleaned.
        if (self) co_await self->card_.clean(review);
    });
}

}  // namespace vantorel::overview
