/*
 * Decides whether a path lies in one of the user's private folders, and resolves links without
 * looking anything up inside them. The roots come from a fixed table plus the desktop's localized
 * folder names, placed under the home as given and, for the resolving tests, under the home with
 * its links followed. Lexical tests only compare text; resolving tests walk a path piece by piece
 * and test each prefix before reading it as a link. ReadabilityCheck answers both kinds of
 * question for many paths, keeping its roots and link answers between calls.
 */
#include "Services/Safety/ProtectedLocations.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits.h>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unistd.h>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformRoots.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::ProtectedLocations {
namespace {

// A loop of links must end; eight is as deep as any real layout goes.
constexpr int maximumLinks = 8;

// Empty and "." pieces are dropped but ".." is kept, because its effect depends on the caller: the
// lexical form removes the piece before it, the link walk steps up from a folder already resolved.
// "/a//./b/../c" gives a, b, .., c.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            std::string piece = path.substr(start, end - start);
            if (piece != ".") result.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return result;
}

// No parts at all mean the root, so the result is "/" and never an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string result;
    for (const auto& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

// Works on the text alone, so ".." after a link removes the link's name, not the last part of its
// target. A ".." with nothing before it is ignored: "/a/../../b" becomes "/b".
std::string lexicallyNormalized(const std::string& path) {
    std::vector<std::string> kept;
    for (auto& piece : components(path)) {
        if (piece == "..") {
            if (!kept.empty()) kept.pop_back();
        } else {
            kept.push_back(std::move(piece));
        }
    }
    return joined(kept);
}

namespace {

// Whether `lexicallyNormalized` would give the path back unchanged: absolute,
// without an empty, "." or ".." component and without a trailing slash.
// Nearly every path a pass tests is, and is tested as it stands, with no
// copy made of it.
bool isLexicallyNormal(std::string_view path) {
    // The root ends in a slash and is normal all the same, so it has to be answered before the
    // trailing-slash test below.
    if (path == "/") return true;
    if (path.empty() || path.front() != '/' || path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isLexicallyUnder(const std::string& path, const std::vector<std::string>& roots) {
    return isLexicallyNormal(path) ? isPath(path, roots) : isPath(lexicallyNormalized(path), roots);
}

}  // namespace

using StopTest = std::function<bool(const std::string&)>;

// Walks the path from the root, holding the part already free of links in `resolved` and the
// pieces still to visit in `remaining`. Since ".." is applied to `resolved`, it leads to the
// parent of a link's target, as it does for the file system.
std::optional<std::string> resolvingLinks(const std::string& path, const LinkReader& reader, const StopTest& stop) {
    std::deque<std::string> remaining;
    for (auto& piece : components(path)) remaining.push_back(std::move(piece));
    std::vector<std::string> resolved;
    int links = 0;
    while (!remaining.empty()) {
        std::string component = std::move(remaining.front());
        remaining.pop_front();
        if (component == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        // The component is added only to build the candidate and then taken off again. Should it
        // be a link, its target counts from the folder that holds it, so the link's own name must
        // not stay in `resolved`.
        resolved.push_back(component);
        const std::string candidate = joined(resolved);
        resolved.pop_back();
        // This test has to come before the read below; the other way round, a link inside a
        // protected place would be looked up before the walk stopped.
        if (stop(candidate)) return std::nullopt;
        const auto destination = reader ? reader(candidate) : readLink(candidate);
        // A missing path gives no destination either and stands as a plain component, so a path
        // need not exist to be resolved.
        if (!destination) {
            resolved.push_back(std::move(component));
            continue;
        }
        // Eight links are followed and the ninth ends the walk with none, which is also how a link
        // to itself ends.
        if (++links > maximumLinks) return std::nullopt;
        if (destination->starts_with("/")) resolved.clear();
        auto target = components(*destination);
        // The target's pieces go in front of the rest, so they are tested and followed like the
        // others. With "/home/u/link/x" and a link to "../v", `resolved` holds home and u, the
        // pieces left become .., v, x, and the result is "/home/v/x".
        remaining.insert(remaining.begin(), target.begin(), target.end());
    }
    std::string result = joined(resolved);
    // The loop never builds "/" as a candidate, so a path that ends at the root, such as "/a/..",
    // is tested only here.
    if (stop(result)) return std::nullopt;
    return result;
}

// The desktop's own names of the guarded user folders where they differ
// from the Mac names ("Bureau", "Dokumente"), relative to the home: a
// localized session keeps the same private files under them. Read from the
// process's roots, so no file is read here.
std::vector<std::string> desktopUserFolderNames() {
    const auto& current = PlatformRoots::current();
    const auto home = standardizedPath(current.home);
    std::vector<std::string> names;
    for (const auto& folder :
         {current.userFolders.desktop, current.userFolders.documents, current.userFolders.download}) {
        if (folder.empty()) continue;
        const auto path = standardizedPath(folder);
        // Takes only folders strictly below the home. The slash test keeps a sibling out: with the
        // home "/home/u", "/home/u/Bureau" gives "Bureau", while "/home/u2/Bureau" is skipped.
        if (path.size() <= home.size() + 1 || !path.starts_with(home) || path[home.size()] != '/') continue;
        auto relative = path.substr(home.size() + 1);
        const auto known = [&](const std::string& name) { return equalIgnoringCase(name, relative); };
        if (std::none_of(homeRelativeRoots().begin(), homeRelativeRoots().end(), known) &&
            std::none_of(names.begin(), names.end(), known))
            names.push_back(std::move(relative));
    }
    return names;
}

// `home` must come without a trailing slash, as one is added here; the root is therefore passed as
// an empty string.
std::vector<std::string> rootsUnder(const std::string& home) {
    const auto localized = desktopUserFolderNames();
    std::vector<std::string> roots;
    roots.reserve(homeRelativeRoots().size() + localized.size());
    for (const auto& relative : homeRelativeRoots()) roots.push_back(home + "/" + relative);
    for (const auto& relative : localized) roots.push_back(home + "/" + relative);
    return roots;
}

}  // namespace

std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without an error and adds no terminator. A result that fills the
    // whole buffer may have been cut, so it counts as no link rather than as a wrong destination.
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

const std::vector<std::string>& mediaCacheRoots() {
    static const std::vector<std::string> roots{
        "Library/Caches/com.apple.Music",
        "Library/Caches/com.apple.iTunes",
        "Library/Caches/com.apple.TV",
        "Library/Caches/com.apple.podcasts",
        "Library/Caches/com.apple.watchlistd",
        "Library/Caches/com.apple.AMPLibraryAgent",
        "Library/Caches/com.apple.AMPArtworkAgent",
        "Library/Caches/com.apple.AMPDevicesAgent",
    };
    return roots;
}

const std::vector<std::string>& homeRelativeRoots() {
    static const std::vector<std::string> roots = [] {
        std::vector<std::string> all{
            "Desktop",
            "Documents",
            "Downloads",
            "Library/Containers",
            "Library/Group Containers",
            "Library/Mobile Documents",
            "Library/CloudStorage",
            "Library/Safari",
            "Library/Mail",
            "Library/Messages",
        };
        all.insert(all.end(), mediaCacheRoots().begin(), mediaCacheRoots().end());
        return all;
    }();
    return roots;
}

std::vector<std::string> rootPaths(const std::filesystem::path& home) {
    return rootsUnder(standardizedPath(home));
}

// The second set is needed because the walk compares resolved prefixes. If "/home" links to
// "/var/home", a path under "/home/u/Documents" is met as "/var/home/u/Documents", which the
// lexical roots would miss. When the home itself passes the link limit, the lexical roots stand
// alone.
std::vector<std::string> resolvedRootPaths(const std::filesystem::path& home, const LinkReader& reader) {
    auto lexical = rootPaths(home);
    const auto resolvedHome = resolvingLinks(home.string(), reader, [](const std::string&) { return false; });
    if (!resolvedHome) return lexical;
    auto resolved = rootsUnder(*resolvedHome == "/" ? std::string() : *resolvedHome);
    if (resolved == lexical) return lexical;
    lexical.insert(lexical.end(), resolved.begin(), resolved.end());
    return lexical;
}

bool isPath(const std::string& path, const std::vector<std::string>& roots) {
    const std::string_view candidate(path);
    for (const std::string_view root : roots) {
        if (candidate.size() < root.size() || !equalIgnoringCase(candidate.substr(0, root.size()), root)) continue;
        // A matching prefix counts only at the end of a component: "/home/u/Documents/a" is inside
        // "/home/u/Documents", "/home/u/Documents2" is not.
        if (candidate.size() == root.size() || root.ends_with('/') || candidate[root.size()] == '/') return true;
    }
    return false;
}

std::optional<std::string> readablePath(const std::string& path, const std::filesystem::path& home,
                                        const LinkReader& reader) {
    const auto roots = resolvedRootPaths(home, reader);
    return resolvingLinks(path, reader, [&](const std::string& candidate) { return isPath(candidate, roots); });
}

StoppedResolution readablePath(const std::string& path, const std::filesystem::path& home,
                               const std::vector<std::string>& alsoStoppingAt, const LinkReader& reader) {
    const auto roots = resolvedRootPaths(home, reader);
    bool stoppedAtOther = false;
    auto result = resolvingLinks(path, reader, [&](const std::string& candidate) {
        // Tested first, so a candidate in both lists is reported as the caller's stop. None with
        // the flag still false means a protected place or too many links.
        if (isPath(candidate, alsoStoppingAt)) {
            stoppedAtOther = true;
            return true;
        }
        return isPath(candidate, roots);
    });
    return {std::move(result), stoppedAtOther};
}

bool isReadable(const std::filesystem::path& url, ScanAccess access, const std::filesystem::path& home,
                const LinkReader& reader) {
    if (access == ScanAccess::full) return true;
    return readablePath(url.string(), home, reader).has_value();
}

// The lexical roots are built under either access because `contains` needs them. Under full access
// the other members stay empty, and `isReadable` returns before it would use them.
ReadabilityCheck::ReadabilityCheck(ScanAccess access, const std::filesystem::path& home, LinkReader reader)
    : access_(access), lexicalRoots_(rootPaths(home)) {
    if (access_ == ScanAccess::full) return;
    // Must run before `reader` is moved into the lambda below.
    resolvedRoots_ = resolvedRootPaths(home, reader);
    // Rows share their folders: the links of a home's first levels are read
    // once for all of them.
    auto links = std::make_shared<std::unordered_map<std::string, std::optional<std::string>>>();
    // Answers of "no link" are kept too, so a plain folder is asked about once. The map is held by
    // a shared pointer, so copies of the check share it, and a link changed later on disk keeps
    // its first answer.
    reader_ = [links, reader = std::move(reader)](const std::string& path) {
        if (const auto found = links->find(path); found != links->end()) return found->second;
        auto destination = reader ? reader(path) : readLink(path);
        links->emplace(path, destination);
        return destination;
    };
}

bool ReadabilityCheck::isReadable(const std::string& url) const {
    if (access_ == ScanAccess::full) return true;
    return resolvingLinks(url, reader_, [&](const std::string& candidate) { return isPath(candidate, resolvedRoots_); })
        .has_value();
}

bool ReadabilityCheck::contains(const std::string& url) const {
    return isLexicallyUnder(url, lexicalRoots_);
}

// Both functions hold their own copy of the home, so the rules may outlive the argument. Each call
// builds the roots anew and reads links from the real file system.
PrivacyRules privacyRules(const std::filesystem::path& home) {
    PrivacyRules rules;
    rules.isReadable = [home](const std::string& path, ScanAccess access) { return isReadable(path, access, home); };
    rules.readablePath = [home](const std::string& path, const std::vector<std::string>& alsoStoppingAt) {
        const auto resolution = readablePath(path, home, alsoStoppingAt);
        return PrivacyRules::Resolution{resolution.path, resolution.stoppedAtOther};
    };
    return rules;
}

// Compares the path as written: "/home/u/Documents/../x" counts as inside Documents here, while
// `contains` first reduces it to "/home/u/x".
bool containsPath(const std::string& path, const std::filesystem::path& home) {
    return isPath(path, rootPaths(home));
}

bool contains(const std::filesystem::path& url, const std::filesystem::path& home) {
    return isLexicallyUnder(url.native(), rootPaths(home));
}

}  // namespace vantorel::ProtectedLocations
