#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/LargeFile.h"
#include "Services/Cleaning/SafetyFilter.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::PageHeaders {

// The figures of a page subtitle: what the list below the header offers
// under its filter, so the header and the list agree.
struct SubtitleFigures {
    int64_t count = 0;
    int64_t bytes = 0;
    bool operator==(const SubtitleFigures&) const = default;
};

// The view settings of a list the header reads: the stored filter text
// (none while nothing is stored), bound to the same keys as the list's chips.
inline constexpr std::string_view appCachesFilterKey = "filter.appCaches";
inline constexpr std::string_view devToolsFilterKey = "filter.devTools";

// Nothing stored reads as "safe"; a text that is no raw value as "all".
SafetyFilter parsedSafetyFilter(const std::optional<std::string>& stored);
// The stored filter of the key in the store's defaults, as the chips read it;
// a value of another type is no raw value.
std::optional<std::string> storedFilterText(const KestroStore& store, std::string_view key);

// The tab's filter in effect: safe during a safety-filter visit of the tab.
SafetyFilter appCachesSafetyFilter(const KestroStore& store);
SafetyFilter devToolsSafetyFilter(const KestroStore& store);

// With "all" the store's totals; otherwise the rows the filter keeps and a
// running safe cleanup has not just removed.
std::vector<CacheItem> appCachesVisibleItems(const KestroStore& store, SafetyFilter filter);
SubtitleFigures appCachesSubtitleFigures(const KestroStore& store);
SubtitleFigures devToolsSubtitleFigures(const KestroStore& store);

// What the Large Files list shows besides the store's values: its search
// text, and whether it opened as the duplicate finder.
struct LargeFilesListView {
    std::string searchQuery;
    bool duplicatesOnly = false;
};

// The large files the Large Files list shows: the chip in force and the
// search decide, and the duplicate finder shows only the files of matching
// sets.
std::vector<LargeFile> largeFilesVisibleForSubtitle(const KestroStore& store, const LargeFilesListView& list = {});

}  // namespace vantorel::PageHeaders
