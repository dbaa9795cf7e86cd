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

template <typename Row>
void applyAppListRows(AppListRowBuffer<Row>& current, std::vector<Row> next, const AppListDiffSignals& signal) {
    auto& items = current.items;
    current.gapAt = 0;
    current.gapSize = 0;
    bool sameIDs = items.size() == next.size();
    for (std::size_t k = 0; sameIDs && k < next.size(); ++k) sameIDs = items[k].id == next[k].id;
    if (sameIDs) {
        for (std::size_t k = 0; k < next.size(); ++k) {
            if (items[k] == next[k]) continue;
            items[k] = std::move(next[k]);
            signal.changed(static_cast<int>(k));
        }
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
    // The kept rows must keep their order, else only a reset says it.
    std::size_t walked = 0;
    bool sameOrder = true;
    for (std::size_t k = 0; k < items.size() && sameOrder; ++k) {
        if (!stays[k]) continue;
        while (walked < next.size() && !isKept[walked]) ++walked;
        sameOrder = walked < next.size() && next[walked].id == items[k].id;
        ++walked;
    }
    if (!sameOrder) {
        signal.beginReset();
        items = std::move(next);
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
    const std::size_t total = next.size();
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
                for (std::size_t j = first; j <= last; ++j) items[write++] = std::move(next[j]);
            },
            signal.endInsert);
        current.gapAt = 0;
        current.gapSize = 0;
    }
    // The kept rows whose values changed; the new ones came in as they are.
    for (std::size_t k = 0; k < total; ++k) {
        if (!isKept[k] || items[k] == next[k]) continue;
        items[k] = std::move(next[k]);
        signal.changed(static_cast<int>(k));
    }
}

}  // namespace vantorel::Uninstaller
