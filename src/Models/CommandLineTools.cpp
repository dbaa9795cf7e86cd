/*
 * Supplies the per-manager facts behind an uninstall command, and the ids, sums and counts of scan
 * results and removal plans. `row` reaches a manager's name and command words by its enum value,
 * and `command` joins those words with the package name through `shellQuoted`. Standardized paths
 * serve as identity: the ids are built from them, and `totalBytes` compares them so that a folder
 * listed twice adds its bytes once.
 */
#include "Models/CommandLineTools.h"

#include <regex>
#include <set>

#include "Models/RawValues.h"
#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Longer names are refused by the managers themselves; refusing them here
// keeps an odd folder name from ever reaching a command line.
constexpr size_t longestPackageName = 214;

struct ManagerRow {
    PackageManager manager;
    std::string_view displayName;
    std::vector<std::string> prefix;
    const char* pattern;
};

// Rows must stand in the order of the `PackageManager` cases, because `row` indexes by enum value:
// `pipx` is 3 and must find the fourth row. The table is built on first use and lives until the
// program ends, so the reference `commandPrefix` returns stays valid.
const std::array<ManagerRow, 7>& rows() {
    static const std::array<ManagerRow, 7> table{{
        {PackageManager::homebrew, "Homebrew", {"brew", "uninstall", "--formula"}, "^[a-z0-9][a-z0-9@+._-]*$"},
        {PackageManager::homebrewCask, "Homebrew", {"brew", "uninstall", "--cask"}, "^[a-z0-9][a-z0-9@+._-]*$"},
        {PackageManager::npm,
         "npm",
         {"npm", "uninstall", "-g"},
         "^(@[A-Za-z0-9][A-Za-z0-9._~-]*/)?[A-Za-z0-9][A-Za-z0-9._~-]*$"},
        {PackageManager::pipx, "pipx", {"pipx", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9._-]*$"},
        {PackageManager::uv, "uv", {"uv", "tool", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9._-]*$"},
        {PackageManager::cargo, "Cargo", {"cargo", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9_-]*$"},
        // An application id: three or more dot-separated names, none starting with a digit or "-".
        {PackageManager::flatpak,
         "Flatpak",
         {"flatpak", "uninstall", "--noninteractive"},
         "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*){2,}$"},
    }};
    return table;
}

const ManagerRow& row(PackageManager manager) {
    return rows()[static_cast<size_t>(manager)];
}

constexpr RawValueTable<PackageManager, 7> rawValues{{{
    {PackageManager::homebrew, "homebrew"},
    {PackageManager::homebrewCask, "homebrewCask"},
    {PackageManager::npm, "npm"},
    {PackageManager::pipx, "pipx"},
    {PackageManager::uv, "uv"},
    {PackageManager::cargo, "cargo"},
    {PackageManager::flatpak, "flatpak"},
}}};

// `~` is left out, so an npm name such as `a~b` passes the naming rule yet gets quoted in a
// command line.
bool isShellSafe(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

}  // namespace

namespace PackageManagers {

std::string_view rawValue(PackageManager manager) {
    return rawValues.text(manager);
}

std::optional<PackageManager> fromRawValue(std::string_view raw) {
    return rawValues.parse(raw);
}

std::string_view displayName(PackageManager manager) {
    return row(manager).displayName;
}

const std::vector<std::string>& commandPrefix(PackageManager manager) {
    return row(manager).prefix;
}

// The whole name has to match, not just a part of it. No pattern lets a name begin with `-`, so
// `-g` is refused and cannot be taken for an option; npm's pattern accepts `@scope/tool`, and
// Homebrew's refuses capitals.
bool isValidPackageName(PackageManager manager, std::string_view name) {
    // Every accepted character is ASCII, so a byte count over the limit
    // already means too many characters.
    if (name.empty() || name.size() > longestPackageName) return false;
    // Compiling a regex is slow, so the patterns are compiled once, in row order, so that the
    // manager's value picks its own.
    static const std::array<std::regex, 7> patterns = [] {
        std::array<std::regex, 7> compiled;
        for (size_t i = 0; i < compiled.size(); ++i) compiled[i] = std::regex(rows()[i].pattern);
        return compiled;
    }();
    return std::regex_match(name.begin(), name.end(), patterns[static_cast<size_t>(manager)]);
}

}  // namespace PackageManagers

// Inside single quotes a POSIX shell takes everything literally except the quote itself, so each
// one closes the quoting, adds an escaped quote and opens it again: `it's` becomes `'it'\''s'`. An
// empty word becomes `''`, since otherwise it would vanish from the command line.
std::string shellQuoted(std::string_view word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), isShellSafe)) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string CommandLineToolInstall::id() const {
    return standardizedPath(folder);
}

std::vector<fs::path> CommandLineToolInstall::removalPaths() const {
    std::vector<fs::path> paths{folder};
    paths.insert(paths.end(), shims.begin(), shims.end());
    for (const auto& job : launchAgents) paths.push_back(job.plist);
    return paths;
}

// The raw value keeps apart two managers that name the same folder. Without a location, a Cargo
// tool called `ripgrep` gets `cargo:ripgrep`.
std::string PackageManagerTool::id() const {
    const std::string raw(PackageManagers::rawValue(manager));
    return raw + ":" + (locations.empty() ? name : standardizedPath(locations.front()));
}

std::string PackageManagerTool::command() const {
    std::string line;
    for (const auto& word : PackageManagers::commandPrefix(manager)) line += shellQuoted(word) + " ";
    return line + shellQuoted(name);
}

int64_t CommandLineToolScanResult::totalBytes() const {
    // Tools are sized per location, so two tools naming one folder each carry
    // its whole size; the total takes every location once.
    std::set<std::string> counted;
    int64_t total = 0;
    auto add = [&](const std::vector<std::string>& paths, int64_t bytes) {
        bool fresh = false;
        // `insert` has to stand left of `||`: the other way round, the first new path would
        // short-circuit the rest and leave them unrecorded, and a later tool naming them would be
        // added again.
        for (const auto& path : paths) fresh = counted.insert(path).second || fresh;
        if (fresh) total = ByteCount::sum(total, bytes);
    };
    for (const auto& tool : standalone) add({tool.id()}, tool.sizeBytes);
    for (const auto& tool : managed) {
        std::vector<std::string> paths;
        for (const auto& location : tool.locations) paths.push_back(standardizedPath(location));
        // A tool without locations is keyed by its id, so its bytes still count.
        if (paths.empty()) paths.push_back(tool.id());
        add(paths, tool.sizeBytes);
    }
    return total;
}

// Phase and states keep their defaults, so the plan starts in `review` and `state` answers
// `waiting` for each item.
CommandLineToolRemovalPlan CommandLineToolRemovalPlan::make(std::vector<StandaloneCommandLineTool> tools,
                                                            std::vector<PackageManagerTool> managed) {
    CommandLineToolRemovalPlan plan;
    plan.id = makeUuidString();
    plan.tools = std::move(tools);
    plan.managed = std::move(managed);
    return plan;
}

CommandLineToolRemovalPlan::ItemState CommandLineToolRemovalPlan::state(const std::string& itemID) const {
    const auto found = states.find(itemID);
    return found == states.end() ? ItemState{} : found->second;
}

// Counts entries of `states`, so an item that has none is not counted.
std::size_t CommandLineToolRemovalPlan::failedCount() const {
    return static_cast<std::size_t>(std::count_if(states.begin(), states.end(), [](const auto& entry) {
        return entry.second.kind == ItemState::Kind::failed || entry.second.kind == ItemState::Kind::managerMissing;
    }));
}

std::vector<LaunchAgentJob> CommandLineToolRemovalPlan::launchAgents() const {
    std::vector<LaunchAgentJob> jobs;
    for (const auto& tool : tools)
        jobs.insert(jobs.end(), tool.install.launchAgents.begin(), tool.install.launchAgents.end());
    return jobs;
}

}  // namespace vantorel
