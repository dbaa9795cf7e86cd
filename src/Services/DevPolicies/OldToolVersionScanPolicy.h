#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Services/DevPolicies/PolicyDefinitions.h"

namespace vantorel {

// Old copies that developer tools leave in the home folder once a newer one
// took over: half-finished Cursor agent installs, earlier Claude Code
// downloads and Figma profiles, Android system images and NDKs nothing
// uses any more. A copy is offered only with proof that nothing uses it,
// and for tools that may still be writing, a day without change; that
// proof is checked again right before deletion. One unreadable entry makes
// its whole family offer nothing: the proof cannot be made without it.
namespace OldToolVersionScanPolicy {

enum class Kind { cursorInstallLeftover, claudeDownload, androidNDK, androidSystemImage, figmaProfile };

// The two Cursor agent versions folders, home-relative.
inline constexpr std::string_view cursorVersionsRoots[]{
    ".local/share/cursor-agent/versions",
    "Library/Application Support/Cursor/User/globalStorage/anysphere.cursor-agent-worker/agent-cli/.local/share/"
    "cursor-agent/versions"};
inline constexpr std::string_view cursorAgentCLIFolder =
    "Library/Application Support/Cursor/User/globalStorage/anysphere.cursor-agent-worker/agent-cli";
inline constexpr std::string_view claudeDownloadsFolder = ".claude/downloads";
inline constexpr std::string_view figmaProfilesFolder = "Library/Application Support/Figma/DesktopProfile";
inline constexpr std::string_view androidSDKRoot = "Library/Android/sdk";

// The Android virtual-device and NDK context of the home folder.
struct AndroidContext {
    std::vector<std::string> avdHomes;             // folders that may hold virtual devices, search order
    std::vector<std::string> ndkEnvironmentPaths;  // NDKs the environment names
    std::function<bool()> emulatorRunning;         // asked only for an otherwise unused image

    static AndroidContext current(const std::string& home, const std::map<std::string, std::string>& environment);
};

// ---- Small helpers (also used by the other developer policies) ----------

// A folder, not a link to one.
bool isRealFolder(const std::string& path);
// A regular file, not a link to one.
bool isRegularFile(const std::string& path);
// The names in a folder, listing order; none on any listing error.
std::optional<std::vector<std::string>> listNames(const std::string& folder);
// The name of a direct child of `root`, none for anything else.
std::optional<std::string> onlyChild(const std::string& path, const std::string& root);
// Digits separated by single dots, at least two parts: "1.2.3" passes; an
// empty text, a lone number, a leading, trailing or doubled dot, or a
// letter does not.
bool isDottedVersion(std::string_view text);
bool isLower(std::string_view a, std::string_view b);
// The item and each of its direct children last changed before `cutoff`.
bool isUnchanged(const std::string& path, Date cutoff);
// The latest change among a folder's direct children (the distant past for
// an empty folder); none when the folder or a child cannot be read.
std::optional<Date> lastWrite(const std::string& folder);

// "claude-2.1.3-darwin-arm64" gives "2.1.3".
std::optional<std::string> claudeDownloadVersion(std::string_view name);
bool isCursorDownloadName(std::string_view name);
// "v12" gives 12; one to six digits after the "v".
std::optional<int> figmaProfileNumber(std::string_view name);
std::optional<int> currentFigmaProfile(const std::string& root);
// The first folder below the versions root into which the command's link
// resolves; none when the command is no link or points elsewhere.
std::optional<std::string> versionInUse(const std::string& versionsRoot, const std::string& command);

// ---- Families --------------------------------------------------------------

// The family of a path; string tests only.
std::optional<Kind> kind(const std::string& path, const std::string& home);
bool isWhitelistedPath(const std::string& path, const std::string& home);
// Whether a path of that family may be offered now.
bool isOffered(const std::string& path, Kind kind, const std::string& home, Date now, const AndroidContext& android);
// The deletion-time re-check; false for a path of no family.
bool refusesDeletion(const std::filesystem::path& url, const std::string& home, Date now,
                     const std::optional<AndroidContext>& android,
                     const std::map<std::string, std::string>& environment);
// The scan-time rows: install leftovers, Claude downloads, one row per NDK,
// system images, Figma profiles; a family root that the privacy rules keep
// from a limited scan offers nothing even under full access.
std::vector<PolicyDefinition> definitions(const std::filesystem::path& home, Date now, const AndroidContext& android,
                                          const PrivacyRules& privacy);
// Platform, tag and ABI of a system image ("android-34/google_apis/arm64-v8a").
std::optional<std::string> deletionSubtitle(const std::filesystem::path& url, const std::string& home);

// ---- Android ---------------------------------------------------------------

std::vector<std::string> defaultAVDHomes(const std::string& home,
                                         const std::map<std::string, std::string>& environment);
// Whether a process named "emulator" or "qemu-system-*" runs; true when the
// process list cannot be read.
bool isEmulatorRunning();
// The path standardized and with its links resolved, both lower-cased.
std::set<std::string> comparableSpellings(const std::string& path);
// The comparable spellings of every system image some virtual device boots;
// none when that cannot be told.
std::optional<std::set<std::string>> avdImageFolders(const std::vector<std::string>& avdHomes,
                                                     const std::string& sdkRoot, const std::string& home);
// False when the path exists; true when it is missing inside home; none
// otherwise (another error, or missing outside home: an absent drive).
std::optional<bool> isGone(const std::string& path, const std::string& home);
bool isCompleteNDK(const std::string& path);
std::optional<std::string> newestCompleteNDK(const std::string& root);
std::optional<std::set<std::string>> pinnedNDKVersions(const std::string& sdkRoot,
                                                       const std::vector<std::string>& environmentPaths);

}  // namespace OldToolVersionScanPolicy

}  // namespace vantorel
