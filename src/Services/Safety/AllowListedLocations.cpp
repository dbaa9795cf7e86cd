/*
 * Tells whether a path lies in a location that may be cleaned. Fixed folders below the home come
 * from a table of suffixes; places that need more than a prefix have a predicate each. Most
 * predicates cut off a known root as text, split the rest into components and judge those by
 * position, so a path must be spelled like the root it is compared with. The Application Support,
 * Chromium and installer checks also look at what is on disk. Whatever does not fit a pattern is
 * answered with no.
 */
#include <array>

#include "Platform/AppBundles.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;
using PathContainment::isInside;
using PathContainment::isSameOrInside;

// The size must equal the number of entries. A larger size would compile and leave empty suffixes
// at the end, and whitelistedAbsolutePrefixes would turn each of them into the home folder itself.
// Each suffix starts with a slash, as it is appended directly to the home path.
constexpr std::array<std::string_view, 87> whitelistedSuffixes{
    "/Library/Caches",
    "/Library/Developer/Xcode/DerivedData",
    "/Library/Developer/Xcode/iOS DeviceSupport",
    "/Library/Developer/Xcode/DocumentationCache",
    "/Library/Developer/Xcode/Archives",
    "/.npm",
    "/.cache/node/corepack",
    "/.yarn/cache",
    "/.pnpm-store",
    "/.gradle/caches",
    "/.gradle/wrapper/dists",
    "/.android/cache",
    "/.android/build-cache",
    "/.cocoapods/repos",
    "/.ivy2/cache",
    "/.cache/act",
    "/.cargo/registry",
    "/.pub-cache/hosted",
    "/.pub-cache/git",
    "/.dartServer/.analysis-driver",
    "/.hex/packages",
    "/.cache/rebar3",
    "/.nuget/packages",
    "/.bun/install/cache",
    "/.cabal/packages",
    "/.swiftpm/cache",
    "/.stack/pantry",
    "/.stack/snapshots",
    "/.cache/bazel",
    "/Library/Logs",
    "/.m2/repository",
    "/.gem/specs",
    "/.bundle/cache",
    "/.composer/cache",
    "/.cargo/git",
    "/.terraform.d/plugin-cache",
    "/.vagrant.d/tmp",
    "/.zsh_sessions",
    "/.zcompdump",
    "/.cache/go-build",
    "/go/pkg/mod/cache",
    "/Library/Application Support/Code/CachedExtensionVSIXs",
    "/Library/Developer/CoreSimulator/Devices",
    "/Library/Application Support/Adobe/Common/Media Cache Files",
    "/Library/Application Support/Adobe/Common/Media Cache",
    "/Library/Containers/com.docker.docker",
    "/.vagrant.d/boxes",
    "/Library/iTunes/iPhone Software Updates",
    "/Library/iTunes/iPad Software Updates",
    "/Library/iTunes/iPod Software Updates",
    "/Movies/CacheClip",
    "/Library/Developer/CoreSimulator/Caches",
    "/Library/Developer/XCTestDevices",
    "/Library/Developer/Xcode/watchOS DeviceSupport",
    "/Library/Developer/Xcode/tvOS DeviceSupport",
    "/Library/Developer/Xcode/visionOS DeviceSupport",
    "/Library/Developer/Xcode/xrOS DeviceSupport",
    "/Library/pnpm/store",
    "/.yarn/berry/cache",
    "/.cache/pre-commit",
    "/.cache/prisma",
    "/.expo/android-apk-cache",
    "/.expo/ios-simulator-app-cache",
    "/.expo/native-modules-cache",
    "/.expo/schema-cache",
    "/.expo/template-cache",
    "/.expo/versions-cache",
    "/.expo/expo-go",
    "/.pyenv/cache",
    "/.rbenv/cache",
    "/.oh-my-zsh/cache",
    "/.opam/download-cache",
    "/.cache/puppeteer",
    "/.conda/pkgs",
    "/anaconda3/pkgs",
    "/miniconda3/pkgs",
    "/miniforge3/pkgs",
    "/mambaforge/pkgs",
    "/opt/anaconda3/pkgs",
    "/opt/miniconda3/pkgs",
    "/.hermes/cache",
    "/.nvm/.cache",
    "/.cache/giget",
    "/.cache/firebase/emulators",
    "/Library/Application Support/com.apple.wallpaper/aerials/videos",
    "/Library/Messages/Caches/Previews",
    "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads",
};

// The closing slash keeps a sibling folder whose name merely starts the same from matching.
constexpr std::string_view telegramGroupContainer = "/Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram/";

// The text after the last dot of a name that does not begin with it.
std::string pathExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // "film.mkv.part" gives "part"; ".part" and "film" give an empty text, which is in neither set
    // of unfinished download extensions.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

std::vector<std::string> whitelistedAbsolutePrefixes(const std::string& home) {
    std::vector<std::string> prefixes;
    prefixes.reserve(whitelistedSuffixes.size());
    for (auto suffix : whitelistedSuffixes) prefixes.push_back(home + std::string(suffix));
    return prefixes;
}

std::vector<std::string> whitelistedPrefixes() {
    return policyContext()->whitelistedPrefixes;
}

// The first component names the app and the others are judged relative to its folder: for
// "Foo/Code Cache/js" the app root is ".../Foo" and the parts are "Code Cache" and "js". The app
// folder alone is refused, as it leaves nothing to judge.
bool isWhitelistedApplicationSupportCachePath(const std::string& path, const std::string& home) {
    const std::string root = home + "/Library/Application Support/";
    if (!path.starts_with(root)) return false;
    auto parts = pathParts(std::string_view(path).substr(root.size()));
    if (parts.size() < 2) return false;
    const fs::path appRoot = root + parts.front();
    parts.erase(parts.begin());
    return CacheDiscoveryPaths::isApplicationSupportCachePath(parts, appRoot);
}

const std::vector<ChromiumUserDataStore>& chromiumUserDataStores() {
    static const std::vector<ChromiumUserDataStore> stores{
        {".gemini/antigravity-browser-profile", "Antigravity Browser Cache"}};
    return stores;
}

std::vector<std::string> chromiumUserDataRoots(const std::string& home) {
    std::vector<std::string> roots;
    for (const auto& store : chromiumUserDataStores()) roots.push_back(home + "/" + store.relativePath);
    return roots;
}

// Judges only the leading one or two components, so whatever lies below a cache folder is accepted
// with it. For "Default/GPUCache/data_0", "Default" alone is no cache name, but "Default" with
// "GPUCache" is a profile cache. The first root that holds the path decides.
bool isWhitelistedChromiumUserDataCachePath(const std::string& path, const std::string& home) {
    for (const auto& root : chromiumUserDataRoots(home)) {
        if (!isInside(path, root)) continue;
        // The path lies strictly inside the root here, so there is a first component to take.
        const auto parts = pathParts(std::string_view(path).substr(root.size()));
        if (CacheDiscoveryPaths::isChromiumUserDataCachePath({parts.front()}, root)) return true;
        return parts.size() >= 2 && CacheDiscoveryPaths::isChromiumUserDataCachePath({parts[0], parts[1]}, root);
    }
    return false;
}

bool isWhitelistedContainerCachePath(const std::string& path, const std::string& home) {
    const std::string prefix = home + "/Library/Containers/";
    // The search is a cheap way out before the path is split. It does not settle the matter: the
    // text may also occur deeper down, so the components are checked at their exact places below.
    if (!path.starts_with(prefix) || path.find("/Data/Library/Caches") == std::string::npos) return false;
    const auto parts = pathParts(std::string_view(path).substr(prefix.size()));
    if (parts.size() < 4 || parts[1] != "Data" || parts[2] != "Library" || parts[3] != "Caches") return false;
    // The first component is the container's bundle ID; a protected one keeps its caches even
    // though the layout fits.
    return !isProtectedContainerBundleID(parts[0]);
}

std::optional<std::vector<std::string>> telegramGroupContainerRelativeParts(const std::string& path,
                                                                            const std::string& home) {
    const std::string prefix = home + std::string(telegramGroupContainer);
    // The container itself gives none, so the callers see only paths below it.
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return std::nullopt;
    return pathParts(std::string_view(path).substr(prefix.size()));
}

// Gives the index of the account folder, which may lie directly in the container or one folder
// down: "account-1/postbox/media" gives 0 and "x/account-1/postbox/media" gives 1. Components
// after "media" do not matter.
std::optional<size_t> telegramMediaSuffixStart(const std::vector<std::string>& parts) {
    if (parts.size() > 2 && parts[0].starts_with("account-") && parts[1] == "postbox" && parts[2] == "media") return 0;
    if (parts.size() > 3 && parts[1].starts_with("account-") && parts[2] == "postbox" && parts[3] == "media") return 1;
    return std::nullopt;
}

bool isWhitelistedTelegramMediaCachePath(const std::string& path, const std::string& home) {
    const auto parts = telegramGroupContainerRelativeParts(path, home);
    return parts && telegramMediaSuffixStart(*parts).has_value();
}

bool isTelegramMediaCacheDirectory(const std::string& path, const std::string& home) {
    const auto parts = telegramGroupContainerRelativeParts(path, home);
    if (!parts) return false;
    const auto start = telegramMediaSuffixStart(*parts);
    // Only the media folder itself, not its contents: with the account at index 1 the path must
    // have exactly 4 components.
    return start && parts->size() == *start + 3;
}

// Goes by the identifier in the bundle's information, not by its name. A bundle without readable
// information, or whose identifier is missing or no string, is no installer.
bool isMacOSInstallerBundle(const fs::path& bundle) {
    const auto info = AppBundles::infoDictionary(bundle);
    if (!info) return false;
    const auto found = info->find("CFBundleIdentifier");
    return found != info->end() && found->is_string() &&
           found->get<std::string>().starts_with("com.apple.InstallAssistant");
}

bool isWhitelistedMacOSInstallerPath(const std::string& path) {
    const std::string applications = standardizedPath(PlatformRoots::current().applications) + "/";
    if (!path.starts_with(applications)) return false;
    // Only the first component is examined, so a path inside an installer bundle is accepted along
    // with the bundle. The name is checked first, which spares reading the information of other
    // apps.
    const auto parts = pathParts(std::string_view(path).substr(applications.size()));
    if (parts.empty()) return false;
    const auto& app = parts.front();
    if (!app.starts_with("Install macOS ") || !app.ends_with(".app")) return false;
    return isMacOSInstallerBundle(applications + app);
}

std::optional<std::string> darwinUserCacheDirectory() {
    const auto& roots = PlatformRoots::current();
    const std::string folder = standardizedPath(roots.darwinUserCacheDir);
    if (roots.darwinUserCacheDir.empty()) return std::nullopt;
    // On macOS /var is a link to /private/var, and the two folders may be spelled differently;
    // comparing with one spelling would miss the other. A cache folder outside the var folders is
    // not used at all.
    for (const auto& varFolders : bothVarSpellings(standardizedPath(roots.varFolders)))
        if (isInside(folder, varFolders)) return folder;
    return std::nullopt;
}

// The given spelling comes first: "/var/folders/a" gives itself and "/private/var/folders/a". A
// path outside both trees comes back alone.
std::vector<std::string> bothVarSpellings(const std::string& path) {
    if (path.starts_with("/private/var/")) return {path, path.substr(std::string_view("/private").size())};
    if (path.starts_with("/var/")) return {path, "/private" + path};
    return {path};
}

std::vector<std::string> clangModuleCachePaths() {
    const auto folder = darwinUserCacheDirectory();
    if (!folder) return {};
    return bothVarSpellings(*folder + "/clang/ModuleCache");
}

// An empty list, as clangModuleCachePaths gives without a usable cache folder, accepts nothing.
bool isWhitelistedClangModuleCachePath(const std::string& path, const std::vector<std::string>& cachePaths) {
    for (const auto& cache : cachePaths)
        if (isSameOrInside(path, cache)) return true;
    return false;
}

const std::set<std::string, std::less<>>& unfinishedDownloadExtensions() {
    static const std::set<std::string, std::less<>> extensions{"crdownload", "part", "download", "prlupd-part"};
    return extensions;
}

// The extensions whose download may be a folder, so that paths below it count too. It must stay a
// subset of unfinishedDownloadExtensions, which is asked first.
const std::set<std::string, std::less<>>& unfinishedDownloadFolderExtensions() {
    static const std::set<std::string, std::less<>> extensions{"download"};
    return extensions;
}

bool isWhitelistedUnfinishedDownloadPath(const std::string& path, const std::string& home) {
    return isUnfinishedDownloadPathIn(path, home + "/Downloads");
}

bool isUnfinishedDownloadPathIn(const std::string& path, const std::string& folder) {
    // An empty folder would make the prefix "/", and every absolute path would be judged by its
    // topmost component.
    if (folder.empty()) return false;
    const std::string prefix = folder + "/";
    if (!path.starts_with(prefix)) return false;
    const auto parts = pathParts(std::string_view(path).substr(prefix.size()));
    if (parts.empty()) return false;
    const auto& name = parts.front();
    const auto extension = lowercased(pathExtension(name));
    if (!unfinishedDownloadExtensions().contains(extension) || name.size() <= extension.size() + 1) return false;
    // "film.part" is accepted but "film.part/x" is not, while "film.download/x" is accepted as the
    // content of a download folder.
    return parts.size() == 1 || unfinishedDownloadFolderExtensions().contains(extension);
}

bool isWhitelistedGemDownloadCachePath(const std::string& path, const std::string& home) {
    const std::string prefix = home + "/.gem/ruby/";
    if (!path.starts_with(prefix)) return false;
    const auto parts = pathParts(std::string_view(path).substr(prefix.size()));
    // The first component may be any name, usually a Ruby version: "3.2.0/cache" and all below it
    // pass, "3.2.0/gems" does not.
    return parts.size() >= 2 && !parts[0].empty() && parts[1] == "cache";
}

}  // namespace vantorel::DeletionSafetyPolicy
