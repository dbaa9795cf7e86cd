#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantorel {

// Taking entries out of a long list, or putting entries in, at places known
// and ascending (`removed`, `inserted`: any list of whole numbers read by
// index): each run of the entries that stay moves once, as one block, where
// erasing or inserting one place at a time would move every entry below it
// once per place. The places are trusted: ascending, none twice, each inside
// the list.
//
// The two walks take the block move as a function, so that a caller that
// keeps several lists side by side moves them all in one walk.

// Closes the places `removed` in a list of `count` entries: each run of
// entries between two of them moves up once, by `moveUp(to, from, length)`
// (to < from). Answers how many entries stay; they stand at the top, and
// the caller cuts what lies below them.
template <typename Places, typename MoveUp>
std::size_t closeSortedPlaces(std::size_t count, const Places& removed, MoveUp&& moveUp) {
    if (removed.size() == 0) return count;
    auto to = static_cast<std::size_t>(removed[0]);
    for (std::size_t k = 0; k < removed.size(); ++k) {
        const auto from = static_cast<std::size_t>(removed[k]) + 1;
        const auto end = k + 1 < removed.size() ? static_cast<std::size_t>(removed[k + 1]) : count;
        if (end <= from) continue;
        moveUp(to, from, end - from);
        to += end - from;
    }
    return to;
}

// Opens a gap at each of `inserted` (places in the list to be) in a list
// whose first `kept` entries are those that stay and that has room for the
// gaps below them. From the back: the entries below each gap move down by
// the gaps still to open above them, each run once, by `moveDown(to, from,
// length)` (to > from); then `fill(at)` fills the gap.
template <typename Places, typename MoveDown, typename Fill>
void openSortedPlaces(std::size_t kept, const Places& inserted, MoveDown&& moveDown, Fill&& fill) {
    std::size_t from = kept;
    for (std::size_t next = inserted.size(); next > 0; --next) {
        const auto at = static_cast<std::size_t>(inserted[next - 1]);
        const std::size_t below = from - (at - (next - 1));
        if (below > 0) moveDown(at + 1, from - below, below);
        from -= below;
        fill(at);
    }
}

// `list` without the entries at `removed`.
template <typename T, typename Places>
void eraseAtSortedPlaces(std::vector<T>& list, const Places& removed) {
    const auto at = [&](std::size_t place) { return list.begin() + static_cast<std::ptrdiff_t>(place); };
    const std::size_t kept = closeSortedPlaces(
        list.size(), removed,
        [&](std::size_t to, std::size_t from, std::size_t length) { std::move(at(from), at(from + length), at(to)); });
    list.erase(at(kept), list.end());
}

// `list` with `make(at)` put in at each of `inserted` (places in the list
// to be). The list grows where it stands: a caller that wants room to spare
// reserves it first.
template <typename T, typename Places, typename Make>
void insertAtSortedPlaces(std::vector<T>& list, const Places& inserted, Make&& make) {
    const auto at = [&](std::size_t place) { return list.begin() + static_cast<std::ptrdiff_t>(place); };
    const std::size_t kept = list.size();
    list.resize(kept + inserted.size());
    openSortedPlaces(
        kept, inserted,
        [&](std::size_t to, std::size_t from, std::size_t length) {
            std::move_backward(at(from), at(from + length), at(to + length));
        },
        [&](std::size_t place) { list[place] = make(place); });
}

}  // namespace vantorel
