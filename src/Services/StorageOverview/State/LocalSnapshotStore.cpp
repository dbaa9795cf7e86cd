/*
 * Reads the list of local snapshots and removes chosen ones, with the tool run on pool threads and
 * the store's state changed between awaits. refresh() and remove() both read through readLatest(),
 * which numbers its readings so that a late one cannot replace a newer list. remove() holds
 * isRemoving_ for its whole run, so each early exit that leaves the store alive has to clear it. A
 * verdict is stored with the names shown at that moment, and currentRemovalOutcome() withholds it
 * once the names differ.
 */
#include "Services/StorageOverview/State/LocalSnapshotStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <set>
#include <thread>

#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"

namespace vantorel {

namespace {

constexpr int settleAttempts = 10;
constexpr VolumeCapacityReader::Seconds settleInterval{1.0};

}  // namespace

LocalSnapshotStore::Operations LocalSnapshotStore::live() {
    Operations operations;
    operations.read = [] { return LocalSnapshotReader::read(); };
    operations.deleteStamps = [](const std::vector<std::string>& stamps) { LocalSnapshotReader::deleteStamps(stamps); };
    // The home folder is looked up once, when live() runs, so later readings on any thread use the
    // same path.
    operations.readCapacity = [home = PlatformRoots::current().home] { return VolumeCapacityReader::read(home); };
    operations.sleep = [](VolumeCapacityReader::Seconds interval) { std::this_thread::sleep_for(interval); };
    operations.isAvailable = LocalSnapshotReader::isAvailable();
    return operations;
}

LocalSnapshotStore::LocalSnapshotStore(Operations operations, QObject* parent)
    : QObject(parent), operations_(std::move(operations)) {}

LocalSnapshotStore& LocalSnapshotStore::shared() {
    static LocalSnapshotStore* const store = new LocalSnapshotStore();
    return *store;
}

QCoro::Task<std::optional<LocalSnapshots>> LocalSnapshotStore::readLatest() {
    const int pass = ++latestPass_;
    QPointer<LocalSnapshotStore> self(this);
    // Futures are named before they are awaited: a temporary holding a
    // capture inside the awaited expression is destroyed twice by g++ 12.
    auto reading = QtConcurrent::run(operations_.read);
    auto listed = co_await reading;
    // The store may be gone after the wait. Its members are then off limits, but the listing
    // belongs to the coroutine and can still be returned.
    if (!self) co_return listed;
    if (!hasTriedReading_) {
        hasTriedReading_ = true;
        emit hasTriedReadingChanged();
    }
    // A reading overtaken by a newer one is dropped even when it ends last.
    if (listed && pass == latestPass_) {
        snapshots_ = listed;
        emit snapshotsChanged();
    }
    // The caller gets its own reading even when it was not published: if readings 1 and 2 overlap
    // and 1 ends last, the pass is 1 against 2 and only the shown list ignores it.
    co_return listed;
}

QCoro::Task<> LocalSnapshotStore::refresh() {
    co_await readLatest();
}

QCoro::Task<> LocalSnapshotStore::remove(std::vector<LocalSnapshot> targets) {
    // Tested and set without a suspension between: removals never overlap.
    if (isRemoving_ || targets.empty()) co_return;
    setIsRemoving(true);
    QPointer<LocalSnapshotStore> self(this);

    const auto listed = co_await readLatest();
    if (!self) co_return;
    // Without a fresh list the keep rule cannot be applied, so nothing is deleted.
    if (!listed) {
        setLastRemoval(SnapshotRemovalOutcome::unverified());
        setIsRemoving(false);
        co_return;
    }

    // The keep rule again, on the fresh list: a snapshot that became the
    // newest since the user looked is spared, one that went is not asked for.
    const auto names = listed->names();
    const std::set<std::string> listedNames(names.begin(), names.end());
    const auto kept = listed->keptStamps();
    std::vector<LocalSnapshot> doomed;
    for (auto& target : targets)
        if (listedNames.contains(target.name) && !kept.contains(target.stamp)) doomed.push_back(std::move(target));
    if (doomed.empty()) {
        setIsRemoving(false);
        co_return;
    }

    // Measured before the deletion, because the gain is counted from here.
    const auto baseline = operations_.readCapacity();
    // Snapshots sharing a stamp are asked for once: stamps A, A, B become A, B. All of them stay
    // in `doomed` for the verdict.
    std::vector<std::string> stamps;
    for (const auto& snapshot : doomed)
        if (std::find(stamps.begin(), stamps.end(), snapshot.stamp) == stamps.end()) stamps.push_back(snapshot.stamp);
    // The task owns copies of the operation and the stamps, so it can finish after the store is
    // destroyed.
    auto deletion = QtConcurrent::run([remove = operations_.deleteStamps, stamps] { remove(stamps); });
    co_await deletion;
    if (!self) co_return;

    std::optional<int64_t> since;
    if (baseline) since = baseline->availableBytes;
    auto settling = QtConcurrent::run([read = operations_.readCapacity, sleep = operations_.sleep, since] {
        const VolumeCapacityReader::AvailableBytes available = [&read]() -> std::optional<int64_t> {
            if (const auto capacity = read()) return capacity->availableBytes;
            return std::nullopt;
        };
        return VolumeCapacityReader::settledGain(since, settleAttempts, settleInterval, available, sleep);
    });
    const auto freed = co_await settling;
    if (!self) co_return;

    // This reading has to precede setLastRemoval(), which pairs the verdict with the names now
    // shown. Recorded earlier, the verdict would lapse as soon as the shortened list was
    // published.
    const auto after = co_await readLatest();
    if (!self) co_return;
    setLastRemoval(SnapshotRemovalOutcome::judge(doomed, after, freed));
    setIsRemoving(false);
}

std::optional<SnapshotRemovalOutcome> LocalSnapshotStore::currentRemovalOutcome() const {
    if (!lastRemoval_ || lastRemoval_->listed != shownNames()) return std::nullopt;
    return lastRemoval_->outcome;
}

// No reading yet and a reading without snapshots both give an empty list, so an unverified verdict
// recorded before the first success still counts as current.
std::vector<std::string> LocalSnapshotStore::shownNames() const {
    return snapshots_ ? snapshots_->names() : std::vector<std::string>{};
}

void LocalSnapshotStore::setIsRemoving(bool removing) {
    isRemoving_ = removing;
    emit isRemovingChanged();
}

void LocalSnapshotStore::setLastRemoval(SnapshotRemovalOutcome outcome) {
    lastRemoval_ = LastRemoval{outcome, shownNames()};
    emit lastRemovalChanged();
}

}  // namespace vantorel
