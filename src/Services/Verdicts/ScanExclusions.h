#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vantorel {

// An immutable snapshot of the user's excluded paths (already canonical)
// that a scan carries with it. A path is covered by an excluded path when it
// equals it or lies inside it; letter case counts.
struct ScanExclusions {
    std::set<std::string> keys;

    // The exclusions that matter below one scan root, so a walk checks each
    // file with one set lookup of its path relative to the root.
    struct Scoped {
        bool coversRoot = false;                        // skip the whole root
        std::unordered_set<std::string> relativePaths;  // without a leading "/"

        bool isEmpty() const { return relativePaths.empty(); }
        bool contains(const std::string& relativePath) const { return relativePaths.contains(relativePath); }
    };

    bool covers(const std::string& path) const;
    // The excluded paths strictly inside `path` (canonical), sorted, without
    // those already inside another of them: what a finding at `path` must
    // leave in place and not count.
    std::vector<std::string> keysInside(const std::string& path) const;
    Scoped scoped(std::string_view resolvedRootPath) const;

    // The containment rule shared with the excluded-paths store.
    static bool isCovered(const std::string& path, const std::string& excludedPath);
};

}  // namespace vantorel
