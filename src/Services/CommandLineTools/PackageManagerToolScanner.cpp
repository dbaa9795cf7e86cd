/*
 * Finds the tools that Homebrew, npm, pipx, uv and cargo have installed, by reading their folders
 * and records on disk without running any of them. Each discovery works out where its manager
 * keeps packages, drops names the manager's rules reject, and hands the rest to tool(), which adds
 * the executable, arguments and environment for a later command. A missing manager doesn't hide
 * its packages: they are listed without an executable. Missing folders and unreadable records just
 * yield fewer results.
 */
#include "Services/CommandLineTools/PackageManagerToolScanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "Platform/PlatformRoots.h"
#include "Services/CommandLineTools/TextLines.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/FileChecks.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel::PackageManagerToolScanner {
namespace {

namespace fs = std::filesystem;

// npm and corepack come with Node itself, so npmPackageNames leaves them out of the installed
// tools.
const std::set<std::string>& npmBundledPackages() {
    static const std::set<std::string> names{"npm", "corepack"};
    return names;
}

std::optional<nlohmann::json> readJSONObject(const fs::path& file) {
    const auto bytes = readFileBytes(file.string());
    if (!bytes) return std::nullopt;
    // The last argument turns exceptions off: broken JSON comes back as a discarded value. Callers
    // get either an object or none, never an array or a plain value.
    auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    return document;
}

std::optional<fs::path> executableIfPresent(const fs::path& file) {
    return isExecutableFile(file) ? std::optional(file) : std::nullopt;
}

// The order of the candidates is the order of preference.
std::optional<fs::path> firstExecutable(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates)
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

// The search path of a manager: the folder that holds it, or nothing.
std::vector<std::string> pathOf(const std::optional<fs::path>& executable) {
    if (!executable) return {};
    return {standardizedPath(executable->parent_path())};
}

PackageManagerTool tool(PackageManager manager, const std::string& name, const std::vector<fs::path>& locations,
                        std::optional<std::string> context, std::optional<fs::path> executable,
                        Environment environment) {
    PackageManagerTool made;
    made.manager = manager;
    made.name = name;
    for (const auto& location : locations) made.locations.emplace_back(standardizedPath(location));
    made.context = std::move(context);
    made.executable = std::move(executable);
    const auto& prefix = PackageManagers::commandPrefix(manager);
    // The first word of the prefix is skipped because the executable is stored separately, so the
    // prefix must not be empty. A prefix of three words gives two arguments, followed by the
    // package name.
    made.arguments.assign(prefix.begin() + 1, prefix.end());
    made.arguments.push_back(name);
    made.environment = std::move(environment);
    return made;
}

// Both are needed because npm is a script run by node; npmGlobals puts this same bin folder first
// on the search path.
bool hasNodeAndNpm(const fs::path& prefix) {
    return isExecutableFile(prefix / "bin/node") && isExecutableFile(prefix / "bin/npm");
}

// nvm's folders are "v<version>": versions compare by the value of each
// number, so 9.11.2 comes before 10.0.0.
bool precedesNumerically(const std::string& a, const std::string& b) {
    return DeletionSafetyPolicy::compareNumerically(a, b) < 0;
}

}  // namespace

Roots Roots::live(const fs::path& home) {
    return {home, PlatformRoots::current().homebrewPrefixes};
}

std::vector<PackageManagerTool> tools(const Roots& roots) {
    std::vector<PackageManagerTool> found;
    // The order of this list is the order of the managers in the result.
    for (auto* discovery : {homebrewFormulae, npmGlobals, pipxVenvs, uvTools, cargoInstalls}) {
        auto some = discovery(roots);
        found.insert(found.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return found;
}

// Built from scratch rather than copied from this process, so apart from three named variables
// nothing of the caller's environment reaches the command.
Environment environment(const Roots& roots, const std::vector<std::string>& path, const Environment& extra) {
    std::string searchPath;
    // Each folder brings its own colon and goes before the system folders: "/x/bin" gives
    // "/x/bin:/usr/bin:/bin:/usr/sbin:/sbin", and no folder leaves just the system ones.
    for (const auto& folder : path) searchPath += folder + ":";
    Environment built{
        {"HOME", roots.home.string()},
        {"PATH", searchPath + "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LANG", "en_US.UTF-8"},
    };
    for (const char* name : {"USER", "LOGNAME", "TMPDIR"})
        if (const char* value = std::getenv(name)) built[name] = value;
    // Applied last, so a manager's own settings win over the values above.
    for (const auto& [key, value] : extra) built[key] = value;
    return built;
}

Environment homebrewEnvironment(const fs::path& prefix, const fs::path& home) {
    // Only the home folder of these roots is read by environment(); the prefix matters through the
    // search path. The settings keep brew from updating itself, cleaning up or asking questions
    // during the command.
    return environment({home, {prefix}}, {(prefix / "bin").string()},
                       {{"HOMEBREW_NO_AUTO_UPDATE", "1"},
                        {"HOMEBREW_NO_ENV_HINTS", "1"},
                        {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
                        {"NONINTERACTIVE", "1"}});
}

std::vector<std::string> directoryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error-code forms don't throw: a missing folder gives an empty list, and an error partway
    // ends the walk with the names found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        struct stat info {};
        // lstat doesn't follow links, so a link to a folder is not listed. A global package made
        // with "npm link" is therefore left out.
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) names.push_back(name);
    }
    // Directory order is arbitrary; sorting keeps the results the same from one scan to the next.
    std::sort(names.begin(), names.end());
    return names;
}

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    // stat follows links here, so a linked bin/npm counts if its target does. The regular-file
    // test is needed because a folder can pass the X_OK test too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// ---- Homebrew -----------------------------------------------------------

std::vector<PackageManagerTool> homebrewFormulae(const Roots& roots) {
    std::vector<PackageManagerTool> found;
    for (const auto& prefix : roots.homebrewPrefixes) {
        const fs::path cellar = prefix / "Cellar";
        const auto brew = executableIfPresent(prefix / "bin/brew");
        for (const auto& name : directoryNames(cellar)) {
            if (!PackageManagers::isValidPackageName(PackageManager::homebrew, name)) continue;
            // Formulae pulled in only as dependencies are left out; the user never asked for them
            // by name.
            if (!isInstalledOnRequest(cellar / name)) continue;
            // The location is the whole formula folder, with all its versions, and the environment
            // belongs to the prefix it was found in.
            found.push_back(tool(PackageManager::homebrew, name, {cellar / name}, std::nullopt, brew,
                                 homebrewEnvironment(prefix, roots.home)));
        }
    }
    return found;
}

bool isInstalledOnRequest(const fs::path& formula) {
    // One version with the flag is enough: false for 1.0 and true for 1.1 gives true. Versions
    // without a readable receipt are passed over, so a formula with no receipt at all is not
    // listed.
    for (const auto& version : directoryNames(formula)) {
        const auto receipt = readJSONObject(formula / version / "INSTALL_RECEIPT.json");
        if (!receipt) continue;
        const auto flag = receipt->find("installed_on_request");
        // The type is tested before get, which throws when the value is not a boolean.
        if (flag != receipt->end() && flag->is_boolean() && flag->get<bool>()) return true;
    }
    return false;
}

// ---- npm ------------------------------------------------------------------

std::vector<NodePrefix> nodePrefixes(const Roots& roots) {
    std::vector<NodePrefix> prefixes;
    for (const auto& prefix : roots.homebrewPrefixes) prefixes.push_back({prefix, std::nullopt});
    const fs::path versions = roots.home / ".nvm/versions/node";
    auto names = directoryNames(versions);
    // directoryNames sorts by character and puts v10.0.0 before v9.11.2, so the names are sorted
    // again by number. The order matters beyond display: npmGlobals takes its fallback from the
    // first prefix that fits.
    std::stable_sort(names.begin(), names.end(), precedesNumerically);
    for (const auto& name : names) {
        const std::string version = name.starts_with("v") ? name.substr(1) : name;
        prefixes.push_back({versions / name, "Node " + version});
    }
    if (const auto fromNpmrc = npmrcPrefix(roots.home)) {
        // Both sides are standardized before comparing, so another spelling of a known prefix
        // doesn't list its packages twice.
        const std::string wanted = standardizedPath(*fromNpmrc);
        const bool known = std::any_of(prefixes.begin(), prefixes.end(),
                                       [&](const NodePrefix& node) { return standardizedPath(node.prefix) == wanted; });
        if (!known) prefixes.push_back({*fromNpmrc, std::nullopt});
    }
    return prefixes;
}

std::optional<fs::path> npmrcPrefix(const fs::path& home) {
    const auto text = readFileBytes((home / ".npmrc").string());
    if (!text) return std::nullopt;
    for (const auto& line : TextLines::split(*text)) {
        // Leading equals signs are dropped. The min covers an empty line or one of only equals
        // signs, where the search returns npos and substr would throw.
        const std::string_view content =
            std::string_view(line).substr(std::min(line.find_first_not_of('='), line.size()));
        // Only the first equals sign splits the line, so a value may contain more of them.
        const auto equals = content.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = TextLines::trimmedHorizontalSpace(content.substr(0, equals));
        const auto value = TextLines::trimmedHorizontalSpace(content.substr(equals + 1));
        if (key.empty() || value.empty() || key != "prefix") continue;
        // The first absolute or "~/" value wins: "prefix = ~/tools" gives the tools folder in the
        // home. Any other value, such as a relative path, is passed over and the search goes on.
        if (value.starts_with("/")) return fs::path(std::string(value));
        if (value.starts_with("~/")) return home / std::string(value.substr(2));
    }
    return std::nullopt;
}

std::vector<std::string> npmPackageNames(const fs::path& nodeModules) {
    std::vector<std::string> names;
    for (const auto& name : directoryNames(nodeModules)) {
        if (name.starts_with("@")) {
            // A folder starting with "@" is a scope, not a package, so its subfolders are the
            // packages: "cli" in "@team" becomes "@team/cli". That name also works as the path
            // below node_modules.
            for (const auto& scoped : directoryNames(nodeModules / name)) names.push_back(name + "/" + scoped);
        } else if (!npmBundledPackages().contains(name)) {
            names.push_back(name);
        }
    }
    // Checked after scope and name are joined, because the rule applies to the whole name.
    std::erase_if(
        names, [](const std::string& name) { return !PackageManagers::isValidPackageName(PackageManager::npm, name); });
    return names;
}

std::vector<PackageManagerTool> npmGlobals(const Roots& roots) {
    const auto prefixes = nodePrefixes(roots);
    // The first prefix with both node and npm stands in for prefixes that lack them, such as one
    // from .npmrc that holds only packages. If there is none, those packages are still listed,
    // without an executable.
    std::optional<fs::path> fallback;
    for (const auto& node : prefixes)
        if (hasNodeAndNpm(node.prefix)) {
            fallback = node.prefix;
            break;
        }
    std::vector<PackageManagerTool> found;
    for (const auto& node : prefixes) {
        const fs::path packages = node.prefix / "lib/node_modules";
        const auto runner = hasNodeAndNpm(node.prefix) ? std::optional(node.prefix) : fallback;
        const auto npm = runner ? std::optional(*runner / "bin/npm") : std::nullopt;
        const auto path = runner ? std::vector<std::string>{(*runner / "bin").string()} : std::vector<std::string>{};
        // The package's own prefix, whichever npm removes it.
        const auto env = environment(
            roots, path, {{"npm_config_prefix", node.prefix.string()}, {"npm_config_update_notifier", "false"}});
        for (const auto& name : npmPackageNames(packages))
            found.push_back(tool(PackageManager::npm, name, {packages / name}, node.context, npm, env));
    }
    return found;
}

// ---- pipx, uv, cargo ------------------------------------------------------

std::vector<PackageManagerTool> pipxVenvs(const Roots& roots) {
    std::vector<fs::path> candidates{roots.home / ".local/bin/pipx"};
    for (const auto& prefix : roots.homebrewPrefixes) candidates.push_back(prefix / "bin/pipx");
    const auto pipx = firstExecutable(candidates);
    std::vector<PackageManagerTool> found;
    // Linux's pipx keeps its home where the Mac's keeps nothing, so both
    // Mac homes come first.
    for (const char* relative : {".local/pipx", "Library/Application Support/pipx", ".local/share/pipx"}) {
        const fs::path pipxHome = roots.home / relative;
        // One pipx serves all these homes, so each tool's environment must name the home it was
        // found in.
        const auto env = environment(roots, pathOf(pipx), {{"PIPX_HOME", pipxHome.string()}});
        for (const auto& name : directoryNames(pipxHome / "venvs")) {
            if (!PackageManagers::isValidPackageName(PackageManager::pipx, name)) continue;
            found.push_back(tool(PackageManager::pipx, name, {pipxHome / "venvs" / name}, std::nullopt, pipx, env));
        }
    }
    return found;
}

std::vector<PackageManagerTool> uvTools(const Roots& roots) {
    // The user's own copies come before those of the Homebrew prefixes.
    std::vector<fs::path> candidates{roots.home / ".local/bin/uv", roots.home / ".cargo/bin/uv"};
    for (const auto& prefix : roots.homebrewPrefixes) candidates.push_back(prefix / "bin/uv");
    const auto uv = firstExecutable(candidates);
    const fs::path toolsFolder = roots.home / ".local/share/uv/tools";
    // One environment fits all tools because they share a single folder, which is also named to uv
    // so that it works on the folder scanned here.
    const auto env = environment(roots, pathOf(uv), {{"UV_TOOL_DIR", toolsFolder.string()}, {"UV_NO_PROGRESS", "1"}});
    std::vector<PackageManagerTool> found;
    for (const auto& name : directoryNames(toolsFolder)) {
        if (!PackageManagers::isValidPackageName(PackageManager::uv, name)) continue;
        found.push_back(tool(PackageManager::uv, name, {toolsFolder / name}, std::nullopt, uv, env));
    }
    return found;
}

std::vector<PackageManagerTool> cargoInstalls(const Roots& roots) {
    const fs::path cargoHome = roots.home / ".cargo";
    const auto manifest = readJSONObject(cargoHome / ".crates2.json");
    if (!manifest) return {};
    const auto installs = manifest->find("installs");
    if (installs == manifest->end() || !installs->is_object()) return {};
    const fs::path bin = cargoHome / "bin";
    const auto cargo = executableIfPresent(bin / "cargo");
    // The bin folder is on the search path even when cargo itself isn't there.
    const auto env = environment(roots, {bin.string()}, {{"CARGO_HOME", cargoHome.string()}});
    std::vector<PackageManagerTool> found;
    // nlohmann keeps object keys sorted by code point already.
    for (const auto& [key, value] : installs->items()) {
        const auto start = key.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // A key holds the name, version and source separated by spaces, so "foo 1.2.0 (source)"
        // gives "foo". Without a space the length is larger than what remains and substr stops at
        // the end.
        const std::string name = key.substr(start, key.find(' ', start) - start);
        if (!PackageManagers::isValidPackageName(PackageManager::cargo, name)) continue;
        if (!value.is_object()) continue;
        const auto bins = value.find("bins");
        if (bins == value.end() || !bins->is_array()) continue;
        // One entry that isn't a string drops the whole record; get would throw on it below.
        if (!std::all_of(bins->begin(), bins->end(), [](const auto& entry) { return entry.is_string(); })) continue;
        std::vector<fs::path> existing;
        for (const auto& entry : *bins) {
            const auto file = entry.get<std::string>();
            // "." and ".." would make the bin folder itself (or ".cargo")
            // the tool's location.
            if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos) continue;
            if (FileChecks::exists(bin / file)) existing.push_back(bin / file);
        }
        // The record can outlive its programs; a tool with none of them left on disk is not
        // listed.
        if (existing.empty()) continue;
        found.push_back(tool(PackageManager::cargo, name, existing, std::nullopt, cargo, env));
    }
    return found;
}

}  // namespace vantorel::PackageManagerToolScanner
