#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Command-line tools from the scan to a removal: tools that install scripts
// put into hidden folders of the home folder, tools of package managers,
// one scan's result and one reviewed removal. Plain values; the scans and
// the removal belong to the command-line tools subsystem.
namespace vantorel {

// A user launch agent that starts a program of a tool.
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

    bool operator==(const CommandLineToolInstall&) const = default;
};

// A script-installed tool with what the scan measured.
struct StandaloneCommandLineTool {
    CommandLineToolInstall install;
    int64_t sizeBytes = 0;
    std::vector<std::string> settingsFiles;

    bool operator==(const StandaloneCommandLineTool&) const = default;
};

// The package managers whose own uninstall commands remove their tools.
enum class PackageManager { homebrew, homebrewCask, npm, pipx, uv, cargo };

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

    bool operator==(const PackageManagerTool&) const = default;
};

// The outcome of one command-line tool scan.
struct CommandLineToolScanResult {
    std::vector<StandaloneCommandLineTool> standalone;
    std::vector<PackageManagerTool> managed;

    bool isEmpty() const { return standalone.empty() && managed.empty(); }
    bool operator==(const CommandLineToolScanResult&) const = default;
};

// One removal of command-line tools, from review to its end.
struct CommandLineToolRemovalPlan {
    enum class Phase { review, checking, working, finished };

    struct ItemState {
        enum class Kind { failed, waiting, running, movedToTrash, removedByManager, managerMissing };
        Kind kind = Kind::waiting;
        std::string message;  // why, for `failed`

        bool operator==(const ItemState&) const = default;
    };

    std::string id;  // a new UUID for every plan
    std::vector<StandaloneCommandLineTool> tools;
    std::vector<PackageManagerTool> managed;
    Phase phase = Phase::review;
    std::optional<std::string> refusal;
    std::map<std::string, ItemState> states;

    bool operator==(const CommandLineToolRemovalPlan&) const = default;
};

}  // namespace vantorel
