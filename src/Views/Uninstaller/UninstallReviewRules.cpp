/*
 * Works out the wording and button choices of the uninstall review from a plan, without keeping
 * any state. homebrewCandidates() is the deciding test: the introduction and both button titles
 * ask it, so they switch between the Homebrew and the Trash wording together. Because it looks at
 * ticks, the texts have to be asked for again after a tick changes.
 */
#include "UninstallReviewRules.h"

#include "Services/Apps/LinuxApps.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller::UninstallReview {

// An app without a bundle item, or with its bundle unticked, does not count even if a cask
// installed it. The result holds copies in plan order, so changing them leaves the plan as it was.
std::vector<UninstallAppPlan> homebrewCandidates(const UninstallPlan& plan) {
    std::vector<UninstallAppPlan> candidates;
    for (const auto& app : plan.apps) {
        const auto* bundle = app.bundleItem();
        if (app.app.homebrewCask && bundle && bundle->isSelected) candidates.push_back(app);
    }
    return candidates;
}

// Exactly one app is named; any other number is counted, so an empty plan never reaches front().
std::string titleText(const UninstallPlan& plan) {
    if (plan.apps.size() == 1) return formatLocalized("Uninstall %@?", {plan.apps.front().app.name});
    return formatLocalized("Uninstall %lld apps?", {static_cast<long long>(plan.apps.size())});
}

// Three wordings: no candidate gives the Trash text, one is named in the singular, and several are
// joined into a list in the plural. Apps that are not candidates are not named even when the plan
// holds them.
std::string introText(const UninstallPlan& plan) {
    const auto candidates = homebrewCandidates(plan);
    if (candidates.empty())
        return localized(
            "Brisklet moves each app and the items you keep ticked to the Trash. Nothing is deleted "
            "permanently, so you can put anything back if you change your mind.");
    if (candidates.size() == 1)
        return formatLocalized(
            "Homebrew installed %@. Remove with Homebrew runs the cask’s own uninstall: it deletes the app "
            "permanently, may stop its background services and delete its helper tools and installer files "
            "permanently too, and Homebrew forgets it. Move All to Trash keeps the app recoverable, but Homebrew "
            "still lists it. Ticked leftovers that are still there afterwards move to the Trash.",
            {candidates.front().app.name});
    std::vector<std::string> names;
    for (const auto& candidate : candidates) names.push_back(candidate.app.name);
    return formatLocalized(
        "Homebrew installed %@. Remove with Homebrew runs each cask’s own uninstall: it deletes those apps "
        "permanently, may stop their background services and delete their helper tools and installer files "
        "permanently too, and Homebrew forgets them. Move All to Trash keeps them recoverable, but Homebrew still "
        "lists them. Ticked leftovers that are still there afterwards move to the Trash.",
        {formatList(names)});
}

// No value means there is no second button, since the primary one then already moves things to the
// Trash.
std::optional<std::string> secondaryButtonTitle(const UninstallPlan& plan) {
    if (homebrewCandidates(plan).empty()) return std::nullopt;
    return localized("Move All to Trash");
}

// The count covers ticked items, not apps: one app with four ticked items gives "Move 4 to Trash".
// The cast matches the %lld placeholder.
std::string primaryButtonTitle(const UninstallPlan& plan) {
    if (!homebrewCandidates(plan).empty()) return localized("Remove with Homebrew");
    return formatLocalized("Move %lld to Trash", {static_cast<long long>(plan.totalSelectedItems())});
}

std::string sizeLine(const UninstallPlan& plan) {
    return formatLocalized("Moving %@ to Trash", {formatBytes(plan.totalSelectedBytes())});
}

// Takes the plan by value, so the caller's own copy keeps its flags. The flag is set on every app,
// whether or not a cask installed it.
UninstallPlan removingThroughHomebrew(UninstallPlan plan, bool throughHomebrew) {
    for (auto& app : plan.apps) app.removesThroughHomebrew = throughHomebrew;
    return plan;
}

// The Homebrew note depends on the cask alone, so unlike homebrewCandidates() it stays when the
// bundle is unticked. An empty ownership note is skipped so that no blank entry appears.
std::vector<std::string> appNotes(const UninstallAppPlan& app) {
    std::vector<std::string> notes;
    if (app.app.homebrewCask) notes.push_back(localized("Installed by Homebrew"));
    if (app.app.linuxInstall)
        if (auto note = LinuxApps::ownershipNote(*app.app.linuxInstall); !note.empty())
            notes.push_back(std::move(note));
    if (app.quitsAppFirst()) notes.push_back(localized("will be quit first"));
    return notes;
}

// Empty text means the item is not held back for another app.
std::string keptNote(const UninstallItem& item) {
    if (!item.keptForApp) return {};
    return formatLocalized("Kept, still used by %@", {*item.keptForApp});
}

// Arguments fill the placeholders in order, so the uninstaller's name must come before the
// group's. Any other kind gets the counted sentence, such as 2 of 5 apps picked.
std::string partialSuiteText(const PartialSuite& suite) {
    if (suite.kind == PartialSuite::Kind::uninstallerRemoved)
        return formatLocalized(
            "%@ is the uninstaller that came with %@. Open it first, so it can remove the parts it "
            "installed outside this folder.",
            {suite.uninstallerName, suite.groupName});
    return formatLocalized(
        "You picked %lld of %lld apps in %@. Removing only some of them can stop its own "
        "uninstaller from removing the rest.",
        {static_cast<long long>(suite.pickedCount), static_cast<long long>(suite.totalCount), suite.groupName});
}

}  // namespace vantorel::Uninstaller::UninstallReview
