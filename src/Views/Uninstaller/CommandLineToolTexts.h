#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Services/Cleaning/SafeFirstSelectAll.h"

// What the command-line tools section and the removal review say, as plain
// functions of the scan result and of the plan the store publishes.
namespace vantorel::Uninstaller::CommandLineToolTexts {

// ---- Section ----
// "~/.local/share/rg · 1 command"
std::string standaloneDetail(const StandaloneCommandLineTool& tool);
// "Homebrew · <context>", or the manager alone.
std::string managedDetail(const PackageManagerTool& tool);
// Every listed tool's id: the script-installed ones, then the others.
std::vector<std::string> allIDs(const CommandLineToolScanResult& tools);
// Counts only listed tools: stale ids in the selection do not.
SelectAllTriState selectAllState(const CommandLineToolScanResult& tools, const std::set<std::string>& selected);

// ---- Review sheet ----
std::string titleText(const CommandLineToolRemovalPlan& plan);
std::string introText(const CommandLineToolRemovalPlan& plan);
// "Your settings go too: a, b and c", at most eight names, then " and 1 more".
std::string settingsLine(const std::vector<std::string>& names);
std::string backgroundJobLine(const LaunchAgentJob& job);
// "Stays: " and the kept places; none when nothing stays.
std::optional<std::string> keptLine(const CommandLineToolInstall& install);
std::string missingManagerLine(const PackageManagerTool& tool);
// "Moving 40 MB to Trash, freeing 12 MB" and its shorter forms.
std::string sizeLine(const CommandLineToolRemovalPlan& plan);

// What a tool's title line shows of its state.
struct StatusLabel {
    enum class Look { none, spinner, done, notRun, failed };
    Look look = Look::none;
    std::string text;
    bool operator==(const StatusLabel&) const = default;
};
StatusLabel status(const CommandLineToolRemovalPlan::ItemState& state);

// The footer's text left of the buttons, by phase.
std::string footerStatus(const CommandLineToolRemovalPlan& plan);
// The confirm button in review and checking.
std::string confirmTitle(const CommandLineToolRemovalPlan& plan);

}  // namespace vantorel::Uninstaller::CommandLineToolTexts
