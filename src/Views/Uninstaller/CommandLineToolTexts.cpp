/*
 * Builds the wording for the tools list and for the removal sheet from the data passed in, keeping
 * no state between calls. The section's view model takes its row details, the list of ids and the
 * select-all state from here. The sheet model takes titles, explanations, per-tool status and
 * button text, most of which depend on the plan's phase. Fixed phrases go through localized or
 * formatLocalized, and paths through displayDirectoryPath.
 */
#include "CommandLineToolTexts.h"

#include <algorithm>

#include "Services/Cleaning/RemovalSizeLine.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller::CommandLineToolTexts {

namespace {

constexpr std::size_t shownSettingsNames = 8;

// One and zero have phrases of their own, because the format string only reads well for a plural.
std::string toolCommandCount(std::size_t count) {
    if (count == 1) return localized("1 command");
    if (count == 0) return localized("No commands");
    return formatLocalized("%lld commands", {static_cast<long long>(count)});
}

}  // namespace

std::string standaloneDetail(const StandaloneCommandLineTool& tool) {
    return displayDirectoryPath(tool.folder()) + " · " + toolCommandCount(tool.install.shims.size());
}

std::string managedDetail(const PackageManagerTool& tool) {
    std::string detail(PackageManagers::displayName(tool.manager));
    if (tool.context) detail += " · " + *tool.context;
    return detail;
}

// Script-installed tools come first, in the order the list shows them. Ids are not deduplicated,
// and selectAllState compares against the size of this list.
std::vector<std::string> allIDs(const CommandLineToolScanResult& tools) {
    std::vector<std::string> ids;
    ids.reserve(tools.standalone.size() + tools.managed.size());
    for (const auto& tool : tools.standalone) ids.push_back(tool.id());
    for (const auto& tool : tools.managed) ids.push_back(tool.id());
    return ids;
}

SelectAllTriState selectAllState(const CommandLineToolScanResult& tools, const std::set<std::string>& selected) {
    const auto ids = allIDs(tools);
    std::size_t ticked = 0;
    for (const auto& id : ids) ticked += selected.contains(id) ? 1 : 0;
    // Zero is tested before the full count, so an empty list gives none and not all. With three
    // listed tools, two of them ticked, and one stale id in the selection, ticked is 2 and the
    // answer is mixed.
    if (ticked == 0) return SelectAllTriState::none;
    return ticked == ids.size() ? SelectAllTriState::all : SelectAllTriState::mixed;
}

std::string titleText(const CommandLineToolRemovalPlan& plan) {
    using Phase = CommandLineToolRemovalPlan::Phase;
    // The finished phase is handled first, so the questions below are asked only while the removal
    // is still ahead or under way.
    if (plan.phase == Phase::finished)
        return localized(plan.failedCount() > 0 ? "Some tools weren't removed" : "Command-line tools removed");
    if (plan.itemCount() == 1) {
        // The single item may sit in either list. Reading managed.front() relies on a count of one
        // meaning that managed holds the item whenever tools is empty.
        const auto name = !plan.tools.empty() ? plan.tools.front().name() : plan.managed.front().name;
        return formatLocalized("Remove %@?", {name});
    }
    return formatLocalized("Remove %lld command-line tools?", {static_cast<long long>(plan.itemCount())});
}

// The two kinds of tool are removed differently, so each adds its own paragraph. A plan with both
// gets the two joined by a space, and an empty plan gets no text.
std::string introText(const CommandLineToolRemovalPlan& plan) {
    std::string text;
    if (!plan.tools.empty())
        text = localized(
            "Each tool's folder and the commands that start it move to the Trash, so you can put them back until "
            "you empty it. Settings, keys and history inside the folder go with it. Brisklet first checks that "
            "nothing is using these files.");
    if (!plan.managed.empty()) {
        if (!text.empty()) text += " ";
        text += localized(
            "Tools a package manager installed are removed by that manager, with its own checks. It deletes them "
            "permanently. They aren't moved to the Trash.");
    }
    return text;
}

std::string settingsLine(const std::vector<std::string>& names) {
    // Taking the smaller number keeps the copy within the list. Ten names give eight listed and "
    // and 2 more"; exactly eight give no tail. An empty list would leave the opening words alone,
    // so the sheet model skips the call then.
    const auto shown = std::min(names.size(), shownSettingsNames);
    const std::vector<std::string> listed(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shown));
    auto text = localized("Your settings go too: ") + formatList(listed);
    if (names.size() > shown) text += formatLocalized(" and %lld more", {static_cast<long long>(names.size() - shown)});
    return text;
}

std::string backgroundJobLine(const LaunchAgentJob& job) {
    return formatLocalized("Brisklet stops the background job %@ first.", {job.label});
}

// Returning no value, not an empty string, lets the caller tell that nothing stays without looking
// at the text.
std::optional<std::string> keptLine(const CommandLineToolInstall& install) {
    if (install.kept.empty()) return std::nullopt;
    std::vector<std::string> places;
    for (const auto& place : install.kept) places.push_back(displayDirectoryPath(place));
    return localized("Stays: ") + formatList(places);
}

std::string missingManagerLine(const PackageManagerTool& tool) {
    return formatLocalized("Brisklet couldn't find %@ on this Mac. Copy the command and run it in Terminal.",
                           {std::string(PackageManagers::displayName(tool.manager))});
}

// The totals are kept apart because files in the Trash still take up space until it is emptied,
// while a package manager frees its space at once.
std::string sizeLine(const CommandLineToolRemovalPlan& plan) {
    const auto toTrash =
        RemovalSizeLine::total(plan.tools, [](const StandaloneCommandLineTool& tool) { return tool.sizeBytes; });
    const auto permanently =
        RemovalSizeLine::total(plan.managed, [](const PackageManagerTool& tool) { return tool.sizeBytes; });
    return RemovalSizeLine::text(toTrash, permanently);
}

StatusLabel status(const CommandLineToolRemovalPlan::ItemState& state) {
    using Kind = CommandLineToolRemovalPlan::ItemState::Kind;
    switch (state.kind) {
    case Kind::waiting:
        // A waiting tool gets the default label: no look and no text.
        return {};
    case Kind::running:
        return {StatusLabel::Look::spinner, {}};
    case Kind::movedToTrash:
        // Both successful outcomes share the look done. Their texts differ because only this one
        // can be put back from the Trash.
        return {StatusLabel::Look::done, localized("Moved to Trash")};
    case Kind::removedByManager:
        return {StatusLabel::Look::done, localized("Removed")};
    case Kind::managerMissing:
        return {StatusLabel::Look::notRun, localized("Not run")};
    case Kind::failed:
        return {StatusLabel::Look::failed, localized("Not removed")};
    }
    return {};
}

// The size line stays up through checking, as nothing has been removed yet. Once finished, a plan
// with two failures reads "2 not removed".
std::string footerStatus(const CommandLineToolRemovalPlan& plan) {
    using Phase = CommandLineToolRemovalPlan::Phase;
    switch (plan.phase) {
    case Phase::review:
    case Phase::checking:
        return sizeLine(plan);
    case Phase::working:
        return localized("Removing…");
    case Phase::finished:
        if (plan.failedCount() == 0) return localized("All removed");
        return formatLocalized("%lld not removed", {static_cast<long long>(plan.failedCount())});
    }
    return {};
}

std::string confirmTitle(const CommandLineToolRemovalPlan& plan) {
    // Checking comes before the refusal, so a new attempt shows its progress even if the plan
    // still carries the earlier refusal.
    if (plan.phase == CommandLineToolRemovalPlan::Phase::checking) return localized("Checking...");
    if (plan.refusal) return localized("Try Again");
    return formatLocalized("Remove %lld", {static_cast<long long>(plan.itemCount())});
}

}  // namespace vantorel::Uninstaller::CommandLineToolTexts
