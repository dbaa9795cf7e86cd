/*
 * Finds command-line tools that live in a hidden folder of the home and pairs each with its start
 * commands, launch agents and kept files. pairedInstalls reads the shim leads once, fills a table
 * keyed by standardized folder path from the catalog and then from the shims, drops folders with
 * AI-model stores and sorts the rest. eligiblePaths repeats that detection to collect the removal
 * paths. The tests lean towards refusal: one stray path in a shim's lead is enough to leave the
 * shim unpaired. Nothing is kept between calls except the constant set of shared names.
 */
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/AppBundles.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/FileChecks.h"
#include "Platform/AsciiCase.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CommandLineToolScanPolicy {
namespace {

namespace fs = std::filesystem;

// The item itself can be read, links not followed: a dangling link exists.
bool itemExists(const fs::path& url) {
    struct stat info {};
    return ::lstat(standardizedPath(url).c_str(), &info) == 0;
}

// A folder that cannot be listed gives the same empty result as one without visible entries.
std::vector<std::string> visibleNames(const fs::path& folder) {
    auto names = FileChecks::listNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });
    return names;
}

// One row of the working table of detection, by folder path.
struct Found {
    std::string name;
    CommandLineToolInstall::Source source;
    std::vector<fs::path> shims;
    std::vector<fs::path> kept;
};

// Both detection passes use this test, so a folder holding a ".git" entry is left out whichever
// way it was found.
bool isCandidateFolder(const fs::path& folder, const fs::path& home) {
    return isRealFolder(folder, home) && !holdsRepository(folder);
}

// A catalog folder that passes the candidate test gets a row even when no shim leads to it. A shim
// is attached only if the catalog names it and its lead stays in the folder, so a command of the
// same name that starts something elsewhere is not claimed.
void addCatalogInstalls(const CommandLineToolCatalog& catalog, const std::vector<ShimLeadAt>& leads,
                        const fs::path& home, std::map<std::string, Found>& table) {
    for (const auto& entry : catalog.entries()) {
        const auto folder = CommandLineToolCatalog::url(entry.folder, home);
        if (!folder || !isCandidateFolder(*folder, home)) continue;
        const std::string folderPath = standardizedPath(*folder);
        std::set<std::string> expected;
        for (const auto& shim : entry.shims)
            if (const auto url = CommandLineToolCatalog::url(shim, home)) expected.insert(standardizedPath(*url));
        Found found{entry.name, CommandLineToolInstall::Source::catalog, {}, {}};
        for (const auto& [shim, lead] : leads)
            if (expected.contains(shim.string()) && leadsOnlyInto(lead, folderPath)) found.shims.push_back(shim);
        // Kept paths that are not on disk are left out; a dangling link counts as present.
        for (const auto& kept : entry.kept)
            if (const auto url = CommandLineToolCatalog::url(kept, home); url && itemExists(*url))
                found.kept.push_back(*url);
        table[folderPath] = std::move(found);
    }
}

// Must run after addCatalogInstalls: a folder already in the table keeps its name and source and
// merely gains the shim, unless it has it. Otherwise the shim founds a new row, named after the
// folder without its dot, so ".foo" becomes "foo".
void addShimInstalls(const std::vector<ShimLeadAt>& leads, const fs::path& home, const std::set<std::string>& denied,
                     std::map<std::string, Found>& table) {
    const std::string homePath = standardizedPath(home);
    const auto listed = FileChecks::listNames(home).value_or(std::vector<std::string>{});
    const std::set<std::string> homeNames(listed.begin(), listed.end());
    for (const auto& [shim, lead] : leads) {
        const auto name = pairedTopLevelName(lead, shim.filename().string(), homePath, denied);
        // The name must match the home listing in its exact spelling. On a volume that ignores
        // case, a lookup of ".Foo" would also succeed for ".foo" and could give one folder two
        // rows.
        if (!name || !homeNames.contains(*name)) continue;
        const fs::path folder = home / *name;
        const std::string folderPath = standardizedPath(folder);
        if (auto known = table.find(folderPath); known != table.end()) {
            auto& shims = known->second.shims;
            if (std::find(shims.begin(), shims.end(), shim) == shims.end()) shims.push_back(shim);
            continue;
        }
        if (!isCandidateFolder(folder, home)) continue;
        table[folderPath] = Found{name->substr(1), CommandLineToolInstall::Source::shim, {shim}, {}};
    }
}

// AI-model stores are measured and offered by the large-file scan; a
// hidden folder that is, or holds, one is never a tool.
void dropModelStores(const fs::path& home, const Environment& environment, std::map<std::string, Found>& table) {
    std::vector<std::string> roots;
    for (const auto& root : AIModelScanPolicy::allRoots(home, environment))
        roots.push_back(lowercased(standardizedPath(root)));
    // A row goes when a store is the folder itself or lies below it: a store at "~/.foo/models"
    // removes the row "~/.foo". Both sides are lower-cased, so a difference in case cannot hide a
    // store.
    std::erase_if(table, [&](const auto& row) {
        const std::string folder = lowercased(row.first);
        return std::any_of(roots.begin(), roots.end(),
                           [&](const std::string& root) { return PathContainment::isSameOrInside(root, folder); });
    });
}

Environment currentEnvironment() {
    return AIModelScanPolicy::processEnvironment();
}

}  // namespace

// Paths relative to the home, without "~/". They are read in two ways: the catalog check refuses
// an exact match, while deniedTopLevelNames takes the first part, so ".local/share" bars the whole
// of ".local" from shim pairing.
const std::set<std::string>& sharedFolders() {
    static const std::set<std::string> folders{
        ".local",       ".local/share",   ".local/bin",
        ".local/state", ".local/lib",     ".config",
        ".cache",       ".Trash",         ".ssh",
        ".gnupg",       ".git",           ".aws",
        ".azure",       ".kube",          ".nvm",
        ".rbenv",       ".pyenv",         ".rustup",
        ".cargo",       ".volta",         ".mise",
        ".asdf",        ".sdkman",        ".nodenv",
        ".goenv",       ".jenv",          ".bun",
        ".deno",        ".npm",           ".npm-global",
        ".yarn",        ".pnpm-store",    ".gem",
        ".bundle",      ".pub-cache",     ".gradle",
        ".m2",          ".ivy2",          ".sbt",
        ".ghcup",       ".cabal",         ".stack",
        ".opam",        ".elan",          ".julia",
        ".juliaup",     ".dotnet",        ".conda",
        ".nimble",      ".wasmtime",      ".wasmer",
        ".gemini",      ".cursor",        ".cursor-server",
        ".vscode",      ".vscode-server", ".vscode-insiders",
        ".claude",      ".codeium",       ".windsurf",
        ".kiro",        ".docker",        ".orbstack",
        ".rd",          ".colima",        ".lmstudio",
        ".ollama",      ".android",
    };
    return folders;
}

// ---- Launch agents, settings files --------------------------------------

std::vector<LaunchAgentJob> launchAgents(const fs::path& folder, const fs::path& home) {
    const fs::path agents = home / "Library/LaunchAgents";
    const std::string folderPath = standardizedPath(folder);
    auto names = visibleNames(agents);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".plist"); });
    std::sort(names.begin(), names.end());
    std::vector<LaunchAgentJob> jobs;
    for (const auto& name : names) {
        const fs::path plist = standardizedPath(agents / name);
        // From here on, a file that misses a condition is skipped and the scan goes on with the
        // next one.
        if (!FileChecks::isRegularFile(plist)) continue;
        const auto propertyList = AppBundles::readPropertyList(plist);
        if (!propertyList || !propertyList->is_object()) continue;
        const auto label = propertyList->find("Label");
        if (label == propertyList->end() || !label->is_string() || label->get<std::string>().empty()) continue;
        const auto program = startedProgram(*propertyList);
        // A bare command such as "node" gives no location to compare with the folder, so the job
        // is not claimed.
        if (!program || !program->starts_with("/")) continue;
        if (!PathContainment::isInside(standardizedPath(*program), folderPath)) continue;
        jobs.push_back({label->get<std::string>(), plist});
    }
    return jobs;
}

// "Program" wins over the first item of "ProgramArguments". One item that is not a string leaves
// the arguments empty as a whole. If /bin/sh counts as a system path, the arguments "/bin/sh",
// "/Users/me/.foo/run.sh" give the script, and "/bin/sh", "-c", "run" give none.
std::optional<std::string> startedProgram(const nlohmann::json& propertyList) {
    std::vector<std::string> arguments;
    if (const auto list = propertyList.find("ProgramArguments");
        list != propertyList.end() && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const auto& item) { return item.is_string(); }))
        for (const auto& item : *list) arguments.push_back(item.get<std::string>());
    std::optional<std::string> program;
    if (const auto given = propertyList.find("Program"); given != propertyList.end() && given->is_string())
        program = given->get<std::string>();
    else if (!arguments.empty())
        program = arguments.front();
    if (!program) return std::nullopt;
    if (!isSystemPath(*program)) return program;
    // A system interpreter runs its first argument; a shell given a command
    // option ("-c") runs no file we could name.
    if (arguments.size() >= 2 && !arguments[1].starts_with("-")) return arguments[1];
    return std::nullopt;
}

// Uses listNames directly, because visibleNames would drop files such as ".env". The result holds
// bare names, not full paths.
std::vector<std::string> settingsFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : FileChecks::listNames(folder).value_or(std::vector<std::string>{}))
        if (looksLikeSettings(name) && FileChecks::isRegularFile(folder / name)) names.push_back(name);
    std::sort(names.begin(), names.end(), precedesInFinderOrder);
    return names;
}

// Judges by the name alone, ignoring case. "Config.json" and "auth-token.json" match, but "config"
// without a dot does not. A ".md" file counts unless it begins like a readme, changelog or
// license, so "AGENTS.md" matches and "README.md" does not.
bool looksLikeSettings(std::string_view name) {
    const std::string lower = lowercased(name);
    if (lower.starts_with(".env") || lower.starts_with("credentials")) return true;
    if (lower.starts_with("auth") && lower.ends_with(".json")) return true;
    if (lower.starts_with("config.") || lower.starts_with("settings.")) return true;
    if (lower.ends_with(".toml") || lower.ends_with(".yaml") || lower.ends_with(".yml")) return true;
    if (lower.ends_with(".md"))
        return !(lower.starts_with("readme") || lower.starts_with("changelog") || lower.starts_with("license"));
    return false;
}

// ---- Detection ----------------------------------------------------------

std::vector<CommandLineToolInstall> pairedInstalls(const fs::path& home, const CommandLineToolCatalog& catalog,
                                                   const AppDotFolderCatalog& appCatalog,
                                                   const Environment& environment) {
    const auto leads = shimLeads(home);
    std::map<std::string, Found> table;
    // The catalog goes first, so its names win over those derived from shims. The model stores are
    // dropped last, so that rows from both passes are filtered.
    addCatalogInstalls(catalog, leads, home, table);
    addShimInstalls(leads, home, deniedTopLevelNames(appCatalog), table);
    dropModelStores(home, environment, table);

    std::vector<CommandLineToolInstall> installs;
    for (auto& [folderPath, found] : table) {
        std::sort(found.shims.begin(), found.shims.end(),
                  [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
        const fs::path folder(folderPath);
        installs.push_back({found.name, folder, std::move(found.shims), launchAgents(folder, home),
                            std::move(found.kept), found.source});
    }
    // The rows arrive from the map in folder-path order, and the stable sort keeps that order
    // between names that compare equal.
    std::stable_sort(installs.begin(), installs.end(),
                     [](const auto& a, const auto& b) { return precedesInFinderOrder(a.name, b.name); });
    return installs;
}

// The names keep their dot and are lower-cased, so a lookup must lower-case its name too. An app
// folder "~/.config/foo" yields ".config", which bars that whole top-level folder and not just the
// part below it.
std::set<std::string> deniedTopLevelNames(const AppDotFolderCatalog& appCatalog) {
    std::set<std::string> denied;
    auto addFirstPart = [&](std::string_view path) {
        const auto start = path.find_first_not_of('/');
        if (start == std::string_view::npos) return;
        path.remove_prefix(start);
        denied.insert(lowercased(path.substr(0, path.find('/'))));
    };
    for (const auto& folder : sharedFolders()) addFirstPart(folder);
    for (const auto& entry : appCatalog.entries())
        for (const auto& folder : entry.folders)
            if (folder.size() > 2) addFirstPart(std::string_view(folder).substr(2));
    return denied;
}

// Works out which hidden home folder a shim belongs to, or none in doubt. With home "/Users/me",
// shim "foo-cli" and program "/Users/me/.foo/bin/foo", the part after the home is ".foo/bin/foo",
// its first component is ".foo", and "foo-cli" begins with "foo-", so the result is ".foo".
std::optional<std::string> pairedTopLevelName(const ShimLead& lead, std::string_view shimName,
                                              const std::string& homePath, const std::set<std::string>& denied) {
    if (!lead.program) return std::nullopt;
    std::vector<std::string> candidates{*lead.program};
    candidates.insert(candidates.end(), lead.paths.begin(), lead.paths.end());
    const std::string hiddenPrefix = homePath + "/.";
    std::set<std::string> names;
    for (const auto& candidate : candidates) {
        // A script's interpreter and the system programs it calls do not show which tool it
        // belongs to, so they are passed over. Any other path outside the home's hidden entries
        // refuses the shim.
        if (lead.isScript && isSystemPath(candidate)) continue;
        if (!candidate.starts_with(hiddenPrefix)) return std::nullopt;
        if (candidate.find(".app/") != std::string::npos || candidate.ends_with(".app")) return std::nullopt;
        std::string_view rest = std::string_view(candidate).substr(homePath.size() + 1);
        rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
        if (rest.empty()) return std::nullopt;
        names.insert(std::string(rest.substr(0, rest.find('/'))));
    }
    // Two names mean the shim reaches into more than one folder; no name means that only system
    // paths were found.
    if (names.size() != 1) return std::nullopt;
    const std::string name = *names.begin();
    if (name.size() < 2 || denied.contains(lowercased(name))) return std::nullopt;
    // The loop may have passed over the program as a system path while other paths supplied the
    // name, so the program is tested on its own. The closing slash demands something below the
    // folder and keeps ".foo" from matching ".foobar".
    if (!lead.program->starts_with(homePath + "/" + name + "/")) return std::nullopt;
    const std::string tool = lowercased(std::string_view(name).substr(1));
    const std::string shim = lowercased(shimName);
    // For ".foo", both "foo" and "foo-cli" fit, but "foobar" does not.
    if (shim == tool || shim.starts_with(tool + "-")) return name;
    return std::nullopt;
}

// The stricter counterpart of pairedTopLevelName, for a folder already known: the program must lie
// inside it, and the other paths inside it or be the folder itself. System paths are excused for
// scripts only, and a path through an app bundle rules the shim out. The shim's name plays no part
// here.
bool leadsOnlyInto(const ShimLead& lead, const std::string& folder) {
    if (!lead.program || !PathContainment::isInside(*lead.program, folder)) return false;
    if (lead.program->find(".app/") != std::string::npos) return false;
    return std::all_of(lead.paths.begin(), lead.paths.end(), [&](const std::string& path) {
        if (lead.isScript && isSystemPath(path)) return true;
        return PathContainment::isSameOrInside(path, folder) && path.find(".app/") == std::string::npos;
    });
}

// Only existence is tested, so a ".git" file, as Git writes in a linked worktree, counts just like
// a folder.
bool holdsRepository(const fs::path& folder) {
    return itemExists(folder / ".git");
}

// Detects afresh on each call from the disk and environment of that moment, so a result can go
// stale once files change. The entries are standardized paths; a path must be put in the same form
// before it is looked up.
std::set<std::string> eligiblePaths(const fs::path& home, const CommandLineToolCatalog& catalog,
                                    const AppDotFolderCatalog& appCatalog) {
    std::set<std::string> paths;
    for (const auto& install : pairedInstalls(home, catalog, appCatalog, currentEnvironment()))
        for (const auto& path : install.removalPaths()) paths.insert(standardizedPath(path));
    return paths;
}

// Names that differ only in letter case compare as equal, so neither precedes the other. The
// strict "< 0" matters: the sort algorithms need a comparison that is false for equal items.
bool precedesInFinderOrder(std::string_view a, std::string_view b) {
    return DeletionSafetyPolicy::compareNumerically(lowercased(a), lowercased(b)) < 0;
}

}  // namespace vantorel::CommandLineToolScanPolicy
