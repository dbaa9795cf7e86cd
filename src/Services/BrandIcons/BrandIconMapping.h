#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/DeveloperFindings.h"

// The brand of a finding, as a slug naming its glyph ("slack", "xcode").
// Fixed tables only; whether a glyph exists for a slug is the drawing side's
// business, which falls through to other sources when it has none.
namespace vantorel::BrandIconMapping {

// Cache and developer definition keys: each table is tried with the key in
// lower case, then unchanged ("DerivedData" is stored with its capitals);
// "Android NDK " followed by a dotted version is Android Studio's.
std::optional<std::string_view> slug(std::string_view definitionKey);

// Keys whose brand is best shown by the icon of an installed application:
// the key unchanged, then in lower case.
std::optional<std::string_view> applicationName(std::string_view definitionKey);

std::optional<std::string_view> slug(DeletableArtifactKind kind);
std::optional<std::string_view> slug(ProjectType type);

// A folder name of a project artefact, compared in lower case.
std::optional<std::string_view> slugForPathComponent(std::string_view component);

// The case name of a project type ("androidGradle").
std::string_view caseName(ProjectType type);

// The artefact whose size decides a project group's icon: the largest, the
// earliest of equals; none for a group without artefacts.
const ProjectCacheArtifact* largestArtifact(const ProjectGroup& group);

// Row keys: a finding whose key parts do not change keeps its first icon.
std::string rowKey(std::string_view definitionKey, std::string_view bundleID, std::string_view appName);
std::string devToolRowKey(std::string_view definitionKey);
std::string projectGroupRowKey(const ProjectGroup& group);

}  // namespace vantorel::BrandIconMapping
