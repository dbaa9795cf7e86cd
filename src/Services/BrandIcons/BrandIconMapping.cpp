/*
 * Finds a brand icon's slug, or an application name, for the things the program lists, and builds
 * the text keys of their rows. Fixed tables hold the pairs and are searched from the top, with
 * none as the answer when no row fits. Text keys are compared in lower case as well, while kinds
 * and project types are compared as enum values. Nothing here changes shared state, and the
 * returned views point at literals, so they stay valid.
 */
#include "Services/BrandIcons/BrandIconMapping.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Platform/AsciiCase.h"

namespace vantorel::BrandIconMapping {
namespace {

using Row = std::pair<std::string_view, std::string_view>;  // key, value

// `slug` searches this table before the developer-tool one. Keys found in both, such as "docker"
// and "zed", have the same slug in each; if they come to differ, this table wins. Several keys may
// share a slug, but a repeated key would never get past its first row.
constexpr auto kDefinitionKeyToSlug = std::to_array<Row>({
    {"cursor", "cursor"},
    {"slack", "slack"},
    {"discord", "discord"},
    {"zoom", "zoom"},
    {"notion", "notion"},
    {"spotify", "spotify"},
    {"whatsapp", "whatsapp"},
    {"telegram", "telegram"},
    {"telegram-media-cache", "telegram"},
    {"linear", "linear"},
    {"figma", "figma"},
    {"figma-agent", "figma"},
    {"loom", "loom"},
    {"grammarly", "grammarly"},
    {"alfred", "alfred"},
    {"1password", "1password"},
    {"dropbox", "dropbox"},
    {"google-drive", "googledrive"},
    {"chrome", "googlechrome"},
    {"firefox", "firefox"},
    {"brave", "brave"},
    {"opera", "opera"},
    {"arc-browser", "arc"},
    {"zen", "zenbrowser"},
    {"safari", "safari"},
    {"raycast", "raycast"},
    {"warp-terminal", "warp"},
    {"iterm2", "iterm2"},
    {"ghostty", "ghostty"},
    {"datadog", "datadog"},
    {"sentry", "sentry"},
    {"sketch", "sketch"},
    {"affinity-designer", "affinitydesigner"},
    {"affinity-photo", "affinityphoto"},
    {"insomnia", "insomnia"},
    {"sourcetree", "sourcetree"},
    {"tower-git", "tower"},
    {"android-studio", "androidstudio"},
    {"xcode-app", "xcode"},
    {"DerivedData", "xcode"},
    {"archives", "xcode"},
    {"xcode-archives", "xcode"},
    {"xcode-device-support", "xcode"},
    {"xcode-itunes-service", "xcode"},
    {"claude-app", "anthropic"},
    {"chatgpt-app", "openai"},
    {"perplexity-updater", "perplexity"},
    {"ollama", "ollama"},
    {"docker", "docker"},
    {"jetbrains", "jetbrains"},
    {"zed", "zedindustries"},
    {"electron", "electron"},
    {"ms-playwright", "playwright"},
    {"adobe-media-cache-files", "adobe"},
    {"adobe-media-cache", "adobe"},
    {"adobe-camera-raw", "adobe"},
    {"cloudkit", "icloud"},
    {"cloudd", "icloud"},
    {"bird", "icloud"},
    {"icloud-notification-agent", "icloud"},
    {"cloud-telemetry", "icloud"},
});

// A key with capitals, such as "DerivedData" or "iOS DeviceSupport", is found only when spelled
// exactly so, because the lowered search can't equal it. Write new keys in lower case unless the
// definition's key has capitals.
constexpr auto kDevToolDefinitionKeyToSlug = std::to_array<Row>({
    {"npm-cache", "nodedotjs"},
    {"npm", "nodedotjs"},
    {"pnpm-store", "nodedotjs"},
    {"pnpm", "nodedotjs"},
    {"yarn-cache", "nodedotjs"},
    {"yarn", "nodedotjs"},
    {"npm-npx-cache", "nodedotjs"},
    {"npm-logs", "nodedotjs"},
    {"corepack-cache", "nodedotjs"},
    {"homebrew-cache", "homebrew"},
    {"homebrew", "homebrew"},
    {"docker", "docker"},
    {"gradle-cache", "android"},
    {"gradle-global-cache", "android"},
    {"gradle", "android"},
    {"cocoapods-cache", "swift"},
    {"cocoapods-spec-repos", "swift"},
    {"cocoapods", "swift"},
    {"swiftpm", "swift"},
    {"cargo", "rust"},
    {"go", "go"},
    {"maven", "openjdk"},
    {"sbt", "scala"},
    {"rubygems", "ruby"},
    {"bundler", "ruby"},
    {"composer", "php"},
    {"terraform", "terraform"},
    {"githubactions", "github"},
    {"vagrant", "vagrant"},
    {"gitworktrees", "git"},
    {"orphaned-git-worktree", "git"},
    {"cursor", "cursor"},
    {"orphaned-editor-workspace-storage", "cursor"},
    {"cursor-agent-leftover", "cursor"},
    {"cursor-agent-install-leftovers", "cursor"},
    {"jetbrains", "jetbrains"},
    {"zed", "zedindustries"},
    {"electron", "electron"},
    {"ms-playwright", "playwright"},
    {"playwright-unused-builds", "playwright"},
    {"DerivedData", "xcode"},
    {"archives", "xcode"},
    {"xcode", "xcode"},
    {"xcode-device-support", "xcode"},
    {"iOS DeviceSupport", "xcode"},
    {"xcode-archives", "xcode"},
    {"xcode-app", "xcode"},
    {"xcode-docs-cache", "xcode"},
    {"flutter", "flutter"},
    {"flutter-cache", "flutter"},
    {"android-sdk", "androidstudio"},
    {"android-system-images", "androidstudio"},
    {"claude-code-downloads", "anthropic"},
    {"old-figma-profiles", "figma"},
    {"zsh", "iterm2"},
});

// The values are names with spaces and capitals, not slugs. None of these keys has a row in the
// two slug tables, so `slug` gives none for them and `applicationName` is what answers.
constexpr auto kDefinitionKeyToApplicationName = std::to_array<Row>({
    {"vscode", "Visual Studio Code"},
    {"microsoft-teams", "Microsoft Teams"},
    {"microsoft-word", "Microsoft Word"},
    {"microsoft-excel", "Microsoft Excel"},
    {"onedrive", "OneDrive"},
    {"proxyman", "Proxyman"},
    {"postico", "Postico"},
    {"tableplus", "TablePlus"},
    {"paw-rapi", "Paw"},
    {"fork-git", "Fork"},
    {"cleanshot", "CleanShot X"},
    {"screenflow", "ScreenFlow"},
    {"bartender", "Bartender 5"},
    {"lungo", "Lungo"},
    {"granola", "Granola"},
});

// Separate from the folder-name table, and the two don't always agree: `nextBuild` gives
// "nextdotjs" here, while the folder ".next" gives "react" there. Changing one leaves the other as
// it is.
constexpr auto kArtifactKindToSlug = std::to_array<std::pair<DeletableArtifactKind, std::string_view>>({
    {DeletableArtifactKind::nodeModules, "nodedotjs"},
    {DeletableArtifactKind::venv, "python"},
    {DeletableArtifactKind::dotGradle, "android"},
    {DeletableArtifactKind::target, "rust"},
    {DeletableArtifactKind::pods, "swift"},
    {DeletableArtifactKind::dartTool, "flutter"},
    {DeletableArtifactKind::flutterBuild, "flutter"},
    {DeletableArtifactKind::nextBuild, "nextdotjs"},
    {DeletableArtifactKind::turboCache, "turbo"},
    {DeletableArtifactKind::parcelCache, "react"},
    {DeletableArtifactKind::viteCache, "vite"},
    {DeletableArtifactKind::pytestCache, "python"},
    {DeletableArtifactKind::mypyCache, "python"},
    {DeletableArtifactKind::ruffCache, "ruff"},
    {DeletableArtifactKind::toxEnvironments, "python"},
    {DeletableArtifactKind::swiftPMBuild, "swift"},
    {DeletableArtifactKind::mavenTarget, "openjdk"},
    {DeletableArtifactKind::gradleBuild, "gradle"},
    {DeletableArtifactKind::composerVendor, "php"},
    {DeletableArtifactKind::bundlerVendor, "ruby"},
    {DeletableArtifactKind::terraformPlugins, "terraform"},
});

// Covers six types; any other, such as `unreal`, gives none.
constexpr auto kProjectTypeToSlug = std::to_array<std::pair<ProjectType, std::string_view>>({
    {ProjectType::node, "nodedotjs"},
    {ProjectType::rust, "rust"},
    {ProjectType::flutter, "flutter"},
    {ProjectType::xcode, "swift"},
    {ProjectType::python, "python"},
    {ProjectType::androidGradle, "android"},
});

// Folder names in table order; the first match wins.
constexpr auto kPathComponentToSlug = std::to_array<Row>({
    {"node_modules", "nodedotjs"},
    {"npm", "nodedotjs"},
    {"yarn", "nodedotjs"},
    {"pnpm", "nodedotjs"},
    {"bun", "nodedotjs"},
    {"deno", "nodedotjs"},
    {".next", "react"},
    {"vite", "react"},
    {"parcel", "react"},
    {"turbo", "react"},
    {"nx", "react"},
    {"storybook", "react"},
    {"eslint", "react"},
    {"jest", "react"},
    {"vitest", "react"},
    {"husky", "react"},
    {".dart_tool", "flutter"},
    {"pub-cache", "flutter"},
    {"flutter", "flutter"},
    {"__pycache__", "python"},
    {"uv", "python"},
    {"ruff", "python"},
    {"mypy", "python"},
    {"cargo", "rust"},
    {"target", "rust"},
    {"go-build", "go"},
    {".gradle", "android"},
    {"kotlin", "kotlin"},
    {".gem", "ruby"},
    {"bundler", "ruby"},
    {"composer", "php"},
    {"swift", "swift"},
    {"cocoapods", "swift"},
    {".sbt", "scala"},
    {".ivy2", "scala"},
    {"terraform", "terraform"},
    {"docker", "docker"},
    {"github", "github"},
    {"vagrant", "vagrant"},
    {"homebrew", "homebrew"},
    {"git", "git"},
    {"maven", "openjdk"},
});

// Indexed by the enum's value, so the names must stand in the enum's order. They also become part
// of the project row keys, so renaming one changes those keys.
constexpr auto kProjectTypeNames = std::to_array<std::string_view>(
    {"node",  "rust",      "flutter", "xcode",     "python",   "androidGradle", "elixir",       "swiftPackage",
     "maven", "gradleJVM", "sbt",     "dotnet",    "composer", "bundler",       "haskellStack", "haskellCabal",
     "zig",   "ocamlDune", "cmake",   "terraform", "godot",    "unity",         "unreal"});
// With 23 names, `unreal` must have the value 22. A type added before it stops the build until its
// name is added here, but the count says nothing about order, and a type placed after `unreal`
// needs this line changed too.
static_assert(kProjectTypeNames.size() == std::size_t(ProjectType::unreal) + 1);

// A linear search in which the first equal row wins. The result views the table's literal and not
// `key`, so callers may pass a temporary.
template <typename Table, typename Key>
std::optional<std::string_view> lookup(const Table& table, const Key& key) {
    for (const auto& [rowKey, value] : table)
        if (rowKey == key) return value;
    return std::nullopt;
}

template <typename Table>
std::optional<std::string_view> lowerThenExact(const Table& table, std::string_view key) {
    // "Docker" is found here as "docker". "DerivedData" misses as "deriveddata" and is found by
    // the exact search below.
    if (auto found = lookup(table, std::string_view(lowercased(key)))) return found;
    return lookup(table, key);
}

}  // namespace

std::optional<std::string_view> slug(std::string_view definitionKey) {
    if (auto found = lowerThenExact(kDefinitionKeyToSlug, definitionKey)) return found;
    if (auto found = lowerThenExact(kDevToolDefinitionKeyToSlug, definitionKey)) return found;
    constexpr std::string_view ndk = "Android NDK ";
    // The version is in the key itself, so no fixed row could match it. For "Android NDK 1.2" the
    // part tested is "1.2"; the prefix must match in letter case, and both tables have already
    // missed.
    if (definitionKey.starts_with(ndk) && OldToolVersionScanPolicy::isDottedVersion(definitionKey.substr(ndk.size())))
        return "androidstudio";
    return std::nullopt;
}

std::optional<std::string_view> applicationName(std::string_view definitionKey) {
    // The exact spelling goes first here, the reverse of `lowerThenExact`. With the keys all in
    // lower case both orders give the same answer; a key with capitals would be found only by this
    // line.
    if (auto found = lookup(kDefinitionKeyToApplicationName, definitionKey)) return found;
    return lookup(kDefinitionKeyToApplicationName, std::string_view(lowercased(definitionKey)));
}

std::optional<std::string_view> slug(DeletableArtifactKind kind) {
    return lookup(kArtifactKindToSlug, kind);
}

std::optional<std::string_view> slug(ProjectType type) {
    return lookup(kProjectTypeToSlug, type);
}

// Takes one folder name, not a path, and compares it whole: "Target" gives "rust", but
// "target-old" gives none. The table's keys must stay in lower case, since there is no exact
// search after this one.
std::optional<std::string_view> slugForPathComponent(std::string_view component) {
    return lookup(kPathComponentToSlug, std::string_view(lowercased(component)));
}

std::string_view caseName(ProjectType type) {
    // The index is not checked, so `type` must be one of the named values, up to `unreal`.
    return kProjectTypeNames[std::size_t(type)];
}

// Points into the group's own artifacts, so the result is valid only while the group lives and
// that list is unchanged. Null when there are none.
const ProjectCacheArtifact* largestArtifact(const ProjectGroup& group) {
    const ProjectCacheArtifact* largest = nullptr;
    for (const auto& artifact : group.artifacts)
        if (!largest || artifact.sizeBytes > largest->sizeBytes) largest = &artifact;
    return largest;
}

// The separators stay even around an empty part, so "zoom" with no bundle identifier and the name
// "Zoom" gives "c|zoom||Zoom".
std::string rowKey(std::string_view definitionKey, std::string_view bundleID, std::string_view appName) {
    std::string key = "c|";
    key.append(definitionKey).append("|").append(bundleID).append("|").append(appName);
    return key;
}

// The leading letter keeps the kinds of row apart: "docker" is "t|docker" here and begins
// "c|docker|" as an app row.
std::string devToolRowKey(std::string_view definitionKey) {
    return "t|" + std::string(definitionKey);
}

std::string projectGroupRowKey(const ProjectGroup& group) {
    std::string key = "g|";
    // The group is known by its largest artifact's path, so its key changes when another artifact
    // becomes the largest. Without artifacts this part is empty, as in "g||node".
    if (const auto* largest = largestArtifact(group)) key += largest->path.string();
    key += "|";
    // Types are joined in the group's own order, so "node,rust" and "rust,node" are different
    // keys.
    for (std::size_t i = 0; i < group.inferredTypes.size(); ++i) {
        if (i) key += ",";
        key += caseName(group.inferredTypes[i]);
    }
    return key;
}

}  // namespace vantorel::BrandIconMapping
