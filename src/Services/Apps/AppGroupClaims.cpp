#include "Services/Apps/AppGroupClaims.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/InstalledCodeEvidence.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// How far and how much of a leftover is read to see whether another app
// keeps something inside it: a vendor folder holds its apps' folders one or
// two levels down, and a hostile tree must not hold a plan up.
constexpr std::size_t claimantInsideDepth = 2;
constexpr std::size_t claimantInsideLimit = 2000;

// The team a name is the folder of: the team itself, or the team and one
// more piece, as a team-wide group ("ABCDE12345.Shared"). A group named
// after one app ("ABCDE12345.com.example.app") is that app's, not the team's.
std::optional<std::string> claimantTeamNamed(const std::string& name) {
    const auto point = name.find('.');
    const auto team = name.substr(0, point);
    if (!OrphanLeftoverScanPolicy::isTeamIdentifier(team)) return std::nullopt;
    if (point != std::string::npos && (point + 1 == name.size() || name.find('.', point + 1) != std::string::npos))
        return std::nullopt;
    return team;
}

// The team of each app's signature, read only when some name could be a
// team's, and once per app.
class ClaimantTeams {
public:
    std::optional<std::string> of(const InstalledApp& app) {
        const auto found = teams_.find(app.id());
        if (found != teams_.end()) return found->second;
        std::optional<std::string> team;
        if (const auto signature = CodeSignature::read(app.bundleURL); signature && signature->teamID)
            team = *signature->teamID;
        return teams_.emplace(app.id(), team).first->second;
    }

private:
    std::map<std::string, std::optional<std::string>> teams_;
};

// What lies up to two levels inside a real leftover folder, as the keys the
// rules look up: the entries' names in lower case and the teams entries are
// named after. Links are listed, never entered. Read once, when the first
// app is asked about it.
class ClaimantInside {
public:
    explicit ClaimantInside(fs::path folder) : folder_(std::move(folder)) {}

    // Something inside is named by the app's identifier or its team.
    bool isUsedBy(const InstalledApp& app, ClaimantTeams& teams) {
        read();
        if (app.bundleID && !OrphanLeftoverScanPolicy::isVendorIdentifier(*app.bundleID)) {
            const auto identifier = lowercased(*app.bundleID);
            for (const char* suffix : {"", ".plist", ".savedstate", ".binarycookies"})
                if (names_.contains(identifier + suffix)) return true;
        }
        if (teamsNamed_.empty()) return false;
        const auto team = teams.of(app);
        return team && teamsNamed_.contains(*team);
    }

private:
    void read() {
        if (std::exchange(read_, true) || !folder_.is_absolute()) return;
        struct stat status {};
        if (::lstat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
        std::vector<std::pair<fs::path, std::size_t>> folders{{folder_, 0}};
        std::size_t count = 0;
        for (std::size_t next = 0; next < folders.size() && count < claimantInsideLimit; ++next) {
            const auto [directory, depth] = folders[next];
            DIR* listing = ::opendir(directory.c_str());
            if (!listing) continue;
            while (const dirent* item = ::readdir(listing)) {
                const std::string entryName = item->d_name;
                if (entryName == "." || entryName == "..") continue;
                names_.insert(lowercased(entryName));
                if (auto team = claimantTeamNamed(entryName)) teamsNamed_.insert(std::move(*team));
                const auto inner = directory / entryName;
                struct stat facts {};
                if (depth + 1 < claimantInsideDepth && ::lstat(inner.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode))
                    folders.emplace_back(inner, depth + 1);
                if (++count >= claimantInsideLimit) break;
            }
            ::closedir(listing);
        }
    }

    fs::path folder_;
    bool read_ = false;
    std::set<std::string> names_;
    std::set<std::string> teamsNamed_;
};

// The folder is named after the app, or after its vendor or suite: the
// start of its name ("Microsoft" for "Microsoft Word") or a naming piece of
// its identifier ("Google" for "com.google.Chrome").
bool claimantNamesVendorOrSuite(const std::string& name, const InstalledApp& app) {
    const auto appName = lowercased(app.name);
    const auto spellings = OrphanLeftoverScanPolicy::appNameSpellings(app.name);
    const auto pieces =
        app.bundleID ? OrphanLeftoverScanPolicy::namingPieces(*app.bundleID) : std::vector<std::string>{};
    for (const auto& variant : OrphanLeftoverScanPolicy::folderNameForms(name)) {
        if (variant.empty()) continue;
        if (appName.starts_with(variant + " ")) return true;
        if (std::find(spellings.begin(), spellings.end(), variant) != spellings.end()) return true;
        if (std::find(pieces.begin(), pieces.end(), variant) != pieces.end()) return true;
    }
    return false;
}

}  // namespace

AppGroupClaims AppGroupClaims::gather(const std::vector<InstalledApp>& survivors,
                                      const std::vector<UninstallItem>& leftovers, const SignatureReader& readSignature,
                                      const std::vector<DriveAppMemory::Entry>& remembered) {
    AppGroupClaims claims;
    const bool anyGroupContainer = std::any_of(leftovers.begin(), leftovers.end(), [](const UninstallItem& item) {
        return item.category == UninstallCategory::groupContainers;
    });
    if (!anyGroupContainer) return claims;
    for (const auto& entry : remembered)
        for (const auto& group : entry.appGroups) claims.groupsByAppID[entry.bundlePath].insert(lowercased(group));
    for (const auto& app : survivors) {
        std::vector<fs::path> code{app.bundleURL};
        const auto nested = InstalledCodeEvidence::nestedCodeBundleURLs(app.bundleURL);
        code.insert(code.end(), nested.begin(), nested.end());
        std::set<std::string> groups;
        for (const auto& url : code)
            if (const auto signature = readSignature(url))
                for (const auto& group : signature->appGroups) groups.insert(lowercased(group));
        if (!groups.empty()) claims.groupsByAppID[app.id()].merge(groups);
    }
    return claims;
}

AppGroupClaims AppGroupClaims::gather(const std::vector<InstalledApp>& survivors,
                                      const std::vector<UninstallItem>& leftovers, const fs::path& handoffRoot) {
    auto claims = gather(survivors, leftovers, CodeSignature::read, DriveAppMemory::presentEntries(handoffRoot));
    const auto home = PlatformRoots::current().home;
    claims.knownFoldersByAppID = knownFolders(survivors, LeftoverOwnerLedgerStore::shared().current(home), home);
    return claims;
}

std::map<std::string, std::set<std::string>> AppGroupClaims::knownFolders(const std::vector<InstalledApp>& survivors,
                                                                          const LeftoverOwnerLedger& ledger,
                                                                          const fs::path& home) {
    std::map<std::string, std::set<std::string>> folders;
    for (const auto& app : survivors) {
        if (!app.bundleID || app.bundleID->empty()) continue;
        for (const auto& entry : ledger.entries) {
            if (!equalIgnoringCase(entry.bundleID, *app.bundleID)) continue;
            for (const auto& folder : entry.folders)
                if (const auto url = LeftoverOwnerLedger::url(folder, home))
                    folders[app.id()].insert(standardizedPath(*url));
        }
    }
    return folders;
}

bool AppGroupClaims::usesFolder(const InstalledApp& app, const std::string& path) const {
    const auto found = knownFoldersByAppID.find(app.id());
    if (found == knownFoldersByAppID.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const std::string& folder) {
        return folder == path || PathContainment::isInside(folder, path);
    });
}

bool AppGroupClaims::claims(const InstalledApp& app, const std::string& groupContainerName) const {
    const auto found = groupsByAppID.find(app.id());
    return found != groupsByAppID.end() && found->second.contains(lowercased(groupContainerName));
}

std::optional<InstalledApp> AppUninstallScanPolicy::claimant(const fs::path& leftover, UninstallCategory category,
                                                             const std::string& ownerID,
                                                             const std::vector<InstalledApp>& among,
                                                             const AppGroupClaims& claims,
                                                             const AppDotFolderCatalog& catalog) {
    const fs::path path = leftover.is_absolute() ? fs::path(standardizedPath(leftover)) : leftover;
    const std::string name = path.filename().string();
    ClaimantInside inside(path);
    ClaimantTeams teams;
    for (const auto& app : among) {
        if (!ownerID.empty() && app.id() == ownerID) continue;
        if (matchReason(name, category, app, catalog)) return app;
        if (category == UninstallCategory::groupContainers && claims.claims(app, name)) return app;
        if (path.is_absolute() && claims.usesFolder(app, path.string())) return app;
        if (claimantNamesVendorOrSuite(name, app)) return app;
        if (path.is_absolute()) {
            const auto bundle = standardizedPath(app.bundleURL);
            if (bundle == path.string() || PathContainment::isInside(bundle, path.string())) return app;
        }
        if (const auto team = claimantTeamNamed(name); team && teams.of(app) == *team) return app;
        if (inside.isUsedBy(app, teams)) return app;
    }
    return std::nullopt;
}

}  // namespace vantorel
