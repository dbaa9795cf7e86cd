#pragma once

#ifndef VANTOREL_SAFETY_RULES_DETAIL
#error "The safety rules' helpers are private to src/Services/Safety and its tests; include DeletionSafetyPolicy.h"
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/PlatformRoots.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/Safety/DeletionSafetyPolicy.h"

// The helpers the deletion safety rules are built from: the tables and
// tests behind each allow-list and refusal. What callers outside the safety
// rules may rely on is in DeletionSafetyPolicy.h; these change with the
// rules. Everything here may be called from any thread at once.
namespace vantorel::DeletionSafetyPolicy {

// ---- Protected places and the location decision ------------------------

bool isProtectedSystemCache(const std::filesystem::path& url);
bool isProtectedSystemCacheFolderName(std::string_view name);
bool hasProtectedCacheFolderPrefix(std::string_view name);
bool isProtectedContainerBundleID(std::string_view bundleID);
bool isProtectedAppContainer(const std::filesystem::path& url);
bool isProtectedLogFolder(const std::filesystem::path& url);
bool isProtectedJetBrainsCachePath(const std::string& path, const std::string& home);

std::vector<std::string> neverDeletePrefixes(const std::string& home);
std::vector<std::string> neverDeleteExactPaths(const std::string& home);
std::vector<std::string> contentsOnlyPrefixes(const std::string& home);

bool isWhitelistedProjectArtifactPath(const std::filesystem::path& url, const std::string& home);
// The same rule over a given catalog.
bool isWhitelistedProjectArtifactPath(const std::filesystem::path& url, const std::string& home,
                                      const ProjectArtifactCatalog::RulesByFolderName& catalog);

// ---- Allow-listed cleanup locations -------------------------------------

// The 87 home-relative cache and package-store prefixes.
std::vector<std::string> whitelistedAbsolutePrefixes(const std::string& home);
std::vector<std::string> whitelistedPrefixes();  // for the cached home

bool isWhitelistedApplicationSupportCachePath(const std::string& path, const std::string& home);

std::vector<std::string> chromiumUserDataRoots(const std::string& home);
bool isWhitelistedChromiumUserDataCachePath(const std::string& path, const std::string& home);

bool isWhitelistedContainerCachePath(const std::string& path, const std::string& home);

std::optional<std::vector<std::string>> telegramGroupContainerRelativeParts(const std::string& path,
                                                                            const std::string& home);
std::optional<size_t> telegramMediaSuffixStart(const std::vector<std::string>& parts);
bool isWhitelistedTelegramMediaCachePath(const std::string& path, const std::string& home);
bool isTelegramMediaCacheDirectory(const std::string& path, const std::string& home);

// A bundle whose Info.plist names an identifier of Apple's install assistant.
bool isMacOSInstallerBundle(const std::filesystem::path& bundle);
bool isWhitelistedMacOSInstallerPath(const std::string& path);

// The per-user Darwin cache folder, accepted only under the var folders.
std::optional<std::string> darwinUserCacheDirectory();
// "/private/var/x" and "/var/x" name the same place; both spellings.
std::vector<std::string> bothVarSpellings(const std::string& path);
bool isWhitelistedClangModuleCachePath(const std::string& path, const std::vector<std::string>& cachePaths);

const std::set<std::string, std::less<>>& unfinishedDownloadExtensions();
const std::set<std::string, std::less<>>& unfinishedDownloadFolderExtensions();
bool isWhitelistedUnfinishedDownloadPath(const std::string& path, const std::string& home);
// The same rule for any download folder (a standardized path).
bool isUnfinishedDownloadPathIn(const std::string& path, const std::string& folder);

bool isWhitelistedGemDownloadCachePath(const std::string& path, const std::string& home);

// ---- The same programs' places on Linux ---------------------------------

struct LinuxPolicyPlaces;
LinuxPolicyPlaces linuxPolicyPlaces(const PlatformRoots& roots);
// Refused before any allow rule: the cache home itself, protected names
// and the JetBrains roots in it, the table's protected places, Flatpak
// apps that keep secrets.
bool isProtectedLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places);
// The table's caches, the config home's app caches under the Chromium and
// Electron rules, Flatpak caches, unfinished downloads of the download folder.
bool isAllowedLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places);
bool isNeverDeleteLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places);

// ---- Command-line tool version stores ---------------------------------

enum class CLIVersionEntry { anyName, grokBinary };

struct CLIVersionStore {
    std::string versions;  // home-relative versions folder
    std::string command;   // home-relative command link
    std::string label;
    CLIVersionEntry entry;
};
const std::vector<CLIVersionStore>& cliVersionStores();

struct CLIVersion {
    std::string versionsRoot;
    std::string command;
    std::string version;
    CLIVersionEntry entry;

    bool operator==(const CLIVersion&) const = default;
};

bool matches(CLIVersionEntry entry, const std::string& name);
bool accepts(CLIVersionEntry entry, const std::string& name, const std::string& directory);
bool isGrokBinaryName(const std::string& name);

std::optional<CLIVersion> cliVersion(const std::string& path, const std::string& home);
std::optional<std::string> cliVersionInUse(const std::string& versionsRoot, const std::string& command);
std::optional<std::set<std::string>> keptCLIVersions(const std::string& versionsRoot, const std::string& command,
                                                     CLIVersionEntry entry);
bool oldCLIVersionRefusesDeletion(const std::filesystem::path& url);

// ---- Gradle leftovers -------------------------------------------------

std::optional<std::vector<int32_t>> gradleDaemonPids(const std::filesystem::path& folder);
bool isProcessRunning(int32_t pid);
bool isGradleDaemonRunning(int32_t pid);
bool gradleLeftoverRefusesDeletion(const std::filesystem::path& url, const std::string& home, Date now,
                                   const std::function<bool(int32_t)>& isRunning = isGradleDaemonRunning);

// ---- Stale browser frameworks -----------------------------------------

struct RunningProcessPaths {
    std::optional<std::string> bundlePath;
    std::optional<std::string> executablePath;

    bool operator==(const RunningProcessPaths&) const = default;
};

struct LoadedFrameworkVersions {
    bool appIsRunning = false;
    std::set<std::string> versions;
};

bool isChromiumFrameworkName(std::string_view name);
bool isWhitelistedStaleBrowserFrameworkPath(const std::string& path);
std::optional<std::string> frameworkVersion(const std::string& path);
std::optional<std::string> browserAppPath(const std::string& path);
std::vector<RunningProcessPaths> runningProcessPaths();
LoadedFrameworkVersions loadedFrameworkVersions(const std::string& appPath,
                                                const std::vector<RunningProcessPaths>& processes);
std::optional<std::string> currentFrameworkVersion(const std::string& path);
bool shouldOfferStaleFrameworkVersion(const std::string& version, const std::optional<std::string>& currentVersion,
                                      const std::set<std::string>& loadedVersions, bool appIsRunning);
bool staleBrowserFrameworkRefusesDeletion(const std::filesystem::path& url);

// ---- The live state behind `isOfferedForCleanup` --------------------------

bool isAppRunning(const std::string& bundleID);

std::string spotifyCachePath(const std::string& home);
std::string spotifyOfflineStoragePath(const std::string& home);
bool spotifyOfflineIndexShowsDownloads(const std::string& home);
std::string mailDownloadsPath(const std::string& home);

// Whether a rule over the live state of the machine refuses the path now.
// Only the rules whose places the path lies in are asked; the second form
// asks every rule, whatever the path, and must always agree.
bool refusedByLiveState(const std::filesystem::path& url);
bool refusedByLiveStateAskingEveryRule(const std::filesystem::path& url);
// The places those rules can refuse paths in, built once per home.
std::vector<std::string> refusalPlaces(const PlatformRoots& roots, const std::string& home);

// A system upgrade's staged install data may go only once the whole folder
// is left over from a finished installation.
bool installDataRefusesDeletion(const std::filesystem::path& url, Date now);

}  // namespace vantorel::DeletionSafetyPolicy
