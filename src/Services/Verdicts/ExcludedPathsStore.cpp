/*
 * Keeps the user's exclusions in one shared store and answers whether a path falls under any of
 * them. Lookups and changes all pass their path through canonicalKey first, so the stored keys and
 * the paths compared with them have the same form. Reads and updates hand a function to the store,
 * which runs it on the entries.
 */
#include "Services/Verdicts/ExcludedPathsStore.h"

#include <nlohmann/json.hpp>

#include "Services/Verdicts/ScanExclusions.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

void to_json(nlohmann::json& json, const ExcludedPathEntry& entry) {
    json = nlohmann::json{{"path", entry.path},
                          {"displayName", entry.displayName},
                          {"dateAdded", JSONPathFile::encodeDate(entry.dateAdded)}};
}

void from_json(const nlohmann::json& json, ExcludedPathEntry& entry) {
    entry.path = json.at("path").get<std::string>();
    // A relative or empty path names no folder; taken as written it would
    // cover every path.
    if (!entry.path.starts_with('/'))
        throw nlohmann::json::type_error::create(302, "an excluded path must be absolute", &json);
    entry.displayName = json.at("displayName").get<std::string>();
    entry.dateAdded = JSONPathFile::decodeDate(json.at("dateAdded"));
}

namespace ExcludedPathsStore {
namespace {

using Entries = JSONPathStore<ExcludedPathEntry>::Entries;

// Older files may hold keys written before links were resolved, or keys that
// differ from their entry's path: every entry is filed again under the
// canonical form of its own path.
Entries rekeyByCanonicalPath(Entries entries) {
    Entries rekeyed;
    for (auto& [key, entry] : entries) {
        // When two old entries resolve to the same path, the one later in the old order replaces
        // the earlier.
        auto canonical = canonicalKey(entry.path);
        // Set before the move on the next line empties canonical; key and path have to stay equal.
        entry.path = canonical;
        rekeyed.insert_or_assign(std::move(canonical), std::move(entry));
    }
    return rekeyed;
}

bool excludesNothing() {
    return store().read([](const Entries& entries) { return entries.empty(); });
}

}  // namespace

JSONPathStore<ExcludedPathEntry>& store() {
    // Created at the first call and kept for the life of the process, with the rekeying handed
    // over for the entries it loads.
    static JSONPathStore<ExcludedPathEntry> shared(fileName, rekeyByCanonicalPath);
    return shared;
}

// With "/tmp/link" pointing to "/data/cache", excluding the link files it under "/data/cache", and
// a later question about "/data/cache/x" finds it.
std::string canonicalKey(const std::filesystem::path& path) {
    return resolvedPath(standardizedPath(path));
}

bool isExcluded(const std::filesystem::path& path) {
    // Spares the work of resolving the path when there is nothing to compare it with.
    if (excludesNothing()) return false;
    const auto key = canonicalKey(path);
    return store().read([&](const Entries& entries) {
        // An exact match is the cheap case; only without one is each exclusion tested as a
        // possible ancestor.
        if (entries.contains(key)) return true;
        for (const auto& [excluded, entry] : entries)
            if (ScanExclusions::isCovered(key, excluded)) return true;
        return false;
    });
}

bool isPathTextExcluded(const std::string& pathText) {
    return !excludesNothing() && isExcluded(std::filesystem::path(pathText));
}

// Unlike isExcluded, this ignores ancestors: with "/data" excluded, "/data/x" is excluded but not
// contained.
bool contains(const std::filesystem::path& path) {
    const auto key = canonicalKey(path);
    return store().read([&](const Entries& entries) { return entries.contains(key); });
}

std::set<std::string> allExcludedPaths() {
    return store().keys();
}

bool write(const std::filesystem::path& path, std::string displayName, Date date) {
    auto key = canonicalKey(path);
    return store().update([&](Entries& entries) {
        // The same canonical text serves as key and as path, as rekeyByCanonicalPath also ensures.
        // Writing a path again replaces its name and date.
        entries.insert_or_assign(key, ExcludedPathEntry{key, std::move(displayName), date});
        return true;
    });
}

bool remove(const std::filesystem::path& path) {
    const auto key = canonicalKey(path);
    // The function reports whether an entry was erased, so a path that had no entry is not taken
    // for a change.
    return store().update([&](Entries& entries) { return entries.erase(key) > 0; });
}

std::string couldNotSaveMessage() {
    return localized("Brisklet couldn't save your exclusions. This change lasts until Brisklet quits.");
}

}  // namespace ExcludedPathsStore
}  // namespace vantorel
