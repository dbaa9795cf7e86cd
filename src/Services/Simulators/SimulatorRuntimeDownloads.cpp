/*
 * Reads which simulator runtime builds the system keeps as downloads, and decides from them
 * whether a runtime's space belongs to such a download. The answer leans towards held: whatever
 * cannot be read becomes none, and none makes an older image count as held. For that reason a
 * single unreadable folder or asset voids the whole list instead of being left out.
 */
#include "Services/Simulators/SimulatorRuntimeDownloads.h"

#include <algorithm>
#include <cctype>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Services/Simulators/SimulatorText.h"
#include "Platform/AsciiCase.h"

namespace vantorel::SimulatorRuntimes {
namespace {

// The entries of a folder; none when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> entries(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<std::filesystem::path> found;
    std::filesystem::directory_iterator it(folder, error);
    // The error is tested after the loop as well, so a listing that breaks off halfway gives none
    // and not a partial list.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) found.push_back(it->path());
    if (error) return std::nullopt;
    // Directory order is unspecified; sorting keeps the result, and the first match a caller finds
    // in it, stable.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> buildOf(const std::filesystem::path& asset) {
    const auto info = AppBundles::readPropertyList(asset / "Info.plist");
    if (!info || !info->is_object()) return std::nullopt;
    const auto properties = info->find("MobileAssetProperties");
    if (properties == info->end() || !properties->is_object()) return std::nullopt;
    const auto build = properties->find("Build");
    if (build == properties->end() || !build->is_string() || build->get<std::string>().empty()) return std::nullopt;
    return build->get<std::string>();
}

}  // namespace

std::filesystem::path mobileAssetRoot() {
    return PlatformRoots::current().system / "Library/AssetsV2";
}

std::optional<std::vector<Download>> downloads(const std::filesystem::path& assetsRoot) {
    std::error_code error;
    const auto rootEntries = entries(assetsRoot, error);
    if (!rootEntries) {
        // A missing root is a real answer, no downloads, whereas any other error leaves the
        // question open.
        if (error == std::errc::no_such_file_or_directory) return std::vector<Download>{};
        return std::nullopt;
    }
    std::vector<Download> found;
    for (const auto& typeFolder : *rootEntries) {
        const auto name = typeFolder.filename().string();
        // A folder named "com_apple_MobileAsset_iOSSimulatorRuntime" passes both tests; other
        // asset types are skipped without being read.
        if (!name.starts_with("com_apple_MobileAsset_") || !name.ends_with("SimulatorRuntime")) continue;
        const auto assets = entries(typeFolder, error);
        if (!assets) return std::nullopt;
        for (const auto& asset : *assets) {
            if (asset.extension() != ".asset") continue;
            auto build = buildOf(asset);
            // Skipping this asset could hide the very build that holds a runtime, so the whole
            // answer becomes none.
            if (!build) return std::nullopt;
            found.push_back(Download{std::move(*build), asset});
        }
    }
    return found;
}

bool isLegacyImage(std::string_view kind) {
    // An empty kind also counts as older, so a runtime listed without a kind gets the stricter
    // treatment.
    return !kind.starts_with("Patchable");
}

bool isSameBuild(std::string_view a, std::string_view b) {
    const auto x = SimulatorText::trimmed(a);
    const auto y = SimulatorText::trimmed(b);
    // An empty build names no build: taken as equal, one runtime without a
    // build would stand for every other one without a build.
    return !x.empty() && equalIgnoringCase(x, y);
}

bool isHeldByAppleDownload(std::string_view kind, const std::optional<std::string>& build,
                           const std::optional<std::set<std::string>>& downloadBuilds) {
    // Patchable images leave here, before the unknown cases, so missing information does not hold
    // them back.
    if (!isLegacyImage(kind)) return false;
    if (!build || !downloadBuilds) return true;
    return std::any_of(downloadBuilds->begin(), downloadBuilds->end(),
                       [&](const std::string& other) { return isSameBuild(other, *build); });
}

}  // namespace vantorel::SimulatorRuntimes
