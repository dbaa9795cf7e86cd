#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Services/Deletion/Report/CleanOutcome.h"
#include "Services/Deletion/Report/DeletionProgress.h"

namespace vantorel {

class DeletionSession;

// Copies a run's progress buffer into its session every 120 ms on the main
// thread. It holds the buffer, and the session only weakly: a session the
// screens dropped is not kept alive by its poller. Destroying the poller
// stops it.
class DeletionProgressPoller : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMilliseconds = 120;

    DeletionProgressPoller(DeletionSession* session, std::shared_ptr<const DeletionProgressBuffer> buffer);

    // Stops polling; a session still cleaning gets one last snapshot first,
    // so the figures published at the end are the run's last ones.
    void cancel();
    bool isActive() const { return timer_.isActive(); }

private:
    void tick();

    QPointer<DeletionSession> session_;
    std::shared_ptr<const DeletionProgressBuffer> buffer_;
    QTimer timer_;
};

// The observable progress and result of one cleanup, watched by the window,
// the completion overlay and the menu-bar extra. Main thread only. A live
// session is created before its run and filled by its poller; `completeRun`
// finishes it once; after that only the retry operations change it.
class DeletionSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(qint64 bytesMovedToTrash READ bytesMovedToTrash NOTIFY bytesMovedToTrashChanged)
    Q_PROPERTY(int itemsCompleted READ itemsCompleted NOTIFY itemsCompletedChanged)
    Q_PROPERTY(QString currentItemName READ currentItemNameText NOTIFY currentItemNameChanged)
    Q_PROPERTY(QVariantList failedItems READ failedItemsForViews NOTIFY failedItemsChanged)
    Q_PROPERTY(bool trashOwnershipWarning READ trashOwnershipWarning NOTIFY trashOwnershipWarningChanged)
    Q_PROPERTY(QStringList notes READ notesForViews NOTIFY notesChanged)
    // Derived from the fields above; they change with the failure list and the result.
    Q_PROPERTY(int removedCount READ removedCount NOTIFY resultChanged)
    Q_PROPERTY(int attemptedCount READ attemptedCount NOTIFY resultChanged)
    Q_PROPERTY(qint64 finalBytesMovedToTrash READ finalBytesMovedToTrash NOTIFY resultChanged)
    Q_PROPERTY(QString removalWording READ removalWordingText NOTIFY resultChanged)
    Q_PROPERTY(bool showsFigure READ outcomeShowsFigure NOTIFY resultChanged)

public:
    enum class Phase { cleaning, complete };
    Q_ENUM(Phase)

    // A live session for a run that is about to start.
    DeletionSession(std::int64_t totalBytes, int totalItems, Date startedAt, QObject* parent = nullptr);

    // A session finished from the start, for a cleanup that ran without one.
    static std::unique_ptr<DeletionSession> completed(std::int64_t bytesMovedToTrash, double elapsedSeconds,
                                                      int movedToTrashCount, int removedPermanentlyCount,
                                                      std::vector<CleanFailureItem> failedItems,
                                                      std::optional<Date> startedAt);

    // Starts copying `buffer` into this session; the caller keeps the handle
    // and cancels it when the run ends.
    std::unique_ptr<DeletionProgressPoller> pollProgress(std::shared_ptr<const DeletionProgressBuffer> buffer);

    // Publishes the figures of a snapshot that differ from the published ones;
    // nothing once complete.
    void applyProgress(const DeletionProgressBuffer::Snapshot& snapshot);

    // Finishes a live session once; later calls change nothing.
    void completeRun(std::int64_t bytesMovedToTrash, double elapsedSeconds, std::vector<CleanFailureItem> failedItems,
                     int movedToTrashCount, int removedPermanentlyCount);

    // Retry bookkeeping on a finished session.
    void noteMovedToTrash(int count);
    void noteRemovedPermanently(int count);
    void addRetriedMovedBytes(std::int64_t bytes);
    void noteTrashOwnershipWarning();
    void addNote(const std::string& text);
    // The failure with `id` is replaced by `items`, in their order, where it stood.
    void replaceFailure(const std::string& id, const std::vector<CleanFailureItem>& items);
    // Every failure with `id` leaves; the bytes are added once.
    void removeResolvedFailure(const std::string& id, std::int64_t additionalMovedBytes);

    std::int64_t totalBytes() const { return totalBytes_; }
    int totalItems() const { return totalItems_; }
    bool isLiveRun() const { return isLiveRun_; }
    std::optional<Date> startedAt() const { return startedAt_; }
    Phase phase() const { return phase_; }
    std::int64_t bytesMovedToTrash() const { return bytesMovedToTrash_; }
    int itemsCompleted() const { return itemsCompleted_; }
    const std::optional<std::string>& currentItemName() const { return currentItemName_; }
    std::int64_t finalBytesMovedToTrash() const { return finalBytesMovedToTrash_; }
    double elapsedSeconds() const { return elapsedSeconds_; }
    int failedCount() const { return failedCount_; }
    int movedToTrashCount() const { return movedToTrashCount_; }
    int removedPermanentlyCount() const { return removedPermanentlyCount_; }
    const std::vector<CleanFailureItem>& failedItems() const { return failedItems_; }
    bool trashOwnershipWarning() const { return trashOwnershipWarning_; }
    const std::vector<std::string>& notes() const { return notes_; }

    int removedCount() const { return movedToTrashCount_ + removedPermanentlyCount_; }
    int attemptedCount() const { return removedCount() + static_cast<int>(failedItems_.size()); }
    CleanOutcome outcome() const { return resolveCleanOutcome(removedCount(), failedItems_); }
    // Where the removed items went: "moved to trash, not yet reclaimed",
    // "deleted permanently", or both counts.
    std::string removalWording() const;

    // The forms the views bind to.
    QString currentItemNameText() const;
    QVariantList failedItemsForViews() const;
    QStringList notesForViews() const;
    QString removalWordingText() const;
    bool outcomeShowsFigure() const { return showsFigure(outcome()); }

signals:
    void phaseChanged();
    void bytesMovedToTrashChanged();
    void itemsCompletedChanged();
    void currentItemNameChanged();
    void failedItemsChanged();
    void trashOwnershipWarningChanged();
    void notesChanged();
    void resultChanged();

private:
    DeletionSession(std::int64_t movedBytes, std::optional<Date> startedAt);
    void setFailedItems(std::vector<CleanFailureItem> items);

    std::int64_t totalBytes_ = 0;
    int totalItems_ = 0;
    bool isLiveRun_ = true;
    std::optional<Date> startedAt_;
    Phase phase_ = Phase::cleaning;
    std::int64_t bytesMovedToTrash_ = 0;
    int itemsCompleted_ = 0;
    std::optional<std::string> currentItemName_;
    std::int64_t finalBytesMovedToTrash_ = 0;
    double elapsedSeconds_ = 0;
    int failedCount_ = 0;
    int movedToTrashCount_ = 0;
    int removedPermanentlyCount_ = 0;
    std::vector<CleanFailureItem> failedItems_;
    bool trashOwnershipWarning_ = false;
    std::vector<std::string> notes_;
};

}  // namespace vantorel
