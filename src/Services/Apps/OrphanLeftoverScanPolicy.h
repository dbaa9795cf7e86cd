#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Models/SafetyInfo.h"
#include "Models/UninstallPlans.h"
#include "Platform/Clock.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/InstalledCodeEvidence.h"
#include "Services/Apps/LeftoverOwnerLedger.h"

namespace vantorel {
class UserDefaults;
}

// The rules that decide whether something in the user's Library or hidden
// home folders was left behind by an app that is gone: who wrote an entry,
// whether any installed code still owns that identity, and whether anything
// inside has changed lately. Every answer errs towards keeping: an entry
// that cannot be read, attributed or aged is never offered.
//
// Stateless and safe on any thread. Building the index and the content walk
// block on the file system: background threads only.
namespace vantorel::OrphanLeftoverScanPolicy {

// ---- Identifier shapes ----------------------------------------------------

// Not a UUID, no whitespace, at least two pieces between points with none
// empty, and a letter first ("com.example.app").
bool looksLikeBundleID(std::string_view text);
// Ten upper-case letters or digits ("ABCDE12345").
bool isTeamIdentifier(std::string_view text);
// Whether an identifier belongs to the system vendor, as a prefix or as
// an embedded component. Expects the identifier already in lower case.
bool isAppleIdentifier(std::string_view identifier);

// A piece that begins a reverse domain name, letter case ignored: a common
// top-level domain ("com", "org", "io", "app", ...) or any two letters (a
// country's).
bool isReverseDomainStart(std::string_view piece);
// A folder name that is an identifier, not merely dotted: two or more pieces
// of letters, digits and hyphens whose first piece is a common top-level
// domain, or a name the system has seen used as an identifier (`seen` holds
// those in lower case): a country's two letters ("us.zoom.xos") look the
// same as a person's dotted name ("uk.tax.returns"), so only what was seen
// counts there, but for "io", which developers' identifiers begin with. "com.example.app" is one; "backup.2023",
// "Notes.archive", "my.notes.2021" and "tv.shows.archive" are not, unless something was seen under that name.
bool namesIdentifier(std::string_view name, const std::set<std::string>& seen);
// An identifier that names a vendor rather than one app: a single piece
// ("Google"), or two whose first begins a reverse domain ("com.adobe").
bool isVendorIdentifier(std::string_view identifier);
// The pieces of an identifier that name its maker and its product, lower
// case: every piece but a first one that begins a reverse domain
// ("com.google.Chrome" gives "google" and "chrome").
std::vector<std::string> namingPieces(std::string_view identifier);
// A folder name as the name rules compare it: in lower case, and without a
// plural "s" too, since a folder is often named for what an app keeps
// ("Backups" is also "backup").
std::vector<std::string> folderNameForms(std::string_view name);
// An app's name as folders spell it, lower case: as written and, for a name
// of several words, with its spaces dropped, or made hyphens or underscores
// ("Sync Master" keeps "SyncMaster", "sync-master" or "Sync_Master").
std::vector<std::string> appNameSpellings(std::string_view name);

// ---- Ownership ---------------------------------------------------------------

// What is installed, as the orphan rules see it. Identifiers and names are
// lower case.
struct InstalledAppIndex {
    std::set<std::string> diskBundleIDs;  // apps of the application folders and remembered drive apps
    std::set<std::string> diskAppNames;   // their display names, bundle names and remembered names
    bool rootsReadable = true;            // false when an existing application folder could not be walked
    InstalledCodeEvidence evidence;
    std::optional<int> onDiskAppCount;  // identifiers found on disk, before the drive apps joined
    // What the system's application registry knows, read once with the
    // index so that asking about every prefix of many identifiers costs no
    // walk.
    std::set<std::string> registryBundleIDs;

    int appCount() const;
    // Too few apps, or a folder that could not be read, and the index cannot
    // tell a removed app from one it failed to see.
    bool looksComplete() const;
    // An identifier of two pieces or more is owned by installed code whose
    // identifier is the same, one of its prefixes of two pieces or more
    // ("com.example.editor" owns "com.example.editor.helper"), extends it
    // ("com.foostudio.editor" owns "com.foostudio"), or shares its first
    // three pieces, its first two when either has only three ("com.foo.app"
    // owns "com.foo.sync"): a vendor's apps share their data.
    bool owns(const std::string& bundleID) const;
    // Installed code declares the group, is signed by its team, or owns the
    // identifier after the team prefix. Every group counts as owned while
    // the evidence cannot judge groups, and while no installed code carries
    // a team identifier at all: vendors share groups named after their team
    // ("ABCDE12345.Shared"), and without teams nothing can tell them apart
    // from a removed app's group.
    bool owns(const std::string& appGroup, const std::string& teamID) const;
};

// Who wrote a leftover.
struct LeftoverOwner {
    enum class Kind { bundleID, appGroup };
    Kind kind = Kind::bundleID;
    std::string identifier;  // the bundle identifier, or the whole group folder name (case kept)
    std::string teamID;      // only for groups

    static LeftoverOwner bundle(std::string identifier) { return {Kind::bundleID, std::move(identifier), {}}; }
    static LeftoverOwner group(std::string name, std::string teamID) {
        return {Kind::appGroup, std::move(name), std::move(teamID)};
    }
    // The identifier the rules and names work with: a group without its
    // team prefix.
    std::string displayName() const;
    bool operator==(const LeftoverOwner&) const = default;
};

// Walks the application folders of `places`, remembers their drive apps,
// gathers the evidence of installed code and merges the remembered drive
// apps in.
InstalledAppIndex makeInstalledAppIndex(const AppFolders::Places& places);
InstalledAppIndex makeInstalledAppIndex();

// True when nothing installed owns it and it is neither Apple's nor
// protected. An empty identifier is never an orphan.
bool isOrphan(const LeftoverOwner& owner, const InstalledAppIndex& installed);
// An installed app is called exactly that, or that followed by a space and
// more ("Example" is shared by "Example Studio").
bool installedAppSharesName(const std::string& name, const InstalledAppIndex& installed);
// A folder named so may be an installed app's: the name, or the name without
// a plural "s", is shared by an installed app's name, is one of its
// spellings ("SyncMaster" for "Sync Master"), or is a naming piece of an
// installed app's identifier ("Backups" for "Backup Pro", "Google" for
// "com.google.Chrome").
bool installedAppClaimsName(const std::string& name, const InstalledAppIndex& installed);

// An app with this identifier runs now, or the system knows where one is
// installed. The identifier is compared as given; an empty one is never
// present. Reads the process table and the app registry: call it off the
// main thread.
bool isOwnerPresent(const std::string& bundleID);

// Whether a confirmed orphan row stays after all, judged with an index and
// the present owners read at the moment of confirmation. A group container
// carries no owner identifiers; it is judged by its group, so the group of
// an app installed again since the scan stays too.
bool keepsAtConfirm(const std::vector<std::string>& ownerBundleIDs, const std::string& folderName,
                    UninstallCategory category, MatchReason evidence, const InstalledAppIndex& installed,
                    const std::set<std::string>& presentOwners);

// ---- Content age ------------------------------------------------------------

// How long a leftover has been left alone.
struct ContentAge {
    enum class Kind { untouchedSince, recent, unknown };
    Kind kind = Kind::unknown;
    Date date = distantPast();  // the newest modification that counts, for `untouchedSince`

    static ContentAge untouched(Date date) { return {Kind::untouchedSince, date}; }
    static ContentAge recentlyChanged() { return {Kind::recent, distantPast()}; }
    static ContentAge unknownAge() { return {Kind::unknown, distantPast()}; }
    bool operator==(const ContentAge&) const = default;
};

// Files whose writing says nothing of use: Finder's view settings and the
// container manager's record.
const std::set<std::string>& contentAgeIgnoredNames();

// Every caller walks at most this many items of one leftover.
inline constexpr std::size_t contentAgeEntryLimit = 500'000;

// Asked of each sub-folder before it is listed; false makes it unreadable.
// Tests, which run as root, use it in place of a folder they cannot read.
using FolderListingProbe = std::function<bool(const std::string& folderPath)>;

// The newest modification date inside the item, links not followed:
// `recent` at the first change at or after the cutoff, `unknown` when an
// item cannot be read, more than `entryLimit` items are met, or `stop` is
// requested. A folder whose own recent date is explained by an ignored file
// written within two seconds of it does not count as changed.
ContentAge contentAge(const std::filesystem::path& url, Date cutoff, std::size_t entryLimit, std::stop_token stop = {},
                      const FolderListingProbe& mayList = {});

// The developer staleness setting, never below 30 days; 30 when it is unset
// or off.
int effectiveStaleDays(const UserDefaults& defaults);
Date staleCutoff(int staleDays, Date now);

// A hidden home folder of a removed app, untouched since the cutoff.
struct DotFolderCandidate {
    std::filesystem::path url;
    AppDotFolderCatalog::Entry entry;
    Date lastModified = distantPast();
    bool operator==(const DotFolderCandidate&) const = default;
};

// In catalog order: the folders of entries whose app is an orphan, reached
// without links and untouched since the cutoff.
std::vector<DotFolderCandidate> dotFolderCandidates(const AppDotFolderCatalog& catalog,
                                                    const std::filesystem::path& home,
                                                    const InstalledAppIndex& installed, Date cutoff,
                                                    std::stop_token stop = {});

// ---- Attribution of Library entries ---------------------------------------

// The five folders of the user's Library whose entries may be orphans.
const std::set<std::string>& orphanRootNames();
// Application Support, HTTPStorages, Containers, Group Containers and Saved
// Application State of the home folder's Library, in that order.
std::vector<AppUninstallScanPolicy::LeftoverRoot> orphanRoots(const std::filesystem::path& home);

// Identifiers that other apps' files in Preferences and Caches carry, and
// every identifier the system has seen: those of Preferences, the names of
// Containers and what the drive memory remembers.
struct LibraryIdentifierClues {
    std::set<std::string> preferenceIDs;
    std::set<std::string> cacheIDs;
    std::set<std::string> seenIdentifiers;  // lower case

    static LibraryIdentifierClues gather(const std::filesystem::path& home);
    // With the identifiers the drive memory in `handoffRoot` remembers.
    static LibraryIdentifierClues gather(const std::filesystem::path& home, const std::filesystem::path& handoffRoot);
    // The identifiers whose last piece is the name, ignoring case; each
    // case-variant counted once.
    std::set<std::string> identifiers(const std::string& endingIn) const;
    bool operator==(const LibraryIdentifierClues&) const = default;
};

// The identifier an entry's name (or a container's metadata) carries. A
// dotted name counts as an identifier only by `namesIdentifier` with the
// identifiers the clues saw.
std::optional<LeftoverOwner> candidateOwner(const std::string& entryName, UninstallCategory category,
                                            const std::filesystem::path& url, const LibraryIdentifierClues& clues = {});
std::optional<std::string> applicationSupportBundleID(const std::string& entryName, const std::filesystem::path& url,
                                                      const LibraryIdentifierClues& clues = {});
std::optional<std::string> httpStorageBundleID(const std::string& entryName, const LibraryIdentifierClues& clues = {});
std::optional<std::string> owningBundleIDForContainer(const std::filesystem::path& url,
                                                      const std::string& directoryName);
// The identifier in a container's metadata property list.
std::optional<std::string> containerMetadataIdentifier(const std::filesystem::path& container);
std::optional<LeftoverOwner> groupContainerOwner(const std::string& entryName);
std::optional<std::string> savedStateBundleID(const std::string& entryName, const LibraryIdentifierClues& clues = {});
// A real folder named by a person, not by an identifier or a UUID.
bool isHumanNamedFolder(const std::string& name, const std::filesystem::path& url);

// The one orphan identifier that names a human-named folder.
std::optional<std::string> crossEvidenceOwner(const std::string& folderName, const LibraryIdentifierClues& clues,
                                              const InstalledAppIndex& installed);
// The apps the ledger saw using the folder, when every one of them is gone.
std::vector<LeftoverOwnerLedger::Entry> ledgerOwners(const std::filesystem::path& folder,
                                                     const std::filesystem::path& home,
                                                     const LeftoverOwnerLedger& ledger,
                                                     const InstalledAppIndex& installed);

struct Attribution {
    LeftoverOwner owner;
    MatchReason evidence = MatchReason::bundleID;
    std::optional<std::string> appName;
    std::vector<std::string> ownerBundleIDs;

    // Without owner identifiers: the identifier of a bundle owner, none for
    // a group.
    Attribution(LeftoverOwner owner, MatchReason evidence, std::optional<std::string> appName = std::nullopt,
                std::optional<std::vector<std::string>> ownerBundleIDs = std::nullopt);
    bool operator==(const Attribution&) const = default;
};

std::optional<Attribution> attribution(const std::string& entryName, UninstallCategory category,
                                       const std::filesystem::path& url, const std::filesystem::path& home,
                                       const InstalledAppIndex& installed, const LeftoverOwnerLedger& ledger,
                                       const LibraryIdentifierClues& clues);

struct OrphanCandidate {
    LeftoverOwner owner;
    MatchReason evidence = MatchReason::bundleID;
    std::optional<std::string> appName;
    std::vector<std::string> ownerBundleIDs;
    Date lastModified = distantPast();
    bool operator==(const OrphanCandidate&) const = default;
};

// An attributed entry whose owner is gone and whose content is untouched
// since the cutoff.
std::optional<OrphanCandidate> orphanCandidate(const std::filesystem::path& url, UninstallCategory category,
                                               const InstalledAppIndex& installed, Date cutoff,
                                               const std::filesystem::path& home, const LeftoverOwnerLedger& ledger,
                                               const LibraryIdentifierClues& clues, std::stop_token stop = {});

// The name shown for an orphan. This platform keeps no localized names of
// folders, so it is the identifier.
std::string friendlyName(const std::string& bundleID, const std::filesystem::path& url);
// Level medium, the app name as headline, and why the data will not come back.
SafetyInfo safetyInfo(const std::string& appName, UninstallCategory category);

}  // namespace vantorel::OrphanLeftoverScanPolicy
