/*
 * Works out what a select-all checkbox shows and which keys a click would add or remove, from rows
 * copied in at construction. The constructor fixes the mode once, and state, title, enabling and
 * both kinds of click are then derived from the same stored rows. Nothing here changes a
 * selection: a click only returns a Change, and a caller that applies it needs a new model to see
 * the result.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The model of the select-all checkbox of the cache and developer result
// lists: while the list mixes safe and check-first rows and shows all of
// them, one click selects only the safe rows and a link offers the rest.
namespace vantorel {

// The safety filter of the junk result lists.
enum class SafetyFilter { all, safe, checkFirst };

// The colour family a selected filter chip is drawn in.
enum class FilterChipTier { neutral, safe, checkFirst };

constexpr FilterChipTier chipTier(SafetyFilter filter) {
    switch (filter) {
    case SafetyFilter::all:
        return FilterChipTier::neutral;
    case SafetyFilter::safe:
        return FilterChipTier::safe;
    case SafetyFilter::checkFirst:
        return FilterChipTier::checkFirst;
    }
    // Reached only by a value cast from outside the three enumerators.
    return FilterChipTier::neutral;
}

enum class SelectAllTriState { none, mixed, all };

namespace SafeFirstSelectAllText {
std::string selectAllTitle(bool safeOnly);
// "Also select 2 Check First items (3 GB)", or "Select …" without safe rows.
std::string checkFirstLinkTitle(bool hasSafeEntries, int64_t count, int64_t bytes);
}  // namespace SafeFirstSelectAllText

template <typename Key>
class SafeFirstSelectAll {
public:
    struct Entry {
        Key key;
        bool isSafe = false;
        bool isSelected = false;
        int64_t bytes = 0;
        bool operator==(const Entry&) const = default;
    };

    // The rows to flip, not the resulting selection: keys in neither list keep their state. A
    // click fills at most one of the two lists.
    struct Change {
        std::vector<Key> select;
        std::vector<Key> deselect;
        bool operator==(const Change&) const = default;
    };

    SafeFirstSelectAll(std::vector<Entry> entries, SafetyFilter filter)
        : entries_(std::move(entries)),
          isSafeFirst_(filter == SafetyFilter::all &&
                       std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.isSafe; })) {}

    const std::vector<Entry>& entries() const { return entries_; }
    // True when the filter shows everything and at least one row is not safe, even if no row is
    // safe at all.
    bool isSafeFirst() const { return isSafeFirst_; }

    SelectAllTriState state() const {
        const auto selected =
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.isSelected; });
        // An empty list has nothing selected and so reports none, not all.
        if (selected == 0) return SelectAllTriState::none;
        return selected == static_cast<long>(entries_.size()) ? SelectAllTriState::all : SelectAllTriState::mixed;
    }

    std::string title() const {
        // Once every row is selected the next click clears them all, so the title drops "Safe"
        // even in safe-first mode.
        return SafeFirstSelectAllText::selectAllTitle(isSafeFirst_ && state() != SelectAllTriState::all);
    }

    bool isEnabled() const {
        if (entries_.empty()) return false;
        if (!isSafeFirst_) return true;
        // With only check-first rows a click can select nothing, so the checkbox works only while
        // there is a selection to clear.
        if (!hasSafeEntries()) return state() != SelectAllTriState::none;
        return true;
    }

    Change toggled() const {
        Change change;
        if (!isSafeFirst_) {
            const bool all = state() == SelectAllTriState::all;
            for (const auto& entry : entries_) {
                // Of three rows with one selected, the click selects the other two; with all three
                // selected, it deselects all three.
                if (all)
                    change.deselect.push_back(entry.key);
                else if (!entry.isSelected)
                    change.select.push_back(entry.key);
            }
            return change;
        }
        // Check-first rows don't count here. With safe A selected, safe B not and check-first C
        // selected, the first click selects B and leaves C alone; the next one deselects A, B and
        // C.
        if (hasUnselectedSafeEntry()) {
            for (const auto& entry : entries_)
                if (entry.isSafe && !entry.isSelected) change.select.push_back(entry.key);
        } else {
            for (const auto& entry : entries_)
                if (entry.isSelected) change.deselect.push_back(entry.key);
        }
        return change;
    }

    std::optional<std::pair<std::string, Change>> checkFirstLink() const {
        // The link waits until no safe row is left to select, so it never competes with the
        // checkbox's own first click.
        if (!isSafeFirst_ || hasUnselectedSafeEntry()) return std::nullopt;
        Change change;
        int64_t bytes = 0;
        for (const auto& entry : entries_)
            if (!entry.isSafe && !entry.isSelected) {
                change.select.push_back(entry.key);
                bytes += entry.bytes;
            }
        if (change.select.empty()) return std::nullopt;
        // Reading the size beside std::move is fine: the move is only a cast, and the keys leave
        // the vector when the pair is built, after both arguments are ready.
        return std::make_pair(SafeFirstSelectAllText::checkFirstLinkTitle(
                                  hasSafeEntries(), static_cast<int64_t>(change.select.size()), bytes),
                              std::move(change));
    }

private:
    bool hasSafeEntries() const {
        return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.isSafe; });
    }
    bool hasUnselectedSafeEntry() const {
        return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.isSafe && !e.isSelected; });
    }

    // Must stay declared before isSafeFirst_: members are initialized in this order, and the mode
    // is computed from the rows already moved in here.
    std::vector<Entry> entries_;
    bool isSafeFirst_ = false;
};

}  // namespace vantorel
