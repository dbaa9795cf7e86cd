#pragma once

#include <QCollator>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileCategoryFilter.h"
#include "Models/LargeFileDuplicates.h"
#include "Services/Cleaning/SortOption.h"
#include "Services/Scan/LargeFileFilter.h"
#include "Utilities/FinderReveal.h"

// The rules of the Large Files tab as plain functions of the store's values
// and the tab's settings: which chip is in force, which rows show in which
// order, the duplicate sets and their order, the chips and their counts, the
// select-all state, and the texts of rows, cards, empty views and the Trash
// sheet. The view models only hand these to the views.
namespace vantorel::LargeFiles {

inline constexpr std::string_view sortKey = "sort.largeFiles";
inline constexpr std::string_view sizeKey = "filter.largeFiles.size";
inline constexpr std::string_view ageKey = "filter.largeFiles.lastUsed";

// ---- Settings read through their menus ----
SortOption storedSort(const std::optional<std::string>& raw);
LargeFileSizeThreshold storedSize(std::optional<long long> megabytes);
LargeFileAgeThreshold storedAge(std::optional<long long> days);
// The largest size choice below `size`; none at 5 MB.
std::optional<LargeFileSizeThreshold> lowerSizeThreshold(LargeFileSizeThreshold size);

// ---- The tab's derived values ----
// How many rows ahead a walk over the rows in display order asks for the
// memory of the rows it is about to read: in another order than the
// store's, each row's entries lie anywhere in lists of 100,000, and read
// one at a time each is a wait for memory.
inline constexpr std::size_t readAhead = 16;
// Asks for the memory of `values[at]`, when it is in the list.
template <typename T>
void prefetchAt(const std::vector<T>& values, int at) {
    if (at >= 0 && static_cast<std::size_t>(at) < values.size()) __builtin_prefetch(values.data() + at);
}

// What the chips read of a row, and the date the duplicate sets order by:
// kept side by side for every row, so that counting the chips or ordering
// the sets reads no row (a cache miss a row over a long list).
struct RowFacts {
    LargeFileCategory category = LargeFileCategory::other;
    bool canRemoveDownload = false;
    Date lastUsed{};

    static RowFacts of(const LargeFile& file) { return {file.category, file.canRemoveDownload, file.lastUsed}; }
};

// A row's name key as the tab keeps it, empty until the row first sorts by
// name. Moved by handing over the key's data: a Qt key can only be copied,
// which reads and writes the key's shared count, and a list of 100,000 rows
// moving its keys to the next list paid a cache miss a row for it.
class KeptNameKey : public QCollatorSortKey {
public:
    KeptNameKey() noexcept : QCollatorSortKey(nullptr) {}
    explicit KeptNameKey(QCollatorSortKey key) noexcept : KeptNameKey() { swap(key); }
    KeptNameKey(KeptNameKey&& other) noexcept : KeptNameKey() { swap(other); }
    KeptNameKey& operator=(KeptNameKey&& other) noexcept {
        swap(other);
        return *this;
    }
    KeptNameKey(const KeptNameKey&) = delete;
    KeptNameKey& operator=(const KeptNameKey&) = delete;
    ~KeptNameKey() = default;
    explicit operator bool() const { return static_cast<bool>(d); }
};

struct TabInputs {
    const LargeFileRows& files;
    const DuplicateIndex& duplicates;
    std::string_view storedChip;
    std::string_view query;
    bool duplicatesOnly = false;
    SortOption sort = SortOption::sizeDesc;
    // The name order's keys by row, when the caller keeps them (see
    // `largeFileNameSortKey`); made on the spot otherwise.
    const std::vector<KeptNameKey>* nameKeys = nullptr;
    // The duplicate sets of these files, index and query as
    // `LargeFileCategoryFilter::duplicateSections` gives them, when the
    // caller keeps them; found on the spot otherwise.
    const std::vector<LargeFileCategoryFilter::Section>* sections = nullptr;
    // Every row in the display order of `sort`, and which rows match the
    // query, when the caller keeps them: the flat list is then these rows
    // filtered, with nothing sorted or folded again.
    const std::vector<int>* orderedRows = nullptr;
    const std::vector<char>* matching = nullptr;
    // Each row's facts, when the caller keeps them: the chips then visit
    // no row.
    const std::vector<RowFacts>* rowFacts = nullptr;
};

// What a row's name sorts by under the name order: letter case never decides.
QCollatorSortKey largeFileNameSortKey(const QCollator& collator, const std::string& name);
QCollator largeFileNameCollator();
// How `sort` places two files by its key alone: negative when `a` comes
// first, positive when `b` does, zero on a tie, which the list's order then
// settles. Under the name order `nameA` and `nameB` are the files' keys.
int compareBySortKey(SortOption sort, const LargeFile& a, const LargeFile& b, const QCollatorSortKey* nameA = nullptr,
                     const QCollatorSortKey* nameB = nullptr);

std::string activeChip(const TabInputs& inputs);
bool isDuplicatesFilterActive(const TabInputs& inputs);
bool isICloudFilterActive(const TabInputs& inputs);
// Spaces and tabs around the query do not make it a query.
bool hasActiveQuery(std::string_view query);
// The shown duplicate sets in display order (stable).
std::vector<LargeFileCategoryFilter::Section> sortedSections(const TabInputs& inputs);
// Indices into `files` of the rows to show, in display order (stable). Under
// the duplicate view, the sets' copies set after set.
std::vector<int> visibleIndices(const TabInputs& inputs,
                                const std::vector<LargeFileCategoryFilter::Section>& sortedSections);
// The same into `indices`, whose memory a caller that keeps it fills again.
void fillVisibleIndices(const TabInputs& inputs, const std::vector<LargeFileCategoryFilter::Section>& sortedSections,
                        std::vector<int>& indices);

struct Chip {
    std::string id;  // the value the store keeps
    std::string title;
    std::string symbol;
    int count = 0;
    bool checkFirstTier = false;
    bool operator==(const Chip&) const = default;
};
// The chips in display order; the duplicate status sits after the iCloud
// chip (`statusPosition` chips precede it).
struct ChipRow {
    std::vector<Chip> chips;
    int statusPosition = 0;
    bool operator==(const ChipRow&) const = default;
};
ChipRow chipRow(const TabInputs& inputs, const std::vector<LargeFileCategoryFilter::Section>& sortedSections,
                bool hasRemovableDownloads);
// What the chips count of the rows: those the search matches, by category
// and that can be kept only in iCloud, and the categories present at all.
struct ChipCounts {
    int matching = 0;
    int iCloudMatching = 0;
    std::array<int, allLargeFileCategories.size()> byCategory{};
    std::array<bool, allLargeFileCategories.size()> present{};

    // A row that matches the search, come (`by` 1) or gone (-1): under no
    // search, a category is present while it counts a row.
    void addMatching(const RowFacts& facts, int by) {
        matching += by;
        byCategory[static_cast<std::size_t>(facts.category)] += by;
        if (facts.canRemoveDownload) iCloudMatching += by;
    }
    bool operator==(const ChipCounts&) const = default;
};
ChipCounts chipCounts(const TabInputs& inputs);
ChipRow chipRow(const ChipCounts& counts, const TabInputs& inputs,
                const std::vector<LargeFileCategoryFilter::Section>& sortedSections, bool hasRemovableDownloads);
// The same written over `row`, whose memory a caller that keeps it fills again.
void fillChipRow(ChipRow& row, const ChipCounts& counts, const TabInputs& inputs,
                 const std::vector<LargeFileCategoryFilter::Section>& sortedSections, bool hasRemovableDownloads);

// 0 none, 1 mixed, 2 all: the visible ids that are selected.
enum class SelectAllState { none = 0, mixed = 1, all = 2 };
SelectAllState selectAllState(const std::vector<std::string>& visibleIDs, const std::set<std::string>& selected);
// Select All adds every visible id, or, when all are already selected,
// removes them; hidden selections are kept.
std::pair<bool, std::vector<std::string>> selectAllChange(const std::vector<std::string>& visibleIDs,
                                                          const std::set<std::string>& selected);

// ---- Rows ----
// ".mp4", ".spa…"; empty for a row named by its store or without extension.
std::string extensionLabel(const LargeFile& file);
std::string fileExtension(const LargeFile& file);
// "2 other copies" and its tooltip and accessibility label; none under 2.
struct CopiesBadge {
    std::string text;
    std::string help;
    std::string accessibilityLabel;
};
std::optional<CopiesBadge> copiesBadge(std::optional<int> duplicateCopyCount);
std::string folderName(const LargeFile& file);
std::string parentFolderPath(const LargeFile& file);

struct RowActions {
    std::function<void()> removeDownload;  // empty: not offered
    std::function<void()> exclude;
    std::function<void()> excludeFolder;
};
std::vector<ScanRowMenuEntry> rowMenuEntries(const LargeFile& file, bool isNested, const RowActions& actions);

// The row's fixed content height, from the headline and metadata fonts'
// one-line heights.
double contentHeight(double headlineOneLine, double metadataOneLine);
double duplicateCardHeight(double rowContentHeight, int copies);
std::string duplicateCardTitle(int copies);

// ---- Empty views ----
enum class EmptyState { nothingLarge, cloudOnly, incomplete };
EmptyState resolveEmptyState(const std::optional<LargeFileScanSummary>& summary);
std::string emptyStateTitle(EmptyState state);
std::string emptyStateSymbol(EmptyState state);
bool summaryCardHasRows(const LargeFileScanSummary& summary);
std::string unreadableText(const LargeFileScanSummary::UnreadableRoot& root);
std::string countText(int count, int64_t bytes);
// "Last scan found 3 files, 2.1 GB, 3d ago"; none for no record or none found.
std::optional<std::string> lastScanLine(int count, int64_t bytes, Date completedAt, Date now);
std::string noMatchText(std::string_view query);
// The duplicate finder's empty list when only the size filter can hide
// copies: it names the filter while a lower size can show more.
std::string sizeFilterHidesCopiesText(LargeFileSizeThreshold size, bool hasLowerSize);

// ---- Trash sheet ----
std::vector<LargeFile> trashSheetOrder(std::vector<LargeFile> files);
std::vector<std::string> consumedGroupLines(const std::vector<DuplicateGroup>& groups,
                                            const std::vector<LargeFile>& files);
std::string trashConfirmTitle(int count);
std::string trashSizeLine(int64_t bytes);

}  // namespace vantorel::LargeFiles
