#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Models/DeveloperFindings.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"

// What each kind of removable project folder is called: its stored raw
// value, the key the explanation database files it under, and the short tag
// its rows show.
namespace vantorel {

// The stored form of a kind, which names the kind, not the folder on disk
// (".vite", "maven-target").
std::string_view rawValue(DeletableArtifactKind kind);
// Exact match only: "node_modules/.vite" names no kind.
std::optional<DeletableArtifactKind> deletableArtifactKindFromRawValue(std::string_view raw);

// The explanation database's key for the kind ("gradle-cache" for ".gradle").
std::string_view explanationKey(DeletableArtifactKind kind);
// The kind's short row label, localized ("Dependencies", "Rust build").
std::string rowTag(DeletableArtifactKind kind);

// The package managers of a Node project.
enum class NodePackageManager { npm, pnpm, yarn };

// By the lockfile in the project folder: "pnpm-lock.yaml" before
// "yarn.lock"; npm otherwise, with or without a lockfile of its own. What
// `known` knows of the folder is not looked up again.
NodePackageManager detectNodePackageManager(const std::filesystem::path& projectRoot,
                                            const KnownFolderItems& known = {});
// "npm install", "pnpm install", "yarn install".
std::string_view installCommand(NodePackageManager manager);

}  // namespace vantorel
