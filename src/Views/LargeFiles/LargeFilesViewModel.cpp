#include "LargeFilesViewModel.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "LargeFileSheetsPlan.h"

#include "Models/LargeFileSearch.h"
#include "Services/Store/ReleaseOnPool.h"
#include "Platform/UserDefaults.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/SortedPlaces.h"
#include "Utilities/State/QtText.h"
#include "Utilities/State/QuickLookPreview.h"
#include "Views/PageHeaders/ScanStatus.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::LargeFiles {

namespace {

// `spare` emptied, with room for `count` values, for a vector that is made
// again on every change: its memory is kept from the last time. Room made
// anew has some to spare, so that a list growing by a scan's publications
// fills the same memory again rather than fresh memory each time.
template <typename T>
std::vector<T> reuse(std::vector<T>& spare, std::size_t count) {
    auto values = std::move(spare);
    values.clear();
    if (values.capacity() < count) values.reserve(roomToGrow(count));
    return values;
}

const LargeFileRows& largeFilesOf(const KestroStore* store) {
    static const LargeFileRows none;
    return store ? store->largeFiles() : none;
}

}  // namespace

LargeFilesViewModel::LargeFilesViewModel(QObject* parent) : QObject(parent), clock_(Clock::shared()) {
    rows_.setClock(clock_);
    cards_.setClock(clock_);
}

void LargeFilesViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // Direct connections: the indices follow the rows in the turn the
        // store publishes them, so no index outlives its list.
        auto rebuildOn = [&](auto* sender, auto signal) {
            connections_.push_back(connect(sender, signal, this, [this] { rebuild(); }));
        };
        // The store tells, while it announces the rows, where each stood
        // before and which changed.
        connections_.push_back(connect(store_.data(), &KestroStore::largeFilesChanged, this, [this] {
            filesChanged_ = true;
            rebuild();
        }));
        rebuildOn(store_.data(), &KestroStore::largeFileCategoryFilterChanged);
        rebuildOn(store_.data(), &KestroStore::largeFileScanSummaryChanged);
        rebuildOn(store_.data(), &KestroStore::isDeletingChanged);
        rebuildOn(store_.data(), &KestroStore::isScanningLargeFilesChanged);
        rebuildOn(store_.data(), &KestroStore::scanRecordsChanged);
        rebuildOn(store_.data(), &KestroStore::scanQueueChanged);
        rebuildOn(&store_->largeFileDuplicates(), &LargeFileDuplicateIndex::isCheckingChanged);
        connections_.push_back(
            connect(&store_->largeFileDuplicates(), &LargeFileDuplicateIndex::indexChanged, this, [this] {
                duplicateIndex_ = store_->largeFileDuplicates().index();
                ++indexVersion_;
                rebuild();
            }));
        connections_.push_back(connect(&store_->largeFileSelection(), &LargeFileSelection::idsChanged, this,
                                       [this] { refreshSelection(); }));
        duplicateIndex_ = store_->largeFileDuplicates().index();
    }
    // Every mark is read from the store's set again.
    selectedMarks_.clear();
    retire(std::move(fileCopies_));
    fileCopies_.clear();
    sharedPublication_.reset();
    slotByID_.clear();
    hasRepeatedIDs_ = false;
    slotOfRow_.clear();
    rowOfSlot_.clear();
    freeSlots_.clear();
    filesChanged_ = true;
    rebuild();
    emit storeChanged();
}

void LargeFilesViewModel::setIsLoading(bool loading) {
    if (isLoading_ == loading) return;
    // A scan that ends under the list rebuilds it from the top.
    if (isLoading_ && !loading && contentState() == ContentState::List) ++scanGeneration_;
    isLoading_ = loading;
    emit isLoadingChanged();
    rebuild();
}

void LargeFilesViewModel::setSearchQuery(const QString& query) {
    if (searchQuery_ == query) return;
    searchQuery_ = query;
    emit searchQueryChanged();
    rebuild();
}

void LargeFilesViewModel::setDuplicatesOnly(bool only) {
    if (duplicatesOnly_ == only) return;
    duplicatesOnly_ = only;
    emit duplicatesOnlyChanged();
    rebuild();
}

void LargeFilesViewModel::setClock(std::shared_ptr<const Clock> clock) {
    clock_ = std::move(clock);
    rows_.setClock(clock_);
    cards_.setClock(clock_);
    rebuild();
}

// ---- Settings ------------------------------------------------------------------

SortOption LargeFilesViewModel::currentSort() const {
    if (!store_ || !store_->defaults()) return SortOption::sizeDesc;
    return storedSort(store_->defaults()->stringValue(std::string(sortKey)));
}

LargeFileSizeThreshold LargeFilesViewModel::sizeThreshold() const {
    if (!store_ || !store_->defaults()) return LargeFileSizeThreshold::mb100;
    return storedSize(store_->defaults()->integerValue(std::string(sizeKey)));
}

LargeFileAgeThreshold LargeFilesViewModel::ageThreshold() const {
    if (!store_ || !store_->defaults()) return LargeFileAgeThreshold::anyTime;
    return storedAge(store_->defaults()->integerValue(std::string(ageKey)));
}

QString LargeFilesViewModel::sort() const {
    return qtText(std::string(SortOptions::rawValue(currentSort())));
}

QString LargeFilesViewModel::sizeMenuLabel() const {
    return qtText(menuButtonLabel(sizeThreshold()));
}

QString LargeFilesViewModel::ageMenuLabel() const {
    return qtText(menuButtonLabel(ageThreshold()));
}

QVariantList LargeFilesViewModel::sizeOptions() const {
    QVariantList options;
    for (const auto size : allLargeFileSizeThresholds)
        options.push_back(QVariantMap{{QStringLiteral("value"), static_cast<int>(size)},
                                      {QStringLiteral("label"), qtText(label(size))}});
    return options;
}

QVariantList LargeFilesViewModel::ageOptions() const {
    QVariantList options;
    for (const auto age : allLargeFileAgeThresholds)
        options.push_back(QVariantMap{{QStringLiteral("value"), static_cast<int>(age)},
                                      {QStringLiteral("label"), qtText(label(age))}});
    return options;
}

// ---- The plan ------------------------------------------------------------------

TabInputs LargeFilesViewModel::inputs() const {
    return {largeFilesOf(store_), duplicateIndex_, chipStored_, std::string_view(), duplicatesOnly_, currentSort()};
}

LargeFilesViewModel::Spares LargeFilesViewModel::Spares::touched(std::size_t rows) {
    const auto room = roomToGrow(rows);
    Spares spares;
    spares.copies = touchedVector<std::unique_ptr<const LargeFile>>(room);
    spares.nameKeys = touchedVector<KeptNameKey>(room);
    spares.foldedTexts = touchedVector<std::string_view>(room);
    spares.previous = touchedVector<int>(room);
    spares.marks = touchedVector<char>(room);
    spares.rowFacts = touchedVector<RowFacts>(room);
    spares.storeSlots = touchedVector<int>(room);
    spares.reused = touchedVector<char>(room);
    spares.changed = touchedVector<char>(room);
    spares.stays = touchedVector<char>(room);
    return spares;
}

void LargeFilesViewModel::takeWarmedSpares() {
    auto warmed = warmedSpares_.takeIfReady();
    if (!warmed) return;
    // Whichever of the two is let go is freed on a worker.
    if (warmed->copies.capacity() > spare_.copies.capacity()) std::swap(*warmed, spare_);
    releaseOnPool(std::make_shared<Spares>(std::move(*warmed)));
}

void LargeFilesViewModel::warmSparesFor(std::size_t rows) {
    // The next change makes its per-row vectors in the spares: they are
    // warmed when they could not hold a list a little longer than this one.
    if (rows < warmedFromCount || spare_.copies.capacity() >= rows + rows / 16) return;
    warmedSpares_.start([rows] { return Spares::touched(rows); });
}

void LargeFilesViewModel::shareFiles() {
    takeWarmedSpares();
    const auto& files = largeFilesOf(store_);
    // The store tells where each row stood and which rows changed when it
    // knows, for the list this model shared last; else the walk finds them.
    static const std::vector<int> untold;
    const auto& storePrevious = store_ ? store_->largeFilesPreviousRows() : untold;
    const bool told = store_ && sharedPublication_ && *sharedPublication_ + 1 == store_->largeFilesPublications() &&
                      storePrevious.size() == files.size();
    splicedInPlace_ = told && shareSpliceInPlace(storePrevious);
    if (splicedInPlace_) return;
    // The copies of the last list, from which the rows kept are taken over
    // (a row the walk does not meet there is looked up by id); what is left
    // in it is let go once no shown row points to it.
    // Every per-row vector is made in the memory of the one it replaced two
    // lists ago: fresh memory for 100,000 rows costs more than filling it.
    auto before = std::move(fileCopies_);
    auto copies = reuse(spare_.copies, files.size());
    auto nameKeys = reuse(spare_.nameKeys, files.size());
    auto foldedTexts = reuse(spare_.foldedTexts, files.size());
    auto previous = reuse(spare_.previous, files.size());
    auto marks = reuse(spare_.marks, files.size());
    auto rowFacts = reuse(spare_.rowFacts, files.size());
    // Per row: whether its copy is the one kept from the last list.
    auto& reused = spare_.reused;
    reused.clear();
    auto& changed = spare_.changed;
    changed.clear();
    if (told) {
        assignWithRoom(changed, files.size(), char{0});
        for (const auto row : store_->largeFilesChangedRows())
            if (row < changed.size()) changed[row] = 1;
    }
    std::size_t next = 0;
    bool sameOrder = files.size() == before.size();
    for (const auto& file : files) {
        const std::size_t row = copies.size();
        std::optional<std::size_t> kept;
        bool sameText = false;
        if (told) {
            const int at = storePrevious[row];
            if (at >= 0 && at < static_cast<int>(before.size())) kept = static_cast<std::size_t>(at);
        } else if (next < before.size() && before[next] && before[next]->id == file.id) {
            kept = next++;
        } else if (const int found = storeIndexOf(file.id); found >= 0) {
            kept = static_cast<std::size_t>(found);
            next = *kept + 1;
        }
        // A second row with the id of a row already taken over is an arrival.
        if (kept && !before[*kept]) kept.reset();
        if (kept) sameText = told ? !changed[row] : before[*kept]->isSameText(file);
        sameOrder = sameOrder && kept && *kept == row;
        previous.push_back(kept ? static_cast<int>(*kept) : -1);
        // A row kept keeps its mark; only an arrival is looked up.
        marks.push_back(kept && *kept < selectedMarks_.size()
                            ? selectedMarks_[*kept]
                            : store_ && store_->largeFileSelection().isRowSelected(row));
        // A path spelt differently counts as a change, and the row is copied again.
        reused.push_back(sameText);
        rowFacts.push_back(sameText && *kept < rowFacts_.size() ? rowFacts_[*kept] : RowFacts::of(file));
        if (sameText) {
            copies.push_back(std::move(before[*kept]));
            nameKeys.push_back(*kept < nameKeys_.size() ? std::move(nameKeys_[*kept]) : KeptNameKey());
            foldedTexts.push_back(*kept < foldedTexts_.size()
                                      ? foldedTexts_[*kept]
                                      : searchTexts_.add(LargeFileSearch::foldedForSearch(file.searchHaystack)));
        } else {
            copies.push_back(std::make_unique<const LargeFile>(file));
            nameKeys.emplace_back();
            foldedTexts.push_back(searchTexts_.add(LargeFileSearch::foldedForSearch(file.searchHaystack)));
        }
    }
    keepSearchTextsCompact(foldedTexts);
    // The index follows the new places: the rows that left give up their
    // slots, a new or changed row's view points into the row now kept, and
    // only the slots' places are written again, not the index.
    auto& stays = spare_.stays;
    assignWithRoom(stays, before.size(), char{0});
    for (const int at : previous)
        if (at >= 0) stays[at] = 1;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (stays[k]) continue;
        if (before[k]) slotByID_.erase(before[k]->id);
        freeSlots_.push_back(slotOfRow_[k]);
    }
    auto rowSlots = reuse(spare_.storeSlots, copies.size());
    rowSlots.resize(copies.size());
    // What the orders carry over: where each kept row went, and the rows
    // that must be placed anew (arrivals and changed rows).
    carried_.version = filesVersion_ + 1;
    assignWithRoom(carried_.rowNowOfRowBefore, before.size(), -1);
    carried_.placed.clear();
    carried_.removed.clear();
    carried_.inOrder = true;
    int lastKept = -1;
    for (std::size_t k = 0; k < copies.size(); ++k) {
        const int at = previous[k];
        if (reused[k]) {
            rowSlots[k] = slotOfRow_[at];
            carried_.inOrder = carried_.inOrder && at > lastKept;
            lastKept = at;
            carried_.rowNowOfRowBefore[at] = static_cast<int>(k);
            continue;
        }
        carried_.placed.push_back(static_cast<int>(k));
        if (at >= 0) {
            rowSlots[k] = slotOfRow_[at];
            slotByID_.erase(before[at]->id);
        } else if (!freeSlots_.empty()) {
            rowSlots[k] = freeSlots_.back();
            freeSlots_.pop_back();
        } else {
            rowSlots[k] = static_cast<int>(rowOfSlot_.size());
            rowOfSlot_.push_back(-1);
        }
        // A second row with an id already listed: its ticks must then go
        // by id, so that both rows follow them.
        if (!slotByID_.emplace(copies[k]->id, rowSlots[k]).second) hasRepeatedIDs_ = true;
    }
    std::ranges::fill(rowOfSlot_, -1);
    for (std::size_t k = 0; k < rowSlots.size(); ++k) rowOfSlot_[rowSlots[k]] = static_cast<int>(k);
    rowOfSlotIsStale_ = false;
    spare_.storeSlots = std::exchange(slotOfRow_, std::move(rowSlots));
    fileCopies_ = std::move(copies);
    retire(std::move(before));
    spare_.copies = std::move(before);
    spare_.marks = std::exchange(selectedMarks_, std::move(marks));
    spare_.rowFacts = std::exchange(rowFacts_, std::move(rowFacts));
    spare_.nameKeys = std::exchange(nameKeys_, std::move(nameKeys));
    spare_.foldedTexts = std::exchange(foldedTexts_, std::move(foldedTexts));
    spare_.previous = std::exchange(previousStoreIndex_, std::move(previous));
    if (sameOrder) previousStoreIndex_.clear();
    filesChanged_ = false;
    sharedPublication_ = store_ ? std::optional(store_->largeFilesPublications()) : std::nullopt;
    ++filesVersion_;
    warmSparesFor(files.size());
}

bool LargeFilesViewModel::shareSpliceInPlace(const std::vector<int>& storePrevious) {
    // A change that only took rows out and put rows in (a cleanup, a scan's
    // arrivals) leaves the rows that stay in their order with their text:
    // each per-row list loses the entries of the rows that left and makes
    // room for the arrivals by moving the rest, where a rebuild would make
    // every entry again in another list.
    const auto& files = largeFilesOf(store_);
    const std::size_t count = fileCopies_.size();
    const std::size_t now = files.size();
    if (storePrevious.size() != now || !store_->largeFilesChangedRows().empty() || hasRepeatedIDs_ ||
        selectedMarks_.size() != count || rowFacts_.size() != count || nameKeys_.size() != count ||
        foldedTexts_.size() != count || slotOfRow_.size() != count)
        return false;
    int last = -1;
    std::size_t arrivals = 0;
    for (const int at : storePrevious) {
        if (at < 0) {
            ++arrivals;
            continue;
        }
        if (at <= last || at >= static_cast<int>(count)) return false;
        last = at;
    }
    // Many arrivals are the start of a new list, which the walk shares.
    if (arrivals > now / 8 + 64) return false;
    // The copy counts found for this list move with their rows too, so
    // that carrying the sets over writes no count again (an arrival has
    // none until the sets are found: a copy arriving has them found anew).
    const bool movesCounts = setsFor_ == std::pair{filesVersion_, indexVersion_} && copyCounts_.size() == count;
    carried_.version = filesVersion_ + 1;
    assignWithRoom(carried_.rowNowOfRowBefore, count, -1);
    carried_.placed.clear();
    carried_.removed.clear();
    carried_.inOrder = true;
    for (std::size_t row = 0; row < now; ++row) {
        if (const int at = storePrevious[row]; at >= 0)
            carried_.rowNowOfRowBefore[static_cast<std::size_t>(at)] = static_cast<int>(row);
        else
            carried_.placed.push_back(static_cast<int>(row));
    }
    // Runs of neighbouring rows move list by list, each as one block: row
    // by row, the six lists were six streams read and written at once.
    const auto moveRows = [&](std::size_t to, std::size_t from, std::size_t rows) {
        if (to == from) return;
        const auto move = [&](auto& list) {
            const auto first = list.begin() + static_cast<long>(from);
            const auto last = first + static_cast<long>(rows);
            if (to < from)
                std::move(first, last, list.begin() + static_cast<long>(to));
            else
                std::move_backward(first, last, list.begin() + static_cast<long>(to + rows));
        };
        move(fileCopies_);
        move(nameKeys_);
        move(foldedTexts_);
        move(selectedMarks_);
        move(rowFacts_);
        move(slotOfRow_);
        if (movesCounts) move(copyCounts_);
    };
    // The rows that left: what the chips count of them and the bytes of
    // their search texts are noted, their slots freed and their copies
    // retired, before the rest move up over them.
    chipDelta_ = {};
    std::size_t textsUsed = searchTextsUsed_;
    for (std::size_t k = 0; k < count; ++k) {
        if (carried_.rowNowOfRowBefore[k] >= 0) continue;
        carried_.removed.push_back(k);
        chipDelta_.counts.addMatching(rowFacts_[k], -1);
        textsUsed -= std::min(textsUsed, foldedTexts_[k].size());
        slotByID_.erase(fileCopies_[k]->id);
        freeSlots_.push_back(slotOfRow_[k]);
        rowOfSlot_[static_cast<std::size_t>(slotOfRow_[k])] = -1;
        retiredFiles_.push_back(std::move(fileCopies_[k]));
    }
    const auto resizeRows = [&](std::size_t rows) {
        fileCopies_.resize(rows);
        nameKeys_.resize(rows);
        foldedTexts_.resize(rows);
        selectedMarks_.resize(rows);
        rowFacts_.resize(rows);
        slotOfRow_.resize(rows);
        if (movesCounts) copyCounts_.resize(rows);
    };
    const std::size_t kept = closeSortedPlaces(count, carried_.removed, moveRows);
    resizeRows(kept);
    // The arrivals in (`carried_.placed`, ascending), the kept rows moved
    // down from the back.
    if (arrivals > 0) {
        resizeRows(now);
        openSortedPlaces(kept, carried_.placed, moveRows, [&](std::size_t row) {
            const auto& file = files[row];
            fileCopies_[row] = std::make_unique<const LargeFile>(file);
            nameKeys_[row] = KeptNameKey();
            foldedTexts_[row] = searchTexts_.add(LargeFileSearch::foldedForSearch(file.searchHaystack));
            selectedMarks_[row] = store_->largeFileSelection().isRowSelected(row);
            rowFacts_[row] = RowFacts::of(file);
            chipDelta_.counts.addMatching(rowFacts_[row], 1);
            textsUsed += foldedTexts_[row].size();
            if (movesCounts) copyCounts_[row].reset();
            int slot = 0;
            if (!freeSlots_.empty()) {
                slot = freeSlots_.back();
                freeSlots_.pop_back();
            } else {
                slot = static_cast<int>(rowOfSlot_.size());
                rowOfSlot_.push_back(-1);
            }
            slotOfRow_[row] = slot;
            rowOfSlot_[static_cast<std::size_t>(slot)] = static_cast<int>(row);
            // A second row with an id already listed: its ticks must then go
            // by id, so that both rows follow them.
            if (!slotByID_.emplace(fileCopies_[row]->id, slot).second) hasRepeatedIDs_ = true;
        });
    }
    keepSearchTextsCompact(foldedTexts_, textsUsed);
    previousStoreIndex_.assign(storePrevious.begin(), storePrevious.end());
    filesChanged_ = false;
    sharedPublication_ = store_->largeFilesPublications();
    ++filesVersion_;
    countsMovedFor_ = movesCounts ? filesVersion_ : -1;
    // The rows kept moved without their slots' places written: those are
    // written again when a row is next looked up by id.
    rowOfSlotIsStale_ = true;
    chipDelta_.version = filesVersion_;
    warmSparesFor(now);
    return true;
}

void LargeFilesViewModel::keepSearchTextsCompact(std::vector<std::string_view>& texts,
                                                 std::optional<std::size_t> usedBytes) {
    // The texts of rows that left or changed stay in the arena until it
    // holds more of them than of the texts in use, which then move to a
    // fresh arena in the list's order.
    constexpr std::size_t slack = std::size_t{1} << 20;
    std::size_t used = 0;
    if (usedBytes)
        used = *usedBytes;
    else
        for (const auto text : texts) used += text.size();
    searchTextsUsed_ = used;
    if (searchTexts_.heldBytes() <= 2 * used + slack) return;
    TextArena fresh;
    for (auto& text : texts) text = fresh.add(text);
    releaseOnPool(std::make_shared<TextArena>(std::exchange(searchTexts_, std::move(fresh))));
}

void LargeFilesViewModel::retire(std::vector<std::unique_ptr<const LargeFile>>&& copies) {
    for (auto& copy : copies)
        if (copy) retiredFiles_.push_back(std::move(copy));
    copies.clear();
}

void LargeFilesViewModel::releaseRetired() {
    // A whole list let go (a new scan) is freed on a worker: freeing 100,000
    // copies takes the main thread longer than a frame.
    constexpr std::size_t freedHere = 256;
    if (retiredFiles_.size() > freedHere)
        releaseOnPool(std::make_shared<std::vector<std::unique_ptr<const LargeFile>>>(std::move(retiredFiles_)));
    retiredFiles_.clear();
}

int LargeFilesViewModel::storeIndexOf(std::string_view id) const {
    if (rowOfSlotIsStale_) {
        std::ranges::fill(rowOfSlot_, -1);
        for (std::size_t row = 0; row < slotOfRow_.size(); ++row)
            rowOfSlot_[static_cast<std::size_t>(slotOfRow_[row])] = static_cast<int>(row);
        rowOfSlotIsStale_ = false;
    }
    const auto found = slotByID_.find(id);
    return found == slotByID_.end() ? -1 : rowOfSlot_[static_cast<std::size_t>(found->second)];
}

const std::vector<int>& LargeFilesViewModel::orderedRows(SortOption sort) {
    const auto k = static_cast<std::size_t>(sort);
    if (orderVersion_[k] == filesVersion_) return orderBySort_[k];
    if (orderVersion_[k] == filesVersion_ - 1 && carried_.version == filesVersion_ && carried_.inOrder &&
        carryOrder(sort, orderBySort_[k])) {
        orderVersion_[k] = filesVersion_;
        return orderBySort_[k];
    }
    static const DuplicateIndex noSets;
    TabInputs every{largeFilesOf(store_), noSets, LargeFileCategoryFilter::all, std::string_view(), false, sort};
    if (sort == SortOption::nameAZ) every.nameKeys = &nameKeys_;
    orderBySort_[k] = LargeFiles::visibleIndices(every, {});
    orderVersion_[k] = filesVersion_;
    return orderBySort_[k];
}

bool LargeFilesViewModel::carryOrder(SortOption sort, std::vector<int>& order) {
    // An order is by the sort's key, equal keys in list order: the rows
    // kept stay in that order (their places only grow or shrink together),
    // and the rows placed anew are merged in by key and place, which is
    // what a stable sort of the whole list gives.
    const auto& rows = fileCopies_;
    if (sort == SortOption::nameAZ && std::ranges::any_of(nameKeys_, [](const auto& key) { return !key; }))
        return false;
    const auto before = [&](int a, int b) {
        const bool byName = sort == SortOption::nameAZ;
        if (const int order = compareBySortKey(sort, *rows[a], *rows[b], byName ? &nameKeys_[a] : nullptr,
                                               byName ? &nameKeys_[b] : nullptr);
            order != 0)
            return order < 0;
        return a < b;
    };
    auto& kept = carried_.kept;
    kept.clear();
    kept.reserve(rows.size());
    for (const int was : order) {
        if (was < 0 || was >= static_cast<int>(carried_.rowNowOfRowBefore.size())) return false;
        if (const int now = carried_.rowNowOfRowBefore[was]; now >= 0) kept.push_back(now);
    }
    auto placed = carried_.placed;
    if (kept.size() + placed.size() != rows.size()) return false;
    std::ranges::sort(placed, before);
    // Merged as `std::merge` would, but each row placed anew finds its
    // place by halving: a merge compares the rows kept too, reading each
    // one's file, wherever the copies lie in memory.
    order.resize(rows.size());
    auto out = order.begin();
    auto from = kept.cbegin();
    for (const int row : placed) {
        const auto at = std::partition_point(from, kept.cend(), [&](int keptRow) { return before(keptRow, row); });
        out = std::copy(from, at, out);
        *out++ = row;
        from = at;
    }
    std::copy(from, kept.cend(), out);
    return true;
}

const std::vector<char>& LargeFilesViewModel::matchingRows(const std::string& query) {
    if (matchingVersion_ != filesVersion_) {
        // Their memory serves the next searches: a list of 100,000 marks
        // taken anew with every change of the list was fresh memory each
        // time.
        for (auto& entry : matchingByQuery_) spareMatching_.push_back(std::move(entry.second));
        matchingByQuery_.clear();
        matchingVersion_ = filesVersion_;
    }
    for (auto it = matchingByQuery_.begin(); it != matchingByQuery_.end(); ++it)
        if (it->first == query) {
            // The latest at the back, so the oldest is the one let go.
            std::rotate(it, it + 1, matchingByQuery_.end());
            return matchingByQuery_.back().second;
        }
    const auto& files = largeFilesOf(store_);
    std::vector<char> matching;
    if (!spareMatching_.empty()) {
        matching = std::move(spareMatching_.back());
        spareMatching_.pop_back();
    }
    assignWithRoom(matching, files.size(), char{1});
    // The query is folded once, each row's text once while the row stays.
    const auto pieces = LargeFileSearch::searchPieces(query);
    if (!pieces.empty() && foldedTexts_.size() == files.size()) {
        // A query that only adds to one kept can match only rows that
        // matched it: folding is letter by letter, so the pieces of the
        // longer one hold the pieces of the shorter.
        const std::vector<char>* narrower = nullptr;
        std::size_t longest = 0;
        for (const auto& [kept, rows] : matchingByQuery_)
            if (hasActiveQuery(kept) && query.starts_with(kept) && kept.size() >= longest) {
                narrower = &rows;
                longest = kept.size();
            }
        // The texts of the rows to compare are asked for ahead: one read
        // at a time, each text of the first letter's 100,000 is a wait.
        const std::size_t rows = files.size();
        for (std::size_t k = 0; k < rows; ++k) {
            if (const std::size_t next = k + readAhead; next < rows && (!narrower || (*narrower)[next])) {
                const auto text = foldedTexts_[next];
                if (!text.empty()) __builtin_prefetch(text.data());
                if (text.size() > 64) __builtin_prefetch(text.data() + 64);
            }
            if (narrower && !(*narrower)[k]) {
                matching[k] = 0;
                continue;
            }
            const auto folded = foldedTexts_[k];
            matching[k] = std::ranges::all_of(
                pieces, [&](const std::string& piece) { return folded.find(piece) != std::string_view::npos; });
        }
    } else if (!pieces.empty()) {
        for (std::size_t k = 0; k < files.size(); ++k) matching[k] = files[k].matches(query);
    }
    constexpr std::size_t keptSearches = 12;
    if (matchingByQuery_.size() >= keptSearches) {
        spareMatching_.push_back(std::move(matchingByQuery_.front().second));
        matchingByQuery_.erase(matchingByQuery_.begin());
    }
    matchingByQuery_.emplace_back(query, std::move(matching));
    return matchingByQuery_.back().second;
}

void LargeFilesViewModel::rebuild() {
    const bool shared = filesChanged_ || fileCopies_.size() != largeFilesOf(store_).size();
    if (shared) shareFiles();
    const auto query = searchQuery_.toStdString();
    chipStored_ = store_ ? store_->largeFileCategoryFilter() : std::string();
    auto in = inputs();
    in.query = query;
    if (in.sort == SortOption::nameAZ) {
        // Each row's key is made once, when the row first sorts by name.
        std::optional<QCollator> collator;
        for (std::size_t k = 0; k < nameKeys_.size(); ++k) {
            if (nameKeys_[k]) continue;
            if (!collator) collator = largeFileNameCollator();
            nameKeys_[k] = KeptNameKey(largeFileNameSortKey(*collator, fileCopies_[k]->displayName()));
        }
        in.nameKeys = &nameKeys_;
    }
    const auto& matching = matchingRows(query);
    in.matching = &matching;
    in.rowFacts = &rowFacts_;
    in.orderedRows = &orderedRows(in.sort);
    // The sets and copy counts follow the files and the duplicate index
    // alone; the search only hides sets of which no copy matches.
    bool setsCarried = false;
    const bool setsChanged = setsFor_ != std::pair{filesVersion_, indexVersion_};
    if (setsChanged) {
        setsCarried = setsFor_ == std::pair{filesVersion_ - 1, indexVersion_} && carrySets();
        setsFor_ = {filesVersion_, indexVersion_};
        if (!setsCarried) findSets();
    }
    // Rows only taken out and put in where they stand, the sets carried
    // over: every row kept shows the same copy, count and tick as before.
    const bool keptRowsAsShown = shared && splicedInPlace_ && setsCarried;
    const auto derivedFor = std::tuple{filesVersion_, indexVersion_, query};
    if (derivedFor != derivedFor_) {
        derivedFor_ = derivedFor;
        // Each set listed is copied over one listed for the last search, in
        // its memory: a letter typed lists up to every set again, and
        // 10,000 sets made and freed anew were as many allocations.
        std::size_t listed = 0;
        const auto list = [&](const LargeFileCategoryFilter::Section& section) {
            if (listed == unsortedSections_.size()) {
                if (spareSections_.empty()) {
                    unsortedSections_.push_back(section);
                } else {
                    unsortedSections_.push_back(std::move(spareSections_.back()));
                    spareSections_.pop_back();
                }
            }
            unsortedSections_[listed++] = section;
        };
        if (hasActiveQuery(query))
            for (const auto& section : allSections_)
                if (std::ranges::any_of(section.memberIndices, [&](int i) { return matching[i] != 0; })) list(section);
        while (unsortedSections_.size() > listed) {
            spareSections_.push_back(std::move(unsortedSections_.back()));
            unsortedSections_.pop_back();
        }
    }
    listedSections_ = hasActiveQuery(query) ? &unsortedSections_ : &allSections_;
    in.sections = listedSections_;
    // The sets are put in order only while they are listed: the flat list
    // counts them, in any order.
    const bool grouped = isDuplicatesFilterActive(in);
    // The list shown so far, kept to tell whether the rows changed at all.
    std::swap(visibleIndices_, shownIndices_);
    if (grouped) {
        orderSections(in);
        // The copies set after set: under the duplicate finder in the order
        // shown, under the chip in the order found, as the plan lists them.
        const auto& listed = *listedSections_;
        visibleIndices_.clear();
        for (std::size_t n = 0; n < listed.size(); ++n) {
            const auto& members =
                listed[in.duplicatesOnly ? static_cast<std::size_t>(sectionOrder_[n]) : n].memberIndices;
            visibleIndices_.insert(visibleIndices_.end(), members.begin(), members.end());
        }
    } else {
        sectionOrder_.clear();
        fillVisibleIndices(in, *in.sections, visibleIndices_);
    }
    // The chips count the sets in any order.
    const bool hasRemovableDownloads = store_ && store_->hasRemovableDownloads();
    if (const auto chipRowFor = std::tuple{filesVersion_, indexVersion_, query, hasRemovableDownloads};
        chipRowFor != chipRowFor_) {
        chipRowFor_ = chipRowFor;
        fillChipRow(chipRow_, countChips(in), in, *in.sections, hasRemovableDownloads);
    }

    // A new chip, sort, search or list kind brings a new order: the list
    // starts over. Anything else arrives as insertions and removals.
    const auto orderKey = activeChip().toStdString() + "\n" + std::string(SortOptions::rawValue(currentSort())) + "\n" +
                          query + "\n" + (grouped ? "grouped" : "flat");
    const bool reset = orderKey != orderKey_;
    orderKey_ = orderKey;
    // The same rows in the same order, with the same copies, counts and
    // ticks: what the store announced (a scan's state, the queue, a chip
    // that gives the same rows) changes no row, and 100,000 rows compared
    // with what they show cost milliseconds.
    const bool sameRows = !grouped && !reset && !shared && !setsChanged &&
                          rows_.rows().size() == visibleIndices_.size() && visibleIndices_ == shownIndices_;

    if (grouped) {
        rows_.apply({}, reset);
    } else if (sameRows) {
    } else if (reset) {
        rows_.apply(flatRowsInOrder(), true);
    } else if (keptRowsAsShown && spliceShownRows()) {
    } else {
        // Where each row stood in the flat list shown so far, found through
        // the files' old places rather than by looking their ids up; the
        // rows that stay are taken over, only arrivals are made.
        auto& oldRows = oldRows_;
        oldRows.clear();
        oldRows.reserve(visibleIndices_.size());
        for (std::size_t k = 0; k < visibleIndices_.size(); ++k) {
            const int index = visibleIndices_[k];
            if (k + readAhead < visibleIndices_.size()) {
                const int next = visibleIndices_[k + readAhead];
                if (previousStoreIndex_.empty())
                    prefetchAt(shownRowOfFile_, next);
                else
                    prefetchAt(previousStoreIndex_, next);
            }
            const int before = previousStoreIndex_.empty() ? index : previousStoreIndex_[index];
            oldRows.push_back(before >= 0 && before < static_cast<int>(shownRowOfFile_.size()) ? shownRowOfFile_[before]
                                                                                               : -1);
        }
        const auto rowAt = [&](std::size_t k) { return fileRow(visibleIndices_[k], false); };
        // A row that stays shows the same copy with the same count and tick
        // as a rule: it is then left as it is, its place in the store's list
        // (which a removal above it moves) read from `visibleIndices_`. Where
        // every kept row is known to show as it did, none is read again, and
        // one that shows another copy makes the list anew.
        const auto refresh = [&](FileRow& row, std::size_t k) {
            if (k + readAhead < visibleIndices_.size()) prefetchRow(visibleIndices_[k + readAhead]);
            const int index = visibleIndices_[k];
            const bool selected = index < static_cast<int>(selectedMarks_.size()) && selectedMarks_[index];
            if (row.file == fileCopies_[static_cast<std::size_t>(index)].get() && !row.isNested &&
                row.copyCount == copyCounts_[index] && row.isSelected == selected)
                return false;
            const FileRow before = row;
            row = rowAt(k);
            return !(row == before);
        };
        rows_.follow(
            oldRows, rowAt, refresh,
            [&](const FileRow& row, std::size_t k) {
                if (k + readAhead < visibleIndices_.size()) prefetchAt(fileCopies_, visibleIndices_[k + readAhead]);
                const auto* copy = fileCopies_[static_cast<std::size_t>(visibleIndices_[k])].get();
                return row.file == copy || (!keptRowsAsShown && row.file && row.file->id == copy->id);
            },
            keptRowsAsShown);
    }
    std::vector<CardRow> cards;
    if (grouped) {
        const auto& files = largeFilesOf(store_);
        cards.reserve(sectionOrder_.size());
        for (const int shown : sectionOrder_) {
            const auto& section = (*listedSections_)[static_cast<std::size_t>(shown)];
            CardRow card{section.groupID, {}};
            card.members.reserve(section.memberIndices.size());
            for (const int index : section.memberIndices)
                if (index >= 0 && index < static_cast<int>(files.size())) card.members.push_back(fileRow(index, true));
            cards.push_back(std::move(card));
        }
    }
    cards_.apply(std::move(cards), reset);
    previousStoreIndex_.clear();
    // No row points to a copy let go any more.
    releaseRetired();
    if (!sameRows) indexShownRows();
    emit planChanged();
    emit selectionChanged();
}

ChipCounts LargeFilesViewModel::countChips(const TabInputs& in) {
    // Under no search every row counts: after rows only left and arrived
    // where they stand, the counts of the list before are brought up to
    // date by those rows alone, where counting reads every row's facts.
    if (hasActiveQuery(in.query) || in.duplicatesOnly) {
        chipCountsFor_ = -1;
        return chipCounts(in);
    }
    if (chipCountsFor_ == filesVersion_ - 1 && chipDelta_.version == filesVersion_) {
        const auto& delta = chipDelta_.counts;
        chipCounts_.matching += delta.matching;
        chipCounts_.iCloudMatching += delta.iCloudMatching;
        for (std::size_t k = 0; k < delta.byCategory.size(); ++k) {
            chipCounts_.byCategory[k] += delta.byCategory[k];
            chipCounts_.present[k] = chipCounts_.byCategory[k] > 0;
        }
    } else if (chipCountsFor_ != filesVersion_) {
        chipCounts_ = chipCounts(in);
    }
    chipCountsFor_ = filesVersion_;
    return chipCounts_;
}

void LargeFilesViewModel::orderSections(const TabInputs& in) {
    const auto orderedFor = std::tuple{filesVersion_, indexVersion_, std::string(in.query)};
    if (orderedFor != sectionOrdersFor_) {
        sectionOrdersFor_ = orderedFor;
        hasSectionOrder_.fill(false);
    }
    const auto k = static_cast<std::size_t>(in.sort);
    if (!hasSectionOrder_[k]) {
        makeSectionOrder(in, sectionOrderBySort_[k]);
        hasSectionOrder_[k] = true;
    }
    sectionOrder_ = sectionOrderBySort_[k];
}

void LargeFilesViewModel::makeSectionOrder(const TabInputs& in, std::vector<int>& order) {
    // The order `sortedSections` gives: a stable sort of the listed sets by
    // the sort's key. Each set's key is read from the rows' facts, not the
    // rows, and the sets sorted by it with their place breaking ties.
    const auto& sections = *listedSections_;
    order.resize(sections.size());
    if (in.sort == SortOption::nameAZ) {
        if (makeSectionOrderByName(in, order)) return;
        // A key not kept: the sets' first names keyed here, as the plan does.
        const auto collator = largeFileNameCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(sections.size());
        for (const auto& section : sections) {
            const int first = section.memberIndices.empty() ? -1 : section.memberIndices.front();
            const bool listed = first >= 0 && first < static_cast<int>(fileCopies_.size());
            keys.push_back(largeFileNameSortKey(collator, listed ? fileCopies_[first]->displayName() : std::string()));
        }
        for (std::size_t n = 0; n < order.size(); ++n) order[n] = static_cast<int>(n);
        std::ranges::stable_sort(order, [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        return;
    }
    auto& keyed = keyedScratch_;
    keyed.clear();
    keyed.reserve(sections.size());
    const bool bySize = in.sort == SortOption::sizeDesc || in.sort == SortOption::sizeAsc;
    for (std::size_t n = 0; n < sections.size(); ++n) {
        const auto& section = sections[n];
        if (bySize) {
            keyed.emplace_back(section.displayedReclaimableBytes(), static_cast<int>(n));
            continue;
        }
        Date latest = distantPast();
        for (const int i : section.memberIndices)
            if (i >= 0 && i < static_cast<int>(rowFacts_.size())) latest = std::max(latest, rowFacts_[i].lastUsed);
        keyed.emplace_back(latest.time_since_epoch().count(), static_cast<int>(n));
    }
    const bool descending = in.sort == SortOption::sizeDesc || in.sort == SortOption::dateNewest;
    std::ranges::sort(keyed, [descending](const auto& a, const auto& b) {
        if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    });
    for (std::size_t n = 0; n < keyed.size(); ++n) order[n] = keyed[n].second;
}

bool LargeFilesViewModel::makeSectionOrderByName(const TabInputs& in, std::vector<int>& order) {
    // Every row in name order is at hand: each set stands where its first
    // copy stands in it (comparing 10,000 names' keys while sorting cost
    // several milliseconds), and only neighbours whose first names compare
    // equal are compared, to stand in the sets' own order as a stable sort
    // of the sets by name leaves them.
    const auto& sections = *listedSections_;
    const std::size_t rows = nameKeys_.size();
    if (!in.orderedRows || in.orderedRows->size() != rows || rowFacts_.size() != rows) return false;
    auto& rank = rankScratch_;
    rank.resize(rows);
    for (std::size_t k = 0; k < rows; ++k) rank[static_cast<std::size_t>((*in.orderedRows)[k])] = static_cast<int>(k);
    auto& keyed = keyedScratch_;
    keyed.clear();
    keyed.reserve(sections.size());
    for (std::size_t n = 0; n < sections.size(); ++n) {
        const auto& members = sections[n].memberIndices;
        if (members.empty() || members.front() < 0 || static_cast<std::size_t>(members.front()) >= rows ||
            !nameKeys_[members.front()])
            return false;
        keyed.emplace_back(rank[members.front()], static_cast<int>(n));
    }
    std::ranges::sort(keyed);
    const auto firstKey = [&](const std::pair<int64_t, int>& set) -> const KeptNameKey& {
        return nameKeys_[sections[set.second].memberIndices.front()];
    };
    for (std::size_t start = 0; start < keyed.size();) {
        std::size_t end = start + 1;
        while (end < keyed.size() && firstKey(keyed[end]).compare(firstKey(keyed[end - 1])) == 0) ++end;
        if (end - start > 1)
            std::sort(keyed.begin() + static_cast<long>(start), keyed.begin() + static_cast<long>(end),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
        start = end;
    }
    for (std::size_t n = 0; n < keyed.size(); ++n) order[n] = keyed[n].second;
    return true;
}

std::vector<LargeFileCategoryFilter::Section> LargeFilesViewModel::sections() const {
    std::vector<LargeFileCategoryFilter::Section> shown;
    for (const int n : sectionOrder_) shown.push_back((*listedSections_)[static_cast<std::size_t>(n)]);
    return shown;
}

void LargeFilesViewModel::findSets() {
    allSections_.clear();
    assignWithRoom(copyCounts_, fileCopies_.size(), std::optional<int>());
    for (const auto& group : duplicateIndex_.groups()) {
        std::vector<int> found;
        for (const auto& fileID : group.fileIDs)
            if (const int at = storeIndexOf(fileID); at >= 0) {
                found.push_back(at);
                copyCounts_[at] = group.copyCount();
            }
        if (found.size() >= 2) allSections_.push_back({group.id, group.sizeBytes, std::move(found)});
    }
}

bool LargeFilesViewModel::carrySets() {
    // The sets found for the last list hold for this one when no row placed
    // anew (arrived or changed) is a copy of any set: then each set finds
    // the copies it found that stay, only at their new places, and a set
    // left with fewer than two is not shown, as a fresh search would find.
    // A list mostly new is searched afresh, which costs less than the
    // look-ups.
    if (carried_.version != filesVersion_ || hasRepeatedIDs_) return false;
    const auto& now = carried_.rowNowOfRowBefore;
    // The counts moved with their rows already, or are moved here.
    const bool countsMoved = countsMovedFor_ == filesVersion_;
    if (copyCounts_.size() != (countsMoved ? fileCopies_.size() : now.size()) ||
        carried_.placed.size() > fileCopies_.size() / 8 + 16)
        return false;
    const auto& setOfFile = duplicateIndex_.groupIDByFileID();
    for (const int row : carried_.placed)
        if (setOfFile.contains(fileCopies_[static_cast<std::size_t>(row)]->id)) return false;
    if (!countsMoved) {
        auto counts = std::move(spareCopyCounts_);
        assignWithRoom(counts, fileCopies_.size(), std::optional<int>());
        for (std::size_t before = 0; before < now.size(); ++before)
            if (copyCounts_[before] && now[before] >= 0)
                counts[static_cast<std::size_t>(now[before])] = copyCounts_[before];
        spareCopyCounts_ = std::exchange(copyCounts_, std::move(counts));
    }
    bool copiesLeft = false;
    for (auto& section : allSections_)
        for (int& member : section.memberIndices) {
            member = now[static_cast<std::size_t>(member)];
            copiesLeft = copiesLeft || member < 0;
        }
    if (copiesLeft) {
        for (auto& section : allSections_) std::erase(section.memberIndices, -1);
        std::erase_if(allSections_, [](const auto& section) { return section.memberIndices.size() < 2; });
    }
    return true;
}

std::vector<FileRow> LargeFilesViewModel::flatRowsInOrder() {
    // Made in the memory of a list replaced before; in an order other than
    // the store's each row's copy, count and tick are asked for ahead.
    auto rows = rows_.spareRows(visibleIndices_.size());
    for (std::size_t k = 0; k < visibleIndices_.size(); ++k) {
        if (k + readAhead < visibleIndices_.size()) prefetchRow(visibleIndices_[k + readAhead]);
        rows.push_back(fileRow(visibleIndices_[k], false));
    }
    return rows;
}

bool LargeFilesViewModel::spliceShownRows() {
    // The flat list shows the visible rows of the list before. Rows that
    // only left and arrived where they stand keep the others in their order
    // under any sort, chip and search, each with its copy, count and tick:
    // the rows that left are found where they showed, the arrivals that show
    // where they show now, and nothing else is read.
    if (rows_.rows().size() != shownIndices_.size() || previousStoreIndex_.size() != fileCopies_.size()) return false;
    auto& removed = splicedOut_;
    removed.clear();
    for (const auto before : carried_.removed)
        if (before < shownRowOfFile_.size() && shownRowOfFile_[before] >= 0)
            removed.push_back(static_cast<std::size_t>(shownRowOfFile_[before]));
    std::ranges::sort(removed);
    auto& inserted = splicedIn_;
    inserted.clear();
    const std::size_t shown = visibleIndices_.size();
    for (std::size_t k = 0; k < shown; ++k) {
        if (k + readAhead < shown) prefetchAt(previousStoreIndex_, visibleIndices_[k + readAhead]);
        if (previousStoreIndex_[static_cast<std::size_t>(visibleIndices_[k])] < 0) inserted.push_back(k);
    }
    if (rows_.rows().size() - removed.size() + inserted.size() != shown) return false;
    return rows_.splice(removed, inserted, [&](std::size_t k) { return fileRow(visibleIndices_[k], false); });
}

void LargeFilesViewModel::indexShownRows() {
    assignWithRoom(shownRowOfFile_, fileCopies_.size(), -1);
    // With no card shown before, every place is -1 already.
    if (cardsIndexed_)
        assignWithRoom(cardOfFile_, fileCopies_.size(), -1);
    else if (cardOfFile_.capacity() < fileCopies_.size())
        assignWithRoom(cardOfFile_, fileCopies_.size(), -1);
    else
        cardOfFile_.resize(fileCopies_.size(), -1);
    cardsIndexed_ = !cards_.rows().empty();
    // The flat list shows the visible rows in order (a row kept over a
    // change does not carry its new place).
    const std::size_t shown = std::min(rows_.rows().size(), visibleIndices_.size());
    for (std::size_t k = 0; k < shown; ++k) {
        if (k + readAhead < shown) prefetchAt(shownRowOfFile_, visibleIndices_[k + readAhead]);
        if (const int file = visibleIndices_[k]; file >= 0 && file < static_cast<int>(shownRowOfFile_.size()))
            shownRowOfFile_[file] = static_cast<int>(k);
    }
    const auto& cards = cards_.rows();
    for (std::size_t k = 0; k < cards.size(); ++k)
        for (const auto& member : cards[k].members)
            if (member.storeIndex >= 0 && member.storeIndex < static_cast<int>(cardOfFile_.size()))
                cardOfFile_[member.storeIndex] = static_cast<int>(k);
}

void LargeFilesViewModel::prefetchRow(int index) const {
    prefetchAt(fileCopies_, index);
    prefetchAt(copyCounts_, index);
    prefetchAt(selectedMarks_, index);
}

FileRow LargeFilesViewModel::fileRow(int index, bool isNested) const {
    FileRow row;
    // A flat row's place is its visible index's: a place kept in the row
    // would have to be written into every row below a removal.
    row.storeIndex = isNested ? index : -1;
    row.file = fileCopies_[static_cast<std::size_t>(index)].get();
    row.isNested = isNested;
    if (!isNested) row.copyCount = copyCounts_[index];
    row.isSelected = index < static_cast<int>(selectedMarks_.size()) && selectedMarks_[index];
    return row;
}

void LargeFilesViewModel::refreshSelection() {
    const auto& selection = store_->largeFileSelection();
    // The files whose mark flipped, by place in the store's list. A change
    // that names its rows is followed row by row; a whole new set is read
    // against every row. The lists are made in the memory of the last
    // change's (taken out while the models' signals run): Select All over
    // 100,000 rows otherwise grew each anew.
    auto scratch = std::move(selectionScratch_);
    auto& flipped = scratch.flipped;
    flipped.clear();
    const auto mark = [&](std::size_t file, bool isSelected) {
        if (file >= selectedMarks_.size() || (selectedMarks_[file] != 0) == isSelected) return;
        selectedMarks_[file] = isSelected;
        flipped.push_back(static_cast<int>(file));
    };
    if (const auto* change = selection.announcedChange()) {
        flipped.reserve(change->rows.size());
        for (const int file : change->rows) mark(static_cast<std::size_t>(file), change->isSelected);
    } else {
        for (std::size_t file = 0; file < fileCopies_.size(); ++file) mark(file, selection.isRowSelected(file));
    }
    // The rows that show them, announced in runs: put in display order by
    // marking the rows shown (a flip of every row sorts nothing).
    auto& rowFlipped = scratch.rowFlipped;
    assignWithRoom(rowFlipped, rows_.rows().size(), char{0});
    std::map<int, std::vector<int>> byCard;
    for (const int file : flipped) {
        if (file >= static_cast<int>(shownRowOfFile_.size())) continue;
        if (const int row = shownRowOfFile_[file]; row >= 0 && row < static_cast<int>(rowFlipped.size()))
            rowFlipped[row] = 1;
        if (cardOfFile_[file] >= 0) byCard[cardOfFile_[file]].push_back(file);
    }
    auto& rows = scratch.rows;
    rows.clear();
    rows.reserve(flipped.size());
    for (std::size_t row = 0; row < rowFlipped.size(); ++row)
        if (rowFlipped[row]) rows.push_back(static_cast<int>(row));
    rows_.changeRowsAt(rows, [&](FileRow& row, std::size_t n) {
        const auto at = static_cast<std::size_t>(rows[n]);
        if (at < visibleIndices_.size())
            row.isSelected = selectedMarks_[static_cast<std::size_t>(visibleIndices_[at])] != 0;
    });
    for (const auto& cardChanges : byCard) {
        const auto& files = cardChanges.second;
        cards_.changeRowAt(cardChanges.first, [&](CardRow& row) {
            for (auto& member : row.members)
                if (std::ranges::find(files, member.storeIndex) != files.end())
                    member.isSelected = selectedMarks_[static_cast<std::size_t>(member.storeIndex)] != 0;
        });
    }
    selectionScratch_ = std::move(scratch);
    emit selectionChanged();
}

std::vector<std::string> LargeFilesViewModel::visibleIDs() const {
    std::vector<std::string> ids;
    const auto& files = largeFilesOf(store_);
    for (const int index : visibleIndices_)
        if (index >= 0 && index < static_cast<int>(files.size())) ids.push_back(files[index].id);
    return ids;
}

QVariantList LargeFilesViewModel::chips() const {
    QVariantList list;
    for (const auto& chip : chipRow_.chips)
        list.push_back(QVariantMap{{QStringLiteral("id"), qtText(chip.id)},
                                   {QStringLiteral("title"), qtText(chip.title)},
                                   {QStringLiteral("symbol"), qtText(chip.symbol)},
                                   {QStringLiteral("count"), chip.count},
                                   {QStringLiteral("checkFirst"), chip.checkFirstTier}});
    return list;
}

QString LargeFilesViewModel::activeChip() const {
    return qtText(LargeFiles::activeChip(inputs()));
}

bool LargeFilesViewModel::isCheckingDuplicates() const {
    return store_ && store_->largeFileDuplicates().isChecking();
}

bool LargeFilesViewModel::showsControls() const {
    return !store_ || !store_->isAwaitingFirstLargeFileScan();
}

bool LargeFilesViewModel::showsGroupedList() const {
    return isDuplicatesFilterActive(inputs());
}

LargeFilesViewModel::ContentState LargeFilesViewModel::contentState() const {
    const auto& files = largeFilesOf(store_);
    if (!files.empty()) return visibleIndices_.empty() ? ContentState::FilteredEmpty : ContentState::List;
    if (!store_) return ContentState::Empty;
    const auto status = PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_);
    if (store_->isAwaitingFirstLargeFileScan() || status.kind == PageHeaders::ScanWaitStatus::Kind::scanning)
        return store_->largeFilesLastScan() ? ContentState::LastScan : ContentState::Placeholder;
    return ContentState::Empty;
}

QString LargeFilesViewModel::lastScanTitle() const {
    if (!store_) return {};
    return qtText(lastScanCapsuleTitle(PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_)));
}

QString LargeFilesViewModel::lastScanSubtitle() const {
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    return lastScan ? qtText(lastScanCapsuleSubtitle(*lastScan, clock_->now())) : QString();
}

bool LargeFilesViewModel::lastScanShowsClock() const {
    return store_ && lastScanCapsuleShowsClock(PageHeaders::scanWaitStatus(*store_, ScanStep::largeFiles, isLoading_));
}

QVariantList LargeFilesViewModel::lastScanChips() const {
    QVariantList list;
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    if (!lastScan) return list;
    for (const auto& chip : LargeFiles::lastScanChips(*lastScan))
        list.push_back(QVariantMap{{QStringLiteral("title"), qtText(chip.title)},
                                   {QStringLiteral("symbol"), qtText(chip.symbol)},
                                   {QStringLiteral("count"), static_cast<double>(chip.count)},
                                   {QStringLiteral("isSelected"), chip.isSelected}});
    return list;
}

QVariantList LargeFilesViewModel::lastScanRowWidths() const {
    QVariantList list;
    const auto lastScan = store_ ? store_->largeFilesLastScan() : std::nullopt;
    if (!lastScan) return list;
    for (const int width : lastScanSkeletonRows(lastScan->count)) list.push_back(width);
    return list;
}

QString LargeFilesViewModel::listIdentity() const {
    return QStringLiteral("%1-%2")
        .arg(scanGeneration_)
        .arg(showsGroupedList() ? QStringLiteral("grouped") : QStringLiteral("flat"));
}

bool LargeFilesViewModel::showsCleaningOverlay() const {
    return store_ && store_->isDeleting() && !visibleIndices_.empty();
}

QString LargeFilesViewModel::filteredEmptyMessage() const {
    const auto query = searchQuery_.toStdString();
    if (hasActiveQuery(query)) return qtText(noMatchText(query));
    if (sizeFilterHidesCopies())
        return qtText(sizeFilterHidesCopiesText(sizeThreshold(), lowerThreshold().has_value()));
    return qtText(localized("No files match this filter."));
}

bool LargeFilesViewModel::sizeFilterHidesCopies() const {
    return duplicatesOnly_ && store_ && store_->largeFileScanSummary() && !isCheckingDuplicates() &&
           !hasActiveQuery(searchQuery_.toStdString()) && contentState() == ContentState::FilteredEmpty;
}

bool LargeFilesViewModel::showsClearSearch() const {
    return hasActiveQuery(searchQuery_.toStdString());
}

QString LargeFilesViewModel::lastScanLine() const {
    if (!store_) return {};
    const auto record = store_->applicableRecord(OverviewCategory::largeFiles);
    if (!record) return {};
    const auto line =
        LargeFiles::lastScanLine(static_cast<int>(record->count), record->bytes, record->completedAt, clock_->now());
    return line ? qtText(*line) : QString();
}

QString LargeFilesViewModel::emptyTitle() const {
    return qtText(emptyStateTitle(resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt)));
}

QString LargeFilesViewModel::emptySymbol() const {
    return qtText(emptyStateSymbol(resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt)));
}

bool LargeFilesViewModel::emptyIsIncomplete() const {
    return resolveEmptyState(store_ ? store_->largeFileScanSummary() : std::nullopt) == EmptyState::incomplete;
}

QString LargeFilesViewModel::emptyHint() const {
    if (store_ && store_->largeFileScanSummary()) return {};
    return qtText(localized("Try a lower size threshold or a shorter last-used window."));
}

QString LargeFilesViewModel::tryLowerTitle() const {
    if (!store_ || !store_->largeFileScanSummary()) return {};
    const auto lower = lowerThreshold();
    return lower ? qtText(formatLocalized("Try %@", {label(*lower)})) : QString();
}

QStringList LargeFilesViewModel::emptyCardUnreadable() const {
    QStringList lines;
    if (!store_ || !store_->largeFileScanSummary()) return lines;
    for (const auto& root : store_->largeFileScanSummary()->unreadableRoots) lines << qtText(unreadableText(root));
    return lines;
}

QVariantList LargeFilesViewModel::emptyCardCloudRows() const {
    QVariantList rows;
    if (!store_ || !store_->largeFileScanSummary()) return rows;
    for (const auto& group : store_->largeFileScanSummary()->cloudOnly)
        rows.push_back(QVariantMap{
            {QStringLiteral("label"), qtText(formatLocalized("%@, not downloaded", {group.provider.displayName()}))},
            {QStringLiteral("value"), qtText(countText(group.count, group.bytes))}});
    return rows;
}

QStringList LargeFilesViewModel::listCardUnreadable() const {
    return emptyCardUnreadable();
}

int LargeFilesViewModel::selectAllState() const {
    // The rows shown carry their ticks: counted there, no id is looked up.
    const auto visible = static_cast<long>(visibleIndices_.size());
    long ticked = 0;
    for (const auto& row : rows_.rows()) ticked += row.isSelected ? 1 : 0;
    for (const auto& card : cards_.rows())
        for (const auto& member : card.members) ticked += member.isSelected ? 1 : 0;
    if (visible == 0 || ticked == 0) return static_cast<int>(SelectAllState::none);
    return static_cast<int>(ticked >= visible ? SelectAllState::all : SelectAllState::mixed);
}

bool LargeFilesViewModel::showsDeleteExtraCopies() const {
    // Only while sets are listed: the duplicate finder without sets has none to thin out.
    return showsGroupedList() && !sectionOrder_.empty();
}

bool LargeFilesViewModel::showsKeepOnlyInICloud() const {
    return isICloudFilterActive(inputs());
}

int LargeFilesViewModel::keepOnlyInICloudCount() const {
    return store_ ? static_cast<int>(store_->selectedRemovableDownloads().size()) : 0;
}

double LargeFilesViewModel::keepOnlyInICloudBytes() const {
    int64_t bytes = 0;
    if (store_)
        for (const auto& file : store_->selectedRemovableDownloads()) bytes += file.sizeBytes;
    return static_cast<double>(bytes);
}

QString LargeFilesViewModel::keepOnlyInICloudTitle() const {
    if (!store_) return {};
    const auto files = store_->selectedRemovableDownloads();
    if (files.empty()) return qtText(localized("Keep Only in iCloud"));
    int64_t bytes = 0;
    for (const auto& file : files) bytes += file.sizeBytes;
    return qtText(formatLocalized("Keep Only in iCloud (%@)", {formatBytes(bytes)}));
}

bool LargeFilesViewModel::keepOnlyInICloudEnabled() const {
    return store_ && !store_->isDeleting() && !store_->selectedRemovableDownloads().empty();
}

// ---- Actions -------------------------------------------------------------------

void LargeFilesViewModel::scan() {
    if (onScan_)
        onScan_();
    else if (store_)
        store_->requestScan({ScanStep::largeFiles});
}

void LargeFilesViewModel::chooseSize(int megabytes) {
    const auto size = largeFileSizeThreshold(megabytes);
    if (!size || !store_) return;
    store_->defaults()->set(std::string(sizeKey), static_cast<int>(*size));
    rebuild();
    scan();
}

void LargeFilesViewModel::chooseAge(int days) {
    const auto age = largeFileAgeThreshold(days);
    if (!age || !store_) return;
    store_->defaults()->set(std::string(ageKey), static_cast<int>(*age));
    rebuild();
    scan();
}

void LargeFilesViewModel::tryLowerThreshold() {
    if (const auto lower = lowerThreshold()) chooseSize(static_cast<int>(*lower));
}

void LargeFilesViewModel::selectCategory(const QString& id) {
    if (!store_) return;
    store_->setLargeFileCategoryFilter(id.toStdString());
}

void LargeFilesViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_) return;
    store_->defaults()->set(std::string(sortKey), std::string(SortOptions::rawValue(*option)));
    rebuild();
}

void LargeFilesViewModel::toggleRow(const QString& id) {
    if (!store_) return;
    const auto key = id.toStdString();
    // The selection at the moment of the click, not when it was drawn.
    const auto& selection = store_->largeFileSelection();
    if (const int row = storeIndexOf(key); row >= 0 && !hasRepeatedIDs_) {
        store_->setLargeFileRowsSelected(!selection.isRowSelected(static_cast<std::size_t>(row)), std::span(&row, 1));
        return;
    }
    store_->setLargeFileSelected(key, !selection.contains(key));
}

void LargeFilesViewModel::toggleSelectAll() {
    if (!store_) return;
    if (visibleIndices_.empty()) return;
    // Every visible id either way: all of them ticked, or all let go.
    const bool select = selectAllState() != static_cast<int>(SelectAllState::all);
    // The rows by their places in the store's list: no id is looked up.
    std::vector<int> rows;
    rows.reserve(visibleIndices_.size());
    for (const int index : visibleIndices_)
        if (index >= 0 && index < static_cast<int>(fileCopies_.size())) rows.push_back(index);
    store_->setLargeFileRowsSelected(select, rows);
}

void LargeFilesViewModel::keepOneOfEach() {
    if (store_ && showsDeleteExtraCopies()) store_->requestDuplicateCleanup(searchQuery_.toStdString());
}

void LargeFilesViewModel::removeSelectedDownloads() {
    if (store_ && showsKeepOnlyInICloud()) store_->requestRemoveDownloads(std::nullopt);
}

const LargeFile* LargeFilesViewModel::fileWithID(const std::string& id) const {
    const auto& files = largeFilesOf(store_);
    const auto it = std::ranges::find(files, id, &LargeFile::id);
    return it == files.end() ? nullptr : &*it;
}

std::vector<ScanRowMenuEntry> LargeFilesViewModel::menuOf(const std::string& id, bool isNested) {
    const auto* file = fileWithID(id);
    if (!file) return {};
    QPointer<LargeFilesViewModel> self(this);
    const auto withFile = [self, id](auto action) {
        return [self, id, action] {
            if (!self || !self->store_) return;
            if (const auto* found = self->fileWithID(id)) action(*self->store_, LargeFile(*found));
        };
    };
    RowActions actions;
    actions.exclude = withFile([](KestroStore& store, const LargeFile& row) { store.excludeLargeFileFromScans(row); });
    actions.excludeFolder =
        withFile([](KestroStore& store, const LargeFile& row) { store.excludeLargeFileFolderFromScans(row); });
    actions.removeDownload =
        withFile([](KestroStore& store, const LargeFile& row) { store.requestRemoveDownloads(row); });
    return rowMenuEntries(*file, isNested, actions);
}

QVariantList LargeFilesViewModel::menuEntries(const QString& id, bool isNested) {
    return scanRowMenuAsVariants(menuOf(id.toStdString(), isNested), {});
}

void LargeFilesViewModel::triggerMenuEntry(const QString& id, bool isNested, const QString& path) {
    triggerScanRowMenuEntry(menuOf(id.toStdString(), isNested), path);
}

void LargeFilesViewModel::quickLook(const QString& id) {
    if (const auto* file = fileWithID(id.toStdString())) QuickLookPreview::show(file->path);
}

void LargeFilesViewModel::reveal(const QString& id) {
    if (const auto* file = fileWithID(id.toStdString())) FinderReveal::show(file->path);
}

}  // namespace vantorel::LargeFiles
