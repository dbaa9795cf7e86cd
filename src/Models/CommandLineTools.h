#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Command-line tools from the scan to a removal: tools that install scripts
// put into hidden folders of the home folder, tools of package managers,
// one scan's result and one reviewed removal. Plain values; the scans and
// the removal belong to the command-line tools subsystem.
namespace vantorel {

// A user launch agent that starts a program of a tool. The job is stopped
// by its property-list file, never by its label alone: the label comes from
// a file the user can write and may name some other loaded job.
struct LaunchAgentJob {
    std::string label;
    std::filesystem::path plist;

    bool operator==(const LaunchAgentJob&) const = default;
};

// A script-installed tool as detection found it.
struct CommandLineToolInstall {
    enum class Source { shim, catalog };

    std::string name;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> shims;
    std::vector<LaunchAgentJob> launchAgents;
    std::vector<std::filesystem::path> kept;
    Source source = Source::catalog;

    // The standardized path of `folder`: the tool's identity.
    std::string id() const;
    // What a removal moves: the folder, the shims, then each launch agent's
    // property list. Kept paths never belong here.
    std::vector<std::filesystem::path> removalPaths() const;

    bool operator==(const CommandLineToolInstall&) const = default;
};

// A script-installed tool with what the scan measured.
struct StandaloneCommandLineTool {
    CommandLineToolInstall install;
    int64_t sizeBytes = 0;
    std::vector<std::string> settingsFiles;

    std::string id() const { return install.id(); }
    const std::string& name() const { return install.name; }
    const std::filesystem::path& folder() const { return install.folder; }

    bool operator==(const StandaloneCommandLineTool&) const = default;
};

// The package managers whose own uninstall commands remove their tools.
enum class PackageManager { homebrew, homebrewCask, npm, pipx, uv, cargo, flatpak };

namespace PackageManagers {

inline constexpr std::array<PackageManager, 7> allCases{
    PackageManager::homebrew, PackageManager::homebrewCask, PackageManager::npm,    PackageManager::pipx,
    PackageManager::uv,       PackageManager::cargo,        PackageManager::flatpak};

// The case name ("homebrewCask"), and back, exactly.
std::string_view rawValue(PackageManager manager);
std::optional<PackageManager> fromRawValue(std::string_view raw);
// "Homebrew" (formulae and casks), "npm", "pipx", "uv", "Cargo", "Flatpak".
std::string_view displayName(PackageManager manager);
// The uninstall command before the package name ("brew", "uninstall", "--cask").
const std::vector<std::string>& commandPrefix(PackageManager manager);
// At most 214 characters matching the manager's naming rule; a name that
// fails is never passed to the manager.
bool isValidPackageName(PackageManager manager, std::string_view name);

}  // namespace PackageManagers

// One tool a package manager installed.
struct PackageManagerTool {
    PackageManager manager = PackageManager::homebrew;
    std::string name;
    std::vector<std::filesystem::path> locations;
    std::optional<std::string> context;
    std::optional<std::filesystem::path> executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    int64_t sizeBytes = 0;

    // The manager's raw value, ":", then the standardized first location
    // (or the name when there is none).
    std::string id() const;
    // The uninstall command for the user to copy and run by hand, each word
    // that a shell would read specially put in single quotes. Never run by
    // the application: it runs `executable` with `arguments`.
    std::string command() const;
    bool canRun() const { return executable.has_value(); }

    bool operator==(const PackageManagerTool&) const = default;
};

// One word as a POSIX shell reads it back unchanged: as it is when it holds
// only [A-Za-z0-9@%+=:,./_-] (and is not empty), otherwise in single quotes.
std::string shellQuoted(std::string_view word);

// The outcome of one command-line tool scan.
struct CommandLineToolScanResult {
    std::vector<StandaloneCommandLineTool> standalone;
    std::vector<PackageManagerTool> managed;

    bool isEmpty() const { return standalone.empty() && managed.empty(); }
    // Bytes on disk of everything listed. A location that several tools
    // name (or that is also a tool's folder) is counted once.
    int64_t totalBytes() const;
    bool operator==(const CommandLineToolScanResult&) const = default;
};

// One removal of command-line tools, from review to its end.
struct CommandLineToolRemovalPlan {
    enum class Phase { review, checking, working, finished };

    struct ItemState {
        enum class Kind { failed, waiting, running, movedToTrash, removedByManager, managerMissing };
        Kind kind = Kind::waiting;
        std::string message;  // why, for `failed`

        static ItemState failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const ItemState&) const = default;
    };

    std::string id;  // a new UUID for every plan
    std::vector<StandaloneCommandLineTool> tools;
    std::vector<PackageManagerTool> managed;
    Phase phase = Phase::review;
    std::optional<std::string> refusal;
    std::map<std::string, ItemState> states;

    // A new plan under review, with a fresh id.
    static CommandLineToolRemovalPlan make(std::vector<StandaloneCommandLineTool> tools,
                                           std::vector<PackageManagerTool> managed);

    std::size_t itemCount() const { return tools.size() + managed.size(); }
    // `waiting` for an item without a state.
    ItemState state(const std::string& itemID) const;
    // Items that ended `failed` or `managerMissing`.
    std::size_t failedCount() const;
    // Every tool's launch agents, in tool order; a job two tools list
    // appears twice.
    std::vector<LaunchAgentJob> launchAgents() const;

    bool operator==(const CommandLineToolRemovalPlan&) const = default;
};

}  // namespace vantorel
