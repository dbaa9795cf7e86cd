#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How the uninstaller's row models move from one set of rows to the next
// without a reset wherever the rows they keep stay in the same order: rows
// no longer there are taken out, new rows put in where they belong, and
// rows whose values changed are reported changed. Only a new order of the
// kept rows resets, since a reset sends a list back to its top.
namespace vantorel::Uninstaller {

// The model's own signals, called in the order a view expects.
struct AppListDiffSignals {
    std::function<void(int, int)> beginRemove;
    std::function<void()> endRemove;
    std::function<void(int, int)> beginInsert;
    std::function<void()> endInsert;
    std::function<void()> beginReset;
    std::function<void()> endReset;
    std::function<void(int)> changed;
};

// A model's rows, with room for a gap while a new set is applied: a search
// takes out or puts in hundreds of separate runs, and closing each one up
// by moving every later row made a keystroke cost runs times rows. The gap
// only moves forward, so all the runs together move each row once. Outside
// `applyAppListRows` there is no gap and `items` are the rows.
template <typename Row>
struct AppListRowBuffer {
    std::vector<Row> items;
    std::size_t gapAt = 0;
    std::size_t gapSize = 0;

    std::size_t size() const { return items.size() - gapSize; }
    const Row& operator[](std::size_t at) const { return items[at < gapAt ? at : at + gapSize]; }
    Row& operator[](std::size_t at) { return items[at < gapAt ? at : at + gapSize]; }
};

// Room for `count` rows, its pages touched now: a first search that lists
// more rows than any before would otherwise fault them in one by one, each
// fault costing the keystroke more than making a row. The rows past the
// current ones are made and let go at once, so no view ever sees them.
template <typename Row>
void appListReserveTouched(std::vector<Row>& items, std::size_t count) {
    if (count <= items.capacity()) return;
    const auto size = items.size();
    items.reserve(count);
    items.resize(count);
    items.resize(size);
}

// The ids of one set of rows in a flat table, each id hashed once: a
// keystroke asks thousands of times whether a row is in the other set, and
// a table of nodes spent most of a keystroke allocating and chasing them.
template <typename Row>
class AppListIDTable {
public:
    AppListIDTable(const std::vector<Row>& rows, const std::vector<std::size_t>& hashes) : rows_(rows) {
        std::size_t capacity = 16;
        while (capacity < rows.size() * 2) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, 0);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            auto at = hashes[k] & mask_;
            while (slots_[at] != 0) at = (at + 1) & mask_;
            slots_[at] = k + 1;
        }
    }
    bool contains(const std::string& id, std::size_t hash) const {
        for (auto at = hash & mask_; slots_[at] != 0; at = (at + 1) & mask_)
            if (rows_[slots_[at] - 1].id == id) return true;
        return false;
    }

private:
    const std::vector<Row>& rows_;
    std::vector<std::size_t> slots_;  // a row's index plus one; 0 is free
    std::size_t mask_ = 0;
};

template <typename Row>
std::vector<std::size_t> appListIDHashes(const std::vector<Row>& rows) {
    std::vector<std::size_t> hashes;
    hashes.reserve(rows.size());
    for (const auto& row : rows) hashes.push_back(std::hash<std::string_view>{}(row.id));
    return hashes;
}

// One pass of `applyAppListRows`: walks `keeps` front to back, moving each
// kept row from `read` to `write`, and hands each run of the others to
// `fill` between its `begin` and `end` signals; `fill` moves `read` past
// rows taken out, or `write` past rows put in. The gap between `write` and
// `read` stays outside the rows a view may read meanwhile.
template <typename Row, typename Begin, typename Fill, typename End>
void appListPassRuns(AppListRowBuffer<Row>& current, const std::vector<bool>& keeps, std::size_t& write,
                     std::size_t& read, const Begin& begin, const Fill& fill, const End& end) {
    auto& items = current.items;
    for (std::size_t k = 0; k < keeps.size(); ++k) {
        if (keeps[k]) {
            if (write != read) items[write] = std::move(items[read]);
            current.gapAt = ++write;
            ++read;
            continue;
        }
        std::size_t last = k;
        while (last + 1 < keeps.size() && !keeps[last + 1]) ++last;
        begin(static_cast<int>(write), static_cast<int>(write + last - k));
        fill(k, last);
        current.gapAt = write;
        current.gapSize = read - write;
        end();
        k = last;
    }
}

// Moves `current` to `total` new rows, given which new rows it holds
// already (`isKept`, by new index) and which of its rows stay (`stays`, by
// current index); `sameAt` says whether a current row and a new one are the
// same row. Only the rows put in are made, by `make`; `recheck` may bring a
// kept row to its new value and says whether it did. When the kept rows
// change their order, `remake` lays out every new row inside a reset.
template <typename Row, typename SameAt, typename Make, typename Recheck, typename Remake>
void applyAppListChanges(AppListRowBuffer<Row>& current, std::size_t total, const std::vector<bool>& isKept,
                         const std::vector<bool>& stays, const SameAt& sameAt, const Make& make, const Recheck& recheck,
                         const Remake& remake, const AppListDiffSignals& signal) {
    auto& items = current.items;
    // The kept rows must keep their order, else only a reset says it.
    std::size_t walked = 0;
    bool sameOrder = true;
    for (std::size_t k = 0; k < items.size() && sameOrder; ++k) {
        if (!stays[k]) continue;
        while (walked < total && !isKept[walked]) ++walked;
        sameOrder = walked < total && sameAt(k, walked);
        ++walked;
    }
    if (!sameOrder) {
        signal.beginReset();
        remake();
        signal.endReset();
        return;
    }
    // Runs taken out front to back: the kept rows close up behind the gap.
    std::size_t write = 0;
    std::size_t read = 0;
    appListPassRuns(
        current, stays, write, read, signal.beginRemove, [&](std::size_t, std::size_t last) { read = last + 1; },
        signal.endRemove);
    items.resize(write);
    current.gapAt = 0;
    current.gapSize = 0;
    // What is left is in the new order; the new rows go in by runs, the gap
    // first opened at the front and then moving to the end.
    if (write < total) {
        const std::size_t kept = items.size();
        items.resize(total);
        std::move_backward(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
        write = 0;
        read = total - kept;
        current.gapSize = read;
        appListPassRuns(
            current, isKept, write, read, signal.beginInsert,
            [&](std::size_t first, std::size_t last) {
                for (std::size_t j = first; j <= last; ++j) items[write++] = make(j);
            },
            signal.endInsert);
        current.gapAt = 0;
        current.gapSize = 0;
    }
    // The kept rows whose values changed; the new ones came in as they are.
    for (std::size_t k = 0; k < total; ++k)
        if (isKept[k] && recheck(k, items[k])) signal.changed(static_cast<int>(k));
}

template <typename Row>
void applyAppListRows(AppListRowBuffer<Row>& current, std::vector<Row> next, const AppListDiffSignals& signal) {
    auto& items = current.items;
    current.gapAt = 0;
    current.gapSize = 0;
    const auto recheck = [&](std::size_t k, Row& item) {
        if (item == next[k]) return false;
        item = std::move(next[k]);
        return true;
    };
    bool sameIDs = items.size() == next.size();
    for (std::size_t k = 0; sameIDs && k < next.size(); ++k) sameIDs = items[k].id == next[k].id;
    if (sameIDs) {
        for (std::size_t k = 0; k < next.size(); ++k)
            if (recheck(k, items[k])) signal.changed(static_cast<int>(k));
        return;
    }
    std::vector<bool> isKept(next.size());
    std::vector<bool> stays(items.size());
    {
        const auto currentHashes = appListIDHashes(items);
        const auto nextHashes = appListIDHashes(next);
        const AppListIDTable<Row> currentIDs(items, currentHashes);
        const AppListIDTable<Row> nextIDs(next, nextHashes);
        for (std::size_t k = 0; k < next.size(); ++k) isKept[k] = currentIDs.contains(next[k].id, nextHashes[k]);
        for (std::size_t k = 0; k < items.size(); ++k) stays[k] = nextIDs.contains(items[k].id, currentHashes[k]);
    }
    const auto make = [&](std::size_t j) { return std::move(next[j]); };
    applyAppListChanges(
        current, next.size(), isKept, stays, [&](std::size_t k, std::size_t j) { return items[k].id == next[j].id; },
        make, recheck,
        [&] {
            items.clear();
            for (std::size_t j = 0; j < next.size(); ++j) items.push_back(make(j));
        },
        signal);
}

// A `refresh` for `applyAppListKeys` that makes a kept row again into
// `scratch` with `makeInto(k, scratch)`, which sets every value of the row
// it is given, and swaps it in when it differs. The old row's storage then
// waits in `scratch` for the next one: a change of every row allocates
// almost nothing, where making each row afresh allocated its texts again.
template <typename Row, typename MakeInto>
auto appListRemadeInto(Row& scratch, const MakeInto& makeInto) {
    return [&scratch, &makeInto](std::size_t k, Row& row) {
        makeInto(k, scratch);
        if (scratch == row) return false;
        std::swap(scratch, row);
        return true;
    };
}

// A `refresh` that makes a kept row again with `make` and takes the new
// row when it differs, or, unless `keptMayDiffer`, leaves every kept row
// as it is.
template <typename Make>
auto appListRemade(const Make& make, bool keptMayDiffer) {
    return [&make, keptMayDiffer](std::size_t k, auto& row) {
        if (!keptMayDiffer) return false;
        auto made = make(k);
        if (row == made) return false;
        row = std::move(made);
        return true;
    };
}

// The same for rows known by small integer keys, one key per row and
// never two rows under one key: the keys are diffed, and only the rows put
// in are made, by `make` from their index in `nextKeys`. Each kept row is
// handed to `refresh` with its index in `nextKeys`, which brings it to its
// new value in place and says whether that changed it; a kept row is
// refreshed before the next is, so a change of every row holds one set of
// rows at a time, not two. A new order of the kept rows moves them to
// their places inside its reset rather than making them again, within the
// rows' own storage: a second one as long, new to the process, cost a
// first order more in page faults than all its rows.
// `placeIn` is a table kept between changes, as long as the largest key:
// made afresh, it took memory new to the process in every keystroke.
template <typename Row, typename Make, typename Refresh>
void applyAppListKeys(AppListRowBuffer<Row>& current, std::vector<std::size_t>& currentKeys,
                      std::vector<std::size_t> nextKeys, std::vector<std::size_t>& placeIn, const Make& make,
                      const Refresh& refresh, const AppListDiffSignals& signal) {
    current.gapAt = 0;
    current.gapSize = 0;
    if (currentKeys == nextKeys) {
        for (std::size_t k = 0; k < nextKeys.size(); ++k)
            if (refresh(k, current.items[k])) signal.changed(static_cast<int>(k));
        return;
    }
    // Each key's place in the current set, plus one, and whether it is in
    // the next, in tables as long as the largest key.
    std::size_t bound = 0;
    for (const auto* keys : {&currentKeys, &nextKeys})
        for (const auto key : *keys) bound = std::max(bound, key + 1);
    placeIn.assign(bound, 0);
    std::vector<bool> inNext(bound);
    for (std::size_t k = 0; k < currentKeys.size(); ++k) placeIn[currentKeys[k]] = k + 1;
    for (const auto key : nextKeys) inNext[key] = true;
    std::vector<bool> isKept(nextKeys.size());
    std::vector<bool> stays(currentKeys.size());
    for (std::size_t k = 0; k < nextKeys.size(); ++k) isKept[k] = placeIn[nextKeys[k]] != 0;
    for (std::size_t k = 0; k < currentKeys.size(); ++k) stays[k] = inNext[currentKeys[k]];
    const auto remake = [&] {
        auto& items = current.items;
        const auto total = nextKeys.size();
        const auto size = std::max(total, items.size());
        // Each row's place after the change: a kept row's new place; any
        // other, one of the places a new row is made in or past the end.
        std::vector<std::size_t> target(size);
        std::size_t open = 0;
        const auto nextOpen = [&] {
            while (open < total && isKept[open]) ++open;
            return open++;
        };
        for (std::size_t j = 0; j < total; ++j)
            if (isKept[j]) target[placeIn[nextKeys[j]] - 1] = j;
        for (std::size_t k = 0; k < size; ++k)
            if (k >= currentKeys.size() || !stays[k]) target[k] = nextOpen();
        items.resize(size);
        for (std::size_t k = 0; k < size; ++k)
            while (target[k] != k) {
                const auto to = target[k];
                std::swap(items[k], items[to]);
                std::swap(target[k], target[to]);
            }
        for (std::size_t j = 0; j < total; ++j) {
            if (isKept[j])
                refresh(j, items[j]);
            else
                items[j] = make(j);
        }
        items.resize(total);
    };
    applyAppListChanges(
        current, nextKeys.size(), isKept, stays,
        [&](std::size_t k, std::size_t j) { return currentKeys[k] == nextKeys[j]; }, make, refresh, remake, signal);
    currentKeys = std::move(nextKeys);
}

// A model's rows, given either by value or by key: the first set by key
// makes every row, later ones only what `applyAppListKeys` makes.
template <typename Row>
struct AppListKeyedRows {
    AppListRowBuffer<Row> rows;
    std::vector<std::size_t> keys;     // each row's, while the rows came by key
    std::vector<std::size_t> placeIn;  // `applyAppListKeys`'s table
    bool isKeyed = false;

    // Room for `count` rows under keys below `keyBound`, touched now.
    void reserve(std::size_t count, std::size_t keyBound) {
        appListReserveTouched(rows.items, count);
        appListReserveTouched(placeIn, keyBound);
    }

    void apply(std::vector<Row> next, const AppListDiffSignals& signal) {
        isKeyed = false;
        keys.clear();
        applyAppListRows(rows, std::move(next), signal);
    }
    template <typename Make, typename Refresh>
    void apply(std::vector<std::size_t> nextKeys, const Make& make, const Refresh& refresh,
               const AppListDiffSignals& signal) {
        if (isKeyed) {
            applyAppListKeys(rows, keys, std::move(nextKeys), placeIn, make, refresh, signal);
            return;
        }
        std::vector<Row> next;
        next.reserve(nextKeys.size());
        for (std::size_t k = 0; k < nextKeys.size(); ++k) next.push_back(make(k));
        apply(std::move(next), signal);
        keys = std::move(nextKeys);
        isKeyed = true;
    }
};

}  // namespace vantorel::Uninstaller
