/*
 * Builds the developer scan's list of global tool caches, each a label with its paths, from a
 * static table and the Chromium user data stores. Table rows either name fixed places under the
 * home folder or hand over to a method that lists folders whose names vary. The same definitions,
 * flattened and joined with a few root folders, become the set of claimed paths, and the same
 * table supplies the explanation keys by label. The entry points without a parameter take the home
 * folder from `PlatformRoots`, while the helpers work on the home they are given.
 */
#include <algorithm>
#include <string_view>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/JunkLocations.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Where a row's paths come from: home-relative text, or one of the listing
// rules for folders whose names vary.
enum class Source { home, clangModuleCache, gradleLeftovers, jetBrains, rubyGems };

// `paths` is read only for `Source::home`; rows with another source leave it empty and have their
// paths found when asked. The key has two uses: it is the explanation key, and it is also matched
// against the program name of the Linux places.
struct CatalogRow {
    std::string_view label;
    std::string_view key;  // empty: the label is its own key
    Source source;
    std::vector<std::string_view> paths;
};

// Built on first use and then shared; the language makes that first initialization thread-safe.
// Row order is the order of the definitions. Labels have to be unique, since the explanation keys
// are looked up by label and a second row with the same label would lose its key.
const std::vector<CatalogRow>& catalog() {
    static const std::vector<CatalogRow> rows{
        {"Xcode Derived Data", "DerivedData", Source::home, {"Library/Developer/Xcode/DerivedData"}},
        {"Xcode Archives", "xcode-archives", Source::home, {"Library/Developer/Xcode/Archives"}},
        {"Xcode Device Support",
         "xcode-device-support",
         Source::home,
         {"Library/Developer/Xcode/iOS DeviceSupport", "Library/Developer/Xcode/watchOS DeviceSupport",
          "Library/Developer/Xcode/tvOS DeviceSupport", "Library/Developer/Xcode/visionOS DeviceSupport",
          "Library/Developer/Xcode/xrOS DeviceSupport"}},
        {"Simulator Caches", "coresimulator-caches", Source::home, {"Library/Developer/CoreSimulator/Caches"}},
        {"Xcode Test Devices", "xctest-devices", Source::home, {"Library/Developer/XCTestDevices"}},
        {"Xcode Caches", "xcode-app", Source::home, {"Library/Caches/com.apple.dt.Xcode"}},
        {"Xcode Documentation Cache", "xcode-docs-cache", Source::home, {"Library/Developer/Xcode/DocumentationCache"}},
        {"CocoaPods", "cocoapods-spec-repos", Source::home, {".cocoapods/repos"}},
        {"Homebrew Cache", "homebrew-cache", Source::home, {"Library/Caches/Homebrew"}},
        {"npm Cache", "npm-cache", Source::home, {".npm/_cacache"}},
        {"npm npx Cache", "npm-npx-cache", Source::home, {".npm/_npx"}},
        {"npm Logs", "npm-logs", Source::home, {".npm/_logs"}},
        {"Corepack Cache", "corepack-cache", Source::home, {".cache/node/corepack"}},
        {"pnpm Store", "pnpm-store", Source::home, {".pnpm-store", "Library/pnpm/store"}},
        {"Yarn Cache", "yarn-cache", Source::home, {"Library/Caches/Yarn", ".yarn/berry/cache"}},
        {"Dart Pub Cache", "pub-cache", Source::home, {".pub-cache/hosted", ".pub-cache/git"}},
        {"pre-commit Environments", "pre-commit-cache", Source::home, {".cache/pre-commit"}},
        {"Prisma Engines", "prisma-nodejs", Source::home, {".cache/prisma"}},
        {"Expo Cache",
         "expo-cache",
         Source::home,
         {".expo/android-apk-cache", ".expo/ios-simulator-app-cache", ".expo/native-modules-cache",
          ".expo/schema-cache", ".expo/template-cache", ".expo/versions-cache", ".expo/expo-go"}},
        {"pyenv and rbenv Downloads", "version-manager-downloads", Source::home, {".pyenv/cache", ".rbenv/cache"}},
        {"Oh My Zsh Cache", "oh-my-zsh-cache", Source::home, {".oh-my-zsh/cache"}},
        {"opam Download Cache", "opam-download-cache", Source::home, {".opam/download-cache"}},
        {"Puppeteer Browsers", "puppeteer-browsers", Source::home, {".cache/puppeteer"}},
        {"Dart Analysis Cache", "dart-analysis-cache", Source::home, {".dartServer/.analysis-driver"}},
        {"Hermes Agent Cache", "hermes-agent-cache", Source::home, {".hermes/cache"}},
        {"Conda Package Cache",
         "conda-packages",
         Source::home,
         {".conda/pkgs", "anaconda3/pkgs", "miniconda3/pkgs", "miniforge3/pkgs", "mambaforge/pkgs",
          "opt/anaconda3/pkgs", "opt/miniconda3/pkgs"}},
        {"Gradle Cache", "gradle-global-cache", Source::home, {".gradle/caches", ".gradle/wrapper/dists"}},
        {"Gradle Logs and Temp Files", "gradle-leftovers", Source::gradleLeftovers, {}},
        {"nvm Download Cache", "nvm-download-cache", Source::home, {".nvm/.cache"}},
        {"giget Template Cache", "giget-cache", Source::home, {".cache/giget"}},
        {"Firebase Emulators", "firebase-emulators", Source::home, {".cache/firebase/emulators"}},
        {"Clang Module Cache", "clang-module-cache", Source::clangModuleCache, {}},
        {"Hex Package Cache", "", Source::home, {".hex/packages"}},
        {"Rebar3 Cache", "", Source::home, {".cache/rebar3"}},
        {"NuGet Packages", "", Source::home, {".nuget/packages"}},
        {"Deno Cache", "deno-cache", Source::home, {"Library/Caches/deno"}},
        {"Bun Cache", "bun-cache", Source::home, {".bun/install/cache"}},
        {"Cabal Packages", "", Source::home, {".cabal/packages"}},
        {"Stack Cache", "", Source::home, {".stack/pantry", ".stack/snapshots"}},
        {"Bazel Cache", "", Source::home, {".cache/bazel"}},
        {"Swift Package Cache", "", Source::home, {"Library/Caches/org.swift.swiftpm", ".swiftpm/cache"}},
        {"Android Build Cache", "android-sdk", Source::home, {".android/cache", ".android/build-cache"}},
        {"Docker Desktop", "docker", Source::home, {"Library/Containers/com.docker.docker"}},
        {"VS Code Cache",
         "vscode",
         Source::home,
         {"Library/Application Support/Code/Cache", "Library/Application Support/Code/CachedData",
          "Library/Application Support/Code/CachedExtensionVSIXs"}},
        {"Cursor Cache",
         "cursor",
         Source::home,
         {"Library/Application Support/Cursor/Cache", "Library/Application Support/Cursor/CachedData"}},
        {"JetBrains Cache", "jetbrains", Source::jetBrains, {}},
        {"Zed Cache", "zed", Source::home, {"Library/Caches/Zed"}},
        {"Go Module Cache", "go", Source::home, {"go/pkg/mod/cache", "Library/Caches/go-build", ".cache/go-build"}},
        {"Maven Cache", "maven", Source::home, {".m2/repository"}},
        {"SBT Cache", "sbt", Source::home, {".ivy2/cache"}},
        {"Ruby Gems", "rubygems", Source::rubyGems, {}},
        {"Bundler Cache", "bundler", Source::home, {".bundle/cache"}},
        {"Composer Cache", "composer", Source::home, {".composer/cache"}},
        {"Cargo Registry", "cargo", Source::home, {".cargo/registry", ".cargo/git"}},
        {"Terraform Cache", "terraform", Source::home, {".terraform.d/plugin-cache"}},
        {"GitHub Actions Cache", "githubactions", Source::home, {".cache/act"}},
        {"Vagrant Cache", "vagrant", Source::home, {".vagrant.d/boxes", ".vagrant.d/tmp"}},
        {"Zsh Cache", "zsh", Source::home, {".zsh_sessions", ".zcompdump"}},
        {"Electron App Caches",
         "electron",
         Source::home,
         {"Library/Application Support/Slack/Cache", "Library/Application Support/Slack/Code Cache",
          "Library/Application Support/discord/Cache", "Library/Application Support/discord/Code Cache",
          "Library/Application Support/Notion/Cache", "Library/Application Support/Figma/Cache"}},
    };
    return rows;
}

// Keys of rows that the leftover definitions of the developer scan add.
constexpr std::pair<std::string_view, std::string_view> leftoverExplanationKeys[]{
    {"Unused Playwright Browsers", "playwright-unused-builds"},
    {"Cursor Agent Leftovers", "cursor-agent-leftover"},
    {"Orphaned Git Worktrees", "orphaned-git-worktree"},
    {"Old Claude Code Versions", "old-cli-versions"},
    {"Old Cursor Agent Versions", "old-cli-versions"},
    {"Old Grok Versions", "old-cli-versions"},
    {"Cursor Agent Install Leftovers", "cursor-agent-install-leftovers"},
    {"Old Claude Code Downloads", "claude-code-downloads"},
    {"Unused Android System Images", "android-system-images"},
    {"Old Figma Profiles", "old-figma-profiles"},
    {"VS Code Old Workspace Data", "orphaned-editor-workspace-storage"},
    {"Cursor Old Workspace Data", "orphaned-editor-workspace-storage"},
};

// The methods below ask this before listing a tool's folder, so a folder that is refused is not
// listed and adds no entries of its own.
bool isReadable(const fs::path& path, const fs::path& home) {
    return ProtectedLocations::readablePath(path.string(), home).has_value();
}

// Compares only the last path component, by its raw characters and not by locale, so the order is
// the same on every machine and capitals come before small letters: "Zed" sorts before "abc".
void sortByName(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
}

// A folder that cannot be listed counts as empty, so one failed listing costs its own entries and
// does not stop the scan.
std::vector<fs::path> sortedVisibleEntries(const fs::path& folder) {
    auto entries = CacheDiscoveryPaths::visibleEntries(folder).value_or(std::vector<fs::path>{});
    sortByName(entries);
    return entries;
}

// `linuxPlaces` are the developer tools' places on Linux, read once for all rows.
std::vector<fs::path> pathsOf(const CatalogRow& row, const fs::path& home,
                              const std::vector<ProgramLocations::Place>& linuxPlaces) {
    switch (row.source) {
    // The home paths come first, in table order, without a check that they exist. Linux places
    // whose program equals the row's key follow, unless that path is already in the list: a "go"
    // place at ".cache/go-build" under the home would not be added twice. A row without a key,
    // such as "Hex Package Cache", gets no Linux places. Those of "jetbrains" are kept out because
    // `jetBrainsCacheRoots` takes them as roots, whose products are offered piece by piece and not
    // as whole folders.
    case Source::home: {
        std::vector<fs::path> paths;
        for (const auto relative : row.paths) paths.push_back(home / relative);
        // The same tools' places on Linux, beside the Mac's.
        if (!row.key.empty())
            for (const auto& place : linuxPlaces)
                if (place.program == row.key && place.program != "jetbrains" &&
                    std::find(paths.begin(), paths.end(), place.path) == paths.end())
                    paths.push_back(place.path);
        return paths;
    }
    // The one source that does not use `home`: the deletion policy supplies these paths itself, so
    // the scan offers the same places that the policy knows.
    case Source::clangModuleCache: {
        std::vector<fs::path> paths;
        for (const auto& path : DeletionSafetyPolicy::clangModuleCachePaths()) paths.emplace_back(path);
        return paths;
    }
    case Source::gradleLeftovers:
        return DevScanner::gradleLeftoverPaths(home);
    case Source::jetBrains:
        return DevScanner::jetBrainsCachePaths(home);
    case Source::rubyGems:
        return DevScanner::gemDownloadCachePaths(home);
    }
    // Reached only by a value outside the enumerators; each declared source returns above.
    return {};
}

}  // namespace

// Catalog rows come first, then one definition per Chromium store. A definition is added even when
// its path list is empty, for instance when no Gradle leftovers are found, so callers must accept
// definitions without paths. Nothing is cached: each call lists the folders again and reflects the
// disk at that moment.
std::vector<DevCacheDefinition> DevScanner::globalCacheDefinitions() {
    const auto home = PlatformRoots::current().home;
    std::vector<DevCacheDefinition> definitions;
    // Read here once and passed down, because `pathsOf` runs for every row and would otherwise ask
    // for the same table each time.
    const auto linuxPlaces =
        ProgramLocations::linuxPlaces(ProgramLocations::Kind::developerClaim, PlatformRoots::current());
    for (const auto& row : catalog()) definitions.push_back({std::string(row.label), pathsOf(row, home, linuxPlaces)});
    for (auto& definition : chromiumUserDataCacheDefinitions(home)) definitions.push_back(std::move(definition));
    return definitions;
}

// Each store keeps its own label and gives one definition, with whatever cache folders are found
// below its place in `home`.
std::vector<DevCacheDefinition> DevScanner::chromiumUserDataCacheDefinitions(const fs::path& home) {
    std::vector<DevCacheDefinition> definitions;
    // Asked as without Full Disk Access whatever the scan's access: these
    // profiles never lie in a protected place, and a link into one is no cache.
    for (const auto& store : DeletionSafetyPolicy::chromiumUserDataStores())
        definitions.push_back({store.label, CacheDiscoveryPaths::chromiumUserDataCacheURLs(home / store.relativePath,
                                                                                           ScanAccess::limited)});
    return definitions;
}

// Works in two steps: gather candidates from the daemon folder and ".tmp", then keep those that
// `DeletionSafetyPolicy::gradleLeftover` accepts. Since the policy makes the final choice, the
// scan does not offer a path here that this rule turns down. An unreadable ".gradle" gives an
// empty list.
std::vector<fs::path> DevScanner::gradleLeftoverPaths(const fs::path& home) {
    const auto gradle = home / ".gradle";
    if (!isReadable(gradle, home)) return {};
    const auto daemon = gradle / "daemon";
    std::vector<fs::path> candidates;
    if (isReadable(daemon, home)) {
        // A failed listing gives no names. Sorting makes the result independent of the order in
        // which the file system returns them.
        auto names = FileChecks::listNames(daemon).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            if (!name.starts_with(".")) candidates.push_back(daemon / name);
    }
    // Added even when the daemon folder is missing or unreadable, and always after the daemon
    // entries.
    candidates.push_back(gradle / ".tmp");
    // The policy is given both paths as standardized text, so the home is converted once here and
    // each candidate in the loop. The path returned is the candidate as it was built, not its
    // standardized form.
    const auto homePath = standardizedPath(home);
    std::vector<fs::path> paths;
    for (auto& candidate : candidates)
        if (DeletionSafetyPolicy::gradleLeftover(standardizedPath(candidate), homePath))
            paths.push_back(std::move(candidate));
    return paths;
}

// Goes down exactly two levels: root, product, child. With a product folder "ProductA" holding
// "caches" and "LocalHistory", the result has "ProductA/caches" and neither "ProductA" nor
// "ProductA/LocalHistory". Entries are sorted by name at both levels, and the roots keep the order
// of `jetBrainsCacheRoots`.
std::vector<fs::path> DevScanner::jetBrainsCachePaths(const fs::path& home) {
    std::vector<fs::path> paths;
    for (const auto& root : jetBrainsCacheRoots(home)) {
        if (!isReadable(root, home)) continue;
        // A product's folder stays; only what it holds is offered, apart from
        // the local history, which is the user's own record of their edits.
        for (const auto& product : sortedVisibleEntries(root)) {
            // An entry that fails this check is dropped and not offered itself, because only
            // children of a product folder become paths. A loose file directly in the root is
            // therefore left alone.
            if (!FileChecks::isRealFolder(product)) continue;
            for (auto& child : sortedVisibleEntries(product))
                if (child.filename() != "LocalHistory") paths.push_back(std::move(child));
        }
    }
    // The name test above is exact, so "LocalHistory" is held back only in this spelling and only
    // directly inside a product folder.
    return paths;
}

// The Mac folder is always the first root, whether or not it exists; callers that list a root have
// to check it themselves, as `jetBrainsCachePaths` does. The Linux places are absolute paths tied
// to the current home, so mixing them in for another home would bring the real user's folders into
// that result.
std::vector<fs::path> DevScanner::jetBrainsCacheRoots(const fs::path& home) {
    std::vector<fs::path> roots{home / "Library/Caches/JetBrains"};
    // Only when the home the table reads is this home's (tests pass others).
    if (standardizedPath(home) == standardizedPath(PlatformRoots::current().home))
        for (auto& place :
             ProgramLocations::linuxPlaces(ProgramLocations::Kind::developerClaim, PlatformRoots::current()))
            if (place.program == "jetbrains") roots.push_back(std::move(place.path));
    return roots;
}

// The specs folder is always included and not checked for existence. Under ".gem/ruby" each
// visible entry stands for a version and only its "cache" folder is named: an entry "3.2.0" gives
// ".gem/ruby/3.2.0/cache". The version folder itself is not offered, so what lies beside the cache
// stays.
std::vector<fs::path> DevScanner::gemDownloadCachePaths(const fs::path& home) {
    std::vector<fs::path> paths{home / ".gem/specs"};
    // Only this folder is listed, so only it needs the readability check; when it is refused, the
    // specs path is still returned.
    const auto ruby = home / ".gem/ruby";
    if (isReadable(ruby, home))
        for (const auto& version : sortedVisibleEntries(ruby)) paths.push_back(version / "cache");
    return paths;
}

// Roots to be claimed as whole folders in addition to the paths of the definitions. The JetBrains
// definition names only what lies inside the product folders, so without this the root itself
// would be absent from the claimed set.
std::vector<fs::path> DevScanner::claimedRoots(const fs::path& home) {
    auto roots = jetBrainsCacheRoots(home);
    // The policy's roots are relative to the home folder, while the JetBrains roots above are
    // already complete paths.
    for (const auto* root : PlaywrightBuildScanPolicy::roots) roots.push_back(home / root);
    return roots;
}

// Paths are standardized before they go into the set, so two spellings of one path become a single
// entry and callers must standardize a path in the same way before looking it up. This builds all
// definitions anew, folder listings included, so the set is best fetched once and kept for a
// series of lookups.
std::set<std::string> DevScanner::claimedGlobalCachePaths() {
    std::set<std::string> claimed;
    for (const auto& definition : globalCacheDefinitions())
        for (const auto& path : definition.paths) claimed.insert(standardizedPath(path));
    // Done after the definitions, though the order does not matter: a root that is already in the
    // set is simply not added again.
    for (const auto& root : claimedRoots(PlatformRoots::current().home)) claimed.insert(standardizedPath(root));
    return claimed;
}

// Built once on first use and then shared unchanged. A label missing from the map has no key of
// its own, as with "Cabal Packages", and the label then serves as the key. Several labels may
// share a key: the old Claude Code, Cursor Agent and Grok versions all lead to "old-cli-versions".
// The transparent comparator allows lookup by a string view without making a string.
const std::map<std::string, std::string, std::less<>>& DevScanner::toolExplanationKeys() {
    static const auto keys = [] {
        std::map<std::string, std::string, std::less<>> map;
        for (const auto& row : catalog())
            if (!row.key.empty()) map.emplace(row.label, row.key);
        // This label is in neither table, so its key is added by hand. `emplace` does not
        // overwrite, so a catalog row with the same label would keep its own key.
        map.emplace("Antigravity Browser Cache", "antigravity-browser-cache");
        for (const auto& [label, key] : leftoverExplanationKeys) map.emplace(label, key);
        return map;
    }();
    return keys;
}

}  // namespace vantorel
