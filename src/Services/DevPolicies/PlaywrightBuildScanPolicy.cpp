/*
 * Works out which browser build folders in two cache roots no installed package asks for any more,
 * and blocks the removal of the others. Both the scan and the deletion check rest on one proof:
 * each link file in a root leads to a package folder, whose "browsers.json" yields the folder
 * names in use. If a step of that proof fails, the answer is none rather than an empty set; the
 * scan then skips the root and the deletion check refuses. Folder names are lower-cased on both
 * sides before they are compared. The deletion check can share recent proofs through a map behind
 * a mutex, while the scan always reads afresh.
 */
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/PlatformRoots.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/NumericOrder.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel::PlaywrightBuildScanPolicy {

namespace fs = std::filesystem;

namespace {

// A lock changed within this time blocks its root; an older one is ignored, so a lock left behind
// does not block the root for good.
constexpr auto installLockWindow = std::chrono::seconds(3600);
constexpr auto reuseWindow = std::chrono::seconds(10);
// A link file holds a single path, so a larger file is turned away before it is read. Exactly 4096
// bytes still passes.
constexpr off_t linkFileLimit = 4096;
constexpr off_t packageFileLimit = 1'000'000;

// Spelled with underscores, because the only dash in a build folder name is the one before the
// revision. The transparent comparison lets a string_view be looked up without making a string of
// it.
const std::set<std::string, std::less<>>& browserFolderNames() {
    static const std::set<std::string, std::less<>> names{"android",
                                                          "chromium",
                                                          "chromium_headless_shell",
                                                          "chromium_tip_of_tree",
                                                          "chromium_tip_of_tree_headless_shell",
                                                          "ffmpeg",
                                                          "firefox",
                                                          "firefox_beta",
                                                          "webkit",
                                                          "winldd"};
    return names;
}

// One finished proof for a root. A failed one is kept too, as an empty `used`, so it goes on
// refusing builds until the window ends.
struct RecentRead {
    Date at;
    std::optional<std::set<std::string>> used;
};

// Guards the map only and is not held while packages are read. Two threads may therefore read the
// same root at once, and the later result replaces the earlier.
std::mutex recentReadsLock;
std::map<std::string, RecentRead>& recentReads() {
    static std::map<std::string, RecentRead> reads;
    return reads;
}

std::atomic<std::uint64_t> packageReads{0};

// Turns a name from the JSON into its folder spelling: "chromium-headless-shell" with "1148" gives
// "chromium_headless_shell-1148". Dashes are replaced before the revision is added, so the
// separating dash stays.
std::string folderName(const std::string& name, const std::string& revision) {
    std::string browser = name;
    std::ranges::replace(browser, '-', '_');
    return lowercased(browser + "-" + revision);
}

// Looks for NUL, the ASCII breaks 0x0A to 0x0D, and the UTF-8 forms of U+0085, U+2028 and U+2029.
// The length tests keep a sequence cut off at the end of the text from being read past it.
bool containsLineBreakOrNul(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0 || (c >= 0x0A && c <= 0x0D)) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

std::string rootPath(const std::string& home, const char* root) {
    return home + "/" + root;
}

}  // namespace

// Splits at the last dash: "chromium-1148" passes, while "chromium-headless-shell-1148" fails
// because its left part is not a listed name. Letter case counts here, so "Chromium-1148" fails as
// well.
bool isBuildFolderName(std::string_view name) {
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return false;
    const auto revision = name.substr(dash + 1);
    if (!browserFolderNames().contains(name.substr(0, dash))) return false;
    return !revision.empty() && revision.size() <= 9 &&
           std::ranges::all_of(revision, [](char c) { return c >= '0' && c <= '9'; });
}

// Returns the root as built from `home`, not as spelled in `path`, so that refusesDeletion can
// compare it directly with the answer of buildRoot.
std::optional<std::string> containingRoot(const std::string& path, const std::string& home) {
    const auto lowerPath = lowercased(path);
    for (const char* root : roots) {
        std::string candidate = rootPath(home, root);
        if (PathContainment::isSameOrInside(lowerPath, lowercased(candidate))) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> buildRoot(const std::string& path, const std::string& home) {
    for (const char* root : roots) {
        std::string candidate = rootPath(home, root);
        const auto name = OldToolVersionScanPolicy::onlyChild(path, candidate);
        if (name && isBuildFolderName(*name)) return candidate;
    }
    return std::nullopt;
}

bool isWhitelistedPath(const std::string& path, const std::string& home) {
    return buildRoot(path, home).has_value();
}

// Parsing runs without exceptions; broken text gives a discarded value, which the object test
// rejects. One malformed element voids the whole result, since a partial set would make needed
// builds look unused. An empty "browsers" array is well-formed and gives an empty set.
std::optional<std::set<std::string>> buildFolders(std::string_view browsersJSON) {
    const auto json = nlohmann::json::parse(browsersJSON, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto browsers = json.find("browsers");
    if (browsers == json.end() || !browsers->is_array()) return std::nullopt;
    std::set<std::string> names;
    for (const auto& element : *browsers) {
        if (!element.is_object() || element.empty()) return std::nullopt;
        const auto name = element.find("name");
        const auto revision = element.find("revision");
        if (name == element.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
            return std::nullopt;
        if (revision == element.end() || !revision->is_string() || revision->get_ref<const std::string&>().empty())
            return std::nullopt;
        const auto& browser = name->get_ref<const std::string&>();
        names.insert(folderName(browser, revision->get_ref<const std::string&>()));
        const auto overrides = element.find("revisionOverrides");
        if (overrides == element.end()) continue;
        if (!overrides->is_object()) return std::nullopt;
        // Each override adds two spellings besides the default one. For "webkit" with "mac12" set
        // to "2009", these are "webkit_mac12_special-2009" and "webkit-2009". Keeping names that
        // may not exist on disk costs nothing, while a missing one would release a needed build.
        for (const auto& [key, value] : overrides->items()) {
            if (!value.is_string()) return std::nullopt;
            const auto& overridden = value.get_ref<const std::string&>();
            names.insert(folderName(browser + "_" + key + "_special", overridden));
            names.insert(folderName(browser, overridden));
        }
    }
    return names;
}

// Uses lstat, so an entry that is itself a symbolic link is rejected. The text is taken whole and
// not trimmed: even a line break at the end makes the entry unusable, and with it the root.
std::optional<std::string> linkTarget(const std::string& entry) {
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > linkFileLimit)
        return std::nullopt;
    auto text = readFileBytes(entry);
    if (!text || !isValidUtf8(*text) || !text->starts_with("/") || containsLineBreakOrNul(*text)) return std::nullopt;
    return text;
}

// Linux has no dataless cloud placeholders: a regular file within the
// limit is read as it is.
std::optional<std::string> readSmallFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > packageFileLimit)
        return std::nullopt;
    // Counted before the read, so a read that fails is counted too, but a file rejected by the
    // size or type test is not.
    ++packageReads;
    return readFileBytes(path);
}

std::optional<std::set<std::string>> usedBuildFolders(const std::string& root, const std::string&, Date now,
                                                      std::optional<ScanAccess> access, const PrivacyRules& privacy) {
    const std::string lock = root + "/__dirlock";
    struct stat status {};
    // With lstat even a dangling link counts as a lock. Only a missing lock lets the proof go on;
    // another error leaves open whether an install is running.
    if (::lstat(lock.c_str(), &status) == 0) {
        const Date changed{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{status.st_mtim.tv_sec})};
        // At 10:00:00 a lock changed at 09:00:01 still blocks and one changed at 09:00:00 does
        // not. A time in the future counts as fresh.
        if (changed > now - installLockWindow) return std::nullopt;
    } else if (errno != ENOENT) {
        return std::nullopt;
    }

    const std::string links = root + "/.links";
    if (!OldToolVersionScanPolicy::isRealFolder(links)) return std::nullopt;
    auto entries = OldToolVersionScanPolicy::listNames(links);
    if (!entries) return std::nullopt;
    std::erase(*entries, ".DS_Store");
    // Without this test an empty links folder would give an empty set of used names, and every
    // build would look unused.
    if (entries->empty()) return std::nullopt;

    // Packages on drives and network shares are never read.
    std::vector<std::string> stops{"/Volumes", "/Network", "/net"};
    if (const auto volumes = PlatformRoots::current().volumes; !volumes.empty()) stops.push_back(volumes.string());
    // A path that ends at one of the stops is refused even under full access, which is why that
    // test comes first. A path that cannot be resolved for another reason is read as given, but
    // only under full access. The access is asked for when first needed and then kept for the
    // remaining entries.
    const auto readable = [&](const std::string& path) -> std::optional<std::string> {
        if (!privacy.readablePath) return std::nullopt;
        const auto resolution = privacy.readablePath(path, stops);
        if (resolution.stoppedAtOther) return std::nullopt;
        if (resolution.path) return resolution.path;
        if (!access) access = currentScanAccess();
        if (*access == ScanAccess::full) return path;
        return std::nullopt;
    };

    std::set<std::string> used;
    // Every entry must lead to a readable list. A link to a package that has since been removed
    // therefore leaves the whole root without an answer.
    for (const auto& entry : *entries) {
        const auto package = linkTarget(links + "/" + entry);
        if (!package) return std::nullopt;
        const auto file = readable((fs::path(*package) / "browsers.json").string());
        if (!file) return std::nullopt;
        const auto bytes = readSmallFile(*file);
        if (!bytes) return std::nullopt;
        auto names = buildFolders(*bytes);
        if (!names) return std::nullopt;
        used.merge(*names);
    }
    return used;
}

bool refusesDeletion(const fs::path& url, const std::string& home, Date now, std::optional<ScanAccess> access,
                     bool reuseRecentRead, const PrivacyRules& privacy) {
    const std::string path = standardizedPath(url);
    const auto root = containingRoot(path, home);
    if (!root) return false;
    // Inside a root only a direct child with a build name can go on. The root itself, its ".links"
    // folder and anything deeper within a build are refused here.
    if (buildRoot(path, home) != root) return true;
    // With a link along the way, the tests on the path's text would describe another place than
    // the one the deletion reaches.
    if (PathContainment::containsSymlinkComponent(path, home) || !OldToolVersionScanPolicy::isRealFolder(path))
        return true;

    std::optional<std::set<std::string>> used;
    bool reused = false;
    if (reuseRecentRead) {
        std::lock_guard guard(recentReadsLock);
        const auto found = recentReads().find(*root);
        // A proof made at second 100 serves until just before second 110. The first comparison
        // keeps a `now` earlier than the stored time from matching, as the difference would be
        // negative and so pass the window test.
        if (found != recentReads().end() && now >= found->second.at && now - found->second.at < reuseWindow) {
            used = found->second.used;
            reused = true;
        }
    }
    if (!reused) {
        // Runs outside the lock, so slow file reads do not hold up checks of other roots.
        used = usedBuildFolders(*root, home, now, access, privacy);
        if (reuseRecentRead) {
            std::lock_guard guard(recentReadsLock);
            recentReads().insert_or_assign(*root, RecentRead{now, used});
        }
    }
    // No proof means refusal; with one, only a build missing from the used names may go.
    return !used || used->contains(lowercased(lastComponent(path)));
}

std::vector<PolicyDefinition> definitions(const fs::path& home, ScanAccess access, Date now,
                                          const PrivacyRules& privacy) {
    const std::string homePath = standardizedPath(home);
    std::vector<fs::path> paths;
    for (const char* relative : roots) {
        const std::string root = rootPath(homePath, relative);
        if (!privacy.readable(root, access) || PathContainment::containsSymlinkComponent(root, homePath)) continue;
        const auto names = OldToolVersionScanPolicy::listNames(root);
        // A root without any build folder is left before the package files are read, which is the
        // costly part.
        if (!names || std::ranges::none_of(*names, [](const std::string& name) { return isBuildFolderName(name); }))
            continue;
        const auto used = usedBuildFolders(root, homePath, now, access, privacy);
        if (!used) continue;
        std::vector<std::string> unused;
        // The comparison is lower-cased, but the name is kept as listed so that the path matches
        // the folder on disk.
        for (const auto& name : *names)
            if (isBuildFolderName(name) && !used->contains(lowercased(name)) &&
                OldToolVersionScanPolicy::isRealFolder(root + "/" + name))
                unused.push_back(name);
        // Sorted per root, so the builds of the first root stay ahead of those of the second in
        // the shared row.
        std::ranges::stable_sort(unused,
                                 [](const std::string& a, const std::string& b) { return isNumericallyLower(a, b); });
        for (const auto& name : unused) paths.emplace_back(root + "/" + name);
    }
    if (paths.empty()) return {};
    return {PolicyDefinition{std::string(rowLabel), std::move(paths)}};
}

std::uint64_t packageReadCount() {
    return packageReads.load();
}

}  // namespace vantorel::PlaywrightBuildScanPolicy
