/*
 * Answers questions about kinds of removable project folders from one compile-time table with a
 * row per kind. Going from a kind to its names is an index into the table by the enum's number,
 * while going from a stored raw value back to a kind is a linear search. Two static assertions tie
 * the row order to the enum, and the indexing depends on that. Choosing a Node project's package
 * manager is separate: it looks for lockfiles in the project folder and shares nothing with the
 * table.
 */
#include "Services/Developer/ArtifactKinds.h"

#include <algorithm>
#include <array>

#include "Utilities/Localization.h"

namespace vantorel {
namespace {

// The views point at string literals, so what the lookups return stays valid for the whole run.
// Raw values must differ from row to row, because the reverse lookup stops at the first match.
struct KindNames {
    DeletableArtifactKind kind;
    std::string_view rawValue;
    std::string_view explanationKey;
    std::string_view label;
};

using K = DeletableArtifactKind;

// In declaration order, so a kind's row is found by its position.
constexpr std::array<KindNames, 42> kindNames{{
    {K::nodeModules, "node_modules", "node_modules", "Dependencies"},
    {K::venv, "venv", "venv", "Python env"},
    {K::dotGradle, ".gradle", "gradle-cache", "Gradle"},
    {K::target, "target", "target", "Rust build"},
    {K::pods, "Pods", "Pods", "Pods"},
    {K::dartTool, ".dart_tool", "dart-tool", "Dart tool cache"},
    {K::flutterBuild, "flutter-build", "flutter-cache", "Flutter build"},
    {K::elixirBuild, "_build", "elixir-build", "Elixir build"},
    {K::elixirDeps, "deps", "elixir-deps", "Elixir deps"},
    {K::nextBuild, ".next", "next-build", "Next.js build"},
    {K::nuxtBuild, ".nuxt", "nuxt-build", "Nuxt build"},
    {K::nuxtOutput, ".output", "nuxt-output", "Nuxt output"},
    {K::svelteKitBuild, ".svelte-kit", "sveltekit-build", "SvelteKit build"},
    {K::astroBuild, ".astro", "astro-build", "Astro build"},
    {K::angularCache, ".angular", "angular-cache", "Angular cache"},
    {K::turboCache, ".turbo", "turbo-cache", "Turborepo cache"},
    {K::parcelCache, ".parcel-cache", "parcel-cache", "Parcel cache"},
    {K::viteCache, ".vite", "vite-cache", "Vite cache"},
    {K::pytestCache, ".pytest_cache", "pytest-cache", "pytest cache"},
    {K::mypyCache, ".mypy_cache", "mypy-cache", "mypy cache"},
    {K::ruffCache, ".ruff_cache", "ruff-cache", "ruff cache"},
    {K::toxEnvironments, ".tox", "tox-environments", "tox envs"},
    {K::swiftPMBuild, ".build", "swiftpm-build", "Swift build"},
    {K::mavenTarget, "maven-target", "maven-target", "Maven build"},
    {K::gradleBuild, "gradle-build", "gradle-build", "Gradle build"},
    {K::sbtTarget, "sbt-target", "sbt-target", "sbt build"},
    {K::dotnetBin, "bin", "dotnet-bin", ".NET build"},
    {K::dotnetObj, "obj", "dotnet-obj", ".NET intermediate"},
    {K::composerVendor, "vendor", "composer-vendor", "PHP packages"},
    {K::bundlerVendor, "bundler-vendor", "bundler-vendor", "Ruby gems"},
    {K::stackWork, ".stack-work", "stack-work", "Stack build"},
    {K::cabalDist, "dist-newstyle", "cabal-dist", "Cabal build"},
    {K::zigCache, "zig-cache", "zig-cache", "Zig cache"},
    {K::zigOut, "zig-out", "zig-out", "Zig output"},
    {K::duneBuild, "dune-build", "dune-build", "Dune build"},
    {K::cmakeBuild, "cmake-build", "cmake-build", "CMake build"},
    {K::terraformPlugins, ".terraform", "terraform-plugins", "Terraform plugins"},
    {K::godotCache, ".godot", "godot-cache", "Godot cache"},
    {K::unityLibrary, "unity-library", "unity-library", "Unity Library"},
    {K::unityTemp, "unity-temp", "unity-temp", "Unity temp"},
    {K::unrealIntermediate, "unreal-intermediate", "unreal-intermediate", "Unreal intermediate"},
    {K::unrealDerivedData, "unreal-derived-data", "unreal-derived-data", "Unreal cache"},
}};

// Swapping two rows or leaving one out in the middle stops the build here instead of handing one
// kind another's names. For example, `dotGradle` is the third row, so its enum number has to be 2.
constexpr bool tableFollowsDeclarationOrder() {
    for (std::size_t i = 0; i < kindNames.size(); ++i)
        if (static_cast<std::size_t>(kindNames[i].kind) != i) return false;
    return true;
}
static_assert(tableFollowsDeclarationOrder());
// `unrealDerivedData` is number 41 and the table has 42 rows. The check relies on that kind being
// the last enumerator: a kind added after it needs a new row, a larger array size and its own name
// here.
static_assert(static_cast<std::size_t>(K::unrealDerivedData) + 1 == kindNames.size(), "every kind has a row");

// Indexes without a bounds check, so `kind` must be a declared enumerator and not an unchecked
// cast from a number.
const KindNames& names(DeletableArtifactKind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view rawValue(DeletableArtifactKind kind) {
    return names(kind).rawValue;
}

std::optional<DeletableArtifactKind> deletableArtifactKindFromRawValue(std::string_view raw) {
    // The comparison is case-sensitive: "Pods" gives `pods`, while "pods" gives nothing.
    const auto found =
        std::find_if(kindNames.begin(), kindNames.end(), [&](const KindNames& row) { return row.rawValue == raw; });
    if (found == kindNames.end()) return std::nullopt;
    return found->kind;
}

std::string_view explanationKey(DeletableArtifactKind kind) {
    return names(kind).explanationKey;
}

std::string rowTag(DeletableArtifactKind kind) {
    // Translated on each call, so the table itself can stay constexpr and hold the untranslated
    // label.
    return localized(names(kind).label);
}

NodePackageManager detectNodePackageManager(const std::filesystem::path& projectRoot, const KnownFolderItems& known) {
    const auto present = [&](std::string_view lockfile) {
        // A known "no" is as final as a known "yes"; only a missing callback or an empty answer
        // leads to the disk.
        if (const auto answer = known.exists ? known.exists(lockfile) : std::nullopt) return *answer;
        // With an error code, `exists` returns false instead of throwing, so a folder that cannot
        // be examined ends up as npm.
        std::error_code error;
        return std::filesystem::exists(projectRoot / lockfile, error);
    };
    // The order decides when both lockfiles are there: pnpm wins and "yarn.lock" is not looked up.
    if (present("pnpm-lock.yaml")) return NodePackageManager::pnpm;
    if (present("yarn.lock")) return NodePackageManager::yarn;
    return NodePackageManager::npm;
}

std::string_view installCommand(NodePackageManager manager) {
    switch (manager) {
    case NodePackageManager::npm:
        return "npm install";
    case NodePackageManager::pnpm:
        return "pnpm install";
    case NodePackageManager::yarn:
        return "yarn install";
    }
    // Reached only by a value outside the enumerators.
    return "npm install";
}

}  // namespace vantorel
