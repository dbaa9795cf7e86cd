#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantorel {

// One row of the project artefact catalog, as far as the safety rules read it.
struct ProjectArtifactRule {
    std::string folder;                             // relative to the project root, "/"-separated
    std::vector<std::string> rootMarkers;           // items whose presence marks the project root
    std::vector<std::string> rootMarkerExtensions;  // or: a file directly in the root with one of these
    std::vector<std::string> refuseWhenPresent;     // names that forbid removing the artefact
    std::vector<std::string> rebuildMarkers;        // in the project root: the project can rebuild the folder
    std::vector<std::string> lockfiles;             // in the project root: the exact contents can be reinstalled

    // Whether `root` is a project of this rule's kind. A listing error gives false.
    bool matchesRoot(const std::filesystem::path& root) const;
    // Whether one of the refuse-when-present names exists inside the artefact.
    bool refusesArtifact(const std::filesystem::path& artifact) const;
};

// The catalog itself is not filled yet: with no rows, no project artefact is
// allowed by it (and none is refused by it either).
namespace ProjectArtifactCatalog {
using RulesByFolderName = std::map<std::string, std::vector<ProjectArtifactRule>, std::less<>>;
// Artefact folder name (the last component of a rule's folder) to its rules, in catalog order.
const RulesByFolderName& rulesByFolderName();
}  // namespace ProjectArtifactCatalog

}  // namespace vantorel
