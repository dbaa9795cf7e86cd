#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/CacheItem.h"
#include "Services/DevPolicies/PolicyDefinitions.h"
#include "Utilities/NumericOrder.h"

// The rules that decide whether a path may be offered or removed at all.
//
// One principle runs through them: an allow-list decides what may go and
// everything else stays. Protected places are refused before any allow-list
// is asked, so no allow-list can open them; a path no rule names is
// `notWhitelisted` and is never removed. Every rule works on the
// standardized path (no "." or "..", links not resolved unless a rule says
// so) and measures home-relative places against one home path.
//
// Everything here may be called from any thread at once. The rules' own
// helpers live in DeletionSafetyPolicyDetail.h, for this area and its tests.
namespace vantorel::DeletionSafetyPolicy {

// `protected_` carries an underscore only because `protected` is a keyword.
enum class DeletionSafetyDecision { allowed, protected_, notWhitelisted };

// None for `allowed`; the text a skipped item is recorded with otherwise.
std::optional<std::string> skipReason(DeletionSafetyDecision decision);
// Only paths no rule names are reported to the user; protected paths are
// skipped silently.
bool isUserVisibleSkip(DeletionSafetyDecision decision);

// ---- The decision -----------------------------------------------------

// The standardized home folder every rule measures against.
std::string cachedHomePath();

DeletionSafetyDecision evaluate(const std::filesystem::path& url);
// Removing the path needs an administrator (a system-wide cache or log).
bool requiresAdminPrivileges(const std::filesystem::path& url);
// The folder is emptied and kept rather than removed.
bool shouldDeleteContentsOnly(const std::filesystem::path& url);

// Whether the system would really remove the path now: the refusal rules
// over the live state of the machine (in use, running, recent, current,
// holding the user's own data), then the location decision, memoised.
bool isOfferedForCleanup(const std::filesystem::path& url);
// The same when the caller has `standardizedPath(url)` at hand already.
// (Named apart so that the one-argument form can still be handed over as a
// function.)
bool isOfferedStandardizedForCleanup(const std::filesystem::path& url, const std::string& standardized);

// The superseded versions in each command-line tool's version store: every
// version but the one in use and the newest, none for a store whose version
// in use cannot be told.
std::vector<PolicyDefinition> oldCLIVersionDefinitions(const std::filesystem::path& home);

// ---- Filters ------------------------------------------------------------

// Keeps the offered locations of a finding; none when nothing is left.
std::optional<CacheItem> filterCacheItem(const CacheItem& item);
std::vector<CacheItem> filterCacheItems(const std::vector<CacheItem>& items);

// ---- Tables the scanners share with the rules ---------------------------

// Cache folder names of the system that no scan lists and no rule opens.
const std::set<std::string, std::less<>>& protectedSystemCacheFolderNames();
// Names a project's rebuildable folders carry ("node_modules", "target", ...).
const std::set<std::string, std::less<>>& whitelistedFolderNames();

struct ChromiumUserDataStore {
    std::string relativePath;
    std::string label;
};
const std::vector<ChromiumUserDataStore>& chromiumUserDataStores();
std::vector<std::string> clangModuleCachePaths();

enum class GradleLeftover { daemonVersionFolder, tmpFolder };
std::optional<GradleLeftover> gradleLeftover(const std::string& path, const std::string& home);

// Orders "1.0.9" before "1.0.10": digit runs compare as numbers.
using vantorel::compareNumerically;

bool spotifyHasOfflineTrackFiles(const std::string& home);

// The identifier belongs to a container the system or a protected app keeps
// (case as found): never treated as another app's leftover.
bool isProtectedContainerBundleID(std::string_view bundleID);

}  // namespace vantorel::DeletionSafetyPolicy
