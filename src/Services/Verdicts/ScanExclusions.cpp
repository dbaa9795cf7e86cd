#include "Services/Verdicts/ScanExclusions.h"

#include "Utilities/PathContainment.h"

namespace vantorel {

bool ScanExclusions::isCovered(const std::string& path, const std::string& excludedPath) {
    return PathContainment::isSameOrInside(path, excludedPath);
}

bool ScanExclusions::covers(const std::string& path) const {
    if (keys.empty()) return false;
    if (keys.contains(path)) return true;
    for (const auto& key : keys)
        if (isCovered(path, key)) return true;
    return false;
}

ScanExclusions::Scoped ScanExclusions::scoped(std::string_view resolvedRootPath) const {
    std::string root(resolvedRootPath);
    const std::string rootPrefix = root.ends_with('/') ? root : root + "/";
    Scoped result;
    for (const auto& key : keys) {
        if (key == root || rootPrefix.starts_with(key + "/")) {
            result.coversRoot = true;
        } else if (key.starts_with(rootPrefix)) {
            result.relativePaths.insert(key.substr(rootPrefix.size()));
        }
    }
    return result;
}

}  // namespace vantorel
