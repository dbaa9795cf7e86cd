/*
 * Finds old versions of command-line tools that keep each version side by side, and guards the
 * ones still needed. A table names each tool's versions folder and the command that leads to the
 * version in use. The scan, which builds the definitions, and the deletion check both rely on
 * keptCLIVersions, so they share one rule: the version in use and the newest one stay. When the
 * version in use cannot be told, the scan offers nothing and the deletion check refuses.
 */
#include <algorithm>
#include <cctype>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;

bool isArchitectureText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// PathContainment::isInside(path, home + "/" + relative), for a relative
// folder that does not end in "/", without building that path.
bool isInsideHomeFolder(std::string_view path, std::string_view home, std::string_view relative) {
    const std::size_t rootSize = home.size() + 1 + relative.size();
    return path.size() > rootSize + 1 && path.starts_with(home) && path[home.size()] == '/' &&
           path.substr(home.size() + 1).starts_with(relative) && path[rootSize] == '/';
}

}  // namespace

const std::vector<CLIVersionStore>& cliVersionStores() {
    static const std::vector<CLIVersionStore> stores{
        {".local/share/claude/versions", ".local/bin/claude", "Old Claude Code Versions", CLIVersionEntry::anyName},
        {".local/share/cursor-agent/versions", ".local/bin/cursor-agent", "Old Cursor Agent Versions",
         CLIVersionEntry::anyName},
        {"Library/Application Support/Cursor/User/globalStorage/anysphere.cursor-agent-worker/agent-cli/.local/"
         "share/cursor-agent/versions",
         "Library/Application Support/Cursor/User/globalStorage/anysphere.cursor-agent-worker/agent-cli/.local/"
         "bin/cursor-agent",
         "Old Cursor Agent Versions", CLIVersionEntry::anyName},
        {".grok/downloads", ".grok/bin/grok", "Old Grok Versions", CLIVersionEntry::grokBinary},
    };
    return stores;
}

// Accepts "grok-" and a dotted version, optionally followed by a platform. In
// "grok-1.2.3-macos-aarch64" the marker is found after "1.2.3", the 7 characters of "-macos-" are
// skipped, and "aarch64" must be letters, digits or underscores. Any other ending stays part of
// the version and must pass as such.
bool isGrokBinaryName(const std::string& name) {
    if (!name.starts_with("grok-")) return false;
    std::string_view rest = std::string_view(name).substr(5);
    std::string_view version = rest;
    if (const auto marker = rest.find("-macos-"); marker != std::string_view::npos) {
        if (!isArchitectureText(rest.substr(marker + 7))) return false;
        version = rest.substr(0, marker);
    }
    return OldToolVersionScanPolicy::isDottedVersion(version);
}

// Judges the name alone, without the disk; accepts also asks for a regular file where the entry is
// a Grok binary.
bool matches(CLIVersionEntry entry, const std::string& name) {
    return entry == CLIVersionEntry::anyName ? !name.empty() : isGrokBinaryName(name);
}

bool accepts(CLIVersionEntry entry, const std::string& name, const std::string& directory) {
    if (entry == CLIVersionEntry::anyName) return !name.empty();
    return isGrokBinaryName(name) && FileChecks::isRegularFile(directory + "/" + name);
}

std::optional<CLIVersion> cliVersion(const std::string& path, const std::string& home) {
    for (const auto& store : cliVersionStores()) {
        // Asked for every candidate of a scan: the store's folder is built
        // only for a path below it.
        if (!isInsideHomeFolder(path, home, store.versions)) continue;
        const std::string root = home + "/" + store.versions;
        const auto parts = pathParts(std::string_view(path).substr(root.size() + 1));
        // From here on a mismatch ends the search, as the path has been found to lie in this
        // store.
        if (parts.empty()) return std::nullopt;
        const auto& version = parts.front();
        if (version.starts_with(".") || !matches(store.entry, version)) return std::nullopt;
        // A Grok version is a single file, so a path below one is no version. In the other stores
        // a deeper path counts as part of the version named by its first component.
        if (store.entry == CLIVersionEntry::grokBinary && parts.size() != 1) return std::nullopt;
        return CLIVersion{root, home + "/" + store.command, version, store.entry};
    }
    return std::nullopt;
}

std::optional<std::string> cliVersionInUse(const std::string& versionsRoot, const std::string& command) {
    return OldToolVersionScanPolicy::versionInUse(versionsRoot, command);
}

std::optional<std::set<std::string>> keptCLIVersions(const std::string& versionsRoot, const std::string& command,
                                                     CLIVersionEntry entry) {
    const auto inUse = cliVersionInUse(versionsRoot, command);
    if (!inUse || !matches(entry, *inUse)) return std::nullopt;
    std::set<std::string> kept{*inUse};
    std::optional<std::string> newest;
    // An unreadable listing still keeps the version in use.
    for (const auto& name : FileChecks::listNames(versionsRoot).value_or(std::vector<std::string>{})) {
        if (name.starts_with(".") || !accepts(entry, name, versionsRoot)) continue;
        if (!newest || compareNumerically(*newest, name) < 0) newest = name;
    }
    if (newest) kept.insert(*newest);
    return kept;
}

// False only means that this rule has no objection, for instance because the path lies in no
// store; it is not a permission. Inside a store, an entry of an unexpected kind and an unknown
// version in use both refuse.
bool oldCLIVersionRefusesDeletion(const fs::path& url) {
    const auto found = cliVersion(standardizedPath(url), cachedHomePath());
    if (!found) return false;
    if (!accepts(found->entry, found->version, found->versionsRoot)) return true;
    const auto kept = keptCLIVersions(found->versionsRoot, found->command, found->entry);
    return !kept || kept->contains(found->version);
}

std::vector<PolicyDefinition> oldCLIVersionDefinitions(const fs::path& home) {
    const std::string homePath = standardizedPath(home);
    std::vector<PolicyDefinition> definitions;
    for (const auto& store : cliVersionStores()) {
        const std::string root = homePath + "/" + store.versions;
        if (!ProtectedLocations::isReadable(root, ScanAccess::limited, homePath)) continue;
        // Worked out before the listing is filtered: without a known version in use the whole
        // store is skipped, not offered with a guess.
        const auto kept = keptCLIVersions(root, homePath + "/" + store.command, store.entry);
        if (!kept) continue;
        const auto names = FileChecks::listNames(root);
        if (!names) continue;
        std::vector<std::string> old;
        for (const auto& name : *names)
            if (!name.starts_with(".") && !kept->contains(name) && accepts(store.entry, name, root))
                old.push_back(name);
        if (old.empty()) continue;
        // Lowest version first; names that rank equal stay in listing order.
        std::ranges::stable_sort(old,
                                 [](const std::string& a, const std::string& b) { return isNumericallyLower(a, b); });
        PolicyDefinition definition{store.label, {}};
        for (const auto& name : old) definition.paths.emplace_back(root + "/" + name);
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

}  // namespace vantorel::DeletionSafetyPolicy
