#include "Services/Store/KestroStore.h"

#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/ExplanationResolver.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/Formatting.h"

// "Reset to automatic": a row's user safety override is removed and its
// safety worked out again from the explanation database, the tier list and
// the row's own facts. Only the one row changes; the next scan judges all.
namespace vantorel {

void KestroStore::refreshUserOverridePaths() { setUserOverridePaths(UserOverridesStore::allOverriddenPaths()); }

SafetyInfo KestroStore::resolvedAutomaticSafety(const CacheItem& item) const {
    if (const auto& key = item.definitionKey())
        if (const auto* record = ExplanationDatabase::record(*key)) return ExplanationDatabase::safetyInfo(*record);
    const auto& first = item.locations().front();
    const auto folderName = first.path.filename().string();
    const auto headline = appDisplayName(folderName).value_or(item.appName);
    return ExplanationResolver::initialSafetyForCacheFolder(folderName, headline, first.path);
}

void KestroStore::resetCacheItemToAutomatic(const std::string& id) {
    const auto found = std::find_if(cacheItems().begin(), cacheItems().end(),
                                    [&](const CacheItem& item) { return item.id() == id; });
    if (found == cacheItems().end()) return;
    const auto item = *found;
    for (const auto& location : item.locations()) UserOverridesStore::remove(location.path);
    refreshUserOverridePaths();
    const auto safety = resolvedAutomaticSafety(item);

    const auto update = [&](auto change) {
        auto items = cacheItems();
        for (auto& row : items)
            if (row.id() == id) {
                change(row);
                break;
            }
        setCacheItems(std::move(items));
    };
    update([&](CacheItem& row) { row.safetyInfo = safety; });
    update([&](CacheItem& row) { row.appName = safety.headline; });
}

}  // namespace vantorel
