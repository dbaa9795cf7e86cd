/*
 * Decides whether an identifier or app group still has an owner on this machine.
 * makeInstalledAppIndex gathers identifiers, names, teams and groups from app folders, remembered
 * drive apps, installed code and the app registry into one index, and isOrphan and the name checks
 * query it. Matching is mostly done on lower-case text, with team identifiers in upper case, so
 * both the stored and the queried side must be folded the same way. Doubt leans towards an owner:
 * relatives of an installed identifier count, and keepsAtConfirm keeps owned rows while the index
 * looks incomplete.
 */
#include "Services/Apps/OrphanLeftoverScanPolicy.h"

#include <algorithm>
#include <cctype>

#include "Platform/AppBundleReach.h"
#include "Platform/AppBundles.h"
#include "Platform/RunningApps.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/TestHost.h"
#include "Utilities/Uuid.h"

// Identifier shapes and ownership: the index of what is installed, who owns
// an identifier or a group, and which confirmed rows stay. The content walk
// and the attribution of Library entries are in OrphanContentAge.cpp and
// OrphanAttribution.cpp.
namespace vantorel::OrphanLeftoverScanPolicy {
namespace {

namespace fs = std::filesystem;

std::string uppercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiUpper);
    return result;
}

// The pieces between points, empty ones dropped.
std::vector<std::string> pieces(const std::string& identifier) {
    // Empty pieces vanish, so "com..tool." gives "com" and "tool". After the last piece, start
    // becomes size + 1, which ends the loop.
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        const auto end = std::min(identifier.find('.', start), identifier.size());
        if (end > start) found.push_back(identifier.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

// Top-level domains that begin most reverse-domain identifiers; any two
// letters are a country's.
constexpr std::string_view orphanTopLevelDomains[] = {
    "aero",   "app",     "art",     "arpa",  "asia",       "biz",      "blog",      "build", "cat",
    "cloud",  "club",    "codes",   "com",   "company",    "coop",     "design",    "dev",   "digital",
    "edu",    "email",   "fun",     "games", "global",     "gmbh",     "gov",       "group", "guru",
    "info",   "inc",     "int",     "jobs",  "lan",        "life",     "link",      "live",  "llc",
    "local",  "ltd",     "media",   "mil",   "mobi",       "museum",   "name",      "net",   "network",
    "ninja",  "one",     "online",  "org",   "page",       "plus",     "post",      "pro",   "rocks",
    "run",    "science", "shop",    "site",  "social",     "software", "solutions", "space", "store",
    "studio", "systems", "team",    "tech",  "technology", "tel",      "today",     "tools", "top",
    "travel", "vip",     "website", "wiki",  "work",       "works",    "world",     "xyz",   "zone",
};

// Two letters that begin developers' identifiers ("io.github.…") far more
// often than any name a person gives a folder.
constexpr std::string_view developerCountryCodes[] = {"io"};

bool isIdentifierPiece(std::string_view piece) {
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// How many leading pieces the two identifiers share.
std::size_t sharedLeadingPieces(const std::vector<std::string>& identifier, const std::vector<std::string>& installed) {
    // The comparison is exact, so both sides must already be in the same letter case.
    std::size_t shared = 0;
    while (shared < identifier.size() && shared < installed.size() && identifier[shared] == installed[shared]) ++shared;
    return shared;
}

// Some identifier of `installed` (lower case) extends `parts` or is its
// sibling of the same vendor.
bool anyRelatedIdentifier(const std::set<std::string>& installed, const std::vector<std::string>& parts) {
    // The caller must pass at least two parts, or parts[1] does not exist. The closing point keeps
    // "com.example2.app" out of the range for "com.example", and the sorted set lets the scan stop
    // at the first identifier outside the vendor.
    const std::string vendor = parts[0] + "." + parts[1] + ".";
    for (auto it = installed.lower_bound(vendor); it != installed.end() && it->starts_with(vendor); ++it) {
        const auto other = pieces(*it);
        const auto shared = sharedLeadingPieces(parts, other);
        // Here the installed identifier is the longer one: "com.example" is related to an
        // installed "com.example.app".
        if (shared == parts.size() && other.size() > parts.size()) return true;
        // Siblings must share all but the last piece of the shorter identifier, though three are
        // enough. "com.example.tool" and "com.example.editor" need 2 and share 2, so they are
        // related. "com.example.suite.helper" and "com.example.other.editor" need 3 but share 2,
        // so they are not. A two-piece identifier would need only 1, which is too weak and never
        // counts.
        const auto needed = std::min<std::size_t>(3, std::min(parts.size(), other.size()) - 1);
        if (needed >= 2 && shared >= needed) return true;
    }
    return false;
}

// Every non-empty string an Info.plist holds under the key, lower case.
void insertName(std::set<std::string>& names, const nlohmann::json& info, const char* key) {
    const auto found = info.find(key);
    if (found != info.end() && found->is_string() && !found->get<std::string>().empty())
        names.insert(lowercased(found->get<std::string>()));
}

}  // namespace

// ---- Identifier shapes ----------------------------------------------------

bool looksLikeBundleID(std::string_view text) {
    // This tests shape only: a point inside, no empty piece, no white space and a letter in front.
    // "com.example.tool" passes, while "2048.game" and "com..tool" fail.
    if (text.empty() || isUuidString(text)) return false;
    if (std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return false;
    if (text.find('.') == std::string_view::npos || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos)
        return false;
    return std::isalpha(static_cast<unsigned char>(text.front())) != 0;
}

bool isTeamIdentifier(std::string_view text) {
    return text.size() == 10 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The comparison is case-sensitive, so isOrphan passes lower-case text. The second test catches
// prefixed forms such as "group.com.apple.notes", and the closing point leaves
// "com.applesauce.tool" out.
bool isAppleIdentifier(std::string_view identifier) {
    return identifier.starts_with("com.apple.") || identifier.find(".com.apple.") != std::string_view::npos;
}

bool isReverseDomainStart(std::string_view piece) {
    // Any two ASCII letters pass in either case; longer pieces must be in the table.
    if (piece.size() == 2)
        return std::all_of(piece.begin(), piece.end(),
                           [](char c) { return asciiLower(c) >= 'a' && asciiLower(c) <= 'z'; });
    const auto lower = lowercased(piece);
    return std::find(std::begin(orphanTopLevelDomains), std::end(orphanTopLevelDomains), lower) !=
           std::end(orphanTopLevelDomains);
}

// Stricter than looksLikeBundleID: each piece may hold only ASCII letters, digits and hyphens.
// "io.github.tool" passes by its first piece, while "uk.tax.returns" passes only if seen holds it,
// and seen must be in lower case.
bool namesIdentifier(std::string_view name, const std::set<std::string>& seen) {
    std::size_t count = 0;
    std::string_view first;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(name.find('.', start), name.size());
        const auto piece = name.substr(start, end - start);
        if (!isIdentifierPiece(piece)) return false;
        if (count++ == 0) first = piece;
        if (end == name.size()) break;
        start = end + 1;
    }
    if (count < 2) return false;
    // Two letters cannot tell a country's domain from a person's word:
    // "uk.tax.returns", "tv.shows.archive" and "my.notes.2021" are folders a
    // person named. Only an identifier the system saw in use counts then.
    const bool domain =
        isReverseDomainStart(first) &&
        (first.size() != 2 || std::find(std::begin(developerCountryCodes), std::end(developerCountryCodes),
                                        lowercased(first)) != std::end(developerCountryCodes));
    return domain || seen.contains(lowercased(name));
}

// True when the identifier names at most a vendor and no single app: "tool" and "com.example"
// qualify, "example.tool" and "com.example.tool" do not.
bool isVendorIdentifier(std::string_view identifier) {
    const auto parts = pieces(std::string(identifier));
    return parts.size() < 2 || (parts.size() == 2 && isReverseDomainStart(parts[0]));
}

std::vector<std::string> namingPieces(std::string_view identifier) {
    auto parts = pieces(lowercased(identifier));
    // "com.Example.Tool" gives "example" and "tool". A lone piece stays even if it is a domain
    // word, so the result is empty only when the identifier has no pieces.
    if (parts.size() > 1 && isReverseDomainStart(parts.front())) parts.erase(parts.begin());
    return parts;
}

std::vector<std::string> folderNameForms(std::string_view name) {
    std::vector<std::string> forms{lowercased(name)};
    const auto& lower = forms.front();
    // Adds a singular form, so "Tools" gives "tools" and "tool". "bus" is too short and "press"
    // ends in a double s, so both keep one form. The first form is always the full name, which
    // installedAppClaimsName relies on for its empty check.
    if (lower.size() > 3 && lower.ends_with('s') && !lower.ends_with("ss"))
        forms.push_back(lower.substr(0, lower.size() - 1));
    return forms;
}

std::vector<std::string> appNameSpellings(std::string_view name) {
    const auto lower = lowercased(name);
    std::vector<std::string> spellings{lower};
    if (lower.find(' ') == std::string::npos) return spellings;
    // "Photo Box" gives "photo box", "photobox", "photo-box" and "photo_box".
    for (const char* joint : {"", "-", "_"}) {
        std::string joined;
        for (const char c : lower) joined += c == ' ' ? std::string(joint) : std::string(1, c);
        if (std::find(spellings.begin(), spellings.end(), joined) == spellings.end()) spellings.push_back(joined);
    }
    return spellings;
}

// ---- The index ---------------------------------------------------------------

int InstalledAppIndex::appCount() const {
    // onDiskAppCount is kept apart because diskBundleIDs later also takes in apps remembered from
    // drives, which would inflate the count.
    return onDiskAppCount ? *onDiskAppCount : static_cast<int>(diskBundleIDs.size());
}

bool InstalledAppIndex::looksComplete() const {
    // Finding few apps is taken as a sign that the search missed some, so with 4 the index does
    // not count as complete even if each root was readable.
    return rootsReadable && appCount() >= 5;
}

bool InstalledAppIndex::owns(const std::string& bundleID) const {
    auto parts = pieces(lowercased(bundleID));
    // Trailing pieces are cut until two remain, so an installed "com.example.tool" owns
    // "com.example.tool.helper". An identifier of one piece skips the loop and is never owned.
    while (parts.size() >= 2) {
        std::string candidate;
        for (const auto& part : parts) candidate += (candidate.empty() ? "" : ".") + part;
        if (diskBundleIDs.contains(candidate) || evidence.bundleIDs.contains(candidate) ||
            registryBundleIDs.contains(candidate))
            return true;
        parts.pop_back();
    }
    // The loop has shortened parts, so the search for longer identifiers and siblings needs the
    // full list again.
    const auto all = pieces(lowercased(bundleID));
    if (all.size() < 2) return false;
    return anyRelatedIdentifier(diskBundleIDs, all) || anyRelatedIdentifier(evidence.bundleIDs, all) ||
           anyRelatedIdentifier(registryBundleIDs, all);
}

bool InstalledAppIndex::owns(const std::string& appGroup, const std::string& teamID) const {
    // Missing evidence counts as ownership, because a group cannot be called orphaned when nothing
    // is known about groups or teams.
    if (!evidence.canJudgeAppGroups() || evidence.teamIDs.empty()) return true;
    if (evidence.appGroups.contains(lowercased(appGroup))) return true;
    if (evidence.teamIDs.contains(uppercased(teamID))) return true;
    // A known team owns its groups outright. Otherwise the team prefix and one separator are cut
    // off: with a ten-character team, the remainder starts at index 11 and must itself look like
    // an identifier with an owner. A group with nothing after the separator has none.
    if (appGroup.size() <= teamID.size() + 1) return false;
    const auto rest = appGroup.substr(teamID.size() + 1);
    return looksLikeBundleID(rest) && owns(rest);
}

// For a group this drops the team prefix and its separator; an empty result makes isOrphan answer
// false.
std::string LeftoverOwner::displayName() const {
    if (kind == Kind::bundleID) return identifier;
    return identifier.size() > teamID.size() + 1 ? identifier.substr(teamID.size() + 1) : std::string();
}

InstalledAppIndex makeInstalledAppIndex(const AppFolders::Places& places) {
    InstalledAppIndex index;
    std::vector<fs::path> userAppBundles;
    for (const auto& root : AppFolders::roots(places)) {
        std::error_code error;
        // A root that does not exist is no gap and is skipped, whereas one that exists but gives
        // no listing clears rootsReadable and with it looksComplete().
        if (!fs::exists(fs::symlink_status(root, error))) continue;
        const auto bundles = AppFolders::appBundleURLs(root, places.home);
        if (!bundles) {
            index.rootsReadable = false;
            continue;
        }
        for (const auto& bundle : *bundles) {
            userAppBundles.push_back(bundle);
            if (const auto identifier = AppBundleReach::bundleID(bundle))
                index.diskBundleIDs.insert(lowercased(*identifier));
            const auto info = AppBundleReach::readInfoPlist(bundle);
            // A bundle without an identifier still contributes its names, so it can claim a folder
            // by name though it adds nothing to the count.
            index.diskAppNames.insert(lowercased(AppUninstallScanner::displayName(bundle, info)));
            insertName(index.diskAppNames, info, "CFBundleName");
            insertName(index.diskAppNames, info, "CFBundleDisplayName");
        }
    }
    DriveAppMemory::record(userAppBundles, places, Clock::shared()->now(), TestHost::isActive());
    // gather() replaces the whole evidence object, so it must run before the remembered apps add
    // their codes, teams and groups below.
    index.evidence = InstalledCodeEvidence::gather(userAppBundles, InstalledCodeEvidence::systemAppRoots());
    // Taken before the remembered apps are added. With 4 identifiers on disk and 3 more on drives,
    // the count stays 4 while all 7 can own leftovers. Two copies of an app with the same
    // identifier count once.
    index.onDiskAppCount = static_cast<int>(index.diskBundleIDs.size());
    for (const auto& entry : DriveAppMemory::presentEntries(places.handoffRoot)) {
        if (entry.bundleID) index.diskBundleIDs.insert(lowercased(*entry.bundleID));
        index.diskAppNames.insert(lowercased(entry.name));
        for (const auto& code : entry.codeIDs) index.evidence.bundleIDs.insert(lowercased(code));
        for (const auto& team : entry.teamIDs) index.evidence.teamIDs.insert(uppercased(team));
        for (const auto& group : entry.appGroups) index.evidence.appGroups.insert(lowercased(group));
    }
    index.registryBundleIDs = AppRegistry::Index().lowerCaseIdentifiers();
    return index;
}

InstalledAppIndex makeInstalledAppIndex() {
    return makeInstalledAppIndex(AppFolders::Places::live());
}

// ---- Verdicts ---------------------------------------------------------------------

bool isOrphan(const LeftoverOwner& owner, const InstalledAppIndex& installed) {
    // The checks below see a group without its team prefix, so a protected or Apple identifier is
    // recognised there too. False therefore means "not to be treated as orphaned", not that an
    // installed owner was found.
    const auto identifier = owner.displayName();
    if (identifier.empty()) return false;
    const auto lower = lowercased(identifier);
    if (isAppleIdentifier(lower)) return false;
    if (DeletionSafetyPolicy::isProtectedContainerBundleID(identifier)) return false;
    for (const auto& protectedID : AppUninstallScanPolicy::protectedBundleIDs())
        if (lowercased(protectedID) == lower) return false;
    return owner.kind == LeftoverOwner::Kind::appGroup ? !installed.owns(owner.identifier, owner.teamID)
                                                       : !installed.owns(owner.identifier);
}

bool installedAppSharesName(const std::string& name, const InstalledAppIndex& installed) {
    const auto lower = lowercased(name);
    if (lower.empty()) return false;
    // "photo" matches "photo" and "photo box" but not "photobook", because the name must end there
    // or be followed by a space.
    const auto first = installed.diskAppNames.lower_bound(lower);
    // Names that begin with the name sort right after it.
    for (auto it = first; it != installed.diskAppNames.end() && it->starts_with(lower); ++it)
        if (it->size() == lower.size() || (*it)[lower.size()] == ' ') return true;
    return false;
}

// Broader than installedAppSharesName: it also tries the singular form, joined spellings of app
// names and single identifier pieces. A folder "PhotoBox" is claimed by the app "photo box", and
// "Tools" by "com.example.tool".
bool installedAppClaimsName(const std::string& name, const InstalledAppIndex& installed) {
    const auto variants = folderNameForms(name);
    if (variants.front().empty()) return false;
    for (const auto& variant : variants)
        if (installedAppSharesName(variant, installed)) return true;
    for (const auto& appName : installed.diskAppNames) {
        // Names without a space have a single spelling, which the exact match above has already
        // tried.
        if (appName.find(' ') == std::string::npos) continue;
        for (const auto& spelling : appNameSpellings(appName))
            if (std::find(variants.begin(), variants.end(), spelling) != variants.end()) return true;
    }
    for (const auto* identifiers : {&installed.diskBundleIDs, &installed.registryBundleIDs})
        for (const auto& identifier : *identifiers)
            for (const auto& piece : namingPieces(identifier))
                if (std::find(variants.begin(), variants.end(), piece) != variants.end()) return true;
    return false;
}

// Asks the running system instead of the index, so it can notice an app that started or appeared
// after the index was built.
bool isOwnerPresent(const std::string& bundleID) {
    if (bundleID.empty()) return false;
    return RunningApps::shared()->isAppRunning(bundleID) || AppBundles::urlForBundleIdentifier(bundleID).has_value();
}

// True means the row is kept. The index should be a current one, since the answer depends on what
// is installed at confirmation.
bool keepsAtConfirm(const std::vector<std::string>& ownerBundleIDs, const std::string& folderName,
                    UninstallCategory category, MatchReason evidence, const InstalledAppIndex& installed,
                    const std::set<std::string>& presentOwners) {
    if (ownerBundleIDs.empty()) {
        // A group container names its owner in its folder name; it stays
        // when that group has an owner again, or when nothing can tell.
        if (category != UninstallCategory::groupContainers) return false;
        const auto group = groupContainerOwner(folderName);
        return group && (!installed.looksComplete() || !isOrphan(*group, installed));
    }
    // With several owners, a single one that is present or not orphaned keeps the row. Names in
    // presentOwners must be spelled exactly as in ownerBundleIDs, as no case folding is done here.
    if (!installed.looksComplete()) return true;
    for (const auto& owner : ownerBundleIDs)
        if (presentOwners.contains(owner) || !isOrphan(LeftoverOwner::bundle(owner), installed)) return true;
    // The looser name match applies only to application support folders whose owner came from the
    // ledger or from cross evidence; for other rows a similar app name alone does not keep them.
    return category == UninstallCategory::applicationSupport &&
           (evidence == MatchReason::ownerLedger || evidence == MatchReason::libraryCrossEvidence) &&
           installedAppClaimsName(folderName, installed);
}

}  // namespace vantorel::OrphanLeftoverScanPolicy
