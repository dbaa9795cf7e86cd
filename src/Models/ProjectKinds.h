#pragma once

#include <optional>
#include <string>
#include <string_view>

// The kinds of developer project and of their removable folders, and why a
// folder is held back: the terms the artefact catalog and the project scan
// share.
namespace vantorel {

// The kinds of project a folder is recognised as, in catalog order.
enum class ProjectType {
    node,
    rust,
    flutter,
    xcode,
    python,
    androidGradle,
    elixir,
    swiftPackage,
    maven,
    gradleJVM,
    sbt,
    dotnet,
    composer,
    bundler,
    haskellStack,
    haskellCabal,
    zig,
    ocamlDune,
    cmake,
    terraform,
    godot,
    unity,
    unreal,
};

// The kinds of removable project folder, in catalog order.
enum class DeletableArtifactKind {
    nodeModules,
    venv,
    dotGradle,
    target,
    pods,
    dartTool,
    flutterBuild,
    elixirBuild,
    elixirDeps,
    nextBuild,
    nuxtBuild,
    nuxtOutput,
    svelteKitBuild,
    astroBuild,
    angularCache,
    turboCache,
    parcelCache,
    viteCache,
    pytestCache,
    mypyCache,
    ruffCache,
    toxEnvironments,
    swiftPMBuild,
    mavenTarget,
    gradleBuild,
    sbtTarget,
    dotnetBin,
    dotnetObj,
    composerVendor,
    bundlerVendor,
    stackWork,
    cabalDist,
    zigCache,
    zigOut,
    duneBuild,
    cmakeBuild,
    terraformPlugins,
    godotCache,
    unityLibrary,
    unityTemp,
    unrealIntermediate,
    unrealDerivedData,
};

// The case names as text ("node", "swiftPackage"), the stored form.
std::string_view rawValue(ProjectType type);
// Exact match only.
std::optional<ProjectType> projectTypeFromRawValue(std::string_view raw);
// The name shown for the kind of project ("Node", ".NET"); only "Swift
// Package" is localized.
std::string displayName(ProjectType type);

// Why an artefact is listed but not selected by default.
enum class ProjectCheckFirstReason { usedRecently, tooBigToCheck };

// The stored form: the case name ("usedRecently", "tooBigToCheck").
std::string_view caseName(ProjectCheckFirstReason reason);
std::optional<ProjectCheckFirstReason> projectCheckFirstReasonFromCaseName(std::string_view name);
// The user text of the reason, localized.
std::string summary(ProjectCheckFirstReason reason);

}  // namespace vantorel
