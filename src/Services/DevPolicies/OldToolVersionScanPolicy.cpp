/*
 * Recognizes leftovers of developer tools by their place and name, then checks on disk whether
 * each one has been superseded or is unused. kind does the first step on text alone and isOffered
 * the second, with one rule for each family. definitions walks the known folders and sends every
 * candidate through both steps; refusesDeletion does the same for a single path at deletion time,
 * so the two can't disagree on the rules. Facts that can't be established keep an item from being
 * offered.
 */
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Utilities/NumericOrder.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::OldToolVersionScanPolicy {

namespace fs = std::filesystem;

namespace {

// 86,400 seconds are one day. isOffered subtracts this from the current time to get the cutoff.
constexpr auto quietPeriod = std::chrono::seconds(86'400);

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<Date> wholeSecondModification(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{status.st_mtim.tv_sec})};
}

std::string joined(const std::string& home, std::string_view relative) {
    return home + "/" + std::string(relative);
}

bool isCursorInstallFolderName(std::string_view name) {
    // The prefix has five characters, so a bare ".tmp-" is not accepted.
    return name.starts_with(".tmp-") && name.size() > 5;
}

// The platform/tag/ABI remainder of a system-image path, empty pieces kept.
std::optional<std::string> systemImageRemainder(const std::string& path, const std::string& home) {
    const std::string root = joined(home, androidSDKRoot) + "/system-images";
    if (!PathContainment::isInside(path, root)) return std::nullopt;
    std::string remainder = path.substr(root.size() + 1);
    size_t pieces = 0, start = 0;
    for (;;) {
        const auto end = remainder.find('/', start);
        const auto piece = std::string_view(remainder).substr(start, end == std::string::npos ? end : end - start);
        // An empty piece, as from a doubled or final slash, or one that starts with a dot rejects
        // the whole path.
        if (piece.empty() || piece.front() == '.') return std::nullopt;
        ++pieces;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // "android-34/google_apis/arm64-v8a" has three pieces and passes; the folders above an image,
    // with one or two, do not.
    if (pieces != 3) return std::nullopt;
    return remainder;
}

// Offers an NDK only if a newer complete one stands beside it and no pin names it. An incomplete
// neighbour can't displace it, and the newest complete one is never offered because it isn't lower
// than itself.
bool isNDKOffered(const std::string& path, const std::string& home, const AndroidContext& android) {
    if (!isCompleteNDK(path)) return false;
    const auto newest = newestCompleteNDK(parentPath(path));
    if (!newest) return false;
    const auto pinned = pinnedNDKVersions(joined(home, androidSDKRoot), android.ndkEnvironmentPaths);
    // No value means the pins could not be determined, which differs from an empty set of pins.
    if (!pinned) return false;
    const auto name = lastComponent(path);
    return isLower(name, *newest) && !pinned->contains(name);
}

bool isSystemImageOffered(const std::string& path, const std::string& home, const AndroidContext& android) {
    if (!isRealFolder(path)) return false;
    const auto used = avdImageFolders(android.avdHomes, joined(home, androidSDKRoot), home);
    if (!used) return false;
    // Overlap is tested in both directions: an image is kept if it lies inside a used folder or if
    // a used folder lies inside it. Each spelling is tried, as the paths are compared as text.
    for (const auto& spelling : comparableSpellings(path))
        for (const auto& member : *used)
            if (PathContainment::isSameOrInside(spelling, member) || PathContainment::isSameOrInside(member, spelling))
                return false;
    // An unreadable process list counts as an emulator running.
    return !android.emulatorRunning || !android.emulatorRunning();
}

bool isClaudeDownloadOffered(const std::string& path, const std::string& home, Date cutoff) {
    if (!isRegularFile(path)) return false;
    const auto version = claudeDownloadVersion(lastComponent(path));
    if (!version) return false;
    const auto inUse = versionInUse(joined(home, ".local/share/claude/versions"), joined(home, ".local/bin/claude"));
    // The command may point at a name that is no dotted version; no order could then be trusted,
    // so nothing is offered.
    if (!inUse || !isDottedVersion(*inUse)) return false;
    // Strictly lower, so the download of the version in use stays. The quiet period also keeps a
    // download that may still be in progress.
    return isLower(*version, *inUse) && isUnchanged(path, cutoff);
}

bool isFigmaProfileOffered(const std::string& path) {
    if (!isRealFolder(path)) return false;
    const auto number = figmaProfileNumber(lastComponent(path));
    const auto current = currentFigmaProfile(parentPath(path));
    // Profiles equal to or above the current one stay, as do all of them when the current one is
    // unknown.
    return number && current && *number < *current;
}

}  // namespace

// ---- Small helpers ---------------------------------------------------------

bool isRealFolder(const std::string& path) {
    // lstat makes a link to a folder fail here, so rules that ask for a real folder don't judge a
    // link's target.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// No value means the listing failed, while an empty list means an empty folder. Callers that
// decide on removal depend on the difference.
std::optional<std::vector<std::string>> listNames(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    // A failed increment can also end the loop by turning the iterator into the end, so the error
    // is tested once more; otherwise a partial list would pass as complete.
    if (error) return std::nullopt;
    return names;
}

std::optional<std::string> onlyChild(const std::string& path, const std::string& root) {
    if (!PathContainment::isInside(path, root)) return std::nullopt;
    // The separator is skipped only when the root doesn't already end in one. With root "/a/b",
    // "/a/b/c" gives "c" and "/a/b/c/d" gives nothing.
    const auto rest = path.substr(root.size() + (root.ends_with('/') ? 0 : 1));
    if (rest.empty() || rest.find('/') != std::string::npos) return std::nullopt;
    return rest;
}

// "1.2.3" passes; "12" has no dot, and "1.", "1..2" and "v1.2" fail as well. Callers compare
// versions numerically, so other shapes have to be kept out first.
bool isDottedVersion(std::string_view text) {
    if (text.empty() || !isAsciiDigit(text.front()) || !isAsciiDigit(text.back())) return false;
    if (text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos) return false;
    return std::ranges::all_of(text, [](char c) { return isAsciiDigit(c) || c == '.'; });
}

bool isLower(std::string_view a, std::string_view b) {
    return isNumericallyLower(a, b);
}

bool isUnchanged(const std::string& path, Date cutoff) {
    const auto own = wholeSecondModification(path);
    // A time exactly at the cutoff counts as changed.
    if (!own || *own >= cutoff) return false;
    if (!isRealFolder(path)) return true;
    const auto names = listNames(path);
    if (!names) return false;
    // Direct children are checked as well, because writing into an existing file doesn't alter its
    // folder's time. Deeper levels are not examined, and a child that can't be read counts as
    // changed.
    return std::ranges::all_of(*names, [&](const std::string& name) {
        const auto child = wholeSecondModification(path + "/" + name);
        return child && *child < cutoff;
    });
}

// Takes the latest time among the direct children and leaves out the folder's own time. A child
// that can't be read voids the result, since it might be the latest.
std::optional<Date> lastWrite(const std::string& folder) {
    if (!isRealFolder(folder)) return std::nullopt;
    const auto names = listNames(folder);
    if (!names) return std::nullopt;
    // An empty folder returns this value and so ranks behind any folder with a later write.
    Date latest = distantPast();
    for (const auto& name : *names) {
        const auto child = wholeSecondModification(folder + "/" + name);
        if (!child) return std::nullopt;
        latest = std::max(latest, *child);
    }
    return latest;
}

std::optional<std::string> claudeDownloadVersion(std::string_view name) {
    if (!name.starts_with("claude-")) return std::nullopt;
    const auto rest = name.substr(7);
    // The first dash ends the version, while the suffix may contain more:
    // "claude-1.2.3-darwin-arm64" gives "1.2.3".
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto version = rest.substr(0, dash);
    const auto suffix = rest.substr(dash + 1);
    if (!isDottedVersion(version) || suffix.empty()) return std::nullopt;
    const bool plainSuffix = std::ranges::all_of(suffix, [](char c) {
        return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
    if (!plainSuffix) return std::nullopt;
    return std::string(version);
}

bool isCursorDownloadName(std::string_view name) {
    // Prefix and ending take 13 + 7 = 20 characters, so at least one more must stand between them.
    return name.starts_with("cursor-agent-") && name.ends_with(".tar.gz") && name.size() > 20;
}

std::optional<int> figmaProfileNumber(std::string_view name) {
    // At most six digits after the "v" keep the number at 999,999 or below, so the sum can't
    // overflow an int.
    if (name.size() < 2 || name.size() > 7 || name.front() != 'v') return std::nullopt;
    int number = 0;
    for (char c : name.substr(1)) {
        if (!isAsciiDigit(c)) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Finds the profile below which others count as old. The highest number must be a real folder with
// the migration marker, and every profile must have a readable write time; otherwise there is no
// answer and nothing is offered.
std::optional<int> currentFigmaProfile(const std::string& root) {
    const auto names = listNames(root);
    if (!names) return std::nullopt;
    std::vector<std::pair<std::string, int>> profiles;
    for (const auto& name : *names)
        if (const auto number = figmaProfileNumber(name)) profiles.emplace_back(name, *number);
    if (profiles.empty()) return std::nullopt;

    const auto* highest = &profiles.front();
    for (const auto& profile : profiles)
        if (profile.second > highest->second) highest = &profile;
    const std::string highestFolder = root + "/" + highest->first;
    if (!isRealFolder(highestFolder) || !isRegularFile(highestFolder + "/FigmaProfileMigrated")) return std::nullopt;

    std::optional<std::pair<Date, int>> newest;
    for (const auto& [name, number] : profiles) {
        const auto written = lastWrite(root + "/" + name);
        if (!written) return std::nullopt;
        // Equal write times go to the higher number, so the result doesn't depend on the listing
        // order.
        if (!newest || *written > newest->first || (*written == newest->first && number > newest->second))
            newest = std::pair{*written, number};
    }
    // With v40, v41 and v42, where v41 was written last, the result is 41: only v40 counts as old,
    // and the unused but newer v42 stays.
    return std::min(newest->second, highest->second);
}

std::optional<std::string> versionInUse(const std::string& versionsRoot, const std::string& command) {
    std::error_code error;
    // Only one link is read, without following further ones; a command that is not a link gives no
    // version.
    const auto destination = fs::read_symlink(command, error);
    if (error) return std::nullopt;
    // A relative destination starts at the command's own folder; an absolute one replaces that
    // folder when the two are joined.
    const std::string target = standardizedPath(fs::path(parentPath(standardizedPath(command))) / destination);
    if (!PathContainment::isInside(target, versionsRoot)) return std::nullopt;
    const auto rest = std::string_view(target).substr(versionsRoot.size() + (versionsRoot.ends_with('/') ? 0 : 1));
    // The first component below the root is the version, whether the link names "1.2.3" itself or
    // something inside it.
    const auto first = rest.substr(0, rest.find('/'));
    if (first.empty()) return std::nullopt;
    return std::string(first);
}

// ---- Families --------------------------------------------------------------

namespace {

// Whether `path` lies below `home` + "/" + `relative`, as text: what every
// rule of `kind` asks first, answered without building the joined path.
bool startsBelow(std::string_view path, std::string_view home, std::string_view relative) {
    // The slash test keeps home "/u/a" from matching "/u/ab/x".
    if (path.size() <= home.size() || !path.starts_with(home) || path[home.size()] != '/') return false;
    // A bare prefix test that also lets longer sibling names through; the exact rules in kind sort
    // those out.
    return path.substr(home.size() + 1).starts_with(relative);
}

}  // namespace

std::optional<Kind> kind(const std::string& path, const std::string& home) {
    // Scans ask about every folder they find, nearly all far from these
    // places: those are answered before any path is joined.
    const auto mayBelong = [&](std::string_view relative) { return startsBelow(path, home, relative); };
    // A root used by a rule below must be covered here too, or that rule would never be reached.
    // androidSDKRoot covers both the NDK and the system-image rule.
    if (std::none_of(std::begin(cursorVersionsRoots), std::end(cursorVersionsRoots), mayBelong) &&
        !mayBelong(cursorAgentCLIFolder) && !mayBelong(claudeDownloadsFolder) && !mayBelong(androidSDKRoot) &&
        !mayBelong(figmaProfilesFolder))
        return std::nullopt;
    for (auto root : cursorVersionsRoots)
        if (const auto name = onlyChild(path, joined(home, root)); name && isCursorInstallFolderName(*name))
            return Kind::cursorInstallLeftover;
    if (const auto name = onlyChild(path, joined(home, cursorAgentCLIFolder)); name && isCursorDownloadName(*name))
        return Kind::cursorInstallLeftover;
    if (const auto name = onlyChild(path, joined(home, claudeDownloadsFolder)); name && claudeDownloadVersion(*name))
        return Kind::claudeDownload;
    if (const auto name = onlyChild(path, joined(home, androidSDKRoot) + "/ndk"); name && isDottedVersion(*name))
        return Kind::androidNDK;
    if (systemImageRemainder(path, home)) return Kind::androidSystemImage;
    if (const auto name = onlyChild(path, joined(home, figmaProfilesFolder)); name && figmaProfileNumber(*name))
        return Kind::figmaProfile;
    return std::nullopt;
}

bool isWhitelistedPath(const std::string& path, const std::string& home) {
    return kind(path, home).has_value();
}

// Expects the kind that the function of that name returned for this path; the place and name are
// not checked again in full here.
bool isOffered(const std::string& path, Kind kind, const std::string& home, Date now, const AndroidContext& android) {
    // Comes before every family's rule, because the text of a path says nothing about its real
    // place once a link is part of it.
    if (PathContainment::containsSymlinkComponent(path, home)) return false;
    const Date cutoff = now - quietPeriod;
    switch (kind) {
    case Kind::cursorInstallLeftover: {
        const auto name = lastComponent(path);
        // The two kinds of leftovers share a family: unpacked ".tmp-" folders must be real
        // folders, downloaded archives regular files.
        const bool shaped = name.starts_with(".tmp-") ? isRealFolder(path) : isRegularFile(path);
        return shaped && isUnchanged(path, cutoff);
    }
    case Kind::claudeDownload:
        return isClaudeDownloadOffered(path, home, cutoff);
    case Kind::androidNDK:
        return isNDKOffered(path, home, android);
    case Kind::androidSystemImage:
        return isSystemImageOffered(path, home, android);
    case Kind::figmaProfile:
        return isFigmaProfileOffered(path);
    }
    return false;
}

// Returns false for a path of no known family, which leaves the decision to others and is no
// approval.
bool refusesDeletion(const fs::path& url, const std::string& home, Date now,
                     const std::optional<AndroidContext>& android,
                     const std::map<std::string, std::string>& environment) {
    const std::string path = standardizedPath(url);
    const auto found = kind(path, home);
    if (!found) return false;
    // A caller without a context gets one built now from the given environment; a context that is
    // passed in is used as it is, however old.
    return !isOffered(path, *found, home, now, android ? *android : AndroidContext::current(home, environment));
}

std::vector<PolicyDefinition> definitions(const fs::path& home, Date now, const AndroidContext& android,
                                          const PrivacyRules& privacy) {
    const std::string homePath = standardizedPath(home);
    // Descends exactly the given number of levels and judges only what lies at the last one. For
    // system images, depth 3 runs through platform, tag and ABI.
    const auto offered = [&](const std::string& root, int depth, bool includeHidden) {
        std::vector<std::string> found;
        if (!privacy.readable(root, ScanAccess::limited)) return found;
        std::vector<std::string> level{root};
        for (int i = 0; i < depth; ++i) {
            std::vector<std::string> next;
            // Plain files and unreadable folders can't be listed, so they add nothing to the next
            // level.
            for (const auto& folder : level)
                for (const auto& name : listNames(folder).value_or(std::vector<std::string>{}))
                    if (includeHidden || !name.starts_with(".")) next.push_back(folder + "/" + name);
            level = std::move(next);
        }
        for (auto& path : level) {
            const auto family = kind(path, homePath);
            if (family && isOffered(path, *family, homePath, now, android)) found.push_back(std::move(path));
        }
        // Puts lower versions first; names that compare equal keep the order in which they were
        // listed.
        std::ranges::stable_sort(found, [](const std::string& a, const std::string& b) { return isLower(a, b); });
        return found;
    };
    const auto urls = [](const std::vector<std::string>& paths) {
        return std::vector<fs::path>(paths.begin(), paths.end());
    };

    std::vector<PolicyDefinition> result;
    const auto add = [&](std::string label, const std::vector<std::string>& paths) {
        if (!paths.empty()) result.push_back({std::move(label), urls(paths)});
    };
    std::vector<std::string> cursor;
    // Hidden names are included here because the install folders sought begin with ".tmp-"; the
    // other families skip them.
    for (auto root : cursorVersionsRoots)
        std::ranges::copy(offered(joined(homePath, root), 1, true), std::back_inserter(cursor));
    std::ranges::copy(offered(joined(homePath, cursorAgentCLIFolder), 1, false), std::back_inserter(cursor));
    add("Cursor Agent Install Leftovers", cursor);
    add("Old Claude Code Downloads", offered(joined(homePath, claudeDownloadsFolder), 1, false));
    const std::string sdk = joined(homePath, androidSDKRoot);
    // Each NDK gets a definition of its own with the version in its label, while the other
    // families are gathered under one label.
    for (const auto& ndk : offered(sdk + "/ndk", 1, false)) add("Android NDK " + lastComponent(ndk), {ndk});
    add("Unused Android System Images", offered(sdk + "/system-images", 3, false));
    add("Old Figma Profiles", offered(joined(homePath, figmaProfilesFolder), 1, false));
    return result;
}

std::optional<std::string> deletionSubtitle(const fs::path& url, const std::string& home) {
    const std::string path = standardizedPath(url);
    // For other families, and for paths of no family, there is no subtitle. An image needs one
    // because its last component alone is just the ABI, which several images can share.
    if (kind(path, home) != Kind::androidSystemImage) return std::nullopt;
    return systemImageRemainder(path, home);
}

}  // namespace vantorel::OldToolVersionScanPolicy
