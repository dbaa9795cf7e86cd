/*
 * Turns what an uninstall or cleanup run left undone into localized sentences, and supplies the
 * plan's sort comparison and the lookup behind a held app's reason. Nothing is kept between calls.
 * A text function picks a template by the outcome's kind or by the number of names, then fills its
 * %@ places in argument order, so the argument list has to follow the order in the sentence. Full
 * sentences may also be nested, as the Flatpak note does with the refused-name text.
 */
#include "Services/Store/UninstallRunTexts.h"

#include <algorithm>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::UninstallRunTexts {

// Collects the headlines, sorts them and drops repeats before choosing the wording. It expects at
// least one item: an empty list would give the plural sentence with no names in it.
std::string keptOwnersMessage(const std::vector<UninstallItem>& kept) {
    std::vector<std::string> owners;
    owners.reserve(kept.size());
    for (const auto& item : kept) owners.push_back(item.safetyInfo.headline);
    // std::unique drops only neighbouring repeats, so the sort has to come first: Notes, Mail,
    // Notes becomes Mail, Notes.
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    // Counted after the repeats are gone, so three leftovers of one app still get the singular
    // sentence.
    if (owners.size() == 1)
        return formatLocalized("%@ is open or back on this Mac, so its files were kept.", {owners.front()});
    std::string names;
    for (const auto& owner : owners) {
        if (!names.empty()) names += ", ";
        names += owner;
    }
    return formatLocalized("These apps are open or back on this Mac, so their files were kept: %@.", {names});
}

// Usable as a comparison for std::sort. Two items equal in category and size compare false both
// ways, so their relative order is left to the sorting algorithm.
bool uninstallItemOrder(const UninstallItem& first, const UninstallItem& second) {
    const int a = sortOrder(first.category);
    const int b = sortOrder(second.category);
    if (a != b) return a < b;
    // The comparison must stay strict; with >= two equal sizes would each come before the other,
    // which std::sort does not allow.
    return first.sizeBytes > second.sizeBytes;
}

// Only the report's paths are standardized here, so a `bundlePath` in another form would match
// nothing and read as `unknown`.
CleanFailureReason heldAppReason(const std::string& bundlePath, const DeletionReport* bundleReport) {
    if (!bundleReport) return CleanFailureReason::unknown;
    for (const auto& skipped : bundleReport->skippedItems)
        if (standardizedPath(skipped.path) == bundlePath) return CleanFailureReason::safetySkipped;
    // Looked at after the skips, so a bundle found in both lists shows `safetySkipped`. The first
    // failure with the bundle's path decides.
    for (const auto& failed : bundleReport->failedItems) {
        if (standardizedPath(failed.path) != bundlePath) continue;
        // Without Full Disk Access an app bundle still moves; the grant would
        // not help, so the card does not ask for it.
        return failed.reason == CleanFailureReason::needsFullDiskAccess ? CleanFailureReason::unknown : failed.reason;
    }
    // The report exists but names the bundle in neither list.
    return CleanFailureReason::unknown;
}

// `reason.message` is used for `refused` alone. With `movedToTrash` false the sentence stops at
// Homebrew's part and claims no move.
std::string homebrewFallbackNote(const std::string& name, const HomebrewFallbackReason& reason, bool movedToTrash) {
    using Kind = HomebrewFallbackReason::Kind;
    switch (reason.kind) {
    case Kind::notListed:
        return movedToTrash
                   ? formatLocalized("Homebrew no longer lists %@, so Brisklet moved it to the Trash instead.", {name})
                   : formatLocalized("Homebrew no longer lists %@.", {name});
    case Kind::stillPresent:
        return movedToTrash
                   ? formatLocalized(
                         "Homebrew finished but %@ was still there, so Brisklet moved it to the Trash instead.", {name})
                   : formatLocalized("Homebrew finished but %@ was still there.", {name});
    case Kind::managerMissing:
        return movedToTrash
                   ? formatLocalized("Brisklet couldn't find Homebrew, so it moved %@ to the Trash instead.", {name})
                   : formatLocalized("Brisklet couldn't find Homebrew to remove %@.", {name});
    case Kind::refused:
        return movedToTrash ? formatLocalized(
                                  "Homebrew couldn't remove %@, so Brisklet moved it to the Trash instead. "
                                  "Homebrew said: %@",
                                  {name, reason.message})
                            : formatLocalized("Homebrew couldn't remove %@. Homebrew said: %@", {name, reason.message});
    }
    // Without a default case a compiler can warn about a Kind that has no text yet; the empty
    // string covers a value outside the enum.
    return {};
}

std::string homebrewProblemNote(const std::string& name, const std::string& message) {
    return formatLocalized("Homebrew removed %@ but reported a problem: %@", {name, message});
}

std::string stillOpenMessage(const std::vector<InstalledApp>& apps) {
    if (apps.size() == 1)
        return formatLocalized("%@ is still open, so it was left installed. Quit it and try again.",
                               {apps.front().name});
    std::string names;
    // The separator goes in front of each name but the first, so none trails at the end.
    for (const auto& app : apps) names += (names.empty() ? "" : localized(", ")) + app.name;
    return formatLocalized("These apps are still open, so they were left installed: %@. Quit them and try again.",
                           {names});
}

std::string bundleDeletionFailedMessage(const std::vector<std::string>& names) {
    // Any count other than one, zero included, reads as "the selected apps".
    const std::string subject = names.size() == 1 ? names.front() : localized("the selected apps");
    return formatLocalized("Unable to remove %@. Please try again.", {subject});
}

std::string toolStillPresent(PackageManager manager, const std::string& name) {
    return formatLocalized("%@ finished, but %@ is still there.",
                           {std::string(PackageManagers::displayName(manager)), name});
}

std::string toolFolderNotMoved() {
    return localized("Brisklet couldn't move this folder to the Trash.");
}

std::string flatpakKeptNote(const std::string& name, const PackageManagerUninstaller::Outcome& outcome) {
    using Kind = PackageManagerUninstaller::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::managerMissing:
        return formatLocalized("%@ was left installed: Flatpak isn't installed on this computer.", {name});
    case Kind::refused:
        // The second argument is a whole sentence of its own, which is why the template has a full
        // stop before it.
        return formatLocalized("%@ was left installed. %@", {name, refusedNameMessage(PackageManager::flatpak)});
    case Kind::stillPresent:
        return formatLocalized("Flatpak finished, but %@ is still installed. Its data was kept.", {name});
    // Each kind not named above reads as a failure and shows the outcome's text, so this function
    // suits only runs that left the app installed.
    default:
        return formatLocalized("Flatpak couldn't remove %@, so its data was kept: %@", {name, outcome.text});
    }
}

std::string refusedNameMessage(PackageManager manager) {
    return formatLocalized("Brisklet didn't run %@: the name isn't one it can pass on safely.",
                           {std::string(PackageManagers::displayName(manager))});
}

}  // namespace vantorel::UninstallRunTexts
