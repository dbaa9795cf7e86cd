#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ReinstallSafetyEvaluator {
namespace {

namespace fs = std::filesystem;

// A file or a folder of that name in the standardized `folder` counts. Asked
// for every artefact a scan finds: the path is joined as text and parsed
// only when the join is not already standardized.
bool exists(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    if (!isStandardizedAbsolutePath(path)) path = standardizedPath(path);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

ReinstallSafetyStatus status(const std::vector<ProjectArtifactRule>& rules, const fs::path& artifactURL,
                             const KnownFolderItems& knownBeside) {
    if (rules.empty()) return ReinstallSafetyStatus::notApplicable;
    std::optional<std::string> root;  // made only when something is looked up on the disk
    const auto present = [&](const std::string& name) {
        if (const auto known = knownBeside.exists ? knownBeside.exists(name) : std::nullopt) return *known;
        if (!root) root = parentPath(standardizedPath(artifactURL));
        return exists(*root, name);
    };
    const auto anyPresent = [&](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), present);
    };
    bool unproven = false;
    for (const auto& rule : rules) {
        if (rule.rebuildMarkers.empty() && rule.lockfiles.empty()) continue;  // says nothing
        if (!rule.rebuildMarkers.empty() && !anyPresent(rule.rebuildMarkers)) {
            unproven = true;
            continue;
        }
        // Either a marker is present or the rule relies on lockfiles alone.
        if (rule.lockfiles.empty() || anyPresent(rule.lockfiles)) return ReinstallSafetyStatus::reinstallable;
        unproven = true;
    }
    return unproven ? ReinstallSafetyStatus::missingLockfile : ReinstallSafetyStatus::notApplicable;
}

std::vector<ProjectArtifactRule> rulesForFolderName(const ProjectArtifactCatalog::RulesByFolderName& catalog,
                                                    const fs::path& folder) {
    const auto name = lowercased(fs::path(standardizedPath(folder)).filename().string());
    std::vector<ProjectArtifactRule> matching;
    if (name.empty()) return matching;
    for (const auto& [folderName, rules] : catalog)
        if (lowercased(folderName) == name) matching.insert(matching.end(), rules.begin(), rules.end());
    return matching;
}

ReinstallSafetyStatus evaluate(DeletableArtifactKind kind, const fs::path& artifactURL,
                               const KnownFolderItems& knownBeside) {
    return status(ProjectArtifactCatalog::rules(kind), artifactURL, knownBeside);
}

ReinstallSafetyStatus evaluateByFolderNameDeleting(const fs::path& folder) {
    return status(rulesForFolderName(ProjectArtifactCatalog::rulesByFolderName(), folder), folder);
}

}  // namespace vantorel::ReinstallSafetyEvaluator
