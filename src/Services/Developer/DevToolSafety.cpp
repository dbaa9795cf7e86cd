#include <system_error>

#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DeveloperSafety.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/Formatting.h"

// The automatic verdict of a developer-tool row: what a scan gives it, and
// what a row reset to automatic returns to.
namespace vantorel {

namespace fs = std::filesystem;

SafetyInfo DevScanner::automaticSafetyInfo(const std::string& label, const std::optional<fs::path>& primaryPath) {
    const auto lookup = [&](std::string_view key) {
        return DeveloperSafety::fromExplanationDatabase(key, label, std::nullopt, primaryPath);
    };
    if (const auto version = DeveloperSafety::ndkVersion(label)) {
        auto safety = lookup("android-ndk-version");
        safety.headline = formatLocalized("Android NDK %@", {*version});
        return safety;
    }
    const auto& keys = toolExplanationKeys();
    const auto known = keys.find(label);
    const std::string_view key = known == keys.end() ? std::string_view(label) : std::string_view(known->second);
    auto safety = lookup(key);
    // An archives folder without a single archive holds nothing that cannot
    // be made again; one with archives keeps the caution of its explanation.
    if (label == "Xcode Archives" && primaryPath && !UserOverridesStore::read(*primaryPath) &&
        !folderContainsXCArchive(*primaryPath))
        safety.level = SafetyLevel::safe;
    return safety;
}

bool DevScanner::folderContainsXCArchive(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return false;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return false;
    for (const auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) return false;
        const auto name = walk->path().filename().string();
        if (name.starts_with(".")) {
            walk.disable_recursion_pending();
            continue;
        }
        if (name.ends_with(".xcarchive") && walk->is_directory(error)) return true;
    }
    return false;
}

}  // namespace vantorel
