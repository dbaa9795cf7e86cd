#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Services/CommandLineTools/PackageManagerUninstaller.h"
#include "Services/Deletion/Report/DeletionReport.h"

// The texts that tell the user what an uninstall, a leftover cleanup or a
// command-line tool removal did not do, the reason a held app shows, and
// the order of items in a plan. Pure functions of their arguments,
// localised when made.
namespace vantorel::UninstallRunTexts {

// Why an app meant for Homebrew went to the Trash instead.
struct HomebrewFallbackReason {
    enum class Kind { refused, notListed, stillPresent, managerMissing };
    Kind kind = Kind::notListed;
    std::string message;  // Homebrew's own words, for `refused`

    static HomebrewFallbackReason refused(std::string message) { return {Kind::refused, std::move(message)}; }
    static HomebrewFallbackReason of(Kind kind) { return {kind, {}}; }
    bool operator==(const HomebrewFallbackReason&) const = default;
};

// Names the apps whose return kept some leftovers: each kept item's owner
// is its headline (a removed app's leftovers carry that app's name there),
// named once each, in plain string order.
std::string keptOwnersMessage(const std::vector<UninstallItem>& kept);

// Review order: by category, then the larger first.
bool uninstallItemOrder(const UninstallItem& first, const UninstallItem& second);

// The reason a bundle that stayed shows: a skip first, then the deleter's
// reason for it; a missing Full Disk Access or no word at all reads as
// `unknown`. `bundlePath` is standardized.
CleanFailureReason heldAppReason(const std::string& bundlePath, const DeletionReport* bundleReport);

// The session note for an app that fell back from Homebrew to the Trash.
std::string homebrewFallbackNote(const std::string& name, const HomebrewFallbackReason& reason, bool movedToTrash);
// Homebrew said something went wrong, yet the app is gone.
std::string homebrewProblemNote(const std::string& name, const std::string& message);
// The apps that did not quit, in the given order.
std::string stillOpenMessage(const std::vector<InstalledApp>& apps);
// The bundle deletion failed as a whole: one app by name, several together.
std::string bundleDeletionFailedMessage(const std::vector<std::string>& names);

// ---- Command-line tools -------------------------------------------------------
std::string toolStillPresent(PackageManager manager, const std::string& name);
std::string toolFolderNotMoved();
// The manager was not run: the tool's name failed the check before it.
std::string refusedNameMessage(PackageManager manager);
// Why a Flatpak stayed installed with its data.
std::string flatpakKeptNote(const std::string& name, const PackageManagerUninstaller::Outcome& outcome);

}  // namespace vantorel::UninstallRunTexts
