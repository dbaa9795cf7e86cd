#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/ProjectKinds.h"
#include "Models/SafetyInfo.h"

namespace vantorel {

// How a removed artefact is brought back.
struct ReinstallInstruction {
    enum class Kind {
        command,             // a shell command template run in "{root}"
        guidance,            // an English sentence, shown instead of a command
        nodePackageManager,  // the install command of the project's Node package manager
        cocoaPods,           // "pod install" in "ios" when it holds a Podfile, else in the project
        none,
    };
    Kind kind = Kind::none;
    std::string text;  // the template or the sentence

    bool operator==(const ReinstallInstruction&) const = default;
};

// What a caller already knows of a folder from a listing it read: whether
// an item is there (by its path relative to the folder, links followed) and
// the names of the folder's entries. Where either gives none, or is not
// given, the disk is asked as usual.
struct KnownFolderItems {
    std::function<std::optional<bool>(std::string_view relative)> exists;
    std::function<std::optional<std::vector<std::string>>()> entryNames;
};

// One row of the project artefact catalog: a rebuildable folder of one kind
// of project, how such a project is recognised, what proves the folder can
// be rebuilt, what forbids touching it, and how safe removing it is.
struct ProjectArtifactRule {
    DeletableArtifactKind kind = DeletableArtifactKind::nodeModules;
    ProjectType projectType = ProjectType::node;
    std::string folder;                             // relative to the project root, "/"-separated
    std::vector<std::string> rootMarkers;           // items whose presence marks the project root
    std::vector<std::string> rootMarkerExtensions;  // or: a visible file directly in the root with one of these
    std::vector<std::string> lockfiles;             // beside the artefact: the exact contents can be reinstalled
    std::vector<std::string> rebuildMarkers;        // beside the artefact: the project can rebuild the folder
    std::vector<std::string> refuseWhenPresent;     // names inside the artefact that forbid removing it
    ReinstallInstruction reinstall;
    SafetyLevel level = SafetyLevel::safe;

    // Whether `root` is a project of this rule's kind. A listing error gives false.
    bool matchesRoot(const std::filesystem::path& root, const KnownFolderItems& known = {}) const;
    // Whether one of the refuse-when-present names exists inside the artefact.
    bool refusesArtifact(const std::filesystem::path& artifact) const;

    bool operator==(const ProjectArtifactRule&) const = default;
};

// The static table of project folders that may be offered for removal. The
// project scan collects artefacts by it, the deletion policy re-checks a
// folder against it just before removal, and the activity walk skips what
// it names. Built once; safe from any thread.
namespace ProjectArtifactCatalog {

// The 47 rules in catalog order; every lookup keeps this order.
const std::vector<ProjectArtifactRule>& rules();
// The rules of one kind, in catalog order; empty for a kind without rules.
const std::vector<ProjectArtifactRule>& rules(DeletableArtifactKind kind);

using RulesByFolderName = std::map<std::string, std::vector<ProjectArtifactRule>, std::less<>>;
// Artefact folder name (the last component of a rule's folder) to its rules, in catalog order.
const RulesByFolderName& rulesByFolderName();
// The keys of `rulesByFolderName`.
const std::set<std::string, std::less<>>& artifactFolderNames();

}  // namespace ProjectArtifactCatalog

}  // namespace vantorel
