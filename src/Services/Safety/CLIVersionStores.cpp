#include <cctype>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isVersionText(std::string_view text) {
    if (text.empty() || !isDigit(text.front()) || !isDigit(text.back())) return false;
    if (text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos) return false;
    for (char c : text)
        if (!isDigit(c) && c != '.') return false;
    return true;
}

bool isArchitectureText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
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

bool isGrokBinaryName(const std::string& name) {
    if (!name.starts_with("grok-")) return false;
    std::string_view rest = std::string_view(name).substr(5);
    std::string_view version = rest;
    if (const auto marker = rest.find("-macos-"); marker != std::string_view::npos) {
        if (!isArchitectureText(rest.substr(marker + 7))) return false;
        version = rest.substr(0, marker);
    }
    return isVersionText(version);
}

bool matches(CLIVersionEntry entry, const std::string& name) {
    return entry == CLIVersionEntry::anyName ? !name.empty() : isGrokBinaryName(name);
}

bool accepts(CLIVersionEntry entry, const std::string& name, const std::string& directory) {
    if (entry == CLIVersionEntry::anyName) return !name.empty();
    return isGrokBinaryName(name) && FileChecks::isRegularFile(directory + "/" + name);
}

int compareNumerically(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Compare the runs as numbers without overflow: drop leading
            // zeros, then the longer run is the larger number.
            auto digitsA = a.substr(i, endA - i), digitsB = b.substr(j, endB - j);
            digitsA.remove_prefix(std::min(digitsA.find_first_not_of('0'), digitsA.size()));
            digitsB.remove_prefix(std::min(digitsB.find_first_not_of('0'), digitsB.size()));
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<CLIVersion> cliVersion(const std::string& path, const std::string& home) {
    for (const auto& store : cliVersionStores()) {
        const std::string root = home + "/" + store.versions;
        if (!PathContainment::isInside(path, root)) continue;
        const auto parts = pathParts(std::string_view(path).substr(root.size() + 1));
        if (parts.empty()) return std::nullopt;
        const auto& version = parts.front();
        if (version.starts_with(".") || !matches(store.entry, version)) return std::nullopt;
        if (store.entry == CLIVersionEntry::grokBinary && parts.size() != 1) return std::nullopt;
        return CLIVersion{root, home + "/" + store.command, version, store.entry};
    }
    return std::nullopt;
}

std::optional<std::string> cliVersionInUse(const std::string& versionsRoot, const std::string& command) {
    std::error_code error;
    const auto destination = fs::read_symlink(command, error);
    if (error) return std::nullopt;
    const std::string target = standardizedPath(fs::path(parentPath(standardizedPath(command))) / destination);
    if (!PathContainment::isInside(target, versionsRoot)) return std::nullopt;
    const auto parts = pathParts(std::string_view(target).substr(versionsRoot.size() + 1));
    if (parts.empty()) return std::nullopt;
    return parts.front();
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

bool oldCLIVersionRefusesDeletion(const fs::path& url) {
    const auto found = cliVersion(standardizedPath(url), cachedHomePath());
    if (!found) return false;
    if (!accepts(found->entry, found->version, found->versionsRoot)) return true;
    const auto kept = keptCLIVersions(found->versionsRoot, found->command, found->entry);
    return !kept || kept->contains(found->version);
}

}  // namespace vantorel::DeletionSafetyPolicy
