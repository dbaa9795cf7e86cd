#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Models/SafetyInfo.h"

namespace vantorel {

// The built-in fallback for junk folders the explanation database does not
// know: kinds of folders rather than particular apps. Chromium and Electron
// caches by path fragment, build-tool and package-manager caches by name,
// bundle-identifier prefixes of apps whose caches are always safe, and a few
// system and sync services that deserve a look first. Pure text rules apart
// from the Application Support cache test, which probes the folder.
namespace SafetyTierList {

// `safe`, `medium`, or nothing when no rule knows the folder; never unknown.
std::optional<SafetyLevel> evaluate(std::string_view folderName,
                                    const std::optional<std::filesystem::path>& path = std::nullopt);
// The same for a path given in its standardized form (`standardizedPath`),
// which a scan has at hand already; null for no path.
std::optional<SafetyLevel> evaluateStandardized(std::string_view folderName, const std::string* standardized);

}  // namespace SafetyTierList

}  // namespace vantorel
