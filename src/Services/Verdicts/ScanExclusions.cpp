/*
 * Tests paths against the excluded set as text, without touching the disk. Prefixes end in a slash
 * before they are compared, so "/a/bc" does not count as lying inside "/a/b".
 */
#include "Services/Verdicts/ScanExclusions.h"

#include <algorithm>

#include "Utilities/PathContainment.h"

namespace vantorel {

bool ScanExclusions::isCovered(const std::string& path, const std::string& excludedPath) {
    return PathContainment::isSameOrInside(path, excludedPath);
}

bool ScanExclusions::covers(const std::string& path) const {
    if (keys.empty()) return false;
    if (keys.contains(path)) return true;
    for (const auto& key : keys)
        if (isCovered(path, key)) return true;
    return false;
}

std::vector<std::string> ScanExclusions::keysInside(const std::string& path) const {
    std::vector<std::string> inside;
    if (path.empty()) return inside;
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    // Sorted keys put a folder before what lies in it.
    for (auto key = keys.lower_bound(prefix); key != keys.end() && key->starts_with(prefix); ++key) {
        if (key->size() == prefix.size()) continue;
        const auto covered = [&](const std::string& outer) { return isCovered(*key, outer); };
        // Every kept path is checked, not just the last one: "/a/b-c" sorts between "/a/b" and
        // "/a/b/c" because '-' precedes '/'.
        if (std::none_of(inside.begin(), inside.end(), covered)) inside.push_back(*key);
    }
    return inside;
}

ScanExclusions::Scoped ScanExclusions::scoped(std::string_view resolvedRootPath) const {
    std::string root(resolvedRootPath);
    const std::string rootPrefix = root.ends_with('/') ? root : root + "/";
    Scoped result;
    for (const auto& key : keys) {
        if (key == root || rootPrefix.starts_with(key + "/")) {
            // Scoped::isEmpty() ignores this flag, so callers have to test it separately.
            result.coversRoot = true;
        } else if (key.starts_with(rootPrefix)) {
            // Root "/a" and key "/a/b/c" store "b/c". Lookups match that exact text only, so a
            // walk must stop at the excluded folder itself to skip its contents.
            result.relativePaths.insert(key.substr(rootPrefix.size()));
        }
    }
    return result;
}

}  // namespace vantorel
