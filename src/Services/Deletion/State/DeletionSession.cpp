/*
 * Carries a cleanup's figures from a shared progress buffer to Qt views through properties and
 * signals. While a session is cleaning, the poller's timer hands it buffer snapshots, and only
 * figures that differ are published. `completeRun` then stores the final result and closes the
 * session to further snapshots, so the poller has to be cancelled before it for the last snapshot
 * to count. Retries afterwards adjust the counts, bytes and failure list, and each change signals
 * the properties derived from it.
 */
#include "Services/Deletion/State/DeletionSession.h"

#include <QVariantMap>
#include <algorithm>
#include <chrono>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {

// ---- Poller ------------------------------------------------------------------------

DeletionProgressPoller::DeletionProgressPoller(DeletionSession* session,
                                               std::shared_ptr<const DeletionProgressBuffer> buffer)
    : session_(session), buffer_(std::move(buffer)) {
    // A coarse timer, Qt's default, may drift by 5 percent; the precise type aims at millisecond
    // accuracy.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &DeletionProgressPoller::tick);
    timer_.start();
}

void DeletionProgressPoller::tick() {
    // The QPointer turns null when the session is destroyed, so a poller that outlives its session
    // stops itself on the next tick.
    if (!session_ || session_->phase() == DeletionSession::Phase::complete) {
        timer_.stop();
        return;
    }
    session_->applyProgress(buffer_->snapshot());
}

void DeletionProgressPoller::cancel() {
    // An inactive timer means an earlier cancel, or a tick that found the session gone or
    // complete, so a repeated call does nothing.
    if (!timer_.isActive()) return;
    timer_.stop();
    if (session_ && session_->phase() == DeletionSession::Phase::cleaning) session_->applyProgress(buffer_->snapshot());
}

// ---- Session -----------------------------------------------------------------------

DeletionSession::DeletionSession(std::int64_t totalBytes, int totalItems, Date startedAt, QObject* parent)
    : QObject(parent), totalBytes_(totalBytes), totalItems_(totalItems), isLiveRun_(true), startedAt_(startedAt) {}

// Starting in `complete` makes applyProgress and completeRun return at once, so the figures set by
// `completed` can't be overwritten by a run.
DeletionSession::DeletionSession(std::int64_t movedBytes, std::optional<Date> startedAt)
    : totalBytes_(movedBytes), totalItems_(0), isLiveRun_(false), startedAt_(startedAt), phase_(Phase::complete) {}

std::unique_ptr<DeletionSession> DeletionSession::completed(std::int64_t bytesMovedToTrash, double elapsedSeconds,
                                                            int movedToTrashCount, int removedPermanentlyCount,
                                                            std::vector<CleanFailureItem> failedItems,
                                                            std::optional<Date> startedAt) {
    // The constructor is private, which std::make_unique can't call, hence the plain new handed
    // straight to its owner.
    std::unique_ptr<DeletionSession> session(new DeletionSession(bytesMovedToTrash, startedAt));
    session->finalBytesMovedToTrash_ = bytesMovedToTrash;
    session->elapsedSeconds_ = elapsedSeconds;
    session->movedToTrashCount_ = movedToTrashCount;
    session->removedPermanentlyCount_ = removedPermanentlyCount;
    session->failedItems_ = std::move(failedItems);
    session->failedCount_ = static_cast<int>(session->failedItems_.size());
    return session;
}

std::unique_ptr<DeletionProgressPoller> DeletionSession::pollProgress(
    std::shared_ptr<const DeletionProgressBuffer> buffer) {
    return std::make_unique<DeletionProgressPoller>(this, std::move(buffer));
}

void DeletionSession::applyProgress(const DeletionProgressBuffer::Snapshot& snapshot) {
    // A snapshot arriving after the end would otherwise replace progress figures the views have
    // already settled on.
    if (phase_ == Phase::complete) return;
    if (snapshot.bytesMovedToTrash != bytesMovedToTrash_) {
        bytesMovedToTrash_ = snapshot.bytesMovedToTrash;
        emit bytesMovedToTrashChanged();
    }
    if (snapshot.itemsCompleted != itemsCompleted_) {
        itemsCompleted_ = snapshot.itemsCompleted;
        emit itemsCompletedChanged();
    }
    if (snapshot.currentItemName != currentItemName_) {
        currentItemName_ = snapshot.currentItemName;
        emit currentItemNameChanged();
    }
}

void DeletionSession::completeRun(std::int64_t bytesMovedToTrash, double elapsedSeconds,
                                  std::vector<CleanFailureItem> failedItems, int movedToTrashCount,
                                  int removedPermanentlyCount) {
    if (phase_ == Phase::complete) return;
    finalBytesMovedToTrash_ = bytesMovedToTrash;
    // A known start time wins over the caller's figure: started at 10 s and finished at 14.5 s
    // gives 4.5, whatever was passed in.
    elapsedSeconds_ =
        startedAt_ ? std::chrono::duration<double>(Clock::shared()->now() - *startedAt_).count() : elapsedSeconds;
    failedItems_ = std::move(failedItems);
    failedCount_ = static_cast<int>(failedItems_.size());
    emit failedItemsChanged();
    movedToTrashCount_ = movedToTrashCount;
    removedPermanentlyCount_ = removedPermanentlyCount;
    // The phase flips after the figures are stored, so a slot run by phaseChanged already reads
    // the final counts, bytes and failures.
    phase_ = Phase::complete;
    emit phaseChanged();
    emit resultChanged();
}

void DeletionSession::noteMovedToTrash(int count) {
    // Zero and negative counts leave the total alone and send no signal.
    if (count < 1) return;
    movedToTrashCount_ += count;
    emit resultChanged();
}

void DeletionSession::noteRemovedPermanently(int count) {
    removedPermanentlyCount_ += count;
    emit resultChanged();
}

void DeletionSession::addRetriedMovedBytes(std::int64_t bytes) {
    if (bytes < 1) return;
    finalBytesMovedToTrash_ += bytes;
    emit resultChanged();
}

void DeletionSession::noteTrashOwnershipWarning() {
    trashOwnershipWarning_ = true;
    emit trashOwnershipWarningChanged();
}

void DeletionSession::addNote(const std::string& text) {
    notes_.push_back(text);
    emit notesChanged();
}

// The one place where retries change the failure list; it keeps failedCount_ equal to the list's
// length. resultChanged is needed as well, because attemptedCount and the outcome are computed
// from the list.
void DeletionSession::setFailedItems(std::vector<CleanFailureItem> items) {
    failedItems_ = std::move(items);
    failedCount_ = static_cast<int>(failedItems_.size());
    emit failedItemsChanged();
    emit resultChanged();
}

void DeletionSession::replaceFailure(const std::string& id, const std::vector<CleanFailureItem>& items) {
    auto found =
        std::find_if(failedItems_.begin(), failedItems_.end(), [&](const auto& item) { return item.id == id; });
    // An unknown id changes nothing and sends no signal.
    if (found == failedItems_.end()) return;
    // Replacing B in A, B, C by X, Y gives A, X, Y, C, and an empty `items` just drops B. Building
    // a separate vector also keeps `items` readable if it refers to failedItems_ itself.
    std::vector<CleanFailureItem> updated(failedItems_.begin(), found);
    updated.insert(updated.end(), items.begin(), items.end());
    updated.insert(updated.end(), std::next(found), failedItems_.end());
    setFailedItems(std::move(updated));
}

void DeletionSession::removeResolvedFailure(const std::string& id, std::int64_t additionalMovedBytes) {
    std::vector<CleanFailureItem> remaining;
    std::copy_if(failedItems_.begin(), failedItems_.end(), std::back_inserter(remaining),
                 [&](const auto& item) { return item.id != id; });
    // The bytes go in before setFailedItems, so its single resultChanged announces the new total
    // and the shorter list together.
    finalBytesMovedToTrash_ += additionalMovedBytes;
    setFailedItems(std::move(remaining));
}

std::string DeletionSession::removalWording() const {
    // This test comes first, so a session that removed nothing at all also gets the trash wording.
    // Counts of 3 and 2 fall through to the last form, which names both.
    if (removedPermanentlyCount_ == 0) return localized("moved to trash, not yet reclaimed");
    if (movedToTrashCount_ == 0) return localized("deleted permanently");
    return formatLocalized(
        "%lld moved to trash, %lld deleted permanently",
        {static_cast<long long>(movedToTrashCount_), static_cast<long long>(removedPermanentlyCount_)});
}

QString DeletionSession::currentItemNameText() const {
    return currentItemName_ ? QString::fromStdString(*currentItemName_) : QString();
}

// Each call builds a fresh copy as string-keyed maps, which QML can read without knowing the C++
// type. Views see later changes by reading again on failedItemsChanged. The keys are the views'
// contract, so renaming one here breaks them without a compile error.
QVariantList DeletionSession::failedItemsForViews() const {
    QVariantList list;
    for (const auto& item : failedItems_) {
        QVariantMap row;
        row["id"] = QString::fromStdString(item.id);
        row["path"] = QString::fromStdString(item.path);
        row["displayName"] = QString::fromStdString(item.displayName);
        // The length is passed along, so the text needn't end in a null character.
        row["reason"] =
            QString::fromUtf8(rawValue(item.reason).data(), static_cast<qsizetype>(rawValue(item.reason).size()));
        // std::int64_t can be a plain long, which is ambiguous among QVariant's constructors;
        // qint64 matches one exactly.
        row["sizeBytes"] = static_cast<qint64>(item.sizeBytes);
        row["explanation"] = QString::fromStdString(item.explanation());
        row["systemImage"] =
            QString::fromUtf8(systemImage(item.reason).data(), static_cast<qsizetype>(systemImage(item.reason).size()));
        row["showsRetry"] = showsRetry(item.reason);
        row["retryTitle"] = QString::fromStdString(retryTitle(item.reason));
        row["showsOpenSettings"] = showsOpenSettings(item.reason);
        row["offersFinderRemoval"] = item.offersFinderRemoval();
        list.push_back(row);
    }
    return list;
}

QStringList DeletionSession::notesForViews() const {
    QStringList list;
    for (const auto& note : notes_) list.push_back(QString::fromStdString(note));
    return list;
}

QString DeletionSession::removalWordingText() const {
    return QString::fromStdString(removalWording());
}

}  // namespace vantorel
