#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"

#include <algorithm>
#include <cctype>

#include "Utilities/AsciiCase.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::PlaywrightBuildScanPolicy {
std::optional<std::string> containingRoot(const std::string& path, const std::string& home) {
    const auto lowerPath = lowercased(path);
    for (const char* root : roots) {
        std::string candidate = home + "/" + root;
        if (PathContainment::isSameOrInside(lowerPath, lowercased(candidate))) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> buildRoot(const std::string&, const std::string&) {
    return std::nullopt;
}

bool refusesDeletion(const std::filesystem::path& url, const std::string& home, Date, std::optional<ScanAccess>, bool) {
    return containingRoot(standardizedPath(url), home).has_value();
}

}  // namespace vantorel::PlaywrightBuildScanPolicy
