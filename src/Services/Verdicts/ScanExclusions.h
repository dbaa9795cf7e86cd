#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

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
    Scoped scoped(std::string_view resolvedRootPath) const;

    // The containment rule shared with the excluded-paths store.
    static bool isCovered(const std::string& path, const std::string& excludedPath);
};

}  // namespace vantorel
