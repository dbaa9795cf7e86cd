#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Models/LargeFile.h"

namespace vantorel {

// The rows of the Large Files list, read as a vector of `LargeFile` is read
// (size, indexing, iteration), each row kept in a block of its own. A list
// of 100,000 rows grows, takes arrivals where they belong and lets rows go
// by moving one pointer per row: a plain vector moved all 29 MB of its rows
// to fresh memory each time it grew, and the page faults alone kept the main
// thread for over 100 ms. A row never changes once made, so copies of the
// list share their rows: a copy costs a plain slot per row and touches no
// row, and a worker may read a copy while the list it came from changes.
class LargeFileRows {
    // A row's place in the list: the row, its size beside the pointer
    // (placing an arrival reads the sizes of a few rows, and read through
    // the pointers each was a cache miss of its own in a long list), where
    // the list keeps its share of the row, and a hash of its id (a removal
    // by ids reads the id of only the rows whose hash it names). A plain
    // value, so that an arrival moves the rows below it as one block of
    // memory.
    struct Slot {
        const LargeFile* row = nullptr;
        int64_t sizeBytes = 0;
        uint32_t owner = 0;
        uint32_t idHash = 0;
    };
    static_assert(std::is_trivially_copyable_v<Slot>);
    static_assert(sizeof(Slot) == 24, "the hash fits beside the share's place");
    static uint32_t idHashOf(std::string_view id) { return static_cast<uint32_t>(std::hash<std::string_view>{}(id)); }
    using Slots = std::vector<Slot>;
    static SharedLargeFile made(LargeFile row) { return std::make_shared<const LargeFile>(std::move(row)); }
    static SharedLargeFile made(SharedLargeFile row) { return row; }
    static const LargeFile& rowOf(const LargeFile& row) { return row; }
    static const LargeFile& rowOf(const SharedLargeFile& row) { return *row; }
    // The list keeps its shares of the rows in chunks of this many.
    using ShareChunk = std::vector<SharedLargeFile>;
    static constexpr std::size_t shareChunkSize = 1024;
    // Chunks made ahead for shares to come, each the list's alone: a copy
    // of the list takes none of them.
    struct SpareChunks {
        std::vector<std::shared_ptr<ShareChunk>> chunks;
        SpareChunks() = default;
        SpareChunks(const SpareChunks&) {}
        SpareChunks& operator=(const SpareChunks&) { return *this; }
        SpareChunks(SpareChunks&&) noexcept = default;
        SpareChunks& operator=(SpareChunks&&) noexcept = default;
        ~SpareChunks() = default;
    };

public:
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LargeFile;
        using difference_type = std::ptrdiff_t;
        using pointer = const LargeFile*;
        using reference = const LargeFile&;

        const_iterator() = default;
        explicit const_iterator(Slots::const_iterator at) : at_(at) {}

        reference operator*() const { return *at_->row; }
        pointer operator->() const { return at_->row; }
        reference operator[](difference_type offset) const { return *at_[offset].row; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type offset) {
            at_ += offset;
            return *this;
        }
        const_iterator& operator-=(difference_type offset) {
            at_ -= offset;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        Slots::const_iterator at_{};
    };
    using iterator = const_iterator;
    using value_type = LargeFile;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const LargeFile&;
    using const_reference = const LargeFile&;

    LargeFileRows() = default;
    // From plain values, in their order (tests and whole new lists).
    LargeFileRows(std::vector<LargeFile> rows);  // NOLINT(google-explicit-constructor)
    LargeFileRows(std::initializer_list<LargeFile> rows);
    LargeFileRows(const LargeFileRows&) = default;
    LargeFileRows& operator=(const LargeFileRows&) = default;
    LargeFileRows(LargeFileRows&& other) noexcept
        : slots_(std::move(other.slots_)),
          shares_(std::move(other.shares_)),
          spareChunks_(std::move(other.spareChunks_)),
          removableDownloads_(std::exchange(other.removableDownloads_, 0)),
          categoryTotals_(std::exchange(other.categoryTotals_, {})),
          version_(other.version_) {
        other.slots_.clear();
        other.shares_.clear();
        other.changed();
    }
    LargeFileRows& operator=(LargeFileRows&& other) noexcept {
        slots_ = std::move(other.slots_);
        other.slots_.clear();
        shares_ = std::move(other.shares_);
        other.shares_.clear();
        spareChunks_ = std::move(other.spareChunks_);
        removableDownloads_ = std::exchange(other.removableDownloads_, 0);
        categoryTotals_ = std::exchange(other.categoryTotals_, {});
        version_ = other.version_;
        other.changed();
        return *this;
    }
    ~LargeFileRows() = default;

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const LargeFile& operator[](std::size_t row) const { return *slots_[row].row; }
    const LargeFile& front() const { return *slots_.front().row; }
    const LargeFile& back() const { return *slots_.back().row; }
    // A hash of the row's id, kept beside it: the same for equal ids, and
    // rarely for two others.
    std::uint32_t idHashAt(std::size_t row) const { return slots_[row].idHash; }
    const_iterator begin() const { return const_iterator(slots_.begin()); }
    const_iterator end() const { return const_iterator(slots_.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    // The rows as plain values, copied.
    std::vector<LargeFile> values() const { return {begin(), end()}; }
    // Whether a row can have its download removed, counted as rows come
    // and go: asked on every change of a long list, and read through every
    // row it was a cache miss a row.
    bool anyRemovableDownload() const { return removableDownloads_ > 0; }
    // The rows and their bytes in each category (in the order of
    // `allLargeFileCategories`), kept as rows come and go: the record of a
    // scan reads them when the scan ends and after every change, where a
    // look at every row of a long list was a cache miss a row.
    struct CategoryTotal {
        int64_t count = 0;
        int64_t bytes = 0;
        friend bool operator==(const CategoryTotal&, const CategoryTotal&) = default;
    };
    using CategoryTotals = std::array<CategoryTotal, allLargeFileCategories.size()>;
    static_assert(std::ranges::all_of(allLargeFileCategories,
                                      [at = std::size_t{0}](LargeFileCategory c) mutable {
                                          return static_cast<std::size_t>(c) == at++;
                                      }),
                  "a category's total is kept at its place in the chip order");
    const CategoryTotals& categoryTotals() const { return categoryTotals_; }

    // ---- Changes where the rows stand ----
    void reserve(std::size_t count) {
        slots_.reserve(count);
        shares_.reserve(count);
    }
    void push_back(LargeFile row) { append(made(std::move(row))); }
    // Shares the row at `row` of `other`.
    void push_back(const LargeFileRows& other, std::size_t row) { append(other.shares_[other.slots_[row].owner]); }
    void pop_back() {
        release(slots_.back());
        slots_.pop_back();
        compactIfSparse();
    }
    void clear() {
        slots_.clear();
        shares_.clear();
        spareChunks_.chunks.clear();
        removableDownloads_ = 0;
        categoryTotals_ = {};
        changed();
    }

    // ---- Room made ahead ----
    // Memory for the places of a longer list, made and touched on a worker:
    // a long list that grew where it stood took fresh memory and faulted in
    // every page of it on the main thread (at 85,000 rows, 4 MB in one
    // publication). Only the list moves its places into it. It may hold
    // chunks for the list's shares of rows to come as well, touched alike:
    // a chunk made where the list stood faulted in its pages on the main
    // thread every thousand rows.
    class Room {
    public:
        Room() = default;
        std::size_t capacity() const { return slots_.capacity(); }
        // The rows to come that its chunks hold shares for.
        std::size_t spareShares() const { return chunks_.size() * shareChunkSize; }

    private:
        friend class LargeFileRows;
        explicit Room(std::vector<Slot> places) : slots_(std::move(places)) {}
        std::vector<Slot> slots_;
        std::vector<std::shared_ptr<ShareChunk>> chunks_;
    };
    // Room for `capacity` places and chunks for at least `shares` shares of
    // rows to come, every page of it touched.
    static Room makeRoom(std::size_t capacity, std::size_t shares = 0) {
        Room room{Slots(capacity)};
        room.slots_.clear();
        for (std::size_t made = 0; made < shares; made += shareChunkSize) {
            auto chunk = std::make_shared<ShareChunk>(shareChunkSize);
            chunk->clear();
            room.chunks_.push_back(std::move(chunk));
        }
        return room;
    }
    std::size_t capacity() const { return slots_.capacity(); }
    // Moves the places into `room` when it holds more of them than the
    // list's own memory, and answers the memory the list no longer uses
    // (for its owner to free where it suits). The rows, their order and
    // every copy stay as they were.
    Room moveInto(Room room) {
        if (room.slots_.capacity() <= slots_.capacity() || room.slots_.capacity() < slots_.size()) return room;
        room.slots_.assign(slots_.begin(), slots_.end());
        std::swap(slots_, room.slots_);
        room.slots_.clear();
        auto& spare = spareChunks_.chunks;
        spare.insert(spare.end(), std::make_move_iterator(room.chunks_.begin()),
                     std::make_move_iterator(room.chunks_.end()));
        room.chunks_.clear();
        return room;
    }
    // How many rows to come the chunks made ahead hold shares for, and how
    // many chunks the list made itself since it was last cleared.
    std::size_t spareShares() const { return spareChunks_.chunks.size() * shareChunkSize; }
    std::size_t shareChunksMadeInPlace() const { return shares_.chunksMadeInPlace(); }

    // ---- A copy made a slice at a time ----
    // Copying a long list's places at once took the main thread for a
    // stretch of page faults on fresh memory (100,000 rows: 2.4 MB). A copy
    // begun here shares the rows and their shares, holds none of the places
    // yet, and takes them in slices through `copyMoreOf`, between which the
    // caller may give the window its turns.
    static LargeFileRows beginCopyOf(const LargeFileRows& other) { return beginCopyOf(other, Room{}); }
    // The same, the places going into `room` (made and touched on a worker)
    // while it holds them all: a slice taken into fresh memory faulted in
    // its pages on the main thread, up to 4 ms a slice near 100,000 rows.
    static LargeFileRows beginCopyOf(const LargeFileRows& other, Room room) {
        LargeFileRows copy;
        copy.slots_ = std::move(room.slots_);
        copy.startCopyOf(other);
        return copy;
    }
    // Takes up to `count` more places of `other`; answers whether the copy
    // is now whole. A list that changed since the copy began is taken again
    // from its start, so a copy never mixes two states of the list.
    bool copyMoreOf(const LargeFileRows& other, std::size_t count) {
        if (version_ != other.version_) startCopyOf(other);
        const auto from = slots_.size();
        const auto to = std::min(other.slots_.size(), from + count);
        slots_.insert(slots_.end(), other.slots_.begin() + static_cast<std::ptrdiff_t>(from),
                      other.slots_.begin() + static_cast<std::ptrdiff_t>(to));
        return slots_.size() == other.slots_.size();
    }
    // Takes out the rows `leaves` names, keeping the order of the others;
    // their places before (ascending) go to `removed`, the rows themselves
    // to `left`, for their owner to free where it suits.
    template <typename Leaves>
    void eraseIf(Leaves&& leaves, std::vector<std::size_t>& removed, LargeFileRows& left) {
        eraseSlotsIf(
            [&](std::size_t at) {
                // A removal names its rows by their ids, and each row and its
                // id lie elsewhere in the heap: asked for a few rows ahead,
                // their reads overlap instead of waiting one by one.
                constexpr std::size_t ahead = 16;
                if (at + ahead < slots_.size()) __builtin_prefetch(slots_[at + ahead].row);
                if (at + ahead / 2 < slots_.size()) __builtin_prefetch(slots_[at + ahead / 2].row->id.data());
                return leaves(std::as_const(*slots_[at].row));
            },
            0, removed, left);
    }
    // Takes out the rows whose id is among `ids` (a set of strings), as
    // `eraseIf` does, reading the id of a row only when its hash is one of
    // theirs: a removal of a few rows from a long list read every row's id,
    // each in its own block of the heap.
    template <typename IDs>
    void eraseIDs(const IDs& ids, std::vector<std::size_t>& removed, LargeFileRows& left) {
        if (ids.empty()) return;
        std::vector<uint32_t> hashes;
        hashes.reserve(ids.size());
        for (const auto& id : ids) hashes.push_back(idHashOf(id));
        std::ranges::sort(hashes);
        const auto named = [&](const Slot& slot) {
            if (hashes.size() <= 8) return std::ranges::find(hashes, slot.idHash) != hashes.end();
            return std::ranges::binary_search(hashes, slot.idHash);
        };
        const auto first = static_cast<std::size_t>(std::ranges::find_if(slots_, named) - slots_.begin());
        eraseSlotsIf([&](std::size_t at) { return named(slots_[at]) && ids.contains(slots_[at].row->id); }, first,
                     removed, left);
    }
    // Merges `arrivals`, in the order of `order` (places in `arrivals`,
    // itself ordered larger first, arrival order among equal sizes), into
    // rows already ordered larger first: an arrival goes after every row at
    // least its size. The places where the arrivals went (ascending) go to
    // `inserted`. Merged from the back, so each row kept moves once; each
    // arrival finds its place by a search from where the last one went,
    // reading only the sizes beside the pointers. An arrival is a row, or a
    // row already in its block (`SharedLargeFile`).
    template <typename Arrival>
    void mergeLargerFirst(std::vector<Arrival>& arrivals, std::span<const std::size_t> order,
                          std::vector<std::size_t>& inserted) {
        inserted.resize(order.size());
        std::size_t old = slots_.size();
        std::size_t next = order.size();
        std::size_t write = old + next;
        slots_.resize(write);
        while (next > 0) {
            auto& arrival = arrivals[order[next - 1]];
            // The rows still unmoved that the arrival goes before: a tail of
            // them, found from the back by doubling steps and then halving,
            // since arrivals spread over the list stop a few rows apart.
            const auto goesAfter = [size = rowOf(arrival).sizeBytes](const Slot& slot) {
                return slot.sizeBytes >= size;
            };
            std::size_t low = 0;     // rows before `low` stay ahead of the arrival
            std::size_t high = old;  // rows from `high` on move behind it
            for (std::size_t step = 1; high > low; step *= 2) {
                const std::size_t probe = high - std::min(step, high - low);
                if (goesAfter(slots_[probe])) {
                    low = probe + 1;
                    break;
                }
                high = probe;
            }
            const auto after = std::partition_point(slots_.begin() + static_cast<std::ptrdiff_t>(low),
                                                    slots_.begin() + static_cast<std::ptrdiff_t>(high), goesAfter);
            const auto at = static_cast<std::size_t>(after - slots_.begin());
            std::move_backward(after, slots_.begin() + static_cast<std::ptrdiff_t>(old),
                               slots_.begin() + static_cast<std::ptrdiff_t>(write));
            write -= old - at;
            old = at;
            slots_[--write] = share(made(std::move(arrival)));
            inserted[--next] = write;
        }
    }

    friend bool operator==(const LargeFileRows& a, const LargeFileRows& b);
    friend bool operator==(const LargeFileRows& a, const std::vector<LargeFile>& b);

private:
    // The list's shares of its rows, in the order they came, in chunks: a
    // copy of the list shares the chunks, so that copying 100,000 rows for a
    // worker touches none of them. A chunk another copy holds is copied
    // before this list changes it; a row that left leaves an empty share
    // until the list puts its shares side by side again.
    class Shares {
    public:
        std::size_t size() const { return count_; }
        std::size_t emptyCount() const { return empty_; }
        const SharedLargeFile& operator[](std::size_t at) const { return (*chunks_[at / chunkSize])[at % chunkSize]; }
        // Keeps a share of `row`; answers where. A chunk begun takes one of
        // `spare` when there is one.
        std::size_t add(SharedLargeFile row, SpareChunks* spare = nullptr) {
            if (count_ % chunkSize == 0) {
                if (spare && !spare->chunks.empty()) {
                    chunks_.push_back(std::move(spare->chunks.back()));
                    spare->chunks.pop_back();
                } else {
                    chunks_.push_back(std::make_shared<Chunk>());
                    chunks_.back()->reserve(chunkSize);
                    ++madeInPlace_;
                }
            } else {
                own(chunks_.back());
            }
            chunks_.back()->push_back(std::move(row));
            return count_++;
        }
        // Gives up the share at `at`, handing it back.
        SharedLargeFile take(std::size_t at) {
            auto& chunk = chunks_[at / chunkSize];
            own(chunk);
            ++empty_;
            return std::move((*chunk)[at % chunkSize]);
        }
        void reserve(std::size_t count) { chunks_.reserve(count / chunkSize + 1); }
        void clear() {
            chunks_.clear();
            count_ = 0;
            empty_ = 0;
            madeInPlace_ = 0;
        }
        std::size_t chunksMadeInPlace() const { return madeInPlace_; }

    private:
        using Chunk = ShareChunk;
        static constexpr std::size_t chunkSize = shareChunkSize;
        // Makes `chunk` this list's alone, copying it when another holds it.
        static void own(std::shared_ptr<Chunk>& chunk) {
            if (chunk.use_count() == 1) {
                // What a copy on another thread did with the chunk before it
                // let go happens before this list changes it.
                std::atomic_thread_fence(std::memory_order_acquire);
                return;
            }
            auto copy = std::make_shared<Chunk>();
            copy->reserve(chunkSize);
            copy->assign(chunk->begin(), chunk->end());
            chunk = std::move(copy);
        }

        std::vector<std::shared_ptr<Chunk>> chunks_;
        std::size_t count_ = 0;
        std::size_t empty_ = 0;
        std::size_t madeInPlace_ = 0;
    };

    // A list's state is named by a number no other state of any list had,
    // so a copy begun from it knows whether the list is still as it was.
    void changed() {
        static std::atomic<std::uint64_t> versions{0};
        version_ = versions.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void startCopyOf(const LargeFileRows& other) {
        slots_.clear();
        slots_.reserve(other.slots_.size());
        shares_ = other.shares_;
        removableDownloads_ = other.removableDownloads_;
        categoryTotals_ = other.categoryTotals_;
        version_ = other.version_;
    }
    // Counts `row` in (`sign` 1) or out (-1) of the list's figures.
    void count(const LargeFile* row, int64_t sign) {
        if (!row) return;
        if (row->canRemoveDownload) sign > 0 ? ++removableDownloads_ : --removableDownloads_;
        auto& total = categoryTotals_[static_cast<std::size_t>(row->category)];
        total.count += sign;
        total.bytes += sign * row->sizeBytes;
    }
    void append(SharedLargeFile row) { slots_.push_back(share(std::move(row))); }
    // Takes the list's share of `row`, for a slot to point at.
    Slot share(SharedLargeFile row) {
        changed();
        count(row.get(), 1);
        const auto* kept = row.get();
        const int64_t size = row ? row->sizeBytes : 0;
        const uint32_t hash = row ? idHashOf(row->id) : 0;
        return Slot{kept, size, static_cast<uint32_t>(shares_.add(std::move(row), &spareChunks_)), hash};
    }
    // Gives up the list's share of a slot's row, handing it back.
    SharedLargeFile release(const Slot& slot) {
        changed();
        count(slot.row, -1);
        return shares_.take(slot.owner);
    }
    // Takes out the rows from `from` on at whose place `leaves` answers
    // true, keeping the order of the others (see `eraseIf`).
    template <typename Leaves>
    void eraseSlotsIf(Leaves&& leaves, std::size_t from, std::vector<std::size_t>& removed, LargeFileRows& left) {
        std::size_t write = from;
        for (std::size_t at = from; at < slots_.size(); ++at) {
            if (leaves(at)) {
                removed.push_back(at);
                left.append(release(slots_[at]));
                continue;
            }
            if (write != at) slots_[write] = slots_[at];
            ++write;
        }
        slots_.resize(write);
        compactIfSparse();
    }
    // Once most shares are empty, those left are put side by side again.
    void compactIfSparse() {
        if (shares_.emptyCount() < 64 || shares_.emptyCount() * 2 < shares_.size()) return;
        Shares kept;
        kept.reserve(slots_.size());
        for (auto& slot : slots_) slot.owner = static_cast<uint32_t>(kept.add(shares_[slot.owner]));
        shares_ = std::move(kept);
        changed();
    }

    Slots slots_;
    Shares shares_;
    SpareChunks spareChunks_;
    std::size_t removableDownloads_ = 0;
    CategoryTotals categoryTotals_{};
    std::uint64_t version_ = 0;
};

}  // namespace vantorel
