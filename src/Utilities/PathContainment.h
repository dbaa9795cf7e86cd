#pragma once

#include <filesystem>
#include <string>

namespace vantorel::PathContainment {

// String tests over absolute, standardized paths. A path is inside a root
// when it begins with the root followed by "/"; no path is inside itself.
bool isInside(const std::string& path, const std::string& root);
bool isSameOrInside(const std::string& path, const std::string& root);

// True when the path leaves the home folder, or passes through a symbolic
// link below it. Components that cannot be examined are skipped.
bool containsSymlinkComponent(const std::filesystem::path& url, const std::string& home);

// True when `url`, with every link resolved, still lies inside `root`, and
// `root` itself is reached without links. Callers test the unresolved path
// themselves first; this adds the check that the target did not escape.
bool staysInside(const std::string& root, const std::filesystem::path& url, const std::string& home,
                 bool includingRoot);

}  // namespace vantorel::PathContainment
