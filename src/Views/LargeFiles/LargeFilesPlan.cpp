/*
 * Works out what the large-files tab shows: which rows are visible and in what order, the
 * duplicate sets, the filter chips with their counts, and the texts, menus and heights around
 * them. The functions keep no state of their own; they read a TabInputs and name files by their
 * index in its `files`. activeChip settles the chip first, and sortedSections gives the ordered
 * sets that fillVisibleIndices and fillChipRow take as an argument. Lists kept from earlier work
 * (matches, row facts, row order, name keys) serve only while they are as long as `files`;
 * otherwise the same facts are made again from the files.
 */
#include "LargeFilesPlan.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cmath>

#include "Services/Cleaning/RemovalSizeLine.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/Reordering.h"

namespace vantorel::LargeFiles {

namespace {

// Collation keys built once per name, so a name sort compares plain keys and
// letter case never decides.
std::vector<QCollatorSortKey> largeFileNameKeys(const std::vector<std::string>& names) {
    // The keys come back in the order of `names`, so key i belongs to item i. stableSortByKeys
    // relies on that pairing.
    const auto collator = largeFileNameCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const auto& name : names) keys.push_back(largeFileNameSortKey(collator, name));
    return keys;
}

// A stable sort of `items` by `keys` (one per item, made once rather than
// at each comparison), each item moved once.
template <typename T, typename K, typename Before>
void stableSortByKeys(std::vector<T>& items, const std::vector<K>& keys, Before before) {
    // Sorts positions, not items, so `keys` stays in its first order and can be looked up
    // throughout. Keys 5, 9, 5 with std::greater give the order 1, 0, 2: the two equal items stay
    // as they stood. `keys` must hold at least one key per item.
    auto order = identityOrder(items.size());
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return before(keys[a], keys[b]); });
    items = movedInOrder(items, order);
}

// Sorts by the keys the caller keeps for the rows `indexOf` names; false,
// with nothing sorted, when a key is missing.
template <typename T, typename IndexOf>
bool largeFileSortByKeptNames(std::vector<T>& items, const std::vector<KeptNameKey>* keys, std::size_t rowCount,
                              IndexOf indexOf) {
    // Keys are found by row index, so a list of another length than the store's cannot be matched
    // to its rows. The caller then builds keys itself.
    if (!keys || keys->size() != rowCount) return false;
    // Pointers into the kept keys spare copying a key per item. The kept list must therefore not
    // change until the sort is done.
    std::vector<const QCollatorSortKey*> itemKeys;
    itemKeys.reserve(items.size());
    for (const auto& item : items) {
        const int index = indexOf(item);
        // Each index is checked before anything is sorted, so a false leaves `items` as it was.
        // One item without a key, such as a section without members (index -1), sends the whole
        // list down the slower route.
        if (index < 0 || index >= static_cast<int>(rowCount) || !(*keys)[index]) return false;
        itemKeys.push_back(&(*keys)[index]);
    }
    stableSortByKeys(items, itemKeys,
                     [](const QCollatorSortKey* a, const QCollatorSortKey* b) { return a->compare(*b) < 0; });
    return true;
}

// `key` gives the size figure, `date` and `name` the others, and only the one that `sort` asks for
// is called. Items may be rows or whole duplicate sets, which is why the values come through
// functions.
template <typename T, typename Key>
void largeFileStableSortBy(std::vector<T>& items, SortOption sort, Key key, std::function<Date(const T&)> date,
                           std::function<std::string(const T&)> name) {
    // items.front() stands inside decltype and is never run; it only names the key type, with
    // references and const removed so that the vector can hold it.
    const auto keysOf = [&](const auto& keyOf) {
        std::vector<std::remove_cvref_t<decltype(keyOf(items.front()))>> keys;
        keys.reserve(items.size());
        for (const auto& item : items) keys.push_back(keyOf(item));
        return keys;
    };
    if (items.empty()) return;
    switch (sort) {
    // Descending order is made with std::greater, not by turning an ascending result round, which
    // would also reverse the items with equal keys.
    case SortOption::sizeDesc:
        stableSortByKeys(items, keysOf(key), std::greater<>());
        return;
    case SortOption::sizeAsc:
        stableSortByKeys(items, keysOf(key), std::less<>());
        return;
    case SortOption::dateNewest:
        stableSortByKeys(items, keysOf(date), std::greater<>());
        return;
    case SortOption::dateOldest:
        stableSortByKeys(items, keysOf(date), std::less<>());
        return;
    case SortOption::nameAZ: {
        const auto keys = largeFileNameKeys(keysOf(name));
        stableSortByKeys(items, keys,
                         [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; });
        return;
    }
    }
}

// Spaces and tabs alone are blank. A query of just a line break counts as text for hasActiveQuery.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Negative when `a` comes first, positive when `b` does, 0 for a tie. The descending cases swap
// the operands: for sizeDesc with sizes 300 and 200, order(200, 300) gives -1, so the larger file
// leads. Comparing instead of subtracting keeps large 64-bit sizes from overflowing or being cut
// to int. A name sort needs both keys; with either one null each pair is a tie.
int compareBySortKey(SortOption sort, const LargeFile& a, const LargeFile& b, const QCollatorSortKey* nameA,
                     const QCollatorSortKey* nameB) {
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (sort) {
    case SortOption::sizeDesc:
        return order(b.sizeBytes, a.sizeBytes);
    case SortOption::sizeAsc:
        return order(a.sizeBytes, b.sizeBytes);
    case SortOption::dateNewest:
        return order(b.lastUsed, a.lastUsed);
    case SortOption::dateOldest:
        return order(a.lastUsed, b.lastUsed);
    case SortOption::nameAZ:
        return nameA && nameB ? nameA->compare(*nameB) : 0;
    }
    return 0;
}

// Sort keys can be compared only when they come from collators set up alike, so the keys made in
// this file all start here. Keys kept elsewhere have to be made the same way to mix with them.
QCollator largeFileNameCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Folding the case beforehand makes "Movie" and "movie" the same string, hence the same key, even
// where the platform's collation pays no heed to the collator's case setting.
QCollatorSortKey largeFileNameSortKey(const QCollator& collator, const std::string& name) {
    return collator.sortKey(QString::fromStdString(name).toCaseFolded());
}

// ---- Settings ---------------------------------------------------------------------

SortOption storedSort(const std::optional<std::string>& raw) {
    if (!raw) return SortOption::sizeDesc;
    return SortOptions::fromRawValue(*raw).value_or(SortOption::sizeDesc);
}

// A stored number that matches no threshold is treated like one never stored, so a stale or
// damaged setting cannot leave the tab without a size filter.
LargeFileSizeThreshold storedSize(std::optional<long long> megabytes) {
    if (!megabytes) return LargeFileSizeThreshold::mb100;
    return largeFileSizeThreshold(*megabytes).value_or(LargeFileSizeThreshold::mb100);
}

// Falls back as storedSize does, for a missing number and an unknown one alike.
LargeFileAgeThreshold storedAge(std::optional<long long> days) {
    if (!days) return LargeFileAgeThreshold::anyTime;
    return largeFileAgeThreshold(*days).value_or(LargeFileAgeThreshold::anyTime);
}

// Walks the thresholds from the last to the first and takes the first one below `size`. That is
// the nearest lower step as long as the list ascends: with steps 1, 2, 5, asking for 5 gives 2,
// and asking for 1 gives nothing.
std::optional<LargeFileSizeThreshold> lowerSizeThreshold(LargeFileSizeThreshold size) {
    for (auto it = allLargeFileSizeThresholds.rbegin(); it != allLargeFileSizeThresholds.rend(); ++it)
        if (static_cast<int>(*it) < static_cast<int>(size)) return *it;
    return std::nullopt;
}

// ---- The tab ----------------------------------------------------------------------

std::string activeChip(const TabInputs& inputs) {
    // The duplicate finder has a fixed filter, so the stored chip is not even looked at.
    if (inputs.duplicatesOnly) return std::string(LargeFileCategoryFilter::duplicates);
    return LargeFileCategoryFilter::activeRawValue(inputs.storedChip, inputs.files, inputs.duplicates);
}

// In the duplicate finder this holds even when there are no sets. Elsewhere the chip alone is not
// enough: at least one set must exist. fillVisibleIndices uses the answer to decide whether rows
// keep their order by set.
bool isDuplicatesFilterActive(const TabInputs& inputs) {
    if (inputs.duplicatesOnly) return true;
    return activeChip(inputs) == LargeFileCategoryFilter::duplicates && !inputs.duplicates.isEmpty();
}

// Asks about the chip in force, not the stored one, so the duplicate finder's fixed chip takes
// part here too.
bool isICloudFilterActive(const TabInputs& inputs) {
    return LargeFileCategoryFilter::isICloudActive(activeChip(inputs), inputs.files);
}

bool hasActiveQuery(std::string_view query) {
    return std::ranges::any_of(query, [](char c) { return !isBlank(c); });
}

// Sets are ordered as wholes: by the bytes they can free, by their most recently used member, or
// by the name of their first member. The members' order inside a set is left alone.
std::vector<LargeFileCategoryFilter::Section> sortedSections(const TabInputs& inputs) {
    using Section = LargeFileCategoryFilter::Section;
    // This is a copy even when kept sections exist, so sorting it does not disturb the caller's
    // list.
    auto sections = inputs.sections
                        ? *inputs.sections
                        : LargeFileCategoryFilter::duplicateSections(inputs.files, inputs.query, inputs.duplicates);
    const auto& files = inputs.files;
    // A set borrows the kept key of its first member. An empty set has none and answers -1, which
    // makes the sort below take over.
    if (inputs.sort == SortOption::nameAZ &&
        largeFileSortByKeptNames(sections, inputs.nameKeys, files.size(), [](const Section& s) {
            return s.memberIndices.empty() ? -1 : s.memberIndices.front();
        }))
        return sections;
    largeFileStableSortBy<Section>(
        sections, inputs.sort, [](const Section& s) { return s.displayedReclaimableBytes(); },
        [&](const Section& s) {
            // The starting value for the maximum, and what a set without a usable member keeps.
            // Members last used on day 3 and day 9 rank the set at day 9, for oldest first as well
            // as newest first.
            Date latest = distantPast();
            for (const int i : s.memberIndices)
                if (i >= 0 && i < static_cast<int>(files.size())) latest = std::max(latest, files[i].lastUsed);
            return latest;
        },
        [&](const Section& s) {
            // An empty set sorts under an empty name instead of reading a first member that does
            // not exist.
            if (s.memberIndices.empty()) return std::string();
            const int i = s.memberIndices.front();
            return i >= 0 && i < static_cast<int>(files.size()) ? files[i].displayName() : std::string();
        });
    return sections;
}

std::vector<int> visibleIndices(const TabInputs& inputs,
                                const std::vector<LargeFileCategoryFilter::Section>& sortedSections) {
    std::vector<int> indices;
    fillVisibleIndices(inputs, sortedSections, indices);
    return indices;
}

// Replaces the content of `indices`. There are three routes: the sets' members in the duplicate
// finder, a single walk over the kept order when the kept lists fit, and otherwise a search
// followed by a sort.
void fillVisibleIndices(const TabInputs& inputs, const std::vector<LargeFileCategoryFilter::Section>& sortedSections,
                        std::vector<int>& indices) {
    // clear() leaves the capacity in place, so a caller passing the same vector each time reuses
    // its memory.
    indices.clear();
    // Query and chip are not applied here, and indices are not checked: `sortedSections` must
    // already hold just the copies to list. A file in two sections would appear twice.
    if (inputs.duplicatesOnly) {
        for (const auto& section : sortedSections)
            indices.insert(indices.end(), section.memberIndices.begin(), section.memberIndices.end());
        return;
    }
    const auto chip = activeChip(inputs);
    const auto& rows = inputs.files;
    // Nothing on this route sorts, so `orderedRows` must already follow `inputs.sort`, and
    // `matching` must answer the current query; the length test cannot tell either. The duplicates
    // filter is left out because its rows go by set, not by file.
    if (inputs.orderedRows && inputs.matching && inputs.orderedRows->size() == rows.size() &&
        inputs.matching->size() == rows.size() && !isDuplicatesFilterActive(inputs)) {
        const auto& matching = *inputs.matching;
        const auto& ordered = *inputs.orderedRows;
        // A chip that names no category leaves this empty. With iCloud off as well, the match flag
        // alone decides.
        const auto category = largeFileCategoryFromRawValue(chip);
        const bool iCloud = chip == LargeFileCategoryFilter::icloud;
        // Asks for an eighth more than needed, so that a list growing by a few rows does not move
        // to new memory each time: 80,000 rows get room for 90,000.
        if (indices.capacity() < rows.size()) indices.reserve(rows.size() + rows.size() / 8);
        // Written through a pointer into room made once, then cut to the
        // rows kept: a push per row cost a third of the walk.
        indices.resize(ordered.size());
        // `out` moves at most one place for each row read, so it cannot pass the room made by the
        // resize above.
        int* out = indices.data();
        if (!category && !iCloud) {
            for (const int i : ordered) {
                *out = i;
                // The row is written first and kept by moving on; after a row that does not match,
                // the next one overwrites it. This avoids a hard-to-predict branch. For the order
                // 4, 1, 3 where row 1 does not match, 4 is kept, 1 is written and then replaced by
                // 3, and the list is cut to two.
                out += matching[i] != 0;
            }
            indices.resize(static_cast<std::size_t>(out - indices.data()));
        } else if (inputs.rowFacts && inputs.rowFacts->size() == rows.size()) {
            // In another order than the store's every row's facts are a
            // wait for memory unless asked for ahead of the walk.
            const auto& facts = *inputs.rowFacts;
            for (std::size_t k = 0; k < ordered.size(); ++k) {
                // The bound keeps the look ahead inside `ordered`: with 10 rows and a distance of
                // 4, the last request is made at k = 5, for position 9.
                if (k + readAhead < ordered.size()) prefetchAt(facts, ordered[k + readAhead]);
                const int i = ordered[k];
                if (!matching[i]) continue;
                // A row must pass whichever filter is on. The match was tested first, so facts are
                // read only for rows that the query keeps.
                if ((iCloud && !facts[i].canRemoveDownload) || (category && facts[i].category != *category)) continue;
                *out++ = i;
            }
            indices.resize(static_cast<std::size_t>(out - indices.data()));
        } else {
            // Undoes the resize above. Without it push_back would add behind a run of zeros, each
            // of which would show as row 0.
            indices.clear();
            for (const int i : ordered) {
                if (!matching[i]) continue;
                // Without kept facts they are made from the file itself, and just for matching
                // rows.
                const RowFacts facts = RowFacts::of(rows[i]);
                if ((iCloud && !facts.canRemoveDownload) || (category && facts.category != *category)) continue;
                indices.push_back(i);
            }
        }
        return;
    }
    // The kept sections already hold the sets' members, so the files need not be searched again.
    if (inputs.sections && chip == LargeFileCategoryFilter::duplicates && !inputs.duplicates.isEmpty()) {
        for (const auto& section : *inputs.sections)
            indices.insert(indices.end(), section.memberIndices.begin(), section.memberIndices.end());
    } else {
        indices = LargeFileCategoryFilter::visibleIndices(inputs.files, chip, inputs.query, inputs.duplicates);
    }
    // The duplicates filter stops here: sorting file by file could pull the copies of one set
    // apart.
    if (isDuplicatesFilterActive(inputs)) return;
    const auto& files = inputs.files;
    // The sorts below index `files` without a check, so stray indices have to go first.
    std::erase_if(indices, [&](int i) { return i < 0 || i >= static_cast<int>(files.size()); });
    if (inputs.sort == SortOption::nameAZ &&
        largeFileSortByKeptNames(indices, inputs.nameKeys, files.size(), [](int i) { return i; }))
        return;
    // compareBySortKey would call each pair a tie without name keys and leave the names unsorted.
    // Here the keys are built once for the rows listed.
    if (inputs.sort == SortOption::nameAZ) {
        largeFileStableSortBy<int>(
            indices, inputs.sort, [&](int i) { return files[i].sizeBytes; },
            [&](const int& i) { return files[i].lastUsed; }, [&](const int& i) { return files[i].displayName(); });
        return;
    }
    // Size and date are read straight from the files, so no keys are needed. Files that tie keep
    // the order they were found in.
    std::ranges::stable_sort(indices,
                             [&](int a, int b) { return compareBySortKey(inputs.sort, files[a], files[b]) < 0; });
}

ChipRow chipRow(const TabInputs& inputs, const std::vector<LargeFileCategoryFilter::Section>& sortedSections,
                bool hasRemovableDownloads) {
    return chipRow(chipCounts(inputs), inputs, sortedSections, hasRemovableDownloads);
}

// For each category this records two separate things: whether any file has it, and how many match
// the query. The first decides if fillChipRow makes a chip, the second is the number on it.
ChipCounts chipCounts(const TabInputs& inputs) {
    ChipCounts counts;
    if (inputs.duplicatesOnly) {
        // The duplicate finder lists the copies of its sets alone: a chip
        // counts those, never a file the list does not show.
        const auto sections =
            inputs.sections ? *inputs.sections
                            : LargeFileCategoryFilter::duplicateSections(inputs.files, inputs.query, inputs.duplicates);
        for (const auto& section : sections)
            for (const int at : section.memberIndices) {
                // An index outside `files` is passed over, since it would otherwise be read out of
                // bounds.
                if (at < 0 || at >= static_cast<int>(inputs.files.size())) continue;
                const auto facts = RowFacts::of(inputs.files[static_cast<std::size_t>(at)]);
                counts.present[static_cast<std::size_t>(facts.category)] = true;
                counts.addMatching(facts, 1);
            }
        return counts;
    }
    // The two kept lists are judged separately: either can be used while the other is worked out
    // file by file.
    const bool keptMatches = inputs.matching && inputs.matching->size() == inputs.files.size();
    const bool keptFacts = inputs.rowFacts && inputs.rowFacts->size() == inputs.files.size();
    for (std::size_t at = 0; at < inputs.files.size(); ++at) {
        const auto facts = keptFacts ? (*inputs.rowFacts)[at] : RowFacts::of(inputs.files[at]);
        // Marked before the query is tested, so a category's chip stays in the row with a count of
        // 0 while the query hides its files, and the chips do not come and go during typing.
        counts.present[static_cast<std::size_t>(facts.category)] = true;
        if (keptMatches ? !(*inputs.matching)[at] : !inputs.files[at].matches(inputs.query)) continue;
        counts.addMatching(facts, 1);
    }
    return counts;
}

ChipRow chipRow(const ChipCounts& counts, const TabInputs& inputs,
                const std::vector<LargeFileCategoryFilter::Section>& sortedSections, bool hasRemovableDownloads) {
    ChipRow row;
    fillChipRow(row, counts, inputs, sortedSections, hasRemovableDownloads);
    return row;
}

void fillChipRow(ChipRow& row, const ChipCounts& counts, const TabInputs& inputs,
                 const std::vector<LargeFileCategoryFilter::Section>& sortedSections, bool hasRemovableDownloads) {
    // Counts the chips written in this call. `row` may still hold more from the call before, so
    // its own size says nothing until the end.
    std::size_t made = 0;
    // Each chip written over one of the row's, whose texts keep their memory.
    const auto add = [&](std::string_view id, std::string title, std::string_view symbol, int count, bool checkFirst) {
        // The row grows before the reference is taken, as growing may move the chips and leave an
        // earlier reference dangling.
        if (made == row.chips.size()) row.chips.emplace_back();
        auto& chip = row.chips[made++];
        chip.id.assign(id);
        chip.title = std::move(title);
        chip.symbol.assign(symbol);
        chip.count = count;
        chip.checkFirstTier = checkFirst;
    };
    // The names bind by position, not by name: reordering the fields of ChipCounts would put the
    // numbers on the wrong chips, possibly without an error.
    const auto& [matching, iCloudMatching, byCategory, present] = counts;
    add("all", localized("All"), "square.grid.2x2", matching, false);
    // This number is not in `counts`. It adds up what each section reports as reclaimable, so it
    // need not equal the number of copies listed.
    if (!inputs.duplicates.isEmpty()) {
        int reclaimable = 0;
        for (const auto& section : sortedSections) reclaimable += section.displayedReclaimableCount();
        add("duplicates", localized("Duplicates"), "square.on.square", reclaimable, true);
    }
    if (hasRemovableDownloads) add("icloud", localized("iCloud"), "icloud", iCloudMatching, false);
    // The place just after the general chips and before the first category: 1 with "All" alone, 2
    // with one of the optional chips, 3 with both.
    row.statusPosition = static_cast<int>(made);
    for (const auto category : allLargeFileCategories) {
        const auto k = static_cast<std::size_t>(category);
        if (!present[k]) continue;
        add(rawValue(category), displayName(category), symbolName(category), byCategory[k], false);
    }
    // Drops what an earlier, longer row left behind: if it had 7 chips and 5 were written now, the
    // last two go.
    row.chips.resize(made);
}

// Only visible ids are counted, so a selection hidden by a filter has no effect: with 3 rows
// visible, 2 of them ticked and 5 ticked elsewhere, the state is mixed.
SelectAllState selectAllState(const std::vector<std::string>& visibleIDs, const std::set<std::string>& selected) {
    if (visibleIDs.empty()) return SelectAllState::none;
    const auto count = std::ranges::count_if(visibleIDs, [&](const std::string& id) { return selected.contains(id); });
    if (count == 0) return SelectAllState::none;
    return count == static_cast<long>(visibleIDs.size()) ? SelectAllState::all : SelectAllState::mixed;
}

// The flag is the state that the returned ids are to take. A partly ticked list gives true, a
// fully ticked one false. An empty list gives false too, as all_of holds for nothing, but then
// there are no ids to change.
std::pair<bool, std::vector<std::string>> selectAllChange(const std::vector<std::string>& visibleIDs,
                                                          const std::set<std::string>& selected) {
    const bool everySelected =
        std::ranges::all_of(visibleIDs, [&](const std::string& id) { return selected.contains(id); });
    return {!everySelected, visibleIDs};
}

// ---- Rows -------------------------------------------------------------------------

std::string fileExtension(const LargeFile& file) {
    // A file shown under another name gets no extension, as the one in its path would not fit that
    // name. Otherwise "Movie.MOV" gives "mov", "a.tar.gz" gives "gz", and a name such as
    // ".profile" gives nothing.
    if (file.displayNameOverride) return {};
    auto extension = file.path.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return QString::fromStdString(extension).toLower().toStdString();
}

std::string extensionLabel(const LargeFile& file) {
    const auto extension = QString::fromStdString(fileExtension(file));
    if (extension.isEmpty()) return {};
    if (extension.size() < 5) return "." + extension.toStdString();
    return "." + extension.left(3).toStdString() + "\u2026";
}

std::optional<CopiesBadge> copiesBadge(std::optional<int> duplicateCopyCount) {
    if (!duplicateCopyCount || *duplicateCopyCount < 2) return std::nullopt;
    // The count includes the file itself, so 3 copies read as "2 other copies", while the help
    // text speaks of 3 files.
    const long long others = *duplicateCopyCount - 1;
    if (others == 1)
        return CopiesBadge{
            localized("1 other copy"),
            formatLocalized("%lld files in this scan have identical contents, including this one.",
                            {static_cast<long long>(*duplicateCopyCount)}),
            localized("1 other identical copy found"),
        };
    return CopiesBadge{
        formatLocalized("%lld other copies", {others}),
        formatLocalized("%lld files in this scan have identical contents, including this one.",
                        {static_cast<long long>(*duplicateCopyCount)}),
        formatLocalized("%lld other identical copies found", {others}),
    };
}

// The last part of the parent path: "/a/b/c.mov" gives "b". A file directly under "/" gives an
// empty name.
std::string folderName(const LargeFile& file) {
    return file.path.parent_path().filename().string();
}

std::string parentFolderPath(const LargeFile& file) {
    return file.path.parent_path().string();
}

std::vector<ScanRowMenuEntry> rowMenuEntries(const LargeFile& file, bool isNested, const RowActions& actions) {
    std::vector<ScanRowMenuEntry> entries;
    // The separator is added together with its action, so a menu without the action does not begin
    // with a line.
    if (!isNested && file.canRemoveDownload && actions.removeDownload) {
        entries.push_back(ScanRowMenuEntry::action(localized("Keep Only in iCloud\u2026"), actions.removeDownload));
        entries.push_back(ScanRowMenuEntry::separator());
    }
    entries.push_back(ScanRowMenuEntry::action(localized("Exclude from scans"), actions.exclude));
    // A file with a source label gets no folder entry; it can still be excluded by itself.
    if (!file.sourceLabel)
        entries.push_back(ScanRowMenuEntry::action(
            formatLocalized("Exclude folder \u201c%@\u201d from scans", {folderName(file)}), actions.excludeFolder));
    entries.push_back(ScanRowMenuEntry::separator());
    for (auto& entry : FinderReveal::menuEntries({ScanRowLocation{file.path, std::nullopt}}))
        entries.push_back(std::move(entry));
    return entries;
}

// The lower limit of 28 applies before the 24 is added, so the result is never below 52. Line
// heights 16 and 13 give 33 + 24 = 57; 10 and 10 give 24, raised to 28, and so 52.
double contentHeight(double headlineOneLine, double metadataOneLine) {
    return std::max(headlineOneLine + 4 + metadataOneLine, 28.0) + 24;
}

// The 6 goes between rows, hence one fewer than the copies: 3 rows of 57 give 171 + 50 + 12 = 233.
// The max stops zero copies from taking 6 away from the 50.
double duplicateCardHeight(double rowContentHeight, int copies) {
    return rowContentHeight * copies + 50 + 6 * std::max(copies - 1, 0);
}

std::string duplicateCardTitle(int copies) {
    return formatLocalized("%lld identical copies", {static_cast<long long>(copies)});
}

// ---- Empty views ------------------------------------------------------------------

EmptyState resolveEmptyState(const std::optional<LargeFileScanSummary>& summary) {
    // The order of the tests matters: unreadable roots outrank files found only in the cloud,
    // because a scan that missed places cannot say that nothing else is there.
    if (!summary) return EmptyState::nothingLarge;
    if (!summary->unreadableRoots.empty()) return EmptyState::incomplete;
    if (summary->cloudOnlyCount() >= 1) return EmptyState::cloudOnly;
    return EmptyState::nothingLarge;
}

std::string emptyStateTitle(EmptyState state) {
    // There is no default label, so a compiler that warns of unhandled enum values points here
    // when a state is added.
    switch (state) {
    case EmptyState::nothingLarge:
        return localized("No Large Files Found");
    case EmptyState::cloudOnly:
        return localized("No Large Files on This Mac");
    case EmptyState::incomplete:
        return localized("Scan Incomplete");
    }
    return {};
}

std::string emptyStateSymbol(EmptyState state) {
    switch (state) {
    case EmptyState::nothingLarge:
        return "tray.full";
    case EmptyState::cloudOnly:
        return "icloud";
    case EmptyState::incomplete:
        return "exclamationmark.triangle";
    }
    return {};
}

bool summaryCardHasRows(const LargeFileScanSummary& summary) {
    return !summary.unreadableRoots.empty() || !summary.cloudOnly.empty();
}

std::string unreadableText(const LargeFileScanSummary::UnreadableRoot& root) {
    auto text = formatLocalized("%@ couldn't be read.", {LargeFileScanSummary::rootName(root.path)});
    const auto& reason = root.reason;
    // Trims the reason at both ends; an empty or blank one leaves the first sentence alone. For "
    // disk gone\n", first is 2 and last is 10, so 9 characters are kept.
    const auto first = reason.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return text;
    const auto last = reason.find_last_not_of(" \t\r\n\v\f");
    return text + " " + reason.substr(first, last - first + 1);
}

std::string countText(int count, int64_t bytes) {
    // Without a positive size the text gives the count alone, rather than a size of zero.
    if (bytes < 1)
        return count == 1 ? localized("1 file") : formatLocalized("%lld files", {static_cast<long long>(count)});
    if (count == 1) return formatLocalized("1 file \u00b7 %@", {formatBytes(bytes)});
    return formatLocalized("%lld files \u00b7 %@", {static_cast<long long>(count), formatBytes(bytes)});
}

std::optional<std::string> lastScanLine(int count, int64_t bytes, Date completedAt, Date now) {
    // No line at all for an empty scan, so callers must handle the missing value.
    if (count <= 0) return std::nullopt;
    const auto size = formatBytes(bytes);
    const auto ago = compactAgoText(completedAt, now);
    if (count == 1) return formatLocalized("Last scan found 1 file, %@, %@", {size, ago});
    return formatLocalized("Last scan found %lld files, %@, %@", {static_cast<long long>(count), size, ago});
}

std::string noMatchText(std::string_view query) {
    return formatLocalized("No files match \"%@\".", {std::string(query)});
}

std::string sizeFilterHidesCopiesText(LargeFileSizeThreshold size, bool hasLowerSize) {
    if (hasLowerSize)
        return formatLocalized("No duplicates of %@ or more. The size filter hides smaller files.", {label(size)});
    return formatLocalized("No duplicates of %@ or more.", {label(size)});
}

// ---- Trash sheet ------------------------------------------------------------------

std::vector<LargeFile> trashSheetOrder(std::vector<LargeFile> files) {
    // Works on the list passed by value, so the caller's order stays. Files of equal size keep
    // their places.
    std::ranges::stable_sort(files, [](const LargeFile& a, const LargeFile& b) { return a.sizeBytes > b.sizeBytes; });
    return files;
}

// Expects `groups` to hold just the sets whose every copy is being deleted; that is not checked
// here, yet the text states it.
std::vector<std::string> consumedGroupLines(const std::vector<DuplicateGroup>& groups,
                                            const std::vector<LargeFile>& files) {
    std::vector<std::string> lines;
    const auto label = [&](const DuplicateGroup& group) {
        // A set is named after its first file, and in general words when it has none or that file
        // is not in `files`.
        if (group.fileIDs.empty()) return localized("these files");
        const auto it = std::ranges::find(files, group.fileIDs.front(), &LargeFile::id);
        return it == files.end() ? localized("these files") : it->displayName();
    };
    for (std::size_t k = 0; k < groups.size() && k < 3; ++k)
        lines.push_back(formatLocalized("You're deleting all %lld copies of %@. No copy will remain.",
                                        {static_cast<long long>(groups[k].copyCount()), label(groups[k])}));
    // At most three sets are named and the rest are summed up: 5 sets give three lines and one
    // that counts 2 more.
    if (groups.size() > 3)
        lines.push_back(formatLocalized("\u2026and %lld more sets where every copy is selected.",
                                        {static_cast<long long>(groups.size() - 3)}));
    return lines;
}

std::string trashConfirmTitle(int count) {
    return formatLocalized("Move %lld to Trash", {static_cast<long long>(count)});
}

std::string trashSizeLine(int64_t bytes) {
    return RemovalSizeLine::text(bytes, std::nullopt);
}

}  // namespace vantorel::LargeFiles
