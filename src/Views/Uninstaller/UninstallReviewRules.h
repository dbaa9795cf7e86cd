#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/UninstallPlans.h"

// The texts and choices of the uninstall review, as plain functions of the
// plan the sheet holds: its title and introduction, which apps Homebrew
// could remove, the footer's buttons and size line, and the plan handed
// back when a button confirms.
namespace vantorel::Uninstaller::UninstallReview {

// App plans whose app came from a Homebrew cask and whose bundle is ticked.
std::vector<UninstallAppPlan> homebrewCandidates(const UninstallPlan& plan);
std::string titleText(const UninstallPlan& plan);
std::string introText(const UninstallPlan& plan);
// "Move All to Trash" while Homebrew could remove an app; else none.
std::optional<std::string> secondaryButtonTitle(const UninstallPlan& plan);
std::string primaryButtonTitle(const UninstallPlan& plan);
std::string sizeLine(const UninstallPlan& plan);
// The plan with every app going through Homebrew, or none of them.
UninstallPlan removingThroughHomebrew(UninstallPlan plan, bool throughHomebrew);
// The line under an app's name: "Installed by Homebrew" and "will be quit
// first", those that apply.
std::vector<std::string> appNotes(const UninstallAppPlan& app);
std::string keptNote(const UninstallItem& item);
// The partial-suite warning's sentence.
std::string partialSuiteText(const PartialSuite& suite);

}  // namespace vantorel::Uninstaller::UninstallReview
