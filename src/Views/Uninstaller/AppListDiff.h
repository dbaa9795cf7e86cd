#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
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
        // Views of the ids, valid until a row moves.
        std::unordered_set<std::string_view> currentIDs;
        currentIDs.reserve(items.size());
        for (const auto& row : items) currentIDs.insert(row.id);
        std::unordered_set<std::string_view> nextIDs;
        nextIDs.reserve(next.size());
        for (const auto& row : next) nextIDs.insert(row.id);
        for (std::size_t k = 0; k < next.size(); ++k) isKept[k] = currentIDs.contains(next[k].id);
        for (std::size_t k = 0; k < items.size(); ++k) stays[k] = nextIDs.contains(items[k].id);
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
    const std::size_t count = items.size();
    while (read < count) {
        if (stays[read]) {
            if (write != read) items[write] = std::move(items[read]);
            current.gapAt = ++write;
            ++read;
            continue;
        }
        std::size_t last = read;
        while (last + 1 < count && !stays[last + 1]) ++last;
        signal.beginRemove(static_cast<int>(write), static_cast<int>(write + last - read));
        read = last + 1;
        current.gapAt = write;
        current.gapSize = read - write;
        signal.endRemove();
    }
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
        for (std::size_t k = 0; k < total; ++k) {
            if (isKept[k]) {
                if (write != read) items[write] = std::move(items[read]);
                current.gapAt = ++write;
                ++read;
                continue;
            }
            std::size_t last = k;
            while (last + 1 < total && !isKept[last + 1]) ++last;
            signal.beginInsert(static_cast<int>(write), static_cast<int>(write + last - k));
            for (std::size_t j = k; j <= last; ++j) items[write++] = std::move(next[j]);
            current.gapAt = write;
            current.gapSize = read - write;
            signal.endInsert();
            k = last;
        }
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
