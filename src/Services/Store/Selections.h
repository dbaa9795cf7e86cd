#pragma once

#include <QObject>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileRows.h"
#include "Models/LargeFileDuplicates.h"
#include "Services/Store/PublishedProperty.h"

namespace vantorel {

using IDSet = std::set<std::string>;

// `selected` with `ids` ticked or unticked: any id can be unticked, only the
// ids of listed rows ticked.
IDSet withIDsSelected(IDSet selected, const std::vector<std::string>& ids, bool isSelected, const IDSet& listed);

// Which rows of the junk and developer lists are picked for cleaning. Kept
// apart from the store so that ticking a row publishes on this object only.
// Main thread only.
class ScanSelection : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED(IDSet, cacheIDs, setCacheIDs);
    VANTOREL_PUBLISHED(IDSet, devToolIDs, setDevToolIDs);
    VANTOREL_PUBLISHED(IDSet, simulatorIDs, setSimulatorIDs);
    VANTOREL_PUBLISHED(IDSet, simulatorRuntimeIDs, setSimulatorRuntimeIDs);
    VANTOREL_PUBLISHED(IDSet, artifactIDs, setArtifactIDs);
    VANTOREL_PUBLISHED_OBSERVERS

public:
    explicit ScanSelection(QObject* parent = nullptr) : QObject(parent) {}

    // Empties the five sets, one publication each.
    void removeAll();
};

// Which large-file rows are picked: a set of ids, kept as a mark beside
// each row of the store's list (so that picking 100,000 rows writes
// 100,000 bytes rather than building a set of 100,000 strings) and, for
// ids no listed row carries, as a set of those ids. A row's mark always
// says whether its id is picked; the set of ids is made only when asked for.
// Main thread only.
class LargeFileSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(vantorel::IDSet ids READ ids WRITE setIds NOTIFY idsChanged)

public:
    explicit LargeFileSelection(QObject* parent = nullptr) : QObject(parent) {}

    // Every picked id; made when first read after a change.
    const IDSet& ids() const;
    // Picks exactly `ids`, in one publication.
    void setIds(IDSet ids);
    bool contains(std::string_view id) const;
    bool isEmpty() const { return markedCount_ == 0 && unlisted_.empty(); }
    // Whether the row at `row` of the followed list is picked.
    bool isRowSelected(std::size_t row) const { return row < marks_.size() && marks_[row] != 0; }
    // The most row hashes one of its small tables holds: what a table's
    // growth moves at once.
    std::size_t largestHashTable() const { return rowsWithHash_.largestTable(); }
    // How many times the counts of id hashes were made anew from every row.
    std::size_t recountsOfEveryRow() const { return recountsOfEveryRow_; }

    // A change whose author knows which rows it touched: every one of
    // `rows` (places in the followed list) ticked or let go (some may have
    // been so already), with every other row that carries the id of one.
    struct Change {
        bool isSelected = false;
        std::span<const int> rows;
    };
    // Ticks or lets go `ids` where the set stands, in one publication, and
    // tells the observers which listed rows it touched, so that a list of
    // 100,000 rows learns which rows to redraw without comparing every id.
    void changeIds(bool isSelected, std::span<const std::string_view> ids);
    // The same for rows of the followed list named by their places; a
    // row whose id another row carries takes that row along, since what is
    // picked is the id.
    void changeRows(bool isSelected, std::span<const int> rows);
    // The change being published, while `idsChanged` is emitted by
    // `changeIds` or `changeRows`; none for a whole new set.
    const Change* announcedChange() const { return announced_; }

    // ---- The list the marks stand beside (the store's) ----
    // `list` outlives this object. Its owner calls `listWillChange` before
    // each change of it and `listChanged` after, before anyone else hears
    // of it: `previousRows` gives, for each row now, where it stood before
    // (-1 for an arrival), or is empty when that is not known (the rows
    // are then matched by id).
    void followList(const LargeFileRows* list);
    void listWillChange();
    void listChanged(std::span<const int> previousRows);
    // The same for a change its author described by the places removed from
    // the old list and inserted into the new one (each ascending), with the
    // id hash (`LargeFileRows::idHashAt`) of each row removed, in the order
    // of `removed`: with no row marked only the arrivals are looked at, so a
    // list growing by a few rows at a time costs the marks no walk of every
    // row. Removals without their hashes are followed as an undescribed
    // change.
    void listChanged(std::size_t beforeCount, std::span<const std::size_t> removed,
                     std::span<const std::size_t> inserted, std::span<const std::uint32_t> removedHashes = {});

    Q_SIGNAL void idsChanged();

private:
    void mark(std::size_t row, bool isSelected);
    // The rows of the followed list that carry `id`, looked up through an
    // index made when first needed after the list changed.
    template <typename Visit>
    void forRowsWithID(std::string_view id, Visit visit) const;
    void publish();
    // Keeps the count of rows with the id hash `hash` as a row comes or goes.
    void countRowWithHash(std::uint32_t hash, bool comes);
    void hashEveryRow();

    const LargeFileRows* list_ = nullptr;
    std::vector<char> marks_;
    std::size_t markedCount_ = 0;
    // Picked ids that no listed row carries.
    std::set<std::string, std::less<>> unlisted_;
    // The marked rows and their ids while the list changes.
    std::vector<std::pair<int, std::string>> markedBefore_;
    // Where each row stood, for a described change while rows are marked.
    std::vector<int> previousRows_;
    // How many rows carry each id hash (the list's own, kept beside each
    // row): a tick by place looks rows up by id only while two rows share a
    // hash, which keeps a tick of a list without repeated ids from indexing
    // 100,000 ids. Kept in many small sorted tables chosen by the hash's top
    // bits: one hash table of every row's hash moved all of its entries at
    // once each time it grew (over 10 ms of the main thread in the one
    // publication that took a long list past 85,000 rows), and took a block
    // of memory per row; a small table grows by a few entries. The hashes
    // are read from the list, not kept here a second time: a copy of them
    // beside the marks grew to fresh memory on the main thread as a long
    // list grew (11 ms at 97,000 rows).
    class HashCounts {
    public:
        std::uint32_t count(std::uint32_t hash) const;
        // One more or one fewer row of `hash`; answers how many there are now.
        std::uint32_t add(std::uint32_t hash);
        std::uint32_t take(std::uint32_t hash);
        // The counts of exactly `hashes` (in any order); answers how many
        // hashes more than one of them carries.
        std::size_t assign(std::vector<std::uint32_t> hashes);
        // The most hashes any one table holds.
        std::size_t largestTable() const;

    private:
        static constexpr int tableBits = 12;
        using Table = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
        Table& tableOf(std::uint32_t hash) { return tables_[hash >> (32 - tableBits)]; }
        const Table& tableOf(std::uint32_t hash) const { return tables_[hash >> (32 - tableBits)]; }
        static Table::const_iterator find(const Table& table, std::uint32_t hash);
        std::vector<Table> tables_ = std::vector<Table>(std::size_t{1} << tableBits);
    };
    HashCounts rowsWithHash_;
    // The rows the counts stand for, and how many hashes two of them share.
    std::size_t hashedRows_ = 0;
    std::size_t sharedHashes_ = 0;
    std::size_t recountsOfEveryRow_ = 0;
    mutable std::unordered_multimap<std::string_view, int> rowsByID_;
    mutable bool rowsByIDStale_ = true;
    mutable IDSet ids_;
    mutable bool idsStale_ = false;
    const Change* announced_ = nullptr;
};

// Walks `before` and `now` as one list with rows added to or left out of
// the other, order kept: `matched(rowNow, rowBefore)` for each row met in
// both, in order. True when every row of the shorter list was met, that is
// when the lists are so related; otherwise the matches given are partial.
template <typename Matched>
bool matchLargeFileRowsInOrder(const LargeFileRows& before, const LargeFileRows& now, Matched&& matched) {
    const bool grew = now.size() >= before.size();
    const auto& longer = grew ? now : before;
    const auto& shorter = grew ? before : now;
    std::size_t at = 0;
    for (std::size_t row = 0; row < longer.size() && at < shorter.size(); ++row) {
        if (longer[row].id != shorter[at].id) continue;
        if (grew)
            matched(row, at);
        else
            matched(at, row);
        ++at;
    }
    return at == shorter.size();
}

// For each row of `now`, where it stood in `before` (-1 for an arrival), by
// id (the first row of an id repeated in `before`).
std::vector<int> previousLargeFileRowsByID(const LargeFileRows& before, const LargeFileRows& now);
// The same, found in one walk when one list is the other with rows left
// out, order kept, else by id.
std::vector<int> previousLargeFileRows(const LargeFileRows& before, const LargeFileRows& now);
// The same for a change its author described by the places removed from
// the old list and inserted into the new one (each ascending), written into
// `previous`, whose memory is used again; empty when they do not fit the
// lists' lengths.
void previousLargeFileRows(std::size_t beforeCount, std::size_t nowCount, std::span<const std::size_t> removed,
                           std::span<const std::size_t> inserted, std::vector<int>& previous);

// The duplicate sets among the current large-file rows, and whether the
// duplicate check runs. `indexChanged` fires for every new index.
class LargeFileDuplicateIndex : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED(DuplicateIndex, index, setIndex);
    VANTOREL_PUBLISHED(bool, isChecking, setIsChecking);
    VANTOREL_PUBLISHED_OBSERVERS

public:
    explicit LargeFileDuplicateIndex(QObject* parent = nullptr) : QObject(parent) {}

    void reset();
    void beginChecking();
    void cancelChecking();
    void finish(DuplicateIndex index);
    // The rows leave their sets; nothing is published for an empty set of
    // ids or an index without sets.
    void removeFiles(const IDSet& ids);
};

}  // namespace vantorel
