#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// Superseded copies of developer tools. Not built yet: no path is of a
// known family, and a path of one would never be offered.
namespace OldToolVersionScanPolicy {

enum class Kind { cursorInstallLeftover, claudeDownload, androidNDK, androidSystemImage, figmaProfile };

// The Android SDK and virtual-device context of the home folder.
struct AndroidContext {
    std::vector<std::string> avdHomes;
    std::vector<std::string> environmentNDKPaths;

    static AndroidContext current(const std::string& home, const std::map<std::string, std::string>& environment);
};

// "1.2.3" is one; "", "1", "1.", ".1", "1..2" and "1.2a" are not: ASCII
// digits and dots only, a digit at both ends, at least one dot and never
// two in a row.
bool isDottedVersion(std::string_view text);

// Which family of old tool leftover a path is; string tests only.
std::optional<Kind> kind(const std::string& path, const std::string& home);
// Whether a leftover of that family may still be offered; false keeps it.
bool isOffered(const std::string& path, Kind kind, const std::string& home, Date now, const AndroidContext& android);

}  // namespace OldToolVersionScanPolicy

}  // namespace vantorel
