/*
 * Decides whether a path lies under a root, first by comparing strings, then by looking for
 * symbolic links on disk and comparing resolved paths.
 */
#include "Utilities/PathContainment.h"

#include <sys/stat.h>

#include "Utilities/StandardizedPath.h"

namespace vantorel::PathContainment {

bool isInside(const std::string& path, const std::string& root) {
    // A root ending in "/", such as "/" itself, already supplies the separator, so "/tmp" is
    // inside "/".
    if (!root.empty() && root.back() == '/') return path.size() > root.size() && path.starts_with(root);
    // The separator test keeps "/data/abc" out of "/data/a".
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

bool isSameOrInside(const std::string& path, const std::string& root) {
    return path == root || isInside(path, root);
}

bool containsSymlinkComponent(const std::filesystem::path& url, const std::string& home) {
    const std::string path = standardizedPath(url);
    if (!isSameOrInside(path, home)) return true;
    std::string cursor = home;
    std::string rest = path.substr(home.size());
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) {
            if (cursor.empty() || cursor.back() != '/') cursor += '/';
            cursor.append(rest, start, end - start);
            struct stat status {};
            // lstat reports on the link itself, where stat would follow it. The walk begins below
            // home, so home is not examined.
            if (::lstat(cursor.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return true;
        }
        start = end + 1;
    }
    return false;
}

bool staysInside(const std::string& root, const std::filesystem::path& url, const std::string& home,
                 bool includingRoot) {
    if (containsSymlinkComponent(root, home)) return false;
    // Also catches a link at home or above it, which the walk below home does not see.
    if (resolvedPath(root) != root) return false;
    const std::string resolved = resolvedPath(url);
    return includingRoot ? isSameOrInside(resolved, root) : isInside(resolved, root);
}

}  // namespace vantorel::PathContainment
