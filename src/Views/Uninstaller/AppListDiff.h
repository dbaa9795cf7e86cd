#pragma once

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

template <typename Row>
void applyAppListRows(std::vector<Row>& current, std::vector<Row> next, const AppListDiffSignals& signal) {
    const auto inPlace = [&] {
        for (std::size_t k = 0; k < next.size(); ++k) {
            if (current[k] == next[k]) continue;
            current[k] = std::move(next[k]);
            signal.changed(static_cast<int>(k));
        }
    };
    bool sameIDs = current.size() == next.size();
    for (std::size_t k = 0; sameIDs && k < next.size(); ++k) sameIDs = current[k].id == next[k].id;
    if (sameIDs) {
        inPlace();
        return;
    }
    std::unordered_set<std::string_view> currentIDs;
    currentIDs.reserve(current.size());
    for (const auto& row : current) currentIDs.insert(row.id);
    std::unordered_set<std::string_view> nextIDs;
    nextIDs.reserve(next.size());
    for (const auto& row : next) nextIDs.insert(row.id);
    std::vector<bool> isKept(next.size());
    for (std::size_t k = 0; k < next.size(); ++k) isKept[k] = currentIDs.contains(next[k].id);
    // The kept rows must keep their order, else only a reset says it.
    std::size_t walked = 0;
    bool sameOrder = true;
    for (const auto& row : current) {
        if (!nextIDs.contains(row.id)) continue;
        while (walked < next.size() && !isKept[walked]) ++walked;
        if (walked == next.size() || next[walked].id != row.id) {
            sameOrder = false;
            break;
        }
        ++walked;
    }
    if (!sameOrder) {
        signal.beginReset();
        current = std::move(next);
        signal.endReset();
        return;
    }
    // From the end, so the indices still ahead stay right.
    for (int k = static_cast<int>(current.size()) - 1; k >= 0; --k) {
        if (nextIDs.contains(current[static_cast<std::size_t>(k)].id)) continue;
        int first = k;
        while (first > 0 && !nextIDs.contains(current[static_cast<std::size_t>(first - 1)].id)) --first;
        signal.beginRemove(first, k);
        current.erase(current.begin() + first, current.begin() + k + 1);
        signal.endRemove();
        k = first;
    }
    // What is left is in the new order; the new rows go in by runs.
    for (std::size_t k = 0; k < next.size(); ++k) {
        if (isKept[k]) continue;
        std::size_t last = k;
        while (last + 1 < next.size() && !isKept[last + 1]) ++last;
        signal.beginInsert(static_cast<int>(k), static_cast<int>(last));
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(k), next.begin() + static_cast<std::ptrdiff_t>(k),
                       next.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        signal.endInsert();
        k = last;
    }
    inPlace();
}

}  // namespace vantorel::Uninstaller
