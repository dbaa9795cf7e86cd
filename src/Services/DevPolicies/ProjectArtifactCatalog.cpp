#include "Services/DevPolicies/ProjectArtifactCatalog.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "Utilities/AsciiCase.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

bool ProjectArtifactRule::matchesRoot(const fs::path& root) const {
    for (const auto& marker : rootMarkers)
        if (itemExists(root / marker)) return true;
    if (rootMarkerExtensions.empty()) return false;
    std::set<std::string> extensions;
    for (const auto& extension : rootMarkerExtensions) extensions.insert(lowercased(extension));
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        const auto dot = name.rfind('.');
        if (name.starts_with(".") || dot == std::string::npos) continue;
        if (extensions.contains(lowercased(name.substr(dot + 1)))) return true;
    }
    return false;
}

bool ProjectArtifactRule::refusesArtifact(const fs::path& artifact) const {
    return std::any_of(refuseWhenPresent.begin(), refuseWhenPresent.end(),
                       [&](const std::string& name) { return itemExists(artifact / name); });
}

const ProjectArtifactCatalog::RulesByFolderName& ProjectArtifactCatalog::rulesByFolderName() {
    static const RulesByFolderName empty;
    return empty;
}

}  // namespace vantorel
