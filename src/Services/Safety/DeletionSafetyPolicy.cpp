/*
 * Decides whether a file or folder may be deleted, by testing its standardized path against
 * ordered lists of protected and allowed places. evaluate() is the centre: narrow protections come
 * first, then allow-lists, then broad never-delete roots, then project rules, and a path that
 * matches nothing is refused. Most rules compare text, while the relocation and link checks also
 * look at where a path really lies. The home path, allowed prefixes and Linux places come from the
 * shared policy context. Separate queries tell a caller how to carry out a deletion: with admin
 * rights, or by emptying the folder and keeping it.
 */
#include "Services/Safety/DeletionSafetyPolicyDetail.h"

#include <algorithm>
#include <array>

#include "Platform/Trash.h"
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Platform/Trash.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;
using PathContainment::isInside;
using PathContainment::isSameOrInside;

// Compared with a lowercased name, so entries must be lowercase. The array size must equal the
// number of entries: a spare slot would be an empty string, which is a prefix of every name and
// would protect everything.
constexpr std::array<std::string_view, 15> protectedCacheFolderPrefixes{
    "com.apple.finder",
    "com.apple.dock",
    "com.apple.controlcenter",
    "com.apple.systempreferences",
    "com.apple.settings",
    "com.apple.systemsettings",
    "com.crowdstrike.",
    "com.sentinelone.",
    "com.sentinel-labs.",
    "com.eset.",
    "com.jamf.",
    "com.jamfsoftware.",
    "com.paloaltonetworks.",
    "com.cisco.anyconnect",
    "com.cisco.secureclient",
};

// Searched for anywhere in a lowercased folder name, so these must be lowercase too. Short
// fragments reach far: "account" also protects a folder called "com.example.Accounting".
constexpr std::array<std::string_view, 20> protectedSystemCacheFolderFragments{
    "account",         "icloud",   "itunescloud", "appleid",    "authkit",   "authentication", "authorization",
    "identityservice", "keychain", "passkit",     "screentime", "1password", "agilebits",      "bitwarden",
    "lastpass",        "dashlane", "keepass",     "authy",      "yubico",    "inputmethod",
};

// Matched whole and with case, so "com.apple.Safari" here does not cover a longer ID that merely
// begins with it.
const std::set<std::string, std::less<>> protectedContainerBundleIDs{"com.apple.Safari", "com.apple.Home",
                                                                     "com.apple.homed", "com.apple.HomeKit"};

// Unlike the cache prefixes, these are compared without lowercasing, so the spelling must match
// the bundle ID's own case.
constexpr std::array<std::string_view, 15> protectedContainerBundleIDPrefixes{
    "com.apple.Passwords",  "com.apple.AuthKit", "com.apple.AppleAccount",
    "com.apple.Accounts",   "com.apple.PassKit", "com.apple.Internet-Accounts",
    "com.apple.ScreenTime", "com.1password",     "com.agilebits",
    "com.bitwarden",        "com.lastpass",      "com.dashlane",
    "org.keepassxc",        "com.authy",         "com.yubico",
};

const std::set<std::string, std::less<>> protectedLogFolderNames{"DiagnosticReportsForNewHardware"};

// Literal on purpose: these protect whatever machine the code runs on.
constexpr std::array<std::string_view, 6> systemCacheDeletionPrefixes{
    "/Library/Caches",
    "/Library/Updates",
    "/private/var/log",
    "/var/log",
    "/private/var/db/DiagnosticPipeline",
    "/Library/Logs/DiagnosticReports",
};

// An empty list of roots matches nothing.
bool isSameOrInsideAny(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& root : roots)
        if (isSameOrInside(path, root)) return true;
    return false;
}

// The first component of `path` after `root` + "/", or "" when there is none.
std::string firstComponentInside(const std::string& path, const std::string& root) {
    // The path must already be known to lie below root: the offset skips root and its slash, and
    // substr throws when that offset is past the end. With root "/h/Library/Caches", the path
    // "/h/Library/Caches/Foo/x" gives "Foo".
    const auto rest = std::string_view(path).substr(root.size() + 1);
    return std::string(rest.substr(0, rest.find('/')));
}

// Where the folder really lies: its parent folder's links resolved, spelled
// under the home path when it lies in the home folder (whose own path may
// pass through a link, as /home does on some systems).
std::string realLocation(const std::string& path, const std::string& home) {
    // Only the parent is resolved. If the last component is itself a link, the result still names
    // the link and not its target, because the link is the item being judged.
    const std::string resolved = standardizedPath(fs::path(resolvedPath(parentPath(path))) / lastComponent(path));
    const std::string resolvedHome = resolvedPath(home);
    // Rules are written against the unresolved home path, so a resolved path has to be translated
    // back. If "/home/ann" resolves to "/usr/home/ann", then "/usr/home/ann/p/build" becomes
    // "/home/ann/p/build"; otherwise it would look as if it lay outside home.
    if (resolvedHome != home && isSameOrInside(resolved, resolvedHome))
        return home + resolved.substr(resolvedHome.size());
    return resolved;
}

// The folder-name and artefact rules name a place by its shape; when a
// linked parent moves that place elsewhere, the real location must be one
// the rules allow on their own. Reaching it through a link neither opens a
// never-delete root nor a place outside the home folder.
DeletionSafetyDecision allowedUnlessRelocated(const std::string& path, const std::string& home) {
    const std::string real = realLocation(path, home);
    if (real == path) return DeletionSafetyDecision::allowed;
    // This calls back into evaluate(), which may reach this function again; the parent is resolved
    // by then, so the second pass finds real equal to path and stops. A notWhitelisted answer for
    // the real place is turned into protected_ as well.
    return evaluate(real) == DeletionSafetyDecision::allowed ? DeletionSafetyDecision::allowed
                                                             : DeletionSafetyDecision::protected_;
}

// Both places of the app model cache are named after it, so a path that
// does not name it lies in neither; the full rule reads the machine's
// program table on every call, which a scan of thousands of folders feels.
bool namesModelCache(std::string_view path) {
    constexpr std::string_view name = "huggingface";
    // Only the path's characters are lowercased, so the name searched for must stay lowercase.
    return std::search(path.begin(), path.end(), name.begin(), name.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != path.end();
}

// The protected-place rules over a standardized path and a home path; the
// public forms take a URL and the cached home.
bool isProtectedSystemCachePath(const std::string& path, const std::string& home) {
    // isInside must be asked first, because firstComponentInside relies on it. The first component
    // decides for everything beneath it, however deep.
    const std::string root = home + "/Library/Caches";
    return isInside(path, root) && isProtectedSystemCacheFolderName(firstComponentInside(path, root));
}

bool isProtectedAppContainerPath(const std::string& path, const std::string& home) {
    const std::string prefix = home + "/Library/Containers/";
    if (!path.starts_with(prefix)) return false;
    const auto rest = std::string_view(path).substr(prefix.size());
    // The component after "Containers/" is taken as the bundle ID, so a file deep in
    // "com.apple.Safari/Data" is judged as "com.apple.Safari".
    return isProtectedContainerBundleID(rest.substr(0, rest.find('/')));
}

bool isProtectedLogFolderPath(const std::string& path, const std::string& home) {
    const std::string root = home + "/Library/Logs";
    return isInside(path, root) && protectedLogFolderNames.contains(firstComponentInside(path, root));
}

bool isWhitelistedOldCLIVersion(const std::string& path, const std::string& home) {
    return cliVersion(path, home).has_value();
}

// Inside the home trash, or a volume trash (".Trash-$uid", ".Trash/$uid"):
// a project there was thrown away with everything it holds.
bool isInTrashFolder(const std::string& path) {
    if (isSameOrInside(path, standardizedPath(Trash::homeTrashFolder()))) return true;
    // A trash folder counts at any depth, so "/mnt/usb/.Trash-1000/files/app/node_modules" is
    // caught although it is far from the home trash.
    for (const auto& part : pathParts(path))
        if (part == ".Trash" || part.starts_with(".Trash-")) return true;
    return false;
}

// An editor's workspace entry, reached without a link below the home folder.
bool isWhitelistedEditorWorkspaceStorageEntry(const std::string& path, const std::string& home) {
    // The shape of the path is tested first, so links are looked for only on paths that already
    // look like an entry.
    return EditorWorkspaceStoragePolicy::isEntryPath(path, home) &&
           !PathContainment::containsSymlinkComponent(path, home);
}

// The allow-lists of named places, in the order they are asked.
bool isAllowedByNamedPlace(const std::string& path, const PolicyContext& context) {
    const std::string& home = context.home;
    // One match is enough, and evaluate() asks this before the never-delete lists. A rule added
    // here therefore overrides those lists, though not the protections tested earlier, and must be
    // narrow enough to stand alone.
    return isWhitelistedApplicationSupportCachePath(path, home) || isWhitelistedChromiumUserDataCachePath(path, home) ||
           isWhitelistedContainerCachePath(path, home) || isWhitelistedTelegramMediaCachePath(path, home) ||
           isWhitelistedStaleBrowserFrameworkPath(path) || isWhitelistedMacOSInstallerPath(path) ||
           MacOSInstallLeftovers::isEntryPath(path, MacOSInstallLeftovers::root()) ||
           isWhitelistedOldCLIVersion(path, home) || OldToolVersionScanPolicy::kind(path, home).has_value() ||
           PlaywrightBuildScanPolicy::buildRoot(path, home).has_value() || gradleLeftover(path, home).has_value() ||
           isWhitelistedClangModuleCachePath(path, context.clangModuleCachePaths) ||
           isWhitelistedUnfinishedDownloadPath(path, home) || isWhitelistedGemDownloadCachePath(path, home) ||
           isWhitelistedEditorWorkspaceStorageEntry(path, home) ||
           CursorAgentLeftoverScanPolicy::isWhitelistedPath(path, home) ||
           AgentWorktreeScanPolicy::isWhitelistedHomeRootPath(path, home);
}

}  // namespace

std::optional<std::string> skipReason(DeletionSafetyDecision decision) {
    switch (decision) {
    case DeletionSafetyDecision::allowed:
        return std::nullopt;
    case DeletionSafetyDecision::protected_:
        return "Protected location \u2014 not eligible for deletion.";
    case DeletionSafetyDecision::notWhitelisted:
        return "This file was skipped for safety";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new decision is left without a text.
    return std::nullopt;
}

// A protected item is skipped silently even though skipReason() has a text for it.
bool isUserVisibleSkip(DeletionSafetyDecision decision) {
    return decision == DeletionSafetyDecision::notWhitelisted;
}

std::string cachedHomePath() {
    return policyContext()->home;
}

// The order of the tests is the policy: the first rule that matches decides. Moving an allow rule
// above the protections, or a never-delete rule above the allow-lists, changes the answer for
// paths that match both.
DeletionSafetyDecision evaluate(const fs::path& url) {
    const auto context = policyContext();
    const std::string path = standardizedPath(url);
    // This reference points into the context, so the local context must live until the function
    // returns.
    const std::string& home = context->home;

    // Trashed items and their restore records are the Trash's, never a finding.
    if (Trash::isInTrashFolder(path)) return DeletionSafetyDecision::protected_;
    // Asked before the allowed prefixes so that a protected folder such as
    // "~/Library/Caches/com.apple.akd" stays refused even if a prefix covering its parent is
    // allowed.
    if (isProtectedSystemCachePath(path, home) || isProtectedAppContainerPath(path, home) ||
        isProtectedLogFolderPath(path, home))
        return DeletionSafetyDecision::protected_;
    if (isSameOrInside(path, home + "/Library/Application Support/JetBrains"))
        return DeletionSafetyDecision::protected_;
    if (isProtectedJetBrainsCachePath(path, home)) return DeletionSafetyDecision::protected_;
    // The cheap name test must stay on the left, as it spares most paths the costly lookup.
    if (namesModelCache(path) && AIModelScanPolicy::isAppModelCachePath(path, home))
        return DeletionSafetyDecision::protected_;
    if (isProtectedLinuxPlace(path, context->linux)) return DeletionSafetyDecision::protected_;

    // From here to the never-delete tests, a match allows a path even inside a root such as
    // "/Library".
    if (isSameOrInsideAny(path, context->whitelistedPrefixes)) return DeletionSafetyDecision::allowed;
    if (isAllowedByNamedPlace(path, *context)) return DeletionSafetyDecision::allowed;
    if (isAllowedLinuxPlace(path, context->linux)) return DeletionSafetyDecision::allowed;

    if (isNeverDeleteLinuxPlace(path, context->linux)) return DeletionSafetyDecision::protected_;
    if (isSameOrInsideAny(path, neverDeletePrefixes(home))) return DeletionSafetyDecision::protected_;
    // Kept in a local because begin and end must come from the same vector. Only the folders
    // themselves are refused: "~/Documents" stops here, while "~/Documents/app/node_modules" goes
    // on to the project rules.
    const auto exact = neverDeleteExactPaths(home);
    if (std::find(exact.begin(), exact.end(), path) != exact.end()) return DeletionSafetyDecision::protected_;

    // A rebuildable folder's name alone is not enough ("~/Documents/build"
    // may hold anything): the catalog's rule for the name must recognise the
    // folder beside it as a project of its kind.
    if (isWhitelistedProjectArtifactPath(path, home)) return allowedUnlessRelocated(path, home);
    if (AgentWorktreeScanPolicy::isWhitelistedProjectWorktreePath(path, home)) return DeletionSafetyDecision::allowed;
    // Refusal is the default, so a kind of place nobody has listed is left alone.
    return DeletionSafetyDecision::notWhitelisted;
}

// Looks at location only and does not say whether deletion is allowed. The prefixes are absolute,
// so "/Users/ann/Library/Caches/x" gives false.
bool requiresAdminPrivileges(const fs::path& url) {
    const std::string path = standardizedPath(url);
    for (auto prefix : systemCacheDeletionPrefixes)
        if (isSameOrInside(path, std::string(prefix))) return true;
    return false;
}

// The comparison is exact: "~/Library/Caches" is emptied and kept, whereas a folder inside it may
// be removed whole unless it is a Telegram media cache directory.
bool shouldDeleteContentsOnly(const fs::path& url) {
    const std::string path = standardizedPath(url);
    const std::string home = cachedHomePath();
    const auto prefixes = contentsOnlyPrefixes(home);
    return std::find(prefixes.begin(), prefixes.end(), path) != prefixes.end() ||
           isTelegramMediaCacheDirectory(path, home);
}

bool isProtectedSystemCache(const fs::path& url) {
    return isProtectedSystemCachePath(standardizedPath(url), cachedHomePath());
}

// Tries the exact names with case, then the prefixes and fragments without it.
// "com.vendor.MyKeychainTool" passes the first two tests and is caught by the fragment "keychain".
bool isProtectedSystemCacheFolderName(std::string_view name) {
    if (protectedSystemCacheFolderNames().contains(name)) return true;
    if (hasProtectedCacheFolderPrefix(name)) return true;
    const auto lower = lowercased(name);
    for (auto fragment : protectedSystemCacheFolderFragments)
        if (lower.find(fragment) != std::string::npos) return true;
    return false;
}

// Serves both cache folder names and container bundle IDs, so a new prefix takes effect in both
// places.
bool hasProtectedCacheFolderPrefix(std::string_view name) {
    const auto lower = lowercased(name);
    for (auto prefix : protectedCacheFolderPrefixes)
        if (lower.starts_with(prefix)) return true;
    return false;
}

// Narrower than the cache-name rule: of the fragments, only "inputmethod" applies.
// "com.example.accountbook" is protected as a cache folder name but not as a container.
bool isProtectedContainerBundleID(std::string_view bundleID) {
    if (protectedContainerBundleIDs.contains(bundleID)) return true;
    if (hasProtectedCacheFolderPrefix(bundleID)) return true;
    if (lowercased(bundleID).find("inputmethod") != std::string::npos) return true;
    for (auto prefix : protectedContainerBundleIDPrefixes)
        if (bundleID.starts_with(prefix)) return true;
    return false;
}

bool isProtectedAppContainer(const fs::path& url) {
    return isProtectedAppContainerPath(standardizedPath(url), cachedHomePath());
}

bool isProtectedLogFolder(const fs::path& url) {
    return isProtectedLogFolderPath(standardizedPath(url), cachedHomePath());
}

bool isProtectedJetBrainsCachePath(const std::string& path, const std::string& home) {
    const std::string root = home + "/Library/Caches/JetBrains";
    if (!isSameOrInside(path, root)) return false;
    const auto parts = pathParts(std::string_view(path).substr(root.size()));
    // The JetBrains folder and each product folder directly in it have fewer than two parts and
    // are protected whole, since removing them would take LocalHistory along. Below a product,
    // "caches" is not protected here but "LocalHistory" and its contents are. The size test also
    // guards parts[1].
    return parts.size() < 2 || parts[1] == "LocalHistory";
}

const std::set<std::string, std::less<>>& protectedSystemCacheFolderNames() {
    // Built once, on the first call, so the returned reference stays valid. Names such as
    // "CloudKit" and "FamilyCircle" match no prefix or fragment, so they depend on this list.
    static const std::set<std::string, std::less<>> names{
        "CloudKit",
        "FamilyCircle",
        "com.apple.accountsd",
        "com.apple.appleaccountd",
        "com.apple.amsaccountsd",
        "com.apple.akd",
        "com.apple.AuthenticationServicesCore.AuthenticationServicesAgent",
        "com.apple.identityservicesd",
        "com.apple.iCloudHelper",
        "com.apple.icloudwebd",
        "com.apple.itunescloudd",
        "com.apple.iCloudNotificationAgent",
        "PassKit",
        "com.apple.containermanagerd",
    };
    return names;
}

// The project rule below takes its names from ProjectArtifactCatalog and not from this set.
const std::set<std::string, std::less<>>& whitelistedFolderNames() {
    static const std::set<std::string, std::less<>> names{
        "node_modules", "venv",  "target", "Pods",        ".gradle", "DerivedData",   "build",      "dist",  "out",
        ".next",        ".nuxt", ".cache", "__pycache__", ".turbo",  ".parcel-cache", ".dart_tool", ".venv",
    };
    return names;
}

// Each entry covers its whole tree. "/Library" means the system folder, and does not cover the one
// in the home folder.
std::vector<std::string> neverDeletePrefixes(const std::string& home) {
    return {home + "/Library/Keychains",
            home + "/Library/Preferences",
            home + "/Library/Mail",
            home + "/System",
            home + "/Pictures",
            home + "/Music",
            home + "/Movies",
            "/Library",
            "/usr",
            "/bin",
            "/sbin",
            "/etc",
            "/var"};
}

// Contents of these folders are not covered, so a place that must be refused with everything in it
// belongs in neverDeletePrefixes().
std::vector<std::string> neverDeleteExactPaths(const std::string& home) {
    return {home + "/Library",   home + "/Library/Application Support",
            home + "/Documents", home + "/Desktop",
            home + "/Downloads", home + "/.gradle",
            home + "/.cache"};
}

std::vector<std::string> contentsOnlyPrefixes(const std::string& home) {
    // DiagnosticReports needs its own entry because the list is matched exactly, and its parent's
    // entry would not cover it.
    return {home + "/Library/Logs", home + "/Library/Logs/DiagnosticReports", home + "/Library/Caches"};
}

bool isWhitelistedProjectArtifactPath(const fs::path& url, const std::string& home) {
    return isWhitelistedProjectArtifactPath(url, home, ProjectArtifactCatalog::rulesByFolderName());
}

// Accepts a path when at least one catalog rule for its folder name recognises the project around
// it. Taking the catalog as a parameter lets a caller apply a different set of rules.
bool isWhitelistedProjectArtifactPath(const fs::path& url, const std::string& home,
                                      const ProjectArtifactCatalog::RulesByFolderName& catalog) {
    const std::string path = standardizedPath(url);
    if (!isSameOrInside(path, home) || isInTrashFolder(path)) return false;
    // The catalog is keyed by the last component alone, so a rule for a folder of several
    // components is found by its final name and checked in full below.
    const auto found = catalog.find(lastComponent(path));
    if (found == catalog.end()) return false;
    for (const auto& rule : found->second) {
        // The leading slash forces a match on whole components. A failed test moves on to the next
        // rule, since several rules can share a folder name.
        if (!path.ends_with("/" + rule.folder)) continue;
        std::string root = path;
        // Climbs one parent for each component of the rule's folder to reach the project root. For
        // a rule folder "ios/Pods", the path "/h/app/ios/Pods" climbs twice and gives "/h/app".
        for (size_t i = 0, n = pathParts(rule.folder).size(); i < n; ++i) root = parentPath(root);
        // The root is checked again because climbing can leave the home folder even when the
        // artefact path was inside it.
        if (!isSameOrInside(root, home) || !rule.matchesRoot(root)) continue;
        if (rule.refusesArtifact(path)) continue;
        return true;
    }
    return false;
}

}  // namespace vantorel::DeletionSafetyPolicy
