#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/CommandLineTools.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/CommandLineTools/Scan/CommandLineToolCatalog.h"

// Which hidden folders of the home folder are command-line tools that an
// install script put there, and what belongs to each. A folder is a tool
// when the tool catalog names it, or when a start command in ~/.local/bin
// leads only into it. Everything here only reads the file system, reports
// no error (what cannot be read is left out), holds no state and may run on
// any thread. Paths are standardized (no "." or "..", no trailing slash,
// links not resolved) and compared exactly, letter case included.
//
// Sources: start-command leads in CommandLineToolScanPolicyLeads.cpp; launch
// agents, settings files and the detection itself in
// CommandLineToolScanPolicy.cpp.
namespace vantorel::CommandLineToolScanPolicy {

// Hidden home folders that many programs share (".local", ".config",
// ".cargo", ...), written without "~/". No catalog row may name one, and no
// start command may claim the first component of one.
const std::set<std::string>& sharedFolders();

// ---- Start-command leads ------------------------------------------------

// Where a start command leads: for a chain of links, each link's target in
// turn (the last is the final file); for a launcher script, every word that
// names an absolute path, in text order.
struct ShimLead {
    std::vector<std::string> paths;
    bool isScript = false;
    std::optional<std::string> program;  // the file the start command runs

    bool operator==(const ShimLead&) const = default;
};

struct ShimLeadAt {
    std::filesystem::path shim;  // standardized, in ~/.local/bin
    ShimLead lead;

    bool operator==(const ShimLeadAt&) const = default;
};

// Programs in these folders (and /dev/null) are interpreters or system
// commands, never a tool's own program.
bool isSystemPath(std::string_view path);

// A folder itself (a link to one does not count) inside the home folder,
// reached without any link below the home folder.
bool isRealFolder(const std::filesystem::path& folder, const std::filesystem::path& home);

// The leads of the visible entries of ~/.local/bin, in code-point order of
// their names; none when ~/.local/bin is a link or reached through one.
std::vector<ShimLeadAt> shimLeads(const std::filesystem::path& home);
// Follows at most seven links to a regular file; a plain file is read as a
// launcher script.
std::optional<ShimLead> shimLead(const std::filesystem::path& shim, const std::filesystem::path& home);
// A script of at most 4,096 bytes of UTF-8 that begins with "#!".
std::optional<ShimLead> scriptLead(const std::filesystem::path& file, const std::filesystem::path& home);

// ---- Launch agents, settings files --------------------------------------

// The user launch agents whose job runs a program inside `folder`, in
// property-list file-name order.
std::vector<LaunchAgentJob> launchAgents(const std::filesystem::path& folder, const std::filesystem::path& home);
// The program a launch agent's job runs: "Program", else the first of
// "ProgramArguments"; for a system interpreter its script argument.
std::optional<std::string> startedProgram(const nlohmann::json& propertyList);

// Names of settings-like files directly inside a tool's folder, in Finder
// order; they leave with the folder.
std::vector<std::string> settingsFiles(const std::filesystem::path& folder);
bool looksLikeSettings(std::string_view name);

// ---- Detection ----------------------------------------------------------

using Environment = std::map<std::string, std::string>;

// The script-installed tools of the home folder, in Finder order of their
// names. The environment only locates the AI-model stores, which are never
// tools.
std::vector<CommandLineToolInstall> pairedInstalls(const std::filesystem::path& home,
                                                   const CommandLineToolCatalog& catalog,
                                                   const AppDotFolderCatalog& appCatalog,
                                                   const Environment& environment);

// Lower-case hidden-folder names no start command may claim: the first
// component of each shared folder and of each app dot folder.
std::set<std::string> deniedTopLevelNames(const AppDotFolderCatalog& appCatalog);
// The hidden folder (".acme") a lead belongs to, when every path it names
// lies in that one folder and the start command is named after the tool
// ("acme", "acme-server").
std::optional<std::string> pairedTopLevelName(const ShimLead& lead, std::string_view shimName,
                                              const std::string& homePath, const std::set<std::string>& denied);
// The lead runs a program inside `folder` and names nothing outside it.
bool leadsOnlyInto(const ShimLead& lead, const std::string& folder);
// The folder holds a ".git" entry of any kind.
bool holdsRepository(const std::filesystem::path& folder);

// Every path a command-line tool removal may touch right now: the folders,
// start commands and launch-agent files of the tools detected afresh.
// Costs a whole detection: compute it once per removal.
std::set<std::string> eligiblePaths(const std::filesystem::path& home, const CommandLineToolCatalog& catalog,
                                    const AppDotFolderCatalog& appCatalog);

// Finder order of names: letter case ignored, runs of digits by value.
bool precedesInFinderOrder(std::string_view a, std::string_view b);

}  // namespace vantorel::CommandLineToolScanPolicy
