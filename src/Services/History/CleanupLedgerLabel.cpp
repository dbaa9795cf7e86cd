/*
 * Derives a short owner name from the text of a path, with the resolver as the one outside source.
 * derive splits the path and takes the first rule that fits: an app bundle on the way, an entry of
 * a known Library folder, a dot folder in first place, and at last the final component. ownerName
 * serves the Library case: it strips prefixes from an identifier and asks the resolver before it
 * settles for a piece of the text.
 */
#include "Services/History/CleanupLedgerLabel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Platform/AsciiCase.h"

namespace vantorel::CleanupLedgerLabel {
namespace {

// Folders inside a Library folder whose direct entries are named after their owner.
constexpr std::array<std::string_view, 12> ownerRoots{
    "Caches", "Application Support",     "Containers",  "Group Containers", "Logs",    "HTTPStorages",
    "WebKit", "Saved Application State", "Preferences", "Developer",        "Cookies", "Application Scripts",
};

// Dot folders shared by many tools: their direct entries name the tool.
constexpr std::array<std::string_view, 3> sharedDotFolders{".cache", ".config", ".local"};

// Parts of a bundle identifier that say nothing about who owns it.
constexpr std::array<std::string_view, 5> genericBundleSuffixes{"app", "mac", "macos", "osx", "desktop"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The pieces are views into the text and must not outlive it. With keepEmpty off, "/a//b/" gives
// "a" and "b"; with it on, even an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

// Empty pieces are kept so that "com..x.notes" is rejected instead of passing as three good
// pieces. "Foo.app" has two pieces and does not count.
bool looksLikeBundleID(std::string_view text) {
    if (text.find(' ') != std::string_view::npos) return false;
    const auto pieces = split(text, '.', true);
    return pieces.size() >= 3 &&
           std::none_of(pieces.begin(), pieces.end(), [](std::string_view piece) { return piece.empty(); });
}

bool isTeamIdentifier(std::string_view text) {
    return text.size() == 10 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The identifier check keeps a folder such as "com.example.app" from being taken for a bundle
// called "com.example". A bare ".app" is too short to name anything.
bool isAppBundleName(std::string_view component) {
    return component.size() > 4 && component.ends_with(".app") && !looksLikeBundleID(component);
}

}  // namespace

bool isAppBundle(std::string_view path) {
    const auto parts = split(path, '/', false);
    return !parts.empty() && isAppBundleName(parts.back());
}

std::string ownerName(std::string_view name, const BundleIDResolver& resolveBundleID) {
    std::string_view candidate = name;
    if (candidate.starts_with("group.")) candidate.remove_prefix(6);
    if (const auto dot = candidate.find('.');
        dot != std::string_view::npos && isTeamIdentifier(candidate.substr(0, dot)))
        candidate.remove_prefix(dot + 1);
    // A prefix dropped above stays in the answer when the rest names no bundle.
    if (!looksLikeBundleID(candidate)) return std::string(name);

    // The resolver sees the identifier without its prefixes: "group.com.x.notes" is asked for as
    // "com.x.notes".
    if (resolveBundleID) {
        if (auto resolved = resolveBundleID(std::string(candidate))) return *resolved;
    }
    // Without an installed app the last telling piece names the owner, in its own case:
    // "com.example.Editor.mac" skips "mac" and gives "Editor". If each piece is generic, the whole
    // name is returned.
    const auto pieces = split(candidate, '.', false);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (!contains(genericBundleSuffixes, lowercased(*piece))) return std::string(*piece);
    }
    return std::string(name);
}

std::string derive(std::string_view path, const BundleIDResolver& resolveBundleID) {
    auto parts = split(path, '/', false);
    if (!parts.empty() && parts.front() == "~") parts.erase(parts.begin());
    if (parts.empty()) return std::string(path);

    // A file deep inside a bundle belongs to the outermost bundle.
    for (auto part : parts) {
        if (isAppBundleName(part)) return std::string(part.substr(0, part.size() - 4));
    }
    // The leading slash is gone after the split, so "/Library/Caches/x" and "~/Library/Caches/x"
    // take the same way. An owner root itself has no third part and ends up under its own name.
    if (parts[0] == "Library" && parts.size() >= 3 && contains(ownerRoots, parts[1]))
        return ownerName(parts[2], resolveBundleID);
    if (parts[0].size() > 1 && parts[0].starts_with('.')) {
        // "~/.cache/pip/http" gives "pip", while "~/.npm/x" and a bare "~/.cache" lose their dot
        // and give "npm" and "cache".
        if (contains(sharedDotFolders, parts[0]) && parts.size() >= 2) return std::string(parts[1]);
        return std::string(parts[0].substr(1));
    }
    return std::string(parts.back());
}

}  // namespace vantorel::CleanupLedgerLabel
