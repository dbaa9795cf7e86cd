/*
 * Sorts a list of paths into one Outcome and words the alert for each outcome that is refused.
 * resolve keeps the paths that end in .app, wants exactly one, and then checks identity before
 * location, the first match deciding. The outcome then goes to refusal or
 * refusalWithoutAddingFolder, which differ only in the advice for an app outside the listed
 * folders. Nothing is kept between calls.
 */
#include "Services/EntryPoints/State/ExternalUninstallRequest.h"

#include "Platform/AppBundleReach.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/Overloaded.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ExternalUninstallRequest {

namespace fs = std::filesystem;

namespace {

// The slash makes a prefix test end at a folder boundary: "/Applications/" does not match
// "/Applications2/Tool.app", which "/Applications" would. A path of "/" stays as it is.
std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The title is the same either way. With canAddFolder the detail names the folder to add by its
// last component; otherwise it tells the user to put the app in a folder first.
Refusal outsideRefusal(const OutsideApplications& outside, bool canAddFolder) {
    Refusal refusal{formatLocalized("%@ isn't in a folder Brisklet lists apps from", {outside.name}), {}};
    if (canAddFolder)
        refusal.detail = formatLocalized(
            "Brisklet lists apps in Applications, on drives you plug in, and in folders you add. Add "
            "“%@” to uninstall %@ here, or drag it to the Trash yourself.",
            {lastComponent(outside.folder), outside.name});
    else
        refusal.detail = formatLocalized(
            "Brisklet lists apps in Applications, on drives you plug in, and in folders you add. Put "
            "%@ in a folder, then add that folder, or drag it to the Trash yourself.",
            {outside.name});
    return refusal;
}

// The visitor has one lambda for each alternative of Outcome and no catch-all, so a new
// alternative does not compile until it gets its wording here.
std::optional<Refusal> refusalOf(const Outcome& outcome, bool canAddFolder) {
    return std::visit(
        Overloaded{
            [](const Uninstall&) -> std::optional<Refusal> { return std::nullopt; },
            [](const SeveralApps&) -> std::optional<Refusal> {
                return Refusal{localized("Choose one app"),
                               localized("Brisklet uninstalls one app at a time from Finder. To remove several at "
                                         "once, tick them in Brisklet's App Uninstaller.")};
            },
            [&](const OutsideApplications& outside) -> std::optional<Refusal> {
                return outsideRefusal(outside, canAddFolder);
            },
            [](const InsideAnotherApp& inside) -> std::optional<Refusal> {
                return Refusal{formatLocalized("%@ is part of another app", {inside.name}),
                               formatLocalized("%@ is inside another app or package, so Brisklet does not list it on "
                                               "its own. To remove it, uninstall the app it belongs to.",
                                               {inside.name})};
            },
            [](const AppleApp& apple) -> std::optional<Refusal> {
                return Refusal{formatLocalized("%@ is part of macOS", {apple.name}),
                               localized("Brisklet never removes Apple's built-in apps.")};
            },
            [](const NoApp&) -> std::optional<Refusal> {
                return Refusal{localized("Choose an app to uninstall"),
                               localized("Brisklet uninstalls apps. Select an app in Finder and try again.")};
            },
            [](const KestroItself&) -> std::optional<Refusal> {
                return Refusal{localized("Brisklet cannot uninstall itself"),
                               localized("To remove Brisklet, drag it from the Applications folder to the Trash.")};
            },
        },
        outcome);
}

}  // namespace

std::optional<Refusal> refusal(const Outcome& outcome) {
    return refusalOf(outcome, true);
}

std::optional<Refusal> refusalWithoutAddingFolder(const Outcome& outcome) {
    return refusalOf(outcome, false);
}

Outcome resolve(const std::vector<fs::path>& paths, const std::vector<fs::path>& roots,
                const std::set<std::string>& kestroBundleIDs, const fs::path& home, const InfoReader& readInfo) {
    std::vector<std::string> apps;
    for (const auto& path : paths) {
        // Compared as written: "Tool.APP" is not an app to this rule.
        const std::string standardized = standardizedPath(path);
        if (fs::path(standardized).extension() == ".app") apps.push_back(standardized);
    }
    if (apps.empty()) return NoApp{};
    // Other files in the selection have been skipped by now, so an app picked together with a text
    // file still counts as one. Duplicates are not merged: the same app listed twice gives
    // SeveralApps{2}.
    if (apps.size() > 1) return SeveralApps{static_cast<int>(apps.size())};

    const std::string& path = apps.front();
    // An empty reader stands for an empty property list, so the checks on the path still run.
    const nlohmann::json info = readInfo ? readInfo(path) : nlohmann::json::object();
    const auto bundleID = AppBundleReach::bundleIDIn(info);
    const std::string name = AppUninstallScanner::displayName(path, info);

    // Both identity checks come before the folder check, so this application and a protected app
    // get their own refusal even when they lie outside the listed folders. An app without a bundle
    // identifier cannot match the first one.
    if (bundleID && kestroBundleIDs.contains(*bundleID)) return KestroItself{};
    if (AppUninstallScanPolicy::isProtectedApp(path, bundleID)) return AppleApp{name};

    std::vector<std::string> rootPaths;
    for (const auto& root : roots) rootPaths.push_back(standardizedPath(root));
    for (const auto& root : rootPaths) {
        if (!path.starts_with(withTrailingSlash(root))) continue;
        // Lying below a root is not enough: an app without a folder depth belongs to something
        // else. The first root that holds the path decides, since folderDepth gets the whole list
        // of roots and not just this one.
        if (!AppFolders::folderDepth(path, rootPaths, home)) return InsideAnotherApp{name};
        return Uninstall{path, name};
    }
    // Reached when no root holds the path, or when there are no roots. For "/opt/tools/Tool.app"
    // the folder is "/opt/tools".
    return OutsideApplications{name, parentPath(path)};
}

bool canOfferToAdd(const std::string& folder, const fs::path& home, const std::vector<fs::path>& roots,
                   const fs::path& volumes) {
    return !AppFolders::refusal(folder, home, roots, volumes).has_value();
}

}  // namespace vantorel::ExternalUninstallRequest
