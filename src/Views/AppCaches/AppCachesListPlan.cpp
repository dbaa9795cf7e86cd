#include "AppCachesListPlan.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Utilities/Localization.h"
#include "Views/Kit/NameCollationKeys.h"
#include "Views/PageHeaders/SubtitleCounts.h"

namespace vantorel::AppCaches {

namespace {

// One listed finding: the sort keys taken once, so the sort moves and
// compares small plain values. Rows of equal rank keep the order they were
// read in (live before saved) through `entry`, so a plain sort, which needs
// no buffer of its own, gives the stable order.
struct Keyed {
    int64_t size = 0;
    Date modified{};
    // The name's place among every name ranked so far; equal names (to the
    // collation) share it.
    uint32_t name = 0;
    // The row's entry among those made in the order the rows were read.
    int entry = 0;
    bool saved = false;
};

// The places of names in the name order, kept across plans as the names'
// collation keys are: a re-sort by name then compares two numbers, where
// comparing the keys themselves reads three scattered blocks of memory each
// time. Names not ranked yet rank every name again, once. The names are
// found through one flat table of (part of the hash, name) probed linearly,
// whose slots are asked for some rows ahead, so a hundred thousand lookups
// overlap instead of waiting one by one.
class AppCachesNameRanks {
public:
    static AppCachesNameRanks& forThisThread() {
        thread_local AppCachesNameRanks ranks;
        return ranks;
    }

    // Gives each row the rank of its name, `names` in the rows' order.
    void rank(const std::vector<std::string_view>& names, std::vector<Keyed>& rows) {
        hashes_.resize(names.size());
        for (std::size_t k = 0; k < names.size(); ++k) hashes_[k] = std::hash<std::string_view>{}(names[k]);
        constexpr std::size_t ahead = 8;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (!slots_.empty() && k + ahead < names.size()) __builtin_prefetch(&slots_[hashes_[k + ahead] & mask_]);
            const auto found = find(hashes_[k], names[k]);
            if (found < 0) {
                // Every rank may move, those given already too.
                rerank(names);
                for (std::size_t again = 0; again < names.size(); ++again)
                    rows[again].name = ranks_[static_cast<std::size_t>(find(hashes_[again], names[again]))];
                return;
            }
            rows[k].name = ranks_[static_cast<std::size_t>(found)];
        }
    }

private:
    struct Slot {
        uint32_t fingerprint = 0;
        // The name's position plus one; 0 marks a free slot.
        uint32_t name = 0;
    };

    static uint32_t fingerprintOf(std::size_t hash) { return static_cast<uint32_t>(hash >> 32); }

    // The position of `name` among the ranked names, or -1.
    std::ptrdiff_t find(std::size_t hash, std::string_view name) const {
        if (slots_.empty()) return -1;
        const auto fingerprint = fingerprintOf(hash);
        for (auto k = hash & mask_;; k = (k + 1) & mask_) {
            const auto& slot = slots_[k];
            if (slot.name == 0) return -1;
            if (slot.fingerprint == fingerprint && names_[slot.name - 1] == name) return slot.name - 1;
        }
    }

    void insert(std::size_t hash, std::size_t position) {
        auto k = hash & mask_;
        while (slots_[k].name != 0) k = (k + 1) & mask_;
        slots_[k] = {fingerprintOf(hash), static_cast<uint32_t>(position + 1)};
    }

    void rerank(const std::vector<std::string_view>& names) {
        // Names come and go with scans; the same bound as the keys' keeps
        // a long session's ranks few.
        constexpr std::size_t bound = 400'000;
        if (names_.size() + names.size() >= bound) {
            names_.clear();
            nameHashes_.clear();
        }
        std::size_t capacity = 16;
        while (capacity < (names_.size() + names.size()) * 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (std::size_t position = 0; position < names_.size(); ++position) insert(nameHashes_[position], position);
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (find(hashes_[k], names[k]) >= 0) continue;
            names_.emplace_back(names[k]);
            nameHashes_.push_back(hashes_[k]);
            insert(hashes_[k], names_.size() - 1);
        }
        ranks_.assign(names_.size(), 0);
        // Names are folded first, so letter case never decides, even where
        // the locale's collation does not know it.
        auto& keys = kit::NameCollationKeys::forThisThread<true, false>();
        keys.trim();
        std::vector<std::pair<const QCollatorSortKey*, uint32_t>> order;
        order.reserve(names_.size());
        for (std::size_t position = 0; position < names_.size(); ++position)
            order.emplace_back(&keys.of(names_[position]), static_cast<uint32_t>(position));
        std::ranges::sort(order, [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
        uint32_t rank = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && order[k - 1].first->compare(*order[k].first) != 0) ++rank;
            ranks_[order[k].second] = rank;
        }
    }

    // The ranked names, their hashes and their ranks, by position.
    std::vector<std::string> names_;
    std::vector<std::size_t> nameHashes_;
    std::vector<uint32_t> ranks_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    // The hashes of the names being ranked, kept for their capacity.
    std::vector<std::size_t> hashes_;
};

// The live ids, for telling which saved rows a live one replaces: one flat
// table of (part of the hash, live row) probed linearly, eight bytes a slot,
// so tens of thousands of ids cost no allocation each and a lookup mostly
// touches one slot, in a table small enough to stay in the cache, before the
// text itself.
class AppCachesLiveIDs {
public:
    struct Slot {
        uint32_t fingerprint = 0;
        // The live row's position plus one; 0 marks a free slot.
        uint32_t row = 0;
    };

    // `scratchSlots` is space kept from plan to plan.
    AppCachesLiveIDs(const std::vector<CacheItem>& items, std::vector<Slot>& scratchSlots)
        : items_(items), slots_(scratchSlots) {
        std::size_t capacity = 16;
        while (capacity < items.size() * 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (std::size_t row = 0; row < items.size(); ++row) insert(row);
    }

    bool contains(std::string_view id) const {
        const auto hash = std::hash<std::string_view>{}(id);
        return find(hash, id) != nullptr;
    }

private:
    static uint32_t fingerprintOf(std::size_t hash) { return static_cast<uint32_t>(hash >> 32); }

    const Slot* find(std::size_t hash, std::string_view id) const {
        const auto fingerprint = fingerprintOf(hash);
        for (auto k = hash & mask_;; k = (k + 1) & mask_) {
            const auto& slot = slots_[k];
            if (slot.row == 0) return nullptr;
            if (slot.fingerprint == fingerprint && items_[slot.row - 1].id() == id) return &slot;
        }
    }

    void insert(std::size_t row) {
        const auto& id = items_[row].id();
        const auto hash = std::hash<std::string_view>{}(id);
        if (find(hash, id)) return;
        auto k = hash & mask_;
        while (slots_[k].row != 0) k = (k + 1) & mask_;
        slots_[k] = {fingerprintOf(hash), static_cast<uint32_t>(row + 1)};
    }

    const std::vector<CacheItem>& items_;
    std::vector<Slot>& slots_;
    std::size_t mask_ = 0;
};

using ChipCounts = std::array<int, SafetyFilters::allCases.size()>;

void countOnChips(const CacheItem& item, ChipCounts& counts) {
    for (std::size_t k = 0; k < SafetyFilters::allCases.size(); ++k)
        if (SafetyFilters::matches(SafetyFilters::allCases[k], item.safetyInfo)) ++counts[k];
}

// The plan's working lists, kept from plan to plan on the thread: a list of
// a hundred thousand rows is re-planned on every change of filter or order,
// and memory given back and taken again costs more than the plan's own
// work. Only their capacity outlives a plan.
struct AppCachesPlanScratch {
    std::vector<Keyed> keyed;
    std::vector<std::string_view> names;
    std::vector<AppCachesLiveIDs::Slot> liveSlots;

    static AppCachesPlanScratch& forThisThread() {
        thread_local AppCachesPlanScratch scratch;
        return scratch;
    }
};

template <typename Before>
void sortKeyedRows(std::vector<Keyed>& keyed, Before before) {
    std::ranges::sort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (before(a, b)) return true;
        if (before(b, a)) return false;
        return a.entry < b.entry;
    });
}

void sortEntries(std::vector<Keyed>& keyed, SortOption sort) {
    switch (sort) {
    case SortOption::sizeDesc:
        sortKeyedRows(keyed, [](const Keyed& a, const Keyed& b) { return a.size > b.size; });
        return;
    case SortOption::sizeAsc:
        sortKeyedRows(keyed, [](const Keyed& a, const Keyed& b) { return a.size < b.size; });
        return;
    case SortOption::dateNewest:
        sortKeyedRows(keyed, [](const Keyed& a, const Keyed& b) { return a.modified > b.modified; });
        return;
    case SortOption::dateOldest:
        sortKeyedRows(keyed, [](const Keyed& a, const Keyed& b) { return a.modified < b.modified; });
        return;
    case SortOption::nameAZ:
        sortKeyedRows(keyed, [](const Keyed& a, const Keyed& b) { return a.name < b.name; });
        return;
    }
}

}  // namespace

int ListPlan::chipCount(SafetyFilter filter) const {
    const auto it = chipCounts.find(filter);
    return it == chipCounts.end() ? 0 : it->second;
}

ListPlan makeListPlan(const PlanInputs& inputs) {
    ListPlan plan;
    if (inputs.items.empty() && inputs.savedItems.empty()) return plan;

    // Everything the sort and the entries need is taken while the rows are
    // read in their stored order: read after the sort, each value would come
    // from wherever its row happens to live.
    auto& scratch = AppCachesPlanScratch::forThisThread();
    auto& keyed = scratch.keyed;
    keyed.clear();
    std::vector<Entry> entries;
    const auto total = inputs.items.size() + inputs.savedItems.size();
    keyed.reserve(total);
    entries.reserve(total);
    const bool byDate = inputs.sort == SortOption::dateNewest || inputs.sort == SortOption::dateOldest;
    const bool byName = inputs.sort == SortOption::nameAZ;
    auto& names = scratch.names;
    names.clear();
    if (byName) names.reserve(total);
    auto add = [&](const CacheItem& item, int index, bool saved) {
        keyed.push_back(
            {item.sizeBytes(), byDate ? item.lastModified() : Date{}, 0, static_cast<int>(entries.size()), saved});
        entries.push_back({index, saved});
        if (byName) names.push_back(item.appName);
    };
    ChipCounts counts{};

    for (int index = 0; index < static_cast<int>(inputs.items.size()); ++index) {
        const auto& item = inputs.items[index];
        countOnChips(item, counts);
        if (!SafetyFilters::matches(inputs.filter, item.safetyInfo)) continue;
        if (inputs.isHiddenBySafeCleanup && inputs.isHiddenBySafeCleanup(item)) continue;
        add(item, index, false);
    }

    if (!inputs.savedItems.empty()) {
        const AppCachesLiveIDs liveIDs(inputs.items, scratch.liveSlots);
        for (int index = 0; index < static_cast<int>(inputs.savedItems.size()); ++index) {
            const auto& item = inputs.savedItems[index];
            if (liveIDs.contains(item.id())) continue;
            countOnChips(item, counts);
            if (SafetyFilters::matches(inputs.filter, item.safetyInfo)) add(item, index, true);
        }
    }
    // A filter that counts nothing has no key.
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 0) plan.chipCounts.emplace(SafetyFilters::allCases[k], counts[k]);

    if (byName) {
        AppCachesNameRanks::forThisThread().rank(names, keyed);
    }
    sortEntries(keyed, inputs.sort);
    std::size_t liveCount = 0;
    for (const auto& row : keyed) liveCount += row.saved ? 0 : 1;
    plan.sortedVisibleIndices.reserve(liveCount);
    plan.sortedEntries.reserve(keyed.size());
    for (const auto& row : keyed) {
        const auto& entry = entries[row.entry];
        if (!row.saved) plan.sortedVisibleIndices.push_back(entry.index);
        plan.sortedEntries.push_back(entry);
    }
    return plan;
}

std::vector<ScanRowMenuEntry> contextMenuEntries(std::function<void()> excludeFromScans,
                                                 const std::vector<ScanRowLocation>& locations) {
    std::vector<ScanRowMenuEntry> entries;
    if (excludeFromScans)
        entries.push_back(ScanRowMenuEntry::action(localized("Exclude from scans"), excludeFromScans));
    auto reveal = FinderReveal::menuEntries(locations);
    if (!entries.empty() && !reveal.empty()) entries.push_back(ScanRowMenuEntry::separator());
    std::ranges::move(reveal, std::back_inserter(entries));
    return entries;
}

SafetyFilter storedSafetyFilter(const std::optional<std::string>& stored) {
    // The page header reads the same text; one reading keeps chips and subtitle alike.
    return PageHeaders::parsedSafetyFilter(stored);
}

SortOption storedSortOption(const std::optional<std::string>& stored) {
    if (!stored) return SortOption::sizeDesc;
    return SortOptions::fromRawValue(*stored).value_or(SortOption::sizeDesc);
}

}  // namespace vantorel::AppCaches
