#pragma once

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/Deletion/Report/VolumeCapacity.h"

namespace vantorel {

// The total, used and free bytes of the volume that holds the user's home
// folder. Reads once at construction on the calling thread, afterwards
// always on a pool thread; a result older than one already shown is
// dropped, so a read that started later always wins. Main thread only.
class DiskSummaryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 totalDiskBytes READ totalDiskBytes NOTIFY totalDiskBytesChanged)
    Q_PROPERTY(qint64 usedDiskBytes READ usedDiskBytes NOTIFY usedDiskBytesChanged)
    Q_PROPERTY(qint64 freeDiskBytes READ freeDiskBytes NOTIFY freeDiskBytesChanged)
    // Whether the latest change should be shown animated.
    Q_PROPERTY(bool animatesChange READ animatesChange NOTIFY freeDiskBytesChanged)

public:
    // Must be safe to call from any thread.
    using Read = std::function<std::optional<VolumeCapacity>()>;

    explicit DiskSummaryStore(Read read = homeVolumeRead(), QObject* parent = nullptr);

    // The capacity of the volume holding the current home folder.
    static Read homeVolumeRead();

    qint64 totalDiskBytes() const { return totalDiskBytes_; }
    qint64 usedDiskBytes() const { return usedDiskBytes_; }
    qint64 freeDiskBytes() const { return freeDiskBytes_; }
    bool animatesChange() const { return animatesChange_; }
    int readsStarted() const { return readsStarted_; }

    // Publishes total, free and used (never below zero).
    void apply(const VolumeCapacity& capacity);
    // Starts the read loop, or asks the running loop for exactly one more
    // read however often it is called meanwhile. An animated request makes
    // the next published result animate.
    Q_INVOKABLE void refresh(bool animated = false);
    // Starts a read as the application leaves the foreground.
    Q_INVOKABLE void markBackgrounded();
    // Waits for the background read, then reads once more.
    QCoro::Task<> refreshAfterForegroundReturn();

signals:
    void totalDiskBytesChanged();
    void usedDiskBytesChanged();
    void freeDiskBytesChanged();

private:
    struct NumberedRead {
        int number = 0;
        QFuture<std::optional<VolumeCapacity>> result;
    };
    NumberedRead startRead();
    void publish(const VolumeCapacity& capacity, int number, bool animated);
    QCoro::Task<> runReadLoop();

    Read read_;
    qint64 totalDiskBytes_ = 0;
    qint64 usedDiskBytes_ = 0;
    qint64 freeDiskBytes_ = 0;
    bool animatesChange_ = false;
    std::optional<NumberedRead> backgroundRead_;
    bool readLoopRunning_ = false;
    bool readAgain_ = false;
    int readsStarted_ = 0;
    int newestPublishedRead_ = 0;
    bool pendingAnimation_ = false;
};

}  // namespace vantorel
