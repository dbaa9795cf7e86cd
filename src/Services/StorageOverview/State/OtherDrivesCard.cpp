/*
 * Lists the other drives and takes files picked on one of them through a review to the Trash.
 * choose() keeps the accepted files with their identities, and clean() hands the review to a pool
 * thread, where Review::trash() compares each identity again. While cleaning_ is set, canChoose()
 * refuses, so no new review opens during a move. The views learn of state changes through the one
 * changed() signal.
 */
#include "Services/StorageOverview/State/OtherDrivesCard.h"

#include <QCollator>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Platform/Trash.h"
#include "Services/DiskSummary/State/MountTableWatcher.h"
#include "Utilities/FolderSizing.h"

namespace vantorel {

OtherDrivesCard::OtherDrivesCard(std::function<std::vector<MountedCleanupDrive>()> readDrives, QObject* parent)
    : QObject(parent), readDrives_(std::move(readDrives)) {}

// Defined here because the header only declares MountTableWatcher, and the unique_ptr needs the
// complete type to delete it.
OtherDrivesCard::~OtherDrivesCard() = default;

void OtherDrivesCard::refresh() {
    auto drives = readDrives_();
    QCollator collator;
    // Digits compare as numbers, so "Disk 2" comes before "Disk 10". Drives whose names compare
    // equal keep the order they were read in.
    collator.setNumericMode(true);
    std::stable_sort(drives.begin(), drives.end(), [&](const MountedCleanupDrive& a, const MountedCleanupDrive& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    drives_ = std::move(drives);
    emit changed();
}

void OtherDrivesCard::startWatchingMounts() {
    if (mountWatcher_) return;
    QPointer<OtherDrivesCard> self(this);
    mountWatcher_ = std::make_unique<MountTableWatcher>(PlatformRoots::current().mountInfo, [self] {
        if (self) self->refresh();
    });
}

void OtherDrivesCard::choose(const MountedCleanupDrive& drive, const std::vector<std::filesystem::path>& urls) {
    // A cancelled dialog gives nothing and changes nothing; no review opens
    // while a move runs.
    if (urls.empty() || !canChoose(drive)) return;
    std::vector<ChosenFile> kept;
    for (const auto& url : urls)
        if (const auto identity = drive.eligibleFile(url)) kept.push_back({url, *identity});
    // With three files picked and two accepted, the message appears and the review opens with two.
    // With none accepted only the message changes, and review_ stays as it was.
    if (kept.size() == urls.size())
        message_.reset();
    else
        message_ = QStringLiteral("Skipped files that could not be verified on this drive.");
    if (!kept.empty()) review_ = Review{drive, std::move(kept)};
    emit changed();
}

void OtherDrivesCard::cancelReview() {
    review_.reset();
    emit changed();
}

void OtherDrivesCard::dismissReceipt() {
    cleanupReceipt_.reset();
    emit changed();
}

// Taken by value: the review has to outlast both the reset of review_ and the wait for the move.
QCoro::Task<> OtherDrivesCard::clean(Review review) {
    review_.reset();
    cleaning_ = true;
    emit changed();
    QPointer<OtherDrivesCard> self(this);
    // Named before it is awaited: g++ 12 destroys a capturing temporary in
    // an awaited expression twice.
    auto moving = QtConcurrent::run([review] { return review.trash(); });
    const auto result = co_await moving;
    if (!self) co_return;

    QString text = QStringLiteral("Moved %1 file(s) to the Trash on %2.")
                       .arg(result.moved)
                       .arg(QString::fromStdString(review.drive.name));
    if (result.failed > 0) text += QStringLiteral(" %1 file(s) could not be moved.").arg(result.failed);
    message_ = text;
    cleaning_ = false;
    // When nothing moved, an earlier receipt is left in place.
    if (result.moved > 0) cleanupReceipt_ = CleanupReceipt(result.moved, result.bytes, 0, result.failed, 0);
    emit changed();
    refresh();
}

OtherDrivesCard::Review::Result OtherDrivesCard::Review::trash() const {
    Result result;
    for (const auto& file : files) {
        // A file that no longer passes, or is now a different one, counts as failed and the loop
        // goes on to the next.
        const auto identity = drive.eligibleFile(file.url);
        if (!identity || *identity != file.identity) {
            ++result.failed;
            continue;
        }
        // Read before the move, since the file is gone from this path afterwards; added to the
        // total only if the move succeeds.
        const int64_t bytes = FolderSizing::singleFileSize(file.url);
        // The identity goes with the move: a file swapped in after this
        // check stays where it is.
        const auto outcome = Trash::moveToTrash(file.url, Trash::ExpectedItem{identity->device, identity->inode});
        if (outcome.moved()) {
            ++result.moved;
            result.bytes += bytes;
        } else {
            ++result.failed;
        }
    }
    return result;
}

}  // namespace vantorel
