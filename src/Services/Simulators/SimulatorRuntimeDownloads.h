#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::SimulatorRuntimes {

// One MobileAsset download of a simulator runtime that the system keeps.
struct Download {
    std::string build;
    std::filesystem::path folder;

    bool operator==(const Download&) const = default;
};

// The system's MobileAsset folder ("/System/Library/AssetsV2" of the machine).
std::filesystem::path mobileAssetRoot();

// The runtime downloads under a MobileAsset root: an empty list when the root
// does not exist; none when they cannot be told (an unreadable folder, an
// asset without a readable build).
std::optional<std::vector<Download>> downloads(const std::filesystem::path& assetsRoot);

// An image whose kind does not begin with "Patchable" is an older, mounted one.
bool isLegacyImage(std::string_view kind);
// Two builds equal after trimming white space, ignoring case. A build that
// is empty after trimming is the same as no other build.
bool isSameBuild(std::string_view a, std::string_view b);
// Whether a runtime's space belongs to a download the system still holds:
// never for a patchable image; always when the build or the downloads are
// unknown; else when some download has the same build.
bool isHeldByAppleDownload(std::string_view kind, const std::optional<std::string>& build,
                           const std::optional<std::set<std::string>>& downloadBuilds);

}  // namespace vantorel::SimulatorRuntimes
