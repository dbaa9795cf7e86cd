/*
 * Flattens the folder paths of the three long sections into hashes, one run a row, so that a path
 * can be looked for without visiting the rows. `of` passes over the rows twice: first for each
 * section's hashes, then for the path texts behind them, which go into one list shared by all
 * three sections. Hashes and texts come from the same folders in the same order, and the row
 * overloads of `hashesOf` decide what a row counts as its keys.
 */
#include "Services/LastScan/SavedRowKeys.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

std::size_t hashOf(const std::string& key) {
    return std::hash<std::string>{}(key);
}

template <typename Row>
void add(SavedRowKeys::Section& section, const std::vector<Row>& rows) {
    for (const auto& row : rows) section.append(SavedRowKeys::hashesOf(row));
}

}  // namespace

void SavedRowKeys::Section::append(const std::vector<std::size_t>& rowHashes) {
    hashes.insert(hashes.end(), rowHashes.begin(), rowHashes.end());
    // Pushed even for a row without hashes, so the row numbers stay in step: rows with 2, 0 and 3
    // hashes give ends 2, 2, 5, and the middle row's range is the empty 2 to 2.
    ends.push_back(static_cast<std::uint32_t>(hashes.size()));
}

void SavedRowKeys::Section::clear() {
    hashes.clear();
    ends.clear();
}

std::string SavedRowKeys::key(const std::string& text) {
    return standardizedPathText(text);
}

// A cache item known by its standardized paths is matched by them; one
// without is matched by the paths of its folders.
std::vector<std::size_t> SavedRowKeys::hashesOf(const CacheItem& item) {
    const auto& locations = item.locations();
    const auto& known = item.standardizedPathHashes();
    // The stored hashes serve only when hashes and paths both number one a folder; otherwise
    // position i would not stand for folder i.
    if (known.size() == locations.size() && item.standardizedPaths().size() == locations.size()) return known;
    std::vector<std::size_t> hashes;
    for (const auto& location : locations) hashes.push_back(hashOf(key(location.path.native())));
    return hashes;
}

std::vector<std::size_t> SavedRowKeys::hashesOf(const DevTool& tool) {
    std::vector<std::size_t> hashes;
    for (const auto& path : tool.paths) hashes.push_back(hashOf(key(path.native())));
    return hashes;
}

std::vector<std::size_t> SavedRowKeys::hashesOf(const ProjectGroup& group) {
    std::vector<std::size_t> hashes;
    for (const auto& artifact : group.artifacts) hashes.push_back(hashOf(key(artifact.path.native())));
    return hashes;
}

SavedRowKeys SavedRowKeys::of(const LastScanRows& rows) {
    SavedRowKeys made;
    add(made.cacheItems, rows.cacheItems);
    add(made.devTools, rows.devTools);
    add(made.projectGroups, rows.projectGroups);
    auto keys = std::make_shared<std::vector<std::string>>();
    for (const auto& item : rows.cacheItems) {
        if (item.standardizedPaths().size() == item.locations().size())
            keys->insert(keys->end(), item.standardizedPaths().begin(), item.standardizedPaths().end());
        else
            for (const auto& location : item.locations()) keys->push_back(key(location.path.native()));
    }
    for (const auto& tool : rows.devTools)
        for (const auto& path : tool.paths) keys->push_back(key(path.native()));
    for (const auto& group : rows.projectGroups)
        for (const auto& artifact : group.artifacts) keys->push_back(key(artifact.path.native()));
    // Copies of these keys share the one list, which is const from here on; `clear` empties hashes
    // and leaves it alone.
    made.keys = std::move(keys);
    return made;
}

bool SavedRowKeys::fits(const LastScanRows& rows) const {
    // Compares counts only, so rows swapped for as many others still fit.
    return cacheItems.rows() == rows.cacheItems.size() && devTools.rows() == rows.devTools.size() &&
           projectGroups.rows() == rows.projectGroups.size();
}

void SavedRowKeys::clear(LastScanSection section) {
    if (section == LastScanSection::appCaches) cacheItems.clear();
    if (section == LastScanSection::devTools) devTools.clear();
    if (section == LastScanSection::projects) projectGroups.clear();
}

}  // namespace vantorel
