#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "Models/ScanAccess.h"
#include "Platform/Clock.h"

namespace vantorel {

// Browser builds that the automation tool downloaded. The reading of the
// installed packages is not built yet, so no build can be proven unused:
// nothing is allowed by this rule and everything inside a build root is
// refused at deletion time.
namespace PlaywrightBuildScanPolicy {

// The two home-relative folders that hold builds, in order.
inline constexpr std::array<const char*, 2> roots{"Library/Caches/ms-playwright", ".cache/ms-playwright"};

// The root that is or holds the path (letter case ignored), as built from `home`.
std::optional<std::string> containingRoot(const std::string& path, const std::string& home);
// The root of which the path is a build folder (a direct child).
std::optional<std::string> buildRoot(const std::string& path, const std::string& home);
// True when the path must not be removed; paths in no root are not refused.
bool refusesDeletion(const std::filesystem::path& url, const std::string& home, Date now,
                     std::optional<ScanAccess> access, bool reuseRecentRead);

}  // namespace PlaywrightBuildScanPolicy

}  // namespace vantorel
