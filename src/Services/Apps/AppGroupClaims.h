#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/CodeSignature.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Apps/LeftoverOwnerLedger.h"

namespace vantorel {

// The app groups that apps staying on this machine declare, in their own
// code or in code nested in them: a group container one of them declares is
// still in use. Keys are an installed app's id or a remembered drive app's
// bundle path; groups are lower case.
struct AppGroupClaims {
    std::map<std::string, std::set<std::string>> groupsByAppID;
    // The folders each app that stays was seen using, standardized, by its
    // id: whatever they are called ("Application Support/Code" of Visual
    // Studio Code), they are its data.
    std::map<std::string, std::set<std::string>> knownFoldersByAppID;

    using SignatureReader = std::function<std::optional<CodeSignature>(const std::filesystem::path&)>;

    // Nothing is read when no leftover is a group container. Blocks (signature
    // reads, nested-code walks): background threads only.
    static AppGroupClaims gather(const std::vector<InstalledApp>& survivors,
                                 const std::vector<UninstallItem>& leftovers, const SignatureReader& readSignature,
                                 const std::vector<DriveAppMemory::Entry>& remembered);
    // With the drive apps remembered as present now, the signatures on disk
    // and the folders the ledger saw the survivors use.
    static AppGroupClaims gather(const std::vector<InstalledApp>& survivors,
                                 const std::vector<UninstallItem>& leftovers, const std::filesystem::path& handoffRoot);
    // The folders `ledger` saw each of `survivors` use (identifiers compared
    // without regard to case), below `home`.
    static std::map<std::string, std::set<std::string>> knownFolders(const std::vector<InstalledApp>& survivors,
                                                                     const LeftoverOwnerLedger& ledger,
                                                                     const std::filesystem::path& home);

    // The app declares the group a group-container folder is named after.
    bool claims(const InstalledApp& app, const std::string& groupContainerName) const;
    // The app was seen using the folder at `path` (standardized), or one
    // inside it.
    bool usesFolder(const InstalledApp& app, const std::string& path) const;

    bool operator==(const AppGroupClaims&) const = default;
};

namespace AppUninstallScanPolicy {

// The first app of `among` other than `ownerID` (empty: none is skipped)
// that still uses the leftover at `leftover`, given as its full path. An app
// uses a folder that its identifier, name, team or bundle claims, or that
// holds something they claim:
// - the match rules name the folder for it, or, for a group container, its
//   code declares the group;
// - it was seen using the folder or a folder inside it;
// - the folder is named after its vendor or suite: a naming piece of its
//   identifier or the start of its name, a plural "s" aside ("Google" for
//   Google Chrome, "com.google.Chrome");
// - its bundle lies in the folder;
// - the folder, or an entry up to two levels inside, is named after its
//   team ("ABCDE12345", "ABCDE12345.Shared");
// - an entry up to two levels inside is named by its identifier.
// Links are not followed; a name without a folder is judged by its name.
std::optional<InstalledApp> claimant(const std::filesystem::path& leftover, UninstallCategory category,
                                     const std::string& ownerID, const std::vector<InstalledApp>& among,
                                     const AppGroupClaims& claims, const AppDotFolderCatalog& catalog);

}  // namespace AppUninstallScanPolicy

}  // namespace vantorel
