/*
 * Finds the app that left an entry in the macOS Library folders and decides whether that entry
 * counts as an orphan. The path ends in orphanCandidate: attribution names an owner, isOrphan
 * checks it against the installed apps, and contentAge must then report the content untouched
 * since the cutoff. The identifier clues, the owner ledger and the installed index come in as
 * const references, so gather has to run first and one result can serve many entries. Uncertain
 * evidence gives no owner, which keeps the entry out of the results.
 */
#include <sys/stat.h>

#include <system_error>

#include "Platform/AppBundles.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// Who wrote an entry of the Library's orphan roots: the identifier its name
// (or a container's metadata) carries, else, for a folder named by a person
// in Application Support, the ledger of folders apps were seen using or a
// single identifier clue in Preferences and Caches.
namespace vantorel::OrphanLeftoverScanPolicy {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a symbolic link to a folder counts as no directory, and neither
// does a path that cannot be read.
bool isRealDirectory(const fs::path& url) {
    struct stat facts {};
    return ::lstat(url.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// A missing suffix gives nullopt, but a name that is only the suffix gives an empty string:
// ".plist" becomes "". Callers still have to test what is left.
std::optional<std::string> withoutSuffix(const std::string& name, std::string_view suffix) {
    if (!name.ends_with(suffix)) return std::nullopt;
    return name.substr(0, name.size() - suffix.size());
}

// The object test comes first because callers may pass any JSON value. A missing key, a value of
// another type and an empty string all give nullopt.
std::optional<std::string> nonEmptyString(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return found->get<std::string>();
}

// The names of a folder's entries; none when it cannot be listed.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing. An error midway ends the
    // loop, and the names read so far are still returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// The last non-empty part between dots: "com.acme.Editor" gives "Editor". A trailing dot is
// skipped, so "com.acme." gives "acme"; an empty string or one of dots alone gives "".
std::string lastPiece(const std::string& identifier) {
    std::string piece;
    std::size_t end = identifier.size();
    while (end > 0) {
        const auto point = identifier.rfind('.', end - 1);
        const auto start = point == std::string::npos ? 0 : point + 1;
        if (end > start) return identifier.substr(start, end - start);
        if (point == std::string::npos) break;
        end = point;
    }
    return piece;
}

}  // namespace

const std::set<std::string>& orphanRootNames() {
    static const std::set<std::string> names{"Application Support", "Containers", "Group Containers", "HTTPStorages",
                                             "Saved Application State"};
    return names;
}

// Keeps the uninstaller's search roots that sit directly in the home's Library and bear one of the
// orphan root names. Both sides of the parent comparison are standardized, so two spellings of one
// folder still match.
std::vector<AppUninstallScanPolicy::LeftoverRoot> orphanRoots(const fs::path& home) {
    const auto library = standardizedPath(home / "Library");
    std::vector<AppUninstallScanPolicy::LeftoverRoot> roots;
    for (const auto& root : AppUninstallScanPolicy::leftoverSearchRoots(home))
        if (standardizedPath(root.url.parent_path()) == library &&
            orphanRootNames().contains(root.url.filename().string()))
            roots.push_back(root);
    return roots;
}

// ---- Identifiers from names ------------------------------------------------------

std::optional<std::string> applicationSupportBundleID(const std::string& entryName, const fs::path& url,
                                                      const LibraryIdentifierClues& clues) {
    // The name is judged before the disk is touched. A link, a plain file or an app bundle is
    // refused even when its name is an identifier.
    if (!namesIdentifier(entryName, clues.seenIdentifiers) || !isRealDirectory(url) ||
        AppUninstallScanPolicy::isRealAppBundle(url))
        return std::nullopt;
    return entryName;
}

// The suffix is optional here, as the store may be a folder or a cookie file: "com.acme.Editor"
// and "com.acme.Editor.binarycookies" both give "com.acme.Editor".
std::optional<std::string> httpStorageBundleID(const std::string& entryName, const LibraryIdentifierClues& clues) {
    auto name = withoutSuffix(entryName, ".binarycookies").value_or(entryName);
    if (!namesIdentifier(name, clues.seenIdentifiers)) return std::nullopt;
    return name;
}

std::optional<std::string> containerMetadataIdentifier(const fs::path& container) {
    const auto metadata = AppBundles::readPropertyList(container / ".com.apple.containermanagerd.metadata.plist");
    if (!metadata || !metadata->is_object()) return std::nullopt;
    // The identifier nested in the info dictionary wins. When that dictionary is absent or its
    // value is empty or no string, the same key at the top level is tried.
    if (const auto info = metadata->find("MCMMetadataInfo"); info != metadata->end())
        if (auto identifier = nonEmptyString(*info, "MCMMetadataIdentifier")) return identifier;
    return nonEmptyString(*metadata, "MCMMetadataIdentifier");
}

// An identifier in the folder name settles it without reading a file. The metadata is read only
// for other names, such as a UUID.
std::optional<std::string> owningBundleIDForContainer(const fs::path& url, const std::string& directoryName) {
    if (looksLikeBundleID(directoryName)) return directoryName;
    return containerMetadataIdentifier(url);
}

// Splits at the first dot only: "TEAM.com.acme.shared" is tested as team "TEAM" and identifier
// "com.acme.shared". Both halves must pass, and the owner keeps the whole entry name beside the
// team.
std::optional<LeftoverOwner> groupContainerOwner(const std::string& entryName) {
    const auto point = entryName.find('.');
    if (point == std::string::npos) return std::nullopt;
    const auto team = entryName.substr(0, point);
    if (!isTeamIdentifier(team) || !looksLikeBundleID(entryName.substr(point + 1))) return std::nullopt;
    return LeftoverOwner::group(entryName, team);
}

// Unlike the HTTP storage names, the suffix is required here; an entry without it has no owner.
std::optional<std::string> savedStateBundleID(const std::string& entryName, const LibraryIdentifierClues& clues) {
    auto name = withoutSuffix(entryName, ".savedState");
    if (!name || !namesIdentifier(*name, clues.seenIdentifiers)) return std::nullopt;
    return name;
}

// Says only who the entry names, not whether that app is installed; orphanCandidate checks that
// later. Each category has its own naming rule, and categories without one give no owner.
std::optional<LeftoverOwner> candidateOwner(const std::string& entryName, UninstallCategory category,
                                            const fs::path& url, const LibraryIdentifierClues& clues) {
    const auto bundle = [](std::optional<std::string> identifier) -> std::optional<LeftoverOwner> {
        if (!identifier) return std::nullopt;
        return LeftoverOwner::bundle(std::move(*identifier));
    };
    switch (category) {
    case UninstallCategory::applicationSupport:
        return bundle(applicationSupportBundleID(entryName, url, clues));
    // Among the orphan roots this category stands for HTTPStorages, hence the cookie suffix rule.
    case UninstallCategory::caches:
        return bundle(httpStorageBundleID(entryName, clues));
    case UninstallCategory::containers:
        return bundle(owningBundleIDForContainer(url, entryName));
    case UninstallCategory::groupContainers:
        return groupContainerOwner(entryName);
    case UninstallCategory::savedState:
        return bundle(savedStateBundleID(entryName, clues));
    default:
        return std::nullopt;
    }
}

// The name tests run first, so an identifier or UUID is turned down without a disk access.
bool isHumanNamedFolder(const std::string& name, const fs::path& url) {
    return !name.empty() && !looksLikeBundleID(name) && !isUuidString(name) && isRealDirectory(url) &&
           !AppUninstallScanPolicy::isRealAppBundle(url);
}

// ---- Clues and the ledger -----------------------------------------------------------

LibraryIdentifierClues LibraryIdentifierClues::gather(const fs::path& home) {
    LibraryIdentifierClues clues;
    for (const auto& name : entryNames(home / "Library/Preferences"))
        if (const auto identifier = withoutSuffix(name, ".plist"); identifier && looksLikeBundleID(*identifier)) {
            // Preference and cache identifiers keep their spelling because one may be reported as
            // the owner. The seenIdentifiers are lowercased, so anything added to that set must be
            // too.
            clues.preferenceIDs.insert(*identifier);
            clues.seenIdentifiers.insert(lowercased(*identifier));
        }
    for (const auto& name : entryNames(home / "Library/Caches"))
        if (looksLikeBundleID(name)) clues.cacheIDs.insert(name);
    // The system names a container after the identifier of the app it holds.
    for (const auto& name : entryNames(home / "Library/Containers"))
        if (looksLikeBundleID(name)) clues.seenIdentifiers.insert(lowercased(name));
    return clues;
}

// Adds the bundle and code identifiers that DriveAppMemory holds to what the home shows. They only
// widen seenIdentifiers and never become cross evidence, which reads the preference and cache sets
// alone.
LibraryIdentifierClues LibraryIdentifierClues::gather(const fs::path& home, const fs::path& handoffRoot) {
    auto clues = gather(home);
    for (const auto& entry : DriveAppMemory::entries(handoffRoot)) {
        if (entry.bundleID) clues.seenIdentifiers.insert(lowercased(*entry.bundleID));
        for (const auto& code : entry.codeIDs) clues.seenIdentifiers.insert(lowercased(code));
    }
    return clues;
}

std::set<std::string> LibraryIdentifierClues::identifiers(const std::string& endingIn) const {
    std::set<std::string> found;
    std::set<std::string> spellings;
    // An identifier found in both sets must count once, or crossEvidenceOwner would see two and
    // give up. With "com.acme.Editor" in Preferences and "com.acme.editor" in Caches, the first is
    // kept because the preferences are read first.
    for (const auto* ids : {&preferenceIDs, &cacheIDs})
        for (const auto& identifier : *ids)
            if (equalIgnoringCase(lastPiece(identifier), endingIn) && spellings.insert(lowercased(identifier)).second)
                found.insert(identifier);
    return found;
}

std::optional<std::string> crossEvidenceOwner(const std::string& folderName, const LibraryIdentifierClues& clues,
                                              const InstalledAppIndex& installed) {
    if (looksLikeBundleID(folderName) || installedAppClaimsName(folderName, installed)) return std::nullopt;
    const auto identifiers = clues.identifiers(folderName);
    // Only a single match is evidence. For a folder "Editor", "com.acme.Editor" alone names the
    // owner, while a further "org.sample.Editor" makes it ambiguous and gives none.
    if (identifiers.size() != 1) return std::nullopt;
    const auto& identifier = *identifiers.begin();
    if (!isOrphan(LeftoverOwner::bundle(identifier), installed)) return std::nullopt;
    return identifier;
}

std::vector<LeftoverOwnerLedger::Entry> ledgerOwners(const fs::path& folder, const fs::path& home,
                                                     const LeftoverOwnerLedger& ledger,
                                                     const InstalledAppIndex& installed) {
    if (installedAppClaimsName(folder.filename().string(), installed)) return {};
    const auto relative = LeftoverOwnerLedger::relativePath(folder, home);
    if (!relative) return {};
    auto owners = ledger.owners(*relative);
    // All or nothing: a folder several apps used has ledger owners here only when every one of
    // them is an orphan. One installed app empties the list.
    for (const auto& owner : owners)
        if (!isOrphan(LeftoverOwner::bundle(owner.bundleID), installed)) return {};
    return owners;
}

// ---- Attribution -----------------------------------------------------------------------

Attribution::Attribution(LeftoverOwner owner, MatchReason evidence, std::optional<std::string> appName,
                         std::optional<std::vector<std::string>> ownerBundleIDs)
    : owner(std::move(owner)), evidence(evidence), appName(std::move(appName)) {
    // The parameters share the members' names and owner has already been moved from, so the body
    // must go through this->. A group owner given no list leaves ownerBundleIDs as it was
    // initialized.
    if (ownerBundleIDs)
        this->ownerBundleIDs = std::move(*ownerBundleIDs);
    else if (this->owner.kind == LeftoverOwner::Kind::bundleID)
        this->ownerBundleIDs = {this->owner.identifier};
}

std::optional<Attribution> attribution(const std::string& entryName, UninstallCategory category, const fs::path& url,
                                       const fs::path& home, const InstalledAppIndex& installed,
                                       const LeftoverOwnerLedger& ledger, const LibraryIdentifierClues& clues) {
    // An identifier carried by the entry itself beats the other evidence and is returned even for
    // an installed app.
    if (auto owner = candidateOwner(entryName, category, url, clues))
        return Attribution(std::move(*owner), MatchReason::bundleID);
    if (category != UninstallCategory::applicationSupport || !isHumanNamedFolder(entryName, url)) return std::nullopt;
    const auto owners = ledgerOwners(url, home, ledger, installed);
    if (!owners.empty()) {
        std::vector<std::string> identifiers;
        for (const auto& owner : owners) identifiers.push_back(owner.bundleID);
        // The first ledger owner stands for the folder and lends its display name, while the
        // identifiers of all owners travel along.
        return Attribution(LeftoverOwner::bundle(owners.front().bundleID), MatchReason::ownerLedger,
                           owners.front().displayName, std::move(identifiers));
    }
    // Reached when the ledger gives no owners. No app name is on record here, so the folder's own
    // name serves as one.
    if (auto identifier = crossEvidenceOwner(entryName, clues, installed))
        return Attribution(LeftoverOwner::bundle(std::move(*identifier)), MatchReason::libraryCrossEvidence, entryName);
    return std::nullopt;
}

std::optional<OrphanCandidate> orphanCandidate(const fs::path& url, UninstallCategory category,
                                               const InstalledAppIndex& installed, Date cutoff, const fs::path& home,
                                               const LeftoverOwnerLedger& ledger, const LibraryIdentifierClues& clues,
                                               std::stop_token stop) {
    // The url must not end in a slash, since filename() would then be empty and no name rule could
    // match.
    auto found = attribution(url.filename().string(), category, url, home, installed, ledger, clues);
    // Names are attributed without regard to what is installed, so this test is what spares a
    // present app's data. It also comes before the age check, which has to look into the content.
    if (!found || !isOrphan(found->owner, installed)) return std::nullopt;
    const auto age = contentAge(url, cutoff, contentAgeEntryLimit, std::move(stop));
    // Any other outcome of the age check drops the entry, so only a positive finding that it is
    // old lets it through.
    if (age.kind != ContentAge::Kind::untouchedSince) return std::nullopt;
    return OrphanCandidate{std::move(found->owner), found->evidence, std::move(found->appName),
                           std::move(found->ownerBundleIDs), age.date};
}

// ---- What the user reads -----------------------------------------------------------------

std::string friendlyName(const std::string& bundleID, const fs::path&) {
    return bundleID;
}

SafetyInfo safetyInfo(const std::string& appName, UninstallCategory category) {
    SafetyInfo info;
    info.level = SafetyLevel::medium;
    info.headline = appName;
    // Only this text names the app; the other one names the category in lower case, and the app
    // then appears in the headline alone.
    if (category == UninstallCategory::homeFolderData)
        info.explanation = formatLocalized(
            "This hidden folder in your home folder was written by %@, which is no longer installed. It is app data, "
            "not a rebuildable cache, so it will not come back on its own. Remove it only if you are sure you will "
            "not reinstall this app.",
            {appName});
    else
        info.explanation = formatLocalized(
            "This %@ folder belongs to an app that is no longer installed. It is app data, not a rebuildable cache, "
            "so it will not come back on its own. Remove it only if you are sure you will not reinstall this app.",
            {lowercased(displayName(category))});
    info.recoverySteps = localized(
        "Removed items go to the Trash, so you can put them back until you empty it. If you reinstall the app, let it "
        "recreate its data.");
    return info;
}

}  // namespace vantorel::OrphanLeftoverScanPolicy
