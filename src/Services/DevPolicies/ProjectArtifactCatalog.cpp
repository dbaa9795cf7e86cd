/*
 * Holds the table of folders that build tools can create again, with the files that identify the
 * project, the steps to restore the folder and a safety level. The table is built once, on first
 * use, and the lookups by kind and by folder name are copies grouped from it. A name lookup only
 * finds candidates, because several tools share names such as "build"; matchesRoot then tells from
 * the project's files whether a rule fits. refusesArtifact can still hold back a folder because of
 * what lies inside it.
 */
#include "Services/DevPolicies/ProjectArtifactCatalog.h"

#include <algorithm>
#include <cctype>

#include "Platform/AsciiCase.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using K = DeletableArtifactKind;
using T = ProjectType;
using Names = std::vector<std::string>;

// Follows links, so a dangling link counts as missing. The error code overload keeps a failing
// lookup from throwing; it counts as missing too.
bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// "cargo build" becomes `cd "{root}" && cargo build`. The placeholder stays in the text as it is,
// and the quotes around it allow for a folder name with spaces.
ReinstallInstruction command(std::string tool) {
    return {ReinstallInstruction::Kind::command, "cd \"{root}\" && " + std::move(tool)};
}
ReinstallInstruction guidance(std::string sentence) {
    return {ReinstallInstruction::Kind::guidance, std::move(sentence)};
}
// These two carry only a kind and no text. They are copied when the table is first built, so that
// must not happen during the static initialization of another source file, where they might not be
// set up yet.
const ReinstallInstruction node{ReinstallInstruction::Kind::nodePackageManager, {}};
const ReinstallInstruction pods{ReinstallInstruction::Kind::cocoaPods, {}};

// Shortens the rows below by putting the rarely needed values last: without them a rule is rated
// safe and has no refusal names. Four neighbouring parameters are name lists of the same type, so
// the compiler does not notice when two are swapped. The refusal names come last here but go
// before the reinstall step in the result.
ProjectArtifactRule rule(K kind, T type, std::string folder, Names markers, Names extensions, Names lockfiles,
                         Names rebuildMarkers, ReinstallInstruction reinstall, SafetyLevel level = SafetyLevel::safe,
                         Names refuse = {}) {
    return {kind,
            type,
            std::move(folder),
            std::move(markers),
            std::move(extensions),
            std::move(lockfiles),
            std::move(rebuildMarkers),
            std::move(refuse),
            std::move(reinstall),
            level};
}

std::vector<ProjectArtifactRule> makeRules() {
    const Names package{"package.json"};
    // Used as root markers for ".nuxt" and ".output", so a "package.json" alone does not claim
    // those folders.
    const Names nuxt{"nuxt.config.ts", "nuxt.config.js", "nuxt.config.mjs", "nuxt.config.cjs"};
    const Names python{"requirements.txt", "pyproject.toml"};
    // Includes the settings files, unlike the next list. A folder with only "settings.gradle" thus
    // matches the ".gradle" rule but not the "build" rule.
    const Names gradle{"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"};
    const Names gradleBuild{"build.gradle", "build.gradle.kts"};
    // Extensions are written without a dot, because matchesRoot compares the text after the last
    // dot.
    const Names dotnet{"csproj", "fsproj", "vbproj", "sln"};
    // A marker may be a path with subfolders; it is joined to the project root as it stands.
    const Names unity{"ProjectSettings/ProjectVersion.txt"};
    const std::string venv = "Use your usual steps to recreate the Python environment for this folder.";
    const std::string gradleGuide = "Run your usual project build so Android or Java tools fetch what they need again.";
    const auto medium = SafetyLevel::medium;
    // Two starting points are in use. The folder and the root markers are relative to the project
    // root, but lockfiles and rebuild markers are relative to the folder that holds the artifact.
    // For "vendor/bundle" the root marker is thus "Gemfile" and the rebuild marker "../Gemfile",
    // seen from "vendor". For "ios/Pods" the lockfile is plain "Podfile.lock", next to "Pods".
    // Rows may share a folder name, as "_build" does for Elixir and Dune, as long as their markers
    // tell the projects apart.
    return {
        rule(K::nodeModules, T::node, "node_modules", package, {},
             {"package-lock.json", "npm-shrinkwrap.json", "yarn.lock", "pnpm-lock.yaml"}, package, node),
        rule(K::nextBuild, T::node, ".next", package, {}, {}, package, node),
        rule(K::nuxtBuild, T::node, ".nuxt", nuxt, {}, {}, package, node),
        rule(K::nuxtOutput, T::node, ".output", nuxt, {}, {}, package, node),
        rule(K::svelteKitBuild, T::node, ".svelte-kit", package, {}, {}, package, node),
        rule(K::astroBuild, T::node, ".astro", package, {}, {}, package, node),
        rule(K::angularCache, T::node, ".angular", package, {}, {}, package, node),
        rule(K::turboCache, T::node, ".turbo", package, {}, {}, package, node),
        rule(K::parcelCache, T::node, ".parcel-cache", package, {}, {}, package, node),
        rule(K::viteCache, T::node, "node_modules/.vite", package, {}, {}, {"../package.json"}, node),
        rule(K::target, T::rust, "target", {"Cargo.toml"}, {}, {}, {"Cargo.toml"}, command("cargo build")),
        rule(K::venv, T::python, "venv", python, {}, {}, python, guidance(venv)),
        rule(K::venv, T::python, ".venv", python, {}, {}, python, guidance(venv)),
        rule(K::pytestCache, T::python, ".pytest_cache", python, {}, {}, {},
             guidance("Recreated automatically the next time you run your tests.")),
        rule(K::mypyCache, T::python, ".mypy_cache", python, {}, {}, {},
             guidance("Recreated automatically the next time you run mypy.")),
        rule(K::ruffCache, T::python, ".ruff_cache", python, {}, {}, {},
             guidance("Recreated automatically the next time you run ruff.")),
        rule(K::toxEnvironments, T::python, ".tox", {"tox.ini"}, {}, {}, {}, command("tox")),
        rule(K::dartTool, T::flutter, ".dart_tool", {"pubspec.yaml"}, {}, {"pubspec.lock"}, {"pubspec.yaml"},
             command("flutter pub get")),
        rule(K::flutterBuild, T::flutter, "build", {"pubspec.yaml"}, {}, {"pubspec.lock"}, {"pubspec.yaml"},
             command("flutter pub get")),
        rule(K::dotGradle, T::androidGradle, ".gradle", gradle, {}, {}, gradle, guidance(gradleGuide)),
        rule(K::dotGradle, T::androidGradle, "android/.gradle", {"android/build.gradle", "android/build.gradle.kts"},
             {}, {}, gradle, guidance(gradleGuide)),
        rule(K::pods, T::xcode, "Pods", {"Podfile"}, {}, {"Podfile.lock"}, {}, pods),
        rule(K::pods, T::xcode, "ios/Pods", {"ios/Podfile"}, {}, {"Podfile.lock"}, {}, pods),
        rule(K::swiftPMBuild, T::swiftPackage, ".build", {"Package.swift"}, {}, {}, {"Package.swift"},
             command("swift build")),
        rule(K::elixirBuild, T::elixir, "_build", {"mix.exs"}, {}, {}, {"mix.exs"}, command("mix compile")),
        rule(K::elixirDeps, T::elixir, "deps", {"mix.exs"}, {}, {"mix.lock"}, {"mix.exs"}, command("mix deps.get")),
        rule(K::mavenTarget, T::maven, "target", {"pom.xml"}, {}, {}, {"pom.xml"}, command("mvn package")),
        rule(K::gradleBuild, T::gradleJVM, "build", gradleBuild, {}, {}, gradleBuild, command("./gradlew build")),
        rule(K::sbtTarget, T::sbt, "target", {"build.sbt"}, {}, {}, {"build.sbt"}, command("sbt compile")),
        rule(K::sbtTarget, T::sbt, "project/target", {"build.sbt"}, {}, {}, {"../build.sbt"}, command("sbt compile")),
        rule(K::dotnetBin, T::dotnet, "bin", {}, dotnet, {}, {}, command("dotnet build")),
        rule(K::dotnetObj, T::dotnet, "obj", {}, dotnet, {}, {}, command("dotnet build")),
        rule(K::composerVendor, T::composer, "vendor", {"composer.json"}, {}, {"composer.lock"}, {"composer.json"},
             command("composer install")),
        rule(K::bundlerVendor, T::bundler, "vendor/bundle", {"Gemfile"}, {}, {"../Gemfile.lock"}, {"../Gemfile"},
             command("bundle install")),
        rule(K::stackWork, T::haskellStack, ".stack-work", {"stack.yaml"}, {}, {}, {"stack.yaml"},
             command("stack build")),
        rule(K::cabalDist, T::haskellCabal, "dist-newstyle", {}, {"cabal"}, {}, {}, command("cabal build")),
        rule(K::zigCache, T::zig, ".zig-cache", {"build.zig"}, {}, {}, {"build.zig"}, command("zig build")),
        rule(K::zigCache, T::zig, "zig-cache", {"build.zig"}, {}, {}, {"build.zig"}, command("zig build")),
        rule(K::zigOut, T::zig, "zig-out", {"build.zig"}, {}, {}, {"build.zig"}, command("zig build")),
        rule(K::duneBuild, T::ocamlDune, "_build", {"dune-project"}, {}, {}, {"dune-project"}, command("dune build")),
        rule(K::cmakeBuild, T::cmake, "build", {"CMakeLists.txt"}, {}, {}, {"CMakeLists.txt"},
             guidance("Re-run your usual CMake configure and build steps.")),
        rule(K::terraformPlugins, T::terraform, ".terraform", {}, {"tf"}, {}, {}, command("terraform init"), medium,
             {"terraform.tfstate", "terraform.tfstate.backup", "environment"}),
        rule(K::godotCache, T::godot, ".godot", {"project.godot"}, {}, {}, {"project.godot"},
             guidance("Rebuilt automatically the next time you open the project in Godot.")),
        rule(K::unityLibrary, T::unity, "Library", unity, {}, {}, unity,
             guidance("Unity reimports the project the next time you open it. On a large project this can take a "
                      "long time."),
             medium),
        rule(K::unityTemp, T::unity, "Temp", unity, {}, {}, {},
             guidance("Recreated automatically the next time you open the project in Unity."), medium),
        rule(K::unrealIntermediate, T::unreal, "Intermediate", {}, {"uproject"}, {}, {},
             guidance("Regenerated the next time you build the project in Unreal."), medium),
        rule(K::unrealDerivedData, T::unreal, "DerivedDataCache", {}, {"uproject"}, {}, {},
             guidance("Unreal rebuilds this cache on the next build. Expect a long first build, including shader "
                      "compilation."),
             medium),
    };
}

// "node_modules/.vite" gives ".vite" and "ios/Pods" gives "Pods". A folder written with a slash at
// the end would give an empty name, so the rows leave it out.
std::string lastFolderComponent(const std::string& folder) {
    return fs::path(folder).filename().string();
}

}  // namespace

// One marker is enough, by name or by extension. Answers the caller already has in `known` are
// used first, and the disk is asked only where they are absent.
bool ProjectArtifactRule::matchesRoot(const fs::path& root, const KnownFolderItems& known) const {
    for (const auto& marker : rootMarkers) {
        const auto knownAnswer = known.exists ? known.exists(marker) : std::nullopt;
        // A known "no" is final for that marker; only an unknown answer leads to a lookup on disk.
        if (knownAnswer ? *knownAnswer : itemExists(root / marker)) return true;
    }
    if (rootMarkerExtensions.empty()) return false;
    std::set<std::string> extensions;
    for (const auto& extension : rootMarkerExtensions) extensions.insert(lowercased(extension));
    // "App.csproj" matches "csproj" in any letter case, while "main.tf.json" counts as "json" and
    // does not match "tf". Names with a leading dot are left out, so a file called just ".tf"
    // marks nothing. Only the name is tested, so a folder named this way counts as well.
    const auto marks = [&](const std::string& name) {
        const auto dot = name.rfind('.');
        return !name.starts_with(".") && dot != std::string::npos &&
               extensions.contains(lowercased(std::string_view(name).substr(dot + 1)));
    };
    // A known listing settles the question, even when it is empty; the folder is then not read
    // again.
    if (const auto names = known.entryNames ? known.entryNames() : std::nullopt)
        return std::any_of(names->begin(), names->end(), marks);
    std::error_code error;
    // Both the opening and each step report through `error` instead of throwing. A folder that
    // cannot be read ends the loop and counts as no match.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (marks(it->path().filename().string())) return true;
    return false;
}

// A single listed name inside the artifact is enough to refuse it. Rules without such names never
// refuse; in the table only the ".terraform" row has them.
bool ProjectArtifactRule::refusesArtifact(const fs::path& artifact) const {
    return std::any_of(refuseWhenPresent.begin(), refuseWhenPresent.end(),
                       [&](const std::string& name) { return itemExists(artifact / name); });
}

namespace ProjectArtifactCatalog {

// The static is built once, even when several threads call at the same time, and lives until the
// program ends, so callers may keep the reference.
const std::vector<ProjectArtifactRule>& rules() {
    static const auto all = makeRules();
    return all;
}

// A kind can have several rows, such as "venv" and ".venv", and they keep their table order. A
// kind without a row gets a shared empty list, so the returned reference is valid in that case
// too.
const std::vector<ProjectArtifactRule>& rules(DeletableArtifactKind kind) {
    static const auto byKind = [] {
        std::map<DeletableArtifactKind, std::vector<ProjectArtifactRule>> map;
        for (const auto& rule : rules()) map[rule.kind].push_back(rule);
        return map;
    }();
    static const std::vector<ProjectArtifactRule> none;
    const auto found = byKind.find(kind);
    return found == byKind.end() ? none : found->second;
}

const RulesByFolderName& rulesByFolderName() {
    static const auto byName = [] {
        RulesByFolderName map;
        // Only the last part of the folder is the key: "target" collects the Rust, Maven and sbt
        // rows, including the one for "project/target". A caller must therefore still compare the
        // whole folder and the markers before it trusts a hit.
        for (const auto& rule : rules()) map[lastFolderComponent(rule.folder)].push_back(rule);
        return map;
    }();
    return byName;
}

// Taken from the keys of the grouped map, so ".gradle" and "android/.gradle" give one name. It
// lets a folder walk discard most names with one lookup, and the transparent comparison accepts a
// string_view.
const std::set<std::string, std::less<>>& artifactFolderNames() {
    static const auto names = [] {
        std::set<std::string, std::less<>> set;
        for (const auto& [name, _] : rulesByFolderName()) set.insert(name);
        return set;
    }();
    return names;
}

}  // namespace ProjectArtifactCatalog

}  // namespace vantorel
