#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/ScanAccess.h"
#include "Platform/Clock.h"
#include "Services/DevPolicies/PolicyDefinitions.h"

namespace vantorel {

// Browser builds that the automation tool downloaded into its shared folders.
// Every installed copy of its package records the builds it needs (through a
// link file in the root's ".links"); a build no package needs is offered,
// and re-checked before deletion. Anything that cannot be read (a fresh
// install lock, a missing link folder, a package file that is absent, too
// large, on another drive or malformed) makes the whole root offer nothing
// and refuse every build.
namespace PlaywrightBuildScanPolicy {

// The two home-relative folders that hold builds, in order.
inline constexpr std::array<const char*, 2> roots{"Library/Caches/ms-playwright", ".cache/ms-playwright"};
inline constexpr std::string_view rowLabel = "Unused Playwright Browsers";

// A browser name, "-" and a revision of one to nine ASCII digits.
bool isBuildFolderName(std::string_view name);
// The root that is or holds the path (letter case ignored), as built from `home`.
std::optional<std::string> containingRoot(const std::string& path, const std::string& home);
// The root of which the path is a build folder (a direct child).
std::optional<std::string> buildRoot(const std::string& path, const std::string& home);
bool isWhitelistedPath(const std::string& path, const std::string& home);

// The build folder names one "browsers.json" asks for, lower-cased.
std::optional<std::set<std::string>> buildFolders(std::string_view browsersJSON);
// The package folder a ".links" entry names: one absolute path, no line break.
std::optional<std::string> linkTarget(const std::string& entry);
// A regular file (links followed) of at most 1,000,000 bytes.
std::optional<std::string> readSmallFile(const std::string& path);
// Lower-cased names of the builds some installed package needs; none when
// that cannot be established. `access` none: asked of the machine on need.
std::optional<std::set<std::string>> usedBuildFolders(const std::string& root, const std::string& home, Date now,
                                                      std::optional<ScanAccess> access, const PrivacyRules& privacy);

// True when the path must not be removed; paths in no root are not refused.
// With `reuseRecentRead`, a root's packages read less than ten seconds ago
// are not read again (a cleanup re-checks many builds in a row).
bool refusesDeletion(const std::filesystem::path& url, const std::string& home, Date now,
                     std::optional<ScanAccess> access, bool reuseRecentRead, const PrivacyRules& privacy);
// The "Unused Playwright Browsers" row of both roots, or nothing.
std::vector<PolicyDefinition> definitions(const std::filesystem::path& home, ScanAccess access, Date now,
                                          const PrivacyRules& privacy);

// How many package files have been read; lets tests see the reuse.
std::uint64_t packageReadCount();

}  // namespace PlaywrightBuildScanPolicy

}  // namespace vantorel
