/*
 * Holds one table of facts about the managers and answers lookups from it: display name, uninstall
 * words and naming pattern, found by using the enum value as an index. Name checks use regular
 * expressions compiled once from that same table. Two functions independent of it list real
 * subfolders and build the variables Homebrew runs with.
 */
#include "Services/CommandLineTools/PackageManagers.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <regex>

namespace vantorel::PackageManagers {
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

// The rows must stand in the order of the PackageManager enumerators, because row() indexes by the
// enum value and never compares the manager field. A new manager needs its row at the matching
// position and the size 6 raised here and in isValidPackageName.
const std::array<ManagerRow, 6>& rows() {
    static const std::array<ManagerRow, 6> table{{
        {PackageManager::homebrew, "Homebrew", {"brew", "uninstall", "--formula"}, "^[a-z0-9][a-z0-9@+._-]*$"},
        {PackageManager::homebrewCask, "Homebrew", {"brew", "uninstall", "--cask"}, "^[a-z0-9][a-z0-9@+._-]*$"},
        {PackageManager::npm,
         "npm",
         {"npm", "uninstall", "-g"},
         "^(@[A-Za-z0-9][A-Za-z0-9._~-]*/)?[A-Za-z0-9][A-Za-z0-9._~-]*$"},
        {PackageManager::pipx, "pipx", {"pipx", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9._-]*$"},
        {PackageManager::uv, "uv", {"uv", "tool", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9._-]*$"},
        {PackageManager::cargo, "Cargo", {"cargo", "uninstall"}, "^[A-Za-z0-9][A-Za-z0-9_-]*$"},
    }};
    return table;
}

const ManagerRow& row(PackageManager manager) {
    return rows()[static_cast<size_t>(manager)];
}

}  // namespace

std::string_view displayName(PackageManager manager) {
    return row(manager).displayName;
}

const std::vector<std::string>& commandPrefix(PackageManager manager) {
    return row(manager).prefix;
}

// The pattern has to cover the whole name. For npm, "@scope/tool" passes but "a/b" fails, since a
// slash is accepted only after an "@" scope. No pattern lets a name begin with "-", so a name
// cannot be taken for an option.
bool isValidPackageName(PackageManager manager, std::string_view name) {
    if (name.empty() || name.size() > longestPackageName) return false;
    static const std::array<std::regex, 6> patterns = [] {
        std::array<std::regex, 6> compiled;
        for (size_t i = 0; i < compiled.size(); ++i) compiled[i] = std::regex(rows()[i].pattern);
        return compiled;
    }();
    return std::regex_match(name.begin(), name.end(), patterns[static_cast<size_t>(manager)]);
}

std::vector<std::string> directoryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing; an error ends the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        // lstat describes a link itself, so a link to a folder fails S_ISDIR and is left out.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> homebrewEnvironment(const fs::path& prefix, const fs::path& home) {
    std::map<std::string, std::string> environment{
        {"HOME", home.string()},        {"PATH", (prefix / "bin").string() + ":/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LANG", "en_US.UTF-8"},        {"HOMEBREW_NO_AUTO_UPDATE", "1"},
        {"HOMEBREW_NO_ENV_HINTS", "1"}, {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
        {"NONINTERACTIVE", "1"},
    };
    // A variable this process lacks stays absent and is not set to an empty string.
    for (const char* name : {"USER", "LOGNAME", "TMPDIR"})
        if (const char* value = std::getenv(name)) environment[name] = value;
    return environment;
}

}  // namespace vantorel::PackageManagers
