/*
 * Groups scan findings by definition key and builds one row for each key. group puts keyed
 * findings into buckets and passes the others through, merge joins the folders of a bucket, and
 * mergedSafetyInfo picks the verdict from the members, the user's overrides and the explanation
 * database. Overrides are read afresh on each merge, so the result depends on what that store
 * holds at the time.
 */
#include "Services/Verdicts/DefinitionCacheGrouper.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DefinitionCacheGrouper {
namespace {

// The state that asks the most care among the members, the first among equals.
template <typename Value>
Value mostCautious(const std::vector<CacheItem>& members, Value CacheItem::*field) {
    // Needs at least one member; group creates a bucket only when it has a finding to put in it.
    Value held = members.front().*field;
    for (const auto& member : members) held = moreCautious(held, member.*field);
    return held;
}

SafetyInfo mergedSafetyInfo(const std::string& key, const std::vector<CacheItem>& members) {
    std::vector<SafetyInfo> candidates;
    bool firstLocationOverridden = false;
    for (const auto& member : members) {
        // Each folder adds its own candidate, so an override on one folder replaces the verdict
        // for that folder alone.
        for (const auto& location : member.locations()) {
            auto entry = UserOverridesStore::read(location.path);
            // The list is empty only at the very first folder, so the flag describes that one and
            // no later override changes it.
            if (candidates.empty()) firstLocationOverridden = entry.has_value();
            candidates.push_back(entry ? UserOverridesStore::safetyInfo(*entry, member.appName) : member.safetyInfo);
        }
    }
    // The pointer is taken once the vector is full, as growing it could move the elements. The
    // strict comparison below keeps the earliest of equal levels.
    const SafetyInfo* chosen = &candidates.front();
    for (const auto& candidate : candidates)
        if (sortOrder(candidate.level) > sortOrder(chosen->level)) chosen = &candidate;

    if (const auto* record = ExplanationDatabase::record(key)) {
        auto databaseVerdict = ExplanationDatabase::safetyInfo(*record);
        // The database wording is used only when it agrees with the chosen level. If an override
        // on a later folder brings in a more cautious level than the record's, that candidate is
        // returned; an override on the first folder rules out the database wording even at an
        // equal level.
        if (chosen->level == databaseVerdict.level && !firstLocationOverridden) return databaseVerdict;
    }
    return *chosen;
}

CacheItem merge(const std::string& key, const std::vector<CacheItem>& members) {
    // A lone finding with one folder is returned unchanged, without looking up overrides or the
    // database.
    if (members.size() == 1 && members.front().locations().size() == 1) return members.front();

    std::vector<CacheLocation> locations;
    std::set<std::string> seen;
    // Two findings may name the same folder; it is kept once, in its first spelling, so that it is
    // not listed twice in the row.
    for (const auto& member : members)
        for (const auto& location : member.locations())
            if (seen.insert(standardizedPath(location.path)).second) locations.push_back(location);
    std::stable_sort(locations.begin(), locations.end(),
                     [](const CacheLocation& a, const CacheLocation& b) { return a.sizeBytes > b.sizeBytes; });

    const bool isSelected =
        std::any_of(members.begin(), members.end(), [](const CacheItem& m) { return m.isSelected; });
    auto safety = mergedSafetyInfo(key, members);
    // Copied out beforehand, because safety is moved from in the call below and the order in which
    // arguments are evaluated is not fixed.
    auto headline = safety.headline;
    return CacheItem(key, std::move(locations), std::move(headline), isSelected, std::move(safety),
                     mostCautious(members, &CacheItem::reinstallSafety), mostCautious(members, &CacheItem::gitStatus));
}

}  // namespace

std::vector<CacheItem> group(const std::vector<CacheItem>& items) {
    std::vector<CacheItem> result;
    std::map<std::string, std::vector<CacheItem>> buckets;
    for (const auto& item : items) {
        if (const auto& key = item.definitionKey())
            buckets[*key].push_back(item);
        else
            result.push_back(item);
    }
    // The map yields its keys in sorted order. Findings with keys "b", none and "a" give the rows
    // none, "a", "b", and the stable sort keeps that order among rows of equal size.
    for (const auto& [key, members] : buckets) result.push_back(merge(key, members));
    std::stable_sort(result.begin(), result.end(),
                     [](const CacheItem& a, const CacheItem& b) { return a.sizeBytes() > b.sizeBytes(); });
    return result;
}

}  // namespace vantorel::DefinitionCacheGrouper
