/*
 * Decides what a self-uninstall may touch and runs a data move that is undone when it fails. For
 * the bundle, probes feed `readFacts`, whose snapshot `evaluateApp` turns into a refusal or a
 * go-ahead. For the data, candidate folders are built from fixed names under the two homes and
 * then checked on disk for type and owner. The mover itself does its file work through callbacks,
 * so it can be run without a real Trash.
 */
#include "Services/SelfUninstall/SelfUninstallPolicy.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Platform/AppBundles.h"
#include "Platform/Trash.h"
#include "Utilities/StandardizedPath.h"
#include "Platform/RunningExecutable.h"

namespace vantorel::SelfUninstallPolicy {

namespace fs = std::filesystem;

namespace {

// Plain ranges rather than `isalnum`, so the locale plays no part and bytes outside ASCII are
// refused.
bool isAsciiIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// `lstat` describes a link itself, not its target; the callers rely on this to notice a link
// standing in for a folder or executable.
std::optional<struct stat> linkStatus(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

}  // namespace

// ---- The bundle -------------------------------------------------------------------

BundleProbes BundleProbes::live() {
    return {
        .runningExecutable = [] { return RunningExecutable::path(); },
        .runningExecutableIdentity = []() -> std::optional<std::pair<int32_t, uint64_t>> {
            struct stat info {};
            // This reaches the file being run even after its path was renamed or replaced, which a
            // lookup by the path's text would miss.
            if (::stat("/proc/self/exe", &info) != 0) return std::nullopt;
            return std::pair{static_cast<int32_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
        },
        .isWritable = [](const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; },
        .hasUsableTrash = [](const fs::path& path) { return !Trash::usableTrashFor(path).has_value(); },
        .isOnReadOnlyVolume =
            [](const fs::path& path) {
                struct statvfs volume {};
                // A failed `statvfs` counts as not read-only, leaving the decision to the
                // writability probes.
                return ::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
            },
    };
}

// For "/opt/X.app/Contents/MacOS/x" the three parents are "MacOS", "Contents" and "/opt/X.app",
// and the last is returned. An unset probe reads as no executable.
std::optional<fs::path> runningBundle(const BundleProbes& probes) {
    const auto executable = probes.runningExecutable ? probes.runningExecutable() : std::nullopt;
    if (!executable) return std::nullopt;
    const fs::path macOS = executable->parent_path();
    const fs::path contents = macOS.parent_path();
    const fs::path bundle = contents.parent_path();
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

std::optional<fs::path> originalURL(const fs::path&) {
    return std::nullopt;
}

bool isTranslocated(std::string_view path) {
    return path.find(translocationMarker) != std::string_view::npos;
}

bool isInTrash(const fs::path& path) {
    // Whole components are compared, so "/a/.Trash/b" matches here while "/a/.Trash-old/b" does
    // not.
    for (const auto& piece : path)
        if (piece == ".Trash" || piece == ".Trashes") return true;
    return Trash::isInTrashFolder(path);
}

// Takes the executable's name from the property list, finds that file in the bundle and compares
// device and inode. A step that fails gives false, so doubt counts as no match.
bool matchesRunningSignature(const fs::path& bundle, const BundleProbes& probes) {
    const auto running = probes.runningExecutableIdentity ? probes.runningExecutableIdentity() : std::nullopt;
    if (!running) return false;
    const auto info = AppBundles::infoDictionary(bundle);
    if (!info || !info->is_object()) return false;
    const auto executable = info->find("CFBundleExecutable");
    if (executable == info->end() || !executable->is_string()) return false;
    const std::string name = executable->get<std::string>();
    // The name must be a single component: one like "../../x" would lead the lookup out of
    // "Contents/MacOS".
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    const auto file = linkStatus(bundle / "Contents" / "MacOS" / name);
    return file && S_ISREG(file->st_mode) && static_cast<int32_t>(file->st_dev) == running->first &&
           static_cast<uint64_t>(file->st_ino) == running->second;
}

BundleFacts readFacts(const fs::path& bundle, const BundleProbes& probes) {
    BundleFacts facts;
    facts.path = bundle.string();
    std::error_code error;
    // `fs::status` follows links and `linkStatus` does not. A link to a bundle therefore reads as
    // existing, a directory and a link at once, while a dangling link does not exist but still has
    // a device and inode.
    const auto status = fs::status(bundle, error);
    facts.exists = !error && fs::exists(status);
    facts.isDirectory = facts.exists && fs::is_directory(status);
    const auto own = linkStatus(bundle);
    facts.isSymbolicLink = own && S_ISLNK(own->st_mode);
    if (own) {
        facts.device = static_cast<int32_t>(own->st_dev);
        facts.inode = static_cast<uint64_t>(own->st_ino);
    }
    facts.isOnReadOnlyVolume = probes.isOnReadOnlyVolume && probes.isOnReadOnlyVolume(bundle);
    // The remaining facts keep their defaults, none and false; `evaluateApp` tests existence first
    // and answers `missing`.
    if (!facts.exists) return facts;
    facts.bundleIdentifier = AppBundles::bundleIdentifier(bundle);
    facts.matchesRunningSignature = matchesRunningSignature(bundle, probes);
    // Renaming a folder to another parent rewrites its "..": both it and
    // the folder holding it must be writable.
    facts.isMovable = probes.isWritable && probes.isWritable(bundle) && probes.isWritable(bundle.parent_path()) &&
                      probes.hasUsableTrash && probes.hasUsableTrash(bundle);
    return facts;
}

// The order decides which reason is reported: a foreign app on a read-only volume gives
// `notThisApp`, since volume and movability are looked at after identity is settled.
std::optional<Refusal> evaluateApp(const BundleFacts& facts, std::string_view runningBundleIdentifier) {
    if (!facts.exists) return Refusal::missing;
    if (!facts.path.ends_with(".app") || !facts.isDirectory || facts.isSymbolicLink) return Refusal::notAnApp;
    if (isTranslocated(facts.path)) return Refusal::translocated;
    if (isInTrash(facts.path)) return Refusal::alreadyInTrash;
    if (!runningBundleIdentifier.empty() && facts.bundleIdentifier == runningBundleIdentifier &&
        facts.matchesRunningSignature) {
        // Tested before movability, because a read-only volume also fails the write probes and
        // would otherwise be reported as `notMovable`.
        if (facts.isOnReadOnlyVolume) return Refusal::readOnlyVolume;
        if (!facts.isMovable) return Refusal::notMovable;
        return std::nullopt;
    }
    return Refusal::notThisApp;
}

// ---- Other copies -------------------------------------------------------------

std::vector<fs::path> otherCopies(const fs::path& running, const std::string& bundleIdentifier) {
    if (bundleIdentifier.empty()) return {};
    return otherCopies(AppRegistry::applicationURLs(bundleIdentifier), running, [](const fs::path& candidate) {
        std::error_code ignored;
        return fs::exists(candidate, ignored);
    });
}

// With "/opt/X.app" running, candidates "/opt/X.app", "/a/X.app" and a link resolving to
// "/a/X.app" leave just the second, provided it exists and is in no Trash.
std::vector<fs::path> otherCopies(const std::vector<fs::path>& candidates, const fs::path& running,
                                  const std::function<bool(const fs::path&)>& exists) {
    const std::string runningPath = resolvedPath(running);
    std::set<std::string> met;
    std::vector<fs::path> kept;
    for (const auto& candidate : candidates) {
        const std::string path = resolvedPath(candidate);
        if (path == runningPath || isInTrash(path)) continue;
        // Recorded before the existence check, so a repeated path is not probed again.
        if (!met.insert(path).second) continue;
        if (exists(candidate)) kept.push_back(candidate);
    }
    return kept;
}

// ---- The data -----------------------------------------------------------------

bool isValidBundleIdentifier(std::string_view identifier) {
    // "a.b" has two valid pieces and passes. "a" has one and fails; "a..b", "a." and the empty
    // text each hold an empty piece and fail inside the loop.
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = identifier.find('.', start);
        const auto piece =
            identifier.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), isAsciiIdentifierCharacter)) return false;
        ++pieces;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces >= 2;
}

std::vector<fs::path> dataFolders(const DataHomes& homes) {
    std::vector<fs::path> folders;
    for (const auto& folder : {homes.data / ownBundleIdentifier, homes.data / ownFolderName,
                               homes.cache / ownBundleIdentifier, homes.cache / ownFolderName}) {
        // Standardised before comparing, so different spellings of one path count once. When both
        // homes are the same folder, four candidates shrink to two.
        const fs::path path = standardizedPath(folder);
        if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
    }
    return folders;
}

bool isOwnDataFolder(const fs::path& folder, const DataHomes& homes, uid_t owner) {
    const fs::path path = standardizedPath(folder);
    const std::string parent = path.parent_path().string();
    if (parent != standardizedPath(homes.data) && parent != standardizedPath(homes.cache)) return false;
    const auto folders = dataFolders(homes);
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) return false;
    // Compared paths say nothing of what is there: a link or another user's
    // folder at the place is not ours to move.
    const auto info = linkStatus(path);
    return info && S_ISDIR(info->st_mode) && info->st_uid == owner;
}

fs::path preferencesFile(const fs::path& configHome) {
    return configHome / ownBundleIdentifier / "defaults.json";
}

// ---- Moving all or nothing -------------------------------------------------------

bool putBackAll(const std::vector<MovedItem>& moved, const PutBack& putBack) {
    bool allBack = true;
    for (auto item = moved.rbegin(); item != moved.rend(); ++item) {
        // An unknown place short-circuits without calling `putBack`. The loop goes on after a
        // failure, so one stuck folder does not keep the others in the Trash.
        if (!item->location || !putBack(*item->location, item->original)) allBack = false;
    }
    return allBack;
}

// If folders A and B have moved and the third item fails, B is put back, then A. Both back gives
// `failed`; A left in the Trash gives `failedPartly`. The caller's `moved` is left untouched in
// either case.
SelfUninstallDataMove moveAllOrNothing(const std::vector<DataItem>& items, const TrashItem& trash,
                                       const StageCopy& copy, const PutBack& putBack, std::vector<MovedItem>* moved) {
    std::vector<MovedItem> record;
    bool failed = false;
    for (const auto& item : items) {
        if (item.kind == DataItem::Kind::folder) {
            const auto result = trash(item.url);
            if (!result.moved) {
                failed = true;
                break;
            }
            record.push_back({item.url, result.location});
        } else {
            // The original stays where it is, so a trashed copy gets no record and is not taken
            // back on a later failure.
            const auto staged = copy(item.url);
            if (!staged || !trash(*staged).moved) {
                failed = true;
                break;
            }
        }
    }
    if (!failed) {
        if (moved) *moved = std::move(record);
        return SelfUninstallDataMove::moved;
    }
    if (record.empty()) return SelfUninstallDataMove::failed;
    return putBackAll(record, putBack) ? SelfUninstallDataMove::failed : SelfUninstallDataMove::failedPartly;
}

}  // namespace vantorel::SelfUninstallPolicy
