#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"

// Suites: two or more installed apps in the same top folder below an
// application root, signed by the same developer team. Pure rules over app
// records and root paths; `groups` calls the team reader on its own thread.
namespace vantorel::AppSuiteGrouping {

using TeamIDReader = std::function<std::optional<std::string>(const std::filesystem::path& bundle)>;

// The suites among `apps`, ordered by id.
std::vector<AppSuiteGroup> groups(const std::vector<InstalledApp>& apps, const std::vector<std::string>& roots,
                                  const TeamIDReader& teamID);
// The suite folder an app path would belong to: the first folder below the
// longest root holding it ("Utilities/<folder>" inside a Utilities folder);
// none for an app directly in a root or directly in Utilities.
std::optional<std::string> groupKey(const std::string& appPath, const std::vector<std::string>& roots);
// The member that uninstalls the suite: the first in bundle-path order whose
// bundle name, or else whose identifier, contains "uninstall".
std::optional<InstalledApp> uninstaller(const std::vector<InstalledApp>& apps);
// The rows of the app list, in the order of `apps`; a suite stands once,
// where its first present member stands, when at least two are present.
std::vector<AppListEntry> entries(const std::vector<InstalledApp>& apps, const std::vector<AppSuiteGroup>& groups);
// The suites an uninstall of `removingIDs` touches only in part, in group order.
std::vector<PartialSuite> partialSuites(const std::set<std::string>& removingIDs,
                                        const std::vector<AppSuiteGroup>& groups,
                                        const std::vector<InstalledApp>& apps);

}  // namespace vantorel::AppSuiteGrouping
