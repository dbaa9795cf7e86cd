#include "Services/Apps/AppGroupClaims.h"

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/InstalledCodeEvidence.h"
#include "Utilities/AsciiCase.h"

namespace vantorel {

namespace fs = std::filesystem;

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
    return gather(survivors, leftovers, CodeSignature::read, DriveAppMemory::presentEntries(handoffRoot));
}

bool AppGroupClaims::claims(const InstalledApp& app, const std::string& groupContainerName) const {
    const auto found = groupsByAppID.find(app.id());
    return found != groupsByAppID.end() && found->second.contains(lowercased(groupContainerName));
}

std::optional<InstalledApp> AppUninstallScanPolicy::claimant(const std::string& leftoverName,
                                                             UninstallCategory category, const std::string& ownerID,
                                                             const std::vector<InstalledApp>& among,
                                                             const AppGroupClaims& claims,
                                                             const AppDotFolderCatalog& catalog) {
    for (const auto& app : among) {
        if (!ownerID.empty() && app.id() == ownerID) continue;
        if (matchReason(leftoverName, category, app, catalog)) return app;
        if (category == UninstallCategory::groupContainers && claims.claims(app, leftoverName)) return app;
    }
    return std::nullopt;
}

}  // namespace vantorel
