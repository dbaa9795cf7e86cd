#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Services/Deletion/Report/VolumeCapacity.h"
#include "Services/StorageOverview/LocalSnapshots.h"

namespace vantorel {

// The one holder of the start-up volume's local snapshots for the whole
// application. A removal reads the list afresh, applies the keep rule again
// to it, deletes, measures the space that came back, reads again and keeps
// its verdict while the list it was judged against is the one shown.
// Main thread only; the tool and the capacity readings run on pool threads.
class LocalSnapshotStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasTriedReading READ hasTriedReading NOTIFY hasTriedReadingChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)

public:
    // Each must be safe to call from any thread.
    struct Operations {
        std::function<std::optional<LocalSnapshots>()> read;
        std::function<void(const std::vector<std::string>& stamps)> deleteStamps;
        std::function<std::optional<VolumeCapacity>()> readCapacity;
        VolumeCapacityReader::Sleep sleep;
        // The snapshot tool is there at all.
        bool isAvailable = true;
    };
    struct LastRemoval {
        SnapshotRemovalOutcome outcome;
        std::vector<std::string> listed;  // the names shown when it was recorded

        bool operator==(const LastRemoval&) const = default;
    };

    // The snapshot tool of the tool table and the home folder's volume.
    static Operations live();
    explicit LocalSnapshotStore(Operations operations = live(), QObject* parent = nullptr);
    // The application's instance, created on first use.
    static LocalSnapshotStore& shared();

    // The latest successful reading; none until one succeeds.
    const std::optional<LocalSnapshots>& snapshots() const { return snapshots_; }
    bool hasTriedReading() const { return hasTriedReading_; }
    bool isRemoving() const { return isRemoving_; }
    bool isAvailable() const { return operations_.isAvailable; }
    const std::optional<LastRemoval>& lastRemoval() const { return lastRemoval_; }

    // One reading; its result is published unless a newer one started.
    QCoro::Task<> refresh();
    // Removes the targets still listed and not kept by the fresh list;
    // returns at once while another removal runs or with no targets.
    QCoro::Task<> remove(std::vector<LocalSnapshot> targets);
    // The last verdict while the list shown is the one it was judged
    // against (same names, same order); none otherwise.
    std::optional<SnapshotRemovalOutcome> currentRemovalOutcome() const;

signals:
    void snapshotsChanged();
    void hasTriedReadingChanged();
    void isRemovingChanged();
    void lastRemovalChanged();

private:
    QCoro::Task<std::optional<LocalSnapshots>> readLatest();
    void setIsRemoving(bool removing);
    void setLastRemoval(SnapshotRemovalOutcome outcome);
    std::vector<std::string> shownNames() const;

    Operations operations_;
    std::optional<LocalSnapshots> snapshots_;
    bool hasTriedReading_ = false;
    bool isRemoving_ = false;
    std::optional<LastRemoval> lastRemoval_;
    int latestPass_ = 0;
};

}  // namespace vantorel
