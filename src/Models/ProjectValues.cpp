/*
 * Turns project kinds and check-first reasons into stored texts and shown names, and stored texts
 * back into values. Each lookup walks a constant table from its first row, so a table serves both
 * directions and the two cannot drift apart. Shown names sit in a table of their own and are never
 * parsed back.
 */
#include "Models/DeveloperFindings.h"
#include "Models/RawValues.h"
#include "Utilities/Localization.h"

namespace vantorel {
namespace {

using T = ProjectType;

// The count must equal the number of rows. With a larger one the spare rows would be
// value-initialized to the first case, `node`, with an empty text, and an empty stored text would
// then parse as `node`.
constexpr RawValueTable<ProjectType, 23> projectTypes{{{
    {T::node, "node"},
    {T::rust, "rust"},
    {T::flutter, "flutter"},
    {T::xcode, "xcode"},
    {T::python, "python"},
    {T::androidGradle, "androidGradle"},
    {T::elixir, "elixir"},
    {T::swiftPackage, "swiftPackage"},
    {T::maven, "maven"},
    {T::gradleJVM, "gradleJVM"},
    {T::sbt, "sbt"},
    {T::dotnet, "dotnet"},
    {T::composer, "composer"},
    {T::bundler, "bundler"},
    {T::haskellStack, "haskellStack"},
    {T::haskellCabal, "haskellCabal"},
    {T::zig, "zig"},
    {T::ocamlDune, "ocamlDune"},
    {T::cmake, "cmake"},
    {T::terraform, "terraform"},
    {T::godot, "godot"},
    {T::unity, "unity"},
    {T::unreal, "unreal"},
}}};

constexpr RawValueTable<ProjectType, 23> projectTypeNames{{{
    {T::node, "Node"},
    {T::rust, "Rust"},
    {T::flutter, "Flutter"},
    {T::xcode, "Xcode"},
    {T::python, "Python"},
    {T::androidGradle, "Android"},
    {T::elixir, "Elixir"},
    {T::swiftPackage, "Swift Package"},
    {T::maven, "Maven"},
    {T::gradleJVM, "Gradle"},
    {T::sbt, "sbt"},
    {T::dotnet, ".NET"},
    {T::composer, "PHP"},
    {T::bundler, "Ruby"},
    {T::haskellStack, "Haskell (Stack)"},
    {T::haskellCabal, "Haskell (Cabal)"},
    {T::zig, "Zig"},
    {T::ocamlDune, "OCaml"},
    {T::cmake, "CMake"},
    {T::terraform, "Terraform"},
    {T::godot, "Godot"},
    {T::unity, "Unity"},
    {T::unreal, "Unreal"},
}}};

constexpr RawValueTable<ProjectCheckFirstReason, 2> reasons{{{
    {ProjectCheckFirstReason::usedRecently, "usedRecently"},
    {ProjectCheckFirstReason::tooBigToCheck, "tooBigToCheck"},
}}};

}  // namespace

std::string_view rawValue(ProjectType type) {
    return projectTypes.text(type);
}

std::optional<ProjectType> projectTypeFromRawValue(std::string_view raw) {
    return projectTypes.parse(raw);
}

std::string displayName(ProjectType type) {
    const auto name = projectTypeNames.text(type);
    // Only this name goes through localization; the others are returned as the table holds them,
    // the same in every language.
    return type == T::swiftPackage ? localized(name) : std::string(name);
}

std::string_view caseName(ProjectCheckFirstReason reason) {
    return reasons.text(reason);
}

std::optional<ProjectCheckFirstReason> projectCheckFirstReasonFromCaseName(std::string_view name) {
    return reasons.parse(name);
}

std::string summary(ProjectCheckFirstReason reason) {
    // The period is written out in the text below rather than read from a setting, so the wording
    // has to be changed by hand if the period changes.
    switch (reason) {
    case ProjectCheckFirstReason::usedRecently:
        return localized(
            "Worked on in the last 6 months. With \"Projects count as stale after\" set to Off, recent projects are "
            "listed, but Brisklet won't clean them without asking.");
    case ProjectCheckFirstReason::tooBigToCheck:
        return localized("Too big to check for recent changes, so Brisklet won't clean it without asking.");
    }
    // Reached only by a value outside the named cases, which gets an empty text.
    return {};
}

}  // namespace vantorel
