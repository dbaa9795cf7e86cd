/*
 * Finds apps that share a folder below an app root and one team ID, and treats them as a suite.
 * groups() sorts apps by the folder groupKey() gives them, keeps folders whose two or more apps
 * agree on the team, and notes an uninstaller among them. entries() and partialSuites() take those
 * groups and match them by app ID against an app list, which may lack some members. Nothing is
 * kept between calls.
 */
#include "Models/AppSuiteGrouping.h"

#include <algorithm>
#include <map>

#include "Platform/AsciiCase.h"

namespace vantorel::AppSuiteGrouping {
namespace {

namespace fs = std::filesystem;

// The slash check keeps "/ApplicationsOld/A.app" from counting as inside "/Applications". Roots
// must come without a trailing slash.
bool startsWithFolder(const std::string& path, const std::string& root) {
    return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Call only after startsWithFolder() has matched, as the cut assumes root and a slash in front.
// The last part, the app itself, is dropped: "/Applications/Suite/Tools/A.app" gives "Suite" and
// "Tools".
std::vector<std::string> foldersBetween(const std::string& path, const std::string& root) {
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path.substr(root.size() + 1))) {
        auto text = part.string();
        if (!text.empty()) parts.push_back(std::move(text));
    }
    if (!parts.empty()) parts.pop_back();
    return parts;
}

std::vector<InstalledApp> sortedByPath(std::vector<InstalledApp> apps) {
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return a.bundleURL.string() < b.bundleURL.string();
    });
    return apps;
}

std::string uppercased(std::string text) {
    for (auto& c : text) c = asciiUpper(c);
    return text;
}

bool containsUninstall(const std::string& text) {
    return lowercased(text).find("uninstall") != std::string::npos;
}

}  // namespace

std::optional<std::string> groupKey(const std::string& appPath, const std::vector<std::string>& roots) {
    const std::string* best = nullptr;
    // The longest matching root wins, so an app in a root nested within another is keyed from the
    // inner one.
    for (const auto& root : roots)
        if (startsWithFolder(appPath, root) && (!best || root.size() > best->size())) best = &root;
    if (!best) return std::nullopt;
    const auto folders = foldersBetween(appPath, *best);
    if (folders.empty()) return std::nullopt;
    // "Utilities" is no suite by itself: "/Applications/Utilities/A.app" gets no key,
    // "/Applications/Utilities/Suite/A.app" gets "/Applications/Utilities/Suite".
    if (folders.front() == "Utilities") {
        if (folders.size() < 2) return std::nullopt;
        return *best + "/Utilities/" + folders[1];
    }
    return *best + "/" + folders.front();
}

std::vector<AppSuiteGroup> groups(const std::vector<InstalledApp>& apps, const std::vector<std::string>& roots,
                                  const TeamIDReader& teamID) {
    std::map<std::string, std::vector<InstalledApp>> byKey;
    for (const auto& app : apps)
        if (auto key = groupKey(app.bundleURL.string(), roots)) byKey[*key].push_back(app);

    std::vector<AppSuiteGroup> result;
    for (const auto& [key, members] : byKey) {
        if (members.size() < 2) continue;
        std::optional<std::string> team;
        bool sameTeam = true;
        for (const auto& member : members) {
            const auto answer = teamID ? teamID(member.bundleURL) : std::nullopt;
            const auto upper = answer ? std::optional(uppercased(*answer)) : std::nullopt;
            // The first member sets the team and must have a non-empty one. A later member with
            // another team or none rules out the whole folder, not just itself.
            if (!team) {
                if (!upper || upper->empty()) {
                    sameTeam = false;
                    break;
                }
                team = upper;
            } else if (upper != team) {
                sameTeam = false;
                break;
            }
        }
        if (!sameTeam) continue;
        AppSuiteGroup group;
        group.id = key;
        group.name = fs::path(key).filename().string();
        for (const auto& member : sortedByPath(members)) group.appIDs.push_back(member.id());
        if (const auto found = uninstaller(members)) group.uninstallerID = found->id();
        result.push_back(std::move(group));
    }
    // The map already holds the keys in plain string order.
    return result;
}

// Path order decides between several matches, so the result doesn't depend on the order of the
// input.
std::optional<InstalledApp> uninstaller(const std::vector<InstalledApp>& apps) {
    for (const auto& app : sortedByPath(apps)) {
        if (containsUninstall(app.bundleURL.stem().string())) return app;
        if (app.bundleID && containsUninstall(*app.bundleID)) return app;
    }
    return std::nullopt;
}

std::vector<AppListEntry> entries(const std::vector<InstalledApp>& apps, const std::vector<AppSuiteGroup>& groups) {
    // Holds pointers into the caller's groups. An ID listed in two groups ends up with the later
    // one.
    std::map<std::string, const AppSuiteGroup*> groupOf;
    for (const auto& group : groups)
        for (const auto& id : group.appIDs) groupOf[id] = &group;
    std::map<const AppSuiteGroup*, std::vector<InstalledApp>> present;
    for (const auto& app : apps)
        if (const auto found = groupOf.find(app.id()); found != groupOf.end()) present[found->second].push_back(app);

    std::vector<AppListEntry> result;
    std::set<const AppSuiteGroup*> emitted;
    for (const auto& app : apps) {
        const auto found = groupOf.find(app.id());
        // A suite stands where its first listed member stood, and its other members are skipped:
        // A1, B, A2 become A1 with A2, then B. With only one member in the list, that app gets a
        // plain entry.
        if (found != groupOf.end() && present[found->second].size() >= 2) {
            if (emitted.insert(found->second).second) result.push_back({*found->second, present[found->second]});
            continue;
        }
        result.push_back({std::nullopt, {app}});
    }
    return result;
}

std::vector<PartialSuite> partialSuites(const std::set<std::string>& removingIDs,
                                        const std::vector<AppSuiteGroup>& groups,
                                        const std::vector<InstalledApp>& apps) {
    std::map<std::string, const InstalledApp*> byID;
    for (const auto& app : apps) byID.emplace(app.id(), &app);

    std::vector<PartialSuite> result;
    for (const auto& group : groups) {
        if (!group.uninstallerID) continue;
        const auto uninstallerApp = byID.find(*group.uninstallerID);
        if (uninstallerApp == byID.end()) continue;
        int total = 0, picked = 0;
        for (const auto& id : group.appIDs) {
            // Counts only the parts still in the app list, without the uninstaller.
            if (id == *group.uninstallerID || !byID.count(id)) continue;
            ++total;
            if (removingIDs.count(id)) ++picked;
        }
        PartialSuite::Kind kind;
        // Removing the uninstaller is reported whatever else is picked. Otherwise only a true part
        // counts: of three, one or two picked are reported, none or all three are not.
        if (removingIDs.count(*group.uninstallerID))
            kind = PartialSuite::Kind::uninstallerRemoved;
        else if (picked == 0 || picked >= total)
            continue;
        else
            kind = PartialSuite::Kind::someParts;
        result.push_back(
            {kind, group.name, uninstallerApp->second->name, uninstallerApp->second->bundleURL, picked, total});
    }
    return result;
}

}  // namespace vantorel::AppSuiteGrouping
