#include "Services/Store/KestroStore.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <iterator>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Services/Scan/LargeFileFilter.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Services/Store/TakenResult.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/PathContainment.h"

// The large-files step: three streams (known model stores, the large-file
// walk, loose weight files) fill one list, published in batches; exclusions
// made meanwhile are honoured; a completed run stamps its record and starts
// the duplicate check.
namespace vantorel {

namespace {

// Whether the excluded paths cover a row: equal, or below one of them.
bool covers(const std::set<std::string>& keys, const std::string& path) {
    if (keys.empty()) return false;
    if (keys.contains(path)) return true;
    for (const auto& key : keys) {
        const auto prefix = !key.empty() && key.back() == '/' ? key : key + "/";
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

// Rows are published every 25 arrivals, or every eighth of what is already
// shown once that is more. A publication merges its arrivals into the shown
// list where it stands, so each one moves every shown row once; the growing
// step keeps those moves from growing with the square of the rows (up to
// the cap below).
constexpr std::size_t largeFilePublishStep = 25;
constexpr std::size_t largeFilePublishFraction = 8;
// At most this many arrivals in one publication: the list model copies each
// arrival, and a publication of thousands kept the window from its frames
// for longer than a frame. The moves this adds stay small beside the copies.
constexpr std::size_t largeFilePublishCap = 1000;
// A list longer than this gives the window turns between the scan's last
// publication and the work that ends the scan.
constexpr std::size_t largeFileLongList = 1000;
// At most this many of the walk's events are taken in one turn: a fast walk
// leaves tens of thousands waiting, and taking them all at once moved every
// row to fresh memory in one stretch of the main thread.
constexpr std::size_t largeFileEventsPerTurn = 1000;

// What the end of a scan reads of every row, on a worker: the record's
// sizes, and whether any row can go to the Trash (the duplicate check's
// rows).
struct RecordedLargeFiles {
    KestroStore::RecordedLargeFileSizes sizes;
    bool anyTrashable = false;
};

RecordedLargeFiles recordedLargeFiles(const LargeFileRows& rows) {
    RecordedLargeFiles recorded;
    recorded.sizes.reserve(rows.size());
    for (const auto& row : rows) {
        recorded.sizes.emplace(row.id, std::pair{row.sizeBytes, row.category});
        recorded.anyTrashable = recorded.anyTrashable || row.canMoveToTrash;
    }
    return recorded;
}

// A finished duplicate check's sets as the list stands: the copies that
// left the list while the check ran are dropped (one walk over the list,
// looking up only the files the sets name), and each set's size becomes the
// smallest its rows have now.
DuplicateIndex settledDuplicates(const DuplicateIndex& found, const LargeFileRows& rows) {
    std::set<std::string> gone;
    if (!found.isEmpty()) {
        std::unordered_map<std::string_view, bool> seen;
        seen.reserve(found.groupIDByFileID().size());
        for (const auto& entry : found.groupIDByFileID()) seen.emplace(entry.first, false);
        for (const auto& file : rows)
            if (const auto listed = seen.find(file.id); listed != seen.end()) listed->second = true;
        for (const auto& [fileID, present] : seen)
            if (!present) gone.emplace(fileID);
    }
    return found.removing(gone).withDisplaySizes(rows);
}

// co_await: resumes on a later turn of the main thread's event loop, by a
// timer: a chain of posted events would keep the loop from its timers, and
// so the window from its frames, until the chain ends.
struct LargeFilePublishTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto once = std::make_shared<ResumeOnce>(waiting);
        QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, QCoreApplication::instance(),
                           [once] { once->resume(); });
    }
    void await_resume() const noexcept {}
};

// A list of at least this many places gets room for more made on a worker
// once less than a quarter of its memory is left: below, growing where it
// stands costs less than the hop.
constexpr std::size_t largeFileRoomFrom = 4096;
constexpr std::size_t largeFileRoomMargin = 4;

// Places of the list copied in one turn of the main thread, when a worker
// is to read the list as it stands: each slice lands in fresh memory, and
// 8,192 places of it (192 KB) took the main thread for over 4 ms.
constexpr std::size_t largeFileCopySlice = 2048;

// Below this many rows a replaced list is freed where it stands: handing
// it over would cost about as much.
constexpr std::size_t largeFileRetireThreshold = 256;

}  // namespace

void KestroStore::setLargeFiles(LargeFiles value) {
    if (largeFileSelection_) largeFileSelection_->listWillChange();
    LargeFiles previous = std::exchange(largeFiles_, std::move(value));
    largeFilesPreviousCount_ = previous.size();
    describeLargeFileChanges(previous);
    announceLargeFiles(previous);
}

void KestroStore::describeLargeFileChanges(const LargeFiles& previous) {
    // One comparison of the rows that stay serves the list model and every
    // reader of the change. A row whose text differs is a change to a
    // reader that keeps copies; to the list model only one that differs as
    // a row (a path spelt differently is the same path there). A publication
    // mostly keeps its rows in order: each pair is compared as it is matched,
    // while both rows are at hand.
    const auto& rows = largeFiles_;
    auto& from = largeFilesPreviousRows_;
    const auto compare = [&](std::size_t row, std::size_t before) {
        if (rows[row].isSameText(previous[before])) return;
        largeFilesTextChangedRows_.push_back(row);
        if (!(rows[row] == previous[before])) largeFilesRowChangedRows_.push_back(row);
    };
    from.assign(rows.size(), -1);
    const bool inOrder = matchLargeFileRowsInOrder(previous, rows, [&](std::size_t row, std::size_t before) {
        from[row] = static_cast<int>(before);
        compare(row, before);
    });
    if (inOrder) return;
    largeFilesTextChangedRows_.clear();
    largeFilesRowChangedRows_.clear();
    from = previousLargeFileRowsByID(previous, rows);
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (from[row] >= 0) compare(row, static_cast<std::size_t>(from[row]));
}

const std::vector<int>& KestroStore::largeFilesPreviousRows() const {
    if (largeFilesKnownChange_ && !largeFilesPreviousRowsMade_) {
        previousLargeFileRows(largeFilesPreviousCount_, largeFiles_.size(), largeFilesKnownChange_->removed,
                              largeFilesKnownChange_->inserted, largeFilesPreviousRows_);
        largeFilesPreviousRowsMade_ = true;
    }
    return largeFilesPreviousRows_;
}

void KestroStore::announceLargeFiles(const LargeFiles& previous) {
    if (largeFileSelection_) {
        if (largeFilesKnownChange_)
            largeFileSelection_->listChanged(largeFilesPreviousCount_, largeFilesKnownChange_->removed,
                                             largeFilesKnownChange_->inserted, largeFilesLeftHashes_);
        else
            largeFileSelection_->listChanged(largeFilesPreviousRows_);
    }
    ++largeFilesPublications_;
    emit largeFilesChanged();
    didAssign(largeFilesProperty{}, previous);
    largeFilesKnownChange_.reset();
    largeFilesPreviousRowsMade_ = false;
    largeFilesPreviousRows_.clear();
    largeFilesTextChangedRows_.clear();
    largeFilesRowChangedRows_.clear();
    largeFilesLeftHashes_.clear();
}

void KestroStore::didAssign(largeFilesProperty, const LargeFiles& previous) {
    if (largeFilesKnownChange_)
        largeFileModel_.follow(previous, largeFilesPreviousCount_, *largeFilesKnownChange_, largeFilesRowChangedRows_);
    else
        largeFileModel_.follow(previous, largeFilesPreviousCount_, largeFilesPreviousRows_, largeFilesRowChangedRows_);
    setLargeFilesRevision(largeFilesRevision() + 1);
    categoryInputsDidChange();
    retireReplacedLargeFiles(previous);
}

void KestroStore::retireReplacedLargeFiles(const LargeFiles& previous) {
    // A change in place shows the observer the list itself; only a list the
    // setter replaced is its own copy, freed the moment the observer returns.
    // Freeing 100,000 rows (each with its paths and texts) takes the main
    // thread longer than a frame, so a worker does it. The rows are plain
    // values that nothing else points into.
    if (&previous == &largeFiles() || previous.size() < largeFileRetireThreshold) return;
    auto retired = std::make_shared<LargeFiles>(std::move(const_cast<LargeFiles&>(previous)));
    releaseOnPool(std::move(retired));
}

void KestroStore::retireLeftLargeFiles(LargeFiles left) {
    if (left.size() < largeFileRetireThreshold) return;
    releaseOnPool(std::make_shared<LargeFiles>(std::move(left)));
}

void KestroStore::mergeLargeFileArrivals(std::vector<SharedLargeFile>& arrived) {
    // The arrivals are ordered by position, so no row moves twice: larger
    // first, then in the order they came. Sorted by sizes read once, not
    // through each row at every comparison.
    std::vector<std::pair<int64_t, std::size_t>> bySize;
    bySize.reserve(arrived.size());
    for (std::size_t at = 0; at < arrived.size(); ++at) bySize.emplace_back(arrived[at]->sizeBytes, at);
    std::ranges::sort(bySize, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::size_t> order;
    order.reserve(bySize.size());
    for (const auto& entry : bySize) order.push_back(entry.second);
    setLargeFilesInPlace([&](LargeFiles& files) {
        // The model is told where the arrivals went and compares no row.
        files.mergeLargerFirst(arrived, order, knownRowChanges_.emplace().inserted);
        return true;
    });
    arrived.clear();
    prepareLargeFileRoom();
}

void KestroStore::prepareLargeFileRoom() {
    const auto capacity = largeFiles_.capacity();
    if (largeFileRoomInFlight_ || capacity < largeFileRoomFrom ||
        capacity - largeFiles_.size() > capacity / largeFileRoomMargin)
        return;
    largeFileRoomInFlight_ = true;
    QPointer<KestroStore> self(this);
    // With the room come chunks for the shares of the rows that may fill it,
    // beyond those the list has in hand.
    const auto wanted = capacity * 2;
    const auto coming = wanted - largeFiles_.size();
    const auto shares = coming > largeFiles_.spareShares() ? coming - largeFiles_.spareShares() : 0;
    largeFileRoomFlow_ = startFlow([self, wanted, shares](RunningFlow&) -> QCoro::Task<> {
        auto making = takenResult(QtConcurrent::run(
            [wanted, shares] { return std::make_shared<LargeFiles::Room>(LargeFiles::makeRoom(wanted, shares)); }));
        auto room = co_await making;
        if (!self) co_return;
        self->largeFileRoomInFlight_ = false;
        const auto before = self->largeFiles_.capacity();
        releaseOnPool(std::make_shared<LargeFiles::Room>(self->largeFiles_.moveInto(std::move(*room))));
        if (self->largeFiles_.capacity() != before) ++self->largeFileRoomsTaken_;
        // A list that grew past this room meanwhile asks for the next.
        self->prepareLargeFileRoom();
    });
}

void KestroStore::mergeLargeFileArrivals(std::vector<LargeFile>& arrived) {
    std::vector<SharedLargeFile> blocks;
    blocks.reserve(arrived.size());
    for (auto& row : arrived) blocks.push_back(std::make_shared<const LargeFile>(std::move(row)));
    arrived.clear();
    mergeLargeFileArrivals(blocks);
}

QCoro::Task<> KestroStore::scanLargeFilesIfNeeded(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess() || isScanningLargeFiles() || state_.hasCompletedLargeFileScan) co_return;
    auto scan = scanLargeFiles(stop);
    co_await scan;
}

QCoro::Task<> KestroStore::scanLargeFiles(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess()) co_return;
    QPointer<KestroStore> self(this);
    const int generation = ++state_.largeFileScanGeneration;
    const auto live = [&] { return self && state_.largeFileScanGeneration == generation && !stop.stop_requested(); };

    setIsScanningLargeFiles(true);
    state_.hasCompletedLargeFileScan = false;
    state_.completedLargeFileFilter.reset();
    setLargeFiles({});
    setLargeFileScanSummary(std::nullopt);
    setLargeFileCategoryFilter("all");
    largeFileSelection_->setIds({});
    if (auto check = std::exchange(state_.duplicateScanTask, nullptr)) check->cancel();
    largeFileDuplicates_->reset();

    const auto filter = currentLargeFileFilter(*defaults_);
    const auto minBytes = minimumBytes(filter);
    const int staleDays = filter.ageDays;
    // The published list stays sorted, largest first, arrival order among
    // equals; `arrived` holds the rows since the last publication, merged
    // into it where it stands when that comes, so no publication copies the
    // rows already shown.
    std::vector<SharedLargeFile> arrived;
    int seenRevision = state_.exclusionRevision;
    std::optional<std::set<std::string>> exclusions;
    std::optional<LargeFileScanSummary> summary;
    const auto access = hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;

    const auto syncExclusions = [&] {
        if (state_.exclusionRevision == seenRevision) return;
        seenRevision = state_.exclusionRevision;
        exclusions = excludedPaths();
        const auto excluded = [&](const LargeFile& file) { return covers(*exclusions, file.id); };
        std::erase_if(arrived, [&](const SharedLargeFile& file) { return excluded(*file); });
        eraseLargeFilesIf(excluded);
    };
    const auto publish = [&] {
        syncExclusions();
        mergeLargeFileArrivals(arrived);
    };
    const auto dueForPublication = [&] {
        return arrived.size() >=
               std::min(largeFilePublishCap,
                        std::max(largeFilePublishStep, largeFiles().size() / largeFilePublishFraction));
    };
    const auto endEarly = [&] {
        if (self && state_.largeFileScanGeneration == generation) setIsScanningLargeFiles(false);
    };

    auto looseWeights = scanSources_.aiModels(minBytes, staleDays, access, AIModelScanPass::looseWeights);
    auto knownStores = scanSources_.aiModels(minBytes, staleDays, access, AIModelScanPass::knownStores);

    // Model stores and loose weights: excluded places are dropped on arrival.
    const auto readModels = [&](EventStream<LargeFile>& stream) -> QCoro::Task<bool> {
        while (true) {
            NextEvents<LargeFile> next(stream, stop);
            auto rows = co_await next;
            if (rows.empty()) co_return live();
            for (auto& row : rows) {
                if (!live()) co_return false;
                if (!ExcludedPathsStore::isExcluded(row.path))
                    arrived.push_back(std::make_shared<const LargeFile>(std::move(row)));
            }
        }
    };

    auto known = readModels(knownStores);
    if (!co_await known) co_return endEarly();
    publish();

    auto walk = scanSources_.largeFiles(minBytes, staleDays);
    while (true) {
        NextEvents<LargeFileScanEvent> next(walk, stop, largeFileEventsPerTurn);
        auto events = co_await next;
        if (events.empty()) break;
        const bool moreMayWait = events.size() == largeFileEventsPerTurn;
        for (std::size_t at = 0; at < events.size(); ++at) {
            if (!live()) co_return endEarly();
            auto& event = events[at];
            if (auto* finished = std::get_if<LargeFileScanEvents::Finished>(&event)) {
                summary = std::move(finished->summary);
                continue;
            }
            auto& row = std::get<LargeFileScanEvents::File>(event).file;
            syncExclusions();
            if (exclusions && covers(*exclusions, row->id)) continue;
            arrived.push_back(std::move(row));
            if (!dueForPublication()) continue;
            // More rows than the list's memory holds wait for the room a
            // worker is making: taken now, the list would grow where it
            // stands and fault in its fresh memory on the main thread.
            if (largeFileRoomInFlight_ && largeFiles().size() + arrived.size() > largeFiles().capacity()) {
                FlowEnd roomMade{runningFlow(largeFileRoomFlow_)};
                largeFileRoomAwaited_ = true;
                co_await roomMade;
                if (!self) co_return;
                largeFileRoomAwaited_ = false;
                if (!live()) co_return endEarly();
            }
            publish();
            // A fast walk leaves thousands of rows waiting at once: the
            // window gets its turn after each publication that has more
            // behind it.
            if (at + 1 < events.size()) co_await LargeFilePublishTurn{};
        }
        // The window gets its turn before the next events are taken.
        if (moreMayWait) co_await LargeFilePublishTurn{};
    }
    // The ended walk's stream is let go on a worker: the last of a long
    // walk's memory freed here was handed back to the system on the main
    // thread, for 5 ms at 100,000 rows.
    releaseOnPool(std::make_shared<decltype(walk)>(std::move(walk)));
    if (!live()) co_return endEarly();

    auto loose = readModels(looseWeights);
    if (!co_await loose) co_return endEarly();

    publish();
    // The window gets a turn before, and after, the record's reading of
    // every row.
    const auto turnForLongList = [&]() -> QCoro::Task<bool> {
        if (largeFiles().size() > largeFileLongList) co_await LargeFilePublishTurn{};
        co_return live();
    };
    auto turnBeforeRecord = turnForLongList();
    if (!co_await turnBeforeRecord) co_return endEarly();
    setLargeFileScanSummary(summary);
    state_.hasCompletedLargeFileScan = true;
    state_.completedLargeFileFilter = filter;
    stampScanRecords({OverviewCategory::largeFiles}, Clock::shared()->now(), filter);
    // The last scan's sizes, one entry a row: a long list's are freed on a
    // worker.
    auto lastSizes = std::exchange(state_.recordedLargeFileSizes, {});
    if (lastSizes.size() >= largeFileRetireThreshold)
        releaseOnPool(std::make_shared<decltype(lastSizes)>(std::move(lastSizes)));

    // The duplicate check and the record's later adjustments read the rows
    // as the scan left them: a copy of the list, which shares its rows, read
    // on workers, where each row's id is copied. A list changed meanwhile is
    // read again. Until the sizes are in, a removal leaves the record to the
    // refresh that follows it.
    auto turnAfterRecord = turnForLongList();
    if (!co_await turnAfterRecord) co_return endEarly();
    std::shared_ptr<const LargeFiles> rows;
    bool anyTrashable = false;
    for (;;) {
        auto copying = copyOfLargeFiles(stop);
        rows = co_await copying;
        if (!live()) co_return endEarly();
        const auto revision = largeFilesRevision();
        auto recording = takenResult(
            QtConcurrent::run([rows] { return std::make_shared<RecordedLargeFiles>(recordedLargeFiles(*rows)); }));
        const auto recorded = co_await recording;
        if (!live()) co_return endEarly();
        if (largeFilesRevision() != revision) {
            releaseOnPool(recorded);
            continue;
        }
        state_.recordedLargeFileSizes = std::move(recorded->sizes);
        anyTrashable = recorded->anyTrashable;
        break;
    }
    if (anyTrashable) startDuplicateScan(rows, generation);
    setIsScanningLargeFiles(false);
}

QCoro::Task<std::shared_ptr<const KestroStore::LargeFiles>> KestroStore::copyOfLargeFiles(std::stop_token stop) {
    // A slice a turn: the window keeps its frames while a long list is
    // copied, and a list changed between turns is copied again from its
    // start, so the copy is always one state of the list. A list longer
    // than a slice is copied into room a worker made and touched, with a
    // little more for rows that arrive meanwhile.
    QPointer<KestroStore> self(this);
    LargeFiles::Room room;
    if (const auto wanted = largeFiles().size(); wanted > largeFileCopySlice) {
        const auto capacity = wanted + wanted / largeFileRoomMargin;
        auto making = takenResult(QtConcurrent::run(
            [capacity] { return std::make_shared<LargeFiles::Room>(LargeFiles::makeRoom(capacity)); }));
        auto made = co_await making;
        if (!self || stop.stop_requested()) co_return std::make_shared<LargeFiles>();
        room = std::move(*made);
        ++largeFileCopyRoomsTaken_;
    }
    auto copy = std::make_shared<LargeFiles>(LargeFiles::beginCopyOf(largeFiles(), std::move(room)));
    while (!copy->copyMoreOf(largeFiles(), largeFileCopySlice)) {
        co_await LargeFilePublishTurn{};
        if (!self || stop.stop_requested()) break;
    }
    co_return copy;
}

void KestroStore::startDuplicateScan(std::shared_ptr<const LargeFiles> listed, int generation) {
    largeFileDuplicates_->beginChecking();
    QPointer<KestroStore> self(this);
    auto find = findDuplicates_;
    // The rows are shared with the list on their way to the worker, which
    // makes the check's own copy of those that can go to the Trash and
    // frees the rest: copying or freeing 100,000 rows holds the main thread
    // for longer than a frame.
    state_.duplicateScanTask =
        startFlow([self, find, shared = std::move(listed), generation](RunningFlow& running) mutable -> QCoro::Task<> {
            auto stop = running.stopToken();
            auto future = takenResult(QtConcurrent::run([find, rows = std::exchange(shared, nullptr), stop]() mutable {
                std::vector<LargeFile> files;
                for (const auto& row : *rows)
                    if (row.canMoveToTrash) files.push_back(row);
                rows.reset();
                return find ? find(files, stop) : DuplicateIndex::empty();
            }));
            auto result = co_await future;
            if (!self || self->state_.largeFileScanGeneration != generation) co_return;
            if (running.isCancelled()) {
                self->largeFileDuplicates_->cancelChecking();
                co_return;
            }
            // The sets are brought in line with the list as it is now on a
            // worker, from a copy of the list (over 100,000 rows and
            // thousands of sets this held the main thread for a third of a
            // second); a list changed meanwhile is read again.
            auto found = std::make_shared<const DuplicateIndex>(std::move(result));
            for (;;) {
                auto copying = self->copyOfLargeFiles(stop);
                auto rows = co_await copying;
                if (!self || self->state_.largeFileScanGeneration != generation) co_return;
                if (running.isCancelled()) {
                    self->largeFileDuplicates_->cancelChecking();
                    co_return;
                }
                const auto revision = self->largeFilesRevision();
                auto settling = takenResult(QtConcurrent::run(
                    [found, rows] { return std::make_shared<DuplicateIndex>(settledDuplicates(*found, *rows)); }));
                auto settled = co_await settling;
                if (!self || self->state_.largeFileScanGeneration != generation) co_return;
                if (running.isCancelled()) {
                    self->largeFileDuplicates_->cancelChecking();
                    co_return;
                }
                if (self->largeFilesRevision() != revision) {
                    releaseOnPool(std::move(settled));
                    continue;
                }
                self->largeFileDuplicates_->finish(std::move(*settled));
                break;
            }
            releaseOnPool(std::move(found));
        });
}

}  // namespace vantorel
